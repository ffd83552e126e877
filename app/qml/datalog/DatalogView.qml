import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App
import "DatalogViewLogic.js" as Logic

// The datalog page: open, record and browse logs. Logs, tabs, graph slots,
// the window, the cursors, playback and recording belong to the datalog
// controller; the page binds to it and keeps only its layout (how many
// graphs and table panels, remembered per project, and which channel
// groups are open).
Rectangle {
    id: view

    property bool pluginReadOnly: false
    property int graphCount: 2
    property int tablePanelCount: 0
    property int selectionRevision: 0
    readonly property var datalog: App.datalog
    readonly property var fieldChoices: Logic.fieldChoices(datalog.fields)
    // The field of every slot, graph by graph; re-read on each selection
    // change, since graphSlot is a method a binding cannot watch.
    readonly property var slotFields: {
        selectionRevision
        const graphs = []
        for (let g = 0; g < 4; ++g)
            graphs.push([0, 1, 2, 3].map(s => datalog.graphSlot(g, s)))
        return graphs
    }
    readonly property var visibleGraphs: Logic.visibleGraphs(graphCount, slotFields)

    objectName: "datalogView"
    color: Theme.appBackground
    focus: true

    function storeCounts() {
        datalog.setPreference("viewer", { graphCount: graphCount, tablePanelCount: tablePanelCount })
    }
    function pickChannel(g, s, entry) {
        datalog.setGraphSlot(g, s, entry - 1)
        graphCount = Math.max(graphCount, g + 1)
    }

    onGraphCountChanged: storeCounts()
    onTablePanelCountChanged: storeCounts()
    Component.onCompleted: {
        const counts = Logic.viewerCounts(datalog.preference("viewer"))
        graphCount = counts.graphCount
        tablePanelCount = counts.tablePanelCount
        forceActiveFocus()
    }

    Connections {
        target: view.datalog
        function onSelectionChanged() { view.selectionRevision++ }
    }

    Keys.onPressed: event => {
        if (!datalog.hasLog)
            return
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        const action = Logic.keyAction(event.key, ctrl, datalog.playing, datalog.firstTime, datalog.duration)
        if (!action)
            return
        if (action.name === "setPlaying")
            datalog.setPlaying(action.args[0])
        else if (action.name === "step")
            datalog.step(action.args[0])
        else
            datalog.seek(action.args[0])
        datalog.setFollowLive(false)
        event.accepted = true
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 3 * Theme.padS
        spacing: 2 * Theme.padS

        // Toolbar.
        LineOrTwo {
            Layout.fillWidth: true
            room: view.width - 6 * Theme.padS
            first: logGroup
            second: graphGroup

            RowLayout {
                id: logGroup

                Layout.fillWidth: true
                spacing: Theme.padS

                EButton {
                    objectName: "openDatalog"
                    text: qsTr("Open log…")
                    enabled: !view.datalog.busy
                    onClicked: openLogDialog.open()
                }
                EButton {
                    objectName: "datalogRecord"
                    visible: !view.pluginReadOnly
                    text: view.datalog.recording ? qsTr("Stop recording") : qsTr("Record…")
                    enabled: Logic.recordEnabled(view.datalog.recording, App.hasProject, App.workOffline,
                                                 App.connectionStatus)
                    onClicked: {
                        if (view.datalog.recording)
                            view.datalog.stopRecording()
                        else
                            recordingDialog.startFor([])
                    }
                }
                EButton {
                    objectName: "datalogOpenLastRecording"
                    text: qsTr("Open last recording")
                    enabled: !view.datalog.recording && view.datalog.lastRecordingPath.length > 0 && !view.datalog.busy
                    onClicked: view.datalog.openLog(view.datalog.lastRecordingPath)
                }
                Text {
                    objectName: "datalogStatus"
                    leftPadding: Theme.padS
                    text: Logic.statusText(view.datalog.recording, view.datalog.recordedSeconds,
                                           view.datalog.recordedSamples, view.datalog.busy, view.datalog.recordCount)
                    textFormat: Text.PlainText
                    color: view.datalog.recording ? Theme.error : Theme.textSecondary
                    font.pixelSize: Theme.fontBase
                    font.family: Logic.tabularFamily
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                id: graphGroup

                Layout.alignment: Qt.AlignRight
                spacing: Theme.padS

                EComboBox {
                    id: presetBox
                    objectName: "datalogPreset"
                    Layout.preferredWidth: Math.round(180 * Theme.uiScale)
                    model: [qsTr("INI graph preset…")].concat(Array.from(view.datalog.presets))
                    onActivated: index => {
                        if (index > 0) {
                            view.datalog.applyPreset(index - 1)
                            view.graphCount = 4
                        }
                        currentIndex = 0
                    }
                }
                Text {
                    leftPadding: 2 * Theme.padS
                    text: qsTr("Graphs")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontBase
                }
                EComboBox {
                    objectName: "datalogGraphCount"
                    model: ["1", "2", "3", "4"]
                    currentIndex: view.graphCount - 1
                    onActivated: index => {
                        view.graphCount = index + 1
                        currentIndex = Qt.binding(() => view.graphCount - 1)
                    }
                }
                EComboBox {
                    objectName: "datalogTablePanelCount"
                    Layout.preferredWidth: Math.round(150 * Theme.uiScale)
                    model: [qsTr("No tables"), qsTr("1 table panel"), qsTr("2 table panels")]
                    currentIndex: view.tablePanelCount
                    onActivated: index => {
                        view.tablePanelCount = index
                        currentIndex = Qt.binding(() => view.tablePanelCount)
                    }
                }
            }
        }

        // Tabs.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS

            Flickable {
                objectName: "datalogTabs"
                visible: view.datalog.tabs.length > 0
                Layout.fillWidth: true
                Layout.preferredHeight: tabRow.height
                contentWidth: tabRow.width
                contentHeight: tabRow.height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ScrollBar.horizontal: EScrollBar {}

                Row {
                    id: tabRow
                    spacing: 2

                    Repeater {
                        model: view.datalog.tabs

                        Rectangle {
                            id: tab

                            required property var modelData
                            readonly property bool active: modelData.index === view.datalog.currentTab

                            objectName: "datalogTab:" + modelData.index
                            width: tabContent.width + 2 * Theme.padL
                            height: tabContent.height + 2 * Theme.padS
                            radius: Theme.radius
                            color: active ? Theme.surfaceBackground
                                          : tabHover.hovered ? Theme.borderLight : "transparent"

                            HoverHandler {
                                id: tabHover
                            }
                            TapHandler {
                                onTapped: view.datalog.selectTab(tab.modelData.index)
                            }
                            ToolTip.visible: active && tabHover.hovered && view.datalog.filePath.length > 0
                            ToolTip.text: view.datalog.filePath

                            Row {
                                id: tabContent
                                anchors.centerIn: parent
                                spacing: 2 * Theme.padS

                                Text {
                                    text: Logic.tabLabel(tab.modelData.name, tab.modelData.live)
                                    textFormat: Text.PlainText
                                    color: Theme.textPrimary
                                    font.pixelSize: Theme.fontBase
                                }
                                Text {
                                    objectName: "datalogTabClose:" + tab.modelData.index
                                    text: "×"
                                    color: closeHover.hovered ? Theme.textPrimary : Theme.textMuted
                                    font.pixelSize: Theme.fontBase

                                    HoverHandler {
                                        id: closeHover
                                    }
                                    TapHandler {
                                        onTapped: view.datalog.closeTab(tab.modelData.index)
                                    }
                                }
                            }
                            Rectangle {
                                visible: tab.active
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 2
                                color: Theme.accent
                            }
                        }
                    }
                }
            }
            Text {
                visible: view.datalog.tabs.length === 0
                Layout.fillWidth: true
                text: qsTr("Open an MLG log to inspect recorded data")
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            ECheckBox {
                objectName: "datalogFollowLive"
                visible: view.datalog.liveLog
                text: qsTr("Follow live")
                checked: view.datalog.followLive
                onClicked: {
                    view.datalog.setFollowLive(checked)
                    checked = Qt.binding(() => view.datalog.followLive)
                }
            }
        }

        // Markers while recording.
        RowLayout {
            visible: view.datalog.recording
            Layout.fillWidth: true
            spacing: Theme.padS

            ETextField {
                id: markerField
                objectName: "datalogMarkerText"
                Layout.fillWidth: true
                placeholderText: qsTr("Event marker (optional note)")
                maximumLength: 50
            }
            EButton {
                objectName: "datalogAddMarker"
                text: qsTr("Add marker")
                onClicked: {
                    view.datalog.addMarker(markerField.text.length > 0 ? markerField.text : "Marker")
                    markerField.clear()
                }
            }
        }

        Text {
            objectName: "datalogError"
            visible: view.datalog.error.length > 0
            Layout.fillWidth: true
            text: view.datalog.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.warning
            font.pixelSize: Theme.fontBase
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            DatalogChannelPanel {
                SplitView.preferredWidth: Math.round(300 * Theme.uiScale)
                SplitView.minimumWidth: Math.round(230 * Theme.uiScale)
                fieldChoices: view.fieldChoices
                slotFields: view.slotFields
                onChannelPicked: (g, s, entry) => view.pickChannel(g, s, entry)
                onAxisRequested: (g, s) => axisDialog.openFor(g, s)
                onMathRequested: mathDialog.open()
            }

            // The graphs share the room; where it is too short for each to
            // keep its labels and a plot strip, they keep them and the
            // stack scrolls.
            Flickable {
                id: graphScroll

                objectName: "datalogGraphScroll"
                SplitView.fillWidth: true
                clip: true
                contentWidth: width
                contentHeight: graphStack.height
                interactive: contentHeight > height + 0.5
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: EScrollBar { id: graphBar; visible: graphScroll.interactive }

                SplitView {
                    id: graphStack

                    // What the graphs need together, each its labels and
                    // plot strip, with the handles between them.
                    property real needed: 0

                    function measure() {
                        let sum = 6 * Math.max(0, graphRepeater.count - 1)
                        for (let i = 0; i < graphRepeater.count; ++i) {
                            const graph = graphRepeater.itemAt(i)
                            sum += graph ? graph.neededHeight : 0
                        }
                        needed = sum
                    }

                    objectName: "datalogGraphStack"
                    width: graphScroll.width - (graphBar.visible ? graphBar.width : 0)
                    height: Math.max(graphScroll.height, needed)
                    orientation: Qt.Vertical

                    Repeater {
                        id: graphRepeater
                        model: view.visibleGraphs
                        onCountChanged: graphStack.measure()

                        DatalogGraph {
                            required property int modelData
                            required property int index

                            graphIndex: modelData
                            // As tall as its labels and their room grow with
                            // the interface size, and no taller than an equal
                            // share of the stack, so that every graph stays in it.
                            readonly property real share: Math.floor((graphStack.height - 6 * (graphRepeater.count - 1))
                                                                     / Math.max(1, graphRepeater.count))
                            SplitView.minimumHeight: Math.max(neededHeight, Math.min(Math.round(120 * Theme.uiScale), share))
                            SplitView.preferredHeight: Math.max(neededHeight, Math.min(Math.round(250 * Theme.uiScale), share))
                            SplitView.fillHeight: index === graphRepeater.count - 1
                            onNeededHeightChanged: graphStack.measure()
                            Component.onCompleted: graphStack.measure()
                        }
                    }
                }
            }

            SplitView {
                objectName: "datalogTablePanels"
                visible: view.tablePanelCount > 0
                SplitView.preferredWidth: Math.round(500 * Theme.uiScale)
                SplitView.minimumWidth: Math.round(350 * Theme.uiScale)
                orientation: Qt.Vertical

                Repeater {
                    model: view.tablePanelCount

                    DatalogTablePanel {
                        required property int index

                        panelIndex: index
                        SplitView.minimumHeight: 230
                        SplitView.fillHeight: true
                    }
                }
            }
        }

        // Timeline.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS

            readonly property var range: Logic.timelineRange(view.datalog.firstTime, view.datalog.duration,
                                                             view.datalog.viewStart, view.datalog.viewEnd)

            Text {
                Layout.preferredWidth: Math.round(56 * Theme.uiScale)
                text: qsTr("View")
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            LogSlider {
                objectName: "datalogScroll"
                Layout.fillWidth: true
                from: parent.range.from
                to: parent.range.to
                value: view.datalog.viewStart
                enabled: parent.range.enabled
                // Read the new start before leaving follow-live: that call
                // notifies the range, which rebinds value to the old start.
                onMoved: {
                    const start = value
                    const span = view.datalog.viewEnd - view.datalog.viewStart
                    view.datalog.setFollowLive(false)
                    view.datalog.setRange(start, start + span)
                }
            }
            Text {
                objectName: "datalogWindowText"
                text: Logic.windowText(view.datalog.viewStart, view.datalog.viewEnd)
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
                font.family: Logic.tabularFamily
            }
        }

        // Transport.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS

            TransportButton {
                objectName: "datalogStart"
                symbol: "start"
                enabled: view.datalog.hasLog
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Start (Home)")
                onClicked: view.datalog.seek(0)
            }
            TransportButton {
                objectName: "datalogBack"
                symbol: "back"
                enabled: view.datalog.hasLog
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Step back (Left, Ctrl for 10)")
                onClicked: view.datalog.step(-1)
            }
            TransportButton {
                objectName: "datalogPlay"
                symbol: view.datalog.playing ? "pause" : "play"
                enabled: view.datalog.hasLog
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Play or pause (Space)")
                onClicked: view.datalog.setPlaying(!view.datalog.playing)
            }
            TransportButton {
                objectName: "datalogForward"
                symbol: "forward"
                enabled: view.datalog.hasLog
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Step forward (Right, Ctrl for 10)")
                onClicked: view.datalog.step(1)
            }
            TransportButton {
                objectName: "datalogEnd"
                symbol: "end"
                enabled: view.datalog.hasLog
                ToolTip.visible: hovered
                ToolTip.text: qsTr("End (End)")
                onClicked: view.datalog.seek(view.datalog.duration)
            }
            EComboBox {
                objectName: "datalogSpeed"
                Layout.preferredWidth: Math.round(72 * Theme.uiScale)
                model: Logic.speedLabels
                currentIndex: 2
                onActivated: index => view.datalog.speed = Logic.speedValues[index]
            }
            LogSlider {
                objectName: "datalogScrubber"
                Layout.fillWidth: true
                readonly property var range: Logic.scrubberRange(view.datalog.firstTime, view.datalog.duration)
                from: range.from
                to: range.to
                value: view.datalog.cursorA
                enabled: view.datalog.hasLog
                onMoved: {
                    const time = value
                    view.datalog.setFollowLive(false)
                    view.datalog.setPlaying(false)
                    view.datalog.seek(time)
                }
            }
            EButton {
                objectName: "datalogZoomOut"
                text: "−"
                enabled: view.datalog.hasLog
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Zoom out (Ctrl-wheel)")
                onClicked: view.datalog.zoom(1.5, 0.5)
            }
            EButton {
                objectName: "datalogZoomIn"
                text: "+"
                enabled: view.datalog.hasLog
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Zoom in (Ctrl-wheel)")
                onClicked: view.datalog.zoom(1 / 1.5, 0.5)
            }
            EButton {
                objectName: "datalogFit"
                text: qsTr("Fit")
                enabled: view.datalog.hasLog
                onClicked: view.datalog.fit()
            }
        }

        // Gauges and cursors.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS

            ECheckBox {
                objectName: "datalogPlaybackToDash"
                text: qsTr("Gauges follow log cursor")
                checked: view.datalog.playbackToDash
                onClicked: {
                    view.datalog.playbackToDash = checked
                    checked = Qt.binding(() => view.datalog.playbackToDash)
                }
            }
            Text {
                visible: view.datalog.dashboardPlayback
                text: qsTr("Gauges show the log at cursor A")
                textFormat: Text.PlainText
                color: Theme.warning
                font.pixelSize: Theme.fontBase
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "datalogCursorReadout"
                text: Logic.cursorReadout(view.datalog.cursorA, view.datalog.cursorB)
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
                font.family: Logic.tabularFamily

                HoverHandler {
                    id: readoutHover
                }
                ToolTip.visible: readoutHover.hovered
                ToolTip.text: qsTr("Left click sets A, right click sets B") + "\n"
                              + qsTr("Wheel scrolls, Ctrl-wheel zooms, Shift-drag pans") + "\n"
                              + qsTr("Double-click fits the log, Space plays or pauses")
            }
            EButton {
                objectName: "datalogReturnToRealtime"
                visible: view.datalog.reviewingLog
                text: qsTr("Return to realtime")
                onClicked: view.datalog.resumeRealtime()
            }
        }
    }

    EFileDialog {
        id: openLogDialog
        objectName: "datalogOpenDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("MLG datalog (*.mlg)"), qsTr("All files (*)")]
        onAccepted: view.datalog.openLog(selectedFile.toString())
    }
    LogRecordingDialog {
        id: recordingDialog
    }
    DatalogAxisDialog {
        id: axisDialog
    }
    DatalogMathDialog {
        id: mathDialog
        parent: view
    }
}
