/*
 * Reads a whole regular file into memory under a size limit, and tells whether a path is itself a
 * regular file. The read opens the path once and makes its checks and reads on that one
 * descriptor, so a path replaced meanwhile cannot swap the file between check and read.
 */
#include "plugins/RegularFile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::plugins {
namespace {

// Closes the descriptor on whichever return leaves the function. Copying is off because two owners
// would close the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    const int fd;
};

} // namespace

bool readRegularFile(const QString &path, qint64 limit, LastLink links, QByteArray *bytes)
{
    if (path.isEmpty() || limit < 0)
        return false;
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == LastLink::Refuse)
        flags |= O_NOFOLLOW;
    const Descriptor file(::open(QFile::encodeName(path).constData(), flags));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limit)
        return false;
    // Read what fstat reported plus one byte, and on up to the limit plus
    // one when the file grew meanwhile.
    const qint64 cap = limit + 1;
    // For a 10-byte file and a limit of 100 this is 11 bytes: once 10 are filled, the next read
    // still has room for one byte and returns 0 for the end, without the buffer growing.
    QByteArray data(std::min<qint64>(qint64(status.st_size) + 1, cap), Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() >= cap)
                break;
            data.resize(std::min<qint64>(data.size() * 2, cap));
        }
        const ssize_t count = ::read(file.fd, data.data() + filled, size_t(data.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        filled += count;
    }
    if (filled > limit)
        return false;
    data.truncate(filled);
    *bytes = std::move(data);
    return true;
}

bool isRegularFileEntry(const QString &path)
{
    struct stat status {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace vl::plugins
