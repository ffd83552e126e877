// Datalog recording: the slots that start and stop the embedded recorder and
// add markers. The samples themselves reach the recorder from the poll and
// stream branches of the live session.

#include "session/CommsController.h"

#include "comms/EcuConnection.h"
#include "comms/RfcConnection.h"
#include "comms/TcpPacketSniffer.h"

namespace {

// Opens and closes m_recorder on request and reports each outcome through publishLoggingState,
// turning recorder exceptions into its error text. A start without a running stream registers the
// recording demand and polls once, so that the recorder begins with a current snapshot. With a
// running stream, both start and stop restart it at the rate that then applies. stopQuietly cleans
// up after a failed start and swallows a second exception, so that the first error is the one
// reported.
void stopQuietly(DatalogRecorder &recorder)
{
    try {
        recorder.stop();
    } catch (const std::exception &) {
    }
}

} // namespace

void CommsController::startLogging(const QString &path, int rate, const QStringList &channels)
{
    if (m_packetProxy && m_packetProxy->isListening()) {
        publishLoggingState(QStringLiteral("Stop the packet proxy before recording."));
        return;
    }
    if (m_recorder.isOpen()) {
        publishLoggingState(QStringLiteral("A recording is already running."));
        return;
    }
    if (!m_ini || !m_polling || !m_synced || !linkConnected()) {
        publishLoggingState(QStringLiteral("Connect to an ECU before recording."));
        return;
    }
    const bool streaming = m_fastLink && m_fastLink->streaming();
    try {
        if (!streaming) {
            // The demand is set before the poll so that this poll already serves the recording.
            // pollTick later sets it again from isOpen(), which clears it once the recorder is
            // closed.
            m_liveData.setDemand(vl::comms::LiveDataService::DemandRecording, true);
            m_liveData.poll(m_connection.get());
        }
        m_recorder.start(path, *m_ini, m_evaluator, m_liveData.snapshot(), rate, channels);
        publishLoggingState({});
    } catch (const std::exception &error) {
        stopQuietly(m_recorder);
        if (!streaming)
            m_liveData.setDemand(vl::comms::LiveDataService::DemandRecording, false);
        publishLoggingState(QString::fromUtf8(error.what()));
    }
    if (streaming && m_recorder.isOpen())
        m_fastLink->startStream(effectiveStreamRate());
}

void CommsController::stopLogging()
{
    if (!m_recorder.isOpen())
        return;
    QString error;
    try {
        m_recorder.stop();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    publishLoggingState(error);
    if (m_fastLink && m_fastLink->streaming())
        m_fastLink->startStream(effectiveStreamRate());
}

void CommsController::addLogMarker(const QString &text)
{
    try {
        m_recorder.addMarker(text);
    } catch (const std::exception &error) {
        // stopLogging publishes a state of its own, so the marker's error is published after it
        // and stays the last one shown.
        stopLogging();
        publishLoggingState(QString::fromUtf8(error.what()));
    }
}

// A lost link ends the recording; what was written stays in the file.
void CommsController::endRecordingWithLink()
{
    // Unlike stopLogging, this does not restart the stream, since the link that would carry it is
    // gone.
    if (!m_recorder.isOpen())
        return;
    QString error;
    try {
        m_recorder.stop();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    publishLoggingState(error);
}
