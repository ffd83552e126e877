import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "LiveGraphs.js" as LiveGraphs
import "../controls/CanvasLabels.js" as CanvasLabels

// A scrolling graph of live channels, one line per channel on its own
// scale, over the last windowMs. It samples the application's live values
// itself, once per live-data update, while it is visible and the ECU is
// connected; the history, scales and traces are the plot item's. Captions,
// labels and the plot's end time follow one revision counter that a 33 ms
// single-shot timer advances, however fast samples arrive.
Rectangle {
    id: root
    objectName: "dialogLiveGraph"

    property var itemData: ({})
    readonly property var lines: itemData && itemData.lines ? itemData.lines : []
    readonly property var ranges: plot.ranges
    readonly property var channels: LiveGraphs.sampledChannels(lines)
    property int revision: 0
    property int selectedLine: 0
    property bool paused: false
    property real viewEndMs: 0
    readonly property real historyMs: LiveGraphs.historyMs(windowMs)
    readonly property real latestTime: { revision; return plot.latestTime() }
    readonly property real firstTime: { revision; return plot.firstTime() }
    readonly property real displayEnd: viewEndMs > 0 ? viewEndMs : latestTime
    readonly property real plotLeft: 8
    // The plot's labels, 10 px at 100 %, and the room they take follow the
    // interface size; so do the compact form's title (13 px) and scale.
    readonly property int labelPixelSize: CanvasLabels.pixelSize(10, Theme.uiScale)
    readonly property real labelScale: labelPixelSize / 10
    readonly property bool stackRangeLabels: LiveGraphs.stackRangeLabels(width, lines.length, labelPixelSize)
    readonly property int sampleLimit: LiveGraphs.sampleLimit(historyMs)
    property real windowMs: 10000
    readonly property var colors: [Theme.accent, Theme.warning, Theme.success, Theme.accentAlt, "#22D3EE", "#F472B6"]
    readonly property var lineColors: LiveGraphs.lineColors(lines, colors)
    property bool compact: false

    // Numbers that change while shown: a face whose digits are all as wide.
    readonly property string figuresFont: "DejaVu Sans"
    readonly property bool online: App.connectionStatus === "Connected" && !App.workOffline

    implicitWidth: 520
    implicitHeight: 240
    color: "transparent"
    border.color: Theme.border
    radius: Theme.radius
    clip: true

    function resolve(text) {
        const source = text === null || text === undefined ? "" : String(text)
        return LiveGraphs.needsExpansion(source) ? App.displayText(source, App.displayRevision) : source
    }

    function resetHistory() {
        plot.reset()
        selectedLine = Math.min(selectedLine, Math.max(0, lines.length - 1))
        viewEndMs = 0
        paused = false
        revision++
    }

    function appendSample(time, values) {
        if (!plot.appendSample(time, values))
            return
        if (viewEndMs > 0)
            viewEndMs = Math.max(viewEndMs, plot.firstTime())
        if (!refreshTimer.running)
            refreshTimer.start()
    }

    function history() {
        return plot.history()
    }

    function scrollHistory(amount) {
        if (plot.sampleCount() === 0)
            return
        paused = true
        viewEndMs = LiveGraphs.scrolledEnd(latestTime, firstTime, displayEnd, windowMs, amount)
    }

    function valueAt(index, time) {
        const value = plot.valueAt(index, time)
        return value === undefined ? null : value
    }

    function captureSample() {
        if (!visible || !online)
            return
        appendSample(plot.nowMs(), App.liveValues(channels))
    }

    function lineCaption(index) {
        revision
        const line = lines[index]
        if (!line)
            return ""
        return LiveGraphs.lineCaption(line, valueAt(index, displayEnd), resolve(line.units))
    }

    onLinesChanged: resetHistory()
    onPausedChanged: viewEndMs = paused ? latestTime : 0
    onVisibleChanged: {
        if (!visible)
            plot.pendingGap = true
    }

    Connections {
        target: App
        function onLiveDataChanged() { root.captureSample() }
        function onConnectionChanged() {
            if (App.connectionStatus !== "Connected")
                plot.pendingGap = true
        }
    }

    Timer {
        id: refreshTimer
        interval: 33
        repeat: false
        onTriggered: root.revision++
    }

    // A range label over or under the traces: within its line's share of
    // the plot's width, elided there; the read-out under the pointer gives
    // the line's labels whole.
    component RangeLabel: Text {
        property real room: 0

        textFormat: Text.PlainText
        width: Math.min(implicitWidth, Math.max(0, room))
        elide: Text.ElideRight
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.compact ? 1 : Theme.pad
        spacing: root.compact ? 0 : Theme.padS

        RowLayout {
            visible: !root.compact
            Layout.fillWidth: true

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.resolve(root.itemData && root.itemData.label ? root.itemData.label
                                   : root.itemData && root.itemData.name ? root.itemData.name : "Live Graph")
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                objectName: "liveGraphState"
                text: root.paused ? "Paused" : root.online ? "Last " + root.windowMs / 1000 + " seconds" : "Disconnected"
                color: Theme.textMuted
                font.pixelSize: Theme.fontSmall
            }
        }

        Flow {
            visible: !root.compact
            Layout.fillWidth: true
            spacing: Theme.padS

            Repeater {
                model: root.lines.length
                Text {
                    textFormat: Text.PlainText
                    objectName: "liveGraphCaption:" + index
                    text: { root.revision; return root.lineCaption(index) }
                    color: root.lineColors[index] !== undefined ? root.lineColors[index] : root.colors[0]
                    font.pixelSize: Theme.fontSmall
                    font.family: root.figuresFont
                }
            }
        }

        Item {
            id: area
            objectName: "liveGraphPlot"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 60

            readonly property real traceTop: LiveGraphs.plotTop(root.compact, root.stackRangeLabels, root.labelPixelSize)
            readonly property real traceBottom: LiveGraphs.plotBottom(height, traceTop, root.compact, root.stackRangeLabels,
                                                                      root.labelPixelSize)
            // Every how many of the times under the grid is shown, so that
            // none meets the next.
            readonly property int timeStride: {
                timeMetrics.font // measured again in a new font
                return CanvasLabels.quarterStride((traceRight - root.plotLeft) / 4, timeMetrics.advanceWidth("-000.0s"),
                                                  Math.round(6 * root.labelScale))
            }

            FontMetrics {
                id: timeMetrics
                font.pixelSize: root.labelPixelSize
                font.family: root.figuresFont
            }
            readonly property real traceRight: LiveGraphs.plotRight(width, root.plotLeft, root.compact)
            readonly property int sampleCount: { root.revision; return plot.sampleCount() }

            Rectangle {
                visible: !root.compact
                anchors.fill: parent
                color: Qt.darker(Theme.appBackground, 1.08)
            }

            Repeater {
                model: 5
                Item {
                    required property int index
                    Rectangle {
                        x: root.plotLeft
                        y: Math.round(area.traceTop + (area.traceBottom - area.traceTop) * index / 4)
                        width: area.traceRight - root.plotLeft
                        height: 1
                        color: Theme.border
                        opacity: root.compact ? 0.35 : 1
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "liveGraphTime:" + index
                        visible: !root.compact && index % area.timeStride === 0
                        // Centred on its line, and held whole within the plot.
                        x: Math.max(0, Math.min(area.width - width,
                                                root.plotLeft + (area.traceRight - root.plotLeft) * index / 4 - width / 2))
                        y: area.height - Math.round(5 * root.labelScale) - baselineOffset
                        text: LiveGraphs.timeLabel(root.displayEnd, root.latestTime, index, root.windowMs)
                        color: Theme.textMuted
                        font.pixelSize: root.labelPixelSize
                        font.family: root.figuresFont
                    }
                }
            }

            LiveGraphPlot {
                id: plot
                objectName: "liveGraphTraces"
                x: root.plotLeft
                y: area.traceTop
                width: area.traceRight - root.plotLeft
                height: area.traceBottom - area.traceTop
                viewEnd: root.displayEnd
                windowMs: root.windowMs
                historyMs: root.historyMs
                sampleLimit: root.sampleLimit
                lines: root.lines
                colors: root.lineColors
                selectedLine: root.selectedLine
            }

            Repeater {
                model: root.lines.length
                Item {
                    id: labels
                    required property int index
                    readonly property var line: root.lines[index]
                    readonly property var range: root.ranges[index]
                    readonly property var seen: { root.revision; return plot.seen(index) }
                    readonly property int digits: LiveGraphs.rangeDigits(line)
                    readonly property color lineColor: root.lineColors[index] !== undefined ? root.lineColors[index]
                                                                                          : root.colors[0]
                    readonly property real share: (area.traceRight - root.plotLeft) / Math.max(1, root.lines.length)
                    visible: range !== undefined
                    anchors.fill: parent

                    function fmt(value, digits) { return LiveGraphs.valueText(value, digits) }

                    // The normal form: range and extremes seen, above and below the traces.
                    Item {
                        visible: !root.compact
                        anchors.fill: parent
                        readonly property real labelX: root.plotLeft + labels.index * labels.share
                        readonly property real labelRoom: labels.share - Math.round(4 * root.labelScale)

                        RangeLabel {
                            room: parent.labelRoom
                            objectName: "liveGraphMax:" + labels.index
                            x: parent.labelX
                            y: Math.round(12 * root.labelScale) - baselineOffset
                            text: LiveGraphs.rangeText(labels.range, labels.seen, labels.digits, true, root.stackRangeLabels ? 1 : 0)
                            color: labels.lineColor
                            font.pixelSize: root.labelPixelSize
                            font.family: root.figuresFont
                        }
                        RangeLabel {
                            room: parent.labelRoom
                            visible: root.stackRangeLabels
                            x: parent.labelX
                            y: Math.round(24 * root.labelScale) - baselineOffset
                            text: LiveGraphs.rangeText(labels.range, labels.seen, labels.digits, true, 2)
                            color: labels.lineColor
                            font.pixelSize: root.labelPixelSize
                            font.family: root.figuresFont
                        }
                        RangeLabel {
                            room: parent.labelRoom
                            objectName: "liveGraphMin:" + labels.index
                            x: parent.labelX
                            y: area.traceBottom + Math.round(13 * root.labelScale) - baselineOffset
                            text: LiveGraphs.rangeText(labels.range, labels.seen, labels.digits, false, root.stackRangeLabels ? 1 : 0)
                            color: labels.lineColor
                            font.pixelSize: root.labelPixelSize
                            font.family: root.figuresFont
                        }
                        RangeLabel {
                            room: parent.labelRoom
                            visible: root.stackRangeLabels
                            x: parent.labelX
                            y: area.traceBottom + Math.round(25 * root.labelScale) - baselineOffset
                            text: LiveGraphs.rangeText(labels.range, labels.seen, labels.digits, false, 2)
                            color: labels.lineColor
                            font.pixelSize: root.labelPixelSize
                            font.family: root.figuresFont
                        }
                    }

                    // The compact form: the line's title and its scale.
                    Item {
                        visible: root.compact
                        anchors.fill: parent
                        readonly property real labelX: root.plotLeft + 4 + labels.index * Math.min(160, labels.share)
                        readonly property int digits: Math.min(1, labels.digits)

                        Text {
                            textFormat: Text.PlainText
                            objectName: "liveGraphTitle:" + labels.index
                            x: parent.labelX
                            y: 2
                            text: labels.line && labels.line.title ? labels.line.title
                                  : labels.line && labels.line.channel ? labels.line.channel : ""
                            color: labels.lineColor
                            font.pixelSize: CanvasLabels.pixelSize(13, Theme.uiScale)
                            font.family: labels.line && labels.line.font ? labels.line.font : Qt.application.font.family
                        }
                        Text {
                            textFormat: Text.PlainText
                            x: parent.labelX
                            y: Math.round(18 * root.labelScale)
                            text: labels.range === undefined ? "" : labels.fmt(labels.range.max, parent.digits)
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontSmall
                            font.family: root.figuresFont
                        }
                        Text {
                            textFormat: Text.PlainText
                            x: parent.labelX
                            y: area.height - 2 - height
                            text: labels.range === undefined ? "" : labels.fmt(labels.range.min, parent.digits)
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontSmall
                            font.family: root.figuresFont
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "liveGraphEmpty"
                visible: !root.compact && area.sampleCount === 0
                anchors.centerIn: parent
                text: root.lines.length === 0 ? "No graph lines defined" : "Waiting for live data"
                color: Theme.textMuted
                font.pixelSize: root.labelPixelSize
            }

            MouseArea {
                id: pointer
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.MiddleButton
                hoverEnabled: true
                property real lastX: 0

                onPressed: mouse => {
                    lastX = mouse.x
                    root.paused = true
                }
                onPositionChanged: mouse => {
                    if (!pressed)
                        return
                    root.scrollHistory(LiveGraphs.dragAmount(lastX, mouse.x, area.width, root.plotLeft, root.windowMs))
                    lastX = mouse.x
                }
                onWheel: wheel => {
                    if (!root.paused && !(wheel.modifiers & Qt.ControlModifier)) {
                        wheel.accepted = false
                        return
                    }
                    root.scrollHistory(LiveGraphs.wheelAmount(wheel.angleDelta.x, wheel.angleDelta.y, root.windowMs))
                    wheel.accepted = true
                }
                onDoubleClicked: root.paused = false
            }

            PlainToolTip {
                objectName: "liveGraphTooltip"
                visible: pointer.containsMouse && !pointer.pressed && pointer.mouseX >= root.plotLeft
                text: {
                    if (!visible)
                        return ""
                    // Over the range labels: the line's labels whole.
                    const line = root.compact ? -1
                        : LiveGraphs.rangeLineAt(pointer.mouseX, pointer.mouseY, root.plotLeft, area.traceRight,
                                                 area.traceTop, area.traceBottom, root.lines.length)
                    if (line >= 0) {
                        root.revision
                        const top = pointer.mouseY < area.traceTop
                        return LiveGraphs.rangeText(root.ranges[line], plot.seen(line),
                                                    LiveGraphs.rangeDigits(root.lines[line]), top, 0)
                    }
                    const time = LiveGraphs.timeAt(pointer.mouseX, area.width, root.plotLeft, root.displayEnd,
                                                   root.windowMs)
                    const rows = []
                    for (let i = 0; i < root.lines.length; ++i)
                        rows.push(LiveGraphs.tooltipRow(root.lines[i], root.valueAt(i, time)))
                    return rows.join("\n")
                }
            }
        }
    }
}
