/* Test plug-ins that break one rule each, chosen at build time:
 *   BAD_ABI       the table claims ABI 1.2
 *   BAD_ID        the table's id differs from the manifest's by one character
 *   NO_ON_EVENT   "events" is granted but on_event is null
 *   START_FAILS   start asks for a service it was not granted, then fails
 *   STUCK_JOB     on the event "job" starts a job that ignores cancellation */

#include <velmora/plugin.h>

#include <string.h>
#include <time.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

static int g_instance;
static const vl_host_api *g_host;

static vl_result start(const vl_host_api *host, void **instance)
{
    g_host = host;
#ifdef START_FAILS
    vl_jobs_service jobs;
    if (host->get_service(host->context, VL_SERVICE_JOBS, VL_SERVICE_VERSION, &jobs, sizeof jobs, NULL) != VL_OK)
        return VL_ERROR_CAPABILITY;
#endif
    *instance = &g_instance;
    return VL_OK;
}

static vl_result stop(void *instance)
{
    (void)instance;
    return VL_OK;
}

#ifdef STUCK_JOB
static vl_result stuck(void *user, const vl_job_control *control, vl_job_output *output)
{
    (void)user;
    (void)control;
    (void)output;
    const struct timespec pause = {0, 10000000};
    for (;;)
        nanosleep(&pause, NULL);
    return VL_OK;
}

static void ignore(void *user, const vl_async_result *result)
{
    (void)user;
    (void)result;
}
#endif

static vl_result on_event(void *instance, const vl_event *event)
{
    (void)instance;
    (void)event;
#ifdef STUCK_JOB
    vl_jobs_service jobs;
    vl_result r = g_host->get_service(g_host->context, VL_SERVICE_JOBS, VL_SERVICE_VERSION, &jobs, sizeof jobs, NULL);
    if (r != VL_OK)
        return r;
    vl_async_options options;
    memset(&options, 0, sizeof options);
    options.struct_size = sizeof options;
    options.timeout_ms = 3000;
    options.complete = ignore;
    vl_handle handle;
    return jobs.submit(jobs.context, stuck, NULL, &options, &handle);
#else
    return VL_OK;
#endif
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    (void)host;
#ifdef BAD_ABI
    table->abi_version = 0x00010002u;
#else
    table->abi_version = 0x00010000u;
#endif
#ifdef BAD_ID
    static const char id[] = PLUGIN_ID "x";
#else
    static const char id[] = PLUGIN_ID;
#endif
    table->id = id;
    table->id_len = sizeof id - 1;
    table->start = start;
    table->stop = stop;
#ifndef NO_ON_EVENT
    table->on_event = on_event;
#else
    (void)on_event;
#endif
    return VL_OK;
}
