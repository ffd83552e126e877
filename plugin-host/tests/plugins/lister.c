/* Test plug-in "lister": on the event "list" it pages through the tune
 * catalogue (read op 20, 32 items a page) and logs "listed <n>" with the
 * number of items it received, or "list failed <code>". */

#include <velmora/plugin.h>

#include <stdio.h>
#include <string.h>

/* Pages through a list with one request under way at a time: on_event resets the count and asks
   for the first page, and on_page asks for each following page from inside the reply to the one
   before. The running total in g_lister links the replies together and is logged once the last
   page is in. */
static const char kId[] = "dev.velmora.lister";

typedef struct Lister {
    const vl_host_api *host;
    vl_read_service tune;
    uint32_t received;
} Lister;

static Lister g_lister;

static void say(const char *text)
{
    g_lister.host->log(g_lister.host->context, 1, text, strlen(text));
}

/* Declared ahead because request_page and on_page refer to each other. */
static int on_page(void *user, const vl_read_reply *reply);

static vl_result request_page(uint32_t offset)
{
    vl_read_request request;
    memset(&request, 0, sizeof request);
    request.struct_size = sizeof request;
    request.op = 20;
    request.offset = offset;
    request.count = 32;
    uint64_t number = 0;
    return g_lister.tune.read(g_lister.tune.context, &request, on_page, NULL, &number);
}

static int on_page(void *user, const vl_read_reply *reply)
{
    (void)user;
    char line[64];
    if (reply->code != VL_OK) {
        snprintf(line, sizeof line, "list failed %d", (int)reply->code);
        say(line);
        return 0;
    }
    g_lister.received += reply->item_count;
    /* The next offset is derived from the reply, so short pages are handled too. For 70 items it
       becomes 32, 64 and then 70, which ends the run with "listed 70". An empty page also ends it,
       which prevents asking for the same offset forever. */
    const uint32_t next = reply->offset + reply->item_count;
    if (reply->item_count > 0 && next < reply->total) {
        const vl_result r = request_page(next);
        if (r != VL_OK) {
            snprintf(line, sizeof line, "list failed %d", (int)r);
            say(line);
        }
        return 0;
    }
    snprintf(line, sizeof line, "listed %u", g_lister.received);
    say(line);
    return 0;
}

static vl_result start(const vl_host_api *host, void **instance)
{
    g_lister.host = host;
    if (host->get_service(host->context, VL_SERVICE_TUNE, VL_SERVICE_VERSION, &g_lister.tune, sizeof g_lister.tune,
                          NULL) != VL_OK)
        return VL_ERROR_STATE;
    *instance = &g_lister;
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
    if (event->text_len == 4 && memcmp(event->text, "list", 4) == 0) {
        g_lister.received = 0;
        /* A refusal of the first page goes back to the host as the event's result; a refusal of a
           later page has no caller to return to and is logged in on_page. */
        return request_page(0);
    }
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    /* The size is tested before the version is read. The upper 16 bits hold the major version, so
       0x00010001 gives 1 and any minor version is accepted. */
    if (host->struct_size < sizeof(vl_host_info) || host->abi_version >> 16 != 1)
        return VL_ERROR_ABI;
    table->abi_version = 0x00010001u;
    table->capabilities = VL_CAP_LOG | VL_CAP_EVENTS;
    table->id = kId;
    /* sizeof counts the terminating zero, which is not part of the id: 19 - 1 = 18. */
    table->id_len = sizeof kId - 1;
    table->start = start;
    table->stop = stop;
    table->on_event = on_event;
    return VL_OK;
}
