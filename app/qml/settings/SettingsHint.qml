import QtQuick
import QtQuick.Layouts

// A quiet explanation on a settings page, as wide as its column.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: Theme.textMuted
    font.pixelSize: Theme.fontSmall
}
