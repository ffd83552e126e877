import QtQuick

// Stand-in until the tuning-view editor is built.
StandInWindow {
    objectName: "tuningViewEditorWindow"
    title: qsTr("Tuning View Editor")
}
