import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// Packs the open project for someone else: notes, a choice of datalogs, a
// warning when the chosen logs are large, and the export that writes the
// package and puts it on the clipboard. Every start() begins afresh.
Basic.Dialog {
    id: dialog
    objectName: "discordExportDialog"

    property var logs: []
    property var picked: ({})
    property var outcome: ({})

    readonly property bool exported: outcome.ok === true
    readonly property real warnBytes: 10 * 1048576

    function start() {
        logs = App.projectDatalogs()
        picked = {}
        outcome = {}
        notes.text = ""
        open()
    }

    function selectedPaths() {
        const paths = []
        for (let i = 0; i < logs.length; ++i) {
            if (picked[logs[i].path] === true)
                paths.push(logs[i].path)
        }
        return paths
    }

    function selectedBytes() {
        let total = 0
        for (let i = 0; i < logs.length; ++i) {
            if (picked[logs[i].path] === true)
                total += Number(logs[i].size)
        }
        return total
    }

    function mb(bytes) {
        return (bytes / 1048576).toFixed(1) + " MB"
    }

    function pick(path, on) {
        const next = Object.assign({}, picked)
        next[path] = on
        picked = next
    }

    function exportPackage() {
        outcome = App.exportForDiscord(notes.text, selectedPaths())
    }

    modal: true
    anchors.centerIn: parent
    width: parent ? Math.min(Math.round(640 * Theme.uiScale), parent.width - 40) : 640

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.pad

        Text {
            text: "Export for Discord"
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontLarge
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            text: "Creates one zip with your tune, mainController.ini, your notes and the datalogs you pick, then copies it so you can paste it into Discord."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        Text {
            text: "Notes"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        Basic.TextArea {
            id: notes
            objectName: "discordNotes"
            Layout.fillWidth: true
            Layout.preferredHeight: 110
            textFormat: TextEdit.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
            wrapMode: TextEdit.WordWrap
            placeholderText: "What's the car, what changed, what do you need help with?"
            placeholderTextColor: Theme.textMuted
            selectionColor: Theme.accent

            background: Rectangle {
                color: Theme.surfaceBackground
                border.width: 1
                border.color: notes.activeFocus ? Theme.accent : Theme.border
                radius: Theme.radius
            }
        }
        Text {
            text: "Datalogs" + (dialog.logs.length === 0 ? " - none found in this project" : "")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        ListView {
            id: logList
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(220, contentHeight)
            visible: dialog.logs.length > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 0
            model: dialog.logs

            Basic.ScrollBar.vertical: EScrollBar {}

            delegate: ECheckBox {
                required property var modelData

                width: ListView.view.width
                text: modelData.name + "   (" + dialog.mb(Number(modelData.size)) + ", " + modelData.date + ")"
                checked: dialog.picked[modelData.path] === true
                onToggled: dialog.pick(modelData.path, checked)
            }
        }
        Text {
            Layout.fillWidth: true
            visible: dialog.selectedBytes() > dialog.warnBytes
            text: "Selected logs are " + dialog.mb(dialog.selectedBytes()) + " - Discord may reject files over 10 MB without Nitro."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.warning
            font.pixelSize: Theme.fontBase
        }
        Text {
            Layout.fillWidth: true
            visible: dialog.outcome.ok !== undefined
            text: dialog.exported
                  ? "Copied to clipboard - paste it into Discord (Ctrl+V).\n" + dialog.outcome.path + " ("
                    + dialog.mb(Number(dialog.outcome.size)) + ")"
                    + (dialog.outcome.overDiscordLimit === true ? "\nOver 10 MB: Discord may reject it without Nitro." : "")
                  : "Export failed: " + dialog.outcome.error
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: dialog.exported ? Theme.textPrimary : Theme.error
            font.pixelSize: Theme.fontBase
        }
        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }
            EButton {
                text: dialog.exported ? "Close" : "Cancel"
                onClicked: dialog.close()
            }
            EButton {
                objectName: "discordExport"
                accent: true
                text: dialog.exported ? "Copy Again" : "Export and Copy"
                onClicked: dialog.exportPackage()
            }
        }
    }
}
