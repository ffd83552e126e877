/* Test plug-in "panel": defines the panel "dev.velmora.panel.main" when it
 * starts (docked, window or modal; no close confirmation) with a slider
 * "gain" and a label "echo". A committed slider value is answered with a
 * patch of the label's value ("gain=<value>"); the completion logs
 * "patch code=<n>". Event texts it understands:
 *   "subscribe:<channel>"  subscribes to a live channel with the newest
 *                          project generation; logs "subscribe code=<n>"
 * Every other text is logged back as "panel: <text>". Channel samples are
 * logged as "samples=<n>". */

#include "test_plugin.h"

#include <stdio.h>
#include <string.h>

static const char kId[] = "dev.velmora.panel";
static const char kPanel[] = "dev.velmora.panel.main";

/* The channel buffer takes a name of up to 256 bytes and its terminator. */
typedef struct Panel {
    vl_ui_service ui;
    vl_read_service channels;
    uint64_t generation;
    char channel[257];
} Panel;

static Panel g_panel;

/* Puts the pointer to the text at the start of the value and its length at byte 8. The characters
   are not copied, so the text must stay valid for as long as the property is used. */
static void text_property(vl_ui_property *p, uint32_t id, const char *text)
{
    memset(p, 0, sizeof *p);
    p->id = id;
    p->value_type = VL_VALUE_TEXT;
    const uint32_t length = (uint32_t)strlen(text);
    memcpy(p->value, &text, sizeof text);
    memcpy(p->value + 8, &length, sizeof length);
}

static void number_property(vl_ui_property *p, uint32_t id, double value)
{
    memset(p, 0, sizeof *p);
    p->id = id;
    p->value_type = VL_VALUE_NUMBER;
    memcpy(p->value, &value, sizeof value);
}

static void on_patch(void *user, const vl_async_result *result)
{
    (void)user;
    tp_say_code("patch", (int)result->code);
}

/* The arrays ids, types, props and counts are parallel: entry i of each describes node i. A new
   node needs an entry in all four, and the sizes and the count of 3 have to grow with them. */
static vl_result define_panel(void)
{
    vl_ui_property column_props[1];
    text_property(&column_props[0], 1, "Panel test");
    vl_ui_property slider_props[2];
    text_property(&slider_props[0], 1, "Gain");
    /* Property 6 is P_MAXIMUM in panel_spec.h, so the slider ends at 100. */
    number_property(&slider_props[1], 6, 100);
    vl_ui_property label_props[1];
    text_property(&label_props[0], 1, "Echo");
    vl_ui_node nodes[3];
    memset(nodes, 0, sizeof nodes);
    const char *ids[3] = {"root", "gain", "echo"};
    const uint32_t types[3] = {1, 15, 8};
    const vl_ui_property *props[3] = {column_props, slider_props, label_props};
    const uint32_t counts[3] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        nodes[i].struct_size = sizeof nodes[i];
        nodes[i].type = types[i];
        nodes[i].id = ids[i];
        nodes[i].id_len = strlen(ids[i]);
        /* The root is marked by an empty parent; the other two hang below it, and 4 is the length
           of "root". */
        nodes[i].parent = i == 0 ? "" : "root";
        nodes[i].parent_len = i == 0 ? 0 : 4;
        nodes[i].props = props[i];
        nodes[i].prop_count = counts[i];
    }
    vl_ui_panel panel;
    memset(&panel, 0, sizeof panel);
    panel.struct_size = sizeof panel;
    panel.id = kPanel;
    panel.id_len = strlen(kPanel);
    panel.title = "Panel test";
    panel.title_len = strlen(panel.title);
    panel.menu = "Panel test";
    panel.menu_len = strlen(panel.menu);
    /* The three bits are PLACE_WORKSPACE, PLACE_FLOATING and PLACE_MODAL of panel_spec.h. */
    panel.placements = 1 | 2 | 4;
    panel.schema = 1;
    panel.width = 400;
    panel.height = 300;
    panel.min_width = 200;
    panel.min_height = 150;
    panel.nodes = nodes;
    panel.node_count = 3;
    vl_async_options options;
    tp_options(&options, tp_on_define);
    return g_panel.ui.define(g_panel.ui.context, &panel, &options);
}

/* Answers a committed "gain" value and lets other events pass with 0. The length is tested before
   memcmp, which therefore reads no more than the node name holds. */
static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    if (event->type != 3 || event->node_len != 4 || memcmp(event->node, "gain", 4) != 0
        || event->value_type != VL_VALUE_NUMBER)
        return 0;
    double value = 0;
    /* The number arrives as the raw bytes of a double. With %g, 12.5 becomes "gain=12.5" and 100
       becomes "gain=100". */
    memcpy(&value, event->value, sizeof value);
    char text[64];
    snprintf(text, sizeof text, "gain=%g", value);
    vl_ui_patch patch;
    memset(&patch, 0, sizeof patch);
    patch.node = "echo";
    patch.node_len = 4;
    text_property(&patch.property, 2, text);
    vl_async_options options;
    tp_options(&options, on_patch);
    /* The event's own handle, revision and origin are passed back, which ties the patch to the
       panel state that the event came from. */
    g_panel.ui.patch(g_panel.ui.context, event->handle, &patch, 1, event->revision, event->origin, &options);
    return 0;
}

/* Serves both the listener and the subscribe request. Event 1 renews the generation and event 2
   delivers samples; anything else is taken as the answer to the request and logged with its code. */
static int on_channels(void *user, const vl_read_reply *reply)
{
    (void)user;
    char line[64];
    if (reply->event == 1) {
        g_panel.generation = reply->generation;
    } else if (reply->event == 2) {
        /* Logs the number of samples in this delivery, not a running total. */
        snprintf(line, sizeof line, "samples=%u", reply->item_count);
        tp_say(line);
    } else {
        tp_say_code("subscribe", (int)reply->code);
    }
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g_panel.ui, sizeof g_panel.ui, NULL)
            != VL_OK
        || host->get_service(host->context, VL_SERVICE_CHANNELS, VL_SERVICE_VERSION, &g_panel.channels,
                             sizeof g_panel.channels, NULL) != VL_OK)
        return VL_ERROR_STATE;
    if (g_panel.ui.listen(g_panel.ui.context, on_ui_event, NULL) != VL_OK
        || g_panel.channels.listen(g_panel.channels.context, on_channels, NULL) != VL_OK)
        return VL_ERROR_STATE;
    /* A failed define call ends the start here, so "panel started" is logged only when the call
       was accepted; the outcome of the definition itself is reported later by tp_on_define. */
    const vl_result defined = define_panel();
    if (defined != VL_OK)
        return defined;
    tp_say("panel started");
    *instance = &g_panel;
    return VL_OK;
}

static vl_result stop(void *instance)
{
    (void)instance;
    tp_say("panel stopped");
    return VL_OK;
}

static vl_result on_event(void *instance, const vl_event *event)
{
    (void)instance;
    char text[4200];
    const size_t n = tp_event_text(event, text, sizeof text);
    /* The prefix test must come first: for a text shorter than 10 bytes n - 10 would wrap to a
       huge value. For "subscribe:rpm" n is 13, and 3 is below 257. */
    if (strncmp(text, "subscribe:", 10) == 0 && n - 10 < sizeof g_panel.channel) {
        /* The name is kept in g_panel so that it outlives the local event text. */
        strcpy(g_panel.channel, text + 10);
        vl_read_channel channel = {g_panel.channel, strlen(g_panel.channel)};
        vl_read_request request;
        memset(&request, 0, sizeof request);
        request.struct_size = sizeof request;
        /* The same number as OP_SUBSCRIBE in read_worker.c. */
        request.op = 4;
        request.generation = g_panel.generation;
        request.count = 1;
        request.channels = &channel;
        request.channel_count = 1;
        uint64_t number = 0;
        /* Returns the result of sending the request; the answer reaches on_channels later. The
           request number is not kept. */
        return g_panel.channels.read(g_panel.channels.context, &request, on_channels, NULL, &number);
    }
    /* Large enough for the 7 bytes of "panel: ", up to 4199 bytes of text and the terminator. */
    char line[4300];
    snprintf(line, sizeof line, "panel: %s", text);
    tp_say(line);
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, kId, VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | VL_CAP_CHANNELS_READ, start,
                           stop, on_event);
}
