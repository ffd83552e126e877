import QtQuick
import QtQuick.Controls.Basic as Basic

// The program's slider: a thin track filled up to a small round handle,
// across or upright.
Basic.Slider {
    id: control

    readonly property bool upright: orientation === Qt.Vertical

    background: Rectangle {
        x: control.leftPadding + (control.upright ? (control.availableWidth - width) / 2 : 0)
        y: control.topPadding + (control.upright ? 0 : (control.availableHeight - height) / 2)
        implicitWidth: control.upright ? 4 : 160
        implicitHeight: control.upright ? 160 : 4
        width: control.upright ? 4 : control.availableWidth
        height: control.upright ? control.availableHeight : 4
        radius: 2
        color: Theme.borderLight

        // Filled from the start of the range: the left, or the bottom.
        Rectangle {
            y: control.upright ? control.visualPosition * parent.height : 0
            width: control.upright ? parent.width : control.visualPosition * parent.width
            height: control.upright ? (1 - control.visualPosition) * parent.height : parent.height
            radius: 2
            color: control.enabled ? Theme.accent : Theme.border
        }
    }

    handle: Rectangle {
        x: control.leftPadding + (control.upright ? (control.availableWidth - width) / 2
                                                  : control.visualPosition * (control.availableWidth - width))
        y: control.topPadding + (control.upright ? control.visualPosition * (control.availableHeight - height)
                                                 : (control.availableHeight - height) / 2)
        implicitWidth: Math.round(12 * Theme.uiScale)
        implicitHeight: Math.round(12 * Theme.uiScale)
        radius: width / 2
        color: !control.enabled ? Theme.border : control.pressed ? Theme.textSecondary : Theme.textPrimary
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Theme.appBackground
    }
}
