import QtQuick
import QtQuick.Controls
import Velmora.App

// Burn: writes the tune permanently to the ECU. Red while the ECU holds
// changes that are not burned yet. The tip also shows while it is disabled.
Item {
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    EButton {
        id: button

        objectName: "burnButton"
        anchors.fill: parent
        text: qsTr("Burn")
        enabled: App.canBurn
        danger: App.canBurn && App.burnPending
        onClicked: App.burn()
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: App.canBurn ? qsTr("Write the current tune permanently to the ECU") : qsTr("Connect to an ECU to burn")
}
