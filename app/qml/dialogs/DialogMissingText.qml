import QtQuick

// What a standard screen shows when the definition lacks what it needs.
Text {
    property var itemData: ({})

    objectName: "stdMissing"
    text: itemData && itemData.message ? String(itemData.message) : ""
    textFormat: Text.PlainText
    color: Theme.textSecondary
    font.pixelSize: Theme.fontBase
    wrapMode: Text.Wrap
}
