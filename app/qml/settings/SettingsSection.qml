import QtQuick
import QtQuick.Layouts

// A card of a settings page: its title, an optional hint pulled up under it,
// then the items placed inside, one below the other.
Rectangle {
    id: section

    property string title
    property string hint
    default property alias content: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + Theme.padS * 10
    radius: 10
    color: Theme.panelBackground
    border.width: 1
    border.color: Theme.border

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.padS * 5
        spacing: Theme.padS * 2

        Text {
            Layout.fillWidth: true
            text: section.title
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontLarge
            font.weight: Font.Medium
        }
        SettingsHint {
            Layout.topMargin: -Theme.padS
            visible: section.hint !== ""
            text: section.hint
        }
    }
}
