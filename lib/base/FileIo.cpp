#include "base/FileIo.h"

#include "base/DiskFingerprint.h"
#include "base/FileAttributes.h"
#include "base/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

enum class Links { Refused, Replaced };

// What stands at the path, when it is something a save does not replace;
// empty for a regular file (or a link, where links are replaced) or
// nothing at all. The system's reason where the path cannot be looked at.
QString unwritableEntry(const QString &path, Links links)
{
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISREG(entry.st_mode) || (S_ISLNK(entry.st_mode) && links == Links::Replaced))
        return {};
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (S_ISDIR(entry.st_mode))
        return QStringLiteral("it is a folder");
    if (S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISFIFO(entry.st_mode))
        return QStringLiteral("it is a named pipe, not a regular file");
    if (S_ISSOCK(entry.st_mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

} // namespace

FileReadResult readFileLimited(const QString &path, qint64 limit)
{
    FileReadResult result;
    QFile file;
    const RegularFileOpen opened = openRegularFile(file, path, limit);
    if (!opened) {
        result.error = refusalText(path, opened, limit);
        result.reason = refusalReason(opened, limit);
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
        result.error = QStringLiteral("%1 is too large (the limit is %2 bytes).").arg(path, QString::number(limit));
        result.reason = QStringLiteral("it grew past the %1 bytes read at most").arg(limit);
        result.refusal = FileRefusal::TooLarge;
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        result.reason = file.errorString();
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

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, QString *notKept)
{
    if (notKept)
        notKept->clear();
    SaveFileWriter file(path);
    if (!file.open(error))
        return false;
    file.write(bytes);
    if (!file.commit(error))
        return false;
    if (notKept)
        *notKept = file.notKept();
    return true;
}

QString savedWithoutKeeping(const QString &path, const QString &notKept)
{
    return notKept.isEmpty() ? QString() : QStringLiteral("%1 was saved without keeping %2.").arg(path, notKept);
}

QString settingsFileTarget(const QString &path)
{
    // A chain of links ends within a few hops; a loop is left to the write,
    // which refuses the link it ends on.
    QFileInfo entry(path);
    for (int hops = 0; hops < 40 && entry.isSymLink(); ++hops)
        entry.setFile(entry.symLinkTarget());
    return entry.isSymLink() ? path : entry.filePath();
}

QString settingsFileRefusal(const QString &path)
{
    // The link the user made may be held as well as the file it leads to:
    // what could not be read is not written over through either name.
    if (isWriteHeld(path))
        return QStringLiteral("%1 could not be read and is left as it is").arg(path);
    const QString target = settingsFileTarget(path);
    if (isWriteHeld(target))
        return QStringLiteral("%1 could not be read and is left as it is").arg(target);
    if (QString entry = unwritableEntry(target, Links::Refused); !entry.isEmpty())
        return entry;
    if (isReadOnlyFile(target))
        return QStringLiteral("it is read-only and was left as it is");
    return {};
}

bool settingsFileOpens(const QString &path)
{
    const QFileInfo entry(path);
    return entry.isFile() || (!entry.exists() && !entry.isSymLink());
}

bool writeSettingsFileAtomically(const QString &path, const QByteArray &bytes, QString *error, QString *notKept)
{
    if (notKept)
        notKept->clear();
    if (const QString refusal = settingsFileRefusal(path); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    return writeFileAtomically(settingsFileTarget(path), bytes, error, notKept);
}

SaveFileWriter::~SaveFileWriter()
{
    discard();
}

void SaveFileWriter::discard()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_unfinished.release();
    m_temporary.clear();
}

bool SaveFileWriter::openTemporary(QString *refusal)
{
    // The new file is made beside the old one under a name of its own
    // (never an existing entry, so never through a link), with the old
    // file's permissions, and takes the name's place only at commit.
    struct stat old {};
    const QByteArray name = QFile::encodeName(m_path);
    const bool existing = ::lstat(name.constData(), &old) == 0 && S_ISREG(old.st_mode);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temporary = m_path + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 36,
                                                             QLatin1Char('0'));
        fd = m_unfinished.create(m_temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                 existing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *refusal = QString::fromLocal8Bit(std::strerror(errno));
        m_temporary.clear();
        return false;
    }
    if (existing)
        ::fchmod(fd, old.st_mode & 07777);
    if (m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return true;
    *refusal = m_file.errorString();
    ::close(fd);
    discard();
    return false;
}

bool SaveFileWriter::open(QString *error)
{
    // A file that could not be read, nor moved aside, is left as it is. A
    // link in the last component is not written through, as the project's
    // own files are not: the file it leads to may lie anywhere. One put
    // there after this check is replaced at commit, never written through.
    // Only a regular file is replaced: a device, a pipe or a socket in its
    // place (one a link leads to, for the settings files) stays what it is.
    const QString folder = QFileInfo(m_path).absolutePath();
    QString refusal = isWriteHeld(m_path)
                          ? QStringLiteral("%1 could not be read and is left as it is").arg(m_path)
                          : unwritableEntry(m_path, Links::Refused);
    if (refusal.isEmpty() && !QFileInfo::exists(folder))
        refusal = QStringLiteral("its folder %1 does not exist").arg(folder);
    if (refusal.isEmpty() && openTemporary(&refusal))
        return true;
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

bool SaveFileWriter::finish(QString *error)
{
    const auto fail = [&](const QString &reason) {
        m_failed = true;
        m_refusal = reason;
        m_notKept.clear();
        if (error)
            *error = reason;
        return false;
    };
    if (m_finished)
        return true;
    if (m_failed || !m_file.isOpen())
        return fail(m_refusal.isEmpty() ? QStringLiteral("the file was not opened") : m_refusal);
    // Data still buffered is written by flush; a failure there, or on the
    // way to the disk, must not be committed as a complete file.
    errno = 0;
    if (!m_file.flush())
        return fail(writeFailure(m_file, errno));
    // What another program put in the name's place meanwhile is looked at
    // again: a link is replaced (never written through), anything else but
    // a regular file stays.
    if (const QString refusal = unwritableEntry(m_path, Links::Replaced); !refusal.isEmpty())
        return fail(refusal);
    m_notKept = keepFileAttributes(m_file.handle(), m_path);
    // The bytes and the length reach the disk before the name moves; the
    // file's times need not.
    if (::fdatasync(m_file.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_file.close();
    m_finished = true;
    return true;
}

bool SaveFileWriter::commit(QString *error)
{
    const auto fail = [&](const QString &reason) {
        discard();
        if (error)
            *error = reason;
        return false;
    };
    QString reason;
    if (!finish(&reason))
        return fail(reason);
    // rename(2) puts the new file in the name's place in one step: whatever
    // is there then, a link among them, is replaced and not written through.
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_unfinished.release();
    m_temporary.clear();
    return true;
}

QString localPathOf(const QString &pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl, QUrl::TolerantMode).toLocalFile();
    return pathOrUrl;
}

} // namespace vl
