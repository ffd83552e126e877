import QtQuick
import QtQuick.Controls.Basic as Basic

// The program's tool tip. Its text often comes from a definition, a plug-in
// or a file, so it is always drawn as plain text: markup shows as typed and
// nothing it names is ever loaded. Every attached tool tip (ToolTip.text)
// is this one, shared per engine; a view may also declare its own.
Basic.ToolTip {
    id: tip

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
