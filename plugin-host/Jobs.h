#pragma once

// The jobs service: plug-in work on threads of its own. Each job runs its
// function on a new detached thread, polls is_cancelled, writes up to 4096
// bytes of output, and its completion is delivered by the worker's 10 ms poll
// on the dispatcher thread. Jobs time out, are cancelled by handle, and are
// cancelled and drained when the worker stops.
//
// Threads: submit, cancel, poll, stop and completions on the dispatcher
// thread (the list is touched only there); a job's function and is_cancelled
// on the job's thread, sharing only the job record (atomic flags, result and
// output published before done with release/acquire).

#include <velmora/plugin.h>

#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vl::plugins {

class Jobs
{
public:
    static constexpr int kMaxJobs = 16;
    static constexpr quint32 kOutputCapacity = 4096;
    static constexpr qint64 kDrainGraceMs = 1000;

    Jobs(std::function<bool()> onDispatcherThread, quint64 sessionValue);

    static void fillTable(vl_jobs_service *table, Jobs *jobs);

    vl_result submit(vl_job_fn fn, void *user, const vl_async_options *options, vl_handle *handle);
    vl_result cancel(const vl_handle &handle);
    // Time-outs, completions of finished jobs, drain check; false when a job
    // did not drain in time or a completion threw.
    bool poll();
    void stop();
    int count() const { return int(jobs_.size()); }

private:
    struct Job {
        vl_handle handle{};
        vl_async_options options{};
        vl_job_fn fn = nullptr;
        void *user = nullptr;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> done{false};
        unsigned char output[kOutputCapacity]{};
        quint32 length = 0;
        vl_result result = VL_OK;
        vl_result status = VL_OK;
        qint64 deadline = 0;
        qint64 statusTime = 0;
    };

    static void runJob(std::shared_ptr<Job> job);
    static int isCancelled(void *context);
    void setStatus(Job &job, vl_result status);

    std::function<bool()> onDispatcherThread_;
    quint64 session_;
    std::vector<std::shared_ptr<Job>> jobs_;
    quint32 slotCounter_ = 0;
    bool stopping_ = false;
    QElapsedTimer clock_;
};

} // namespace vl::plugins
