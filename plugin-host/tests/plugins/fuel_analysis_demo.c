/* Example plug-in "fuel-analysis-demo": one workspace panel that corrects
 * the fuel cell the demo log was recorded in from the log's measured
 * lambda.
 *
 *   "status"   the snapshot of the calibration once read, the progress of
 *              an analysis, "Cancelled" after a cancelled one.
 *   "limit"    the largest correction in percent (10); a change drops the
 *              current preview.
 *   "results"  analysis: "analyze" reads the "lambda" channel of the first
 *              open datalog page by page and proposes fuel[1] x mean
 *              lambda, limited; "apply" writes that proposal; "cancel"
 *              stops a running analysis and drops the preview.
 *
 * Reads run one request at a time, so the panel stays live meanwhile. */

#include "panel_spec.h"
#include "test_plugin.h"
#include "tune_link.h"

#include <stdio.h>
#include <string.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

/* Runs an analysis as a chain of asynchronous requests, where each reply handler sends the next
   one. analyze reads the fuel cell, on_cell asks for the open logs, and on_read moves from logs to
   fields to rows until propose sends the corrected value and on_proposed stores the preview. All
   state lives in the single static g. Replies to an analysis carry its task number, and current
   drops those that no longer match, so stopping an analysis needs no more than clearing g.task.
   Whatever changes text, data or preview must reach show afterwards, because that is where the
   panel link is told. */
#define MAIN_PANEL PLUGIN_ID ".main"

enum { OP_LOGS = 8, OP_FIELDS = 9, OP_ROWS = 10 };
enum { PAGE = 32, CELL = 1 };
/* Steps of one analysis, in the order on_read passes through them; g.phase tells it which request
   the reply at hand belongs to. */
enum { PHASE_LOGS, PHASE_FIELDS, PHASE_ROWS };

typedef struct Analysis {
    vl_ui_service ui;
    vl_read_service datalog;
    vl_read_service tune;
    PanelLink link;
    double limit;
    /* Value of fuel[CELL] as last read, by the snapshot or at the start of an analysis; propose
       multiplies it by the limited factor. */
    double cell;
    uint64_t task; /* the running analysis; 0 when none */
    /* Last task number given out. It only counts up, so a late reply of an earlier analysis cannot
       match a newer one. */
    uint64_t tasks;
    /* Request number filled in by the latest datalog read, which cancel hands back to the service. */
    uint64_t pending;
    int phase;
    char log[72];
    char channel[16];
    /* Index of the next record to ask for, advanced by the number of items that really arrived
       rather than by PAGE. */
    uint32_t offset;
    uint64_t count;
    double sum;
    /* Handle of the open proposal, meaningful only while previewed is set. */
    vl_handle proposal;
    int previewed;
    char status[128];
    char result[192];
    char data[256];
} Analysis;

static Analysis g;

/* Sends the complete panel state as four patches instead of the difference, so callers of
   ps_link_changed need not say what changed. P_TWO_WAY follows previewed. */
static uint32_t fill(vl_ui_patch *patches, uint32_t capacity)
{
    (void)capacity;
    uint32_t n = 0;
    patches[n++] = ps_set("status", ps_text(P_TITLE, g.status));
    patches[n++] = ps_set("results", ps_text(P_VALUE, g.result));
    patches[n++] = ps_set("results", ps_text(P_DATA, g.data));
    patches[n++] = ps_set("results", ps_bool(P_TWO_WAY, g.previewed));
    return n;
}

/* A NULL argument keeps the text already shown, so status and result can be updated separately.
   The link is notified even when both texts stay, which also publishes changes made to g.data and
   g.previewed before the call. */
static void show(const char *status, const char *result)
{
    if (status)
        snprintf(g.status, sizeof g.status, "%s", status);
    if (result)
        snprintf(g.result, sizeof g.result, "%s", result);
    ps_link_changed(&g.link);
}

static int ignored(void *user, const vl_read_reply *reply)
{
    (void)user;
    (void)reply;
    return 0;
}

/* Drops the open proposal, if any, in the program too. */
static void drop_preview(void)
{
    /* The handle is sent back only while a preview is open. The reply has nothing to add, hence
       the ignored handler. The panel is not notified here; callers do that through show. */
    if (g.previewed) {
        TuneRequest request;
        memset(&request, 0, sizeof request);
        request.op = TL_OP_DISCARD;
        request.handle = g.proposal;
        tl_send(&request, ignored, NULL);
    }
    g.previewed = 0;
    g.data[0] = 0;
}

/* Ends the running analysis, whether it succeeded, failed or was cancelled. With the task at 0,
   replies still under way are rejected by current. */
static void stop_task(const char *status, const char *result)
{
    g.task = 0;
    show(status, result);
}

/* The task number travels as the request's user pointer. A reply counts only if an analysis is
   running and it is the same one: after task 1 is replaced by task 2, a reply carrying 1 is
   dropped. */
static int current(void *user)
{
    return g.task != 0 && (uint64_t)(uintptr_t)user == g.task;
}

static int on_snapshot(void *user, const vl_read_reply *reply)
{
    (void)user;
    char text[128];
    /* The snapshot starts at index 0, so fuel[1] is items[1] and at least two items are needed.
       The total may exceed the 16 values asked for and is what the text reports as the number of
       cells. */
    if (reply->code == VL_OK && reply->item_count > CELL) {
        g.cell = reply->items[CELL].value;
        snprintf(text, sizeof text, "Current tune: %u fuel cells, fuel[1] = %g", reply->total, g.cell);
    } else {
        snprintf(text, sizeof text, "The tune could not be read (code %d)", (int)reply->code);
    }
    /* Only the status changes, so a result such as "Applied: ..." stays visible when on_applied
       refreshes the snapshot. */
    show(text, NULL);
    return 0;
}

static void snapshot(void)
{
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_READ;
    request.id = "fuel";
    request.count = 16;
    tl_send(&request, on_snapshot, NULL);
}

static int on_read(void *user, const vl_read_reply *reply);

/* Sends one datalog read for the current task. The id and channel may be NULL when the operation
   needs none: listing logs passes neither, listing fields passes the log id, and reading rows
   passes both. */
static void send_read(uint32_t op, const char *id, uint32_t offset, uint32_t count, const char *channel)
{
    vl_read_channel field = {channel, channel ? strlen(channel) : 0};
    vl_read_request read;
    memset(&read, 0, sizeof read);
    read.struct_size = sizeof read;
    read.op = op;
    read.offset = offset;
    read.count = count;
    if (id) {
        read.id = id;
        read.id_len = strlen(id);
    }
    if (channel) {
        read.channels = &field;
        read.channel_count = 1;
    }
    read.generation = tl_generation();
    /* A read that is refused at once ends the analysis here; otherwise the panel would go on
       showing it as running. */
    if (g.datalog.read(g.datalog.context, &read, on_read, (void *)(uintptr_t)g.task, &g.pending) != VL_OK)
        stop_task("The datalog could not be read", NULL);
}

static int on_proposed(void *user, const vl_read_reply *reply)
{
    if (!current(user))
        return 0;
    char result[192];
    if (reply->code != VL_OK) {
        snprintf(result, sizeof result, "The preview was refused (code %d)", (int)reply->code);
        stop_task("Analysis finished", result);
        return 0;
    }
    const double mean = g.sum / (double)g.count;
    /* The value shown is the one in the reply, not the one computed in propose, so the preview
       displays what the tune service answered with. */
    const double stored = tl_first_value(reply);
    g.proposal = reply->handle;
    g.previewed = 1;
    snprintf(g.data, sizeof g.data, "Field\tIndex\tCurrent\tProposed\nfuel\t%d\t%g\t%g", CELL, g.cell, stored);
    /* The mean is printed before limiting. With a limit of 10 and a cell of 50, a mean of 1.25
       reads "Mean lambda 1.250" next to 50 -> 55. */
    snprintf(result, sizeof result, "Mean lambda %.3f over %llu records: fuel[%d] %g -> %g", mean,
             (unsigned long long)g.count, CELL, g.cell, stored);
    /* The handle, flag and table are set before this call, since it publishes them together with
       the texts. */
    stop_task("Preview ready", result);
    return 0;
}

/* Turns the mean into a proposal. The caller must make sure g.count is not 0, as it is the divisor
   here and again in on_proposed. */
static void propose(void)
{
    const double mean = g.sum / (double)g.count;
    double factor = mean;
    /* The limit in percent bounds the factor on both sides. A limit of 10 allows 0.9 to 1.1, so a
       mean of 1.25 becomes 1.1 and a mean of 0.97 passes unchanged, turning a cell of 50 into
       48.5. */
    if (factor > 1 + g.limit / 100)
        factor = 1 + g.limit / 100;
    if (factor < 1 - g.limit / 100)
        factor = 1 - g.limit / 100;
    char text[160];
    /* A heading line is followed by one tab-separated row of table, index, current and new value.
       Seventeen significant digits carry a double through text without loss. */
    snprintf(text, sizeof text, "fuel analysis\nfuel\t%d\t%.17g\t%.17g", CELL, g.cell, g.cell * factor);
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_PROPOSE;
    request.text = text;
    if (!tl_send(&request, on_proposed, (void *)(uintptr_t)g.task))
        stop_task("The tune service is busy", NULL);
}

static void rows_arrived(const vl_read_reply *reply)
{
    for (uint32_t i = 0; i < reply->item_count; ++i) {
        g.sum += reply->items[i].value;
        ++g.count;
    }
    g.offset += reply->item_count;
    /* With 70 records the offsets requested are 0, 32 and 64, and the last page of 6 brings the
       offset to 70. An empty page also ends the reading, so a total that is never reached cannot
       cause endless requests. */
    if (reply->item_count > 0 && g.offset < reply->total) {
        send_read(OP_ROWS, g.log, g.offset, PAGE, g.channel);
        return;
    }
    /* Stops before propose would divide by zero. */
    if (g.count == 0) {
        stop_task("The datalog holds no lambda samples", NULL);
        return;
    }
    propose();
}

static int on_read(void *user, const vl_read_reply *reply)
{
    if (!current(user))
        return 0;
    if (reply->code != VL_OK) {
        char text[64];
        snprintf(text, sizeof text, "The datalog could not be read (code %d)", (int)reply->code);
        stop_task(text, NULL);
        return 0;
    }
    if (g.phase == PHASE_LOGS) {
        if (reply->item_count == 0) {
            stop_task("Open a datalog first", NULL);
            return 0;
        }
        /* The id comes with a length, so the terminator is added here. At most 71 bytes are
           copied, which leaves room for it in the 72-byte buffer. */
        const size_t n = reply->items[0].id_len < sizeof g.log - 1 ? (size_t)reply->items[0].id_len : sizeof g.log - 1;
        memcpy(g.log, reply->items[0].id, n);
        g.log[n] = 0;
        g.phase = PHASE_FIELDS;
        send_read(OP_FIELDS, g.log, 0, PAGE, NULL);
        return 0;
    }
    if (g.phase == PHASE_FIELDS) {
        uint32_t field = 0;
        /* Field names are compared by label. If several are called "lambda", the last one wins. */
        for (uint32_t i = 0; i < reply->item_count; ++i) {
            if (ps_is(reply->items[i].label, reply->items[i].label_len, "lambda"))
                field = i;
        }
        /* Rows are requested by the field's position written as decimal text, so position 3
           becomes "3". The list was read from offset 0, which makes the index in the reply the
           position in the log. */
        snprintf(g.channel, sizeof g.channel, "%u", field);
        g.phase = PHASE_ROWS;
        show("Analyzing the datalog", NULL);
        send_read(OP_ROWS, g.log, 0, PAGE, g.channel);
        return 0;
    }
    rows_arrived(reply);
    return 0;
}

static int on_cell(void *user, const vl_read_reply *reply)
{
    if (!current(user))
        return 0;
    if (reply->code != VL_OK || reply->item_count == 0) {
        stop_task("The tune could not be read", NULL);
        return 0;
    }
    /* The cell is read afresh for each analysis, so the correction starts from the present value
       rather than from an older snapshot. This request began at CELL, which is why the first value
       is the right one here. */
    g.cell = tl_first_value(reply);
    g.phase = PHASE_LOGS;
    send_read(OP_LOGS, NULL, 0, 8, NULL);
    return 0;
}

static void analyze(void)
{
    drop_preview();
    /* Counting up before use keeps the number away from 0, which means no analysis. Clicking
       "analyze" during a run simply replaces the task, and the totals below start over with it. */
    g.task = ++g.tasks;
    g.log[0] = 0;
    g.channel[0] = 0;
    g.offset = 0;
    g.count = 0;
    g.sum = 0;
    show("Analyzing", "Reading the open datalog");
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_READ;
    request.id = "fuel";
    request.offset = CELL;
    request.count = 1;
    if (!tl_send(&request, on_cell, (void *)(uintptr_t)g.task))
        stop_task("The tune service is busy", NULL);
}

static void cancel(void)
{
    /* The datalog request is cancelled only during an analysis. Without one, "cancel" just drops
       the preview and sets the texts. */
    if (g.task != 0)
        g.datalog.cancel(g.datalog.context, g.pending);
    drop_preview();
    stop_task("Cancelled", "The analysis was cancelled; nothing was written.");
}

static int on_applied(void *user, const vl_read_reply *reply)
{
    (void)user;
    char text[96];
    if (reply->code == VL_OK)
        snprintf(text, sizeof text, "Applied: fuel[%d] = %g", CELL, tl_first_value(reply));
    else
        snprintf(text, sizeof text, "Apply was refused (code %d); analyze again", (int)reply->code);
    /* The preview is used up whether the apply succeeded or was refused, so after a refusal apply
       does nothing until another analysis has produced a proposal. */
    g.previewed = 0;
    show(NULL, text);
    snapshot();
    return 0;
}

static void apply(void)
{
    /* Without a finished preview there is no valid handle to send, so the click is ignored. */
    if (!g.previewed || g.task != 0)
        return;
    TuneRequest request;
    memset(&request, 0, sizeof request);
    request.op = TL_OP_APPLY;
    request.handle = g.proposal;
    tl_send(&request, on_applied, NULL);
}

static vl_result define_main(void)
{
    /* The array has room for exactly the four nodes below and must grow with them. */
    PanelNode nodes[4];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, NULL);
    ps_node(nodes, &n, "status", "root", T_LABEL, "Reading the project's tune...");
    PanelNode *node = ps_node(nodes, &n, "limit", "root", T_NUMBER, "Largest correction (%)");
    ps_add(node, ps_number(P_MINIMUM, 0));
    ps_add(node, ps_number(P_MAXIMUM, 50));
    ps_add(node, ps_number(P_DECIMALS, 0));
    /* Must agree with the g.limit set in start, because g.limit follows the field only once a
       change event arrives. The maximum of 50 keeps the factor between 0.5 and 1.5. */
    ps_add(node, ps_number(P_VALUE, 10));
    ps_node(nodes, &n, "results", "root", T_ANALYSIS, "Lambda correction");
    return ps_define(MAIN_PANEL, "Fuel analysis", "Fuel analysis", 0, PLACE_WORKSPACE, nodes, n);
}

/* A text value is stored in the event as a pointer at byte 0 and a 32-bit length at byte 8.
   Copying the two out avoids alignment and aliasing trouble with the raw bytes. */
static int text_is(const vl_ui_event *event, const char *expected)
{
    if (event->value_type != VL_VALUE_TEXT)
        return 0;
    const char *text = NULL;
    uint32_t length = 0;
    memcpy(&text, event->value, sizeof text);
    memcpy(&length, event->value + 8, sizeof length);
    return ps_is(text, length, expected);
}

static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    /* The link sees the event before the handlers below, which may call ps_link_changed on it. */
    ps_link_event(&g.link, event, MAIN_PANEL);
    if (event->type == 4) {
        snapshot();
    } else if (event->type == 3 && ps_is(event->node, event->node_len, "limit")
               && event->value_type == VL_VALUE_NUMBER) {
        memcpy(&g.limit, event->value, sizeof g.limit);
        /* Taken before drop_preview and the task reset, which clear what it tests. It keeps the
           "analyze again" text away when there was nothing to invalidate. */
        const int had = g.previewed || g.task != 0;
        drop_preview();
        g.task = 0;
        if (had)
            show("Limit changed", "The limit changed; analyze again.");
    } else if (event->type == 3 && ps_is(event->node, event->node_len, "results")) {
        if (text_is(event, "analyze"))
            analyze();
        else if (text_is(event, "cancel"))
            cancel();
        else if (text_is(event, "apply"))
            apply();
    }
    return 0;
}

static int on_project(void *user, const vl_read_reply *reply)
{
    (void)user;
    tl_project_event(reply);
    return 0;
}

/* Fetches the services before listening on them, then prepares the helpers and the starting texts
   before defining the panel. The instance is handed out only when all of it succeeded. */
static vl_result start(const vl_host_api *host, void **instance)
{
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g.ui, sizeof g.ui, NULL) != VL_OK
        || host->get_service(host->context, VL_SERVICE_DATALOG, VL_SERVICE_VERSION, &g.datalog, sizeof g.datalog,
                             NULL) != VL_OK
        || host->get_service(host->context, VL_SERVICE_TUNE, VL_SERVICE_VERSION, &g.tune, sizeof g.tune, NULL)
               != VL_OK
        || g.ui.listen(g.ui.context, on_ui_event, NULL) != VL_OK
        || g.tune.listen(g.tune.context, on_project, NULL) != VL_OK)
        return VL_ERROR_STATE;
    ps_begin(&g.ui);
    tl_begin(&g.tune);
    g.link.fill = fill;
    g.limit = 10;
    snprintf(g.status, sizeof g.status, "Reading the project's tune...");
    snprintf(g.result, sizeof g.result, "Open a datalog and click Analyze.");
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
                           VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | VL_CAP_JOBS | VL_CAP_PROJECT_READ
                               | VL_CAP_CHANNELS_READ | VL_CAP_DATALOG_READ | VL_CAP_TUNE_READ | VL_CAP_TUNE_PROPOSE
                               | VL_CAP_TUNE_APPLY | VL_CAP_TUNE_BURN,
                           start, stop, on_event);
}
