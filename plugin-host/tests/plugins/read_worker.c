/* Test plug-in "read<N>": a worker that loads the host's live-data reads.
 * Text events choose what it does:
 *   "subscribe"  opens one live subscription to "rpm" (again when the host
 *                refused it for a project generation that has since changed);
 *   "slow"       from then on sleeps 500 ms in each live-data delivery, a
 *                consumer slower than the poll, so the host has to skip
 *                samples and report them as gaps;
 *   "flood"      from then on answers each live-data delivery with a burst
 *                of channel-list reads, as many as the worker lets out;
 *   "hang"       blocks the worker's dispatcher for good, so that the
 *                program's supervision has to end the worker.
 * The same source builds all five workers; only the id differs. */

#include "test_plugin.h"

#include <string.h>
#include <time.h>
#include <unistd.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

enum { OP_CHANNEL_LIST = 2, OP_SUBSCRIBE = 4 };
enum { EVENT_PROJECT = 1, EVENT_SAMPLES = 2 };
enum { FLOOD_BURST = 40, SLOW_MS = 500 };

typedef struct Worker {
    vl_read_service channels;
    uint64_t generation;
    uint64_t asked_generation;
    int wanted;
    int requesting;
    int subscribed;
    int slow;
    int flood;
} Worker;

static Worker g;

static int on_read(void *user, const vl_read_reply *reply);

static void send_read(uint32_t op)
{
    static const vl_read_channel rpm = {"rpm", 3};
    vl_read_request read;
    memset(&read, 0, sizeof read);
    read.struct_size = sizeof read;
    read.op = op;
    read.generation = g.generation;
    read.count = op == OP_SUBSCRIBE ? 1 : 32;
    if (op == OP_SUBSCRIBE) {
        read.channels = &rpm;
        read.channel_count = 1;
    }
    uint64_t number = 0;
    g.channels.read(g.channels.context, &read, on_read, (void *)(uintptr_t)op, &number);
}

static void subscribe(void)
{
    g.requesting = 1;
    g.asked_generation = g.generation;
    send_read(OP_SUBSCRIBE);
}

static void sleep_ms(long ms)
{
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

static int on_read(void *user, const vl_read_reply *reply)
{
    const uintptr_t op = (uintptr_t)user;
    if (op == OP_SUBSCRIBE) {
        g.requesting = 0;
        if (reply->code == VL_OK)
            g.subscribed = 1;
        else if (g.asked_generation != g.generation)
            subscribe();
        return 0;
    }
    if (op == OP_CHANNEL_LIST)
        return 0;
    if (reply->event == EVENT_PROJECT) {
        g.generation = reply->generation;
        if (g.wanted && !g.subscribed && !g.requesting)
            subscribe();
    } else if (reply->event == EVENT_SAMPLES) {
        if (g.slow)
            sleep_ms(SLOW_MS);
        if (g.flood) {
            for (int i = 0; i < FLOOD_BURST; ++i)
                send_read(OP_CHANNEL_LIST);
        }
    }
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    tp_begin(host);
    memset(&g, 0, sizeof g);
    if (host->get_service(host->context, VL_SERVICE_CHANNELS, VL_SERVICE_VERSION, &g.channels, sizeof g.channels,
                          NULL) != VL_OK
        || g.channels.listen(g.channels.context, on_read, NULL) != VL_OK)
        return VL_ERROR_STATE;
    *instance = &g;
    return VL_OK;
}

static vl_result stop(void *instance)
{
    (void)instance;
    return VL_OK;
}

static vl_result on_event(void *instance, const vl_event *event)
{
    (void)instance;
    char text[16];
    tp_event_text(event, text, sizeof text);
    if (strcmp(text, "subscribe") == 0) {
        g.wanted = 1;
        if (!g.subscribed && !g.requesting)
            subscribe();
    } else if (strcmp(text, "slow") == 0) {
        g.slow = 1;
    } else if (strcmp(text, "flood") == 0) {
        g.flood = 1;
    } else if (strcmp(text, "hang") == 0) {
        for (;;)
            pause();
    }
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID,
                           VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_PROJECT_READ | VL_CAP_CHANNELS_READ
                               | VL_CAP_DATALOG_READ | VL_CAP_SETTINGS,
                           start, stop, on_event);
}
