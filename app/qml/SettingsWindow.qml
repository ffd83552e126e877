import QtQuick

// Stand-in until the preferences window is built.
StandInWindow {
    objectName: "settingsWindow"
    title: qsTr("Preferences")
}
