import QtQuick

// Stand-in until the ECU console is built.
StandInWindow {
    objectName: "ecuConsoleWindow"
    title: qsTr("ECU Console")
}
