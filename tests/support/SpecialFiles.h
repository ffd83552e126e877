#pragma once

// Entries that stand where a document is expected but hold no regular file:
// a named pipe without a writer (an ordinary open for reading waits for a
// writer forever), a link to /dev/zero (a read never ends) and a Unix socket
// (it cannot be opened at all). A reader that checks what it opened refuses
// them at once.

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

enum class SpecialFile { Pipe, LinkToZero, Socket };

// A Unix socket bound at name, which must fit a socket address.
inline bool bindSocketFile(const QByteArray &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket < 0)
        return false;
    // The bound name stays in the folder after the socket is closed.
    const bool bound = ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(socket);
    return bound;
}

// Puts the special entry at path (which must not exist); false on failure.
// A socket whose path is too long to bind (a deep TMPDIR) is bound in a
// short folder of its own and moved into place.
inline bool makeSpecialFile(const QString &path, SpecialFile kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == SpecialFile::Pipe)
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == SpecialFile::LinkToZero)
        return ::symlink("/dev/zero", name.constData()) == 0;
    if (name.size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return bindSocketFile(name);
    char folder[] = "/tmp/vl-socket-XXXXXX";
    if (!::mkdtemp(folder))
        return false;
    const QByteArray bound = QByteArray(folder) + "/s";
    const bool made = bindSocketFile(bound) && ::rename(bound.constData(), name.constData()) == 0;
    ::unlink(bound.constData());
    ::rmdir(folder);
    return made;
}
