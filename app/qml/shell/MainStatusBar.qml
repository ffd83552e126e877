import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The status bar: the application's status line, the fast link and message
// rate while connected, and the project's and the ECU's versions.
Rectangle {
    id: statusBar

    readonly property bool connected: App.connectionStatus === "Connected"

    // The bar and its parts grow with the interface size, as its texts do.
    implicitHeight: Math.round(22 * Theme.uiScale)
    color: Theme.appBackground

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.padL
        anchors.rightMargin: Theme.padL
        spacing: Theme.padL

        Text {
            objectName: "statusLine"
            Layout.fillWidth: true
            text: App.statusMessage
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
            // A line cut at the window's edge reads whole under the pointer.
            HoverHandler { id: statusHover }
            ToolTip.visible: statusHover.hovered && truncated
            ToolTip.text: text
            ToolTip.delay: 400
        }

        Rectangle {
            objectName: "fastLinkIndicator"
            visible: statusBar.connected && App.fastLinkActive
            implicitWidth: pill.implicitWidth + 2 * Theme.pad
            implicitHeight: pill.implicitHeight + 4
            radius: height / 2
            color: "transparent"
            border.color: Theme.accent

            Text {
                id: pill
                anchors.centerIn: parent
                text: qsTr("Fast link") + (App.fastLinkRatio > 0
                                           ? " · " + App.fastLinkRatio.toFixed(1) + qsTr("x smaller") : "")
                textFormat: Text.PlainText
                color: Theme.accent
                font.pixelSize: Theme.fontSmall
            }

            HoverHandler {
                id: pillHover
            }

            ToolTip.visible: pillHover.hovered
            ToolTip.text: qsTr("The ECU pushes every channel as changes from the last frame. Every frame is logged while recording.")
        }

        Text {
            objectName: "messageRate"
            visible: statusBar.connected
            text: Math.round(App.messagesPerSecond) + " msg/s"
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.fontSmall
        }

        Text {
            Layout.maximumWidth: Math.round(300 * Theme.uiScale)
            text: qsTr("Project: ") + App.projectVersion
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
        }

        Rectangle {
            implicitWidth: 1
            implicitHeight: Math.round(12 * Theme.uiScale)
            color: Theme.borderLight
        }

        Text {
            Layout.maximumWidth: Math.round(300 * Theme.uiScale)
            text: qsTr("ECU: ") + App.ecuVersion
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
        }
    }
}
