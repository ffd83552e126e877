import QtQuick
import "DialogMath.js" as DialogMath

// Stand-in for the live graph of a definition until the datalog views are
// built: it takes the graph's place and names it.
Item {
    property var itemData: ({})

    implicitWidth: 520
    implicitHeight: 240

    Text {
        objectName: "liveGraphTitle"
        text: DialogMath.graphTitle(parent.itemData)
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
        font.bold: true
    }
}
