#pragma once

// Makes the calling thread meet the file system as another user while it
// lives, for a test that runs as root and must see what an ordinary user
// sees: the file-system user (setfsuid) changes, and with it the powers to
// read, write and chown past the permissions; back to root at the end.
// Only a thread of the superuser can do so: active() tells.

#include <sys/fsuid.h>
#include <unistd.h>

class FileSystemUser
{
public:
    explicit FileSystemUser(uid_t user)
    {
        if (::geteuid() != 0)
            return;
        ::setfsuid(user);
        m_active = int(::setfsuid(uid_t(-1))) == int(user);
    }
    ~FileSystemUser()
    {
        if (m_active)
            ::setfsuid(0);
    }
    FileSystemUser(const FileSystemUser &) = delete;
    FileSystemUser &operator=(const FileSystemUser &) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
};
