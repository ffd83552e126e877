import QtQuick

// Stand-in until the Discord export dialog is built.
StandInDialog {
    objectName: "discordExportDialog"
    heading: qsTr("Share on Discord")

    // Opens the dialog afresh for the open project.
    function start() {
        open()
    }
}
