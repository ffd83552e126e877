/* Test plug-in "log-analyzer": one workspace panel over the datalogs open in
 * the program. "log" lists the open logs and "channel" the first log's
 * fields; "refresh" reads the lists again. "compare" reads the chosen
 * channel of every open log and puts one line per log into the data of
 * "result": count, mean, minimum and maximum, tab-separated, six decimals;
 * "status" then says "Analysis complete". "analyze" reads the chosen log the
 * same way and "cancel" stops that ("Cancelled"). Reads go page by page, one
 * request at a time, so the panel stays live while they run. */

#include "panel_spec.h"
#include "test_plugin.h"

#include <stdio.h>
#include <string.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

#define MAIN_PANEL PLUGIN_ID ".main"

enum { OP_LIST = 8, OP_FIELDS = 9, OP_ROWS = 10 };
/* MAX_LOGS sizes the per-log arrays and is also the count asked for in the list read. PAGE is the
   count asked for in a field or row read. */
enum { MAX_LOGS = 8, PAGE = 32 };
/* TASK_NONE is zero, so the static state starts with no task running. */
enum { TASK_NONE, TASK_COMPARE, TASK_ANALYZE };

typedef struct Stats {
    uint64_t count;
    double sum;
    double minimum;
    double maximum;
} Stats;

typedef struct Analyzer {
    vl_ui_service ui;
    vl_read_service datalog;
    PanelLink link;
    uint64_t generation;
    char ids[MAX_LOGS][72];
    char labels[MAX_LOGS][72];
    int logs;
    /* Holds the worst case exactly: 8 labels of 71 bytes, 7 newlines and the terminator make 576
       bytes, which is 8 * 72. Labels longer than 71 bytes are cut by copy_text before they are
       joined. */
    char log_options[MAX_LOGS * 72];
    char channel_options[1024];
    int channel;
    int log;
    int task;
    int current;
    uint32_t offset;
    /* Number of the latest read, written by send_read; the cancel button hands it back to the
       service. */
    uint64_t pending;
    Stats stats[MAX_LOGS];
    char status[32];
    char result[1024];
} Analyzer;

static Analyzer g;

/* Called by ps_link_changed with room for 16 patches; the 8 written here fit. The text patches
   carry pointers into g, not copies of the text, so these buffers have to stay in static storage. */
static uint32_t fill(vl_ui_patch *patches, uint32_t capacity)
{
    (void)capacity;
    uint32_t n = 0;
    patches[n++] = ps_set("log", ps_number(P_VALUE, 0));
    patches[n++] = ps_set("log", ps_text(P_OPTIONS, g.log_options));
    /* The index follows the options it refers to, and -1 stands for no choice when the list is
       empty. The channel patches below keep the same order. */
    patches[n++] = ps_set("log", ps_number(P_VALUE, g.logs > 0 ? g.log : -1));
    patches[n++] = ps_set("channel", ps_number(P_VALUE, 0));
    patches[n++] = ps_set("channel", ps_text(P_OPTIONS, g.channel_options));
    patches[n++] = ps_set("channel", ps_number(P_VALUE, g.channel_options[0] ? g.channel : -1));
    patches[n++] = ps_set("status", ps_text(P_TITLE, g.status));
    patches[n++] = ps_set("result", ps_text(P_DATA, g.result));
    return n;
}

static int on_read(void *user, const vl_read_reply *reply);

/* Sends one request tagged with the newest project generation. The channel is named by its index
   as decimal text, so field 3 is asked for as "3". The id may be null, as in the list read, and is
   then left zeroed. */
static void send_read(uint32_t op, const char *id, uint32_t offset, uint32_t count, int with_channel)
{
    char field[16];
    snprintf(field, sizeof field, "%d", g.channel);
    vl_read_channel channel = {field, strlen(field)};
    vl_read_request read;
    memset(&read, 0, sizeof read);
    read.struct_size = sizeof read;
    read.op = op;
    read.generation = g.generation;
    read.offset = offset;
    read.count = count;
    if (id) {
        read.id = id;
        read.id_len = strlen(id);
    }
    if (with_channel) {
        read.channels = &channel;
        read.channel_count = 1;
    }
    /* The operation travels as the user pointer, which is how on_read tells the replies apart. Its
       values must stay non-zero, because zero marks what comes through the listener. */
    g.datalog.read(g.datalog.context, &read, on_read, (void *)(uintptr_t)op, &g.pending);
}

/* Besides storing the text this may patch the panel at once, so change other displayed state, such
   as g.result, before calling it. */
static void set_status(const char *text)
{
    snprintf(g.status, sizeof g.status, "%s", text);
    ps_link_changed(&g.link);
}

static void read_next_page(void)
{
    send_read(OP_ROWS, g.ids[g.current], g.offset, PAGE, 1);
}

/* Clears the log's statistics before its first page, since rows_arrived adds to whatever is there
   and a second run would otherwise count the old rows again. */
static void start_log(int index)
{
    g.current = index;
    g.offset = 0;
    memset(&g.stats[index], 0, sizeof g.stats[index]);
    read_next_page();
}

/* Writes the rows of a comparison; after an analysis the loop does not run and the result is left
   empty. Values 1, 2 and 6 in a log give the line "3", "3.000000", "1.000000", "6.000000", joined
   by tabs. */
static void finish_task(void)
{
    char *out = g.result;
    size_t room = sizeof g.result;
    out[0] = 0;
    for (int i = 0; i < g.logs && g.task == TASK_COMPARE; ++i) {
        const Stats *s = &g.stats[i];
        /* A log without rows has a count of 0; it gets mean 0 instead of a division by zero, and
           its zeroed minimum and maximum. */
        const double mean = s->count ? s->sum / (double)s->count : 0;
        const int written = snprintf(out, room, "%s%llu\t%.6f\t%.6f\t%.6f", i ? "\n" : "",
                                     (unsigned long long)s->count, mean, s->minimum, s->maximum);
        if (written < 0 || (size_t)written >= room)
            break;
        out += written;
        room -= (size_t)written;
    }
    /* Cleared after the loop, whose condition still needs the task kind. */
    g.task = TASK_NONE;
    set_status("Analysis complete");
}

/* Adds one page to the current log and decides what comes next: another page, the next log or the
   end. A reply that arrives while no task is running, for example after a cancel, is dropped by
   the first test. */
static void rows_arrived(const vl_read_reply *reply)
{
    if (g.task == TASK_NONE)
        return;
    if (reply->code != VL_OK) {
        g.task = TASK_NONE;
        set_status("Read failed");
        return;
    }
    Stats *s = &g.stats[g.current];
    for (uint32_t i = 0; i < reply->item_count; ++i) {
        const double value = reply->items[i].value;
        /* The first value is taken as it is. Compared with the zeroed minimum, a log holding 5 and
           7 would report 0. */
        if (s->count == 0 || value < s->minimum)
            s->minimum = value;
        if (s->count == 0 || value > s->maximum)
            s->maximum = value;
        s->sum += value;
        ++s->count;
    }
    g.offset += reply->item_count;
    /* With 70 rows the pages hold 32, 32 and 6, the offset goes to 32, 64 and 70, and the last
       test fails. An empty page also ends the log, since asking again at an unchanged offset could
       go on forever. */
    if (reply->item_count > 0 && g.offset < reply->total) {
        read_next_page();
        return;
    }
    /* A comparison walks the logs in list order, and the next one starts after the last page of
       the current one. */
    if (g.task == TASK_COMPARE && g.current + 1 < g.logs) {
        start_log(g.current + 1);
        return;
    }
    finish_task();
}

/* Copies at most size - 1 bytes and terminates them, because the source comes with a length. The
   size must be at least 1, or size - 1 would wrap around. */
static void copy_text(char *target, size_t size, const char *text, uint64_t length)
{
    const size_t n = length < size - 1 ? (size_t)length : size - 1;
    memcpy(target, text, n);
    target[n] = 0;
}

static int on_read(void *user, const vl_read_reply *reply)
{
    const uintptr_t op = (uintptr_t)user;
    /* Zero is the user value given to listen in start. Event 1 brings the project generation that
       later reads must carry. */
    if (op == 0) {
        if (reply->event == 1)
            g.generation = reply->generation;
        return 0;
    }
    if (op == OP_LIST) {
        g.logs = 0;
        g.log_options[0] = 0;
        for (uint32_t i = 0; reply->code == VL_OK && i < reply->item_count && i < MAX_LOGS; ++i) {
            copy_text(g.ids[i], sizeof g.ids[i], reply->items[i].id, reply->items[i].id_len);
            copy_text(g.labels[i], sizeof g.labels[i], reply->items[i].label, reply->items[i].label_len);
            if (i > 0)
                strcat(g.log_options, "\n");
            strcat(g.log_options, g.labels[i]);
            ++g.logs;
        }
        /* The choice is kept as an index; one beyond the new list falls back to the first log. */
        if (g.log >= g.logs)
            g.log = 0;
        /* The channel list depends on the first log's id, so its read can go out only after the
           list has arrived. */
        if (g.logs > 0)
            send_read(OP_FIELDS, g.ids[0], 0, PAGE, 0);
        ps_link_changed(&g.link);
    } else if (op == OP_FIELDS) {
        g.channel_options[0] = 0;
        size_t used = 0;
        for (uint32_t i = 0; reply->code == VL_OK && i < reply->item_count; ++i) {
            /* Two bytes are reserved for the newline and the terminator. With 1000 bytes used, a
               label of 21 bytes still fits and one of 22 ends the list. */
            if (used + reply->items[i].label_len + 2 >= sizeof g.channel_options)
                break;
            if (i > 0)
                g.channel_options[used++] = '\n';
            memcpy(g.channel_options + used, reply->items[i].label, reply->items[i].label_len);
            used += reply->items[i].label_len;
            g.channel_options[used] = 0;
        }
        ps_link_changed(&g.link);
    } else if (op == OP_ROWS) {
        rows_arrived(reply);
    }
    return 0;
}

static void refresh(void)
{
    send_read(OP_LIST, NULL, 0, MAX_LOGS, 0);
}

/* The nine nodes fill the array exactly, so another node needs a larger array. */
static vl_result define_main(void)
{
    PanelNode nodes[9];
    uint32_t n = 0;
    ps_node(nodes, &n, "root", "", T_COLUMN, "Log analyzer");
    PanelNode *node = ps_node(nodes, &n, "log", "root", T_SELECT, "Log");
    ps_add(node, ps_number(P_VALUE, -1));
    node = ps_node(nodes, &n, "channel", "root", T_SELECT, "Channel");
    ps_add(node, ps_number(P_VALUE, -1));
    ps_node(nodes, &n, "refresh", "root", T_BUTTON, "Refresh");
    ps_node(nodes, &n, "compare", "root", T_BUTTON, "Compare open logs");
    ps_node(nodes, &n, "analyze", "root", T_BUTTON, "Analyze log");
    ps_node(nodes, &n, "cancel", "root", T_BUTTON, "Cancel");
    ps_node(nodes, &n, "status", "root", T_LABEL, "Idle");
    node = ps_node(nodes, &n, "result", "root", T_TABLE, "Result");
    /* The column names must keep the order in which finish_task prints its fields. */
    ps_add(node, ps_text(P_OPTIONS, "Count\nMean\nMinimum\nMaximum"));
    ps_add(node, ps_number(P_VALUE, -1));
    return ps_define(MAIN_PANEL, "Log analyzer", "Log analyzer", 0, PLACE_WORKSPACE, nodes, n);
}

static int on_ui_event(void *user, const vl_ui_event *event)
{
    (void)user;
    /* Runs first so that the link knows the new handle and revision before the branches below
       change state and patch the panel. */
    ps_link_event(&g.link, event, MAIN_PANEL);
    double index = -1;
    if (event->value_type == VL_VALUE_NUMBER)
        memcpy(&index, event->value, sizeof index);
    /* Type 4 is the event on which ps_link_event marks the panel open, so opening the panel loads
       the lists just as the button does. */
    if (event->type == 4 || (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "refresh"))) {
        refresh();
    } else if (event->type == VL_UI_SELECTED && ps_is(event->node, event->node_len, "channel") && index >= 0) {
        g.channel = (int)index;
    } else if (event->type == VL_UI_SELECTED && ps_is(event->node, event->node_len, "log") && index >= 0) {
        g.log = (int)index;
    } else if (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "compare") && g.logs > 0) {
        /* The status is set before the first read; set afterwards, it could overwrite the status
           of a read that was answered at once. */
        g.task = TASK_COMPARE;
        set_status("Comparing");
        start_log(0);
    } else if (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "analyze") && g.log < g.logs) {
        g.task = TASK_ANALYZE;
        set_status("Analyzing");
        start_log(g.log);
    } else if (event->type == VL_UI_CLICKED && ps_is(event->node, event->node_len, "cancel")) {
        if (g.task != TASK_NONE)
            g.datalog.cancel(g.datalog.context, g.pending);
        g.task = TASK_NONE;
        set_status("Cancelled");
    }
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    tp_begin(host);
    /* The tests run left to right and stop at the first failure, so listen is called only on a
       service table that has been filled. */
    if (host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g.ui, sizeof g.ui, NULL) != VL_OK
        || host->get_service(host->context, VL_SERVICE_DATALOG, VL_SERVICE_VERSION, &g.datalog, sizeof g.datalog,
                             NULL) != VL_OK
        || g.ui.listen(g.ui.context, on_ui_event, NULL) != VL_OK
        || g.datalog.listen(g.datalog.context, on_read, NULL) != VL_OK)
        return VL_ERROR_STATE;
    /* ps_define calls through the service stored here, and the link calls fill as soon as the
       panel opens, so both are set before the panel is defined. */
    ps_begin(&g.ui);
    g.link.fill = fill;
    snprintf(g.status, sizeof g.status, "Idle");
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

/* Program events are accepted and ignored; the work is driven by panel events and read replies. */
static vl_result on_event(void *instance, const vl_event *event)
{
    (void)instance;
    (void)event;
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, PLUGIN_ID,
                           VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | VL_CAP_PROJECT_READ | VL_CAP_DATALOG_READ
                               | VL_CAP_JOBS,
                           start, stop, on_event);
}
