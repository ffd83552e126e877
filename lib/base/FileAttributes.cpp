#include "base/FileAttributes.h"
#include "base/RegularFile.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vl {
namespace {

constexpr const char *kAccessAcl = "system.posix_acl_access";
constexpr const char *kCapabilities = "security.capability";

QString attributeName(const QByteArray &name)
{
    if (name == kAccessAcl)
        return QStringLiteral("its access control list");
    if (name == kCapabilities)
        return QStringLiteral("its capabilities");
    return QStringLiteral("its extended attribute %1").arg(QString::fromUtf8(name));
}

// The names of the file's extended attributes; none where the file system
// keeps none. The list may change between the two calls: read again.
template <typename List>
std::vector<QByteArray> attributeNames(List list, int *error)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) {
            *error = (errno == ENOTSUP || errno == ENODATA) ? 0 : errno;
            return {};
        }
        QByteArray buffer(size, '\0');
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0) {
            *error = errno == ENOTSUP ? 0 : errno;
            return {};
        }
        std::vector<QByteArray> names;
        for (const QByteArray &name : buffer.left(got).split('\0')) {
            if (!name.isEmpty())
                names.push_back(name);
        }
        return names;
    }
    *error = ERANGE;
    return {};
}

// The value of one attribute of the file at path, read again while it grows.
bool attributeValue(const QByteArray &path, const QByteArray &name, QByteArray *value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(size);
        const ssize_t got = ::lgetxattr(path.constData(), name.constData(), value->data(), value->size());
        if (got >= 0) {
            value->resize(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

// Whether the open file's attribute holds exactly the value.
bool hasValue(int fd, const QByteArray &name, const QByteArray &value)
{
    QByteArray own(value.size() + 1, '\0');
    const ssize_t got = ::fgetxattr(fd, name.constData(), own.data(), size_t(own.size()));
    return got == value.size() && own.left(got) == value;
}

// "a, b and c".
QString listed(const QStringList &clauses)
{
    if (clauses.size() < 2)
        return clauses.join(QString());
    return clauses.mid(0, clauses.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + clauses.last();
}

} // namespace

QString keepFileAttributes(int fd, const QString &replaced)
{
    const QByteArray path = QFile::encodeName(replaced);
    struct stat old {};
    struct stat now {};
    if (::lstat(path.constData(), &old) != 0 || !S_ISREG(old.st_mode) || ::fstat(fd, &now) != 0)
        return {};
    QStringList notKept;
    const auto refused = [&](const QString &what, int error) {
        notKept << QStringLiteral("%1 (%2)").arg(what, systemReason(error));
    };

    // The owner first: a change of owner clears the set-user-ID bits, which
    // the permissions below set again.
    if (old.st_uid != now.st_uid || old.st_gid != now.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            const int error = errno;
            const bool groupKept = old.st_gid == now.st_gid || ::fchown(fd, uid_t(-1), old.st_gid) == 0;
            if (old.st_uid != now.st_uid)
                refused(QStringLiteral("its owner"), error);
            if (!groupKept)
                refused(QStringLiteral("its group"), errno);
        }
    }

    // The extended attributes, the access control list among them. One the
    // new file was given by its folder (an inherited access control list)
    // and the old file did not have goes, so that it grants no more.
    int listError = 0;
    const std::vector<QByteArray> names = attributeNames(
        [&](char *list, size_t size) { return ::llistxattr(path.constData(), list, size); }, &listError);
    if (listError != 0)
        refused(QStringLiteral("its extended attributes"), listError);
    int ownError = 0;
    for (const QByteArray &name :
         attributeNames([&](char *list, size_t size) { return ::flistxattr(fd, list, size); }, &ownError)) {
        if (name == kAccessAcl && std::find(names.begin(), names.end(), name) == names.end()
            && ::fremovexattr(fd, name.constData()) != 0)
            refused(attributeName(name), errno);
    }
    for (const QByteArray &name : names) {
        if (name == kCapabilities) {
            notKept << attributeName(name);
            continue;
        }
        QByteArray value;
        if (!attributeValue(path, name, &value)) {
            refused(attributeName(name), errno);
            continue;
        }
        // One the new file has already (a security label its folder gave
        // it) is left alone: setting it again may need a right the user
        // does not have.
        if (hasValue(fd, name, value))
            continue;
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            refused(attributeName(name), errno);
    }

    // The permissions last: they also set an access control list's mask to
    // the old file's group bits, which it held already.
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        refused(QStringLiteral("its permissions"), errno);
    return listed(notKept);
}

} // namespace vl
