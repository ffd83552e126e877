import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App

// The connected ECU's firmware does not match the project's definition: keep
// working offline, or find, download or choose a matching definition and
// install it. Follows the application's pending mismatch.
Dialog {
    id: signatureDialog

    property bool choosing: false
    property string failure
    readonly property var recovery: App.definitionRecovery

    // The definition file chooser is the shell's.
    signal browseRequested()

    // Puts a chosen definition's path into the path field.
    function setPath(path) {
        pathField.text = path
    }

    function follow() {
        if (App.signatureMismatchPending) {
            choosing = false
            failure = ""
            pathField.text = ""
            open()
        } else {
            close()
        }
    }

    objectName: "signatureMismatchDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Math.round(680 * Theme.uiScale), (parent ? parent.width : 680) - 32)
    modal: true
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.warning
        radius: Theme.radius
    }

    header: Text {
        padding: Theme.padL
        text: signatureDialog.choosing ? qsTr("Select matching ECU definition") : qsTr("ECU firmware has changed")
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: Theme.fontLarge
        color: Theme.textPrimary
    }

    Connections {
        target: signatureDialog.recovery
        function onChanged() {
            if (signatureDialog.recovery.definitionPath !== "")
                pathField.text = signatureDialog.recovery.definitionPath
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.padL

        Text {
            font.pixelSize: Theme.fontBase
            Layout.fillWidth: true
            text: qsTr("This project's definition does not match the connected ECU. The project is offline until a matching definition is selected.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textPrimary
        }

        Text {
            font.pixelSize: Theme.fontBase
            objectName: "signatureMismatchDetails"
            Layout.fillWidth: true
            text: qsTr("Project: ") + App.expectedSignature + "\n" + qsTr("ECU: ")
                  + (App.detectedSignature !== "" ? App.detectedSignature : qsTr("Signature unavailable"))
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: Theme.textSecondary
        }

        ColumnLayout {
            visible: signatureDialog.choosing
            Layout.fillWidth: true
            spacing: Theme.pad

            Text {
                font.pixelSize: Theme.fontBase
                Layout.fillWidth: true
                text: signatureDialog.recovery.status
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.pad

                ETextField {
                    id: pathField

                    objectName: "replacementIniPath"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Matching ECU definition (.ini)")
                    onTextChanged: signatureDialog.failure = ""
                }
                EButton {
                    objectName: "browseReplacementIni"
                    text: qsTr("Browse…")
                    onClicked: signatureDialog.browseRequested()
                }
            }

            RowLayout {
                spacing: Theme.pad

                EButton {
                    objectName: "findReplacementIni"
                    text: qsTr("Find matching definition")
                    enabled: !signatureDialog.recovery.busy
                    onClicked: signatureDialog.recovery.findDefinition()
                }
                EButton {
                    objectName: "cancelReplacementSearch"
                    visible: signatureDialog.recovery.busy
                    text: qsTr("Cancel")
                    onClicked: signatureDialog.recovery.cancel()
                }
                EButton {
                    objectName: "downloadReplacementIni"
                    visible: signatureDialog.recovery.downloadAvailable
                    enabled: !signatureDialog.recovery.busy
                    text: qsTr("Download definition")
                    onClicked: signatureDialog.recovery.downloadDefinition()
                }
            }

            Text {
                font.pixelSize: Theme.fontBase
                Layout.fillWidth: true
                text: qsTr("The current project, INI and tune will be backed up before replacement. Saved tune values will be migrated where compatible. Reconnecting compares them with the ECU before any tune is written.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }

            Text {
                font.pixelSize: Theme.fontBase
                objectName: "replacementFailure"
                Layout.fillWidth: true
                visible: signatureDialog.failure !== ""
                text: signatureDialog.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.pad

            EButton {
                objectName: "signatureWorkOffline"
                text: qsTr("Work Offline")
                onClicked: App.keepMismatchedProjectOffline()
            }
            Item {
                Layout.fillWidth: true
            }
            EButton {
                objectName: "selectMatchingDefinition"
                visible: !signatureDialog.choosing
                enabled: App.detectedSignature !== ""
                accent: true
                text: qsTr("Select Matching Definition")
                onClicked: {
                    signatureDialog.choosing = true
                    signatureDialog.recovery.findDefinition()
                }
            }
            EButton {
                objectName: "replaceDefinitionAndReconnect"
                visible: signatureDialog.choosing
                enabled: !signatureDialog.recovery.busy && pathField.text.trim() !== ""
                accent: true
                text: qsTr("Replace Definition & Reconnect")
                onClicked: signatureDialog.failure = App.replaceMismatchedDefinition(pathField.text.trim())
            }
        }
    }
}
