#pragma once

// Writes project settings files on one background thread, in the order they
// were asked for. The program's projects share one writer, shared(), which
// writes what is queued before the program ends. A write of a file that is still waiting in the queue is
// replaced by a later write of the same file (the later settings hold every
// earlier value, so nothing is lost), and moves to the back of the queue.
// The thread starts with the first write and ends with the writer.
//
// A failed write is kept and reported by takeError() or flush() on the
// caller's thread; the caller still holds the settings, and its next write
// of the file tries again. write(), flush() and takeError() may be called
// from any thread; the destructor waits for every queued write.

#include "project/Project.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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
    // failure not yet reported ("Cannot write settings file: …").
    void flush();
    // The first failure not yet reported, and forgets it.
    std::optional<QString> takeError();
    // What the writes done could not keep of the files they replaced, each
    // sentence once, not yet reported; and forgets it.
    QString takeNotKept();
    // Writes done since the writer was made, the failed ones included.
    int writesDone() const;

private:
    struct Job {
        QString path;
        ProjectSettings settings;
    };

    void run();

    WriteFile m_writeFile;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::optional<QString> m_error;
    QStringList m_notKept;
    int m_writesDone = 0;
    std::thread m_thread;
};

} // namespace vl::project
