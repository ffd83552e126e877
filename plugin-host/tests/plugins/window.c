/* Test plug-in "window": a fake native window that only logs what happens
 * to it. Events: "window.open", "window.close", "window.resize",
 * "window.monitor". It renders one frame per opening and then keeps quiet. */

#include <velmora/plugin.h>

#include <string.h>

static const char kId[] = "dev.velmora.window";

/* The state shared by the callbacks and on_event. Only the callbacks change open and framed;
   on_event asks the service and leaves the flags alone. */
typedef struct Window {
    const vl_host_api *host;
    vl_custom_window_service service;
    int open;
    int framed;
} Window;

static Window g_window;

/* Needs g_window.host, which start sets before it does anything else. */
static void say(const char *text)
{
    g_window.host->log(g_window.host->context, 1, text, strlen(text));
}

static int cb_open(void *user)
{
    Window *w = user;
    w->open = 1;
    /* Cleared at each opening, so a reopened window logs its first frame again. */
    w->framed = 0;
    say("ImGui native window opened");
    return 0;
}

static int cb_focus(void *user)
{
    (void)user;
    return 0;
}

static int cb_close(void *user)
{
    Window *w = user;
    w->open = 0;
    say("ImGui native window closed");
    return 0;
}

static int cb_frame(void *user)
{
    Window *w = user;
    /* Frames may come many times per opening; only the first is logged, which keeps the log
       predictable. */
    if (!w->framed) {
        w->framed = 1;
        say("ImGui rendered frame; 1 draw list");
    }
    return 0;
}

static int cb_is_open(void *user)
{
    return ((Window *)user)->open;
}

/* Fetches the custom window service, then attaches the callbacks to it. Either failure is returned
   as the start result, and the instance is set only when both steps succeed. */
static vl_result start(const vl_host_api *host, void **instance)
{
    g_window.host = host;
    vl_result r = host->get_service(host->context, VL_SERVICE_CUSTOM_WINDOW, VL_SERVICE_VERSION, &g_window.service,
                                    sizeof g_window.service, NULL);
    if (r != VL_OK)
        return r;
    vl_custom_window callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.struct_size = sizeof callbacks;
    /* Comes back as the user argument of every callback, which casts it to Window. */
    callbacks.user = &g_window;
    callbacks.open = cb_open;
    callbacks.focus = cb_focus;
    callbacks.close = cb_close;
    callbacks.frame = cb_frame;
    callbacks.is_open = cb_is_open;
    r = g_window.service.attach(g_window.service.context, &callbacks);
    if (r != VL_OK)
        return r;
    *instance = &g_window;
    return VL_OK;
}

static vl_result stop(void *instance)
{
    (void)instance;
    return VL_OK;
}

/* Compares the length first and then the bytes, so the text needs no terminating zero and
   "window.opened" does not pass for "window.open". */
static vl_result on_event(void *instance, const vl_event *event)
{
    (void)instance;
    const void *s = g_window.service.context;
    if (event->text_len == 11 && memcmp(event->text, "window.open", 11) == 0)
        return g_window.service.open((void *)s);
    if (event->text_len == 12 && memcmp(event->text, "window.close", 12) == 0)
        return g_window.service.close((void *)s);
    if (event->text_len == 13 && memcmp(event->text, "window.resize", 13) == 0) {
        say("ImGui native window resized");
        return VL_OK;
    }
    /* Other texts, "window.monitor" among them, are accepted without a log line. */
    return VL_OK;
}

VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table)
{
    (void)host;
    table->abi_version = 0x00010000u;
    table->capabilities = VL_CAP_CUSTOM_WINDOW;
    table->id = kId;
    /* The array size counts the terminating zero, so 19 - 1 gives the 18 characters of the id. */
    table->id_len = sizeof kId - 1;
    table->start = start;
    table->stop = stop;
    table->on_event = on_event;
    return VL_OK;
}
