import QtQuick
import Velmora.App

// A controller command of the definition: a button at its natural size that
// sends the command while the ECU is connected.
Item {
    id: holder

    property var itemData: ({})
    property Item panel: null

    readonly property string command: itemData && itemData.command ? String(itemData.command) : ""

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    EButton {
        id: button

        objectName: "dialogCommand:" + holder.command
        text: holder.itemData && holder.itemData.label !== undefined
              ? (holder.panel ? holder.panel.resolve(holder.itemData.label) : String(holder.itemData.label))
              : qsTr("Command")
        enabled: App.connectionStatus === "Connected"
        onClicked: App.sendControllerCommand(holder.command)
    }
}
