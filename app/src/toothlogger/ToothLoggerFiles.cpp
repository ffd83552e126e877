// Capture files of the high-speed loggers: saved from the history, written
// frame by frame while a capture runs, and opened back into the history.

#include "toothlogger/ToothLoggerController.h"

#include "base/FileIo.h"
#include "base/RegularFile.h"
#include "toothlog/CaptureFile.h"
#include "toothlogger/LoggerModes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using vl::toothlog::LoggerFrame;

namespace {

QString layoutLabels(const vl::toothlog::LoggerLayout &layout)
{
    return QString::fromUtf8(vl::toothlog::captureHeader(QString(), layout)).section(QLatin1Char('\n'), 1, 1);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
}

// Adds the bytes at the file's end, which is at size, whole or not at all:
// a write that fails takes back what it wrote, so that no cut row is left
// for the next open to read as a frame. The system's reason, or empty.
QString appendCaptureBytes(QFile &file, const QByteArray &bytes, qint64 size)
{
    const int fd = file.handle();
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        const int error = written < 0 ? errno : ENOSPC;
        if (done > 0 && ::ftruncate(fd, size) != 0)
            return QStringLiteral("%1, and the part of a frame written could not be taken back: %2")
                .arg(systemReason(error), systemReason(errno));
        return systemReason(error);
    }
    return {};
}

} // namespace

// Whether the name leads to the file the capture holds open (not through
// a link in its place).
bool ToothLoggerController::sameFile(const QString &path, const FileId &id)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
           && quint64(status.st_dev) == id.device && quint64(status.st_ino) == id.inode;
}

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
    // A new file in the place of the one the running capture writes would
    // leave the capture writing a file no name leads to.
    if (m_captureStream && (path == m_captureFile || sameFile(path, m_captureId)))
        return QStringLiteral("%1 is the file this capture is writing; stop the capture first, or save to another "
                              "file")
            .arg(path);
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

QString ToothLoggerController::readCapture(QIODevice &file, const std::function<void(LoggerFrame &&)> &keep,
                                          qint64 endLines) const
{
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
    QString frameError;
    auto take = [&](vl::toothlog::RowTable &&rows) {
        if (!frameError.isEmpty())
            return;
        LoggerFrame frame;
        frame.rows = std::move(rows);
        frameError = completeFrame(frame);
        if (frameError.isEmpty() && (keepsFrame(frame) || csvMode()))
            keep(std::move(frame));
    };
    QString error;
    if (!vl::toothlog::readCaptureFrames(file, m_layout, take, &error, endLines))
        return error;
    return frameError;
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
    // Frames are converted as they are read, and only those the history
    // would end with are held; the history is replaced once the whole file
    // has read and converted, so that a file that fails halfway leaves the
    // history as it was.
    std::deque<LoggerFrame> kept;
    qint64 keptCount = 0;
    const QString error = readCapture(file, [&](LoggerFrame &&frame) {
        kept.push_back(std::move(frame));
        ++keptCount;
        if (kept.size() > size_t(kMaxFrames))
            kept.pop_front();
    });
    if (!error.isEmpty())
        return error;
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
    m_captureFailure.clear();
    m_captureNamed = false;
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
    const QString refusal = takeCaptureFile(*stream);
    if (!refusal.isEmpty()) {
        m_status = QStringLiteral("Capturing, but %1 %2, so nothing is written to it").arg(m_captureFile, refusal);
        return;
    }
    m_status += (m_captureNew ? QStringLiteral(" · writing %1") : QStringLiteral(" · adding to %1"))
                    .arg(QFileInfo(m_captureFile).fileName());
    m_captureStream = std::move(stream);
    m_framesWritten = 0;
    m_captureNamed = true;
}

// Makes the opened file this capture's own: no other capture writes it
// while this one runs (a lock on the file), the name still leads to it,
// and what it holds is a capture of this logger that its own open reads
// whole, within the size a capture file may have and with room left for a
// frame; an empty file takes the header. Why not, as the rest of a
// sentence, or empty.
QString ToothLoggerController::takeCaptureFile(QFile &stream)
{
    const int fd = stream.handle();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? QStringLiteral("is being written by another capture")
                                    : QStringLiteral("cannot be locked: %1").arg(systemReason(errno));
    // What the file holds is taken once it is locked: another capture may
    // have written it up to then.
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return QStringLiteral("cannot be read: %1").arg(systemReason(errno));
    m_captureId = {quint64(status.st_dev), quint64(status.st_ino)};
    if (!sameFile(m_captureFile, m_captureId))
        return QStringLiteral("was replaced by another file while it was opened");
    const qint64 size = qint64(status.st_size);
    const QByteArray header = captureHeader();
    m_firstCaptureMark = 0;
    m_captureUnread = false;
    m_captureNew = size == 0;
    if (size == 0) {
        const QString reason = appendCaptureBytes(stream, header, 0);
        if (!reason.isEmpty())
            return QStringLiteral("cannot be written: %1").arg(reason);
        return {};
    }
    if (size > kMaxCaptureFileBytes)
        return QStringLiteral("is larger than the %1 MiB a capture file may have").arg(kMaxCaptureFileBytes / (1024 * 1024));
    stream.seek(0);
    const QByteArray head = stream.read(header.size());
    stream.seek(std::max<qint64>(0, size - vl::toothlog::kCaptureTailBytes));
    const QByteArray tail = stream.read(vl::toothlog::kCaptureTailBytes);
    const vl::toothlog::CaptureContinuation at = vl::toothlog::captureContinuation(header, head, tail, size);
    if (!at.sameCapture)
        return QStringLiteral("is no %1 capture of this firmware").arg(currentMode()->DisplayName);
    if (!at.wholeFrames)
        return QStringLiteral("does not end with a whole frame");
    // A file whose size leaves no room for the smallest frame this logger
    // writes takes none: told from its size, before the file is read.
    if (size > kMaxCaptureFileBytes - vl::toothlog::smallestCaptureFrameBytes(m_layout, at.nextMark))
        return QStringLiteral("has no room left for a frame within the %1 MiB a capture file may have")
            .arg(kMaxCaptureFileBytes / (1024 * 1024));
    // Added to only where the program's own open reads the file's last
    // frame: read at the first frame, once the frame's own size tells that
    // it fits, so a file with no room for it is never read.
    m_captureUnread = size > header.size();
    m_firstCaptureMark = at.nextMark;
    return {};
}

// Why the capture file's end, its last frame after the header, does not
// open as this logger's capture, as the rest of a sentence, or empty. Only
// that much of the file is read (all of it where it holds one frame), so a
// frame added to a long file costs its own bytes and a bounded look.
QString ToothLoggerController::readCaptureBeforeAdding(QFile &stream, qint64 size)
{
    vl::toothlog::CaptureLook look =
        vl::toothlog::lookAtCaptureEnd(captureHeader(), size, [&stream](qint64 from, qint64 count) {
            return stream.seek(from) ? stream.read(count) : QByteArray();
        });
    if (look.readFailed)
        return QStringLiteral("%1 cannot be read: %2").arg(m_captureFile, stream.errorString());
    QBuffer buffer(&look.text);
    buffer.open(QIODevice::ReadOnly);
    const QString error = readCapture(buffer, [](LoggerFrame &&) {}, look.endLines);
    if (!error.isEmpty())
        return QStringLiteral("%1 does not open as a %2 capture (%3)")
            .arg(m_captureFile, currentMode()->DisplayName, error);
    m_captureUnread = false;
    return {};
}

void ToothLoggerController::closeCaptureStream()
{
    if (!m_captureNamed)
        return;
    m_captureNamed = false;
    if (m_captureStream) {
        m_captureStream->close();
        m_captureStream.reset();
    }
    m_status += QStringLiteral(" · %1 frames written to %2").arg(m_framesWritten).arg(QFileInfo(m_captureFile).fileName());
    if (!m_captureFailure.isEmpty())
        m_status += QStringLiteral("; writing stopped there: %1").arg(m_captureFailure);
}

void ToothLoggerController::writeCaptureFrame(const LoggerFrame &frame)
{
    if (!m_captureStream)
        return;
    // The marks stay at the largest number there is rather than wrap.
    const qint64 mark = m_firstCaptureMark > std::numeric_limits<qint64>::max() - m_framesWritten
                            ? std::numeric_limits<qint64>::max()
                            : m_firstCaptureMark + m_framesWritten;
    const QByteArray bytes = vl::toothlog::captureFrame(m_layout, frame.rows, mark);
    // The file's size as it stands now: a write that fails is taken back
    // to it, and the frame must fit within the size the open reads.
    QString failure;
    struct stat status {};
    if (::fstat(m_captureStream->handle(), &status) != 0)
        failure = systemReason(errno);
    else if (!sameFile(m_captureFile, m_captureId))
        failure = QStringLiteral("%1 was replaced or removed by another program").arg(m_captureFile);
    else if (qint64(status.st_size) + bytes.size() > kMaxCaptureFileBytes)
        failure = QStringLiteral("%1 reached the %2 MiB a capture file may have")
                      .arg(m_captureFile)
                      .arg(kMaxCaptureFileBytes / (1024 * 1024));
    else if (m_captureUnread)
        failure = readCaptureBeforeAdding(*m_captureStream, qint64(status.st_size));
    if (failure.isEmpty())
        failure = appendCaptureBytes(*m_captureStream, bytes, qint64(status.st_size));
    if (failure.isEmpty()) {
        ++m_framesWritten;
        return;
    }
    // The capture goes on in the history; the file keeps the frames written
    // before, whole, and the status says where writing stopped and why,
    // also once the capture ends.
    m_captureFailure = failure;
    m_captureStream->close();
    m_captureStream.reset();
    setStatus(QStringLiteral("Capturing, but writing %1 stopped after %2 frames: %3")
                  .arg(m_captureFile)
                  .arg(m_framesWritten)
                  .arg(failure));
}
