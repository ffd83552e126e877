import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "DialogMath.js" as DialogMath

// An indicator or readout panel of the definition: lamps that switch with a
// live condition, or live values framed in their warning colours. Every
// tile follows its own shared live objects only.
Item {
    id: runtime

    property var itemData: ({})

    readonly property var entries: itemData && Array.isArray(itemData.entries) ? itemData.entries : []
    readonly property bool indicators: !!itemData && itemData.panelType === "indicators"
    readonly property var enabledExpression: App.liveExpression(itemData && itemData.condition ? String(itemData.condition) : "")
    readonly property bool panelEnabled: !!enabledExpression && DialogMath.isOn(enabledExpression.value)

    function resolve(text) {
        return DialogMath.resolveText(App, text, DialogMath.needsDisplay(text) ? App.displayRevision : 0)
    }

    objectName: "runtimePanel:" + (itemData && itemData.name ? itemData.name : "")
    implicitWidth: 300
    implicitHeight: grid.implicitHeight
    opacity: panelEnabled ? 1 : 0.45

    GridLayout {
        id: grid

        width: runtime.width
        columns: DialogMath.runtimeColumns(runtime.itemData && runtime.itemData.columns ? runtime.itemData.columns : 0,
                                           width)
        columnSpacing: Theme.padS
        rowSpacing: Theme.padS

        LayoutRepeater {
            model: runtime.entries
            delegate: Rectangle {
                id: tile

                required property var modelData
                readonly property bool indicator: runtime.indicators
                readonly property var activeExpression: App.liveExpression(indicator && modelData.condition
                                                                           ? String(modelData.condition) : "0")
                readonly property var valueChannel: App.liveChannel(!indicator && modelData.channel
                                                                    ? String(modelData.channel) : "")
                readonly property bool active: !!activeExpression && DialogMath.isOn(activeExpression.value)
                readonly property real value: valueChannel ? valueChannel.value : 0

                objectName: indicator ? "runtimeIndicator" : "runtimeReadout"
                Layout.fillWidth: true
                Layout.minimumWidth: Math.round(80 * Theme.uiScale)
                Layout.preferredHeight: indicator ? Math.max(36, label.implicitHeight + 12) : 82
                radius: Theme.radius
                border.width: 1
                border.color: Theme.border
                color: indicator ? (active ? modelData.onBackground || "transparent" : modelData.offBackground || "transparent")
                                 : Theme.cardBackground

                // A readout that is no number tells why.
                HoverHandler {
                    id: tileHover
                }
                ToolTip.visible: tileHover.hovered && ToolTip.text !== ""
                ToolTip.text: !tile.indicator && isNaN(tile.value) && tile.modelData.channel
                              ? App.liveValueNote(String(tile.modelData.channel)) : ""

                Text {
                    id: label

                    objectName: tile.indicator ? "runtimeIndicatorText" : "runtimeReadoutTitle"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: Theme.padS
                    text: tile.indicator ? runtime.resolve(tile.active ? tile.modelData.onLabel : tile.modelData.offLabel)
                                         : runtime.resolve(tile.modelData.title)
                    textFormat: Text.PlainText
                    horizontalAlignment: tile.indicator ? Text.AlignHCenter : Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontBase
                    color: tile.indicator ? ((tile.active ? tile.modelData.onForeground : tile.modelData.offForeground)
                                             || Theme.textPrimary)
                                          : Theme.textSecondary
                }

                Rectangle {
                    objectName: "runtimeValueBox"
                    visible: !tile.indicator
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: Theme.padS
                    height: 42
                    radius: Theme.radius
                    color: Theme.appBackground
                    border.width: 1
                    border.color: DialogMath.readoutColour(tile.value, tile.modelData, Theme.accent)

                    Text {
                        objectName: "runtimeValueText"
                        anchors.fill: parent
                        anchors.margins: Theme.padS
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: DialogMath.readoutText(tile.value, tile.modelData.digits, runtime.resolve(tile.modelData.units))
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: Math.round(24 * Theme.uiScale)
                        font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                    }
                }
            }
        }
    }
}
