import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Velmora.App

// The program's single-line text field. Its placeholder often names
// something from a definition or a plug-in, so it is drawn as plain text,
// like the text typed in.
T.TextField {
    id: control

    // The whole text while the field at rest is too narrow to show it,
    // "" otherwise: the field's tooltip then holds it. A hidden entry
    // (a password) is never shown so.
    readonly property string wholeTextTip: !activeFocus && echoMode === TextInput.Normal
                                           && contentWidth > width - leftPadding - rightPadding + 1 ? text : ""

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    padding: Theme.padS
    leftPadding: Theme.pad
    rightPadding: Theme.pad
    font.pixelSize: Theme.fontBase
    verticalAlignment: TextInput.AlignVCenter

    color: Theme.textPrimary
    placeholderTextColor: Theme.textMuted
    selectionColor: Theme.accent
    selectedTextColor: "#FFFFFF"

    PlaceholderText {
        id: placeholder

        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        textFormat: Text.PlainText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
                 && (!control.activeFocus || control.horizontalAlignment !== Qt.AlignHCenter)
        elide: Text.ElideRight
        renderType: control.renderType
    }

    // The whole text's tip, while the pointer rests on the field; the tip
    // follows a change of the text by itself.
    onHoveredChanged: WholeTextTip.follow(control, hovered)

    background: Rectangle {
        implicitHeight: Theme.controlHeight
        radius: Theme.radius
        color: Theme.surfaceBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Theme.controlBorder
    }
}
