import QtQuick

// Stand-in until the custom channel wizard is built.
StandInDialog {
    objectName: "customChannelWizard"
    heading: qsTr("Math Channel")

    // Opens the wizard for the channel name ("" for a new one).
    function start(name, draft) {
        open()
    }
}
