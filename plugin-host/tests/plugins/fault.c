/* Test plug-in "fault": on the text event "hang" it blocks its worker's
 * dispatcher for good and never answers, so that the program's supervision
 * has to end the worker. Every other event is answered at once; a new
 * worker starts clean and does nothing on its own. */

#include <velmora/plugin.h>

#include <string.h>
#include <unistd.h>

#ifndef PLUGIN_ID
#error PLUGIN_ID names the manifest id
#endif

static const char kId[] = PLUGIN_ID;
static int g_instance;

static vl_result start(const vl_host_api *host, void **instance)
{
    (void)host;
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
    if (event->text_len == 4 && memcmp(event->text, "hang", 4) == 0) {
        for (;;)
            pause();
    }
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    if (host->struct_size < sizeof(vl_host_info) || host->abi_version >> 16 != 1)
        return VL_ERROR_ABI;
    table->abi_version = 0x00010001u;
    table->capabilities = VL_CAP_LOG | VL_CAP_EVENTS;
    table->id = kId;
    table->id_len = sizeof kId - 1;
    table->start = start;
    table->stop = stop;
    table->on_event = on_event;
    return VL_OK;
}
