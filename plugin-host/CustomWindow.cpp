/*
 * Passes the plug-in's open, focus and close requests on to the callbacks it attached itself, and
 * tracks in open_ whether the window exists. The slots turn the C table's context back into the
 * object. attach must come first; after open, frame refreshes open_ from the plug-in, and
 * closeForStop ends the window when the plug-in is stopped.
 */
#include "CustomWindow.h"

namespace vl::plugins {
namespace {

vl_result attachSlot(void *context, const vl_custom_window *callbacks)
{
    return context ? static_cast<CustomWindow *>(context)->attach(callbacks) : VL_ERROR_ARGUMENT;
}

vl_result openSlot(void *context)
{
    return context ? static_cast<CustomWindow *>(context)->open() : VL_ERROR_ARGUMENT;
}

vl_result focusSlot(void *context)
{
    return context ? static_cast<CustomWindow *>(context)->focus() : VL_ERROR_ARGUMENT;
}

vl_result closeSlot(void *context)
{
    return context ? static_cast<CustomWindow *>(context)->close() : VL_ERROR_ARGUMENT;
}

int isOpenSlot(void *context)
{
    return context ? static_cast<CustomWindow *>(context)->isOpen() : 0;
}

} // namespace

CustomWindow::CustomWindow(std::function<bool()> onDispatcherThread)
    : onDispatcherThread_(std::move(onDispatcherThread))
{
}

void CustomWindow::fillTable(vl_custom_window_service *table, CustomWindow *window)
{
    table->struct_size = sizeof(vl_custom_window_service);
    table->version = VL_SERVICE_VERSION;
    table->context = window;
    table->attach = attachSlot;
    table->open = openSlot;
    table->focus = focusSlot;
    table->close = closeSlot;
    table->is_open = isOpenSlot;
}

vl_result CustomWindow::attach(const vl_custom_window *c)
{
    if (!c || c->struct_size < sizeof(vl_custom_window) || c->reserved != 0 || !c->user || !c->open || !c->focus
        || !c->close || !c->frame || !c->is_open)
        return VL_ERROR_ARGUMENT;
    // A non-null user pointer doubles as the mark of being attached, so a second attach is
    // refused.
    if (!onDispatcherThread_() || callbacks_.user)
        return VL_ERROR_STATE;
    callbacks_ = *c;
    // A caller may pass a larger structure; the size is set to what was really copied.
    callbacks_.struct_size = sizeof(vl_custom_window);
    return VL_OK;
}

vl_result CustomWindow::open()
{
    if (!onDispatcherThread_() || !callbacks_.user)
        return VL_ERROR_STATE;
    // The window may have gone since the last frame, so the plug-in is asked before focusing. If
    // it is gone, the stale flag is cleared and a new window is opened.
    if (open_ && callbacks_.is_open(callbacks_.user))
        return callbacks_.focus(callbacks_.user);
    open_ = false;
    const int r = callbacks_.open(callbacks_.user);
    if (r != 0)
        return r;
    // Success from the callback is not enough: the plug-in must also report the window as open.
    if (!callbacks_.is_open(callbacks_.user))
        return VL_ERROR_STATE;
    open_ = true;
    return VL_OK;
}

vl_result CustomWindow::focus()
{
    if (onDispatcherThread_() && open_)
        return callbacks_.focus(callbacks_.user);
    return VL_ERROR_STATE;
}

vl_result CustomWindow::close()
{
    if (!onDispatcherThread_())
        return VL_ERROR_STATE;
    if (!open_)
        return VL_OK;
    const int r = callbacks_.close(callbacks_.user);
    // Cleared even when the callback fails, so closeForStop does not close a second time.
    open_ = false;
    return r != 0 ? VL_ERROR_CALLBACK : VL_OK;
}

int CustomWindow::isOpen() const
{
    return onDispatcherThread_() && open_ ? 1 : 0;
}

bool CustomWindow::frame()
{
    try {
        if (callbacks_.frame(callbacks_.user) != 0)
            return false;
        open_ = callbacks_.is_open(callbacks_.user) != 0;
    } catch (...) {
        return false;
    }
    return true;
}

bool CustomWindow::closeForStop()
{
    if (!open_)
        return true;
    // Cleared before the call, so a throwing callback still leaves the window counted as closed.
    open_ = false;
    try {
        return callbacks_.close(callbacks_.user) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace vl::plugins
