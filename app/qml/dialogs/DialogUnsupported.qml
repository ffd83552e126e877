import QtQuick

// An item the dialog views do not show: its label and type name.
Text {
    objectName: "dialogUnsupported"
    property var itemData: ({})
    property Item panel: null

    readonly property string label: itemData && itemData.label !== undefined
                                    ? (panel ? panel.resolve(itemData.label) : String(itemData.label)) : ""

    text: (label !== "" ? label + " " : "") + "(" + (itemData && itemData.typeName ? String(itemData.typeName) : "?") + ")"
    textFormat: Text.PlainText
    color: Theme.textMuted
    font.pixelSize: Theme.fontSmall
    maximumLineCount: 1
}
