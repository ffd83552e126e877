import QtQuick
import QtQuick.Controls.Basic as Basic

// The program's scroll bar: drawn at all times while the content is larger
// than the view, hidden while it fits. Inside a ScrollView set it visible at
// all times and place it yourself: hiding it there changes the content's
// width and with it its height.
Basic.ScrollBar {
    id: control

    readonly property bool overflowing: size < 1.0

    policy: Basic.ScrollBar.AlwaysOn
    visible: overflowing
    minimumSize: 0.08
    padding: 2

    contentItem: Rectangle {
        implicitWidth: 10
        implicitHeight: 10
        radius: 5
        color: control.pressed ? Theme.textSecondary : control.hovered ? Theme.textMuted : Theme.border
    }

    background: Rectangle {
        implicitWidth: 14
        implicitHeight: 14
        color: Theme.surfaceBackground
        opacity: 0.6
    }
}
