import QtQuick

// Stand-in until the plug-in views are built: it would keep one floating
// window per open plug-in panel; the stand-in UI host opens none.
Item {
    required property var parentWindow

    visible: false
}
