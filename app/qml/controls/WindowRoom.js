.pragma library

// The room the desktop leaves a top-level window, less its frame, from the
// screen's available width and height. A window opens at its own size where
// that fits and never larger than this room, so that nothing at its right or
// bottom edge lies off the screen.

function width(desktopAvailableWidth) {
    return Math.max(640, desktopAvailableWidth - 16)
}

function height(desktopAvailableHeight) {
    return Math.max(480, desktopAvailableHeight - 48)
}
