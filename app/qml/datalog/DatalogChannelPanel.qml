import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "DatalogViewLogic.js" as Logic

// The datalog viewer's channel panel: four graph groups of four channel
// slots, each slot a colour bar, a channel picker and its "Axis" label, and
// the button that adds a math overlay. The viewer owns what a pick does.
Rectangle {
    id: panel

    property var fieldChoices: []
    property var slotFields: []
    readonly property var datalog: App.datalog

    signal channelPicked(int graph, int slot, int entry)
    signal axisRequested(int graph, int slot)
    signal mathRequested()

    objectName: "datalogChannelPanel"
    color: Theme.panelBackground

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 2 * Theme.padS
        spacing: 2 * Theme.padS

        Text {
            text: qsTr("Channels")
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
        }

        Flickable {
            objectName: "datalogChannelList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: groups.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: EScrollBar {
                id: channelBar
                objectName: "datalogChannelBar"
            }

            Column {
                id: groups
                // The rows end where the scroll bar begins.
                width: parent.width - (channelBar.visible ? channelBar.width : 0)
                spacing: 3 * Theme.padS

                Repeater {
                    model: 4

                    Column {
                        id: group

                        required property int index
                        property bool expanded: true

                        width: groups.width
                        spacing: 4

                        Text {
                            objectName: "datalogGroup:" + group.index
                            text: (group.expanded ? "▾  " : "▸  ") + qsTr("Graph ") + (group.index + 1)
                            textFormat: Text.PlainText
                            color: headingHover.hovered ? Theme.textPrimary : Theme.textSecondary
                            font.pixelSize: Theme.fontBase

                            HoverHandler {
                                id: headingHover
                            }
                            TapHandler {
                                onTapped: group.expanded = !group.expanded
                            }
                        }

                        Repeater {
                            model: group.expanded ? 4 : 0

                            RowLayout {
                                id: slotRow

                                required property int index
                                readonly property int graph: group.index
                                readonly property int slot: index
                                readonly property int field: panel.slotFields.length > graph
                                                             ? panel.slotFields[graph][slot] : -1

                                width: groups.width
                                spacing: Theme.padS

                                Rectangle {
                                    Layout.preferredWidth: 4
                                    Layout.preferredHeight: Theme.controlHeight
                                    color: Logic.slotColors[slotRow.slot]
                                }
                                ChannelPicker {
                                    id: picker
                                    objectName: "datalogChannel:" + slotRow.graph + ":" + slotRow.slot
                                    Layout.fillWidth: true
                                    // A long channel name gives way; the "Axis"
                                    // label beside it always shows whole.
                                    Layout.minimumWidth: 0
                                    Layout.preferredWidth: 0
                                    choices: panel.fieldChoices
                                    selectedIndex: slotRow.field + 1
                                    onActivated: index => panel.channelPicked(slotRow.graph, slotRow.slot, index)

                                    ToolTip.visible: hovered && !popup.visible && slotRow.field >= 0
                                    ToolTip.text: slotRow.field < 0 ? ""
                                        : Logic.slotTooltip(slotRow.field,
                                                            panel.datalog.valueText(slotRow.field, panel.datalog.cursorA),
                                                            panel.datalog.valueText(slotRow.field, panel.datalog.cursorB),
                                                            panel.datalog.deltaText(slotRow.field))

                                    TapHandler {
                                        acceptedButtons: Qt.RightButton
                                        onTapped: panel.axisRequested(slotRow.graph, slotRow.slot)
                                    }
                                }
                                Text {
                                    objectName: "datalogAxis:" + slotRow.graph + ":" + slotRow.slot
                                    Layout.minimumWidth: implicitWidth
                                    rightPadding: Theme.padS
                                    text: qsTr("Axis")
                                    color: axisHover.hovered ? Theme.textPrimary : Theme.textMuted
                                    font.pixelSize: Theme.fontSmall

                                    HoverHandler {
                                        id: axisHover
                                    }
                                    TapHandler {
                                        onTapped: panel.axisRequested(slotRow.graph, slotRow.slot)
                                    }
                                    ToolTip.visible: axisHover.hovered
                                    ToolTip.text: qsTr("Axis range and grid (or right-click the channel)")
                                }
                            }
                        }
                    }
                }
            }
        }

        EButton {
            objectName: "datalogAddMath"
            Layout.fillWidth: true
            text: qsTr("Add math overlay…")
            enabled: panel.datalog.hasLog && !panel.datalog.busy
            onClicked: panel.mathRequested()
        }
    }
}
