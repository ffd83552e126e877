import QtQuick

// Stand-in until the packet sniffer is built.
StandInWindow {
    objectName: "packetSnifferWindow"
    title: qsTr("Packet Sniffer")
}
