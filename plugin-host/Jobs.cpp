/*
 * Starts plug-in functions on threads and brings their results back through poll. The list holds
 * one shared reference to each job and its thread another, so a record outlives whichever lets go
 * first. Cancelling, timing out and stopping merely mark a job; its completion still comes from
 * poll once the function returns, so poll must go on after stop until the list is empty.
 */
#include "Jobs.h"

#include <cstring>
#include <thread>

namespace vl::plugins {
namespace {

vl_result submitSlot(void *context, vl_job_fn fn, void *user, const vl_async_options *options, vl_handle *handle)
{
    return context ? static_cast<Jobs *>(context)->submit(fn, user, options, handle) : VL_ERROR_ARGUMENT;
}

vl_result cancelSlot(void *context, vl_handle handle)
{
    return context ? static_cast<Jobs *>(context)->cancel(handle) : VL_ERROR_ARGUMENT;
}

} // namespace

Jobs::Jobs(std::function<bool()> onDispatcherThread, quint64 sessionValue)
    : onDispatcherThread_(std::move(onDispatcherThread)), session_(sessionValue)
{
    clock_.start();
}

void Jobs::fillTable(vl_jobs_service *table, Jobs *jobs)
{
    table->struct_size = sizeof(vl_jobs_service);
    table->version = VL_SERVICE_VERSION;
    table->context = jobs;
    table->submit = submitSlot;
    table->cancel = cancelSlot;
}

vl_result Jobs::submit(vl_job_fn fn, void *user, const vl_async_options *options, vl_handle *handle)
{
    if (!onDispatcherThread_() || stopping_)
        return VL_ERROR_STATE;
    if (!options || !handle || !fn || options->struct_size < sizeof(vl_async_options) || !options->complete
        || options->reserved0 != 0 || options->reserved1 != 0 || options->timeout_ms < 1 || options->timeout_ms > 3000)
        return VL_ERROR_ARGUMENT;
    *handle = vl_handle{};
    // Slot numbers are never reused; submitting ends before the counter could wrap.
    if (int(jobs_.size()) >= kMaxJobs || slotCounter_ == 0xFFFFFFFFu)
        return VL_ERROR_LIMIT;
    std::shared_ptr<Job> job;
    try {
        job = std::make_shared<Job>();
    } catch (...) {
        return VL_ERROR_IO;
    }
    job->handle = vl_handle{session_, 0, ++slotCounter_, 1, VL_HANDLE_JOB, 0};
    job->options = *options;
    job->fn = fn;
    job->user = user;
    job->deadline = clock_.elapsed() + options->timeout_ms;
    // Listed before the thread starts, so a failed start only has to take the last entry off
    // again.
    jobs_.push_back(job);
    try {
        std::thread(&Jobs::runJob, job).detach();
    } catch (...) {
        jobs_.pop_back();
        return VL_ERROR_IO;
    }
    *handle = job->handle;
    return VL_OK;
}

int Jobs::isCancelled(void *context)
{
    return context && static_cast<Job *>(context)->cancelled.load(std::memory_order_acquire) ? 1 : 0;
}

void Jobs::runJob(std::shared_ptr<Job> job)
{
    const vl_job_control control{job.get(), &Jobs::isCancelled};
    vl_job_output output{job->output, kOutputCapacity, 0};
    vl_result r = VL_OK;
    try {
        r = job->fn(job->user, &control, &output);
    } catch (...) {
        r = VL_ERROR_CALLBACK;
    }
    // The plug-in can write to this structure. Completion hands out job->output, so a changed
    // pointer or capacity, or too great a length, voids the output.
    if (output.data != job->output || output.capacity != kOutputCapacity || output.length > kOutputCapacity) {
        r = VL_ERROR_LIMIT;
        job->length = 0;
    } else {
        job->length = output.length;
        // The unsigned cast turns negative codes into large ones, so one comparison catches both
        // ends.
        if (quint32(r) > VL_RESULT_LAST)
            r = VL_ERROR_CALLBACK;
    }
    job->result = r;
    job->done.store(true, std::memory_order_release);
}

// status is what the dispatcher decided, result what the function returned. The first decision
// stands, since callers set it only while status is VL_OK.
void Jobs::setStatus(Job &job, vl_result status)
{
    job.status = status;
    job.statusTime = clock_.elapsed();
    job.cancelled.store(true, std::memory_order_release);
}

vl_result Jobs::cancel(const vl_handle &handle)
{
    if (!onDispatcherThread_())
        return VL_ERROR_STATE;
    if (handle.session != session_ || handle.project != 0 || handle.reserved != 0 || handle.generation != 1
        || handle.kind != VL_HANDLE_JOB)
        return VL_ERROR_STALE;
    for (const auto &job : jobs_) {
        if (job->handle.slot == handle.slot) {
            if (job->status == VL_OK)
                setStatus(*job, VL_ERROR_CANCELLED);
            return VL_OK;
        }
    }
    return VL_ERROR_STALE;
}

bool Jobs::poll()
{
    // Works on a copy because a completion may submit or cancel jobs, and finished ones are erased
    // meanwhile. Jobs added now wait for the next poll.
    const auto snapshot = jobs_;
    for (const auto &job : snapshot) {
        const qint64 now = clock_.elapsed();
        // Applies to finished jobs too: one that is done but first seen at or after its deadline
        // reports a time-out.
        if (now >= job->deadline && job->status == VL_OK)
            setStatus(*job, VL_ERROR_TIMEOUT);
        if (!job->done.load(std::memory_order_acquire)) {
            // A job marked at 3000 ms may run on until 4000; at 4001 poll gives up.
            if (job->status != VL_OK && now - job->statusTime > kDrainGraceMs)
                return false;
            continue;
        }
        std::erase(jobs_, job);
        vl_async_result result{};
        result.struct_size = sizeof(vl_async_result);
        result.code = job->status != VL_OK ? job->status : job->result;
        result.request = job->handle.slot;
        if (result.code == VL_OK) {
            result.value_type = VL_VALUE_BYTES;
            // The value carries the output's address, then its length from byte 8. The copy of the
            // list keeps that memory alive until poll returns, no longer.
            const void *data = job->output;
            std::memcpy(result.value, &data, sizeof(data));
            std::memcpy(result.value + 8, &job->length, sizeof(job->length));
        }
        try {
            job->options.complete(job->options.user, &result);
        } catch (...) {
            return false;
        }
    }
    return true;
}

void Jobs::stop()
{
    stopping_ = true;
    for (const auto &job : jobs_) {
        if (job->status == VL_OK)
            setStatus(*job, VL_ERROR_CANCELLED);
    }
}

} // namespace vl::plugins
