import QtQuick
import QtQuick.Controls.Basic as Basic

// The program's check box. A partially checked box looks unchecked.
Basic.CheckBox {
    id: control

    spacing: Theme.padS
    padding: 0
    font.pixelSize: Theme.fontBase

    indicator: Rectangle {
        readonly property bool marked: control.checkState === Qt.Checked

        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: Math.round(15 * Theme.uiScale)
        implicitHeight: Math.round(15 * Theme.uiScale)
        radius: 2
        color: marked ? Theme.accent : Theme.surfaceBackground
        border.width: 1
        border.color: marked ? Theme.accent : Theme.controlBorder

        Text {
            anchors.centerIn: parent
            visible: parent.marked
            text: "✓"
            color: "#FFFFFF"
            font.pixelSize: Theme.fontSmall
            font.bold: true
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        color: control.enabled ? Theme.textPrimary : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
