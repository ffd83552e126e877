#pragma once

// The C functions the plug-in hands to the host. Each catches every
// exception and answers VL_ERROR_CALLBACK instead.

#include <velmora/plugin.h>

namespace vl::primecal {

// Read completions and the project listener: the user record starts with a
// function and the object to call it with.
int readTrampoline(void *user, vl_read_reply const *reply);

// UI events: the user record is the ui block, whose listener follows the
// ui table.
int uiTrampoline(void *user, vl_ui_event const *event);

// The retry job: waits about 250 ms, stops within 10 ms when cancelled.
vl_result retryJob(void *user, vl_job_control const *control, vl_job_output *output);

} // namespace vl::primecal
