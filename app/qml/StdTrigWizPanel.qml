import QtQuick

// Stand-in for the standard screen's panel until it is built.
Item {
    property var itemData: ({})
}
