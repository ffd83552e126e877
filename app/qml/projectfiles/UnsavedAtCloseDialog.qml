import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App

// A step that leaves the project (Close, opening or creating another,
// closing the window) could not save it, and the tune holds changes not
// saved: save the tune to another file, go on without the changes, or stay
// in the project.
// Shown exactly while the step waits for that answer.
Dialog {
    id: dialog

    signal saveElsewhereRequested()

    objectName: "unsavedAtCloseDialog"
    modal: true
    anchors.centerIn: parent
    // As wide as the interface size makes its answers, within the window.
    width: Math.min(parent ? parent.width - 2 * Theme.padL : 560 * Theme.uiScale, 560 * Theme.uiScale)
    padding: Theme.padL
    closePolicy: Popup.NoAutoClose
    visible: App.unsavedAtClose.length > 0

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.padL

        Text {
            Layout.fillWidth: true
            text: "Changes Not Saved"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
        Text {
            objectName: "unsavedAtCloseReason"
            Layout.fillWidth: true
            text: App.unsavedAtClose + "\n\nThe tune holds changes not saved. Save them to another tune file and "
                  + "go on, go on without them, or cancel to stay in this project."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.pad

            EButton {
                objectName: "unsavedAtCloseSaveElsewhere"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: true
                text: "Save Elsewhere…"
                onClicked: dialog.saveElsewhereRequested()
            }
            EButton {
                objectName: "unsavedAtCloseDiscard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                danger: true
                text: "Discard"
                onClicked: App.answerUnsavedAtClose(1)
            }
            EButton {
                objectName: "unsavedAtCloseCancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Cancel"
                onClicked: App.answerUnsavedAtClose(2)
            }
        }
    }
}
