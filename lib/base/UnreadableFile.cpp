#include "base/UnreadableFile.h"

#include "base/FileIo.h"
#include "base/JsonRepeatedKeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>

namespace vl {

namespace {

// Names tried for one file before giving up.
constexpr int kMaxNameTries = 1000;

std::mutex heldMutex;

QSet<QString> &heldPaths()
{
    static QSet<QString> paths;
    return paths;
}

QString heldKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString numbered(const QString &first, int n)
{
    return n == 1 ? first : first + u'-' + QString::number(n);
}

// Moves the file (a link itself, not what it names) to target unless
// something is there; errno tells why not.
bool moveWithoutReplacing(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse a taken name in the move itself.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

QString reasonText(const QString &reason)
{
    QString why = reason.trimmed();
    if (why.endsWith(u'.'))
        why.chop(1);
    return why;
}

// "<path>.unreadable-<UTC time>", with "-2", "-3", … while that is taken.
QString asideName(const QString &path)
{
    return path + QStringLiteral(".unreadable-")
           + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Tries place(name) on the free names of asideName(path) in turn; the name
// it took, or an empty text with the errno of the last try in error.
template <typename Place>
QString placeAside(const QString &path, Place place, int &error)
{
    const QString first = asideName(path);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString name = numbered(first, n);
        if (place(name))
            return name;
        error = errno;
        if (error != EEXIST)
            break;
    }
    return {};
}

// Nothing is written to the path until the program is started again.
void holdWrites(const QString &path)
{
    const std::lock_guard lock(heldMutex);
    heldPaths().insert(heldKey(path));
}

} // namespace

QString unreadableLeftAsItIs(const QString &path, const QString &what, const QString &reason, const QString &fallback)
{
    return QStringLiteral("%1 %2 could not be read (%3). It is left as it is; %4.")
        .arg(what, path, reasonText(reason), fallback);
}

UnreadableFile setAsideUnreadable(const QString &path, const QString &what, const QString &reason,
                                  const QString &fallback)
{
    UnreadableFile result;
    result.path = path;
    const QString why = reasonText(reason);
    // Only a file is moved: a folder or device in its place stays (and the
    // writes of the path fail on it as they would have).
    const bool isFile = QFileInfo(path).isFile();
    int error = 0;
    if (isFile)
        result.keptPath = placeAside(path, [&](const QString &name) { return moveWithoutReplacing(path, name); }, error);
    if (!result.keptPath.isEmpty()) {
        result.message = QStringLiteral("%1 %2 could not be read (%3). It is kept as %4; %5.")
                             .arg(what, path, why, result.keptPath, fallback);
        return result;
    }
    holdWrites(path);
    const QString notMoved = isFile ? QStringLiteral(", nor kept under a name of its own (%1)")
                                          .arg(QString::fromLocal8Bit(std::strerror(error)))
                                    : QString();
    result.message = QStringLiteral("%1 %2 could not be read (%3)%4. It is left as it is and nothing is written to it "
                                    "until the program is started again; %5.")
                         .arg(what, path, why, notMoved, fallback);
    return result;
}

namespace {

// Writes the bytes to a file made for them, never to one that is there (nor
// through a link); errno tells why not.
bool writeFileMadeForIt(const QString &target, const QByteArray &bytes)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        errno = QFileInfo(target).exists() || QFileInfo(target).isSymLink() ? EEXIST : EIO;
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (written && file.error() == QFileDevice::NoError)
        return true;
    file.remove();
    errno = ENOSPC;
    return false;
}

} // namespace

UnreadableFile keepCopyAside(const QString &path, qint64 limit, const QString &what, const QString &reason, const QString &fallback)
{
    UnreadableFile result;
    result.path = path;
    const QString why = reasonText(reason);
    const FileReadResult file = readFileLimited(path, limit);
    int error = EIO;
    if (file.ok)
        result.keptPath = placeAside(
            path, [&](const QString &name) { return writeFileMadeForIt(name, file.bytes); }, error);
    if (!result.keptPath.isEmpty()) {
        result.message = QStringLiteral("%1 %2 could be read only in part (%3). A copy of it as it was is kept as %4; %5.")
                             .arg(what, path, why, result.keptPath, fallback);
        return result;
    }
    holdWrites(path);
    const QString notCopied = file.ok ? QString::fromLocal8Bit(std::strerror(error)) : file.error;
    result.message = QStringLiteral("%1 %2 could be read only in part (%3), and no copy of it could be kept (%4). "
                                    "Nothing is written to it until the program is started again.")
                         .arg(what, path, why, reasonText(notCopied));
    return result;
}

QJsonObject readJsonObjectOrSetAside(const QString &path, qint64 limit, const QString &what, const QString &fallback,
                                     QString *note, const JsonKinds &kinds)
{
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return {};
    const FileReadResult file = readFileLimited(path, limit);
    QString reason = file.error;
    if (file.ok) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            reason = repeatedJsonKey(file.bytes, document);
            if (reason.isEmpty())
                reason = kinds.mismatch(document.object());
            if (reason.isEmpty())
                return document.object();
        } else {
            reason = error.error != QJsonParseError::NoError
                         ? QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset)
                         : QStringLiteral("it holds no JSON object");
        }
    }
    const UnreadableFile kept = setAsideUnreadable(path, what, reason, fallback);
    if (note)
        *note = kept.message;
    return {};
}

bool isWriteHeld(const QString &path)
{
    const std::lock_guard lock(heldMutex);
    return !heldPaths().isEmpty() && heldPaths().contains(heldKey(path));
}

} // namespace vl
