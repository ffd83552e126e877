import QtQuick
import QtQuick.Controls.Basic as Basic

// The tall text field of the start pages.
Basic.TextField {
    id: control

    implicitHeight: 44
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: Math.round(14 * Theme.uiScale)

    color: Theme.textPrimary
    placeholderTextColor: Theme.textMuted
    selectionColor: Theme.accent
    selectedTextColor: "#FFFFFF"

    background: Rectangle {
        radius: 8
        color: Theme.appBackground
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.borderLight
    }
}
