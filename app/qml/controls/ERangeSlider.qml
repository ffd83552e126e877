import QtQuick
import QtQuick.Controls.Basic as Basic

// The program's range slider: the track between the two handles is filled
// with `fillColor`.
Basic.RangeSlider {
    id: control

    property color fillColor: Theme.accent

    // One handle shape for both ends, bound to its own handle node.
    component Handle: Rectangle {
        required property var node

        x: control.leftPadding + node.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: Math.round(12 * Theme.uiScale)
        implicitHeight: Math.round(12 * Theme.uiScale)
        radius: width / 2
        color: !control.enabled ? Theme.border : node.pressed ? Theme.textSecondary : Theme.textPrimary
        border.width: 1
        border.color: activeFocus ? Theme.accent : Theme.appBackground
    }

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 160
        implicitHeight: 4
        width: control.availableWidth
        height: 4
        radius: 2
        color: Theme.borderLight

        Rectangle {
            x: control.first.visualPosition * parent.width
            width: (control.second.visualPosition - control.first.visualPosition) * parent.width
            height: parent.height
            radius: 2
            color: control.enabled ? control.fillColor : Theme.border
        }
    }

    first.handle: Handle { node: control.first }
    second.handle: Handle { node: control.second }
}
