import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "../controls/WindowRoom.js" as Room

// The ECU text console: the ECU's output, a command line with history and
// quick commands. The transcript, the history and the sending live in the
// diagnostics controller.
Window {
    id: consoleWindow

    WindowEscape { window: consoleWindow }

    property bool autoScroll: true
    property int historyIndex: -1
    property string draft: ""
    readonly property var backend: App.diagnostics
    readonly property bool canSend: App.hasProject && !App.workOffline
                                    && !backend.proxyRunning && !backend.proxyPending
                                    && (App.connectionStatus === "Connected" || App.syncPending)

    function submit() {
        if (!canSend || commandField.text.trim().length === 0)
            return
        backend.sendCommand(commandField.text)
        commandField.text = ""
        historyIndex = -1
        draft = ""
        commandField.forceActiveFocus()
    }

    function browse(step) {
        const history = backend.commandHistory
        if (step > 0) {
            if (historyIndex < 0)
                draft = commandField.text
            if (historyIndex + 1 < history.length) {
                historyIndex += 1
                commandField.text = history[historyIndex]
            }
        } else if (historyIndex >= 0) {
            historyIndex -= 1
            commandField.text = historyIndex >= 0 ? history[historyIndex] : draft
        }
    }

    objectName: "ecuConsoleWindow"
    title: qsTr("ECU Console")
    width: Math.min(920, Room.width(Screen.desktopAvailableWidth))
    height: Math.min(650, Room.height(Screen.desktopAvailableHeight))
    minimumWidth: Math.min(600, Room.width(Screen.desktopAvailableWidth))
    minimumHeight: Math.min(400, Room.height(Screen.desktopAvailableHeight))
    color: Theme.appBackground

    onVisibleChanged: backend.setConsoleOpen(visible)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: qsTr("ECU Console")
                font.pixelSize: Math.round(20 * Theme.uiScale)
                font.bold: true
                color: Theme.textPrimary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "consoleStatus"
                Layout.fillWidth: true
                text: consoleWindow.backend.proxyRunning ? qsTr("Paused for packet proxy") : App.connectionStatus
                color: consoleWindow.canSend ? (Theme.isDark ? "#7be495" : "#1f6b3a") : Theme.textSecondary
                font.pixelSize: Theme.fontBase
                elide: Text.ElideRight
            }
            ECheckBox {
                objectName: "consoleAutoScroll"
                text: qsTr("Auto-scroll")
                checked: consoleWindow.autoScroll
                onClicked: consoleWindow.autoScroll = checked
            }
            EButton {
                objectName: "consoleSave"
                text: qsTr("Save…")
                onClicked: saveDialog.open()
            }
            EButton {
                objectName: "consoleClear"
                text: qsTr("Clear")
                onClicked: consoleWindow.backend.clearConsole()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.cardBackground
            radius: Theme.radius
            clip: true

            ScrollView {
                id: outputScroll
                anchors.fill: parent
                anchors.margins: 4

                TextArea {
                    id: output
                    objectName: "consoleOutput"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: consoleWindow.backend.consoleText
                    // The console green is for dark backgrounds; on the light theme it
                    // would barely show, so a darker green takes its place there.
                    color: Theme.isDark ? "#b8e6c4" : "#1f6b3a"
                    font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                    font.pixelSize: Math.round(13 * Theme.uiScale)
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    background: null
                    onTextChanged: if (consoleWindow.autoScroll) Qt.callLater(consoleWindow.scrollToEnd)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ETextField {
                id: commandField
                objectName: "consoleCommand"
                Layout.fillWidth: true
                enabled: consoleWindow.canSend
                placeholderText: qsTr("Enter ECU command · Up/Down for history")
                onAccepted: consoleWindow.submit()
                Keys.onUpPressed: event => { consoleWindow.browse(1); event.accepted = true }
                Keys.onDownPressed: event => { consoleWindow.browse(-1); event.accepted = true }
            }
            EButton {
                objectName: "consoleSend"
                text: qsTr("Send")
                accent: true
                enabled: consoleWindow.canSend && commandField.text.trim().length > 0
                onClicked: consoleWindow.submit()
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 6

            Repeater {
                model: ["rpm", "triggerinfo", "writeconfig", "burnconfig", "reboot", "reboot_dfu",
                        "reset_sensor_mocks", "enable", "disable"]
                EButton {
                    objectName: "consoleQuick_" + modelData
                    text: modelData
                    enabled: consoleWindow.canSend
                    onClicked: {
                        commandField.text = modelData
                        commandField.forceActiveFocus()
                    }
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: qsTr("Quick commands fill the input. Press Send or Enter to execute.")
            font.pixelSize: Math.round(12 * Theme.uiScale)
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
        }
    }

    function scrollToEnd() {
        output.cursorPosition = output.length
        const flick = outputScroll.contentItem
        if (flick && flick.contentHeight !== undefined)
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
    }

    EFileDialog {
        id: saveDialog
        objectName: "consoleSaveDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Text log (*.txt)")]
        defaultSuffix: "txt"
        onChosen: file => consoleWindow.backend.saveConsole(file.toString())
    }
}
