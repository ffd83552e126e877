import QtQuick

// Stand-in page until the first-run wizard is built. Skipping ends the first
// run as the wizard's own skip does.
PlaceholderView {
    objectName: "firstRunWizard"

    icon: "👋"
    title: qsTr("Welcome to Velmora")
    subtitle: qsTr("The first-run set-up is not available yet.")

    EButton {
        objectName: "firstRunSkip"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.padXl * 3
        text: qsTr("Skip for now")
        onClicked: App.completeFirstRun(true)
    }
}
