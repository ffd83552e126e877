import QtQuick
import QtQuick.Controls.Basic as Basic

// The large card-like button of the start pages, with an optional second
// line (the detail) and a primary variant. Long labels take a second line
// instead of being cut.
Basic.Button {
    id: control

    property bool primary: false
    property string detail: ""

    readonly property color fill: !enabled ? Theme.surfaceBackground
                                  : primary ? (hovered ? Qt.lighter(Theme.accent, 1.12) : Theme.accent)
                                  : (hovered ? Theme.surfaceBackground : Theme.cardBackground)

    hoverEnabled: true
    horizontalPadding: 18
    font.pixelSize: Math.round(14 * Theme.uiScale)
    font.weight: Font.Medium

    implicitWidth: labelMetrics.advanceWidth + 40
    implicitHeight: detail === "" ? Math.max(42, block.implicitHeight + 16) : Math.max(72, block.implicitHeight + 28)

    TextMetrics {
        id: labelMetrics
        font: control.font
        text: control.text
    }

    contentItem: Item {
        Column {
            id: block
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 4

            Text {
                objectName: "startupButtonLabel"
                width: parent.width
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: !control.enabled ? Theme.textMuted : control.primary ? "white" : Theme.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Text {
                objectName: "startupButtonDetail"
                width: parent.width
                visible: control.detail !== ""
                text: control.detail
                textFormat: Text.PlainText
                font.pixelSize: Math.round(12 * Theme.uiScale)
                color: control.primary ? "#e5eeff" : Theme.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        radius: 9
        color: control.fill
        opacity: control.pressed ? 0.8 : 1
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus || control.primary ? Theme.accent : Theme.borderLight

        Behavior on color {
            ColorAnimation { duration: 110 }
        }
    }
}
