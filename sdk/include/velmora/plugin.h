#ifndef VL_PLUGIN_H
#define VL_PLUGIN_H

/*
 * The C interface between a native Velmora plug-in and the worker that runs
 * it. A plug-in library exports vl_plugin_query; everything else passes
 * through the size-prefixed records and function tables declared here.
 *
 * Conventions: 64-bit little-endian Linux layout (every size and offset is
 * checked below and is part of the interface); texts are UTF-8 pointer and
 * byte length without a terminating zero; versions are major * 65536 + minor;
 * reserved fields are 0. Every interface function must be called on the
 * worker's dispatcher thread, except a job's is_cancelled.
 *
 * This header is the one source of the result codes and capability bits:
 * the worker, the host libraries and every plug-in use it. It compiles as
 * C11 and as C++.
 */

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes; the same numbers travel as "code" in the plug-in protocol. */
typedef int32_t vl_result;
enum {
    VL_OK = 0,
    VL_ERROR_ARGUMENT = 1,
    VL_ERROR_ABI = 2,
    VL_ERROR_CAPABILITY = 3,
    VL_ERROR_LIMIT = 4,
    VL_ERROR_STATE = 5,
    VL_ERROR_CALLBACK = 6,
    VL_ERROR_UNSUPPORTED = 7,
    VL_ERROR_STALE = 8,
    VL_ERROR_CANCELLED = 9,
    VL_ERROR_TIMEOUT = 10,
    VL_ERROR_PROTOCOL = 11,
    VL_ERROR_CONFLICT = 12,
    VL_ERROR_NOT_FOUND = 13,
    VL_ERROR_IO = 14,
    VL_ERROR_BUSY = 15
};
#define VL_RESULT_LAST 15

/* Capability mask: one bit per capability word of the manifest. */
typedef uint64_t vl_capability;
#define VL_CAP_LOG            ((vl_capability)0x1)
#define VL_CAP_EVENTS         ((vl_capability)0x2)
#define VL_CAP_UI             ((vl_capability)0x4)
#define VL_CAP_PROJECT_READ   ((vl_capability)0x8)
#define VL_CAP_CHANNELS_READ  ((vl_capability)0x10)
#define VL_CAP_DATALOG_READ   ((vl_capability)0x20)
#define VL_CAP_SETTINGS       ((vl_capability)0x40)
#define VL_CAP_JOBS           ((vl_capability)0x80)
#define VL_CAP_TUNE_READ      ((vl_capability)0x100)
#define VL_CAP_TUNE_PROPOSE   ((vl_capability)0x200)
#define VL_CAP_TUNE_APPLY     ((vl_capability)0x400)
#define VL_CAP_TUNE_BURN      ((vl_capability)0x800)
#define VL_CAP_CUSTOM_WINDOW  ((vl_capability)0x4000)

#define VL_ABI_MAJOR 1u
#define VL_ABI_VERSION 0x00010001u       /* what the worker offers: 1.1 */
#define VL_SERVICE_VERSION 0x00010000u   /* every service table: 1.0 */

/* Service ids for get_service. */
typedef uint32_t vl_service_id;
enum {
    VL_SERVICE_CONTEXT = 1,
    VL_SERVICE_UI = 2,
    VL_SERVICE_PROJECT = 3,
    VL_SERVICE_CHANNELS = 4,
    VL_SERVICE_DATALOG = 5,
    VL_SERVICE_SETTINGS = 6,
    VL_SERVICE_JOBS = 7,
    VL_SERVICE_TUNE = 8,
    VL_SERVICE_CUSTOM_WINDOW = 11
};

/* Value types of asynchronous results, UI properties and UI events. */
typedef uint32_t vl_value_type;
enum {
    VL_VALUE_NONE = 0,
    VL_VALUE_BOOL = 1,
    VL_VALUE_UINT = 3,
    VL_VALUE_NUMBER = 4,
    VL_VALUE_TEXT = 5,
    VL_VALUE_BYTES = 6,
    VL_VALUE_HANDLE = 7
};

/* Handle kinds. */
enum { VL_HANDLE_PANEL = 1, VL_HANDLE_SUBSCRIPTION = 4, VL_HANDLE_JOB = 5 };

/* UI event types. */
enum {
    VL_UI_CLICKED = 1,
    VL_UI_SELECTED = 9
};

typedef struct vl_host_info {
    uint32_t struct_size;
    uint32_t abi_version;
    vl_capability capabilities;
} vl_host_info;

typedef struct vl_diagnostic {
    uint32_t struct_size;
    int32_t code;
    uint64_t reserved0;
    uint32_t text_len;
    uint32_t reserved1;
    char text[512];
} vl_diagnostic;

typedef struct vl_event {
    uint32_t struct_size;
    uint32_t type;
    uint64_t request;
    uint64_t reserved;
    const char *text;
    uint64_t text_len;
} vl_event;

typedef vl_result (*vl_log_fn)(void *context, int32_t level, const char *text, uint64_t length);
typedef vl_result (*vl_get_service_fn)(void *context, uint32_t id, uint32_t version, void *table,
                                       uint32_t table_size, vl_diagnostic *diagnostic);

typedef struct vl_host_api {
    uint32_t struct_size;
    uint32_t abi_version;
    vl_capability capabilities;
    void *context;
    vl_log_fn log;
    vl_get_service_fn get_service;
} vl_host_api;

typedef vl_result (*vl_start_fn)(const vl_host_api *host, void **instance);
typedef vl_result (*vl_stop_fn)(void *instance);
typedef vl_result (*vl_on_event_fn)(void *instance, const vl_event *event);

typedef struct vl_plugin_table {
    uint32_t struct_size;
    uint32_t abi_version;
    vl_capability capabilities;
    const char *id;
    uint64_t id_len;
    vl_start_fn start;
    vl_stop_fn stop;
    vl_on_event_fn on_event;
} vl_plugin_table;

typedef vl_result (*vl_plugin_query_fn)(const vl_host_info *host, vl_plugin_table *table);

typedef struct vl_service_info {
    uint32_t struct_size;
    uint32_t version;
    vl_capability capability;
    uint32_t available;
    uint32_t reserved;
} vl_service_info;

#define VL_LIMIT_COUNT 18
typedef struct vl_limits {
    uint32_t struct_size;
    uint32_t version;
    uint32_t values[VL_LIMIT_COUNT];
} vl_limits;

typedef struct vl_handle {
    uint64_t session;
    uint64_t project;
    uint32_t slot;
    uint32_t generation;
    uint32_t kind;
    uint32_t reserved;
} vl_handle;

typedef struct vl_async_result {
    uint32_t struct_size;
    int32_t code;
    uint64_t request;
    uint64_t reserved0;
    vl_value_type value_type;
    uint32_t reserved1;
    unsigned char value[32];
    const char *text;
    uint32_t text_len;
    uint32_t reserved2;
} vl_async_result;

typedef void (*vl_async_fn)(void *user, const vl_async_result *result);

typedef struct vl_async_options {
    uint32_t struct_size;
    uint32_t timeout_ms;
    uint32_t reserved0;
    uint32_t reserved1;
    void *user;
    vl_async_fn complete;
} vl_async_options;

/* Context service (id 1). */
typedef struct vl_context_service {
    uint32_t struct_size;
    uint32_t version;
    void *context;
    vl_result (*limits)(void *context, vl_limits *out);
    vl_result (*service_info)(void *context, const char *name, uint64_t name_len, vl_service_info *out);
} vl_context_service;

/* Read-based services (ids 3, 4, 5, 6, 8). */
typedef struct vl_read_channel {
    const char *name;
    uint64_t length;
} vl_read_channel;

typedef struct vl_read_request {
    uint32_t struct_size;
    uint32_t op;
    uint64_t generation;
    vl_handle handle;
    uint32_t offset;
    uint32_t count;
    uint32_t flags;
    uint32_t schema;
    const char *id;
    uint64_t id_len;
    const char *text;
    uint64_t text_len;
    const vl_read_channel *channels;
    uint32_t channel_count;
    uint32_t reserved;
    double value;
    double timestamp;
} vl_read_request;

typedef struct vl_read_item {
    const char *id;
    uint64_t id_len;
    const char *label;
    uint64_t label_len;
    const char *units;
    uint64_t units_len;
    double value;
    double timestamp;
    uint64_t sequence;
    uint32_t flags;
    uint32_t reserved;
} vl_read_item;

typedef struct vl_read_reply {
    uint32_t struct_size;
    int32_t code;
    uint64_t request;
    uint64_t generation;
    vl_handle handle;
    uint32_t total;
    uint32_t offset;
    uint32_t gaps;
    uint32_t schema;
    uint32_t flags;
    uint32_t event;
    const char *text;
    uint64_t text_len;
    const vl_read_item *items;
    uint32_t item_count;
    uint32_t reserved;
} vl_read_reply;

typedef int (*vl_read_fn)(void *user, const vl_read_reply *reply);

typedef struct vl_read_service {
    uint32_t struct_size;
    uint32_t version;
    void *context;
    vl_result (*read)(void *context, const vl_read_request *request, vl_read_fn complete, void *user,
                      uint64_t *request_out);
    vl_result (*cancel)(void *context, uint64_t request);
    vl_result (*listen)(void *context, vl_read_fn listener, void *user);
} vl_read_service;

/* UI service (id 2). */
typedef struct vl_ui_property {
    uint32_t id;
    uint32_t reserved0;
    vl_value_type value_type;
    uint32_t reserved1;
    unsigned char value[32];
} vl_ui_property;

typedef struct vl_ui_node {
    uint32_t struct_size;
    uint32_t type;
    const char *id;
    uint64_t id_len;
    const char *parent;
    uint64_t parent_len;
    const vl_ui_property *props;
    uint32_t prop_count;
    uint32_t reserved;
} vl_ui_node;

typedef struct vl_ui_panel {
    uint32_t struct_size;
    uint32_t flags;
    const char *id;
    uint64_t id_len;
    const char *title;
    uint64_t title_len;
    const char *menu;
    uint64_t menu_len;
    uint32_t placements;
    uint32_t schema;
    uint32_t width;
    uint32_t height;
    uint32_t min_width;
    uint32_t min_height;
    const vl_ui_node *nodes;
    uint32_t node_count;
    uint32_t reserved;
} vl_ui_panel;

typedef struct vl_ui_patch {
    const char *node;
    uint64_t node_len;
    vl_ui_property property;
} vl_ui_patch;

typedef struct vl_ui_event {
    uint32_t struct_size;
    uint32_t type;
    vl_handle handle;
    const char *definition;
    uint32_t definition_len;
    uint32_t reserved0;
    const char *instance;
    uint32_t instance_len;
    uint32_t reserved1;
    const char *node;
    uint32_t node_len;
    uint32_t reserved2;
    vl_value_type value_type;
    uint32_t reserved3;
    unsigned char value[32];
    uint32_t revision;
    uint32_t origin;
} vl_ui_event;

typedef int (*vl_ui_event_fn)(void *user, const vl_ui_event *event);

typedef struct vl_ui_service {
    uint32_t struct_size;
    uint32_t version;
    void *context;
    vl_result (*listen)(void *context, vl_ui_event_fn listener, void *user);
    vl_result (*define)(void *context, const vl_ui_panel *panel, const vl_async_options *options);
    vl_result (*open)(void *context, const char *definition, uint64_t definition_len, const char *instance,
                      uint64_t instance_len, uint32_t placement, const vl_async_options *options);
    vl_result (*patch)(void *context, vl_handle panel, const vl_ui_patch *patches, uint32_t count,
                       uint32_t revision, uint32_t origin, const vl_async_options *options);
    vl_result (*action)(void *context, vl_handle panel, uint32_t action, uint32_t origin,
                        const vl_async_options *options);
} vl_ui_service;

/* Jobs service (id 7). */
typedef struct vl_job_control {
    void *context;
    int (*is_cancelled)(void *context);
} vl_job_control;

typedef struct vl_job_output {
    void *data;
    uint32_t capacity;
    uint32_t length;
} vl_job_output;

typedef vl_result (*vl_job_fn)(void *user, const vl_job_control *control, vl_job_output *output);

typedef struct vl_jobs_service {
    uint32_t struct_size;
    uint32_t version;
    void *context;
    vl_result (*submit)(void *context, vl_job_fn fn, void *user, const vl_async_options *options,
                        vl_handle *handle);
    vl_result (*cancel)(void *context, vl_handle handle);
} vl_jobs_service;

/* Custom-window service (id 11). */
typedef struct vl_custom_window {
    uint32_t struct_size;
    uint32_t reserved;
    void *user;
    int (*open)(void *user);
    int (*focus)(void *user);
    int (*close)(void *user);
    int (*frame)(void *user);
    int (*is_open)(void *user);
} vl_custom_window;

typedef struct vl_custom_window_service {
    uint32_t struct_size;
    uint32_t version;
    void *context;
    vl_result (*attach)(void *context, const vl_custom_window *callbacks);
    vl_result (*open)(void *context);
    vl_result (*focus)(void *context);
    vl_result (*close)(void *context);
    int (*is_open)(void *context);
} vl_custom_window_service;

/* The one function a plug-in library exports. */
#if defined(__GNUC__)
#define VL_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define VL_PLUGIN_EXPORT
#endif
VL_PLUGIN_EXPORT vl_result vl_plugin_query(const vl_host_info *host, vl_plugin_table *table);

#ifdef __cplusplus
} /* extern "C" */
#define VL_STATIC_ASSERT static_assert
#else
#define VL_STATIC_ASSERT _Static_assert
#endif

/* The layout is part of the interface. */
VL_STATIC_ASSERT(sizeof(void *) == 8, "64-bit platform");
VL_STATIC_ASSERT(sizeof(vl_host_info) == 16, "vl_host_info");
VL_STATIC_ASSERT(offsetof(vl_host_info, capabilities) == 8, "vl_host_info.capabilities");
VL_STATIC_ASSERT(sizeof(vl_plugin_table) == 56, "vl_plugin_table");
VL_STATIC_ASSERT(offsetof(vl_plugin_table, capabilities) == 8, "vl_plugin_table.capabilities");
VL_STATIC_ASSERT(offsetof(vl_plugin_table, id) == 16, "vl_plugin_table.id");
VL_STATIC_ASSERT(offsetof(vl_plugin_table, id_len) == 24, "vl_plugin_table.id_len");
VL_STATIC_ASSERT(offsetof(vl_plugin_table, start) == 32, "vl_plugin_table.start");
VL_STATIC_ASSERT(offsetof(vl_plugin_table, stop) == 40, "vl_plugin_table.stop");
VL_STATIC_ASSERT(offsetof(vl_plugin_table, on_event) == 48, "vl_plugin_table.on_event");
VL_STATIC_ASSERT(sizeof(vl_host_api) == 40, "vl_host_api");
VL_STATIC_ASSERT(offsetof(vl_host_api, context) == 16, "vl_host_api.context");
VL_STATIC_ASSERT(offsetof(vl_host_api, log) == 24, "vl_host_api.log");
VL_STATIC_ASSERT(offsetof(vl_host_api, get_service) == 32, "vl_host_api.get_service");
VL_STATIC_ASSERT(sizeof(vl_diagnostic) == 536, "vl_diagnostic");
VL_STATIC_ASSERT(offsetof(vl_diagnostic, code) == 4, "vl_diagnostic.code");
VL_STATIC_ASSERT(offsetof(vl_diagnostic, text_len) == 16, "vl_diagnostic.text_len");
VL_STATIC_ASSERT(offsetof(vl_diagnostic, text) == 24, "vl_diagnostic.text");
VL_STATIC_ASSERT(sizeof(vl_service_info) == 24, "vl_service_info");
VL_STATIC_ASSERT(offsetof(vl_service_info, capability) == 8, "vl_service_info.capability");
VL_STATIC_ASSERT(offsetof(vl_service_info, available) == 16, "vl_service_info.available");
VL_STATIC_ASSERT(sizeof(vl_limits) == 80, "vl_limits");
VL_STATIC_ASSERT(offsetof(vl_limits, values) == 8, "vl_limits.values");
VL_STATIC_ASSERT(sizeof(vl_handle) == 32, "vl_handle");
VL_STATIC_ASSERT(offsetof(vl_handle, project) == 8, "vl_handle.project");
VL_STATIC_ASSERT(offsetof(vl_handle, slot) == 16, "vl_handle.slot");
VL_STATIC_ASSERT(offsetof(vl_handle, generation) == 20, "vl_handle.generation");
VL_STATIC_ASSERT(offsetof(vl_handle, kind) == 24, "vl_handle.kind");
VL_STATIC_ASSERT(offsetof(vl_handle, reserved) == 28, "vl_handle.reserved");
VL_STATIC_ASSERT(sizeof(vl_async_options) == 32, "vl_async_options");
VL_STATIC_ASSERT(offsetof(vl_async_options, timeout_ms) == 4, "vl_async_options.timeout_ms");
VL_STATIC_ASSERT(offsetof(vl_async_options, user) == 16, "vl_async_options.user");
VL_STATIC_ASSERT(offsetof(vl_async_options, complete) == 24, "vl_async_options.complete");
VL_STATIC_ASSERT(sizeof(vl_async_result) == 80, "vl_async_result");
VL_STATIC_ASSERT(offsetof(vl_async_result, request) == 8, "vl_async_result.request");
VL_STATIC_ASSERT(offsetof(vl_async_result, value_type) == 24, "vl_async_result.value_type");
VL_STATIC_ASSERT(offsetof(vl_async_result, value) == 32, "vl_async_result.value");
VL_STATIC_ASSERT(offsetof(vl_async_result, text) == 64, "vl_async_result.text");
VL_STATIC_ASSERT(offsetof(vl_async_result, text_len) == 72, "vl_async_result.text_len");
VL_STATIC_ASSERT(sizeof(vl_event) == 40, "vl_event");
VL_STATIC_ASSERT(offsetof(vl_event, request) == 8, "vl_event.request");
VL_STATIC_ASSERT(offsetof(vl_event, text) == 24, "vl_event.text");
VL_STATIC_ASSERT(offsetof(vl_event, text_len) == 32, "vl_event.text_len");
VL_STATIC_ASSERT(sizeof(vl_job_control) == 16, "vl_job_control");
VL_STATIC_ASSERT(offsetof(vl_job_control, is_cancelled) == 8, "vl_job_control.is_cancelled");
VL_STATIC_ASSERT(sizeof(vl_job_output) == 16, "vl_job_output");
VL_STATIC_ASSERT(offsetof(vl_job_output, capacity) == 8, "vl_job_output.capacity");
VL_STATIC_ASSERT(offsetof(vl_job_output, length) == 12, "vl_job_output.length");
VL_STATIC_ASSERT(sizeof(vl_custom_window) == 56, "vl_custom_window");
VL_STATIC_ASSERT(offsetof(vl_custom_window, user) == 8, "vl_custom_window.user");
VL_STATIC_ASSERT(offsetof(vl_custom_window, open) == 16, "vl_custom_window.open");
VL_STATIC_ASSERT(offsetof(vl_custom_window, is_open) == 48, "vl_custom_window.is_open");
VL_STATIC_ASSERT(sizeof(vl_context_service) == 32, "vl_context_service");
VL_STATIC_ASSERT(sizeof(vl_read_service) == 40, "vl_read_service");
VL_STATIC_ASSERT(offsetof(vl_read_service, read) == 16, "vl_read_service.read");
VL_STATIC_ASSERT(sizeof(vl_ui_service) == 56, "vl_ui_service");
VL_STATIC_ASSERT(offsetof(vl_ui_service, action) == 48, "vl_ui_service.action");
VL_STATIC_ASSERT(sizeof(vl_jobs_service) == 32, "vl_jobs_service");
VL_STATIC_ASSERT(sizeof(vl_custom_window_service) == 56, "vl_custom_window_service");
VL_STATIC_ASSERT(sizeof(vl_read_channel) == 16, "vl_read_channel");
VL_STATIC_ASSERT(sizeof(vl_read_request) == 128, "vl_read_request");
VL_STATIC_ASSERT(offsetof(vl_read_request, generation) == 8, "vl_read_request.generation");
VL_STATIC_ASSERT(offsetof(vl_read_request, handle) == 16, "vl_read_request.handle");
VL_STATIC_ASSERT(offsetof(vl_read_request, offset) == 48, "vl_read_request.offset");
VL_STATIC_ASSERT(offsetof(vl_read_request, schema) == 60, "vl_read_request.schema");
VL_STATIC_ASSERT(offsetof(vl_read_request, id) == 64, "vl_read_request.id");
VL_STATIC_ASSERT(offsetof(vl_read_request, text) == 80, "vl_read_request.text");
VL_STATIC_ASSERT(offsetof(vl_read_request, channels) == 96, "vl_read_request.channels");
VL_STATIC_ASSERT(offsetof(vl_read_request, channel_count) == 104, "vl_read_request.channel_count");
VL_STATIC_ASSERT(offsetof(vl_read_request, reserved) == 108, "vl_read_request.reserved");
VL_STATIC_ASSERT(offsetof(vl_read_request, value) == 112, "vl_read_request.value");
VL_STATIC_ASSERT(offsetof(vl_read_request, timestamp) == 120, "vl_read_request.timestamp");
VL_STATIC_ASSERT(sizeof(vl_read_item) == 80, "vl_read_item");
VL_STATIC_ASSERT(offsetof(vl_read_item, value) == 48, "vl_read_item.value");
VL_STATIC_ASSERT(offsetof(vl_read_item, sequence) == 64, "vl_read_item.sequence");
VL_STATIC_ASSERT(offsetof(vl_read_item, flags) == 72, "vl_read_item.flags");
VL_STATIC_ASSERT(sizeof(vl_read_reply) == 112, "vl_read_reply");
VL_STATIC_ASSERT(offsetof(vl_read_reply, request) == 8, "vl_read_reply.request");
VL_STATIC_ASSERT(offsetof(vl_read_reply, handle) == 24, "vl_read_reply.handle");
VL_STATIC_ASSERT(offsetof(vl_read_reply, total) == 56, "vl_read_reply.total");
VL_STATIC_ASSERT(offsetof(vl_read_reply, event) == 76, "vl_read_reply.event");
VL_STATIC_ASSERT(offsetof(vl_read_reply, text) == 80, "vl_read_reply.text");
VL_STATIC_ASSERT(offsetof(vl_read_reply, items) == 96, "vl_read_reply.items");
VL_STATIC_ASSERT(offsetof(vl_read_reply, item_count) == 104, "vl_read_reply.item_count");
VL_STATIC_ASSERT(sizeof(vl_ui_property) == 48, "vl_ui_property");
VL_STATIC_ASSERT(offsetof(vl_ui_property, value_type) == 8, "vl_ui_property.value_type");
VL_STATIC_ASSERT(offsetof(vl_ui_property, value) == 16, "vl_ui_property.value");
VL_STATIC_ASSERT(sizeof(vl_ui_node) == 56, "vl_ui_node");
VL_STATIC_ASSERT(offsetof(vl_ui_node, id) == 8, "vl_ui_node.id");
VL_STATIC_ASSERT(offsetof(vl_ui_node, parent) == 24, "vl_ui_node.parent");
VL_STATIC_ASSERT(offsetof(vl_ui_node, props) == 40, "vl_ui_node.props");
VL_STATIC_ASSERT(offsetof(vl_ui_node, prop_count) == 48, "vl_ui_node.prop_count");
VL_STATIC_ASSERT(sizeof(vl_ui_panel) == 96, "vl_ui_panel");
VL_STATIC_ASSERT(offsetof(vl_ui_panel, title) == 24, "vl_ui_panel.title");
VL_STATIC_ASSERT(offsetof(vl_ui_panel, menu) == 40, "vl_ui_panel.menu");
VL_STATIC_ASSERT(offsetof(vl_ui_panel, placements) == 56, "vl_ui_panel.placements");
VL_STATIC_ASSERT(offsetof(vl_ui_panel, min_height) == 76, "vl_ui_panel.min_height");
VL_STATIC_ASSERT(offsetof(vl_ui_panel, nodes) == 80, "vl_ui_panel.nodes");
VL_STATIC_ASSERT(offsetof(vl_ui_panel, node_count) == 88, "vl_ui_panel.node_count");
VL_STATIC_ASSERT(offsetof(vl_ui_panel, reserved) == 92, "vl_ui_panel.reserved");
VL_STATIC_ASSERT(sizeof(vl_ui_patch) == 64, "vl_ui_patch");
VL_STATIC_ASSERT(offsetof(vl_ui_patch, property) == 16, "vl_ui_patch.property");
VL_STATIC_ASSERT(sizeof(vl_ui_event) == 136, "vl_ui_event");
VL_STATIC_ASSERT(offsetof(vl_ui_event, handle) == 8, "vl_ui_event.handle");
VL_STATIC_ASSERT(offsetof(vl_ui_event, definition) == 40, "vl_ui_event.definition");
VL_STATIC_ASSERT(offsetof(vl_ui_event, definition_len) == 48, "vl_ui_event.definition_len");
VL_STATIC_ASSERT(offsetof(vl_ui_event, instance) == 56, "vl_ui_event.instance");
VL_STATIC_ASSERT(offsetof(vl_ui_event, node) == 72, "vl_ui_event.node");
VL_STATIC_ASSERT(offsetof(vl_ui_event, value_type) == 88, "vl_ui_event.value_type");
VL_STATIC_ASSERT(offsetof(vl_ui_event, value) == 96, "vl_ui_event.value");
VL_STATIC_ASSERT(offsetof(vl_ui_event, revision) == 128, "vl_ui_event.revision");
VL_STATIC_ASSERT(offsetof(vl_ui_event, origin) == 132, "vl_ui_event.origin");

#endif /* VL_PLUGIN_H */
