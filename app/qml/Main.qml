import QtQuick
import QtQuick.Controls
import Velmora.App
import "controls/WindowRoom.js" as Room

// The application window: the main view under the update notice. A close
// runs the handshake with the firmware flash, the update service, the
// project's save and the plug-in runtime; a close that had to wait
// completes by itself. An accepted close ends the program outright: a quit
// request would first ask every other window, and the tool windows
// (firmware, Lua editor, plug-in panels) refuse their own close so that
// closing them only hides them; they end with the program.
ApplicationWindow {
    id: window

    // One step of the close handshake after the other; true when the window
    // may close and the program quit.
    function mayClose() {
        if (App.firmware.operationActive || !Updates.canClose()) {
            goingAway = false
            return false
        }
        // The project is saved while the window can still ask what to do
        // with a tune it could not save; the answer closes it again.
        if (!App.saveBeforeQuit()) {
            goingAway = false
            return false
        }
        // From here the plug-ins stop: their menus going is not built again
        // unless the window stays after all.
        goingAway = true
        if (!Plugins.requestShutdown())
            return false
        goingAway = Updates.prepareClose()
        return goingAway
    }
    // The close is under way: the plug-ins stop and the window goes.
    property bool goingAway: false

    // The room the desktop leaves a window, less its frame. The window opens
    // at 1440 x 900 where that fits and never larger than the screen, so that
    // nothing at its right or bottom edge lies off the screen.
    readonly property int roomWidth: Room.width(Screen.desktopAvailableWidth)
    readonly property int roomHeight: Room.height(Screen.desktopAvailableHeight)

    objectName: "velmoraMainWindow"
    visible: true
    width: Math.min(1440, roomWidth)
    height: Math.min(900, roomHeight)
    minimumWidth: Math.min(960, roomWidth)
    minimumHeight: Math.min(600, roomHeight)
    // Follows the preference when it changes; the controller's notice also
    // comes for every other preference stored, and those leave the state
    // the user gave the window alone.
    readonly property bool maximizePreference: App.maximizeOnLaunch
    visibility: maximizePreference ? Window.Maximized : Window.Windowed
    title: App.windowTitle
    color: Theme.appBackground
    font.family: Qt.platform.os === "windows" ? "Segoe UI" : "sans-serif"
    font.pixelSize: Theme.fontBase

    onClosing: close => {
        close.accepted = mayClose()
        if (close.accepted)
            Qt.exit(0)
    }

    Connections {
        target: Plugins
        function onShutdownFinished() {
            window.close()
        }
    }

    Connections {
        target: App
        function onQuitResumed() {
            window.close()
        }
    }

    Connections {
        target: Updates
        function onCloseRequested() {
            window.close()
        }
    }

    MainView {
        objectName: "mainView"
        goingAway: window.goingAway
        anchors.fill: parent
        anchors.topMargin: updateBar.visible ? updateBar.height : 0
        enabled: !App.firmware.operationActive
    }

    UpdateNotificationBar {
        id: updateBar

        anchors.top: parent.top
        width: parent.width
    }
}
