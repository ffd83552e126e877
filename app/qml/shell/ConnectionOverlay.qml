import QtQuick
import Velmora.App

// The progress of a connection attempt over the whole shell; nothing beneath
// it takes a click while it shows but its Cancel, which takes the project
// offline as Work Offline does (also when it already is), so that an ECU
// that never answers cannot hold the tuner through attempt after attempt.
Rectangle {
    id: overlay

    objectName: "connectOverlay"
    visible: App.connectOverlayVisible
    color: "#CC000000"

    // Escape cancels as the button does, unless the choice of which tune
    // to keep is open over it.
    Shortcut {
        sequence: "Escape"
        enabled: overlay.visible && !App.syncPending
        onActivated: App.workOffline = true
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(Math.round(420 * Theme.uiScale), overlay.width - 60)
        height: content.implicitHeight + 2 * Theme.padXl
        radius: 10
        color: Theme.appBackground
        border.color: Theme.border

        Column {
            id: content

            anchors.fill: parent
            anchors.margins: Theme.padXl
            spacing: Theme.padL

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Connecting to ECU")
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: Theme.fontLarge
                color: Theme.textPrimary
            }

            Rectangle {
                id: track

                width: parent.width
                height: 18
                radius: 5
                color: Theme.panelBackground

                Rectangle {
                    objectName: "connectProgressFill"
                    width: track.width * Math.max(0, Math.min(100, App.connectProgress)) / 100
                    height: parent.height
                    radius: 5
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: Theme.accent }
                        GradientStop { position: 1.0; color: Theme.accentAlt }
                    }
                }

                Text {
                    anchors.centerIn: parent
                    text: App.connectProgress + "%"
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textPrimary
                }
            }

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: App.connectMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontBase
                color: Theme.textSecondary
            }

            EButton {
                objectName: "connectOverlayCancel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Cancel")
                onClicked: App.workOffline = true
            }
        }
    }
}
