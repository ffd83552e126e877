import QtQuick
import QtQuick.Controls
import Velmora.App

// The program's name, edition and version.
EDialog {
    objectName: "aboutDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    standardButtons: Dialog.Ok

    contentItem: Column {
        spacing: Theme.padS

        Text {
            text: "Velmora V2"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: Theme.fontTitle
            color: Theme.textPrimary
        }
        Text {
            text: qsTr("Professional ECU tuning — ") + qsTr("Community Edition") + ".\n"
                  + qsTr("Version ") + Qt.application.version
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
    }
}
