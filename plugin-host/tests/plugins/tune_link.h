/* What the tune example plug-ins share to talk to the program's tune
 * service: the project generation, tune schema and definition identity that
 * every change must carry, learned from the service's own replies, and one
 * call per request. Every request first refreshes that context with a
 * one-item catalogue read, so a reopened project or a new definition never
 * leaves the plug-in sending stale requests. */

#ifndef VL_TUNE_LINK_H
#define VL_TUNE_LINK_H

#include <velmora/plugin.h>

enum {
    TL_OP_LIST = 20,
    TL_OP_READ = 21,
    TL_OP_PROPOSE = 22,
    TL_OP_APPLY = 23,
    TL_OP_DISCARD = 28
};

typedef struct TuneRequest {
    uint32_t op;
    const char *id;       /* field or table id; may be null */
    const char *text;     /* proposal text; may be null */
    vl_handle handle;     /* slot 0: none */
    uint32_t offset;
    uint32_t count;
} TuneRequest;

/* Keeps the tune service; call first in `start`. */
void tl_begin(const vl_read_service *tune);
/* Takes the generation of a project event of any read service's listener. */
void tl_project_event(const vl_read_reply *reply);
/* Refreshes the context, then sends the request; `complete` receives its
 * reply (or the failed refresh's). False when nothing could be sent. */
int tl_send(const TuneRequest *request, vl_read_fn complete, void *user);
/* The project generation last learned, for the other read services. */
uint64_t tl_generation(void);
/* The value of a reply's first item; 0 when it has none. */
double tl_first_value(const vl_read_reply *reply);

#endif
