import QtQuick
import QtQuick.Controls

// Escape closes the tool window it stands in, as the window's Close does.
// It leaves Escape to what is in front: an open pop-up of the window (a
// list, a menu, a dialog), which Escape closes first, and a text field with
// the focus, whose text Escape must never cost. Opening a pop-up moves the
// focus, so the check follows the window's focus item.
Item {
    id: windowEscape

    // The window that Escape closes.
    required property Window window

    function popupOpen() {
        const overlay = windowEscape.Overlay.overlay
        if (!overlay)
            return false
        for (let i = 0; i < overlay.children.length; ++i) {
            if (overlay.children[i].visible)
                return true
        }
        return false
    }

    // A hidden window takes no keys, so whether it is shown is not asked:
    // read, it could leave Escape off on the window's next showing.
    readonly property bool free: {
        const focus = window ? window.activeFocusItem : null
        return !!window && !popupOpen() && !(focus && focus.selectByMouse !== undefined)
    }

    Shortcut {
        objectName: "windowEscape"
        sequence: "Escape"
        context: Qt.WindowShortcut
        enabled: windowEscape.free
        onActivated: windowEscape.window.close()
    }
}
