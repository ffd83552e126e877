#include "startup/BrokenDisplay.h"

// The library's own view of a display: its buffer and the state of its
// connection. Without it (no X11 headers) nothing is dropped.
#if __has_include(<X11/Xlibint.h>)
#include <X11/Xlibint.h>
#define VL_XLIB_INTERNALS 1
#endif

void dropUnsentRequests(void *display)
{
#ifdef VL_XLIB_INTERNALS
    auto *const library = static_cast<struct _XDisplay *>(display);
    if (!library || !(library->flags & XlibDisplayIOError))
        return;
    // What the library takes for the last request where there is none: a
    // request it may not add to.
    static xReq none{};
    library->bufptr = library->buffer;
    library->last_req = reinterpret_cast<char *>(&none);
    // An end at the buffer's start says that the connection's writer (the
    // window system's plug-in) has it, and the library asks for it back at
    // the next call, which fails now: the buffer is given its least size.
    if (library->bufmax < library->buffer + BUFSIZE)
        library->bufmax = library->buffer + BUFSIZE;
#else
    (void)display;
#endif
}
