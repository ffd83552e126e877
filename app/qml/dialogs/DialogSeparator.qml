import QtQuick

// A separator item of a dialog: a thin line across the slot.
Item {
    implicitWidth: 260
    implicitHeight: 1

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.borderLight
    }
}
