/* Test plug-in "background": as soon as it has started it sums 1..10 in a
 * background job and logs "background sum=<n>" when the job completes. It
 * does nothing else, so it stays Ready while other workers misbehave. */

#include <velmora/plugin.h>

#include <stdio.h>
#include <string.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

static const char kId[] = PLUGIN_ID;

typedef struct Background {
    const vl_host_api *host;
    vl_jobs_service jobs;
    int sum;
} Background;

static Background g_background;

static void say(const char *text)
{
    g_background.host->log(g_background.host->context, 1, text, strlen(text));
}

static vl_result sum_job(void *user, const vl_job_control *control, vl_job_output *output)
{
    (void)control;
    (void)output;
    Background *self = (Background *)user;
    int sum = 0;
    for (int i = 1; i <= 10; ++i)
        sum += i;
    self->sum = sum;
    return VL_OK;
}

static void on_job(void *user, const vl_async_result *result)
{
    Background *self = (Background *)user;
    char line[64];
    if (result->code == VL_OK)
        snprintf(line, sizeof line, "background sum=%d", self->sum);
    else
        snprintf(line, sizeof line, "background job failed code=%d", (int)result->code);
    say(line);
}

static vl_result start(const vl_host_api *host, void **instance)
{
    g_background.host = host;
    g_background.sum = 0;
    if (host->get_service(host->context, VL_SERVICE_JOBS, VL_SERVICE_VERSION, &g_background.jobs,
                          sizeof g_background.jobs, NULL) != VL_OK)
        return VL_ERROR_STATE;
    vl_async_options options;
    memset(&options, 0, sizeof options);
    options.struct_size = sizeof options;
    options.timeout_ms = 3000;
    options.user = &g_background;
    options.complete = on_job;
    vl_handle handle;
    const vl_result r = g_background.jobs.submit(g_background.jobs.context, sum_job, &g_background, &options, &handle);
    if (r != VL_OK)
        return r;
    *instance = &g_background;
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
    if (host->struct_size < sizeof(vl_host_info) || host->abi_version >> 16 != 1)
        return VL_ERROR_ABI;
    table->abi_version = 0x00010001u;
    table->capabilities = VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_JOBS;
    table->id = kId;
    table->id_len = sizeof kId - 1;
    table->start = start;
    table->stop = stop;
    table->on_event = on_event;
    return VL_OK;
}
