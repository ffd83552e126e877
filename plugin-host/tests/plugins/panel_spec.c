/*
 * Builds panel definitions and patches from small value helpers and keeps an open panel in step
 * with its plug-in's state. A plug-in fills a PanelNode table, which ps_define_then turns into the
 * host's node array and passes to the UI service stored by ps_begin. For later updates,
 * ps_link_event records the handle and revision from panel events, and ps_link_changed asks the
 * plug-in's fill for patches and sends them. One patch call is under way per link; changes made
 * meanwhile set the dirty mark, and link_patched sends them when the call completes.
 */
#include "panel_spec.h"

#include "test_plugin.h"

#include <string.h>

static vl_ui_service g_ui;

/* Copies the service table, so it must be filled before this call; later changes to the caller's
   table have no effect here. */
void ps_begin(const vl_ui_service *ui)
{
    g_ui = *ui;
}

/* Stores the pointer and the length, not the characters, so the text must outlive the property. */
vl_ui_property ps_text(uint32_t id, const char *text)
{
    vl_ui_property p;
    memset(&p, 0, sizeof p);
    p.id = id;
    p.value_type = VL_VALUE_TEXT;
    const uint32_t length = (uint32_t)strlen(text);
    memcpy(p.value, &text, sizeof text);
    memcpy(p.value + 8, &length, sizeof length);
    return p;
}

vl_ui_property ps_number(uint32_t id, double value)
{
    vl_ui_property p;
    memset(&p, 0, sizeof p);
    p.id = id;
    p.value_type = VL_VALUE_NUMBER;
    memcpy(p.value, &value, sizeof value);
    return p;
}

vl_ui_property ps_bool(uint32_t id, int value)
{
    vl_ui_property p;
    memset(&p, 0, sizeof p);
    p.id = id;
    p.value_type = VL_VALUE_BOOL;
    /* Widened to 64 bits and reduced to 0 or 1, so a value of 5 is stored as 1. */
    const uint64_t v = value ? 1 : 0;
    memcpy(p.value, &v, sizeof v);
    return p;
}

/* A node has room for 8 properties, and a title given to ps_node already takes one of them. The
   caller must stay within that. */
void ps_add(PanelNode *node, vl_ui_property property)
{
    node->props[node->count++] = property;
}

/* Takes the next free entry and raises the count; the caller's array must have room for it. The
   returned pointer leads into that array and serves for adding properties. */
PanelNode *ps_node(PanelNode *nodes, uint32_t *count, const char *id, const char *parent, uint32_t type,
                   const char *title)
{
    PanelNode *node = &nodes[(*count)++];
    memset(node, 0, sizeof *node);
    node->id = id;
    node->parent = parent;
    node->type = type;
    if (title)
        ps_add(node, ps_text(P_TITLE, title));
    return node;
}

vl_result ps_define(const char *id, const char *title, const char *menu, uint32_t flags, uint32_t placements,
                    const PanelNode *specs, uint32_t count)
{
    return ps_define_then(id, title, menu, flags, placements, specs, count, tp_on_define);
}

vl_result ps_define_then(const char *id, const char *title, const char *menu, uint32_t flags, uint32_t placements,
                         const PanelNode *specs, uint32_t count, vl_async_fn complete)
{
    vl_ui_node nodes[32];
    /* Tested before the copy, as the local array holds 32 nodes. */
    if (count > 32)
        return VL_ERROR_LIMIT;
    memset(nodes, 0, sizeof nodes);
    for (uint32_t i = 0; i < count; ++i) {
        nodes[i].struct_size = sizeof nodes[i];
        nodes[i].type = specs[i].type;
        nodes[i].id = specs[i].id;
        nodes[i].id_len = strlen(specs[i].id);
        nodes[i].parent = specs[i].parent;
        nodes[i].parent_len = strlen(specs[i].parent);
        /* Points into the caller's table, which must therefore stay alive during the define call. */
        nodes[i].props = specs[i].props;
        nodes[i].prop_count = specs[i].count;
    }
    vl_ui_panel panel;
    memset(&panel, 0, sizeof panel);
    panel.struct_size = sizeof panel;
    panel.flags = flags;
    panel.id = id;
    panel.id_len = strlen(id);
    panel.title = title;
    panel.title_len = strlen(title);
    panel.menu = menu;
    panel.menu_len = strlen(menu);
    panel.placements = placements;
    panel.schema = 1;
    panel.width = 560;
    panel.height = 420;
    panel.min_width = 240;
    panel.min_height = 160;
    panel.nodes = nodes;
    panel.node_count = count;
    vl_async_options options;
    tp_options(&options, complete);
    return g_ui.define(g_ui.context, &panel, &options);
}

vl_ui_patch ps_set(const char *node, vl_ui_property property)
{
    vl_ui_patch patch;
    memset(&patch, 0, sizeof patch);
    patch.node = node;
    patch.node_len = strlen(node);
    patch.property = property;
    return patch;
}

void ps_patch(const vl_ui_event *event, const vl_ui_patch *patches, uint32_t count)
{
    vl_async_options options;
    tp_options(&options, NULL);
    g_ui.patch(g_ui.context, event->handle, patches, count, event->revision, event->origin, &options);
}

/* Comparing the lengths first keeps memcmp inside both texts and rejects mere prefixes, such as
   "log" for "log2". */
int ps_is(const char *text, uint64_t length, const char *expected)
{
    return length == strlen(expected) && memcmp(text, expected, length) == 0;
}

void ps_link_event(PanelLink *link, const vl_ui_event *event, const char *panel)
{
    if (!ps_is(event->definition, event->definition_len, panel))
        return;
    if (event->type == 4) {
        link->handle = event->handle;
        link->open = 1;
        /* A newly opened panel starts with no patch under way, even if one sent to an earlier
           handle was not yet answered. */
        link->busy = 0;
        link->dirty = 1;
    } else if (event->type == 5) {
        link->open = 0;
        return;
    }
    /* Takes the revision only from the panel being followed; another open panel of the same
       definition has a different handle. */
    if (link->open && memcmp(&link->handle, &event->handle, sizeof link->handle) == 0)
        link->revision = event->revision;
    ps_link_changed(link);
}

static void link_patched(void *user, const vl_async_result *result)
{
    PanelLink *link = (PanelLink *)user;
    link->busy = 0;
    if (result->value_type == VL_VALUE_UINT) {
        uint64_t revision = 0;
        memcpy(&revision, result->value, sizeof revision);
        /* Zero is not taken as a revision, so the last known one stays. The update precedes the
           resend below, which has to carry the new revision. */
        if (revision != 0)
            link->revision = (uint32_t)revision;
    }
    /* The state did not reach the panel, so it is marked for sending again; other error codes are
       not retried. */
    if (result->code == VL_ERROR_CONFLICT || result->code == VL_ERROR_CANCELLED)
        link->dirty = 1;
    if (link->dirty)
        ps_link_changed(link);
}

/* While the panel is closed or a patch is under way, only the mark is set. Several changes in that
   time thus lead to one patch with the latest state. */
void ps_link_changed(PanelLink *link)
{
    link->dirty = 1;
    if (!link->open || link->busy)
        return;
    vl_ui_patch patches[16];
    const uint32_t count = link->fill(patches, 16);
    /* Cleared before sending, so that a change made while the patch is under way sets it again and
       is noticed in link_patched. */
    link->dirty = 0;
    if (count == 0)
        return;
    vl_async_options options;
    tp_options(&options, link_patched);
    options.user = link;
    if (g_ui.patch(g_ui.context, link->handle, patches, count, link->revision, 0, &options) == VL_OK)
        link->busy = 1;
}
