import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "PluginPlot.js" as PluginPlot

// A ready-made piece of the program inside a plug-in panel: an editor for a
// tune field, the table and curve editors and the 3-D surface on a tune
// table or curve (or the plug-in's own numbers when no target is named), a
// channel picker, a live channel readout, the datalog viewer and an analysis
// panel. Tune access goes through PluginTune, which checks the plug-in's
// capabilities; choices go to the plug-in as value input.
ColumnLayout {
    id: prefab

    required property var node
    required property var panel
    readonly property var p: node.props
    readonly property int type: node.type
    readonly property real scale: Theme.uiScale

    property int epoch: 0
    property var hostEditor: null
    readonly property bool canEdit: epoch >= 0 && PluginTune.allowed(panel, 1024) && PluginTune.editable

    objectName: "pluginPrefab:" + node.id
    spacing: Theme.pad

    function send(value) {
        PluginUi.input(panel, node.id, 3, value)
    }

    function release() {
        if (hostEditor)
            PluginTune.releaseEditor(hostEditor)
        hostEditor = null
    }

    function initialize() {
        release()
        if (p.target !== "" && type >= 26 && type <= 28)
            hostEditor = PluginTune.editor(panel, p.target, type === 27)
    }

    function editorTarget() {
        return !hostEditor ? "" : type === 27 ? hostEditor.curveId : hostEditor.tableId
    }

    Component.onCompleted: initialize()
    Component.onDestruction: release()

    Connections {
        target: prefab.node
        function onChanged() {
            if (prefab.type < 26 || prefab.type > 28)
                return
            if ((!prefab.hostEditor && prefab.p.target !== "")
                    || (prefab.hostEditor && prefab.editorTarget() !== prefab.p.target))
                prefab.initialize()
        }
    }
    Connections {
        target: PluginTune
        ignoreUnknownSignals: true
        function onChanged() {
            ++prefab.epoch
        }
    }

    Text {
        Layout.fillWidth: true
        visible: text !== ""
        text: prefab.p.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.pixelSize: Theme.fontLarge
    }

    Loader {
        Layout.fillWidth: true
        Layout.preferredHeight: (prefab.type === 25 || prefab.type === 29 ? 44 : prefab.type === 30 ? 200 : 460)
                                * prefab.scale
        sourceComponent: {
            switch (prefab.type) {
            case 25: return fieldEditor
            case 29: return channelPicker
            case 30: return liveReadout
            case 31: return datalogViewer
            case 32: return analysis
            }
            if (prefab.p.target === "")
                return dataset
            if (!prefab.hostEditor)
                return unavailable
            return prefab.type === 26 ? tableEditor : prefab.type === 27 ? curveEditor : surface
        }
    }

    Component {
        id: dataset
        PluginDataset {
            node: prefab.node
            panel: prefab.panel
        }
    }

    Component {
        id: unavailable
        Text {
            text: qsTr("Select an available host calibration ID")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
    }

    Component {
        id: tableEditor
        TableEditorView {
            editor: prefab.hostEditor
            show3D: false
            enabled: prefab.canEdit
        }
    }

    Component {
        id: curveEditor
        CurveEditorView {
            editor: prefab.hostEditor
            enabled: prefab.canEdit
        }
    }

    Component {
        id: surface
        Surface3DView {
            editor: prefab.hostEditor
        }
    }

    Component {
        id: fieldEditor

        RowLayout {
            id: fieldRow

            readonly property var info: prefab.epoch >= 0 ? PluginTune.field(prefab.panel, prefab.p.target) : ({})
            readonly property bool hasValue: info.value !== undefined
            readonly property var options: info.options ? info.options : []
            property string failure: ""
            property real before: 0

            spacing: Theme.pad

            function shown() {
                return hasValue ? Number(info.value).toFixed(info.digits !== undefined ? info.digits : 0) : ""
            }
            function write(expected, value) {
                failure = PluginTune.setField(prefab.panel, prefab.p.target, expected, value)
            }

            onInfoChanged: input.text = shown()
            Component.onCompleted: input.text = shown()

            Text {
                Layout.preferredWidth: 150 * prefab.scale
                text: prefab.p.target
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            ETextField {
                id: input

                objectName: "pluginField:" + prefab.node.id
                Layout.fillWidth: true
                enabled: prefab.canEdit && !fieldRow.info.readOnly && fieldRow.hasValue
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: fieldRow.failure !== "" ? fieldRow.failure
                                                       : qsTr("Bounds: ") + fieldRow.info.minimum + " … " + fieldRow.info.maximum
                onActiveFocusChanged: if (activeFocus) fieldRow.before = fieldRow.info.value
                onAccepted: {
                    const number = Number(text)
                    if (text.trim() !== "" && isFinite(number))
                        fieldRow.write(fieldRow.before, number)
                    else
                        fieldRow.failure = qsTr("Enter a finite number")
                    if (fieldRow.failure === "") {
                        fieldRow.before = number
                        focus = false
                    }
                }
                Keys.onEscapePressed: {
                    text = fieldRow.shown()
                    focus = false
                }
            }
            EComboBox {
                visible: fieldRow.options.length > 0
                model: fieldRow.options.map(option => option.label)
                currentIndex: fieldRow.options.findIndex(option => option.value === fieldRow.info.value)
                enabled: prefab.canEdit && !fieldRow.info.readOnly
                onActivated: index => fieldRow.write(fieldRow.info.value, fieldRow.options[index].value)
            }
            Text {
                Layout.preferredWidth: 70 * prefab.scale
                text: fieldRow.info.units !== undefined ? fieldRow.info.units : ""
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.fontBase
            }
        }
    }

    Component {
        id: channelPicker

        RowLayout {
            readonly property var names: prefab.p.options === "" ? [] : prefab.p.options.split("\n")

            spacing: Theme.pad

            ETextField {
                Layout.fillWidth: true
                readOnly: true
                text: prefab.p.value
            }
            ChannelPicker {
                objectName: "pluginPicker:" + prefab.node.id
                Layout.fillWidth: true
                choices: parent.names
                onActivated: index => {
                    const name = parent.names[index]
                    if (!prefab.p.twoWay) {
                        prefab.send(name)
                        return
                    }
                    const lines = prefab.p.value === "" ? [] : prefab.p.value.split("\n")
                    const at = lines.indexOf(name)
                    if (at >= 0)
                        lines.splice(at, 1)
                    else
                        lines.push(name)
                    prefab.send(lines.join("\n"))
                }
            }
        }
    }

    Component {
        id: liveReadout

        ColumnLayout {
            id: readout

            property var history: []
            property var sample: ({})
            readonly property bool fresh: sample.flags !== undefined && (sample.flags & 1) !== 0

            spacing: Theme.padS

            Timer {
                interval: Math.max(34, 1000 / Math.max(1, Math.min(30, prefab.p.step)))
                repeat: true
                running: prefab.visible && prefab.p.target !== ""
                onTriggered: {
                    readout.sample = PluginTune.sample(prefab.panel, prefab.p.target)
                    if (readout.fresh)
                        readout.history = readout.history.concat([readout.sample.value]).slice(-512)
                    trace.requestPaint()
                }
            }
            Text {
                text: prefab.p.target === "" ? String(prefab.p.value)
                      : prefab.p.target + ": "
                        + (readout.fresh ? Number(readout.sample.value).toFixed(prefab.p.decimals) + " "
                                           + readout.sample.units
                                         : qsTr("Stale / unavailable"))
                        + " @ " + (readout.sample.timestamp !== undefined ? readout.sample.timestamp : 0)
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: Theme.fontLarge
            }
            Text {
                text: prefab.p.units
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            Canvas {
                id: trace

                Layout.fillWidth: true
                Layout.fillHeight: true
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                Connections {
                    target: prefab.node
                    function onChanged() {
                        trace.requestPaint()
                    }
                }
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.clearRect(0, 0, width, height)
                    ctx.fillStyle = Theme.surfaceBackground
                    ctx.fillRect(0, 0, width, height)
                    const values = prefab.p.target !== "" ? readout.history
                        : prefab.p.data.split("\n").filter(l => l !== "" && isFinite(Number(l))).map(Number).slice(-512)
                    PluginPlot.polyline(ctx, values, width, height, 8, 0.00001, 1, Theme.accent)
                }
            }
        }
    }

    Component {
        id: datalogViewer
        DatalogView {
            pluginReadOnly: true
            enabled: allowedAtStart
            readonly property bool allowedAtStart: PluginTune.allowed(prefab.panel, 32)
        }
    }

    Component {
        id: analysis

        ColumnLayout {
            spacing: Theme.pad

            Text {
                Layout.fillWidth: true
                text: prefab.p.value
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                TextArea {
                    text: prefab.p.data
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontBase
                    background: null
                }
            }
            Canvas {
                id: graph

                Layout.fillWidth: true
                Layout.preferredHeight: 80 * prefab.scale
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                Connections {
                    target: prefab.node
                    function onChanged() {
                        graph.requestPaint()
                    }
                }
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.clearRect(0, 0, width, height)
                    const values = prefab.p.data.split("\n").slice(1).map(line => Number(line.split("\t")[3]))
                        .filter(v => isFinite(v))
                    PluginPlot.polyline(ctx, values, width, height, 5, 0.0001, 2, Theme.accent)
                }
            }
            Rectangle {
                objectName: "pluginProgress:" + prefab.node.id
                Layout.fillWidth: true
                implicitHeight: 4 * prefab.scale
                radius: height / 2
                color: Theme.border

                Rectangle {
                    height: parent.height
                    radius: parent.radius
                    width: parent.width * Math.max(0, Math.min(100, prefab.p.minimum)) / 100
                    color: Theme.accent
                }
            }
            RowLayout {
                spacing: Theme.pad
                EButton {
                    objectName: "pluginAnalyze:" + prefab.node.id
                    text: qsTr("Analyze")
                    onClicked: prefab.send("analyze")
                }
                EButton {
                    objectName: "pluginCancel:" + prefab.node.id
                    text: qsTr("Cancel")
                    onClicked: prefab.send("cancel")
                }
                EButton {
                    objectName: "pluginApply:" + prefab.node.id
                    text: qsTr("Apply preview")
                    enabled: prefab.canEdit && prefab.p.twoWay
                    onClicked: prefab.send("apply")
                }
            }
        }
    }
}
