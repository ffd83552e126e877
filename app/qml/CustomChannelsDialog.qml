import QtQuick

// Stand-in until the custom channels dialog is built.
StandInDialog {
    objectName: "customChannelsDialog"
    heading: qsTr("Math Channels")

    // Asks for the wizard on an existing channel.
    signal editRequested(string originalName, var draft)
}
