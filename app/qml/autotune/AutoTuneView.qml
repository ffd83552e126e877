import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// The AutoTune page: runs, replays and configures the VE autotune and shows
// its learning grid beside the VE and target tables. It holds no tuning
// logic; everything goes through App.autoTune, and every outcome comes back
// through its properties, above all its status line.
Rectangle {
    id: root

    readonly property var tune: App.autoTune
    readonly property var stats: tune.state
    readonly property bool lambda: tune.config.UseLambdaMode === true
    readonly property int gap: Theme.padS * 2
    readonly property string figuresFont: "DejaVu Sans"

    property int selectedRow: 0
    property int selectedColumn: 0
    property int endRow: 0
    property int endColumn: 0
    property int settingsTab: 0

    objectName: "autoTuneView"
    color: Theme.appBackground

    function select(r, c, extend) {
        if (!extend) {
            selectedRow = r
            selectedColumn = c
        }
        endRow = r
        endColumn = c
        const cell = learningGrid.cell(r, c)
        if (cell.value !== undefined)
            cellValue.text = Number(cell.value).toFixed(1)
    }

    function updateFilter(index, key, value) {
        const list = Array.from(tune.filters)
        const entry = Object.assign({}, list[index])
        entry[key] = value
        list[index] = entry
        tune.setFilters(list)
    }

    function afr(v) {
        const n = Number(v) || 0
        return lambda ? (n / 14.7).toFixed(3) : n.toFixed(2)
    }

    function signed(text) {
        return Number(text) > 0 ? "+" + text : text
    }

    function clock(seconds) {
        const n = Number(seconds)
        const s = Math.max(0, isFinite(n) ? Math.floor(n) : 0)
        const rest = s % 60
        return Math.floor(s / 60) + ":" + (rest < 10 ? "0" : "") + rest
    }

    function changeColor(v) {
        return learningGrid.changeColor(Number(v))
    }

    function statusColor(text) {
        return /^(Stopped:|Cannot|Select|Open|VE )/.test(text) ? Theme.warning : Theme.textSecondary
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padS * 3
        spacing: root.gap

        Flow {
            Layout.fillWidth: true
            spacing: Theme.padS * 2

            Text {
                text: qsTr("FenkAutoTune")
                color: Theme.textPrimary
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Medium
                height: Theme.controlHeight
                verticalAlignment: Text.AlignVCenter
                rightPadding: Theme.padS * 2
            }
            EButton {
                objectName: "autoTuneStart"
                accent: true
                text: qsTr("Start tuning")
                enabled: !tune.active
                onClicked: tune.start()
            }
            EButton {
                objectName: "autoTunePause"
                text: tune.paused ? qsTr("Resume") : qsTr("Pause")
                enabled: tune.active && !tune.replaying
                onClicked: tune.togglePause()
            }
            EButton {
                objectName: "autoTuneStop"
                text: qsTr("Stop")
                enabled: tune.active
                onClicked: tune.stop()
            }
            EButton {
                objectName: "autoTuneUndo"
                text: qsTr("Undo run")
                enabled: tune.canUndo
                onClicked: tune.undo()
            }
            EButton {
                text: qsTr("Apply datalog…")
                enabled: !tune.active && App.workOffline
                onClicked: logDialog.open()
            }
            EButton {
                text: qsTr("Save project")
                onClicked: App.runCommand("save-project")
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "autoTuneStatus"
            Layout.fillWidth: true
            text: tune.status
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: root.statusColor(text)
        }

        Flow {
            Layout.fillWidth: true
            spacing: Theme.padS * 6

            Repeater {
                model: [
                    { label: root.lambda ? qsTr("Measured lambda") : qsTr("Measured AFR"), value: root.afr(root.stats.afr) },
                    { label: root.lambda ? qsTr("Target lambda") : qsTr("Target AFR"), value: root.afr(root.stats.target) },
                    { label: qsTr("Error"), value: root.signed((Number(root.stats.error) || 0).toFixed(root.lambda ? 3 : 2)) },
                    { label: qsTr("EGO correction"), value: (Number(root.stats.ego) || 0).toFixed(1) + "%" },
                    { label: qsTr("RPM"), value: Math.round(Number(root.stats.rpm) || 0).toString() },
                    { label: qsTr("Load"), value: (Number(root.stats.map) || 0).toFixed(1) },
                    { label: qsTr("Cells changed"), value: String(root.stats.CellsModified || 0) },
                    { label: qsTr("Active time"), value: root.clock(root.stats.ActiveTuningTime) }
                ]
                delegate: Column {
                    required property var modelData
                    spacing: Theme.padXs
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: Theme.textMuted
                        font.pixelSize: Theme.fontSmall
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.value
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontTitle
                        font.weight: Font.Medium
                        font.family: root.figuresFont
                    }
                }
            }
        }

        SplitView {
            id: autoTuneSplit
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            ColumnLayout {
                // The settings grow with the interface size only into room
                // the table does not need for every column and breakpoint.
                SplitView.preferredWidth: Math.max(330, Math.min(Math.round(330 * Theme.uiScale),
                                                                 autoTuneSplit.width - autoTuneTable.preferredWidth
                                                                 - 2 * root.gap))
                SplitView.minimumWidth: 260
                SplitView.maximumWidth: Math.round(500 * Theme.uiScale)
                spacing: root.gap

                Row {
                    spacing: 2
                    Repeater {
                        model: [qsTr("Setup"), qsTr("Limits"), qsTr("Filters")]
                        delegate: Rectangle {
                            required property string modelData
                            required property int index
                            objectName: "autoTuneSettingsTab:" + modelData
                            width: tabLabel.implicitWidth + Theme.padL * 2
                            height: tabLabel.implicitHeight + Theme.padS * 2
                            radius: Theme.radius
                            color: root.settingsTab === index ? Theme.surfaceBackground
                                 : tabMouse.containsMouse ? Theme.borderLight : "transparent"
                            Text {
                                textFormat: Text.PlainText
                                id: tabLabel
                                anchors.centerIn: parent
                                text: modelData
                                color: Theme.textPrimary
                                font.pixelSize: Theme.fontBase
                            }
                            Rectangle {
                                visible: root.settingsTab === index
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 2
                                color: Theme.accent
                            }
                            MouseArea {
                                id: tabMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: root.settingsTab = index
                            }
                        }
                    }
                }

                ScrollView {
                    id: settingsScroll
                    objectName: "autoTuneSettingsScroll"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: availableWidth
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    Column {
                        width: settingsScroll.availableWidth
                        spacing: root.gap

                        // Setup
                        Column {
                            visible: root.settingsTab === 0
                            enabled: !tune.active
                            width: parent.width
                            spacing: root.gap

                            Repeater {
                                model: [
                                    { key: "VeTableName", caption: qsTr("VE table"), tablesList: true },
                                    { key: "TargetAfrTableName", caption: qsTr("Target table (display)"), tablesList: true },
                                    { key: "AfrChannelName", caption: qsTr("Measured AFR or lambda") },
                                    { key: "TargetAfrChannelName", caption: qsTr("Target AFR or lambda") },
                                    { key: "RpmChannelName", caption: qsTr("RPM channel") },
                                    { key: "MapChannelName", caption: qsTr("Load channel") },
                                    { key: "TpsChannelName", caption: qsTr("TPS channel") },
                                    { key: "CltChannelName", caption: qsTr("Coolant channel") },
                                    { key: "BatteryChannelName", caption: qsTr("Battery channel") },
                                    { key: "EgoCorrectionChannelName", caption: qsTr("EGO correction channel (blank for none)"), blank: true }
                                ]
                                delegate: Column {
                                    required property var modelData
                                    // Names with the titles shown for them.
                                    readonly property var choices: modelData.tablesList ? Array.from(tune.tableChoices)
                                        : modelData.blank ? [{ name: "", title: "" }].concat(Array.from(tune.channelChoices))
                                        : Array.from(tune.channelChoices)
                                    readonly property var entries: choices.map(choice => choice.name)
                                    width: parent.width
                                    spacing: Theme.padS
                                    Text {
                                        textFormat: Text.PlainText
                                        text: modelData.caption
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.fontSmall
                                    }
                                    EComboBox {
                                        objectName: "autoTunePicker:" + modelData.key
                                        width: parent.width
                                        model: choices.map(choice => choice.title)
                                        currentIndex: entries.indexOf(String(tune.config[modelData.key] || ""))
                                        onActivated: index => tune.setConfig(modelData.key, entries[index])
                                    }
                                }
                            }
                            ECheckBox {
                                text: qsTr("Display lambda")
                                checked: root.lambda
                                onClicked: tune.setConfig("UseLambdaMode", checked)
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                color: Theme.textMuted
                                font.pixelSize: Theme.fontSmall
                                text: qsTr("Each record suggests VE × EGO correction × measured ÷ target, with the VE, correction and target from one sensor delay back. Suggestions go to the ECU at the update rate. Burning is a separate step.")
                            }
                        }

                        // Limits
                        Column {
                            visible: root.settingsTab === 1
                            width: parent.width
                            spacing: root.gap

                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                color: Theme.textMuted
                                font.pixelSize: Theme.fontSmall
                                text: qsTr("Changes apply while tuning and keep the current run")
                            }
                            Text {
                                text: qsTr("Cell change resistance")
                                color: Theme.textSecondary
                                font.pixelSize: Theme.fontSmall
                            }
                            EComboBox {
                                objectName: "autoTuneResistancePreset"
                                width: parent.width
                                enabled: !tune.active
                                model: tune.resistancePresets
                                currentIndex: [0.5, 3, 5, 20, 100].indexOf(Number(tune.config.BaseWeight))
                                onActivated: index => tune.applyResistancePreset(index)
                            }
                            Repeater {
                                model: [
                                    { key: "MaxValueChange", caption: qsTr("Maximum cell value change (0 for none)"), scale: 1 },
                                    { key: "MaxPercentChange", caption: qsTr("Maximum cell change, % (0 for none)"), scale: 100 },
                                    { key: "BaseWeight", caption: qsTr("Base weight for new cells"), scale: 1 },
                                    { key: "WeightThreshold", caption: qsTr("Ignore records weighted at or below"), scale: 1 },
                                    { key: "MinChangeThreshold", caption: qsTr("Minimum change to suggest"), scale: 1 },
                                    { key: "MinTotalWeight", caption: qsTr("Minimum total weight to suggest"), scale: 1 },
                                    { key: "MaxWeight", caption: qsTr("Maximum weight (0 for none)"), scale: 1 },
                                    { key: "UpdateRateHz", caption: qsTr("Update rate, Hz"), scale: 1 },
                                    { key: "MinCoolantTemp", caption: qsTr("Minimum coolant temperature"), scale: 1 },
                                    { key: "MinTps", caption: qsTr("Minimum TPS"), scale: 1 },
                                    { key: "MaxTps", caption: qsTr("Maximum TPS (0 for none)"), scale: 1 },
                                    { key: "MinRpm", caption: qsTr("Minimum RPM"), scale: 1 },
                                    { key: "MaxRpm", caption: qsTr("Maximum RPM (0 for none)"), scale: 1 },
                                    { key: "MinMap", caption: qsTr("Minimum MAP"), scale: 1 },
                                    { key: "MaxMap", caption: qsTr("Maximum MAP (0 for none)"), scale: 1 },
                                    { key: "MinBattery", caption: qsTr("Minimum battery voltage"), scale: 1 },
                                    { key: "MinAfr", caption: qsTr("Minimum valid AFR"), scale: 1 },
                                    { key: "MaxAfr", caption: qsTr("Maximum valid AFR"), scale: 1 },
                                    { key: "DefaultAfrDelayMs", caption: qsTr("Reset delay, ms"), scale: 1 }
                                ]
                                delegate: RowLayout {
                                    required property var modelData
                                    readonly property string shown: (Number(tune.config[modelData.key]) * modelData.scale).toFixed(2)
                                    width: parent.width
                                    spacing: Theme.padS * 2
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: modelData.caption
                                        wrapMode: Text.Wrap
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.fontSmall
                                    }
                                    ETextField {
                                        id: limitField
                                        objectName: "autoTuneLimit:" + modelData.key
                                        Layout.preferredWidth: Math.round(80 * Theme.uiScale)
                                        horizontalAlignment: TextInput.AlignRight
                                        font.family: root.figuresFont
                                        text: shown
                                        onEditingFinished: {
                                            tune.setConfig(modelData.key, Number(text) / modelData.scale)
                                            text = Qt.binding(() => shown)
                                        }
                                    }
                                }
                            }
                            ECheckBox {
                                objectName: "autoTuneDiscardBeyondLimit"
                                text: qsTr("Discard records past the limits")
                                checked: tune.config.DiscardBeyondLimit === true
                                onClicked: tune.setConfig("DiscardBeyondLimit", checked)
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                color: Theme.textMuted
                                font.pixelSize: Theme.fontSmall
                                text: qsTr("Off holds a cell at its limit instead")
                            }
                            EButton {
                                text: qsTr("Reset statistics and learning tables")
                                enabled: !tune.active
                                onClicked: tune.reset()
                            }
                        }

                        // Filters
                        Column {
                            visible: root.settingsTab === 2
                            width: parent.width
                            spacing: root.gap

                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                color: Theme.textMuted
                                font.pixelSize: Theme.fontSmall
                                text: qsTr("A filter blocks a record while its condition is true. A missing filter channel stops tuning.")
                            }
                            Repeater {
                                model: tune.filters
                                delegate: Column {
                                    id: filterBlock
                                    required property var modelData
                                    required property int index
                                    readonly property int op: Number(modelData.Operator)
                                    readonly property bool adjustable: modelData.UserAdjustable === true
                                    width: parent.width
                                    spacing: Theme.padS

                                    ECheckBox {
                                        objectName: "autoTuneFilterEnabled:" + filterBlock.index
                                        text: String(filterBlock.modelData.DisplayName || "")
                                        checked: filterBlock.modelData.IsEnabled !== false
                                        onClicked: root.updateFilter(filterBlock.index, "IsEnabled", checked)
                                    }
                                    EComboBox {
                                        readonly property var choices: Array.from(tune.channelChoices)
                                        objectName: "autoTuneFilterChannel:" + filterBlock.index
                                        visible: filterBlock.op < 7
                                        width: parent.width
                                        model: choices.map(choice => choice.title)
                                        currentIndex: choices.findIndex(choice => choice.name === String(filterBlock.modelData.ChannelName || ""))
                                        onActivated: index => root.updateFilter(filterBlock.index, "ChannelName", choices[index].name)
                                    }
                                    RowLayout {
                                        width: parent.width
                                        spacing: Theme.padS
                                        EComboBox {
                                            visible: filterBlock.op < 7
                                            Layout.preferredWidth: Math.round(72 * Theme.uiScale)
                                            model: ["<", ">", "<=", ">=", "=", "!=", "&"]
                                            currentIndex: filterBlock.op
                                            onActivated: index => root.updateFilter(filterBlock.index, "Operator", index)
                                        }
                                        ETextField {
                                            objectName: "autoTuneFilterThreshold:" + filterBlock.index
                                            visible: filterBlock.op < 7
                                            Layout.fillWidth: true
                                            enabled: filterBlock.adjustable
                                            font.family: root.figuresFont
                                            text: String(filterBlock.modelData.ThresholdValue)
                                            onEditingFinished: root.updateFilter(filterBlock.index, "ThresholdValue", Number(text))
                                        }
                                        ETextField {
                                            objectName: "autoTuneFilterExpression:" + filterBlock.index
                                            visible: filterBlock.op === 7
                                            Layout.fillWidth: true
                                            enabled: filterBlock.adjustable
                                            placeholderText: qsTr("Blocks when true, like TPSValue > 90")
                                            text: String(filterBlock.modelData.Expression || "")
                                            onEditingFinished: root.updateFilter(filterBlock.index, "Expression", text)
                                        }
                                        Text {
                                            visible: filterBlock.op === 8
                                            Layout.fillWidth: true
                                            wrapMode: Text.Wrap
                                            color: Theme.textMuted
                                            font.pixelSize: Theme.fontSmall
                                            text: qsTr("Blocks railed or dead O2 readings")
                                        }
                                        EButton {
                                            text: "×"
                                            onClicked: {
                                                const list = Array.from(tune.filters)
                                                list.splice(filterBlock.index, 1)
                                                tune.setFilters(list)
                                            }
                                        }
                                    }
                                }
                            }
                            Row {
                                spacing: Theme.padS
                                EButton {
                                    text: qsTr("Add filter")
                                    enabled: tune.channels.length > 0
                                    onClicked: {
                                        const list = Array.from(tune.filters)
                                        const n = list.length
                                        list.push({ Name: "custom" + n, DisplayName: "Custom filter " + (n + 1),
                                                    ChannelName: tune.channels[0], Operator: 0, ThresholdValue: 0,
                                                    Expression: "", IsEnabled: true, UserAdjustable: true,
                                                    IsFromIni: false })
                                        tune.setFilters(list)
                                    }
                                }
                                EButton {
                                    text: qsTr("Reset to definition")
                                    onClicked: {
                                        tune.resetFilters()
                                        tune.save()
                                    }
                                }
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                SplitView.fillWidth: true
                SplitView.minimumWidth: Math.round(330 * Theme.uiScale)
                spacing: root.gap

                EComboBox {
                    objectName: "autoTuneMode"
                    Layout.fillWidth: true
                    model: [qsTr("VE table"), root.lambda ? qsTr("Target lambda table") : qsTr("Target AFR table"),
                            qsTr("Cell change resistance"), qsTr("Sensor delay (ms)"), qsTr("Time in cell (s)"),
                            qsTr("VE change (%)")]
                    currentIndex: tune.mode
                    onActivated: index => {
                        tune.setMode(index)
                        root.selectedRow = 0
                        root.endRow = 0
                        root.selectedColumn = 0
                        root.endColumn = 0
                    }
                }

                TableEditorView {
                    id: autoTuneTable
                    visible: tune.mode < 2
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    editor: tune.editor
                    liveTrackingEnabled: false
                    enabled: !tune.active
                }

                ColumnLayout {
                    visible: tune.mode >= 2
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: root.gap

                    Flow {
                        visible: tune.mode === 2 || tune.mode === 3
                        enabled: !tune.active
                        Layout.fillWidth: true
                        spacing: Theme.padS

                        ETextField {
                            id: cellValue
                            objectName: "autoTuneCellValue"
                            width: Math.round(84 * Theme.uiScale)
                            text: "5"
                            font.family: root.figuresFont
                            validator: DoubleValidator { bottom: 0; top: 100000; notation: DoubleValidator.StandardNotation }
                        }
                        EButton {
                            objectName: "autoTuneSetCells"
                            text: qsTr("Set selection")
                            onClicked: tune.editRegion(root.selectedRow, root.selectedColumn, root.endRow, root.endColumn,
                                                       Number(cellValue.text), "set")
                        }
                        EButton {
                            text: qsTr("Interpolate")
                            onClicked: tune.editRegion(root.selectedRow, root.selectedColumn, root.endRow, root.endColumn,
                                                       0, "interpolate")
                        }
                        EButton {
                            text: qsTr("Copy")
                            onClicked: tune.copyRegion(root.selectedRow, root.selectedColumn, root.endRow, root.endColumn)
                        }
                        EButton {
                            text: qsTr("Paste")
                            onClicked: tune.pasteRegion(root.selectedRow, root.selectedColumn)
                        }
                        EButton {
                            visible: tune.mode === 3
                            text: qsTr("Default delays")
                            onClicked: tune.resetDelay()
                        }
                        Text {
                            text: qsTr("Shift-click extends the selection")
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontSmall
                            height: Theme.controlHeight
                            verticalAlignment: Text.AlignVCenter
                            leftPadding: Theme.padS
                        }
                    }

                    Rectangle {
                        id: learningTable
                        objectName: "autoTuneLearningTable"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        color: Theme.panelBackground
                        border.width: 1
                        border.color: Theme.border

                        readonly property int columnCount: learningGrid.columnCount
                        readonly property int rowCount: learningGrid.rowCount
                        readonly property real cellWidth: Math.max(32, (width - 2 - columnCount) / (columnCount + 1))
                        readonly property real cellHeight: Math.max(14, (height - 2 - rowCount) / (rowCount + 1))

                        Flickable {
                            anchors.fill: parent
                            anchors.margins: 1
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            contentWidth: learningGrid.width
                            contentHeight: learningGrid.height
                            ScrollBar.horizontal: ScrollBar {}
                            ScrollBar.vertical: ScrollBar {}

                            AutoTuneLearningGrid {
                                id: learningGrid
                                objectName: "autoTuneGrid"
                                width: implicitWidth
                                height: implicitHeight
                                source: tune
                                heatSource: tune.editor
                                mode: tune.mode
                                cellWidth: learningTable.cellWidth
                                cellHeight: learningTable.cellHeight
                                baseColor: Theme.cardBackground
                                headerColor: Theme.surfaceBackground
                                headerTextColor: Theme.textPrimary
                                accentColor: Theme.accent
                                cornerText: qsTr("load")
                                selectedRow: root.selectedRow
                                selectedColumn: root.selectedColumn
                                endRow: root.endRow
                                endColumn: root.endColumn

                                MouseArea {
                                    id: gridMouse
                                    property int row: -1
                                    property int column: -1
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onPositionChanged: mouse => {
                                        const at = learningGrid.cellAt(mouse.x, mouse.y)
                                        row = at.row
                                        column = at.column
                                    }
                                    onExited: row = -1
                                    onClicked: mouse => {
                                        const at = learningGrid.cellAt(mouse.x, mouse.y)
                                        if (at.row >= 0 && at.column >= 0)
                                            root.select(at.row, at.column, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                                    }
                                    ToolTip.visible: containsMouse && row >= 0 && column >= 0
                                    ToolTip.delay: 500
                                    ToolTip.text: {
                                        learningGrid.gridReads // a new grid, a new text
                                        const d = learningGrid.cell(row, column)
                                        if (d.value === undefined)
                                            return ""
                                        const suggested = d.suggested === undefined || d.suggested === null
                                            ? qsTr("none") : Number(d.suggested).toFixed(2)
                                        return qsTr("Records ") + d.records + " · weight " + Number(d.weight).toFixed(2)
                                            + " · rejected " + d.rejected + "\n"
                                            + qsTr("Suggested VE ") + suggested + " · change "
                                            + root.signed(Number(d.change).toFixed(2)) + "%\n"
                                            + qsTr("Average error ") + Number(d.error).toFixed(3) + " · writes " + d.corrections + "\n"
                                            + qsTr("Resistance ") + Number(d.resistance).toFixed(1) + " · delay "
                                            + Number(d.delay).toFixed(0) + " ms"
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    EFileDialog {
        id: logDialog
        title: qsTr("Apply datalog to VE table (offline)")
        nameFilters: ["MegaLogViewer (*.mlg)"]
        onAccepted: tune.replayLog(selectedFile.toString())
    }
}
