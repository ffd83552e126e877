import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App
import "DialogMath.js" as DialogMath

// A help topic shown in a dialog: its text as rich text with a scroll bar
// that is always there, so the text keeps its width. Links open in the
// browser on a click and only when they are web addresses; the text's
// document loads none of the pictures or other resources it names.
Basic.ScrollView {
    id: page

    property var itemData: ({})

    objectName: "dialogHelp:" + (itemData && itemData.name ? itemData.name : "")
    implicitWidth: 600
    implicitHeight: 500
    clip: true

    Basic.ScrollBar.vertical: EScrollBar {
        parent: page
        visible: true
        x: page.mirrored ? 0 : page.width - width
        y: page.topPadding
        height: page.availableHeight
    }

    InertRichText {
        objectName: "dialogHelpText"
        width: page.availableWidth - 14
        text: page.itemData && page.itemData.text ? DialogMath.withoutResources(page.itemData.text) : ""
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
        onLinkActivated: link => {
            if (DialogMath.isWebAddress(link))
                Qt.openUrlExternally(link)
        }
    }
}
