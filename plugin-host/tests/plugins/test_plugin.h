/* What the echo and panel test plug-ins share: the host's log, the text of
 * an event, the options of an asynchronous call, a completion that logs
 * "define code=<n>", and the answer to the host's query. */

#ifndef VL_TEST_PLUGIN_H
#define VL_TEST_PLUGIN_H

#include <velmora/plugin.h>

#include <stddef.h>

/* Keeps the host the plug-in was started with; call first in `start`. */
void tp_begin(const vl_host_api *host);
/* One log line at level 1. */
void tp_say(const char *text);
/* Logs "<what> code=<code>". */
void tp_say_code(const char *what, int code);
/* The event's text, cut to fit, with a terminating zero; its length. */
size_t tp_event_text(const vl_event *event, char *text, size_t size);
/* Options of an asynchronous call: 3 s time-out and the given completion. */
void tp_options(vl_async_options *options, vl_async_fn complete);
/* A completion that logs "define code=<n>". */
void tp_on_define(void *user, const vl_async_result *result);
/* Fills the plug-in table for ABI 1.1; refuses a host of another major ABI. */
vl_result tp_answer_query(const vl_host_info *host, vl_plugin_table *table, const char *id, vl_capability capabilities,
                          vl_start_fn start, vl_stop_fn stop, vl_on_event_fn on_event);

#endif
