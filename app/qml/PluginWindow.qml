import QtQuick

// Stand-in until the plug-in manager is built.
StandInWindow {
    objectName: "pluginManagerWindow"
    title: qsTr("Plugins")
}
