/* Test plug-in "live-telemetry": one workspace panel that shows a live
 * channel through a host subscription. "gauge" carries the channel's name
 * and latest value, "channel" chooses the channel ("rpm" or "map"),
 * "host-live" names the subscribed channel in its target, "status" says
 * whether the link is "Connected" or "Disconnected". Opening the panel
 * subscribes; closing it releases the subscription. */

#include "panel_spec.h"
#include "test_plugin.h"

#include <stdio.h>
#include <string.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

/* Keeps at most one recorded subscription in step with the panel and shows the samples it
   delivers. Panel events ask for or release it through request, while on_read receives both the
   replies to those requests and the events pushed by the channel service. Because replies arrive
   later, subscribed and requesting record how far things have got, and the generation from project
   events decides whether a refused request is worth repeating. */
#define MAIN_PANEL PLUGIN_ID ".main"

enum { OP_SUBSCRIBE = 4, OP_UNSUBSCRIBE = 5 };
enum { PROJECT_LIVE = 4, ITEM_STALE = 2 };

/* The order must match the "rpm\nmap" options in define_main, and the range check in on_ui_event
   must match the number of entries. */
static const char *const kChannels[] = {"rpm", "map"};

typedef struct Telemetry {
    vl_ui_service ui;
    vl_read_service channels;
    PanelLink link;
    /* Taken from the latest project event and sent with each request. */
    uint64_t generation;
    int live;
    int channel;
    /* Handle used to release the subscription; it has to be stored before OP_UNSUBSCRIBE is
       requested. */
    vl_handle subscription;
    int subscribed;
    /* Set from sending a subscribe request until its reply, so that a project event in between
       does not send a second one. */
    int requesting;
    /* Generation the last subscribe request was made with, compared with the current one when that
       request is refused. */
    uint64_t asked_generation;
    char gauge[96];
    char target[16];
} Telemetry;

static Telemetry g;

static uint32_t fill(vl_ui_patch *patches, uint32_t capacity)
{
    (void)capacity;
    patches[0] = ps_set("gauge", ps_text(P_TITLE, g.gauge));
    patches[1] = ps_set("status", ps_text(P_TITLE, g.live ? "Connected" : "Disconnected"));
    patches[2] = ps_set("host-live", ps_text(P_TARGET, g.target));
    return 3;
}

static int on_read(void *user, const vl_read_reply *reply);

static void request(uint32_t op)
{
    vl_read_channel channel = {kChannels[g.channel], strlen(kChannels[g.channel])};
    vl_read_request read;
    memset(&read, 0, sizeof read);
    read.struct_size = sizeof read;
    read.op = op;
    read.generation = g.generation;
    read.count = 1;
    if (op == OP_SUBSCRIBE) {
        read.channels = &channel;
        read.channel_count = 1;
    } else {
        read.handle = g.subscription;
    }
    uint64_t number = 0;
    /* The operation travels as the user pointer so that on_read can recognise the reply. Pushed
       events carry the NULL given to listen, which equals neither operation. */
    g.channels.read(g.channels.context, &read, on_read, (void *)(uintptr_t)op, &number);
}

static void subscribe(void)
{
    /* The old subscription is released first, while g.subscription still holds its handle; the
       reply to the new request overwrites it. */
    if (g.subscribed) {
        request(OP_UNSUBSCRIBE);
        g.subscribed = 0;
    }
    /* Both fields are set before the request goes out, because the reply handler clears one and
       compares the other. */
    g.requesting = 1;
    g.asked_generation = g.generation;
    request(OP_SUBSCRIBE);
}

static int on_read(void *user, const vl_read_reply *reply)
{
    const uintptr_t op = (uintptr_t)user;
    if (op == OP_SUBSCRIBE) {
        g.requesting = 0;
        /* The panel may have been closed while the request was under way, so a granted
           subscription is kept only if the link is still open. */
        if (reply->code == VL_OK && g.link.open) {
            g.subscription = reply->handle;
            g.subscribed = 1;
            snprintf(g.target, sizeof g.target, "%s", kChannels[g.channel]);
            ps_link_changed(&g.link);
        } else if (reply->code == VL_OK) {
            /* Granted after the panel was closed: the handle is stored just long enough for
               request to release it. */
            g.subscription = reply->handle;
            g.subscribed = 1;
            request(OP_UNSUBSCRIBE);
            g.subscribed = 0;
        } else if (g.link.open && g.asked_generation != g.generation) {
            /* This cannot loop on a lasting refusal: asked with generation 3 while 4 is now
               current, it tries once more with 4, and a refusal of that stops here unless the
               generation has moved again. */
            subscribe(); /* refused for a generation that has since changed */
        }
        return 0;
    }
    /* Nothing to do, as the senders have already cleared subscribed. */
    if (op == OP_UNSUBSCRIBE)
        return 0;
    if (reply->event == 1) {
        g.generation = reply->generation;
        g.live = (reply->flags & PROJECT_LIVE) != 0;
        /* A panel opened before the project's generation was known asked
         * with a stale one and was refused: ask again now. */
        if (g.link.open && !g.subscribed && !g.requesting)
            subscribe();
        ps_link_changed(&g.link);
    } else if (reply->event == 2 && reply->item_count > 0 && g.subscribed) {
        /* Of several samples in one event only the last is shown. Samples that arrive after the
           subscription was released are skipped by the test above. */
        const vl_read_item *item = &reply->items[reply->item_count - 1];
        /* A stale sample turns the status to "Disconnected" without waiting for a project event. */
        if (item->flags & ITEM_STALE)
            g.live = 0;
        /* Shown without decimals, so 2999.6 on the first channel reads "rpm 3000". */
        snprintf(g.gauge, sizeof g.gauge, "%s %.0f", kChannels[g.channel], item->value);
        ps_link_changed(&g.link);
    }
    return 0;
}

static vl_result define_main(void)
{
    PanelNode nodes[5];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, "Live telemetry");
    ps_node(nodes, &n, "gauge", "root", T_LABEL, "Waiting for samples");
    PanelNode *node = ps_node(nodes, &n, "channel", "root", T_SELECT, "Channel");
    ps_add(node, ps_text(P_OPTIONS, "rpm\nmap"));
    ps_add(node, ps_number(P_VALUE, 0));
    ps_node(nodes, &n, "host-live", "root", T_LABEL, "Subscribed through the host");
    ps_node(nodes, &n, "status", "root", T_LABEL, "Waiting");
    return ps_define(MAIN_PANEL, "Live telemetry", "Live telemetry", 0, PLACE_WORKSPACE, nodes, n);
}

static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    const int opened = event->type == 4;
    /* Must run before subscribing, because on_read consults g.link.open when the reply comes. */
    ps_link_event(&g.link, event, MAIN_PANEL);
    if (opened) {
        /* The select node starts at 0 in the definition, so the channel goes back to the first
           entry to match it. */
        g.channel = 0;
        subscribe();
    } else if (event->type == 5 && g.subscribed) {
        /* Covers a subscription already granted. One still being requested is released by on_read
           when its reply arrives. */
        request(OP_UNSUBSCRIBE);
        g.subscribed = 0;
    } else if (event->type == VL_UI_SELECTED && ps_is(event->node, event->node_len, "channel")
               && event->value_type == VL_VALUE_NUMBER) {
        double index = 0;
        memcpy(&index, event->value, sizeof index);
        /* Tested before the conversion, since converting a double outside the range of int is
           undefined; NaN fails the comparison as well. The index is then valid for kChannels. */
        if (index >= 0 && index < 2) {
            g.channel = (int)index;
            subscribe();
        }
    }
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g.ui, sizeof g.ui, NULL) != VL_OK
        || host->get_service(host->context, VL_SERVICE_CHANNELS, VL_SERVICE_VERSION, &g.channels, sizeof g.channels,
                             NULL) != VL_OK
        || g.ui.listen(g.ui.context, on_ui_event, NULL) != VL_OK
        || g.channels.listen(g.channels.context, on_read, NULL) != VL_OK)
        return VL_ERROR_STATE;
    ps_begin(&g.ui);
    g.link.fill = fill;
    /* Same text as the gauge's title in define_main, so a fill before the first sample does not
       blank the label. */
    snprintf(g.gauge, sizeof g.gauge, "Waiting for samples");
    const vl_result result = define_main();
    if (result != VL_OK)
        return result;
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
    (void)event;
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID,
                           VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | VL_CAP_PROJECT_READ | VL_CAP_CHANNELS_READ, start,
                           stop, on_event);
}
