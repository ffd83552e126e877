import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "CompareMath.js" as CompareMath

// The decision on connect when the ECU's tune differs from the project's:
// keep the controller's, send the project's, or work offline. It is shown
// exactly while the application waits for that decision; Escape and presses
// outside do not close it, and a decision hides it through the application.
Dialog {
    id: dialog

    readonly property Item compareView: view

    objectName: "tuneDiffDialog"
    modal: true
    anchors.centerIn: parent
    width: CompareMath.dialogWidth(parent ? parent.width : undefined)
    padding: Theme.padL
    closePolicy: Popup.NoAutoClose
    visible: App.syncPending

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.padL

        Text {
            Layout.fillWidth: true
            text: "Tune Differences Detected"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
        Text {
            Layout.fillWidth: true
            text: "Velmora is the tune in this project. ECU is the tune in the controller. Pick which one to keep."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        Text {
            objectName: "tuneDiffHeldNote"
            Layout.fillWidth: true
            visible: text.length > 0
            text: App.syncHeldNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.warning
        }
        TuneCompareView {
            id: view
            objectName: "syncCompareView"
            Layout.fillWidth: true
            Layout.preferredHeight: CompareMath.compareViewHeight(dialog.parent ? dialog.parent.height : undefined)
            model: App.syncCompare
            aName: "Velmora"
            bName: "ECU"
            markChoices: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.pad

            EButton {
                objectName: "tuneDiffUseController"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: true
                text: "Use Controller Settings"
                onClicked: App.resolveSync(0)
            }
            EButton {
                objectName: "tuneDiffSendVelmora"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                danger: true
                text: "Send Velmora Settings"
                onClicked: App.resolveSync(1)
            }
            EButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Work Offline"
                onClicked: App.resolveSync(2)
            }
        }
    }
}
