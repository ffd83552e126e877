import QtQuick
import QtQuick.Controls
import Velmora.App

// The main window. Its views arrive with the main-window work; until then it
// shows the status line of the application controller.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    visible: true
    width: 1280
    height: 800
    title: App.windowTitle
    color: Theme.appBackground

    PlaceholderView {
        anchors.fill: parent
        title: "Velmora"
    }

    Label {
        objectName: "statusLine"
        anchors.centerIn: parent
        text: App.statusMessage
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
    }
}
