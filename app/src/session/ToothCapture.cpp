// Tooth and composite logger capture: the logger is started with its start
// command, read with its data-read command (or, for loggers that live in a
// page, by reading the page) whenever its ready condition or the read
// interval allows, and every frame goes to the tooth-logger controller. The
// capture shares the command layer with the live poll.

#include "session/CommsController.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Runs a logger capture as a chain of timer ticks that work on m_loggerDefinition, copied in at
// the start. A tick checks the link, asks captureReady whether a read is due, and reads by command
// or by page; both paths hand their bytes to deliverCaptureFrame. While the capture is active,
// each step either arms m_captureTimer for the next tick or calls stopToothCapture, so a new
// return path has to do one of the two.
constexpr int kTickMs = 10;
constexpr int kRetryMs = 200;
constexpr int kScanWaitMs = 50;
constexpr int kCommandTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 2000;
constexpr int kDefaultReadLength = 1250;
constexpr int kFailuresBeforeStop = 3;
constexpr quint8 kNoDataYet = 0x84;

QByteArray commandBytes(const QString &text)
{
    return vl::comms::TuneCommsService::decodeCommand(text, 0);
}

} // namespace

void CommsController::startToothCapture(const vl::ini::IniLoggerDefinition &definition, int readRateMs)
{
    if (proxyListening()) {
        emit toothCaptureChanged(false, QStringLiteral("Stop the packet proxy before capturing"));
        return;
    }
    if (m_captureActive)
        return;
    if (!m_synced || !linkConnected() || m_workOffline) {
        emit toothCaptureChanged(false, QStringLiteral("Connect to an ECU to capture"));
        return;
    }
    // A page below 0 means the logger has no page and needs a read command instead; page 0 is
    // valid. toothCaptureTick picks the read path by the same test.
    if (definition.Name.isEmpty() || (definition.DataReadCommand.isEmpty() && definition.DataPage < 0)) {
        emit toothCaptureChanged(false, QStringLiteral("This logger has no read command in the INI"));
        return;
    }
    m_loggerDefinition = definition;
    if (!definition.StartCommand.isEmpty()) {
        const vl::comms::EcuCommandResult result =
            m_commands.sendCommand(commandBytes(definition.StartCommand), 0, kCommandTimeoutMs);
        if (!result.success) {
            emit toothCaptureChanged(false, QStringLiteral("Could not start the logger: ") + result.errorMessage);
            return;
        }
    }
    // Set only once the start command was accepted, so a refused start leaves no active capture
    // behind and later sends no stop command.
    m_captureActive = true;
    m_captureFailures = 0;
    // A requested 100 ms becomes 250 and 10000 becomes 4000. captureReady uses this interval only
    // for loggers without a ready condition.
    m_captureIntervalMs = std::clamp(readRateMs, 250, 4000);
    m_skipNextFrame = definition.ContinuousRead;
    m_lastCaptureReadMs = m_clock.wallMs();
    const QString name = definition.DisplayName.isEmpty() ? definition.Name : definition.DisplayName;
    emit toothCaptureChanged(true, QStringLiteral("Capturing %1").arg(name));
    m_captureTimer->start(kTickMs);
}

void CommsController::stopToothCapture()
{
    m_captureTimer->stop();
    QString message = QStringLiteral("Stopped · captured frames kept");
    if (m_captureActive) {
        m_captureActive = false;
        if (linkConnected() && !m_loggerDefinition.StopCommand.isEmpty()) {
            const vl::comms::EcuCommandResult result =
                m_commands.sendCommand(commandBytes(m_loggerDefinition.StopCommand), 0, kCommandTimeoutMs);
            if (!result.success)
                message = QStringLiteral("Stopped here, but the ECU did not confirm: ") + result.errorMessage;
        }
    }
    emit toothCaptureChanged(false, message);
}

void CommsController::toothCaptureTick()
{
    if (!m_captureActive)
        return;
    if (!linkConnected() || m_workOffline) {
        stopToothCapture();
        return;
    }
    if (m_canScanIndex >= 0) {
        m_captureTimer->start(kScanWaitMs);
        return;
    }
    const qint64 now = m_clock.wallMs();
    if (!captureReady(now)) {
        m_captureTimer->start(kTickMs);
        return;
    }
    // Stamped before the read, so the interval runs from the start of one read to the start of the
    // next, whatever the read returns.
    m_lastCaptureReadMs = now;
    if (m_loggerDefinition.DataPage < 0)
        readCaptureCommand();
    else
        readCapturePage();
}

// With a ready condition the logger is read once the condition holds or its
// time-out has passed; without one at the capture interval.
bool CommsController::captureReady(qint64 nowMs)
{
    const qint64 elapsed = nowMs - m_lastCaptureReadMs;
    const QString &condition = m_loggerDefinition.DataReadyCondition;
    if (condition.trimmed().isEmpty())
        return elapsed >= m_captureIntervalMs;
    // The time-out caps the wait: a value of 0 counts as 10 ms, after which the logger is read
    // even if the condition still gives 0.
    const qint64 timeout = m_loggerDefinition.DataReadTimeout < 1 ? 10 : m_loggerDefinition.DataReadTimeout;
    if (elapsed >= timeout)
        return true;
    const double ready =
        m_evaluator.evaluateWith(condition, [this](const QString &name) { return m_liveData.value(name); });
    // A condition that evaluates to NaN counts as ready, so it leads to a read instead of holding
    // the logger back until the time-out.
    return ready != 0 || std::isnan(ready);
}

void CommsController::readCaptureCommand()
{
    const int length = m_loggerDefinition.DataLength < 1 ? kDefaultReadLength : m_loggerDefinition.DataLength;
    const vl::comms::EcuCommandResult result =
        m_commands.sendCommand(commandBytes(m_loggerDefinition.DataReadCommand), length, kReadTimeoutMs);
    // This status is a normal answer, not a failure: it breaks a run of failures, and the next
    // tick follows after 10 ms instead of 200.
    if (!result.success && result.status == kNoDataYet) {
        m_captureFailures = 0;
        m_captureTimer->start(kTickMs);
        return;
    }
    if (!result.success) {
        // Only failures in a row count: the first and second lead to another tick after 200 ms,
        // the third stops the capture.
        if (++m_captureFailures >= kFailuresBeforeStop) {
            stopToothCapture();
            // Emitted after stopToothCapture has sent its own message, so the failure text is the
            // last one listeners get.
            emit toothCaptureChanged(false, QStringLiteral("Capture failed: ") + result.errorMessage);
        } else {
            m_captureTimer->start(kRetryMs);
        }
        return;
    }
    m_captureFailures = 0;
    if (result.data.isEmpty()) {
        m_captureTimer->start(kTickMs);
        return;
    }
    deliverCaptureFrame(result.data);
}

void CommsController::readCapturePage()
{
    const int page = m_loggerDefinition.DataPage;
    std::optional<QByteArray> bytes;
    try {
        if (m_ini)
            bytes = m_tuneComms.readPage(m_connection.get(), *m_ini, page);
    } catch (const std::exception &error) {
        // Unlike a failed command, a failed page read ends the capture at once, without retries.
        stopToothCapture();
        emit toothCaptureChanged(false, QStringLiteral("Capture failed: ") + QString::fromUtf8(error.what()));
        return;
    }
    if (!bytes) {
        stopToothCapture();
        emit toothCaptureChanged(false, QStringLiteral("This INI has no page %1 to read the logger from").arg(page + 1));
        return;
    }
    deliverCaptureFrame(*bytes);
}

// The first frame after a start with continuous reading is stale and
// dropped; a logger without continuous reading delivers one frame.
void CommsController::deliverCaptureFrame(const QByteArray &data)
{
    // The flag is cleared by the frame it drops; an empty command answer returns earlier and does
    // not use it up.
    if (m_skipNextFrame) {
        m_skipNextFrame = false;
        m_captureTimer->start(kTickMs);
        return;
    }
    emit toothFrame(m_loggerDefinition.Name, data);
    if (m_loggerDefinition.ContinuousRead)
        m_captureTimer->start(kTickMs);
    else
        stopToothCapture();
}
