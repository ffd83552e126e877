import QtQuick

// Stand-in for the real-time clock panel until the tool windows are built.
Item {
    property var itemData: ({})

    implicitWidth: title.implicitWidth
    implicitHeight: title.implicitHeight

    Text {
        id: title
        text: qsTr("Real-Time Clock")
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }
}
