/* Example plug-in "calibration-workbench": a docked workbench over the
 * project's calibration and a floating popout of it.
 *
 *   <id>.main    workspace, kept across sessions: "status" shows the
 *                current tune once read; "requested" is the value the
 *                preview proposes for "setting" (10); "popout" opens the
 *                popout; tabs (kept across reopening) with the preview and
 *                its analysis "results" (Analyze previews as well, Cancel
 *                drops the preview, Apply writes it), the fuel table and
 *                warm-up curve editors, notes, and a 2 x 4 scratch
 *                "dataset" that belongs to the plug-in alone.
 *   <id>.popout  floating: its own "status", "tabs" and "requested".
 *
 * Nothing but an applied preview ever writes to the tune. */

#include "panel_spec.h"
#include "test_plugin.h"
#include "tune_link.h"

#include <stdio.h>
#include <string.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

/* Shows one tune value on two panels and changes it in two stages, a proposal and then an apply.
   start() fetches the UI and tune services, registers a listener on each and defines both panels;
   after that the code runs from callbacks. on_ui_event() turns clicks and edits into tune
   requests, and the answers to reads, proposals and applies come back to callbacks that write the
   outcome to the shared g and call changed(). The panel links use fill_main() and fill_popout() to
   bring g's texts to the panels. A preview takes two round trips, a read and then a proposal,
   before apply() will do anything. */
#define MAIN_PANEL PLUGIN_ID ".main"
#define POPOUT_PANEL PLUGIN_ID ".popout"

/* State shared by both panels and by the callbacks. The two service tables are filled in start()
   and must be there before any request goes out. */
typedef struct Workbench {
    vl_ui_service ui;
    vl_read_service tune;
    PanelLink main;
    PanelLink popout;
    /* The value the next preview proposes. It follows the main panel's "requested" field and
       starts at 10, the default that define_main() gives that field. */
    double requested;
    /* The last value read from the tune; it means something only once known is 1. A failed read
       leaves the old number here. */
    double setting;
    int known;
    /* Handle of the open proposal, valid only while previewed is 1. apply() and discard() both
       name the proposal by it. */
    vl_handle proposal;
    int previewed;
    char status[96];
    char result[160];
    /* Tab-separated table for "results": a header line, then one row with field, index, current
       and proposed value. */
    char data[256];
} Workbench;

static Workbench g;

/* Writes four patches without checking capacity, so the caller must offer room for at least four.
   The texts are g's own buffers, which are static and outlive the call. */
static uint32_t fill_main(vl_ui_patch *patches, uint32_t capacity)
{
    (void)capacity;
    uint32_t n = 0;
    patches[n++] = ps_set("status", ps_text(P_TITLE, g.status));
    patches[n++] = ps_set("results", ps_text(P_VALUE, g.result));
    patches[n++] = ps_set("results", ps_text(P_DATA, g.data));
    /* Ties the node's P_TWO_WAY property to the open proposal: it is on from an accepted proposal
       until that is applied, dropped or replaced by a new preview. */
    patches[n++] = ps_set("results", ps_bool(P_TWO_WAY, g.previewed));
    return n;
}

/* The popout shares only the status line with the main panel; its tabs and its requested value are
   never patched from here. */
static uint32_t fill_popout(vl_ui_patch *patches, uint32_t capacity)
{
    (void)capacity;
    patches[0] = ps_set("status", ps_text(P_TITLE, g.status));
    return 1;
}

/* To be called after g's texts or previewed have changed. Both links are told because the status
   line appears on both panels. */
static void changed(void)
{
    ps_link_changed(&g.main);
    ps_link_changed(&g.popout);
}

static int on_setting(void *user, const vl_read_reply *reply)
{
    (void)user;
    /* An answer can succeed and still carry no items, so the count is checked before the first
       value is taken. */
    if (reply->code == VL_OK && reply->item_count > 0) {
        g.setting = tl_first_value(reply);
        g.known = 1;
        snprintf(g.status, sizeof g.status, "Current tune: setting = %g", g.setting);
    } else {
        snprintf(g.status, sizeof g.status, "The tune could not be read (code %d)", (int)reply->code);
    }
    changed();
    return 0;
}

/* Sends the request and returns at once; the status changes later, in on_setting(). A zero return
   from tl_send() is treated as a busy service. */
static void read_setting(void)
{
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_READ;
    request.id = "setting";
    request.count = 1;
    if (!tl_send(&request, on_setting, NULL))
        snprintf(g.status, sizeof g.status, "The tune service is busy");
}

static int on_proposed(void *user, const vl_read_reply *reply)
{
    (void)user;
    /* A refused proposal leaves nothing to apply, so previewed goes to 0 and the handle in g is
       not touched. */
    if (reply->code != VL_OK) {
        g.previewed = 0;
        snprintf(g.result, sizeof g.result, "The preview was refused (code %d)", (int)reply->code);
        changed();
        return 0;
    }
    /* The value shown as proposed comes from the reply, not from g.requested, so the user sees
       what the tune service answered with. */
    const double stored = tl_first_value(reply);
    g.proposal = reply->handle;
    g.previewed = 1;
    snprintf(g.result, sizeof g.result, "Preview: setting %g -> %g. Apply writes it.", g.setting, stored);
    snprintf(g.data, sizeof g.data, "Field\tIndex\tCurrent\tProposed\nsetting\t0\t%g\t%g", g.setting, stored);
    changed();
    return 0;
}

/* Second step of a preview. It lets on_setting() record the fresh value and report a failure, then
   builds the proposal from that value. */
static int on_setting_for_preview(void *user, const vl_read_reply *reply)
{
    on_setting(user, reply);
    /* preview() cleared this flag, so a failed read stops here instead of proposing against a
       value from an earlier read. */
    if (!g.known)
        return 0;
    /* The fixed part takes 28 characters and a %.17g number at most 24, so the longest text is 28
       + 24 + 1 + 24 = 77 characters and fits. */
    char text[160];
    /* A title line, then field, index, current and new value separated by tabs. With a setting of
       12 and a request of 10 the second line reads setting, 0, 12, 10. Seventeen digits let a
       double survive the trip through text unchanged. */
    snprintf(text, sizeof text, "workbench preview\nsetting\t0\t%.17g\t%.17g", g.setting, g.requested);
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_PROPOSE;
    request.text = text;
    if (!tl_send(&request, on_proposed, NULL)) {
        snprintf(g.result, sizeof g.result, "The tune service is busy");
        changed();
    }
    return 0;
}

/* First step of a preview, for the button and for "analyze" alike. The proposal must state the
   current value beside the new one, so the setting is read again rather than taken from g.setting. */
static void preview(void)
{
    g.known = 0;
    /* Cleared before the read goes out, so that Apply does nothing while the new preview is being
       prepared. */
    g.previewed = 0;
    snprintf(g.result, sizeof g.result, "Preparing the preview");
    changed();
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_READ;
    request.id = "setting";
    request.count = 1;
    tl_send(&request, on_setting_for_preview, NULL);
}

static int on_applied(void *user, const vl_read_reply *reply)
{
    (void)user;
    /* Cleared whether the apply succeeded or not: a handle that has been answered is not used
       again, and another Apply needs a new preview. */
    g.previewed = 0;
    if (reply->code == VL_OK)
        snprintf(g.result, sizeof g.result, "Applied: setting = %g", g.requested);
    else
        snprintf(g.result, sizeof g.result, "Apply was refused (code %d); preview again", (int)reply->code);
    changed();
    /* Reads the tune back, so the status line shows the value actually stored and not the one that
       was asked for. */
    read_setting();
    return 0;
}

static void apply(void)
{
    /* Without an open proposal g.proposal names nothing usable, so the click is ignored. */
    if (!g.previewed)
        return;
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_APPLY;
    request.handle = g.proposal;
    tl_send(&request, on_applied, NULL);
}

/* The outcome makes no difference here, since discard() has already reset the panel by the time
   the answer arrives. */
static int discarded(void *user, const vl_read_reply *reply)
{
    (void)user;
    (void)reply;
    return 0;
}

/* Drops the open preview, in the program too. */
static void discard(void)
{
    /* A request goes out only for an open proposal, but the texts are reset in either case. */
    if (g.previewed) {
        TuneRequest request;
        memset(&request, 0, sizeof request);
        request.op = TL_OP_DISCARD;
        request.handle = g.proposal;
        tl_send(&request, discarded, NULL);
    }
    g.previewed = 0;
    g.data[0] = 0;
    snprintf(g.result, sizeof g.result, "Preview dropped; nothing was written.");
    changed();
}

static vl_result define_main(void)
{
    /* Twenty of the 24 places are used; raise the size before adding more than four nodes. Each
       node names its parent by id, and parents are added before their children. */
    PanelNode nodes[24];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, NULL);
    ps_node(nodes, &n, "status", "root", T_LABEL, "Reading the project's tune...");
    ps_node(nodes, &n, "popout", "root", T_BUTTON, "Open popout");
    PanelNode *node = ps_node(nodes, &n, "requested", "root", T_NUMBER, "Requested setting");
    ps_add(node, ps_number(P_MINIMUM, 0));
    ps_add(node, ps_number(P_MAXIMUM, 200));
    ps_add(node, ps_number(P_DECIMALS, 0));
    /* Must agree with the initial g.requested in start(), or a preview made before any edit would
       propose another value than the field shows. */
    ps_add(node, ps_number(P_VALUE, 10));
    node = ps_node(nodes, &n, "tabs", "root", T_TABS, NULL);
    ps_add(node, ps_number(P_VALUE, 0));
    ps_add(node, ps_bool(P_PERSIST, 1));
    ps_node(nodes, &n, "page-preview", "tabs", T_PAGE, "Preview");
    ps_node(nodes, &n, "preview", "page-preview", T_BUTTON, "Preview requested setting");
    ps_node(nodes, &n, "results", "page-preview", T_ANALYSIS, "Proposed change");
    ps_node(nodes, &n, "page-table", "tabs", T_PAGE, "Fuel table");
    node = ps_node(nodes, &n, "table", "page-table", T_DATASET, NULL);
    /* This editor and the warm-up curve below are bound to the tune by name, whereas the scratch
       dataset has no target and carries its own cells. */
    ps_add(node, ps_text(P_TARGET, "fuelTable"));
    ps_node(nodes, &n, "page-curve", "tabs", T_PAGE, "Warm-up");
    node = ps_node(nodes, &n, "curve", "page-curve", T_CURVE_EDITOR, NULL);
    ps_add(node, ps_text(P_TARGET, "warmupCurve"));
    ps_node(nodes, &n, "page-flow", "tabs", T_PAGE, "How it works");
    ps_node(nodes, &n, "flow", "page-flow", T_LABEL,
            "Preview proposes the requested setting; nothing is written until you apply it.");
    ps_node(nodes, &n, "page-undo", "tabs", T_PAGE, "Undo");
    ps_node(nodes, &n, "undo", "page-undo", T_LABEL, "An applied preview is one change: Undo in the program reverts it.");
    ps_node(nodes, &n, "page-burn", "tabs", T_PAGE, "Burn");
    ps_node(nodes, &n, "burn", "page-burn", T_LABEL, "Applied changes live in ECU RAM until you burn.");
    ps_node(nodes, &n, "page-dataset", "tabs", T_PAGE, "Scratch data");
    node = ps_node(nodes, &n, "dataset", "page-dataset", T_DATASET, NULL);
    ps_add(node, ps_number(P_COLUMNS, 4));
    ps_add(node, ps_number(P_MINIMUM, 0));
    ps_add(node, ps_number(P_MAXIMUM, 100));
    ps_add(node, ps_number(P_DECIMALS, 0));
    /* Tabs part the cells and a newline the rows: two rows of four, matching P_COLUMNS. */
    ps_add(node, ps_text(P_DATA, "1\t2\t3\t4\n5\t6\t7\t8"));
    ps_add(node, ps_text(P_VALUE, "1\t2\t3\t4\n5\t6\t7\t8"));
    return ps_define(MAIN_PANEL, "Calibration workbench", "Calibration workbench", F_PERSISTENT, PLACE_WORKSPACE, nodes,
                     n);
}

static vl_result define_popout(void)
{
    /* All eight places are taken, so one more node needs a larger array. */
    PanelNode nodes[8];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, NULL);
    ps_node(nodes, &n, "status", "root", T_LABEL, "Reading the project's tune...");
    PanelNode *node = ps_node(nodes, &n, "requested", "root", T_NUMBER, "Requested setting");
    ps_add(node, ps_number(P_MINIMUM, 0));
    ps_add(node, ps_number(P_MAXIMUM, 200));
    ps_add(node, ps_number(P_DECIMALS, 0));
    ps_add(node, ps_number(P_VALUE, 10));
    node = ps_node(nodes, &n, "tabs", "root", T_TABS, NULL);
    ps_add(node, ps_number(P_VALUE, 0));
    ps_node(nodes, &n, "page-summary", "tabs", T_PAGE, "Summary");
    ps_node(nodes, &n, "summary", "page-summary", T_LABEL, "The popout follows the same calibration.");
    ps_node(nodes, &n, "page-notes", "tabs", T_PAGE, "Notes");
    ps_node(nodes, &n, "notes", "page-notes", T_LABEL, "Its requested value is its own.");
    return ps_define(POPOUT_PANEL, "Calibration popout", "Calibration popout", 0, PLACE_FLOATING, nodes, n);
}

/* Handles the events of both panels. The two links see each event first, whatever it is, and the
   rest of the function then picks out what the workbench itself reacts to. */
static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    const int main = ps_is(event->definition, event->definition_len, MAIN_PANEL);
    ps_link_event(&g.main, event, MAIN_PANEL);
    ps_link_event(&g.popout, event, POPOUT_PANEL);
    /* Tested before the main-panel check, so that this event rereads the setting whichever panel
       it came from. start() sends no read itself; the first one waits for this event. */
    if (event->type == 4) {
        read_setting();
        return 0;
    }
    /* Keeps the popout's "requested" field apart: its edits end here and never reach g.requested. */
    if (!main)
        return 0;
    if (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "preview")) {
        preview();
    } else if (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "popout")) {
        vl_async_options options;
        tp_options(&options, NULL);
        /* No completion is passed, so the result of opening the popout is not looked at. */
        g.ui.open(g.ui.context, POPOUT_PANEL, strlen(POPOUT_PANEL), "", 0, PLACE_FLOATING, &options);
    } else if (event->type == 3 && ps_is(event->node, event->node_len, "requested")
               && event->value_type == VL_VALUE_NUMBER) {
        /* The value arrives as raw bytes; memcpy reads the double without assuming alignment, and
           the type test above makes sure it is a number. */
        memcpy(&g.requested, event->value, sizeof g.requested);
    } else if (event->type == 3 && ps_is(event->node, event->node_len, "results")
               && event->value_type == VL_VALUE_TEXT) {
        /* A text value holds a pointer in its first bytes and a 32-bit length at offset 8. The
           text is compared by that length, not by a terminating zero. */
        const char *text = NULL;
        uint32_t length = 0;
        memcpy(&text, event->value, sizeof text);
        memcpy(&length, event->value + 8, sizeof length);
        if (ps_is(text, length, "apply"))
            apply();
        else if (ps_is(text, length, "analyze"))
            preview();
        else if (ps_is(text, length, "cancel"))
            discard();
    }
    return 0;
}

/* Hands project news to the tune link, which sends this plug-in's requests. */
static int on_project(void *user, const vl_read_reply *reply)
{
    (void)user;
    tl_project_event(reply);
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    /* Services come first, then the helpers that use them, then g's texts, and the panels last, so
       a fill finds its function and its text in place. */
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g.ui, sizeof g.ui, NULL) != VL_OK
        || host->get_service(host->context, VL_SERVICE_TUNE, VL_SERVICE_VERSION, &g.tune, sizeof g.tune, NULL)
               != VL_OK
        || g.ui.listen(g.ui.context, on_ui_event, NULL) != VL_OK
        || g.tune.listen(g.tune.context, on_project, NULL) != VL_OK)
        return VL_ERROR_STATE;
    /* ps_define() and tl_send() take no service argument, so both helpers must be given their
       tables before the first panel or request. */
    ps_begin(&g.ui);
    tl_begin(&g.tune);
    g.main.fill = fill_main;
    g.popout.fill = fill_popout;
    g.requested = 10;
    snprintf(g.status, sizeof g.status, "Reading the project's tune...");
    snprintf(g.result, sizeof g.result, "Click Preview to propose the requested setting.");
    /* The popout is defined only if the main panel was accepted, and the first failure becomes the
       result of start(). */
    vl_result result = define_main();
    if (result == VL_OK)
        result = define_popout();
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

/* tp_answer_query() fills in the table from these arguments. start() itself asks for just the UI
   and tune services. */
VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID,
                           VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | VL_CAP_JOBS | VL_CAP_PROJECT_READ
                               | VL_CAP_CHANNELS_READ | VL_CAP_DATALOG_READ | VL_CAP_TUNE_READ | VL_CAP_TUNE_PROPOSE
                               | VL_CAP_TUNE_APPLY | VL_CAP_TUNE_BURN,
                           start, stop, on_event);
}
