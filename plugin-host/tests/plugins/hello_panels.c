/* Test plug-in "hello-panels": three panels drawn from node definitions.
 *
 *   <id>.main       workspace, persistent: text and number fields, a select,
 *                   a check box that enables the "greet" button, status
 *                   label, buttons that open the other panels, and tabs with
 *                   a table and chart ("results") and a switch, a detail
 *                   label shown while the switch is on, and a tree
 *                   ("gallery").
 *   <id>.inspector  floating, one persistent instance per name: "note".
 *   <id>.dialog     window-modal: "answer" and "dismiss", which closes it.
 *
 * "greet" is answered with a patch of the status title only. Text events:
 * "hang" blocks the worker for good, "crash" ends it abnormally. */

#include "test_plugin.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

#define MAIN_PANEL PLUGIN_ID ".main"
#define INSPECTOR_PANEL PLUGIN_ID ".inspector"
#define DIALOG_PANEL PLUGIN_ID ".dialog"

enum {
    P_TITLE = 1,
    P_VALUE = 2,
    P_MINIMUM = 5,
    P_MAXIMUM = 6,
    P_STEP = 7,
    P_DECIMALS = 8,
    P_OPTIONS = 10,
    P_BIND_VALUE = 13,
    P_BIND_ENABLED = 14,
    P_BIND_VISIBLE = 15,
    P_PERSIST = 17,
    P_DATA = 23
};

enum {
    T_COLUMN = 1,
    T_PAGE = 4,
    T_TABS = 5,
    T_LABEL = 8,
    T_BUTTON = 9,
    T_TEXT = 10,
    T_NUMBER = 11,
    T_CHECK = 12,
    T_SWITCH = 13,
    T_SELECT = 14,
    T_TABLE = 21,
    T_TREE = 22,
    T_CHART = 23
};

enum { F_MULTI_INSTANCE = 1, F_PERSISTENT = 4 };
enum { PLACE_WORKSPACE = 1, PLACE_FLOATING = 2, PLACE_MODAL = 4 };

typedef struct Spec {
    const char *id;
    const char *parent;
    uint32_t type;
    vl_ui_property props[8];
    uint32_t count;
} Spec;

static vl_ui_service g_ui;
static int g_instance;

static vl_ui_property text_prop(uint32_t id, const char *text)
{
    vl_ui_property p;
    memset(&p, 0, sizeof p);
    p.id = id;
    p.value_type = VL_VALUE_TEXT;
    const uint32_t length = (uint32_t)strlen(text);
    memcpy(p.value, &text, sizeof text);
    memcpy(p.value + 8, &length, sizeof length);
    return p;
}

static vl_ui_property number_prop(uint32_t id, double value)
{
    vl_ui_property p;
    memset(&p, 0, sizeof p);
    p.id = id;
    p.value_type = VL_VALUE_NUMBER;
    memcpy(p.value, &value, sizeof value);
    return p;
}

static vl_ui_property bool_prop(uint32_t id, int value)
{
    vl_ui_property p;
    memset(&p, 0, sizeof p);
    p.id = id;
    p.value_type = VL_VALUE_BOOL;
    const uint64_t v = value ? 1 : 0;
    memcpy(p.value, &v, sizeof v);
    return p;
}

static void add(Spec *spec, vl_ui_property property)
{
    spec->props[spec->count++] = property;
}

static Spec *node(Spec *specs, uint32_t *n, const char *id, const char *parent, uint32_t type, const char *title)
{
    Spec *spec = &specs[(*n)++];
    memset(spec, 0, sizeof *spec);
    spec->id = id;
    spec->parent = parent;
    spec->type = type;
    if (title)
        add(spec, text_prop(P_TITLE, title));
    return spec;
}

static vl_result define(const char *id, const char *title, const char *menu, uint32_t flags, uint32_t placements,
                        const Spec *specs, uint32_t count)
{
    vl_ui_node nodes[32];
    memset(nodes, 0, sizeof nodes);
    for (uint32_t i = 0; i < count; ++i) {
        nodes[i].struct_size = sizeof nodes[i];
        nodes[i].type = specs[i].type;
        nodes[i].id = specs[i].id;
        nodes[i].id_len = strlen(specs[i].id);
        nodes[i].parent = specs[i].parent;
        nodes[i].parent_len = strlen(specs[i].parent);
        nodes[i].props = specs[i].props;
        nodes[i].prop_count = specs[i].count;
    }
    vl_ui_panel panel;
    memset(&panel, 0, sizeof panel);
    panel.struct_size = sizeof panel;
    panel.flags = flags;
    panel.id = id;
    panel.id_len = strlen(id);
    panel.title = title;
    panel.title_len = strlen(title);
    panel.menu = menu;
    panel.menu_len = strlen(menu);
    panel.placements = placements;
    panel.schema = 1;
    panel.width = 560;
    panel.height = 420;
    panel.min_width = 240;
    panel.min_height = 160;
    panel.nodes = nodes;
    panel.node_count = count;
    vl_async_options options;
    tp_options(&options, tp_on_define);
    return g_ui.define(g_ui.context, &panel, &options);
}

static vl_result define_main(void)
{
    Spec specs[32];
    uint32_t n = 0;
    node(specs, &n, "root", "", T_COLUMN, "Hello panels");
    Spec *s = node(specs, &n, "name", "root", T_TEXT, "Name");
    add(s, bool_prop(P_PERSIST, 1));
    s = node(specs, &n, "mirror", "root", T_LABEL, "Committed name:");
    add(s, text_prop(P_BIND_VALUE, "name"));
    s = node(specs, &n, "target", "root", T_NUMBER, "Target lambda");
    add(s, number_prop(P_MINIMUM, 0.5));
    add(s, number_prop(P_MAXIMUM, 2));
    add(s, number_prop(P_STEP, 0.01));
    add(s, number_prop(P_DECIMALS, 2));
    add(s, number_prop(P_VALUE, 0.95));
    add(s, bool_prop(P_PERSIST, 1));
    s = node(specs, &n, "mode", "root", T_SELECT, "Mode");
    add(s, text_prop(P_OPTIONS, "Idle\nCruise\nWide open"));
    add(s, number_prop(P_VALUE, 0));
    s = node(specs, &n, "enabled", "root", T_CHECK, "Greeting enabled");
    add(s, bool_prop(P_VALUE, 1));
    s = node(specs, &n, "greet", "root", T_BUTTON, "Greet");
    add(s, text_prop(P_BIND_ENABLED, "enabled"));
    node(specs, &n, "status", "root", T_LABEL, "Ready for your greeting.");
    node(specs, &n, "float", "root", T_BUTTON, "Open inspector A");
    node(specs, &n, "second", "root", T_BUTTON, "Open inspector B");
    node(specs, &n, "modal", "root", T_BUTTON, "Open dialog");
    s = node(specs, &n, "tabs", "root", T_TABS, NULL);
    add(s, number_prop(P_VALUE, 0));
    node(specs, &n, "results", "tabs", T_PAGE, "Results");
    s = node(specs, &n, "table", "results", T_TABLE, "Results");
    add(s, text_prop(P_OPTIONS, "Cell\nLambda"));
    add(s, text_prop(P_DATA, "1500 rpm\t0.95\n3000 rpm\t0.92\n4500 rpm\t0.88"));
    s = node(specs, &n, "chart", "results", T_CHART, "Lambda");
    add(s, text_prop(P_DATA, "0.95\n0.92\n0.88"));
    node(specs, &n, "gallery", "tabs", T_PAGE, "Gallery");
    s = node(specs, &n, "switch", "gallery", T_SWITCH, "Show detail");
    add(s, bool_prop(P_VALUE, 1));
    s = node(specs, &n, "detail", "gallery", T_LABEL, "Detail shown while the switch is on.");
    add(s, text_prop(P_BIND_VISIBLE, "switch"));
    s = node(specs, &n, "tree", "gallery", T_TREE, "Sensors");
    add(s, text_prop(P_DATA, "Engine\n\tCoolant\n\tIntake air\nChassis\n\tBattery"));
    add(s, number_prop(P_VALUE, 0));
    return define(MAIN_PANEL, "Hello panels", "Hello panels", F_PERSISTENT, PLACE_WORKSPACE, specs, n);
}

static vl_result define_inspector(void)
{
    Spec specs[2];
    uint32_t n = 0;
    node(specs, &n, "root", "", T_COLUMN, "Inspector");
    Spec *s = node(specs, &n, "note", "root", T_TEXT, "Note");
    add(s, bool_prop(P_PERSIST, 1));
    return define(INSPECTOR_PANEL, "Inspector", "", F_MULTI_INSTANCE | F_PERSISTENT, PLACE_FLOATING, specs, n);
}

static vl_result define_dialog(void)
{
    Spec specs[3];
    uint32_t n = 0;
    node(specs, &n, "root", "", T_COLUMN, "Question");
    node(specs, &n, "answer", "root", T_TEXT, "Answer");
    node(specs, &n, "dismiss", "root", T_BUTTON, "Dismiss");
    return define(DIALOG_PANEL, "Question", "", 0, PLACE_MODAL, specs, n);
}

static int is(const char *text, uint32_t length, const char *expected)
{
    return length == strlen(expected) && memcmp(text, expected, length) == 0;
}

static void open_panel(const char *definition, const char *instance, uint32_t placement)
{
    vl_async_options options;
    tp_options(&options, NULL);
    g_ui.open(g_ui.context, definition, strlen(definition), instance, strlen(instance), placement, &options);
}

static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    if (event->type != VL_UI_CLICKED)
        return 0;
    vl_async_options options;
    tp_options(&options, NULL);
    if (is(event->node, event->node_len, "greet")) {
        vl_ui_patch patch;
        memset(&patch, 0, sizeof patch);
        patch.node = "status";
        patch.node_len = 6;
        patch.property = text_prop(P_TITLE, "Greeting compiled and sent.");
        g_ui.patch(g_ui.context, event->handle, &patch, 1, event->revision, event->origin, &options);
    } else if (is(event->node, event->node_len, "float")) {
        open_panel(INSPECTOR_PANEL, "A", PLACE_FLOATING);
    } else if (is(event->node, event->node_len, "second")) {
        open_panel(INSPECTOR_PANEL, "B", PLACE_FLOATING);
    } else if (is(event->node, event->node_len, "modal")) {
        open_panel(DIALOG_PANEL, "", PLACE_MODAL);
    } else if (is(event->node, event->node_len, "dismiss")) {
        g_ui.action(g_ui.context, event->handle, 2, event->origin, &options);
    }
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g_ui, sizeof g_ui, NULL) != VL_OK
        || g_ui.listen(g_ui.context, on_ui_event, NULL) != VL_OK)
        return VL_ERROR_STATE;
    vl_result result = define_main();
    if (result == VL_OK)
        result = define_inspector();
    if (result == VL_OK)
        result = define_dialog();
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
    if (is(event->text, (uint32_t)event->text_len, "hang")) {
        for (;;)
            pause();
    }
    if (is(event->text, (uint32_t)event->text_len, "crash"))
        abort();
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID, VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI, start, stop, on_event);
}
