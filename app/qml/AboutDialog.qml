import QtQuick
import QtQuick.Controls

// The program's name, edition and version.
Dialog {
    objectName: "aboutDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    standardButtons: Dialog.Ok

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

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
