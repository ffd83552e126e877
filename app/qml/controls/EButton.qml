import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App

// The program's push button. `accent` marks the primary action of a view,
// `danger` a destructive one (burn and the like); danger wins over accent.
Basic.Button {
    id: control

    property bool accent: false
    property bool danger: false

    readonly property color baseColor: danger ? "#D32F2F" : accent ? Theme.accent : Theme.surfaceBackground
    readonly property color hoverColor: danger ? "#F44336" : accent ? Qt.lighter(Theme.accent, 1.15) : Theme.borderLight

    // The whole text while the button is too narrow for it and shows it
    // elided, "" otherwise: the button's tooltip then holds it.
    readonly property string wholeTextTip: contentItem && contentItem.truncated === true ? text : ""

    horizontalPadding: Theme.padL
    verticalPadding: Theme.padS
    font.pixelSize: Theme.fontBase

    contentItem: Text {
        objectName: "buttonText"
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: !control.enabled ? Theme.textMuted : (control.accent || control.danger) ? "#FFFFFF" : Theme.textPrimary
    }

    // The whole text's tip, while the pointer rests on the button; the tip
    // follows a change of the text by itself.
    onHoveredChanged: WholeTextTip.follow(control, hovered)

    background: Rectangle {
        objectName: "buttonBackground"
        implicitHeight: Theme.controlHeight
        radius: Theme.radius
        color: !control.enabled ? Theme.surfaceBackground
             : control.down ? Qt.darker(control.baseColor, 1.2)
             : control.hovered ? control.hoverColor
             : control.baseColor
        border.width: control.activeFocus ? 1 : 0
        border.color: control.activeFocus ? Theme.accent : "transparent"
    }
}
