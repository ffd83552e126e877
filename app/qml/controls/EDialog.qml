import QtQuick
import QtQuick.Controls.Basic as Basic

// The program's dialog: a card in the theme's colours whose title bar and
// standard-button bar are drawn by the program's own controls, never in the
// default palette's light window colour.
Basic.Dialog {
    id: control

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    header: Text {
        visible: control.title !== ""
        padding: Theme.padL
        text: control.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.bold: true
        font.pixelSize: Theme.fontLarge
        color: Theme.textPrimary
    }

    footer: Basic.DialogButtonBox {
        visible: count > 0
        padding: Theme.padL
        spacing: Theme.padS
        alignment: Qt.AlignRight
        background: null
        delegate: EButton {}
    }
}
