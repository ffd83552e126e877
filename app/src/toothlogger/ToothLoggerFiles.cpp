// Capture files of the high-speed loggers: saved from the history, written
// frame by frame while a capture runs, and opened back into the history.

#include "toothlogger/ToothLoggerController.h"

#include "base/FileIo.h"
#include "base/RegularFile.h"
#include "toothlog/CaptureFile.h"
#include "toothlogger/LoggerModes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>

using vl::toothlog::LoggerFrame;

namespace {

QString layoutLabels(const vl::toothlog::LoggerLayout &layout)
{
    return QString::fromUtf8(vl::toothlog::captureHeader(QString(), layout)).section(QLatin1Char('\n'), 1, 1);
}

} // namespace

QByteArray ToothLoggerController::captureHeader() const
{
    return vl::toothlog::captureHeader(m_firmware, m_layout);
}

QString ToothLoggerController::saveCapture(const QString &path) const
{
    if (!currentMode())
        return QStringLiteral("No logger selected");
    if (m_frames.isEmpty())
        return QStringLiteral("Nothing captured to save");
    vl::SaveFileWriter writer(path);
    QString reason;
    if (writer.open(&reason)) {
        writer.write(captureHeader());
        for (qsizetype i = 0; i < m_frames.size(); ++i)
            writer.write(vl::toothlog::captureFrame(m_layout, m_frames.at(i).rows, int(i)));
    }
    if (!writer.commit(&reason))
        return QStringLiteral("Cannot write %1: %2").arg(path, reason);
    return {};
}

QString ToothLoggerController::openCapture(const QString &path)
{
    if (!currentMode())
        return QStringLiteral("Pick a logger type first");
    if (m_capturing || m_pending)
        return QStringLiteral("Stop capture before opening a file");
    QFile file;
    const vl::RegularFileOpen opened = vl::openRegularFile(file, path, kMaxCaptureFileBytes);
    if (opened.refusal == vl::FileRefusal::NotRegular)
        return QStringLiteral("%1 is not a regular file").arg(path);
    if (opened.refusal == vl::FileRefusal::TooLarge)
        return QStringLiteral("%1 is larger than the %2 MiB a capture file may have")
            .arg(path)
            .arg(kMaxCaptureFileBytes / (1024 * 1024));
    if (!opened)
        return QStringLiteral("Cannot read %1").arg(path);
    // A capture that another logger of this definition wrote is refused,
    // even where its columns cover this logger's: its labels are that
    // logger's own.
    const QString labels = vl::toothlog::captureLabelsLine(file);
    if (labels != layoutLabels(m_layout)) {
        for (const vl::ini::IniLoggerDefinition &logger : std::as_const(m_loggers)) {
            if (layoutLabels(loggerLayout(logger)) == labels)
                return QStringLiteral("This file is a %1 capture, not a %2 capture")
                    .arg(logger.DisplayName, currentMode()->DisplayName);
        }
    }
    // Frames are converted as they are read, and only those the history
    // would end with are held; the history is replaced once the whole file
    // has read and converted, so that a file that fails halfway leaves the
    // history as it was.
    QString frameError;
    std::deque<LoggerFrame> kept;
    qint64 keptCount = 0;
    auto take = [&](vl::toothlog::RowTable &&rows) {
        if (!frameError.isEmpty())
            return;
        LoggerFrame frame;
        frame.rows = std::move(rows);
        frameError = completeFrame(frame);
        if (!frameError.isEmpty() || !(keepsFrame(frame) || csvMode()))
            return;
        kept.push_back(std::move(frame));
        ++keptCount;
        if (kept.size() > size_t(kMaxFrames))
            kept.pop_front();
    };
    QString error;
    if (!vl::toothlog::readCaptureFrames(file, m_layout, take, &error))
        return error;
    if (!frameError.isEmpty())
        return frameError;
    m_frames.clear();
    m_currentIndex = -1;
    m_droppedFrames = 0;
    for (LoggerFrame &frame : kept)
        appendFrame(std::move(frame));
    m_droppedFrames = int(keptCount - qint64(m_frames.size()));
    m_followLive = false;
    m_currentIndex = m_frames.isEmpty() ? -1 : 0;
    const qsizetype count = m_frames.size();
    m_status = QStringLiteral("Opened %1 · %2 %3")
                   .arg(QFileInfo(path).fileName())
                   .arg(count)
                   .arg(count == 1 ? QStringLiteral("frame") : QStringLiteral("frames"));
    emit frameChanged();
    emit stateChanged();
    return {};
}

void ToothLoggerController::setCaptureToFile(bool on)
{
    if (on == m_captureToFile)
        return;
    m_captureToFile = on;
    emit stateChanged();
}

void ToothLoggerController::setCaptureFile(const QString &path)
{
    if (path == m_captureFile)
        return;
    m_captureFile = path;
    emit stateChanged();
}

void ToothLoggerController::openCaptureStream()
{
    if (!m_captureToFile || m_captureFile.isEmpty() || !currentMode() || m_captureStream)
        return;
    // The file is written on, never over: a later capture to the same file
    // adds its frames to those an earlier one wrote, so nothing the file
    // holds is lost. A file that holds anything else is left as it is.
    auto stream = std::make_unique<QFile>();
    const vl::RegularFileOpen opened = vl::openRegularFileToAppend(*stream, m_captureFile);
    if (!opened) {
        const QString reason = opened.reason.isEmpty() ? QStringLiteral("it is no regular file") : opened.reason;
        m_status = QStringLiteral("Capturing, but %1 cannot be written: %2").arg(m_captureFile, reason);
        return;
    }
    const QByteArray header = captureHeader();
    int firstMark = 0;
    if (opened.size == 0) {
        stream->write(header);
    } else {
        stream->seek(0);
        const QByteArray head = stream->read(header.size());
        stream->seek(std::max<qint64>(0, opened.size - vl::toothlog::kCaptureTailBytes));
        const QByteArray tail = stream->read(vl::toothlog::kCaptureTailBytes);
        const vl::toothlog::CaptureContinuation at =
            vl::toothlog::captureContinuation(header, head, tail, opened.size);
        if (!at.sameCapture || !at.wholeFrames) {
            m_status = at.sameCapture
                           ? QStringLiteral("Capturing, but %1 does not end with a whole frame, so nothing is "
                                            "written to it")
                                 .arg(m_captureFile)
                           : QStringLiteral("Capturing, but %1 is no %2 capture of this firmware, so nothing is "
                                            "written to it")
                                 .arg(m_captureFile, currentMode()->DisplayName);
            return;
        }
        firstMark = at.nextMark;
        stream->seek(opened.size);
    }
    if (!stream->flush()) {
        m_status = QStringLiteral("Capturing, but %1 cannot be written: %2").arg(m_captureFile, stream->errorString());
        return;
    }
    m_captureStream = std::move(stream);
    m_framesWritten = 0;
    m_firstCaptureMark = firstMark;
    m_status += (opened.size == 0 ? QStringLiteral(" · writing %1") : QStringLiteral(" · adding to %1"))
                    .arg(QFileInfo(m_captureFile).fileName());
}

void ToothLoggerController::closeCaptureStream()
{
    if (!m_captureStream)
        return;
    m_captureStream->close();
    m_captureStream.reset();
    m_status += QStringLiteral(" · %1 frames written to %2").arg(m_framesWritten).arg(QFileInfo(m_captureFile).fileName());
}

void ToothLoggerController::writeCaptureFrame(const LoggerFrame &frame)
{
    if (!m_captureStream)
        return;
    const QByteArray bytes = vl::toothlog::captureFrame(m_layout, frame.rows, m_firstCaptureMark + m_framesWritten);
    if (m_captureStream->write(bytes) == bytes.size() && m_captureStream->flush()) {
        ++m_framesWritten;
        return;
    }
    // The capture goes on in the history; the file keeps the frames written
    // before, and the status says where writing stopped.
    const QString reason = m_captureStream->errorString();
    m_captureStream->close();
    m_captureStream.reset();
    setStatus(QStringLiteral("Capturing, but writing %1 failed after %2 frames: %3")
                  .arg(m_captureFile)
                  .arg(m_framesWritten)
                  .arg(reason));
}
