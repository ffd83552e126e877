import QtQuick
import Velmora.App

// Dash mode: the dashboard's widgets alone over the whole area, with a quiet
// button back to the tuning dashboard.
Item {
    DashboardView {
        anchors.fill: parent
        dashMode: true
        toolbarEndInset: exitButton.width + Theme.pad
    }

    EButton {
        id: exitButton
        objectName: "exitDash"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Theme.pad
        text: "✕ " + qsTr("Exit Dash")
        opacity: hovered ? 1.0 : 0.35
        onClicked: App.showView("dashboard")
    }
}
