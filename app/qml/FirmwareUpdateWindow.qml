import QtQuick

// Stand-in until the firmware update is built.
StandInWindow {
    objectName: "firmwareUpdateWindow"
    title: qsTr("Firmware Update")

    // Closing only hides the window, and not while a flash runs.
    onClosing: close => {
        close.accepted = false
        if (!App.firmware.operationActive)
            hide()
    }
}
