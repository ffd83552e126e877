// Reads through the host: one tracked record per read in flight, the C
// trampolines, and the retry of reads refused for the host's limits.

#include "plugin/Primecal.h"
#include "plugin/Trampolines.h"

#include <cerrno>
#include <ctime>

namespace vl::primecal {

namespace {

// Leaves ample room for retryJob, whose 25 sleeps of 10 ms take about 250 ms.
constexpr std::uint32_t RetryTimeoutMs = 1000;

int onPendingReply(PendingRead *read, vl_read_reply const *reply)
{
    read->owner->handleReply(read, reply);
    return 0;
}

void sleepTenMilliseconds()
{
    timespec wait{0, 10'000'000};
    // An interrupted nanosleep writes the time left into wait, so the loop sleeps only the
    // remainder.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void readRetryDone(void *user, vl_async_result const *)
{
    static_cast<Primecal *>(user)->retryDone();
}

void renderRetryDoneCall(void *user, vl_async_result const *)
{
    static_cast<Primecal *>(user)->renderRetryDone();
}

// Lets a read the host refused reach its handler the same way as a real reply, with only the code
// set.
sdk::Reply refusal(int code)
{
    sdk::Reply reply;
    reply.code = code;
    return reply;
}

} // namespace

int readTrampoline(void *user, vl_read_reply const *reply)
{
    // Exceptions stop here, because they must not unwind into the host's C caller.
    try {
        auto const *record = static_cast<Listener<vl_read_reply> const *>(user);
        if (!record || !record->call)
            return 0;
        return record->call(record->self, reply);
    } catch (...) {
        return VL_ERROR_CALLBACK;
    }
}

int uiTrampoline(void *user, vl_ui_event const *event)
{
    try {
        auto const *block = static_cast<UiBlock const *>(user);
        if (!block || !block->listener.call)
            return 0;
        return block->listener.call(block->listener.self, event);
    } catch (...) {
        return VL_ERROR_CALLBACK;
    }
}

vl_result retryJob(void *, vl_job_control const *control, vl_job_output *output)
{
    for (int i = 0; i < 25; ++i) {
        // Tested before each sleep, so a cancel is noticed within about 10 ms.
        if (control && control->is_cancelled && control->is_cancelled(control->context))
            return VL_ERROR_CANCELLED;
        sleepTenMilliseconds();
    }
    if (output)
        output->length = 0;
    return VL_OK;
}

void Primecal::send(sdk::Reads const &reads, vl_read_request request, ReplyHandler handler, std::string const &id,
                    std::string const &text)
{
    // Records of answered reads are freed here and not in handleReply, so a handler that calls
    // send frees the record of its own reply.
    finished.clear();
    auto read = std::make_unique<PendingRead>();
    read->onReply = &onPendingReply;
    read->self = read.get();
    read->handler = std::move(handler);
    read->owner = this;
    request.id = id.data();
    request.id_len = sdk::clampedLength(id);
    request.text = text.data();
    request.text_len = sdk::clampedLength(text);
    std::uint64_t number = 0;
    int const code = reads.read ? reads.read(reads.context, &request, &readTrampoline, read.get(), &number)
                                : VL_ERROR_STATE;
    if (code == VL_OK) {
        inFlight.push_back(std::move(read));
        return;
    }
    // Any refusal other than the limit is final: the handler runs at once, before send returns. A
    // missing read function takes this path too.
    if (code != VL_ERROR_LIMIT) {
        read->handler(refusal(code));
        return;
    }
    sdk::Reads const *table = &reads;
    // The lambda owns copies of id and text; the request's stale pointers are set again by the
    // repeated send. The table is held by address, so it must outlive the queue.
    retryQueue.push_back([this, table, request, handler = std::move(read->handler), id, text]() mutable {
        send(*table, request, std::move(handler), id, text);
    });
    // One job serves the whole queue; reads refused meanwhile just join it.
    if (hasHandle(retryJobHandle))
        return;
    if (submitRetryJob(&readRetryDone, &retryJobHandle))
        return;
    // Without a job nothing would run the queue again, so all waiting reads are dropped, their
    // handlers uncalled, and the failure is shown instead.
    retryQueue.clear();
    step = TuneStep::Failed;
    statusText = "The plugin could not schedule its reads. Close and open the wizard again.";
    render();
}

void Primecal::handleReply(PendingRead *read, vl_read_reply const *reply)
{
    sdk::Reply const converted = sdk::convertReply(*reply);
    // Moved to a local because the handler may call send, which destroys this record; read must
    // not be used after the handler has run.
    ReplyHandler handler = std::move(read->handler);
    for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
        if (it->get() == read) {
            // splice relinks the list node without moving the record, so its address stays valid.
            finished.splice(finished.end(), inFlight, it);
            break;
        }
    }
    if (!stopping && handler)
        handler(converted);
}

bool Primecal::submitRetryJob(void (*done)(void *, vl_async_result const *), vl_handle *handle)
{
    if (!jobsService.submit)
        return false;
    vl_async_options options{};
    options.struct_size = sizeof options;
    options.timeout_ms = RetryTimeoutMs;
    options.user = this;
    options.complete = done;
    vl_handle job{};
    if (jobsService.submit(jobsService.context, &retryJob, nullptr, &options, &job) != VL_OK)
        return false;
    *handle = job;
    return true;
}

void Primecal::retryDone()
{
    // The queue is taken out and the handle reset first, since a retry may be refused again: send
    // then appends to retryQueue and needs to submit a new job.
    std::vector<std::function<void()>> queue = std::move(retryQueue);
    retryQueue.clear();
    retryJobHandle = vl_handle{};
    if (stopping)
        return;
    for (auto &retry : queue)
        retry();
}

bool Primecal::scheduleRenderRetry()
{
    // A retry already waiting counts as success, so repeated calls share one job.
    if (renderRetryPending)
        return true;
    vl_handle job{};
    renderRetryPending = submitRetryJob(&renderRetryDoneCall, &job);
    return renderRetryPending;
}

void Primecal::renderRetryDone()
{
    // Cleared before render, so that a patch refused again can schedule another retry.
    renderRetryPending = false;
    if (!stopping)
        render();
}

} // namespace vl::primecal
