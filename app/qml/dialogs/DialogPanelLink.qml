import QtQuick
import Velmora.App

// A panel that cannot be embedded: a button that opens its target.
EButton {
    property var itemData: ({})
    property Item panel: null

    text: itemData && itemData.label !== undefined ? (panel ? panel.resolve(itemData.label) : String(itemData.label))
                                                   : qsTr("Open")
    onClicked: App.navigate(itemData && itemData.action ? String(itemData.action) : "")
}
