#pragma once

// Writes project settings files on one background thread, in the order they
// were asked for. The program's projects share one writer, shared(), which
// writes what is queued before the program ends. A write of a file that is still waiting in the queue is
// replaced by a later write of the same file (the later settings hold every
// earlier value, so nothing is lost), and moves to the back of the queue.
// The thread starts with the first write and ends with the writer.
//
// A failed write is kept, with the file it was for, and reported by
// takeError() or flush() on the caller's thread; the caller still holds the
// settings, and its next write of the file tries again (a write of the file
// that works forgets the failure). A project asks only for its own file's
// failures, so that one project's failure is never told as another's.
// write(), flush() and takeError() may be called from any thread; the
// destructor waits for every queued write.

#include "project/Project.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vl::project {

class SettingsWriter
{
public:
    // What writes one file: the settings file writer unless a test gives
    // its own. It throws on failure and runs on the writer's thread; it
    // gives what the new file could not keep of the old, as a sentence.
    using WriteFile = std::function<QString(const QString &path, const ProjectSettings &settings)>;

    explicit SettingsWriter(WriteFile writeFile = {});
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // The writer of every project's settings file.
    static SettingsWriter &shared();

    // Queues the settings to be written to the file at path.
    void write(const QString &path, const ProjectSettings &settings);
    // Waits until every queued write is done; a failure stays to be reported.
    void wait();
    // Waits until every queued write is on disk, then throws the first
    // failure not yet reported ("Cannot write settings file: …"): of the
    // file at path, or of any file where path is empty.
    void flush(const QString &path = QString());
    // The first failure not yet reported (of the file at path, or of any
    // where path is empty), and forgets it.
    std::optional<QString> takeError(const QString &path = QString());
    // What the writes done could not keep of the files they replaced, each
    // sentence once, not yet reported (of the file at path, or of any where
    // path is empty); and forgets it.
    QString takeNotKept(const QString &path = QString());
    // Writes done since the writer was made, the failed ones included.
    int writesDone() const;

private:
    struct Job {
        QString path;
        ProjectSettings settings;
    };

    void run();
    std::optional<QString> takeErrorLocked(const QString &path);

    WriteFile m_writeFile;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    struct Told {
        QString path;
        QString text;
    };
    // The first failure of each file not yet reported, in the order met.
    std::vector<Told> m_errors;
    std::vector<Told> m_notKept;
    int m_writesDone = 0;
    std::thread m_thread;
};

} // namespace vl::project
