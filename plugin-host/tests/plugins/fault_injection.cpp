/* Example plug-in "fault-injection": misbehaves on request, so that a release
 * can show that the program contains every kind of plug-in fault. One
 * workspace panel, "<id>.main", whose "crash" button ends the worker
 * abnormally. Text events, each answered with the result code given:
 *
 *   "throw"            throws a C++ exception out of the event callback
 *                      (the worker contains it and answers 6);
 *   "wrong-thread"     calls the host's log from a thread of its own; 0 when
 *                      the host denied the call, 5 when it let it through;
 *   "invalid-handle"   patches a panel handle the host never issued and logs
 *                      "fault response=<code>" with the host's answer;
 *   "malformed-model"  defines a panel with a node whose parent does not
 *                      exist and logs "fault response=<code>";
 *   "stale-write"      asks the tune service to apply a change for a project
 *                      generation that is not the current one and logs
 *                      "fault read response=<code>";
 *   "flood"            writes far more log lines than the host accepts;
 *   "slow-consumer"    subscribes to live "rpm", logs "fault subscribe
 *                      response=<code>", and from then on
 *                      takes 800 ms over every delivery, more than the
 *                      host keeps samples for, so that it must skip some;
 *   "hang"             blocks the worker's dispatcher for good, no answer.
 *
 * Nothing is kept across workers: a restarted worker starts clean and does
 * nothing on its own. */

extern "C" {
#include "panel_spec.h"
#include "test_plugin.h"
}

#include <velmora/plugin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

namespace {

constexpr char kMainPanel[] = PLUGIN_ID ".main";
constexpr char kMalformedPanel[] = PLUGIN_ID ".malformed";
enum : uint32_t { OpSubscribe = 4, OpApply = 23 };
enum : uint32_t { EventProject = 1, EventSamples = 2 };
constexpr int kFloodLines = 5000;
constexpr int kSlowDeliveryMs = 800;

struct Fault {
    const vl_host_api *host = nullptr;
    vl_ui_service ui{};
    vl_read_service channels{};
    vl_read_service tune{};
    uint64_t generation = 0;
    bool wantLive = false;
    bool subscribing = false;
    bool subscribed = false;
    bool slow = false;
    int instance = 0;
};

Fault g;

bool is(const vl_event *event, const char *text)
{
    return ps_is(event->text, event->text_len, text) != 0;
}

void sayCode(const char *what, int code)
{
    char line[64];
    std::snprintf(line, sizeof line, "%s=%d", what, code);
    tp_say(line);
}

void onUiAnswer(void *, const vl_async_result *result)
{
    sayCode("fault response", int(result->code));
}

int onTuneAnswer(void *, const vl_read_reply *reply)
{
    sayCode("fault read response", int(reply->code));
    return 0;
}

// ---- the faults --------------------------------------------------------------

vl_result callFromAnotherThread()
{
    vl_result answer = VL_OK;
    std::thread other([&answer] {
        static const char text[] = "fault log from a foreign thread";
        answer = g.host->log(g.host->context, 1, text, sizeof text - 1);
    });
    other.join();
    return answer == VL_OK ? VL_ERROR_STATE : VL_OK;
}

void patchUnknownHandle()
{
    vl_handle forged{};
    forged.session = 0x5eed;
    forged.project = 0x5eed;
    forged.slot = 0x7fff;
    forged.generation = 0x7fff;
    forged.kind = 1;
    const vl_ui_patch patch = ps_set("status", ps_text(P_TITLE, "forged"));
    vl_async_options options;
    tp_options(&options, onUiAnswer);
    const vl_result sent = g.ui.patch(g.ui.context, forged, &patch, 1, 1, 0, &options);
    if (sent != VL_OK)
        sayCode("fault response", sent);
}

void defineOrphan()
{
    PanelNode nodes[2];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, "Malformed");
    ps_node(nodes, &n, "orphan", "missing-parent", T_LABEL, "No parent");
    const vl_result sent = ps_define_then(kMalformedPanel, "Malformed", "", 0, PLACE_WORKSPACE, nodes, n, onUiAnswer);
    if (sent != VL_OK)
        sayCode("fault response", sent);
}

void applyStale()
{
    vl_read_request read{};
    read.struct_size = sizeof read;
    read.op = OpApply;
    // Any generation but the current one; the project's own is never 0.
    read.generation = g.generation > 1 ? g.generation - 1 : g.generation + 1;
    read.handle.session = 1;
    read.handle.project = 1;
    read.handle.slot = 1;
    read.handle.generation = 1;
    read.handle.kind = 5;
    uint64_t number = 0;
    const vl_result sent = g.tune.read(g.tune.context, &read, onTuneAnswer, nullptr, &number);
    if (sent != VL_OK)
        sayCode("fault read response", sent);
}

void flood()
{
    char line[48];
    for (int i = 0; i < kFloodLines; ++i) {
        std::snprintf(line, sizeof line, "fault flood line %d", i);
        tp_say(line);
    }
}

int onLive(void *user, const vl_read_reply *reply);

void subscribe()
{
    static const vl_read_channel channels[] = {{"rpm", 3}};
    vl_read_request read{};
    read.struct_size = sizeof read;
    read.op = OpSubscribe;
    read.generation = g.generation;
    read.count = 1;
    read.channels = channels;
    read.channel_count = 1;
    uint64_t number = 0;
    g.subscribing = g.channels.read(g.channels.context, &read, onLive, reinterpret_cast<void *>(uintptr_t(1)),
                                    &number) == VL_OK;
}

int onLive(void *user, const vl_read_reply *reply)
{
    if (user) { // the subscription's own answer
        g.subscribing = false;
        g.subscribed = reply->code == VL_OK;
        sayCode("fault subscribe response", int(reply->code));
        if (!g.subscribed && g.wantLive && reply->generation != 0 && reply->generation != g.generation) {
            g.generation = reply->generation;
            subscribe();
        }
        return 0;
    }
    if (reply->event == EventProject) {
        g.generation = reply->generation;
        if (g.wantLive && !g.subscribed && !g.subscribing)
            subscribe();
    } else if (reply->event == EventSamples && g.slow) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowDeliveryMs));
    }
    return 0;
}

void consumeSlowly()
{
    g.slow = true;
    g.wantLive = true;
    if (!g.subscribed && !g.subscribing)
        subscribe();
}

// ---- the plug-in -------------------------------------------------------------

vl_result defineMain()
{
    PanelNode nodes[4];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, "Fault injection");
    ps_node(nodes, &n, "about", "root", T_LABEL,
            "Makes this plug-in misbehave on purpose. The program must contain every fault.");
    ps_node(nodes, &n, "crash", "root", T_BUTTON, "Crash worker");
    return ps_define(kMainPanel, "Fault injection", "Fault injection", 0, PLACE_WORKSPACE, nodes, n);
}

int onUiEvent(void *, const vl_ui_event *event)
{
    if (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "crash"))
        std::abort();
    return 0;
}

template <typename Table>
bool service(uint32_t id, Table &table)
{
    return g.host->get_service(g.host->context, id, VL_SERVICE_VERSION, &table, sizeof table, nullptr) == VL_OK;
}

vl_result start(const vl_host_api *host, void **instance)
{
    g = Fault{};
    g.host = host;
    tp_begin(host);
    if (!service(VL_SERVICE_UI, g.ui) || !service(VL_SERVICE_CHANNELS, g.channels) || !service(VL_SERVICE_TUNE, g.tune)
        || g.ui.listen(g.ui.context, onUiEvent, nullptr) != VL_OK
        || g.channels.listen(g.channels.context, onLive, nullptr) != VL_OK)
        return VL_ERROR_STATE;
    ps_begin(&g.ui);
    const vl_result defined = defineMain();
    if (defined != VL_OK)
        return defined;
    *instance = &g.instance;
    return VL_OK;
}

vl_result stop(void *)
{
    return VL_OK;
}

vl_result onEvent(void *, const vl_event *event)
{
    if (is(event, "throw"))
        throw std::runtime_error("fault injection: thrown on request");
    if (is(event, "wrong-thread"))
        return callFromAnotherThread();
    if (is(event, "invalid-handle"))
        patchUnknownHandle();
    else if (is(event, "malformed-model"))
        defineOrphan();
    else if (is(event, "stale-write"))
        applyStale();
    else if (is(event, "flood"))
        flood();
    else if (is(event, "slow-consumer"))
        consumeSlowly();
    else if (is(event, "hang"))
        for (;;)
            pause();
    return VL_OK;
}

} // namespace

extern "C" VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID,
                           VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | VL_CAP_PROJECT_READ | VL_CAP_CHANNELS_READ
                               | VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY,
                           start, stop, onEvent);
}
