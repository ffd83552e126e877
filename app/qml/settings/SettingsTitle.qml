import QtQuick

// The title of a page of the content area.
Text {
    textFormat: Text.PlainText
    color: Theme.textPrimary
    font.pixelSize: Theme.fontTitle
    font.weight: Font.Medium
}
