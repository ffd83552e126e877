/* What the panel test plug-ins share to define their panels: property and
 * node type numbers, property values, a table of nodes that names its
 * parents, and the define call. Call ps_begin with the UI service first. */

#ifndef VL_PANEL_SPEC_H
#define VL_PANEL_SPEC_H

#include <velmora/plugin.h>

#include <stdint.h>

enum {
    P_TITLE = 1,
    P_VALUE = 2,
    P_MINIMUM = 5,
    P_MAXIMUM = 6,
    P_STEP = 7,
    P_DECIMALS = 8,
    P_OPTIONS = 10,
    P_BIND_VALUE = 13,
    P_BIND_ENABLED = 14,
    P_BIND_VISIBLE = 15,
    P_TWO_WAY = 16,
    P_PERSIST = 17,
    P_COLUMNS = 22,
    P_DATA = 23,
    P_READ_ONLY = 26,
    P_TARGET = 31
};

enum {
    T_COLUMN = 1,
    T_PAGE = 4,
    T_TABS = 5,
    T_LABEL = 8,
    T_BUTTON = 9,
    T_TEXT = 10,
    T_NUMBER = 11,
    T_CHECK = 12,
    T_SWITCH = 13,
    T_SELECT = 14,
    T_TABLE = 21,
    T_TREE = 22,
    T_CHART = 23,
    T_DATASET = 26,
    T_CURVE_EDITOR = 27,
    T_ANALYSIS = 32
};

enum { F_MULTI_INSTANCE = 1, F_PERSISTENT = 4 };
enum { PLACE_WORKSPACE = 1, PLACE_FLOATING = 2, PLACE_MODAL = 4 };

typedef struct PanelNode {
    const char *id;
    const char *parent;
    uint32_t type;
    vl_ui_property props[8];
    uint32_t count;
} PanelNode;

void ps_begin(const vl_ui_service *ui);
vl_ui_property ps_text(uint32_t id, const char *text);
vl_ui_property ps_number(uint32_t id, double value);
vl_ui_property ps_bool(uint32_t id, int value);
/* Appends a node (and its title when not null) to the table. */
PanelNode *ps_node(PanelNode *nodes, uint32_t *count, const char *id, const char *parent, uint32_t type,
                   const char *title);
void ps_add(PanelNode *node, vl_ui_property property);
/* Defines the panel; the completion logs "define code=<n>". */
vl_result ps_define(const char *id, const char *title, const char *menu, uint32_t flags, uint32_t placements,
                    const PanelNode *nodes, uint32_t count);
/* The same with a completion of the caller's. */
vl_result ps_define_then(const char *id, const char *title, const char *menu, uint32_t flags, uint32_t placements,
                         const PanelNode *nodes, uint32_t count, vl_async_fn complete);
/* One property of a node to patch. */
vl_ui_patch ps_set(const char *node, vl_ui_property property);
/* Patches the panel of the event in reply to it, all patches in one call. */
void ps_patch(const vl_ui_event *event, const vl_ui_patch *patches, uint32_t count);
/* One open panel that a plug-in patches on its own, outside a reply to a UI
 * event: its handle, the panel revision last seen, and whether a patch is on
 * its way. `fill` writes the patches of the plug-in's current state; a patch
 * the host refuses as out of date is sent again with the new revision. */
typedef struct PanelLink {
    vl_handle handle;
    uint32_t revision;
    int open;
    int busy;
    int dirty;
    uint32_t (*fill)(vl_ui_patch *patches, uint32_t capacity);
} PanelLink;

/* Follows the panel's open, close and input events of the given panel id. */
void ps_link_event(PanelLink *link, const vl_ui_event *event, const char *panel);
/* Marks the state changed and patches it when nothing is on its way. */
void ps_link_changed(PanelLink *link);

/* True when the text of the given length is the expected one. */
int ps_is(const char *text, uint64_t length, const char *expected);

#endif
