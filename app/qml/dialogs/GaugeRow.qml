import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "DialogMath.js" as DialogMath

// A live value in a dialog: the gauge's title (or the item's label) and the
// channel's value with the definition's decimals for it (one when the node
// names none). The shared live object signals only
// when the value changed, so the row costs nothing per batch otherwise.
// A value that is no number tells why in its tool tip.
Rectangle {
    id: row

    property var itemData: ({})
    property Item panel: null

    readonly property var channelValue: App.liveChannel(itemData && itemData.channel ? String(itemData.channel) : "")
    readonly property real liveValue: channelValue ? channelValue.value : 0

    function resolve(text) {
        return panel ? panel.resolve(text) : (text === undefined || text === null ? "" : String(text))
    }

    color: Theme.cardBackground
    radius: 2
    implicitHeight: layout.implicitHeight + 2 * Theme.padXs
    implicitWidth: layout.implicitWidth + 2 * Theme.pad
    Layout.minimumWidth: layout.Layout.minimumWidth + 2 * Theme.pad

    RowLayout {
        id: layout

        anchors.fill: parent
        anchors.leftMargin: Theme.pad
        anchors.rightMargin: Theme.pad
        spacing: Theme.pad

        Text {
            readonly property string title: row.itemData && row.itemData.title !== undefined ? row.resolve(row.itemData.title) : ""

            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(implicitWidth, Math.round(240 * Theme.uiScale))
            text: title !== "" ? title : (row.itemData && row.itemData.label !== undefined ? row.resolve(row.itemData.label) : "")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            elide: Text.ElideRight
        }
        Text {
            objectName: "gaugeValue:" + (row.itemData && row.itemData.channel ? row.itemData.channel : "")
            text: DialogMath.gaugeText(row.liveValue,
                                       row.itemData && row.itemData.units !== undefined ? row.resolve(row.itemData.units) : "",
                                       row.itemData ? row.itemData.digits : undefined)
            textFormat: Text.PlainText
            Layout.minimumWidth: implicitWidth
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
            font.bold: true
            font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"

            HoverHandler {
                id: valueHover
            }
            ToolTip.visible: valueHover.hovered && ToolTip.text !== ""
            ToolTip.text: isNaN(row.liveValue) && row.itemData && row.itemData.channel
                          ? App.liveValueNote(String(row.itemData.channel)) : ""
        }
    }
}
