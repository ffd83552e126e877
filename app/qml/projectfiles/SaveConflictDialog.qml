import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App

// The user's save found the project's files changed by another program
// since the project read them: keep theirs (read the project again), keep
// mine (write over theirs) or save the tune elsewhere. Shown exactly while
// the application waits for that answer.
Dialog {
    id: dialog

    signal saveElsewhereRequested()

    objectName: "saveConflictDialog"
    modal: true
    anchors.centerIn: parent
    // As wide as the interface size makes its answers, within the window.
    width: Math.min(parent ? parent.width - 2 * Theme.padL : 560 * Theme.uiScale, 560 * Theme.uiScale)
    padding: Theme.padL
    closePolicy: Popup.NoAutoClose
    visible: App.saveConflict.length > 0

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.padL

        Text {
            Layout.fillWidth: true
            text: "Project Changed on Disk"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
        Text {
            objectName: "saveConflictReason"
            Layout.fillWidth: true
            text: App.saveConflict + "\n\nKeep theirs to read the project again as it is now (the changes not "
                  + "saved here are given up), keep mine to write this window's project over it, or save this "
                  + "tune to another file and leave the project as it is."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.pad

            EButton {
                objectName: "saveConflictKeepTheirs"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Keep Theirs"
                onClicked: App.resolveSaveConflict(0)
            }
            EButton {
                objectName: "saveConflictKeepMine"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                danger: true
                text: "Keep Mine"
                onClicked: App.resolveSaveConflict(1)
            }
            EButton {
                objectName: "saveConflictSaveElsewhere"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: true
                text: "Save Elsewhere…"
                onClicked: {
                    App.resolveSaveConflict(2)
                    dialog.saveElsewhereRequested()
                }
            }
        }
    }
}
