import QtQuick

// A label item of a dialog: a coloured band with bold white text when the
// definition marks it red or blue, else muted italic text.
Rectangle {
    id: label

    property var itemData: ({})
    property Item panel: null

    readonly property string accentName: itemData && itemData.accent ? String(itemData.accent) : ""
    readonly property bool accented: accentName === "red" || accentName === "blue"

    implicitWidth: text.implicitWidth + 2 * Theme.pad
    implicitHeight: text.implicitHeight + (accented ? 2 * Theme.padS : 2)
    radius: 2
    color: accentName === "red" ? "#E00000" : accentName === "blue" ? "#0000E0" : "transparent"

    Text {
        id: text

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: label.accented ? Theme.pad : 0
        anchors.rightMargin: Theme.pad
        anchors.verticalCenter: parent.verticalCenter
        text: label.itemData && label.itemData.label !== undefined
              ? (label.panel ? label.panel.resolve(label.itemData.label) : String(label.itemData.label)) : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBase
        font.bold: label.accented
        font.italic: !label.accented
        color: label.accented ? "#FFFFFF" : Theme.textSecondary
    }
}
