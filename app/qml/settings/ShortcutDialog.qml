import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Velmora.App

// Captures a key combination for a menu or project explorer entry and stores
// it with the project. The shell owns one and opens it with `openFor`.
Basic.Popup {
    id: dialog
    objectName: "shortcutDialog"

    property string entryKey
    property string label
    property string captured
    property string error

    function openFor(key, text) {
        entryKey = key
        label = text.replace(/&(?!&)/g, "")
        captured = App.menuShortcuts[key] || ""
        error = ""
        open()
    }

    function save(sequence) {
        error = App.setMenuShortcut(entryKey, sequence)
        if (error === "")
            close()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.round(380 * Theme.uiScale)
    padding: Theme.padL

    onOpened: capture.forceActiveFocus()

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: Column {
        spacing: Theme.padS

        Text {
            width: parent.width
            text: "Shortcut for " + dialog.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: Theme.fontBase
            color: Theme.textPrimary
        }

        Rectangle {
            id: capture
            objectName: "shortcutCapture"
            width: parent.width
            implicitHeight: Math.round(34 * Theme.uiScale)
            color: Theme.surfaceBackground
            border.width: 1
            border.color: activeFocus ? Theme.accent : Theme.border
            radius: Theme.radius
            focus: true

            Text {
                anchors.centerIn: parent
                text: dialog.captured !== "" ? dialog.captured : "Press a key combination…"
                textFormat: Text.PlainText
                color: dialog.captured !== "" ? Theme.textPrimary : Theme.textMuted
                font.pixelSize: Theme.fontLarge
            }

            TapHandler {
                onTapped: capture.forceActiveFocus()
            }

            // Escape travels on to the pop-up, which closes without saving.
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Escape) {
                    event.accepted = false
                    return
                }
                const text = App.keySequenceText(event.key, event.modifiers)
                if (text !== "") {
                    dialog.captured = text
                    dialog.error = ""
                }
                event.accepted = true
            }
        }

        Text {
            objectName: "shortcutError"
            width: parent.width
            visible: dialog.error !== ""
            text: dialog.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Theme.fontSmall
        }

        Text {
            width: parent.width
            text: "Use Ctrl, Alt or F2-F35. Saved with this project."
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.fontSmall
        }

        Row {
            spacing: Theme.padS

            EButton {
                objectName: "shortcutSave"
                text: "Save"
                accent: true
                enabled: dialog.captured !== ""
                onClicked: dialog.save(dialog.captured)
            }
            EButton {
                objectName: "shortcutRemove"
                text: "Remove"
                enabled: (App.menuShortcuts[dialog.entryKey] || "") !== ""
                onClicked: dialog.save("")
            }
            EButton {
                objectName: "shortcutCancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
        }
    }
}
