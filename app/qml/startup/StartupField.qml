import QtQuick
import Velmora.App

// The tall text field of the start pages: the program's text field with
// its own height, padding, font size and background.
ETextField {
    id: control

    implicitHeight: 44
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: Math.round(14 * Theme.uiScale)

    background: Rectangle {
        radius: 8
        color: Theme.appBackground
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.borderLight
    }
}
