/* Test plug-in "cascading-selects": one workspace panel with three selects
 * that fill one after the other, Make, Model and Tune, and a 2 x 12 table
 * preview once a tune is chosen. A new make empties everything after it;
 * the last make has a single model, which the plug-in chooses itself along
 * with the first tune. */

#include "panel_spec.h"
#include "test_plugin.h"

#include <string.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

/* Drives three dependent selects and a read-only table from one UI listener, with no copy of the
   selection kept in the plug-in. start() registers the listener and defines the panel with the
   later selects still empty. Each selection then makes on_ui_event() patch the nodes that come
   after the chosen one, working only from the index in the event. */
#define MAIN_PANEL PLUGIN_ID ".main"

static const char kMakes[] = "Make 1\nMake 2\nMake 3";
/* One newline-separated list per entry of kMakes, in the same order; on_ui_event() indexes it with
   the chosen make. */
static const char *const kModels[] = {"Model A\nModel B", "Model C\nModel D", "Only model"};
static const char kTunes[] = "Tune A\nTune B";
/* Two rows of twelve cells, to match P_COLUMNS in define_main(). */
static const char kPreview[] = "0.80\t0.82\t0.84\t0.86\t0.88\t0.90\t0.92\t0.94\t0.96\t0.98\t1.00\t1.02\n"
                               "0.08\t0.10\t0.12\t0.14\t0.16\t0.18\t0.20\t0.22\t0.24\t0.26\t0.28\t0.30";

static vl_ui_service g_ui;
static int g_instance;

static vl_result define_main(void)
{
    /* All five places are used; a further node needs a larger array. */
    PanelNode nodes[5];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, "Cascading selections");
    PanelNode *node = ps_node(nodes, &n, "make", "root", T_SELECT, "Make");
    ps_add(node, ps_text(P_OPTIONS, kMakes));
    /* -1 stands for no choice. Model and tune start the same way but without options, which arrive
       with the first selections. */
    ps_add(node, ps_number(P_VALUE, -1));
    node = ps_node(nodes, &n, "model", "root", T_SELECT, "Model");
    ps_add(node, ps_number(P_VALUE, -1));
    node = ps_node(nodes, &n, "tune", "root", T_SELECT, "Tune");
    ps_add(node, ps_number(P_VALUE, -1));
    node = ps_node(nodes, &n, "preview", "root", T_DATASET, "Preview");
    ps_add(node, ps_number(P_COLUMNS, 12));
    ps_add(node, ps_number(P_MAXIMUM, 10));
    ps_add(node, ps_number(P_DECIMALS, 2));
    ps_add(node, ps_bool(P_READ_ONLY, 1));
    return ps_define(MAIN_PANEL, "Cascading selections", "Cascading selections", 0, PLACE_WORKSPACE, nodes, n);
}

/* Returns the selected index, or -1 if the event carries no number, which the index tests in
   on_ui_event() then turn away. */
static int chosen(const vl_ui_event *event)
{
    double index = -1;
    if (event->value_type == VL_VALUE_NUMBER)
        memcpy(&index, event->value, sizeof index);
    return (int)index;
}

static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    if (event->type != VL_UI_SELECTED)
        return 0;
    const int index = chosen(event);
    /* The longest branch, a new make, fills five of the six places. */
    vl_ui_patch patches[6];
    uint32_t n = 0;
    /* The upper bound keeps the index inside kModels; it has to grow along with the list of makes. */
    if (ps_is(event->node, event->node_len, "make") && index >= 0 && index <= 2) {
        /* Make 3 has index 2, so single is 1: model and tune are both set to 0 and the preview is
           filled at once. Make 1 has index 0, so both go to -1, model gets "Model A" and "Model
           B", and tune and preview are emptied. */
        const int single = index == 2;
        patches[n++] = ps_set("model", ps_number(P_VALUE, single ? 0 : -1));
        patches[n++] = ps_set("model", ps_text(P_OPTIONS, kModels[index]));
        patches[n++] = ps_set("tune", ps_number(P_VALUE, single ? 0 : -1));
        patches[n++] = ps_set("tune", ps_text(P_OPTIONS, single ? kTunes : ""));
        patches[n++] = ps_set("preview", ps_text(P_VALUE, single ? kPreview : ""));
    } else if (ps_is(event->node, event->node_len, "model") && index >= 0) {
        /* The tunes are the same for every model, so the index only has to be valid. The old tune
           and its preview no longer apply and are cleared. */
        patches[n++] = ps_set("tune", ps_number(P_VALUE, -1));
        patches[n++] = ps_set("tune", ps_text(P_OPTIONS, kTunes));
        patches[n++] = ps_set("preview", ps_text(P_VALUE, ""));
    } else if (ps_is(event->node, event->node_len, "tune") && index >= 0) {
        patches[n++] = ps_set("preview", ps_text(P_VALUE, kPreview));
    }
    /* Nothing is sent for other nodes or for an index of -1. Otherwise all changes of one
       selection go out in a single call. */
    if (n > 0)
        ps_patch(event, patches, n);
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    /* The listener is in place before the panel is defined, and ps_begin() must come before
       define_main(), whose ps_define() is not handed the service. */
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g_ui, sizeof g_ui, NULL) != VL_OK
        || g_ui.listen(g_ui.context, on_ui_event, NULL) != VL_OK)
        return VL_ERROR_STATE;
    ps_begin(&g_ui);
    const vl_result result = define_main();
    if (result != VL_OK)
        return result;
    *instance = &g_instance;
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
    return tp_answer_query(host, table, PLUGIN_ID, VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI, start, stop, on_event);
}
