import QtQuick

// Stand-in until the memory address report is built.
StandInWindow {
    objectName: "memoryAddressWindow"
    title: qsTr("Memory Address Report")
}
