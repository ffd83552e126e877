import QtQuick
import QtQuick.Controls.Basic as Basic

// The program's single-line text field.
Basic.TextField {
    id: control

    padding: Theme.padS
    leftPadding: Theme.pad
    rightPadding: Theme.pad
    font.pixelSize: Theme.fontBase

    color: Theme.textPrimary
    placeholderTextColor: Theme.textMuted
    selectionColor: Theme.accent
    selectedTextColor: "#FFFFFF"

    background: Rectangle {
        implicitHeight: Theme.controlHeight
        radius: Theme.radius
        color: Theme.surfaceBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Theme.controlBorder
    }
}
