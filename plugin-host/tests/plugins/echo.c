/* Test plug-in "echo": logs, answers events, and on request exercises the
 * read, UI and jobs services. Event texts it understands:
 *   "read"      one project read; the completion logs "read code=<n>"
 *   "ui"        defines a panel; the completion logs "define code=<n>"
 *   "job"       one job writing "done"; the completion logs "job code=<n> bytes=<k>"
 *   "jobs:<n>"  n jobs that wait for cancellation
 *   "fail"      answers the event with result 12
 * Every other text is logged back as "echo: <text>". */

#include "test_plugin.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

/* Turns the text of each event into one service call or one log line. start() fetches three
   service tables into g_echo, and on_event() compares the text with the known commands and calls
   the matching service. Those calls only start the work: on_event() returns whether the request
   was accepted, and the outcome is logged later by a completion callback. */
static const char kId[] = "dev.velmora.echo";

typedef struct Echo {
    vl_read_service project;
    vl_ui_service ui;
    vl_jobs_service jobs;
} Echo;

/* Filled once in start(); on_event() and submit() rely on all three tables being there, which
   holds because start() fails if one is refused. */
static Echo g_echo;

static int on_read(void *user, const vl_read_reply *reply)
{
    (void)user;
    tp_say_code("read", (int)reply->code);
    return 0;
}

/* Completion shared by both kinds of job. The output's length lies at offset 8 of the value and is
   copied out with memcpy, as the value is raw bytes. */
static void on_job(void *user, const vl_async_result *result)
{
    (void)user;
    unsigned int length = 0;
    memcpy(&length, result->value + 8, sizeof length);
    char line[64];
    snprintf(line, sizeof line, "job code=%d bytes=%u", (int)result->code, length);
    tp_say(line);
}

static vl_result quick_job(void *user, const vl_job_control *control, vl_job_output *output)
{
    (void)user;
    (void)control;
    /* Four bytes without a terminating zero; the length alone tells where the output ends, and
       on_job() logs it as bytes=4. */
    memcpy(output->data, "done", 4);
    output->length = 4;
    return VL_OK;
}

/* Runs until the host cancels it. It sleeps 1 ms between checks, so it notices a cancellation soon
   without keeping a processor busy, and it still returns VL_OK. */
static vl_result waiting_job(void *user, const vl_job_control *control, vl_job_output *output)
{
    (void)user;
    (void)output;
    const struct timespec pause = {0, 1000000};
    while (!control->is_cancelled(control->context))
        nanosleep(&pause, NULL);
    return VL_OK;
}

static vl_result submit(vl_job_fn fn)
{
    vl_async_options options;
    tp_options(&options, on_job);
    /* The handle is dropped, so the plug-in cannot cancel its own jobs later; cancellation has to
       come from the host. */
    vl_handle handle;
    return g_echo.jobs.submit(g_echo.jobs.context, fn, NULL, &options, &handle);
}

static vl_result start(const vl_host_api *host, void **instance)
{
    tp_begin(host);
    if (host->get_service(host->context, VL_SERVICE_PROJECT, VL_SERVICE_VERSION, &g_echo.project,
                          sizeof g_echo.project, NULL) != VL_OK
        || host->get_service(host->context, VL_SERVICE_UI, VL_SERVICE_VERSION, &g_echo.ui, sizeof g_echo.ui, NULL)
            != VL_OK
        || host->get_service(host->context, VL_SERVICE_JOBS, VL_SERVICE_VERSION, &g_echo.jobs, sizeof g_echo.jobs,
                             NULL) != VL_OK)
        return VL_ERROR_STATE;
    tp_say("echo started");
    *instance = &g_echo;
    return VL_OK;
}

static vl_result stop(void *instance)
{
    (void)instance;
    tp_say("echo stopped");
    return VL_OK;
}

static vl_result on_event(void *instance, const vl_event *event)
{
    (void)instance;
    /* tp_event_text() copies the event's text here as a C string, which the strcmp() calls below
       need. */
    char text[4200];
    tp_event_text(event, text, sizeof text);
    if (strcmp(text, "read") == 0) {
        vl_read_request request;
        memset(&request, 0, sizeof request);
        request.struct_size = sizeof request;
        request.op = 1;
        /* The call wants a place for the request's number, but nothing here uses it. */
        uint64_t number = 0;
        return g_echo.project.read(g_echo.project.context, &request, on_read, NULL, &number);
    }
    if (strcmp(text, "ui") == 0) {
        /* The smallest panel possible here: a single root node. The literal lengths, 4 for "root"
           and 4 for "Echo", must change along with their strings. */
        vl_ui_node node;
        memset(&node, 0, sizeof node);
        node.struct_size = sizeof node;
        node.type = 1;
        node.id = "root";
        node.id_len = 4;
        vl_ui_panel panel;
        memset(&panel, 0, sizeof panel);
        panel.struct_size = sizeof panel;
        panel.id = "dev.velmora.echo.main";
        panel.id_len = strlen(panel.id);
        panel.title = "Echo";
        panel.title_len = 4;
        panel.placements = 1;
        panel.nodes = &node;
        panel.node_count = 1;
        vl_async_options options;
        tp_options(&options, tp_on_define);
        return g_echo.ui.define(g_echo.ui.context, &panel, &options);
    }
    if (strcmp(text, "job") == 0)
        return submit(quick_job);
    /* "job" was compared as a whole above, so "jobs:3" gets past it and lands here. */
    if (strncmp(text, "jobs:", 5) == 0) {
        /* Stays 0 if no number follows the colon, so "jobs:x" starts nothing and still answers
           VL_OK. */
        int count = 0;
        sscanf(text + 5, "%d", &count);
        for (int i = 0; i < count; ++i) {
            /* The first refusal ends the loop and becomes the event's result; jobs submitted
               before it go on waiting. */
            const vl_result r = submit(waiting_job);
            if (r != VL_OK)
                return r;
        }
        return VL_OK;
    }
    if (strcmp(text, "fail") == 0)
        return VL_ERROR_CONFLICT;
    /* Leaves room for the six characters of "echo: " in front of the longest text the buffer above
       can hold. */
    char line[4300];
    snprintf(line, sizeof line, "echo: %s", text);
    tp_say(line);
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    return tp_answer_query(host, table, kId, VL_CAP_LOG | VL_CAP_EVENTS, start, stop, on_event);
}
