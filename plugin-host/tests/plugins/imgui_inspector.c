/* Example plug-in "imgui-inspector": a native, immediate-mode window that
 * the plug-in draws itself, opened from a small workspace panel. The panel
 * "<id>.main" holds an "open" button and a "state" label that says whether
 * the window is open and how many frames it has drawn. The text events
 * "window.open" and "window.close" do the same as the panel. */

#include "panel_spec.h"
#include "test_plugin.h"

#include <stdio.h>
#include <string.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

/* Lets the host drive a window through a set of callbacks and mirrors the window's state in a
   panel label. A click or text event merely asks the window service to open or close; g.open
   changes in cb_open and cb_close. The label therefore follows what the host has carried out, not
   what was requested. start attaches the callbacks first and defines the panel last. */
#define MAIN_PANEL PLUGIN_ID ".main"

typedef struct Inspector {
    vl_ui_service ui;
    vl_custom_window_service window;
    PanelLink link;
    int open;
    /* Frames since the window was last opened; cb_open sets it back to 0. */
    unsigned long frames;
    char state[64];
} Inspector;

static Inspector g;

/* Builds the label text from the current state at the moment of the call, so the frame count is as
   fresh as the last fill. */
static uint32_t fill(vl_ui_patch *patches, uint32_t capacity)
{
    (void)capacity;
    if (g.open)
        snprintf(g.state, sizeof g.state, "Window open, %lu frames drawn", g.frames);
    else
        snprintf(g.state, sizeof g.state, "Window closed");
    patches[0] = ps_set("state", ps_text(P_TITLE, g.state));
    return 1;
}

static int cb_open(void *user)
{
    (void)user;
    g.open = 1;
    /* Reset before the link is notified, so a newly opened window does not report the frames of
       the previous one. */
    g.frames = 0;
    ps_link_changed(&g.link);
    return 0;
}

static int cb_focus(void *user)
{
    (void)user;
    return 0;
}

static int cb_close(void *user)
{
    (void)user;
    g.open = 0;
    ps_link_changed(&g.link);
    return 0;
}

static int cb_frame(void *user)
{
    (void)user;
    /* Counts without notifying the link, so drawing a frame does not by itself cause a panel
       update. */
    ++g.frames;
    return 0;
}

static int cb_is_open(void *user)
{
    (void)user;
    return g.open;
}

static vl_result define_main(void)
{
    PanelNode nodes[4];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, "ImGui inspector");
    ps_node(nodes, &n, "state", "root", T_LABEL, "Window closed");
    ps_node(nodes, &n, "open", "root", T_BUTTON, "Open inspector window");
    return ps_define(MAIN_PANEL, "ImGui inspector", "ImGui inspector", 0, PLACE_WORKSPACE, nodes, n);
}

static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    ps_link_event(&g.link, event, MAIN_PANEL);
    if (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "open"))
        g.window.open(g.window.context);
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    /* Has to come first, because the service tables are written into g right after it. */
    memset(&g, 0, sizeof g);
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g.ui, sizeof g.ui, NULL) != VL_OK
        || host->get_service(host->context, VL_SERVICE_CUSTOM_WINDOW, VL_SERVICE_VERSION, &g.window, sizeof g.window,
                             NULL) != VL_OK
        || g.ui.listen(g.ui.context, on_ui_event, NULL) != VL_OK)
        return VL_ERROR_STATE;
    vl_custom_window callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    /* The struct is zeroed and carries its own size, so members not set here are null and the
       receiver can tell which layout it was given. */
    callbacks.struct_size = sizeof callbacks;
    callbacks.user = &g;
    callbacks.open = cb_open;
    callbacks.focus = cb_focus;
    callbacks.close = cb_close;
    callbacks.frame = cb_frame;
    callbacks.is_open = cb_is_open;
    /* Attached before the panel is defined, so the window service already has its callbacks when
       the "open" button appears. A refusal ends the start without a panel. */
    vl_result result = g.window.attach(g.window.context, &callbacks);
    if (result != VL_OK)
        return result;
    ps_begin(&g.ui);
    g.link.fill = fill;
    result = define_main();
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

/* Returns the service's result to the host, whereas a click on the button has no result to pass
   on. */
static vl_result on_event(void *instance, const vl_event *event)
{
    (void)instance;
    if (ps_is(event->text, event->text_len, "window.open"))
        return g.window.open(g.window.context);
    if (ps_is(event->text, event->text_len, "window.close"))
        return g.window.close(g.window.context);
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID, VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | VL_CAP_CUSTOM_WINDOW,
                           start, stop, on_event);
}
