/*
 * Keeps the list of selectable loggers, the state of a capture and a bounded list of decoded
 * frames with a cursor into it. start and stop only mark a request as pending and emit it;
 * captureState settles it, and payloads that come while no capture is active are dropped. An
 * accepted payload is decoded with the selected logger's layout, offered to the capture file, then
 * appended. Mode index, layout and frames belong together, so a mode change swaps them before it
 * signals.
 */
#include "toothlogger/ToothLoggerController.h"

#include "toothlogger/LoggerModes.h"

#include "toothlog/FrameDecoding.h"
#include "toothlog/LoggerFrameDecoding.h"

#include <QFile>

#include <algorithm>

using vl::toothlog::LoggerFrame;

ToothLoggerController::ToothLoggerController(QObject *parent) : QObject(parent) {}

ToothLoggerController::~ToothLoggerController() = default;

// ---- Modes ----------------------------------------------------------------

void ToothLoggerController::setDefinition(const vl::ini::IniFile *definition)
{
    // The old frames and stashed histories go first, since they belong to loggers of the
    // definition being replaced. A running capture ends here without stopRequested being emitted.
    reset();
    m_loggers.clear();
    m_modeIndex = -1;
    m_layout = {};
    if (definition) {
        m_loggers = standardLoggers(*definition);
        // Standard loggers are already in the list, so these follow them; entries of other types
        // are left out.
        for (const auto &entry : definition->LoggerDefinitions) {
            const QString &type = entry.second.Type;
            if (type == QLatin1String("composite") || type == QLatin1String("tooth")
                || type == QLatin1String("trigger") || type == QLatin1String("csv"))
                m_loggers.append(entry.second);
        }
        m_firmware = definition->Signature;
    } else {
        m_firmware.clear();
    }
    // With no loggers the index stays -1 and currentMode() returns null.
    if (!m_loggers.isEmpty()) {
        m_modeIndex = 0;
        m_layout = loggerLayout(m_loggers.constFirst());
    }
    emit modeChanged();
    emit frameChanged();
}

void ToothLoggerController::reset()
{
    m_histories.clear();
    m_followLive = true;
    clear();
    captureState(false, QStringLiteral("Ready. Connect to the ECU, then start capture."));
}

const vl::ini::IniLoggerDefinition *ToothLoggerController::currentMode() const
{
    // Points into m_loggers, so it must not be held across setDefinition.
    return m_modeIndex >= 0 && m_modeIndex < m_loggers.size() ? &m_loggers.at(m_modeIndex) : nullptr;
}

QList<vl::toothlog::ScaledField> ToothLoggerController::scaledFields() const
{
    return currentMode() ? vl::toothlog::scaledFields(m_layout) : QList<vl::toothlog::ScaledField>{};
}

QString ToothLoggerController::validateLogger() const
{
    if (!currentMode())
        return QStringLiteral("This INI has no high speed loggers");
    return vl::toothlog::validateLoggerLayout(m_layout);
}

void ToothLoggerController::selectMode(int index)
{
    // The mode is fixed while capturing or pending, because incoming data is decoded with
    // m_layout.
    if (m_capturing || m_pending || index < 0 || index >= m_loggers.size() || index == m_modeIndex)
        return;
    if (const vl::ini::IniLoggerDefinition *current = currentMode())
        m_histories.insert(current->Name, {std::exchange(m_frames, {}), m_currentIndex, m_droppedFrames, m_followLive});
    m_modeIndex = index;
    m_layout = loggerLayout(m_loggers.at(index));
    // A logger not visited before yields a default History: no frames, index -1, following live.
    const History saved = m_histories.take(m_loggers.at(index).Name);
    m_frames = saved.frames;
    m_currentIndex = saved.currentIndex;
    m_droppedFrames = saved.droppedFrames;
    m_followLive = saved.followLive;
    m_status = QStringLiteral("Ready · ") + m_loggers.at(index).DisplayName;
    emit modeChanged();
    emit frameChanged();
    emit stateChanged();
}

void ToothLoggerController::setReadRateMs(int ms)
{
    // Compared after clamping, so asking for 9000 when the rate is already 4000 signals nothing.
    const int clamped = std::clamp(ms, 250, 4000);
    if (clamped == m_readRateMs)
        return;
    m_readRateMs = clamped;
    emit stateChanged();
}

// ---- Capture and frames -----------------------------------------------------

void ToothLoggerController::setStatus(const QString &text)
{
    m_status = text;
    emit stateChanged();
}

void ToothLoggerController::start()
{
    if (m_pending || m_capturing)
        return;
    const QString invalid = validateLogger();
    if (!invalid.isEmpty()) {
        setStatus(invalid);
        return;
    }
    // Set before the first signal, so a handler that calls start again is turned away.
    m_pending = true;
    m_status = QStringLiteral("Starting capture…");
    setFollowLive(true);
    emit stateChanged();
    emit startRequested(*currentMode(), m_readRateMs);
}

void ToothLoggerController::stop()
{
    // m_capturing stays true until captureState answers, so frames arriving meanwhile are still
    // kept.
    if (m_pending || !m_capturing)
        return;
    m_pending = true;
    setStatus(QStringLiteral("Stopping capture…"));
    emit stopRequested();
}

void ToothLoggerController::captureState(bool active, const QString &message)
{
    m_capturing = active;
    m_pending = false;
    // Must precede the stream calls, which extend or replace this text.
    m_status = message;
    if (active)
        openCaptureStream();
    else
        closeCaptureStream();
    emit stateChanged();
}

void ToothLoggerController::receiveLoggerFrame(const QString &loggerId, const QByteArray &data)
{
    if (const vl::ini::IniLoggerDefinition *logger = currentMode(); logger && logger->Name == loggerId)
        receiveFrame(data);
}

void ToothLoggerController::receiveFrame(const QByteArray &data)
{
    if (!m_capturing)
        return;
    LoggerFrame frame;
    QString error;
    if (currentMode()) {
        frame = vl::toothlog::decodeLoggerFrame(m_layout, data, &error);
    } else {
        frame.entries = vl::toothlog::decodeCompositeLog(data, &error);
    }
    // A payload that fails to decode is reported and skipped; the capture goes on.
    if (!error.isEmpty()) {
        setStatus(error);
        return;
    }
    if (!keepsFrame(frame))
        return;
    // Written before the append, which moves the frame's contents away.
    writeCaptureFrame(frame);
    appendFrame(std::move(frame));
    emit frameChanged();
}

bool ToothLoggerController::keepsFrame(const LoggerFrame &frame) const
{
    if (!frame.entries.isEmpty() || !frame.intervals.isEmpty())
        return true;
    // Rows alone make a frame worth keeping only in CSV mode.
    return csvMode() && !frame.rows.isEmpty();
}

QString ToothLoggerController::completeFrame(LoggerFrame &frame) const
{
    if (!currentMode())
        return {};
    return vl::toothlog::completeFrame(m_layout, frame);
}

void ToothLoggerController::appendFrame(LoggerFrame frame)
{
    // Removing the oldest frame shifts the rest down, so at 1000 frames a cursor on 400 becomes
    // 399 and still shows the same frame. A cursor on 0 stays there and shows the next oldest.
    if (m_frames.size() >= kMaxFrames) {
        m_frames.removeFirst();
        m_currentIndex = std::max(m_currentIndex - 1, 0);
        ++m_droppedFrames;
    }
    m_frames.append(std::move(frame));
    if (m_followLive || m_currentIndex < 0)
        m_currentIndex = int(m_frames.size()) - 1;
}

void ToothLoggerController::clear()
{
    m_frames.clear();
    m_currentIndex = -1;
    m_droppedFrames = 0;
    emit frameChanged();
}

void ToothLoggerController::selectFrame(int index)
{
    if (m_frames.isEmpty())
        return;
    // Picking any frame, even the newest, stops following.
    m_followLive = false;
    m_currentIndex = std::clamp(index, 0, int(m_frames.size()) - 1);
    emit frameChanged();
}

void ToothLoggerController::setFollowLive(bool follow)
{
    m_followLive = follow;
    if (follow && !m_frames.isEmpty())
        m_currentIndex = int(m_frames.size()) - 1;
    emit frameChanged();
}

const LoggerFrame &ToothLoggerController::currentFrame() const
{
    // Static, so the returned reference stays valid when no frame is selected; a reference into
    // m_frames lasts only until the list changes.
    static const LoggerFrame empty;
    return m_currentIndex >= 0 && m_currentIndex < m_frames.size() ? m_frames.at(m_currentIndex) : empty;
}
