import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App

// The slider of the datalog viewer's timeline and scrubber: a thin track,
// filled up to a small round handle.
Basic.Slider {
    id: control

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
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: control.enabled ? Theme.accent : Theme.border
        }
    }

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 12
        height: 12
        radius: 6
        color: !control.enabled ? Theme.border : control.pressed ? Theme.textSecondary : Theme.textPrimary
        border.width: 1
        border.color: Theme.appBackground
    }
}
