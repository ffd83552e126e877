import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Stand-in until the tune comparison is built: it shows itself while the ECU
// session waits for the sync decision and offers the three decisions, so a
// connection never stays at "Connecting".
Dialog {
    objectName: "tuneDiffDialog"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, parent ? parent.width - 32 : 520)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: App.syncPending

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.warning
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.padL

        Text {
            Layout.fillWidth: true
            text: qsTr("ECU tune differs from project")
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("%1 value(s) differ between Velmora and the ECU. Choose which tune to keep.")
                      .arg(App.syncDiffCount)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
        }
        Flow {
            Layout.fillWidth: true
            spacing: Theme.pad

            EButton {
                objectName: "tuneDiffUseController"
                text: qsTr("Use Controller Settings")
                onClicked: App.resolveSync(0)
            }
            EButton {
                objectName: "tuneDiffSendVelmora"
                accent: true
                text: qsTr("Send Velmora Settings")
                onClicked: App.resolveSync(1)
            }
            EButton {
                objectName: "tuneDiffWorkOffline"
                text: qsTr("Work Offline")
                onClicked: App.resolveSync(2)
            }
        }
    }
}
