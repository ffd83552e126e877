import QtQuick

// The connection state of the ECU session: a coloured dot and its text.
Row {
    spacing: Theme.pad

    Rectangle {
        objectName: "connectionDot"
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        radius: 5
        color: {
            switch (App.connectionStatus) {
            case "Connected":
                return Theme.success
            case "Connecting":
                return Theme.warning
            case "Error":
                return Theme.error
            default:
                return Theme.borderLight
            }
        }
    }

    Text {
        objectName: "connectionStatus"
        anchors.verticalCenter: parent.verticalCenter
        text: App.connectionStatus
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: Theme.fontBase
        color: Theme.textPrimary
    }
}
