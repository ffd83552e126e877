#include "base/FileIo.h"

#include "base/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace vl {
namespace {

// Why the device's last write failed: Qt's text, or the system's where Qt
// lost the error number ("Unknown error"), as it does for a file past the
// size the system allows.
QString writeFailure(const QFileDevice &file, int error)
{
    if (file.error() != QFileDevice::NoError && file.errorString() != QLatin1String("Unknown error"))
        return file.errorString();
    return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
}

} // namespace

FileReadResult readFileLimited(const QString &path, qint64 limit)
{
    FileReadResult result;
    QFile file;
    const RegularFileOpen opened = openRegularFile(file, path, limit);
    if (!opened) {
        result.error = refusalText(path, opened, limit);
        result.refusal = opened.refusal;
        return result;
    }
    // Read what the file holds plus one byte; a file that grew since its
    // size was taken is read on up to the limit plus one.
    result.bytes = file.read(opened.size + 1);
    if (result.bytes.size() > opened.size && result.bytes.size() <= limit)
        result.bytes += file.read(limit + 1 - result.bytes.size());
    if (result.bytes.size() > limit) {
        result.bytes.clear();
        result.error = QStringLiteral("%1 is too large (the limit is %2 bytes).").arg(path).arg(limit);
        result.refusal = FileRefusal::TooLarge;
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        result.refusal = FileRefusal::CannotOpen;
        return result;
    }
    result.ok = true;
    return result;
}

TextReadResult readUtf8FileLimited(const QString &path, qint64 limit)
{
    TextReadResult result;
    const FileReadResult file = readFileLimited(path, limit);
    if (!file.ok) {
        result.error = file.error;
        return result;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    result.text = decoder.decode(file.bytes);
    if (decoder.hasError() || result.text.contains(QChar(0))) {
        result.text.clear();
        result.error = QStringLiteral("it is not UTF-8 text");
        return result;
    }
    result.ok = true;
    return result;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    SaveFileWriter file(path);
    if (!file.open(error))
        return false;
    file.write(bytes);
    return file.commit(error);
}

bool SaveFileWriter::open(QString *error)
{
    // A file that could not be read, nor moved aside, is left as it is. A
    // link in the last component is not written through, as the project's
    // own files are not: the file it leads to may lie anywhere.
    const QFileInfo entry(m_file.fileName());
    QString refusal;
    if (isWriteHeld(m_file.fileName()))
        refusal = QStringLiteral("%1 could not be read and is left as it is").arg(m_file.fileName());
    else if (entry.isSymLink())
        refusal = QStringLiteral("it is a symbolic link");
    else if (entry.isDir())
        refusal = QStringLiteral("it is a folder");
    else if (!entry.dir().exists())
        refusal = QStringLiteral("its folder %1 does not exist").arg(entry.absolutePath());
    else if (m_file.open(QIODevice::WriteOnly))
        return true;
    else
        refusal = m_file.errorString();
    m_failed = true;
    m_refusal = refusal;
    if (error)
        *error = refusal;
    return false;
}

bool SaveFileWriter::write(QByteArrayView bytes)
{
    errno = 0;
    if (!m_failed && m_file.write(bytes.data(), bytes.size()) != bytes.size()) {
        m_failed = true;
        m_refusal = writeFailure(m_file, errno);
    }
    return !m_failed;
}

bool SaveFileWriter::commit(QString *error)
{
    if (m_failed) {
        m_file.cancelWriting();
        if (error)
            *error = m_refusal.isEmpty() ? m_file.errorString() : m_refusal;
        return false;
    }
    // Data still buffered is written by flush; a failure there must not be
    // committed as a complete file.
    errno = 0;
    if (!m_file.flush()) {
        if (error)
            *error = writeFailure(m_file, errno);
        m_file.cancelWriting();
        return false;
    }
    if (m_file.commit())
        return true;
    if (error)
        *error = m_file.errorString();
    return false;
}

QString localPathOf(const QString &pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl, QUrl::TolerantMode).toLocalFile();
    return pathOrUrl;
}

} // namespace vl
