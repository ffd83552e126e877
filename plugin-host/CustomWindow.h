#pragma once

// The custom-window service: one window of the plug-in's own making, opened,
// focused and closed only through the five callbacks it attached. The worker
// calls the frame callback every 16 ms while the window is open and closes
// it when the host stops the plug-in.
//
// Thread: the dispatcher thread only.

#include <velmora/plugin.h>

#include <functional>

namespace vl::plugins {

class CustomWindow
{
public:
    explicit CustomWindow(std::function<bool()> onDispatcherThread);

    static void fillTable(vl_custom_window_service *table, CustomWindow *window);

    vl_result attach(const vl_custom_window *callbacks);
    vl_result open();
    vl_result focus();
    vl_result close();
    int isOpen() const;

    // One frame step; false when frame failed or a callback threw.
    bool frame();
    bool isAttachedAndOpen() const { return callbacks_.user && open_; }
    // The stop's close; false when the callback failed or threw.
    bool closeForStop();

private:
    std::function<bool()> onDispatcherThread_;
    vl_custom_window callbacks_{};
    bool open_ = false;
};

} // namespace vl::plugins
