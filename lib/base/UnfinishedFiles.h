#pragma once

// The files the program is writing under a name of their own beside the
// file they become (a save-file until its commit, a new file until it takes
// its name). A program ended meanwhile, by a signal that ends it (SIGTERM,
// SIGINT, SIGHUP, SIGQUIT) or by exit() on any thread, removes them first:
// none is left behind beside the user's files, and the file each was to
// replace stays as it was.
//
// The signals are watched from the first such file on, each only where it
// would otherwise end the program at once: a signal the program handles
// itself (the window ends by its event loop, which lets a save finish) or
// ignores stays so. After the removal the signal ends the program as it
// would have.
//
// Thread: any. The files are kept in a table of fixed size that is read
// without a lock, so that a signal handler can remove what it names.

#include <QString>

#include <sys/types.h>

namespace vl {

// One file the program creates and writes before it gives it its name.
class UnfinishedFile
{
public:
    UnfinishedFile() = default;
    ~UnfinishedFile() { release(); }
    UnfinishedFile(UnfinishedFile &&other) noexcept : m_slot(other.m_slot) { other.m_slot = -1; }
    UnfinishedFile &operator=(UnfinishedFile &&other) noexcept;
    UnfinishedFile(const UnfinishedFile &) = delete;
    UnfinishedFile &operator=(const UnfinishedFile &) = delete;

    // Creates the file at path as open(2) does with the flags (O_CREAT and
    // O_EXCL among them: a file nobody else holds) and the mode, and marks
    // it unfinished from the moment it is there: no end comes between. The
    // descriptor, or -1 with errno as open left it. A file is marked only
    // where the table has room and the name fits; one that is not is left
    // by an end as before.
    int create(const QString &path, int flags, mode_t mode);
    // The file is finished (renamed or removed): no end removes it any more.
    void release();

private:
    int m_slot = -1;
};

// Removes every file marked unfinished, with unlink(2) alone; a name
// already gone is passed over. Safe in a signal handler: a program that
// handles the end signals itself and ends at once in its handler calls it
// there. The program is taken to be ending: a save going on meanwhile
// fails, and no file is created after it (create fails with ECANCELED).
void removeUnfinishedFiles() noexcept;

} // namespace vl
