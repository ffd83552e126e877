import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App
import "DatalogViewLogic.js" as Logic

// Asks for the file and the rate of a new datalog recording and hands the
// request to the datalog controller. The channels come from the caller; an
// empty list records every enabled datalog field. The dialog closes itself
// once the recording runs; refusals stay on show as the controller's error.
Basic.Popup {
    id: dialog

    property var channels: []

    objectName: "logRecordingDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(Math.round(620 * Theme.uiScale), parent.width - 24) : 620
    modal: true
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    padding: Theme.padL

    function startFor(selectedChannels) {
        channels = selectedChannels ? Array.from(selectedChannels) : []
        pathField.text = App.defaultDatalogPath()
        App.datalog.setPlaying(false)
        open()
    }
    function start() {
        App.datalog.startRecording(pathField.text, Logic.rateValues[rate.currentIndex], channels)
    }

    Connections {
        target: App.datalog
        function onRecordingChanged() {
            if (App.datalog.recording)
                dialog.close()
        }
    }

    EFileDialog {
        id: browseDialog
        objectName: "datalogRecordBrowse"
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("MLG datalog (*.mlg)")]
        defaultSuffix: "mlg"
        // A recording never replaces a log: a name that is there is told.
        replaces: false
        onChosen: file => pathField.text = App.localFilePath(file.toString())
    }

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.pad

        Text {
            text: qsTr("Start recording")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontTitle
        }
        Text {
            objectName: "datalogRecordChannels"
            Layout.fillWidth: true
            text: Logic.channelSummary(dialog.channels)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        RowLayout {
            spacing: Theme.padS

            ETextField {
                id: pathField
                objectName: "datalogRecordPath"
                Layout.fillWidth: true
                placeholderText: qsTr("Log file path")
            }
            EButton {
                text: qsTr("Browse…")
                onClicked: browseDialog.open()
            }
        }
        RowLayout {
            spacing: Theme.padS

            Text {
                text: qsTr("Samples per second")
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            EComboBox {
                id: rate
                objectName: "datalogRecordRate"
                model: Logic.rateLabels
                currentIndex: Logic.defaultRateIndex
            }
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Limited by incoming ECU samples. Recording continues while you change pages and stops on disconnect. Existing log files are never overwritten.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        Text {
            objectName: "datalogRecordError"
            Layout.fillWidth: true
            visible: App.datalog.error.length > 0
            text: App.datalog.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.warning
            font.pixelSize: Theme.fontBase
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.padS

            EButton {
                objectName: "datalogRecordCancel"
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
            EButton {
                objectName: "datalogRecordStart"
                text: qsTr("Start recording")
                accent: true
                enabled: Logic.startEnabled(App.connectionStatus, App.workOffline, App.datalog.recording)
                onClicked: dialog.start()
            }
        }
    }
}
