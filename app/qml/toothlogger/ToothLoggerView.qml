import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// The high-speed loggers page: pick a logger of the ECU definition, capture
// frames through the ECU session, browse them, save and open captures. The
// current frame shows as composite lanes, a tooth interval bar chart or csv
// lines. The page keeps only display state; everything else is
// App.toothLogger's.
Rectangle {
    id: root

    readonly property var logger: App.toothLogger
    readonly property var result: logger.analysis
    readonly property var intervalData: logger.intervalMode ? logger.intervals : []
    readonly property var intervalStats: logger.intervalStats
    readonly property var csvRows: logger.csvMode ? logger.rows : []
    readonly property real fullSpan: Math.max(1, logger.csvMode ? csvRows.length
                                                : logger.intervalMode ? intervalData.length : logger.spanUs)
    readonly property real visibleSpan: fullSpan / zoom
    readonly property real rangeStart: scroll * (fullSpan - visibleSpan)
    readonly property var channels: logger.channels
    // The lane names' column: wider at a larger interface size, and never
    // narrower than the longest word of a name, so that a name breaks
    // between its words if at all.
    readonly property int labelColumn: Math.max(Math.round(112 * Theme.uiScale), Math.ceil(widestLaneWord) + Theme.padS * 4 + 1)
    readonly property real widestLaneWord: {
        laneMetrics.font // measured again in a new font: a larger interface size
        let widest = 0
        for (const channel of channels || []) {
            for (const word of String(channel.name).split(/\s+/))
                widest = Math.max(widest, laneMetrics.advanceWidth(word))
        }
        return widest
    }
    readonly property var wheel: logger.intervalMode ? intervalStats : result
    readonly property string idleHint: logger.csvMode
                                       ? qsTr("Point at the chart for its values · wheel to zoom · drag to pan")
                                       : logger.intervalMode
                                         ? qsTr("Point at a bar for its interval · wheel to zoom · drag to pan")
                                         : qsTr("Point at a trace for its timing · wheel to zoom · drag to pan")
    readonly property bool busy: logger.capturing || logger.pending
    readonly property string figuresFont: "DejaVu Sans"
    readonly property var readRates: [250, 500, 750, 1000, 2000, 3000, 4000]

    property real zoom: 1
    property real scroll: 0
    property int laneHeight: 72
    property string hoverText: idleHint
    property string fileMessage: ""
    property var channelVisible: [true, true, true, true, true, true, true, true]

    function setChannel(index, value) {
        const copy = channelVisible.slice()
        copy[index] = value
        channelVisible = copy
    }

    function zoomAt(factor, anchor) {
        const time = rangeStart + visibleSpan * anchor
        zoom = Math.min(100, Math.max(1, zoom * factor))
        const span = fullSpan / zoom
        scroll = zoom > 1 ? Math.min(1, Math.max(0, (time - span * anchor) / (fullSpan - span))) : 0
    }

    function resetZoom() {
        zoom = 1
        scroll = 0
    }

    function niceStep(span, count) {
        const raw = span / Math.max(1, count)
        const power = Math.pow(10, Math.floor(Math.log10(Math.max(raw, 1e-9))))
        const unit = raw / power
        return unit <= 1 ? power : unit <= 2 ? 2 * power : unit <= 5 ? 5 * power : 10 * power
    }

    // A tick of the time axis: as many decimals as the step needs, so that
    // neighbouring ticks never read alike; milliseconds from 1000 µs on.
    function timeTick(t, step) {
        if (step >= 1000) {
            const ms = t / 1000
            return ms.toFixed(Math.max(0, Math.ceil(-Math.log10(step / 1000) - 1e-9))) + " ms"
        }
        return t.toFixed(Math.max(0, Math.ceil(-Math.log10(step) - 1e-9))) + " µs"
    }

    // The logger's state line; its idle advice to connect says what is left
    // to do once the ECU is connected.
    function statusText() {
        const status = logger.status
        if (App.connectionStatus === "Connected" && !busy && status.indexOf("Connect to the ECU, then ") >= 0)
            return status.replace("Connect to the ECU, then start", "Start")
        return status
    }

    function figure(value, digits) {
        return value > 0 ? Number(value).toFixed(digits) : "–"
    }

    function withoutStop(text) {
        return text.endsWith(".") ? text.slice(0, -1) : text
    }

    function fileName(path) {
        return path.substring(path.lastIndexOf("/") + 1)
    }

    function rangeCaption() {
        if (logger.csvMode || logger.intervalMode)
            return (logger.csvMode ? qsTr("Records ") : qsTr("Intervals ")) + (Math.floor(rangeStart) + 1) + "–"
                    + Math.ceil(rangeStart + visibleSpan)
        return rangeStart.toFixed(0) + "–" + (rangeStart + visibleSpan).toFixed(0) + " µs"
    }

    objectName: "toothLoggerView"
    color: Theme.appBackground
    focus: true

    FontMetrics {
        id: laneMetrics
        font.pixelSize: Theme.fontBase
    }

    Component.onCompleted: forceActiveFocus()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Left)
            logger.selectFrame(logger.currentIndex - 1)
        else if (event.key === Qt.Key_Right)
            logger.selectFrame(logger.currentIndex + 1)
        else if (event.key === Qt.Key_Home)
            logger.selectFrame(0)
        else if (event.key === Qt.Key_End)
            logger.selectFrame(logger.frameCount - 1)
        else
            return
        event.accepted = true
    }

    Connections {
        target: root.logger
        function onStateChanged() {
            if (root.logger.capturing)
                root.fileMessage = ""
        }
        function onModeChanged() {
            root.resetZoom()
            root.hoverText = root.idleHint
        }
    }

    component Caption: Label {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
        Layout.preferredHeight: Theme.controlHeight
        verticalAlignment: Text.AlignVCenter
    }

    component Figure: Column {
        property string label
        property string value
        property bool strong: false

        spacing: Theme.padS
        Label {
            textFormat: Text.PlainText
            text: parent.label
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
        }
        Label {
            textFormat: Text.PlainText
            text: parent.value
            color: Theme.textPrimary
            font.family: root.figuresFont
            font.pixelSize: parent.strong ? Theme.fontLarge : Theme.fontBase
            font.weight: parent.strong ? Font.Medium : Font.Normal
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padS * 3
        spacing: Theme.padS * 2

        // Capture and frames.
        LineOrTwo {
            Layout.fillWidth: true
            room: root.width - Theme.padS * 6
            first: captureGroup
            second: frameGroup

            RowLayout {
                id: captureGroup

                Layout.fillWidth: true
                spacing: Theme.padS * 2

                Caption { text: qsTr("Logger type") }
                EComboBox {
                    objectName: "toothStyle"
                    Layout.preferredWidth: Math.round(240 * Theme.uiScale)
                    enabled: !root.busy
                    model: root.logger.modes.map(mode => mode.label)
                    currentIndex: root.logger.modeIndex
                    onActivated: index => root.logger.selectMode(index)
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Loggers from the project INI. Stop capture to change the logger.")
                }
                EComboBox {
                    objectName: "toothReadRate"
                    Layout.preferredWidth: Math.round(112 * Theme.uiScale)
                    visible: root.logger.usesReadRate
                    enabled: !root.busy
                    model: root.readRates.map(rate => rate + " ms")
                    currentIndex: root.readRates.indexOf(root.logger.readRateMs)
                    onActivated: index => root.logger.readRateMs = root.readRates[index]
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("How often to read the logger. This logger has no ready signal in the INI.")
                }
                EButton {
                    objectName: "toothStart"
                    accent: true
                    text: root.logger.pending ? qsTr("Please wait…") : qsTr("Start capture")
                    enabled: root.logger.modeIndex >= 0 && !root.busy
                    onClicked: root.logger.start()
                }
                EButton {
                    objectName: "toothStop"
                    text: qsTr("Stop")
                    enabled: root.logger.capturing && !root.logger.pending
                    onClicked: root.logger.stop()
                }
                EButton {
                    objectName: "toothClear"
                    text: qsTr("Clear")
                    enabled: root.logger.frameCount > 0
                    onClicked: {
                        root.logger.clear()
                        root.resetZoom()
                    }
                }
                EButton {
                    objectName: "toothOpen"
                    text: qsTr("Open…")
                    enabled: root.logger.modeIndex >= 0 && !root.busy
                    onClicked: openDialog.open()
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Open a logger capture saved as CSV")
                }
                EButton {
                    objectName: "toothSave"
                    text: qsTr("Save…")
                    enabled: root.logger.frameCount > 0
                    onClicked: saveDialog.open()
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Save every frame of this logger as CSV")
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                id: frameGroup

                Layout.alignment: Qt.AlignRight
                spacing: Theme.padS * 2

                ECheckBox {
                    objectName: "toothFollow"
                    text: qsTr("Follow live")
                    checked: root.logger.followLive
                    onClicked: root.logger.followLive = checked
                }
                EButton {
                    text: qsTr("First")
                    enabled: root.logger.currentIndex > 0
                    onClicked: root.logger.selectFrame(0)
                }
                EButton {
                    objectName: "toothPrevious"
                    text: "‹"
                    enabled: root.logger.currentIndex > 0
                    onClicked: root.logger.selectFrame(root.logger.currentIndex - 1)
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.minimumWidth: Math.round(96 * Theme.uiScale)
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textPrimary
                    font.family: root.figuresFont
                    font.pixelSize: Theme.fontBase
                    text: root.logger.frameCount === 0 ? qsTr("No frames")
                                                       : qsTr("Frame %1 of %2").arg(root.logger.currentIndex + 1)
                                                         .arg(root.logger.frameCount)
                }
                EButton {
                    objectName: "toothNext"
                    text: "›"
                    enabled: root.logger.currentIndex < root.logger.frameCount - 1
                    onClicked: root.logger.selectFrame(root.logger.currentIndex + 1)
                }
                EButton {
                    text: qsTr("Last")
                    enabled: root.logger.currentIndex < root.logger.frameCount - 1
                    onClicked: root.logger.selectFrame(root.logger.frameCount - 1)
                }
            }
        }

        // Wheel summary and status.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight + Theme.padS * 6
            color: Theme.cardBackground
            radius: Theme.radius
            border.color: Theme.borderLight

            // The figures, then the status and the capture file beside them
            // while both fit the card, else under them at the right.
            GridLayout {
                id: summary

                // The status's width: its text up to a column of its own;
                // beside the figures it wraps in the room they leave, down
                // to a least width, and the capture file's row whole.
                readonly property real statusWidth: Math.min(Math.round(420 * Theme.uiScale),
                                                             Math.max(statusLabel.implicitWidth, fileRow.implicitWidth))
                readonly property real leastStatusWidth: Math.max(fileRow.implicitWidth,
                                                                  Math.min(statusLabel.implicitWidth, Math.round(240 * Theme.uiScale)))
                readonly property real roomBeside: width - figures.implicitWidth - columnSpacing
                readonly property bool oneLine: leastStatusWidth <= roomBeside
                readonly property real shownStatusWidth: oneLine ? Math.min(statusWidth, roomBeside) : statusWidth

                anchors.fill: parent
                anchors.margins: Theme.padS * 3
                columns: oneLine ? 2 : 1
                columnSpacing: Theme.padS * 8
                rowSpacing: Theme.padS * 2

                RowLayout {
                    id: figures

                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: Theme.padS * 8

                    Figure {
                        visible: root.logger.csvMode
                        label: qsTr("Records")
                        value: String(root.csvRows.length)
                        strong: true
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: root.logger.csvMode
                        label: qsTr("Fields")
                        value: String(root.logger.columns.length)
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: root.logger.csvMode
                        label: qsTr("Frames")
                        value: String(root.logger.frameCount)
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: !root.logger.csvMode
                        label: qsTr("Wheel")
                        value: root.wheel.primary && root.wheel.primary !== "Unknown" ? root.wheel.primary : "–"
                        strong: true
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: !root.logger.csvMode
                        label: qsTr("RPM")
                        value: root.figure(root.wheel.rpm, 0)
                        strong: true
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: !root.logger.csvMode
                        label: qsTr("Gaps")
                        value: String(Math.round(root.wheel.gaps || 0))
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: !root.logger.csvMode
                        label: qsTr("Average tooth")
                        value: root.figure(root.wheel.periodUs, 1) + (root.wheel.periodUs > 0 ? " µs" : "")
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: root.logger.intervalMode
                        label: qsTr("Shortest")
                        value: root.figure(root.intervalStats.min, 1) + (root.intervalStats.min > 0 ? " µs" : "")
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: root.logger.intervalMode
                        label: qsTr("Longest")
                        value: root.figure(root.intervalStats.max, 1) + (root.intervalStats.max > 0 ? " µs" : "")
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: root.logger.intervalMode
                        label: qsTr("Intervals")
                        value: String(root.intervalStats.count || 0)
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: !root.logger.csvMode && !root.logger.intervalMode
                        label: qsTr("Frame")
                        value: root.figure(root.result.spanMs, 1) + (root.result.spanMs > 0 ? " ms" : "")
                        Layout.alignment: Qt.AlignTop
                    }
                    Figure {
                        visible: !root.logger.csvMode && !root.logger.intervalMode
                        label: qsTr("Secondary")
                        value: root.result.primaryEdges ? root.result.secondary : "–"
                        Layout.alignment: Qt.AlignTop
                    }
                    Item { Layout.fillWidth: true }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop | Qt.AlignRight
                    Layout.preferredWidth: summary.shownStatusWidth
                    Layout.maximumWidth: summary.shownStatusWidth
                    spacing: Theme.padS

                    Label {
                        id: statusLabel

                        textFormat: Text.PlainText
                        objectName: "toothStatus"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.fontBase
                        color: root.logger.capturing ? Theme.success : Theme.textSecondary
                        text: root.withoutStop(root.fileMessage !== "" ? root.fileMessage : root.statusText())
                              + (root.logger.droppedFrames !== 0
                                 ? "\n" + qsTr("%1 older frames dropped at the 1000-frame limit")
                                   .arg(root.logger.droppedFrames) : "")
                    }
                    RowLayout {
                        id: fileRow

                        Layout.alignment: Qt.AlignRight
                        spacing: Theme.padS * 2

                        ECheckBox {
                            objectName: "toothCaptureToFile"
                            text: qsTr("Capture to file")
                            checked: root.logger.captureToFile
                            enabled: !root.busy
                            // The box shows the controller's state, whatever
                            // the click did to it: the binding is put back
                            // before the click's state is written.
                            onClicked: {
                                const ticked = checked
                                checked = Qt.binding(() => root.logger.captureToFile)
                                if (ticked && root.logger.captureFile === "")
                                    captureFileDialog.open()
                                else
                                    root.logger.captureToFile = ticked
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            // The whole path shows in its tooltip.
                            readonly property string wholeTextTip: root.logger.captureFile

                            visible: root.logger.captureToFile && root.logger.captureFile !== ""
                            Layout.maximumWidth: Math.round(200 * Theme.uiScale)
                            elide: Text.ElideMiddle
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontBase
                            text: root.fileName(root.logger.captureFile)
                            HoverHandler { id: fileHover }
                            ToolTip.visible: fileHover.hovered
                            ToolTip.text: root.logger.captureFile
                        }
                        EButton {
                            visible: root.logger.captureToFile
                            enabled: !root.busy
                            text: qsTr("Change…")
                            onClicked: captureFileDialog.open()
                        }
                    }
                }
            }
        }

        // What is shown, lane height and zoom.
        LineOrTwo {
            Layout.fillWidth: true
            room: root.width - Theme.padS * 6
            first: shownGroup
            second: zoomGroup

            RowLayout {
                id: shownGroup

                Layout.fillWidth: true
                spacing: Theme.padS * 3

                LayoutRepeater {
                    model: root.logger.intervalMode ? [] : root.channels
                    ECheckBox {
                        required property var modelData
                        objectName: "toothChannel:" + modelData.bit
                        text: modelData.name
                        checked: root.channelVisible[modelData.bit]
                        onClicked: root.setChannel(modelData.bit, checked)
                    }
                }
                LayoutRepeater {
                    model: root.logger.csvMode ? root.logger.columns : []
                    ECheckBox {
                        required property var modelData
                        objectName: "toothColumn:" + modelData.index
                        text: modelData.name + (modelData.units ? " (" + modelData.units + ")" : "")
                        checked: modelData.index >= 8 || root.channelVisible[modelData.index]
                        onClicked: {
                            if (modelData.index < 8)
                                root.setChannel(modelData.index, checked)
                            else
                                checked = true
                        }
                    }
                }
                LayoutRepeater {
                    model: root.logger.intervalMode && !root.logger.csvMode
                           ? [{ color: Theme.accentCyan, text: qsTr("Tooth interval") },
                              { color: Theme.warning, text: qsTr("Gap") }] : []
                    RowLayout {
                        required property var modelData
                        spacing: Theme.padS * 2
                        Rectangle {
                            width: 12
                            height: 12
                            radius: 2
                            color: parent.modelData.color
                        }
                        Caption { text: parent.modelData.text }
                    }
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                id: zoomGroup

                Layout.alignment: Qt.AlignRight
                spacing: Theme.padS * 3

                EButton {
                    visible: !root.logger.csvMode && !root.logger.intervalMode
                    text: qsTr("Shorter")
                    enabled: root.laneHeight > 48
                    onClicked: root.laneHeight = Math.max(48, root.laneHeight - 16)
                }
                EButton {
                    visible: !root.logger.csvMode && !root.logger.intervalMode
                    text: qsTr("Taller")
                    enabled: root.laneHeight < 200
                    onClicked: root.laneHeight = Math.min(200, root.laneHeight + 16)
                }
                EButton {
                    objectName: "toothZoomOut"
                    text: "−"
                    enabled: root.zoom > 1
                    onClicked: root.zoomAt(1 / 1.5, 0.5)
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.minimumWidth: Math.round(44 * Theme.uiScale)
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textPrimary
                    font.family: root.figuresFont
                    font.pixelSize: Theme.fontBase
                    text: (root.zoom * 100).toFixed(0) + "%"
                }
                EButton {
                    objectName: "toothZoomIn"
                    text: "+"
                    onClicked: root.zoomAt(1.5, 0.5)
                }
                EButton {
                    text: qsTr("Fit")
                    enabled: root.zoom > 1
                    onClicked: root.resetZoom()
                }
            }
        }

        // The data.
        ToothCsvGraph {
            objectName: "toothCsvGraph"
            visible: root.logger.csvMode
            Layout.fillWidth: true
            Layout.fillHeight: true
            rows: root.csvRows
            columns: root.logger.columns
            visibleColumns: root.channelVisible
            viewStart: root.rangeStart
            viewSpan: root.visibleSpan
            zoom: root.zoom
            scroll: root.scroll
            onZoomRequested: (factor, anchor) => root.zoomAt(factor, anchor)
            onScrollRequested: offset => root.scroll = offset
            onHoverTextChanged: root.hoverText = hoverText !== "" ? hoverText : root.idleHint
        }
        ToothIntervalGraph {
            objectName: "toothIntervalGraph"
            visible: root.logger.intervalMode && !root.logger.csvMode
            Layout.fillWidth: true
            Layout.fillHeight: true
            values: root.intervalData
            viewStart: root.rangeStart
            viewSpan: root.visibleSpan
            maximum: root.intervalStats.max || 0
            zoom: root.zoom
            scroll: root.scroll
            gapIndices: root.intervalStats.gapIndices || []
            onZoomRequested: (factor, anchor) => root.zoomAt(factor, anchor)
            onScrollRequested: offset => root.scroll = offset
            onHoverTextChanged: root.hoverText = hoverText !== "" ? hoverText : root.idleHint
        }
        Item {
            id: laneArea

            visible: !root.logger.csvMode && !root.logger.intervalMode
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The lanes stay at the top with the time axis right under the
            // last one; they scroll when they do not fit.
            ScrollView {
                id: lanes

                width: parent.width
                height: Math.max(0, Math.min(laneColumn.implicitHeight, laneArea.height - timeAxis.height))
                clip: true
                contentWidth: availableWidth

                Column {
                    id: laneColumn

                    width: lanes.availableWidth
                    spacing: Theme.padS

                    Repeater {
                        model: root.channels
                        Rectangle {
                            id: lane

                            required property var modelData
                            property real customHeight: 0
                            readonly property bool shown: root.channelVisible[modelData.bit] === true

                            width: laneColumn.width
                            visible: shown
                            height: shown ? (customHeight !== 0 ? customHeight : root.laneHeight) : 0
                            color: Theme.cardBackground
                            radius: Theme.radius

                            Connections {
                                target: root
                                function onLaneHeightChanged() {
                                    lane.customHeight = 0
                                }
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: Theme.padS * 3
                                y: Theme.padS * 2
                                width: root.labelColumn - Theme.padS * 4
                                wrapMode: Text.Wrap
                                text: lane.modelData.name
                                color: lane.modelData.color
                                font.pixelSize: Theme.fontBase
                            }
                            ToothLanePlot {
                                id: wave

                                objectName: "toothWave:" + lane.modelData.bit
                                x: root.labelColumn
                                width: lane.width - root.labelColumn - Theme.padS * 2
                                height: lane.height
                                logger: root.logger
                                bit: lane.modelData.bit
                                rangeStart: root.rangeStart
                                visibleSpan: root.visibleSpan
                                gridStep: root.niceStep(root.visibleSpan, 6)
                                gapTimes: lane.modelData.bit === 0 ? (root.result.gapTimes || []) : []
                                color: lane.modelData.color
                                gridColor: Theme.border
                                gapColor: Theme.warning
                                textColor: Theme.textMuted
                                fontPixelSize: Theme.fontBase
                                emptyText: qsTr("No frame captured yet")

                                MouseArea {
                                    property real pressX: 0
                                    property real pressScroll: 0

                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.CrossCursor
                                    onPressed: mouse => {
                                        pressX = mouse.x
                                        pressScroll = root.scroll
                                        root.forceActiveFocus()
                                    }
                                    onPositionChanged: mouse => {
                                        if (pressed && root.zoom > 1)
                                            root.scroll = Math.min(1, Math.max(0, pressScroll - (mouse.x - pressX)
                                                                                   / wave.width / (root.zoom - 1)))
                                        root.hoverText = lane.modelData.name + " · " + root.logger.pulseAt(
                                                    lane.modelData.bit,
                                                    root.rangeStart + mouse.x / wave.width * root.visibleSpan)
                                    }
                                    onExited: root.hoverText = root.idleHint
                                    onWheel: wheel => {
                                        root.zoomAt(wheel.angleDelta.y > 0 ? 1.25 : 0.8, wheel.x / wave.width)
                                        wheel.accepted = true
                                    }
                                }
                            }
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 4
                                color: "transparent"
                                MouseArea {
                                    property real pressY: 0
                                    property real pressHeight: 0

                                    anchors.fill: parent
                                    cursorShape: Qt.SizeVerCursor
                                    onPressed: mouse => {
                                        pressY = mapToItem(root, mouse.x, mouse.y).y
                                        pressHeight = lane.height
                                    }
                                    onPositionChanged: mouse => {
                                        if (pressed)
                                            lane.customHeight = Math.min(240, Math.max(48, pressHeight
                                                                    + mapToItem(root, mouse.x, mouse.y).y - pressY))
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Canvas {
                id: timeAxis

                readonly property color labelColor: Theme.textMuted

                objectName: "toothTimeAxis"
                x: root.labelColumn
                y: lanes.height
                width: laneArea.width - root.labelColumn - Theme.padS * 2
                       - (lanes.ScrollBar.vertical.visible ? lanes.ScrollBar.vertical.width : 0)
                height: 24

                Connections {
                    target: root
                    function onRangeStartChanged() { timeAxis.requestPaint() }
                    function onVisibleSpanChanged() { timeAxis.requestPaint() }
                }
                onWidthChanged: requestPaint()
                onLabelColorChanged: requestPaint()

                // The ticks drawn, as texts; none before a frame spans any time.
                readonly property var ticks: {
                    const span = root.visibleSpan
                    if (!(root.logger.spanUs > 0) || !(span > 0))
                        return []
                    const step = root.niceStep(span, 6)
                    const list = []
                    for (let i = Math.ceil(root.rangeStart / step); i * step <= root.rangeStart + span + 1e-9; ++i)
                        list.push({ t: i * step, text: root.timeTick(i * step, step) })
                    return list
                }
                onTicksChanged: requestPaint()

                onPaint: {
                    const c = getContext("2d")
                    c.reset()
                    c.fillStyle = Theme.textMuted
                    c.font = Theme.fontSmall + "px sans-serif"
                    for (const tick of ticks) {
                        const x = (tick.t - root.rangeStart) / root.visibleSpan * width
                        c.textAlign = x < 24 ? "left" : x > width - 24 ? "right" : "center"
                        c.fillText(tick.text, x, 16)
                    }
                }
            }
        }

        // Scroll, range and read-out.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS * 3

            ESlider {
                objectName: "toothScroll"
                Layout.preferredWidth: Math.round(320 * Theme.uiScale)
                from: 0
                to: 1
                value: root.scroll
                enabled: root.zoom > 1
                onMoved: root.scroll = value
            }
            Label {
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: root.figuresFont
                font.pixelSize: Theme.fontBase
                text: root.rangeCaption()
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideLeft
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
                text: root.hoverText
            }
        }
    }

    EFileDialog {
        id: openDialog
        title: qsTr("Open logger capture")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Logger captures (*.csv)"), qsTr("All files (*)")]
        onAccepted: {
            root.fileMessage = root.logger.openCapture(App.localFilePath(selectedFile.toString()))
            root.resetZoom()
        }
    }
    EFileDialog {
        id: captureFileDialog
        objectName: "toothCaptureFileDialog"
        title: qsTr("Capture to log file")
        fileMode: FileDialog.SaveFile
        // A capture writes on after the frames the file holds.
        appends: true
        defaultSuffix: "csv"
        nameFilters: [qsTr("Logger captures (*.csv)")]
        onChosen: file => {
            root.logger.captureFile = App.localFilePath(file.toString())
            root.logger.captureToFile = true
        }
        onRejected: {
            if (root.logger.captureFile === "")
                root.logger.captureToFile = false
        }
    }
    EFileDialog {
        id: saveDialog
        objectName: "toothSaveDialog"
        title: qsTr("Save logger capture")
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        nameFilters: [qsTr("Logger captures (*.csv)")]
        onChosen: file => {
            const path = App.localFilePath(file.toString())
            const error = root.logger.saveCapture(path)
            root.fileMessage = error !== "" ? error : qsTr("Saved ") + root.fileName(path)
        }
    }
}
