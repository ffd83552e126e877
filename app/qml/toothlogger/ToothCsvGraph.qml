import QtQuick

// A csv logger frame as lines: one line per record field over the record
// number, all on one value axis. The page owns the zoom and scroll; this
// item asks for changes through zoomRequested and scrollRequested.
Rectangle {
    id: graph

    property var rows: []
    property var columns: []
    property var visibleColumns: []
    property real viewStart: 0
    property real viewSpan: 1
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

    function shown(i) {
        return i < visibleColumns.length ? visibleColumns[i] : true
    }

    function recordX(r) {
        return plot.padLeft + (r - viewStart) / Math.max(1, viewSpan - 1) * plot.plotWidth
    }

    color: Theme.cardBackground
    radius: Theme.radius

    onRowsChanged: plot.requestPaint()
    onViewStartChanged: plot.requestPaint()
    onViewSpanChanged: plot.requestPaint()
    onVisibleColumnsChanged: plot.requestPaint()

    Canvas {
        id: plot

        // The room for the labels grows with the interface size, as the
        // labels do.
        readonly property real k: Theme.uiScale > 0 ? Theme.uiScale : 1
        readonly property int padLeft: Math.round(56 * k)
        readonly property int padTop: Math.round(8 * k)
        readonly property real plotWidth: Math.max(1, width - padLeft)
        readonly property real plotHeight: Math.max(1, height - padTop - Math.round(28 * k))
        property real hoverX: -1
        readonly property color gridColor: Theme.border

        objectName: "toothCsvCanvas"
        anchors.fill: parent
        anchors.margins: Theme.padS * 3
        antialiasing: true

        onWidthChanged: requestPaint()
        onKChanged: requestPaint()
        onHeightChanged: requestPaint()
        onHoverXChanged: requestPaint()
        onGridColorChanged: requestPaint()

        onPaint: {
            const c = getContext("2d")
            c.reset()
            c.font = Theme.fontSmall + "px sans-serif"
            c.lineWidth = 1
            const left = padLeft
            const top = padTop
            const bottom = top + plotHeight
            const rows = graph.rows || []
            let lo = Infinity
            let hi = -Infinity
            for (let r = 0; r < rows.length; ++r) {
                for (let k = 0; k < rows[r].length; ++k) {
                    const v = Number(rows[r][k])
                    if (!graph.shown(k) || isNaN(v))
                        continue
                    lo = Math.min(lo, v)
                    hi = Math.max(hi, v)
                }
            }
            if (!isFinite(lo)) {
                lo = 0
                hi = 1
            }
            const step = graph.niceStep(Math.max(1e-6, hi - lo), 5)
            const from = Math.floor(lo / step) * step
            const to = Math.max(from + step, Math.ceil(hi / step) * step)
            const unit = graph.columns.length > 0 ? (graph.columns[0].units || "") : ""
            c.strokeStyle = Theme.border
            c.fillStyle = Theme.textMuted
            c.textAlign = "right"
            for (let t = from; t <= to + step / 2; t += step) {
                const y = Math.round(bottom - (t - from) / (to - from) * plotHeight) + 0.5
                c.beginPath()
                c.moveTo(left, y)
                c.lineTo(left + plotWidth, y)
                c.stroke()
                const last = t + step > to + step / 2
                c.fillText(String(Number(t.toFixed(6))) + (last && unit !== "" ? " " + unit : ""), left - Math.round(8 * k), y + Math.round(4 * k))
            }
            const xStep = Math.max(1, graph.niceStep(graph.viewSpan, 8))
            for (let n = Math.max(xStep, Math.ceil((graph.viewStart + 1) / xStep) * xStep);
                 n <= Math.min(rows.length, graph.viewStart + graph.viewSpan); n += xStep) {
                const lx = graph.recordX(n - 1)
                if (lx < left || lx > left + plotWidth)
                    continue
                c.textAlign = lx > left + plotWidth - 16 ? "right" : "center"
                c.fillText(String(n), lx, bottom + Math.round(18 * k))
            }
            if (rows.length === 0) {
                c.textAlign = "center"
                c.font = Theme.fontBase + "px sans-serif"
                c.fillText(qsTr("Start capture to see the recorded values"), left + plotWidth / 2, top + plotHeight / 2)
                return
            }
            c.save()
            c.beginPath()
            c.rect(left, top, plotWidth, plotHeight + 1)
            c.clip()
            const first = Math.max(0, Math.floor(graph.viewStart))
            const last = Math.min(rows.length - 1, Math.ceil(graph.viewStart + graph.viewSpan))
            for (let k = 0; k < graph.columns.length; ++k) {
                if (!graph.shown(k))
                    continue
                c.lineWidth = 1.5
                c.strokeStyle = graph.columns[k].color
                c.beginPath()
                for (let r = first; r <= last; ++r) {
                    const x = graph.recordX(r)
                    const y = bottom - (Number(rows[r][k]) - from) / (to - from) * plotHeight
                    if (r === first)
                        c.moveTo(x, y)
                    else
                        c.lineTo(x, y)
                }
                c.stroke()
            }
            c.restore()
            if (hoverX >= 0) {
                c.strokeStyle = Theme.textMuted
                c.beginPath()
                c.moveTo(Math.round(hoverX) + 0.5, top)
                c.lineTo(Math.round(hoverX) + 0.5, bottom)
                c.stroke()
            }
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
                const rows = graph.rows || []
                if (rows.length === 0 || mouse.x < plot.padLeft) {
                    plot.hoverX = -1
                    graph.hoverText = ""
                    return
                }
                const fraction = Math.min(1, Math.max(0, (mouse.x - plot.padLeft) / plot.plotWidth))
                const r = Math.min(rows.length - 1, Math.max(0, Math.round(graph.viewStart + fraction
                                                                           * Math.max(1, graph.viewSpan - 1))))
                plot.hoverX = graph.recordX(r)
                let text = qsTr("Record %1").arg(r + 1)
                for (let k = 0; k < graph.columns.length; ++k) {
                    if (!graph.shown(k))
                        continue
                    const units = graph.columns[k].units || ""
                    text += " · " + graph.columns[k].name + " " + Number(rows[r][k]).toFixed(3)
                            + (units !== "" ? " " + units : "")
                }
                graph.hoverText = text
            }
            onExited: {
                plot.hoverX = -1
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
