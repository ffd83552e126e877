/*
 * Small helpers for test plug-ins, tied together by one host pointer kept in a static. tp_begin
 * has to run before any logging helper, because tp_say follows that pointer without a check.
 */
#include "test_plugin.h"

#include <stdio.h>
#include <string.h>

static const vl_host_api *g_host;

void tp_begin(const vl_host_api *host)
{
    g_host = host;
}

void tp_say(const char *text)
{
    g_host->log(g_host->context, 1, text, strlen(text));
}

void tp_say_code(const char *what, int code)
{
    char line[96];
    snprintf(line, sizeof line, "%s code=%d", what, code);
    tp_say(line);
}

size_t tp_event_text(const vl_event *event, char *text, size_t size)
{
    /* Needs a size of at least 1. With size 8 and a 20-byte event, 7 bytes are copied and text[7]
       takes the zero. */
    const size_t n = event->text_len < size - 1 ? (size_t)event->text_len : size - 1;
    memcpy(text, event->text, n);
    text[n] = 0;
    return n;
}

void tp_options(vl_async_options *options, vl_async_fn complete)
{
    memset(options, 0, sizeof *options);
    options->struct_size = sizeof *options;
    options->timeout_ms = 3000;
    options->complete = complete;
}

void tp_on_define(void *user, const vl_async_result *result)
{
    (void)user;
    tp_say_code("define", (int)result->code);
}

vl_result tp_answer_query(const vl_host_info *host, vl_plugin_table *table, const char *id, vl_capability capabilities,
                          vl_start_fn start, vl_stop_fn stop, vl_on_event_fn on_event)
{
    /* The major ABI is the upper half: 0x00010002 shifts to 1 and passes, 0x00020000 gives 2 and
       is refused. */
    if (host->struct_size < sizeof(vl_host_info) || host->abi_version >> 16 != 1)
        return VL_ERROR_ABI;
    table->abi_version = 0x00010001u;
    table->capabilities = capabilities;
    table->id = id;
    table->id_len = strlen(id);
    table->start = start;
    table->stop = stop;
    table->on_event = on_event;
    return VL_OK;
}
