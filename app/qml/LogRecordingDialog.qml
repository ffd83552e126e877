import QtQuick

// Stand-in until the log recording dialog is built.
StandInDialog {
    objectName: "logRecordingDialog"
    heading: qsTr("Start Logging")

    // Opens the dialog with channels preselected (all for an empty list).
    function startFor(channels) {
        open()
    }
}
