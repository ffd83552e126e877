import QtQuick

// A tooth or trigger logger frame as a bar chart: one bar per interval
// between falling edges, the missing-tooth gaps in the warning colour. The
// page owns the zoom and scroll; this item asks for changes through
// zoomRequested and scrollRequested and redraws from what it is given.
Rectangle {
    id: graph

    property var values: []
    property var gapIndices: []
    property real viewStart: 0
    property real viewSpan: 1
    property real maximum: 0
    property real zoom: 1
    property real scroll: 0
    property string hoverText: ""

    signal zoomRequested(real factor, real anchor)
    signal scrollRequested(real offset)

    function niceStep(span, count) {
        const raw = span / Math.max(1, count)
        const p = Math.pow(10, Math.floor(Math.log10(Math.max(raw, 1e-9))))
        const u = raw / p
        return u <= 1 ? p : u <= 2 ? 2 * p : u <= 5 ? 5 * p : 10 * p
    }

    // The value axis: a line per step, labelled with the decimals the step
    // needs; no labels before there are intervals to measure.
    readonly property var yTicks: {
        const top1 = Math.max(1, maximum)
        const step = niceStep(top1, 5)
        const scale = Math.ceil(top1 * 1.05 / step) * step
        const decimals = Math.max(0, Math.ceil(-Math.log10(step) - 1e-9))
        const empty = (values || []).length === 0
        const list = []
        for (let i = 0; i * step <= scale + step / 2; ++i) {
            const v = i * step
            const last = (i + 1) * step > scale + step / 2
            list.push({ value: v, scale: scale, text: empty ? "" : v.toFixed(decimals) + (last ? " µs" : "") })
        }
        return list
    }

    function isGap(i) {
        return (gapIndices || []).indexOf(i) >= 0
    }

    color: Theme.cardBackground
    radius: Theme.radius

    onValuesChanged: plot.requestPaint()
    onViewStartChanged: plot.requestPaint()
    onViewSpanChanged: plot.requestPaint()
    onMaximumChanged: plot.requestPaint()
    onGapIndicesChanged: plot.requestPaint()

    Canvas {
        id: plot

        // The room for the labels grows with the interface size, as the
        // labels do.
        readonly property real k: Theme.uiScale > 0 ? Theme.uiScale : 1
        readonly property int padLeft: Math.round(56 * k)
        readonly property int padTop: Math.round(8 * k)
        readonly property real plotWidth: Math.max(1, width - padLeft)
        readonly property real plotHeight: Math.max(1, height - padTop - Math.round(28 * k))
        property int hoveredBar: -1
        readonly property color gridColor: Theme.border

        objectName: "toothIntervalCanvas"
        anchors.fill: parent
        anchors.margins: Theme.padS * 3
        antialiasing: true

        onWidthChanged: requestPaint()
        onKChanged: requestPaint()
        onHeightChanged: requestPaint()
        onHoveredBarChanged: requestPaint()
        onGridColorChanged: requestPaint()

        onPaint: {
            const c = getContext("2d")
            c.reset()
            c.font = Theme.fontSmall + "px sans-serif"
            c.lineWidth = 1
            const left = padLeft
            const top = padTop
            const bottom = top + plotHeight
            const values = graph.values || []
            const ticks = graph.yTicks
            const scale = ticks.length > 0 ? ticks[0].scale : 1
            c.fillStyle = Theme.textMuted
            c.strokeStyle = Theme.border
            c.textAlign = "right"
            for (const tick of ticks) {
                const y = Math.round(bottom - tick.value / scale * plotHeight) + 0.5
                c.beginPath()
                c.moveTo(left, y)
                c.lineTo(left + plotWidth, y)
                c.stroke()
                if (tick.text !== "")
                    c.fillText(tick.text, left - Math.round(8 * k), y + Math.round(4 * k))
            }
            const xStep = Math.max(1, graph.niceStep(graph.viewSpan, 8))
            c.textAlign = "center"
            for (let n = Math.max(xStep, Math.ceil((graph.viewStart + 1) / xStep) * xStep);
                 n <= Math.min(values.length, graph.viewStart + graph.viewSpan); n += xStep) {
                const x = left + (n - 0.5 - graph.viewStart) / graph.viewSpan * plotWidth
                if (x >= left && x <= left + plotWidth)
                    c.fillText(String(n), x, bottom + Math.round(18 * k))
            }
            if (values.length === 0) {
                c.font = Theme.fontBase + "px sans-serif"
                c.fillText(qsTr("Start capture to see tooth intervals"), left + plotWidth / 2, top + plotHeight / 2)
                return
            }
            c.save()
            c.beginPath()
            c.rect(left, top, plotWidth, plotHeight + 1)
            c.clip()
            const barWidth = plotWidth / Math.max(0.01, graph.viewSpan)
            const end = Math.min(values.length, Math.ceil(graph.viewStart + graph.viewSpan))
            for (let i = Math.max(0, Math.floor(graph.viewStart)); i < end; ++i) {
                const x = left + (i - graph.viewStart) * barWidth
                const h = values[i] / scale * plotHeight
                c.globalAlpha = i === hoveredBar ? 1 : 0.85
                c.fillStyle = graph.isGap(i) ? Theme.warning : Theme.accentCyan
                c.fillRect(x + 0.1 * barWidth, bottom - h, Math.max(0.5, 0.8 * barWidth), h)
            }
            c.restore()
        }

        MouseArea {
            property real pressX: 0
            property real pressScroll: 0

            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.CrossCursor

            onPressed: mouse => {
                pressX = mouse.x
                pressScroll = graph.scroll
            }
            onPositionChanged: mouse => {
                if (pressed && graph.zoom > 1)
                    graph.scrollRequested(Math.min(1, Math.max(0, pressScroll - (mouse.x - pressX) / plot.plotWidth
                                                                / (graph.zoom - 1))))
                const values = graph.values || []
                const fraction = Math.min(0.999999, Math.max(0, (mouse.x - plot.padLeft) / plot.plotWidth))
                const i = Math.min(values.length - 1, Math.floor(graph.viewStart + fraction * graph.viewSpan))
                plot.hoveredBar = i
                graph.hoverText = i < 0 ? ""
                                        : qsTr("Interval %1 · %2 µs").arg(i + 1).arg(Number(values[i]).toFixed(1))
                                          + (graph.isGap(i) ? qsTr(" · gap") : "")
            }
            onExited: {
                plot.hoveredBar = -1
                graph.hoverText = ""
            }
            onWheel: wheel => {
                const a = Math.min(1, Math.max(0, (wheel.x - plot.padLeft) / plot.plotWidth))
                graph.zoomRequested(wheel.angleDelta.y > 0 ? 1.25 : 0.8, a)
                wheel.accepted = true
            }
        }
    }
}
