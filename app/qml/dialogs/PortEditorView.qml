import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App
import "PortEditorMath.js" as PortMath

// The ECU's programmable outputs: the ports on the left, the selected
// port's values and its chain of conditions on the right. Everything shown
// is read back from App.portEditorData; every edit goes through
// App.setPortValue and is read back at once.
Item {
    id: root

    property var itemData
    property int selectedPort: 0
    property var state: ({})
    property string errorText: ""
    readonly property var conditions: state && state.conditions ? state.conditions : []
    readonly property var ports: state && state.ports ? state.ports : []

    function refresh() {
        state = App.portEditorData(selectedPort)
    }
    function update(condition, key, value) {
        errorText = App.setPortValue(selectedPort, condition, key, value)
                ? "" : "Could not apply the value. Check the channel and INI limits."
        refresh()
    }
    function relationshipLabel(v) { return PortMath.relationshipLabel(v) }

    objectName: "portEditorView"
    implicitWidth: 760
    implicitHeight: 520

    Component.onCompleted: refresh()
    onSelectedPortChanged: {
        refresh()
        portList.positionViewAtIndex(selectedPort, ListView.Contain)
    }
    Connections {
        target: App
        function onProjectChanged() { root.refresh() }
    }

    // A caption over a right-aligned number box that commits only after the
    // user typed in it.
    component ValueBox: Column {
        id: box
        property string caption
        property string boxName
        property string shown
        signal committed(string text)
        spacing: Theme.padS
        Text {
            textFormat: Text.PlainText
            text: box.caption
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        ETextField {
            id: field
            property bool typed: false
            objectName: box.boxName
            width: Math.round(120 * Theme.uiScale)
            horizontalAlignment: TextInput.AlignRight
            text: box.shown
            onTextEdited: typed = true
            onEditingFinished: {
                if (!typed)
                    return
                typed = false
                box.committed(PortMath.sentText(text))
                text = Qt.binding(() => box.shown)
            }
        }
    }

    Row {
        anchors.fill: parent

        Rectangle {
            width: Math.round(220 * Theme.uiScale)
            height: parent.height
            color: Theme.panelBackground

            ListView {
                id: portList
                objectName: "portList"
                anchors.fill: parent
                anchors.margins: 2 * Theme.padS
                clip: true
                spacing: Theme.padXs
                model: root.ports
                Basic.ScrollBar.vertical: EScrollBar { id: portScroll }
                delegate: Rectangle {
                    id: portRow
                    required property int index
                    required property var modelData
                    readonly property bool selected: index === root.selectedPort
                    objectName: "portRow:" + index
                    width: portList.width - (portScroll.overflowing ? portScroll.width + Theme.padS : 0)
                    height: 32
                    radius: Theme.radius
                    color: selected ? Theme.surfaceBackground
                                    : rowMouse.containsMouse ? Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.04)
                                                             : "transparent"
                    border.width: selected ? 1 : 0
                    border.color: Theme.borderLight
                    readonly property bool portOn: root.state.portsEnabled ? root.state.portsEnabled[index] === true : false

                    Rectangle {
                        x: 3 * Theme.padS
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: portRow.portOn ? Theme.success : "transparent"
                        border.width: 1
                        border.color: portRow.portOn ? Theme.success : Theme.textMuted
                    }
                    Text {
                        x: 8 * Theme.padS
                        width: parent.width - x - 2 * Theme.padS
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(portRow.modelData)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: portRow.selected ? Theme.textPrimary : Theme.textSecondary
                        font.pixelSize: Theme.fontBase
                    }
                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.selectedPort = portRow.index
                    }
                }
            }
        }

        Rectangle {
            width: 1
            height: parent.height
            color: Theme.border
        }

        Basic.ScrollView {
            id: pane
            width: parent.width - Math.round(220 * Theme.uiScale) - 1
            height: parent.height
            clip: true
            contentWidth: availableWidth
            Basic.ScrollBar.horizontal.policy: Basic.ScrollBar.AlwaysOff

            Column {
                id: settings
                width: pane.availableWidth
                spacing: 4 * Theme.padS
                readonly property real side: 4 * Theme.padS

                Item { width: 1; height: 0 }

                Row {
                    x: settings.side
                    spacing: 4 * Theme.padS
                    Text {
                        objectName: "portTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.selectedPort >= 0 && root.selectedPort < root.ports.length ? String(root.ports[root.selectedPort]) : ""
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontLarge
                    }
                    ECheckBox {
                        objectName: "portEnabled"
                        text: "Enabled"
                        checked: root.state.enabled === true
                        onToggled: root.update(-1, "enabled", checked ? 1 : 0)
                    }
                }

                Flow {
                    x: settings.side
                    width: settings.width - 2 * settings.side
                    spacing: 4 * Theme.padS
                    ValueBox {
                        caption: "Power-on value"
                        boxName: "portValue:powerOn"
                        shown: PortMath.portValueText(root.state.powerOn)
                        onCommitted: text => root.update(-1, "powerOn", text)
                    }
                    ValueBox {
                        caption: "Active value"
                        boxName: "portValue:active"
                        shown: PortMath.portValueText(root.state.active)
                        onCommitted: text => root.update(-1, "active", text)
                    }
                    ValueBox {
                        visible: root.state.hasActiveDelay === true
                        caption: "Activation delay (ms)"
                        boxName: "portValue:activeDelay"
                        shown: PortMath.portValueText(root.state.activeDelay)
                        onCommitted: text => root.update(-1, "activeDelay", text)
                    }
                    ValueBox {
                        visible: root.state.hasInactiveDelay === true
                        caption: "Deactivation delay (ms)"
                        boxName: "portValue:inactiveDelay"
                        shown: PortMath.portValueText(root.state.inactiveDelay)
                        onCommitted: text => root.update(-1, "inactiveDelay", text)
                    }
                }

                Text {
                    x: settings.side
                    text: "Active when"
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontBase
                }

                Repeater {
                    model: root.conditions
                    delegate: Column {
                        id: block
                        required property int index
                        required property var modelData
                        readonly property bool conditionOn: modelData.enabled === true
                        readonly property bool last: index === root.conditions.length - 1
                        x: settings.side
                        width: settings.width - 2 * settings.side
                        spacing: 2 * Theme.padS

                        Rectangle {
                            objectName: "portCondition:" + block.index
                            width: parent.width
                            height: cardContent.implicitHeight + 6 * Theme.padS
                            color: Theme.cardBackground
                            radius: Theme.radius
                            border.width: 1
                            border.color: Theme.borderLight
                            opacity: block.conditionOn ? 1 : 0.6

                            Column {
                                id: cardContent
                                x: 3 * Theme.padS
                                y: 3 * Theme.padS
                                width: parent.width - 6 * Theme.padS
                                spacing: 2 * Theme.padS

                                Row {
                                    spacing: 2 * Theme.padS
                                    Text {
                                        textFormat: Text.PlainText
                                        text: "Condition " + (block.modelData.index + 1)
                                        color: Theme.textPrimary
                                        font.pixelSize: Theme.fontBase
                                    }
                                    Text {
                                        objectName: "portConditionHint:" + block.index
                                        visible: !block.conditionOn
                                        text: "Choose AND or OR above to use this condition"
                                        color: Theme.textMuted
                                        font.pixelSize: Theme.fontBase
                                    }
                                }

                                Flow {
                                    width: parent.width
                                    spacing: 3 * Theme.padS
                                    enabled: block.conditionOn

                                    Column {
                                        spacing: Theme.padS
                                        Text { textFormat: Text.PlainText; text: "Channel"; color: Theme.textSecondary; font.pixelSize: Theme.fontBase }
                                        EComboBox {
                                            id: channelBox
                                            readonly property var entries: PortMath.channelEntries(root.state.channels)
                                            objectName: "portChannel:" + block.index
                                            width: Math.round(280 * Theme.uiScale)
                                            editable: true
                                            model: entries
                                            currentIndex: PortMath.channelEntryIndex(entries, block.modelData.channel)
                                            placeholderText: PortMath.channelHint(block.modelData)
                                            onActivated: index => root.update(block.index, "channel", entries[index])
                                            onAccepted: root.update(block.index, "channel", editText)
                                        }
                                    }
                                    Column {
                                        spacing: Theme.padS
                                        Text { textFormat: Text.PlainText; text: "Is"; color: Theme.textSecondary; font.pixelSize: Theme.fontBase }
                                        EComboBox {
                                            objectName: "portOperator:" + block.index
                                            width: Math.round(72 * Theme.uiScale)
                                            model: root.state.operators ? root.state.operators : []
                                            currentIndex: PortMath.indexIn(root.state.operators, block.modelData.operator)
                                            onActivated: index => root.update(block.index, "operator", root.state.operators[index])
                                        }
                                    }
                                    ValueBox {
                                        caption: "Threshold"
                                        boxName: "portCondition:" + block.index + ":threshold"
                                        shown: PortMath.conditionValueText(block.modelData.threshold)
                                        onCommitted: text => root.update(block.index, "threshold", text)
                                    }
                                    ValueBox {
                                        caption: "Hysteresis"
                                        boxName: "portCondition:" + block.index + ":hysteresis"
                                        shown: PortMath.conditionValueText(block.modelData.hysteresis)
                                        onCommitted: text => root.update(block.index, "hysteresis", text)
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        visible: String(block.modelData.units || "") !== ""
                                        height: 2 * Theme.controlHeight + Theme.padS
                                        bottomPadding: 2 * Theme.padS
                                        verticalAlignment: Text.AlignBottom
                                        text: String(block.modelData.units || "")
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.fontBase
                                    }
                                }
                            }
                        }

                        Row {
                            visible: !block.last
                            x: 4 * Theme.padS
                            spacing: 3 * Theme.padS
                            Rectangle {
                                width: 1
                                height: Theme.controlHeight
                                color: Theme.borderLight
                            }
                            EComboBox {
                                objectName: "portRelationship:" + block.index
                                width: Math.round(200 * Theme.uiScale)
                                enabled: block.conditionOn
                                model: PortMath.labels(root.state.relationships)
                                currentIndex: PortMath.indexIn(root.state.relationships, block.modelData.relationship)
                                onActivated: index => root.update(block.index, "relationship", root.state.relationships[index])
                            }
                        }
                    }
                }

                Text {
                    objectName: "portError"
                    x: settings.side
                    width: settings.width - 2 * settings.side
                    visible: root.errorText !== ""
                    text: root.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: Theme.fontBase
                }

                Item { width: 1; height: 4 * Theme.padS }
            }
        }
    }
}
