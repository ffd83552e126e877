import QtQuick

// The label above a field of a settings page.
Text {
    textFormat: Text.PlainText
    color: Theme.textSecondary
    font.pixelSize: Theme.fontBase
}
