/*
 * Sends each tune request in two steps. tl_send parks the caller's request in a free slot and
 * issues a one-item list read; the reply to that read updates the shared generation, schema and
 * digest, and only then is the parked request sent with them. tl_begin has to come first, since
 * every read goes through the service table it copies.
 */
#include "tune_link.h"

#include <string.h>

enum { MAX_PENDING = 8 };

typedef struct Pending {
    int used;
    TuneRequest request;
    char id[128];
    char text[4096];
    vl_read_fn complete;
    void *user;
} Pending;

static vl_read_service g_tune;
static uint64_t g_generation;
static uint32_t g_schema;
static char g_digest[256];
static Pending g_pending[MAX_PENDING];

void tl_begin(const vl_read_service *tune)
{
    g_tune = *tune;
}

void tl_project_event(const vl_read_reply *reply)
{
    if (reply->event == 1 && reply->generation != 0)
        g_generation = reply->generation;
}

static vl_result send_now(const TuneRequest *r, vl_read_fn complete, void *user)
{
    vl_read_request read;
    memset(&read, 0, sizeof read);
    read.struct_size = sizeof read;
    read.op = r->op;
    read.generation = g_generation;
    read.handle = r->handle;
    read.offset = r->offset;
    read.count = r->count;
    read.schema = g_schema;
    /* A request without an id carries the digest learned last. */
    const char *id = r->id ? r->id : g_digest;
    read.id = id;
    read.id_len = strlen(id);
    if (r->text) {
        read.text = r->text;
        read.text_len = strlen(r->text);
    }
    uint64_t number = 0;
    return g_tune.read(g_tune.context, &read, complete, user, &number);
}

static void learn(const vl_read_reply *reply)
{
    /* Zero means the reply brings no new value, so what was learned before is kept. */
    if (reply->generation != 0)
        g_generation = reply->generation;
    if (reply->schema != 0)
        g_schema = reply->schema;
    /* At most 255 bytes fit beside the terminating zero; a longer text leaves the previous digest
       in place. */
    if (reply->text && reply->text_len < sizeof g_digest) {
        memcpy(g_digest, reply->text, (size_t)reply->text_len);
        g_digest[reply->text_len] = 0;
    }
}

/* The context read's reply: learn, then send the waiting request. */
static int refreshed(void *user, const vl_read_reply *reply)
{
    Pending *p = (Pending *)user;
    learn(reply);
    p->used = 0;
    /* A stale refresh still goes on, because learn has already taken the newer values from it. Any
       other failure ends the request here, with the refresh's reply. */
    if (reply->code != VL_OK && reply->code != VL_ERROR_STALE) {
        p->complete(p->user, reply);
        return 0;
    }
    TuneRequest request = p->request;
    /* The caller's strings may be gone by now, so the pointers are turned to the slot's copies. An
       empty copy stands for null. */
    request.id = p->id[0] ? p->id : NULL;
    request.text = p->text[0] ? p->text : NULL;
    const vl_result sent = send_now(&request, p->complete, p->user);
    /* tl_send reports only on the refresh, so a refusal at this point reaches the caller as a
       made-up reply that carries the code. */
    if (sent != VL_OK) {
        vl_read_reply failed;
        memset(&failed, 0, sizeof failed);
        failed.struct_size = sizeof failed;
        failed.code = sent;
        p->complete(p->user, &failed);
    }
    return 0;
}

int tl_send(const TuneRequest *request, vl_read_fn complete, void *user)
{
    Pending *p = NULL;
    for (int i = 0; i < MAX_PENDING && !p; ++i) {
        if (!g_pending[i].used)
            p = &g_pending[i];
    }
    /* Checked before the strcpy calls below: an id may have up to 127 characters and a text up to
       4095. */
    if (!p || (request->id && strlen(request->id) >= sizeof p->id)
        || (request->text && strlen(request->text) >= sizeof p->text))
        return 0;
    memset(p, 0, sizeof *p);
    p->used = 1;
    p->request = *request;
    if (request->id)
        strcpy(p->id, request->id);
    if (request->text)
        strcpy(p->text, request->text);
    p->complete = complete;
    p->user = user;
    TuneRequest list;
    memset(&list, 0, sizeof list);
    list.op = TL_OP_LIST;
    list.count = 1;
    /* If the refresh is refused, the slot is given back and the completion is not called from
       here; the result 0 is the only notice. */
    if (send_now(&list, refreshed, p) != VL_OK) {
        p->used = 0;
        return 0;
    }
    return 1;
}

uint64_t tl_generation(void)
{
    return g_generation;
}

double tl_first_value(const vl_read_reply *reply)
{
    return reply->item_count > 0 ? reply->items[0].value : 0;
}
