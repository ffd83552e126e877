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

#include "panel_spec.h"
#include "test_plugin.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

/* Declares three panels and answers clicks in them, keeping no copy of what the user enters. start
   defines the panels and registers on_ui_event, which patches a label, opens a further panel or
   closes the dialog depending on the clicked node. Relations between nodes, such as a label that
   mirrors a field, are declared as bindings on the nodes and need no handler. Text events take a
   separate path through on_event. */
#define MAIN_PANEL PLUGIN_ID ".main"
#define INSPECTOR_PANEL PLUGIN_ID ".inspector"
#define DIALOG_PANEL PLUGIN_ID ".dialog"

/* Filled by start; open_panel and the dismiss branch call through it later. */
static vl_ui_service g_ui;
/* Its value is never used. start needs some address to hand out as the instance, and this provides
   it. */
static int g_instance;

/* Builds the node list from the top down. Each node names its parent, and parents are added before
   their children. The array holds 32 nodes, of which 19 are used, so there is room to add some. */
static vl_result define_main(void)
{
    PanelNode specs[32];
    uint32_t n = 0;
    ps_node(specs, &n, "root", "", T_COLUMN, "Hello panels");
    PanelNode *s = ps_node(specs, &n, "name", "root", T_TEXT, "Name");
    ps_add(s, ps_bool(P_PERSIST, 1));
    s = ps_node(specs, &n, "mirror", "root", T_LABEL, "Committed name:");
    /* The label takes its value from the "name" node through this binding, so no event handler
       copies the text. */
    ps_add(s, ps_text(P_BIND_VALUE, "name"));
    s = ps_node(specs, &n, "target", "root", T_NUMBER, "Target lambda");
    ps_add(s, ps_number(P_MINIMUM, 0.5));
    ps_add(s, ps_number(P_MAXIMUM, 2));
    ps_add(s, ps_number(P_STEP, 0.01));
    ps_add(s, ps_number(P_DECIMALS, 2));
    ps_add(s, ps_number(P_VALUE, 0.95));
    ps_add(s, ps_bool(P_PERSIST, 1));
    s = ps_node(specs, &n, "mode", "root", T_SELECT, "Mode");
    /* Choices are separated by line breaks and selected by position from 0, so the value below
       starts on "Idle". */
    ps_add(s, ps_text(P_OPTIONS, "Idle\nCruise\nWide open"));
    ps_add(s, ps_number(P_VALUE, 0));
    s = ps_node(specs, &n, "enabled", "root", T_CHECK, "Greeting enabled");
    ps_add(s, ps_bool(P_VALUE, 1));
    s = ps_node(specs, &n, "greet", "root", T_BUTTON, "Greet");
    /* The button follows the check box above, which starts checked, so greeting is possible from
       the beginning. */
    ps_add(s, ps_text(P_BIND_ENABLED, "enabled"));
    ps_node(specs, &n, "status", "root", T_LABEL, "Ready for your greeting.");
    ps_node(specs, &n, "float", "root", T_BUTTON, "Open inspector A");
    ps_node(specs, &n, "second", "root", T_BUTTON, "Open inspector B");
    ps_node(specs, &n, "modal", "root", T_BUTTON, "Open dialog");
    s = ps_node(specs, &n, "tabs", "root", T_TABS, NULL);
    ps_add(s, ps_number(P_VALUE, 0));
    ps_node(specs, &n, "results", "tabs", T_PAGE, "Results");
    s = ps_node(specs, &n, "table", "results", T_TABLE, "Results");
    ps_add(s, ps_text(P_OPTIONS, "Cell\nLambda"));
    /* Line breaks separate rows and tabs separate cells, so each row needs one cell for each
       column named in P_OPTIONS. The chart below repeats the lambda column as its points; change
       both together. */
    ps_add(s, ps_text(P_DATA, "1500 rpm\t0.95\n3000 rpm\t0.92\n4500 rpm\t0.88"));
    s = ps_node(specs, &n, "chart", "results", T_CHART, "Lambda");
    ps_add(s, ps_text(P_DATA, "0.95\n0.92\n0.88"));
    ps_node(specs, &n, "gallery", "tabs", T_PAGE, "Gallery");
    s = ps_node(specs, &n, "switch", "gallery", T_SWITCH, "Show detail");
    ps_add(s, ps_bool(P_VALUE, 1));
    s = ps_node(specs, &n, "detail", "gallery", T_LABEL, "Detail shown while the switch is on.");
    /* Visibility follows the "switch" node, which starts on, so the label is visible at first. */
    ps_add(s, ps_text(P_BIND_VISIBLE, "switch"));
    s = ps_node(specs, &n, "tree", "gallery", T_TREE, "Sensors");
    /* Leading tabs give the depth: "Coolant" and "Intake air" lie under "Engine", and "Battery"
       lies under "Chassis". */
    ps_add(s, ps_text(P_DATA, "Engine\n\tCoolant\n\tIntake air\nChassis\n\tBattery"));
    ps_add(s, ps_number(P_VALUE, 0));
    return ps_define(MAIN_PANEL, "Hello panels", "Hello panels", F_PERSISTENT, PLACE_WORKSPACE, specs, n);
}

/* F_MULTI_INSTANCE goes with the two buttons that open this definition under the names "A" and
   "B". The array is exactly full with two nodes. */
static vl_result define_inspector(void)
{
    PanelNode specs[2];
    uint32_t n = 0;
    ps_node(specs, &n, "root", "", T_COLUMN, "Inspector");
    PanelNode *s = ps_node(specs, &n, "note", "root", T_TEXT, "Note");
    ps_add(s, ps_bool(P_PERSIST, 1));
    return ps_define(INSPECTOR_PANEL, "Inspector", "", F_MULTI_INSTANCE | F_PERSISTENT, PLACE_FLOATING, specs, n);
}

/* Carries no flags, so unlike the inspector it is neither persistent nor opened under several
   names; the modal button passes an empty instance name. */
static vl_result define_dialog(void)
{
    PanelNode specs[3];
    uint32_t n = 0;
    ps_node(specs, &n, "root", "", T_COLUMN, "Question");
    ps_node(specs, &n, "answer", "root", T_TEXT, "Answer");
    ps_node(specs, &n, "dismiss", "root", T_BUTTON, "Dismiss");
    return ps_define(DIALOG_PANEL, "Question", "", 0, PLACE_MODAL, specs, n);
}

/* Asks the host for a panel by definition and instance name. The placement passed by the callers
   matches the one in the panel's definition. */
static void open_panel(const char *definition, const char *instance, uint32_t placement)
{
    vl_async_options options;
    tp_options(&options, NULL);
    g_ui.open(g_ui.context, definition, strlen(definition), instance, strlen(instance), placement, &options);
}

/* Handles clicks from all three panels and tells them apart by node name alone, so a new button
   needs a name that is unique across the panels. Other event types are ignored. */
static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    if (event->type != VL_UI_CLICKED)
        return 0;
    vl_async_options options;
    tp_options(&options, NULL);
    if (ps_is(event->node, event->node_len, "greet")) {
        const vl_ui_patch patch = ps_set("status", ps_text(P_TITLE, "Greeting compiled and sent."));
        ps_patch(event, &patch, 1);
    } else if (ps_is(event->node, event->node_len, "float")) {
        open_panel(INSPECTOR_PANEL, "A", PLACE_FLOATING);
    } else if (ps_is(event->node, event->node_len, "second")) {
        open_panel(INSPECTOR_PANEL, "B", PLACE_FLOATING);
    } else if (ps_is(event->node, event->node_len, "modal")) {
        open_panel(DIALOG_PANEL, "", PLACE_MODAL);
    } else if (ps_is(event->node, event->node_len, "dismiss")) {
        /* The handle and origin come from the event itself, so the action applies to the dialog in
           which the button was clicked and no handle has to be remembered from opening it. */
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
    ps_begin(&g_ui);
    /* Panels are defined in turn and the first failure skips the rest. Its code is returned and no
       instance is handed out. */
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
    if (ps_is(event->text, event->text_len, "hang")) {
        /* pause returns once a signal handler has run, so the loop is what keeps the worker from
           ever coming back. */
        for (;;)
            pause();
    }
    /* abort raises SIGABRT, so the process ends without returning a result to the host. */
    if (ps_is(event->text, event->text_len, "crash"))
        abort();
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID, VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI, start, stop, on_event);
}
