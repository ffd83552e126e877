import QtQuick

// Stand-in until the tune comparison is built.
StandInWindow {
    objectName: "tuneCompareWindow"
    title: qsTr("Compare Tunes")
}
