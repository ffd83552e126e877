import QtQuick
import QtQuick.Controls
import Velmora.App
import "DatalogViewLogic.js" as Logic
import "../controls/CanvasLabels.js" as CanvasLabels

// One plot of the datalog viewer: the traces of one of the controller's four
// graphs over the visible window, with a legend at cursor A, a fixed time
// grid, axis limits, value grids, markers, the two cursors and a hover line.
// Gestures become the controller's calls; the traces are reloaded from the
// controller 25 ms after the last change of data, window, slots or width.
Rectangle {
    id: graph

    required property int graphIndex
    property var traces: []
    // The window the traces were last reloaded for, which the time labels
    // name; until the first reload, the window itself.
    property real shownStart: datalog.viewStart
    property real shownEnd: datalog.viewEnd
    readonly property real plotLeft: Logic.plotLeft
    // The plot's labels are as large as the interface's small texts.
    readonly property int labelPixelSize: Theme.fontSmall
    readonly property string labelFamily: Qt.platform.os === "windows" ? "Segoe UI" : "sans-serif"
    // The font the overlay paints its letters and hint in.
    readonly property string labelFont: CanvasLabels.font(labelPixelSize, Qt.platform.os === "windows" ? "\"Segoe UI\"" : "sans-serif")
    readonly property var datalog: App.datalog

    objectName: "datalogGraph:" + graphIndex
    implicitHeight: 250
    // The plot strip between the labels never shrinks below this: a graph
    // too short for it is given more room by its stack, which then scrolls.
    readonly property real minimumPlotStrip: Math.round(80 * Theme.uiScale)
    // The height that leaves the legend, the labels and that strip room.
    readonly property real neededHeight: 2 * 8 + legend.height + 4 + plotNeeded
    readonly property real plotNeeded: Logic.labelScaled(Logic.plotTop, labelPixelSize) + Logic.labelScaled(36, labelPixelSize)
                                       + minimumPlotStrip
    // The height of the strip the traces are drawn in.
    readonly property real plotStrip: plot.area.bottom - plot.area.top
    color: Theme.panelBackground
    border.color: Theme.border
    radius: Theme.radius
    clip: true

    // A label of the plot, placed by its baseline.
    component PlotLabel: Text {
        property real baselineY: 0
        readonly property real textWidth: labelMetrics.advanceWidth(text)
        y: baselineY - baselineOffset
        textFormat: Text.PlainText
        font: labelMetrics.font
    }

    function number(value, digits) {
        return Logic.number(value, digits)
    }
    function reload() {
        traces = traceLayer.reload(Logic.reloadPixels(plot.width))
        shownStart = datalog.viewStart
        shownEnd = datalog.viewEnd
        overlay.requestPaint()
    }
    function repaint() {
        plot.requestPaint()
        overlay.requestPaint()
    }
    function ratio(x) {
        return Logic.ratio(x, plot.width)
    }
    function seek(x, secondary) {
        datalog.seek(datalog.viewStart + ratio(x) * (datalog.viewEnd - datalog.viewStart), secondary)
    }

    Timer {
        id: reloadTimer
        interval: 25
        onTriggered: graph.reload()
    }

    Connections {
        target: graph.datalog
        function onDataChanged() { reloadTimer.restart() }
        function onRangeChanged() { reloadTimer.restart() }
        function onSelectionChanged() { reloadTimer.restart() }
        function onCursorChanged() { overlay.requestPaint() }
    }
    Connections {
        target: Theme
        function onThemeChanged() { graph.repaint() }
    }
    onLabelPixelSizeChanged: repaint()
    Component.onCompleted: reloadTimer.restart()

    Column {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        Flow {
            id: legend
            width: parent.width
            spacing: 8

            Text {
                text: qsTr("Graph ") + (graph.graphIndex + 1)
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
            }
            Repeater {
                // By count, so that a reload with as many traces keeps the
                // texts and only their bindings change.
                model: graph.traces.length

                Text {
                    required property int index
                    // Undefined for a moment when a reload brings fewer
                    // traces, until the repeater drops this text.
                    readonly property var modelData: graph.traces[index]

                    text: modelData ? Logic.legendText(modelData, graph.datalog.valueText(modelData.field,
                                                                                          graph.datalog.cursorA))
                                    : ""
                    textFormat: Text.PlainText
                    color: modelData ? modelData.color : Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                    font.family: Logic.tabularFamily

                    HoverHandler {
                        id: legendHover
                    }
                    ToolTip.visible: legendHover.hovered
                    ToolTip.text: modelData ? Logic.logRangeTooltip(modelData) : ""
                }
            }
        }

        // The plot's labels are drawn in this font.
        FontMetrics {
            id: labelMetrics
            font.family: graph.labelFamily
            font.pixelSize: graph.labelPixelSize
        }

        // The plot's background and time grid, painted again only when its
        // size or the theme changes; the labels over it are texts, so that a
        // zoom or pan step neither repaints nor re-rasterises them.
        Canvas {
            id: plot

            readonly property var area: Logic.plotRect(width, height, graph.labelPixelSize)
            readonly property var baselines: Logic.labelBaselines(area, height, graph.labelPixelSize)
            // Every how many of the times under the grid is shown, so that
            // none meets the next.
            readonly property int timeStride: {
                labelMetrics.font // measured again in a new font
                let widest = 0
                for (let n = 0; n <= 4; ++n)
                    widest = Math.max(widest, labelMetrics.advanceWidth(Logic.timeLabel(graph.shownStart, graph.shownEnd, n)))
                return Logic.timeLabelStride(area, widest, graph.labelPixelSize)
            }
            // Where the axis limits of the traces stand.
            readonly property var axisLabelBoxes: {
                labelMetrics.font // measured again in a new font
                const boxes = []
                const k = graph.traces.length
                for (let a = 0; a < k; ++a) {
                    const t = graph.traces[a]
                    const ax = area.left + a * (area.right - area.left) / Math.max(1, k)
                    boxes.push(Logic.labelBox(ax, baselines.top, labelMetrics.advanceWidth(Logic.number(t.max, t.digits)),
                                              graph.labelPixelSize),
                               Logic.labelBox(ax, baselines.bottom, labelMetrics.advanceWidth(Logic.number(t.min, t.digits)),
                                              graph.labelPixelSize))
                }
                return boxes
            }

            objectName: "datalogPlot:" + graph.graphIndex
            width: parent.width
            height: Math.max(graph.plotNeeded, parent.height - legend.height - parent.spacing)
            antialiasing: true

            onWidthChanged: {
                reloadTimer.restart()
                requestPaint()
            }
            onHeightChanged: graph.repaint()

            onPaint: paintPlot(getContext("2d"))

            function line(ctx, x1, y1, x2, y2) {
                ctx.beginPath()
                ctx.moveTo(x1, y1)
                ctx.lineTo(x2, y2)
                ctx.stroke()
            }

            function paintPlot(ctx) {
                const r = area
                ctx.reset()
                ctx.fillStyle = Theme.appBackground
                ctx.fillRect(0, 0, width, height)
                ctx.lineWidth = 1
                ctx.strokeStyle = Theme.border
                for (let n = 0; n <= 4; ++n) {
                    const gy = r.top + (r.bottom - r.top) * n / 4
                    const gx = r.left + (r.right - r.left) * n / 4
                    line(ctx, r.left, gy, r.right, gy)
                    line(ctx, gx, r.top, gx, r.bottom)
                }
            }

            // The times under the grid: the first starts at its line, the
            // last ends at it, the others are centred on theirs.
            Repeater {
                model: 5

                PlotLabel {
                    required property int index
                    readonly property real lineX: plot.area.left + (plot.area.right - plot.area.left) * index / 4
                    objectName: "datalogTime:" + graph.graphIndex + ":" + index
                    visible: index % plot.timeStride === 0
                    text: Logic.timeLabel(graph.shownStart, graph.shownEnd, index)
                    color: Theme.textSecondary
                    x: Logic.timeLabelAlign(index) === "left" ? lineX
                     : Logic.timeLabelAlign(index) === "right" ? lineX - textWidth : lineX - textWidth / 2
                    baselineY: plot.baselines.time
                }
            }
            // Each trace's limits in its colour: the top above the plot, the
            // bottom below it.
            Repeater {
                model: 2 * graph.traces.length

                PlotLabel {
                    required property int index
                    readonly property var box: plot.axisLabelBoxes[index]
                    readonly property var trace: graph.traces[Math.floor(index / 2)]
                    visible: box !== undefined && trace !== undefined
                    text: trace ? Logic.number(index % 2 === 0 ? trace.max : trace.min, trace.digits) : ""
                    color: trace ? trace.color : Theme.textSecondary
                    x: box ? box.x : 0
                    baselineY: box ? box.baseline : 0
                }
            }

            // The traces with their value grids, painted natively over the
            // grid and under the cursors; it fetches the traces itself.
            DatalogGraphPlot {
                id: traceLayer
                anchors.fill: parent
                datalog: graph.datalog
                graphIndex: graph.graphIndex
                grids: graph.traces.map(t => Logic.gridValues(t.min, t.max, t.gridStep)
                                              .concat(Logic.hasZeroLine(t.min, t.max) ? [0] : []))
                plotArea: {
                    const r = Logic.plotRect(width, height, graph.labelPixelSize)
                    return Qt.rect(r.left, r.top, r.right - r.left, r.bottom - r.top)
                }
            }

            // The hover line, markers, cursors and the hint over the traces;
            // repainted alone when only they change.
            Canvas {
                id: overlay

                // Where the last paint put the cursor letters.
                property var cursorLabelBoxes: []

                objectName: "datalogOverlay:" + graph.graphIndex
                anchors.fill: parent
                antialiasing: true

                onPaint: paintOverlay(getContext("2d"))

                function paintOverlay(ctx) {
                    const d = graph.datalog
                    const r = Logic.plotRect(width, height, graph.labelPixelSize)
                    const vs = d.viewStart
                    const ve = d.viewEnd
                    ctx.reset()
                    ctx.font = graph.labelFont
                    ctx.lineWidth = 1
                    ctx.save()
                    ctx.beginPath()
                    ctx.rect(r.left, r.top, r.right - r.left, r.bottom - r.top)
                    ctx.clip()
                    if (pointer.containsMouse && pointer.mouseX >= r.left) {
                        ctx.strokeStyle = "#808080"
                        plot.line(ctx, pointer.mouseX, r.top, pointer.mouseX, r.bottom)
                    }
                    ctx.strokeStyle = "#BD9150"
                    for (const marker of d.markers) {
                        const mx = Logic.timeX(marker.time, vs, ve, r)
                        plot.line(ctx, mx, r.top, mx, r.bottom)
                    }
                    // Cursor A is white on the dark plot and the text colour
                    // on the light one, where white would not show.
                    const cursors = [[d.cursorA, Theme.isDark ? "#FFFFFF" : Theme.textPrimary, "A"],
                                     [d.cursorB, "#9AA0A6", "B"]]
                    const xs = cursors.map(c => Logic.timeX(c[0], vs, ve, r))
                    const labels = Logic.cursorLabels(xs[0], xs[1], labelMetrics.advanceWidth("A"),
                                                      labelMetrics.advanceWidth("B"), r, graph.labelPixelSize)
                    ctx.textAlign = "left"
                    for (let i = 0; i < 2; ++i) {
                        ctx.strokeStyle = cursors[i][1]
                        ctx.fillStyle = cursors[i][1]
                        plot.line(ctx, xs[i], r.top, xs[i], r.bottom)
                        ctx.fillText(cursors[i][2], labels[i].x, labels[i].baseline)
                    }
                    cursorLabelBoxes = labels
                    ctx.restore()

                    const hint = Logic.plotHint(graph.datalog.hasLog, graph.traces.length)
                    if (hint !== "") {
                        ctx.fillStyle = Theme.textMuted
                        ctx.textAlign = "center"
                        ctx.fillText(qsTr(hint), (r.left + r.right) / 2, (r.top + r.bottom) / 2)
                    }
                }
            }

            MouseArea {
                id: pointer

                property real lastX: 0
                readonly property string readout: containsMouse && pressedButtons === Qt.NoButton
                    ? Logic.readoutLines(mouseX, plot.width, plot.height, graph.datalog.viewStart,
                                         graph.datalog.viewEnd, graph.datalog.markers, graph.traces,
                                         (field, time) => graph.datalog.valueText(field, time)).join("\n")
                    : ""

                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
                hoverEnabled: true

                // The read-out sits beside the pointer inside the graph, so
                // that it never covers the toolbar or the graph above.
                PlainToolTip {
                    objectName: "datalogReadout:" + graph.graphIndex
                    visible: pointer.readout.length > 0
                    text: pointer.readout
                    x: Math.max(0, Math.min(pointer.mouseX + 16, pointer.width - width))
                    y: Math.max(0, Math.min(pointer.mouseY + 16, pointer.height - height))
                }

                function panning(buttons, modifiers) {
                    return (buttons & Qt.MiddleButton) || (modifiers & Qt.ShiftModifier)
                }

                onPressed: mouse => {
                    graph.forceActiveFocus()
                    graph.datalog.setFollowLive(false)
                    lastX = mouse.x
                    if (mouse.button !== Qt.MiddleButton && !(mouse.modifiers & Qt.ShiftModifier)) {
                        graph.datalog.setPlaying(false)
                        graph.seek(mouse.x, mouse.button === Qt.RightButton)
                    }
                }
                onPositionChanged: mouse => {
                    overlay.requestPaint()
                    if (mouse.buttons === Qt.NoButton)
                        return
                    if (panning(mouse.buttons, mouse.modifiers))
                        graph.datalog.pan(Logic.dragPan(lastX, mouse.x, plot.width, graph.datalog.viewStart,
                                                        graph.datalog.viewEnd))
                    else
                        graph.seek(mouse.x, (mouse.buttons & Qt.RightButton) !== 0)
                    lastX = mouse.x
                }
                onExited: overlay.requestPaint()
                onWheel: wheel => {
                    const d = graph.datalog
                    if (wheel.modifiers & Qt.ControlModifier) {
                        d.zoom(Logic.wheelZoomFactor(wheel.angleDelta.y), graph.ratio(wheel.x))
                    } else {
                        const amount = Logic.wheelPan(wheel.angleDelta.y, wheel.angleDelta.x, d.viewStart, d.viewEnd)
                        d.setPlaying(false)
                        d.pan(amount)
                        d.seek(d.cursorA + amount)
                    }
                    wheel.accepted = true
                }
                onDoubleClicked: graph.datalog.fit()
            }
        }
    }
}
