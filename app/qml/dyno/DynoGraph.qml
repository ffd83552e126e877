import QtQuick
import "../controls/CanvasLabels.js" as CanvasLabels

// Two values of every point of a list of dyno runs against engine speed:
// one colour per run, one value solid and the other dashed. The parent
// hands in the runs and owns the selection line; a click reports the engine
// speed under the pointer through rpmPicked.
Rectangle {
    id: graph

    property var runs: []
    property var livePoints: []
    property var colors: []
    property string leftKey: "torque"
    property string rightKey: "power"
    property string leftLabel: "lb-ft"
    property string rightLabel: "hp"
    property string solidKey: "power"
    property bool shareScale: true
    property bool showPeaks: true
    property string emptyText: qsTr("No pulls to show")
    property bool legend: false
    property real selectedRpm: -1
    property var rpmSpan: null

    readonly property var shown: {
        const list = []
        for (let i = 0; i < (runs || []).length; ++i) {
            const run = runs[i]
            if (run.visible && run.points && run.points.length > 0)
                list.push({ run: run, color: colors.length > 0 ? colors[i % colors.length] : Theme.accent })
        }
        if (livePoints && livePoints.length > 0)
            list.push({ run: { name: "Live pull", points: livePoints }, color: Theme.textPrimary, live: true })
        return list
    }
    readonly property var ownRpm: {
        let lo = Infinity
        let hi = -Infinity
        for (const entry of shown) {
            for (const p of entry.run.points) {
                lo = Math.min(lo, p.rpm)
                hi = Math.max(hi, p.rpm)
            }
        }
        if (!isFinite(lo))
            return { lo: 1000, hi: 7000, step: 1000 }
        const step = hi - lo > 3000 ? 1000 : 500
        const from = Math.floor(lo / step) * step
        return { lo: from, hi: Math.max(from + step, Math.ceil(hi / step) * step), step: step }
    }
    readonly property var rpm: rpmSpan && rpmSpan.hi > rpmSpan.lo ? rpmSpan : ownRpm
    readonly property var axes: {
        let leftLo = Infinity, leftHi = -Infinity, rightLo = Infinity, rightHi = -Infinity
        for (const entry of shown) {
            for (const p of entry.run.points) {
                const l = finite(p[leftKey])
                const r = finite(p[rightKey])
                if (l !== null) {
                    leftLo = Math.min(leftLo, l)
                    leftHi = Math.max(leftHi, l)
                }
                if (r !== null) {
                    rightLo = Math.min(rightLo, r)
                    rightHi = Math.max(rightHi, r)
                }
            }
        }
        const hasLeft = isFinite(leftHi)
        const hasRight = isFinite(rightHi)
        if (shareScale) {
            const shared = axis(0, Math.max(hasLeft ? leftHi : 0, hasRight ? rightHi : 0, 1))
            return { left: shared, right: shared, hasLeft: true, hasRight: true }
        }
        const fallback = { lo: 0, hi: 100, step: 20 }
        return { left: hasLeft ? axis(leftLo, leftHi) : fallback, right: hasRight ? axis(rightLo, rightHi) : fallback,
                 hasLeft: hasLeft, hasRight: hasRight }
    }

    signal rpmPicked(real rpm)

    function finite(v) {
        return v === null || v === undefined || !isFinite(Number(v)) ? null : Number(v)
    }

    function niceStep(span) {
        const raw = Math.max(span, 1e-9) / 5
        const p = Math.pow(10, Math.floor(Math.log10(raw)))
        const m = raw / p
        return m <= 1 ? p : m <= 2 ? 2 * p : m <= 5 ? 5 * p : 10 * p
    }

    function axis(lo, hi) {
        if (!isFinite(lo) || !isFinite(hi))
            return { lo: 0, hi: 100, step: 20 }
        const minSpan = Math.max(Math.abs(hi), 1) * 0.1
        if (hi - lo < minSpan) {
            const mid = (lo + hi) / 2
            lo = mid - minSpan / 2
            hi = mid + minSpan / 2
        }
        const pad = (hi - lo) * 0.08
        lo = lo >= 0 && lo - pad < 0 ? 0 : lo - pad
        hi = hi + pad
        const step = niceStep(hi - lo)
        return { lo: Math.floor(lo / step) * step, hi: Math.ceil(hi / step) * step, step: step }
    }

    function valueAt(points, at, key) {
        for (let i = 1; i < points.length; ++i) {
            const a = points[i - 1]
            const b = points[i]
            if (a.rpm <= at && at <= b.rpm) {
                const va = finite(a[key])
                const vb = finite(b[key])
                if (va === null || vb === null)
                    return null
                const f = b.rpm > a.rpm ? (at - a.rpm) / (b.rpm - a.rpm) : 0
                return va + f * (vb - va)
            }
        }
        return null
    }

    function tick(v, step) {
        return v.toFixed(step >= 1 ? 0 : Math.min(3, Math.ceil(-Math.log10(step) - 1e-9)))
    }

    function format(v) {
        return v.toFixed(Math.abs(v) >= 100 ? 0 : Math.abs(v) >= 10 ? 1 : 2)
    }

    color: Theme.cardBackground
    radius: Theme.radius

    onShownChanged: plot.requestPaint()
    onAxesChanged: plot.requestPaint()
    onRpmChanged: plot.requestPaint()
    onSelectedRpmChanged: plot.requestPaint()

    Canvas {
        id: plot

        // The frame's margins and the texts' offsets grow with the
        // interface size, as the texts in them do.
        readonly property real k: Theme.uiScale
        readonly property real x0: 56 * k
        readonly property real x1: width - 56 * k
        readonly property real y0: 24 * k
        readonly property real y1: height - 30 * k
        // The labels are as large as the interface's small texts.
        readonly property int labelPixelSize: Theme.fontSmall
        readonly property string labelFont: CanvasLabels.font(labelPixelSize, "sans-serif")
        readonly property string valueFont: CanvasLabels.font(labelPixelSize, "sans-serif", "500")

        function xFor(at) {
            return x0 + (at - graph.rpm.lo) / (graph.rpm.hi - graph.rpm.lo) * (x1 - x0)
        }
        function yFor(v, ax) {
            return y1 - (v - ax.lo) / (ax.hi - ax.lo) * (y1 - y0)
        }

        function series(c, pts, key, ax) {
            let stretch = []
            const flush = () => {
                if (stretch.length >= 2) {
                    c.beginPath()
                    c.moveTo(stretch[0].x, stretch[0].y)
                    for (let i = 0; i + 1 < stretch.length; ++i) {
                        const p0 = stretch[Math.max(0, i - 1)]
                        const p1 = stretch[i]
                        const p2 = stretch[i + 1]
                        const p3 = stretch[Math.min(stretch.length - 1, i + 2)]
                        c.bezierCurveTo(p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6,
                                        p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6, p2.x, p2.y)
                    }
                    c.stroke()
                }
                stretch = []
            }
            for (const p of pts) {
                const v = graph.finite(p[key])
                if (v === null) {
                    flush()
                    continue
                }
                stretch.push({ x: xFor(p.rpm), y: yFor(v, ax) })
            }
            flush()
        }

        // The labels of an axis's values as painted, {text, x, y} at the
        // baseline: beside the frame, at the left axis's end (right-aligned)
        // or the right axis's start; where they would meet, every second
        // (third, ...) value, so that they keep a line's room apart.
        function axisLabels(ax, left) {
            const every = CanvasLabels.stride(yFor(ax.lo, ax) - yFor(ax.lo + ax.step, ax), labelPixelSize, 2 * k)
            const labels = []
            for (let n = 0, v = ax.lo; v <= ax.hi + ax.step * 1e-6; ++n, v = ax.lo + n * ax.step) {
                if (n % every === 0)
                    labels.push({ text: graph.tick(v, ax.step), x: left ? x0 - 6 * k : x1 + 6 * k, y: yFor(v, ax) + 4 * k })
            }
            return labels
        }
        // Every how many engine speeds is labelled, so that none meets the next.
        function rpmStride(c) {
            let widest = 0
            for (let r = graph.rpm.lo; r <= graph.rpm.hi; r += graph.rpm.step)
                widest = Math.max(widest, c.measureText(String(Math.round(r))).width)
            return CanvasLabels.stride(xFor(graph.rpm.lo + graph.rpm.step) - xFor(graph.rpm.lo), widest, 8 * k)
        }

        function highest(pts, key) {
            let best = null
            for (const p of pts) {
                const v = graph.finite(p[key])
                if (v !== null && (best === null || v > graph.finite(best[key])))
                    best = p
            }
            return best
        }

        function peak(c, pts, key, ax, color, unit, above, labelled) {
            const p = highest(pts, key)
            if (p === null)
                return
            const x = xFor(p.rpm)
            const y = yFor(graph.finite(p[key]), ax)
            c.fillStyle = color
            c.beginPath()
            c.arc(x, y, 4, 0, 2 * Math.PI)
            c.fill()
            if (!labelled)
                return
            c.font = valueFont
            c.textAlign = "center"
            c.fillText(Math.round(graph.finite(p[key])) + " " + unit, x, above ? y - 9 * k : y + 17 * k)
        }

        function selection(c, la, ra) {
            const sx = xFor(graph.selectedRpm)
            c.globalAlpha = 0.6
            c.strokeStyle = Theme.textPrimary
            c.lineWidth = 1
            c.beginPath()
            c.moveTo(sx, y0)
            c.lineTo(sx, y1)
            c.stroke()
            c.globalAlpha = 1
            const labels = []
            for (const entry of graph.shown) {
                for (const side of [{ key: graph.rightKey, ax: ra, caption: graph.rightLabel },
                                    { key: graph.leftKey, ax: la, caption: graph.leftLabel }]) {
                    const v = graph.valueAt(entry.run.points, graph.selectedRpm, side.key)
                    if (v === null)
                        continue
                    const y = yFor(v, side.ax)
                    c.fillStyle = entry.color
                    c.beginPath()
                    c.arc(sx, y, 3.5, 0, 2 * Math.PI)
                    c.fill()
                    labels.push({ y: y, color: entry.color,
                                  text: graph.format(v) + (side.caption !== "" ? " " + side.caption : "") })
                }
            }
            labels.sort((a, b) => a.y - b.y)
            for (let i = 1; i < labels.length; ++i)
                labels[i].y = Math.max(labels[i].y, labels[i - 1].y + 15 * k)
            const overflow = labels.length > 0 ? labels[labels.length - 1].y - y1 : 0
            c.font = valueFont
            const right = sx + 100 * k < x1
            c.textAlign = right ? "left" : "right"
            c.lineJoin = "round"
            for (const label of labels) {
                const y = Math.max(y0 + 8 * k, label.y - Math.max(0, overflow)) + 2 * k
                const x = right ? sx + 12 * k : sx - 12 * k
                c.lineWidth = 3
                c.strokeStyle = Theme.cardBackground
                c.strokeText(label.text, x, y)
                c.fillStyle = label.color
                c.fillText(label.text, x, y)
            }
            c.font = labelFont
            const text = Math.round(graph.selectedRpm) + " rpm"
            const w = c.measureText(text).width + 10 * k
            const bx = Math.min(Math.max(sx - w / 2, x0), x1 - w)
            c.fillStyle = Theme.textPrimary
            c.fillRect(bx, y1 + 3 * k, w, 17 * k)
            c.fillStyle = Theme.cardBackground
            c.textAlign = "center"
            c.fillText(text, bx + w / 2, y1 + 15 * k)
        }

        objectName: "dynoCanvas"
        anchors.fill: parent
        anchors.margins: Theme.padS * 2
        antialiasing: true

        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onKChanged: requestPaint()
        onLabelPixelSizeChanged: requestPaint()

        onPaint: {
            const c = getContext("2d")
            c.reset()
            c.font = labelFont
            c.lineWidth = 1
            const rpm = graph.rpm
            const la = graph.axes.left
            const ra = graph.axes.right
            c.strokeStyle = Theme.textPrimary
            for (let r = Math.ceil(rpm.lo / 250) * 250; r <= rpm.hi; r += 250) {
                c.globalAlpha = r % 500 === 0 ? 0.16 : 0.07
                const x = Math.round(xFor(r)) + 0.5
                c.beginPath()
                c.moveTo(x, y0)
                c.lineTo(x, y1)
                c.stroke()
            }
            const half = la.step / 2
            for (let n = 0, v = la.lo; v <= la.hi + la.step * 1e-6; ++n, v = la.lo + n * half) {
                c.globalAlpha = n % 2 === 0 ? 0.16 : 0.07
                const y = Math.round(yFor(v, la)) + 0.5
                c.beginPath()
                c.moveTo(x0, y)
                c.lineTo(x1, y)
                c.stroke()
            }
            c.globalAlpha = 1
            c.fillStyle = Theme.textSecondary
            if (graph.axes.hasLeft) {
                c.textAlign = "right"
                for (const label of axisLabels(la, true))
                    c.fillText(label.text, label.x, label.y)
            }
            if (graph.axes.hasRight) {
                c.textAlign = "left"
                for (const label of axisLabels(ra, false))
                    c.fillText(label.text, label.x, label.y)
            }
            c.textAlign = "center"
            const rpmEvery = rpmStride(c)
            for (let n = 0, r = rpm.lo; r <= rpm.hi; ++n, r += rpm.step) {
                if (n % rpmEvery === 0)
                    c.fillText(String(Math.round(r)), xFor(r), y1 + 16 * k)
            }
            if (graph.legend) {
                // Two entries, each a line and its text, centred over the
                // frame with their texts measured.
                const power = qsTr("Power, right axis")
                const torque = qsTr("Torque, left axis")
                const mark = 20 * k
                const gap = 6 * k
                const total = 2 * (mark + gap) + c.measureText(power).width + 4 * gap + c.measureText(torque).width
                let x = (x0 + x1 - total) / 2
                c.strokeStyle = Theme.textSecondary
                c.lineWidth = 2
                c.beginPath()
                c.moveTo(x, 6 * k)
                c.lineTo(x + mark, 6 * k)
                c.stroke()
                c.textAlign = "left"
                c.fillText(power, x + mark + gap, 10 * k)
                x += mark + gap + c.measureText(power).width + 4 * gap
                c.lineWidth = 1.5
                c.setLineDash([6, 4])
                c.beginPath()
                c.moveTo(x, 6 * k)
                c.lineTo(x + mark, 6 * k)
                c.stroke()
                c.setLineDash([])
                c.fillText(torque, x + mark + gap, 10 * k)
            }
            c.fillStyle = Theme.textMuted
            c.textAlign = "left"
            c.fillText(graph.leftLabel, x0 - 50 * k, 9 * k)
            c.textAlign = "right"
            c.fillText(graph.rightLabel, x1 + 50 * k, 9 * k)
            c.textAlign = "center"
            c.fillText(qsTr("RPM"), (x0 + x1) / 2, height - 1)
            if (graph.shown.length === 0) {
                c.font = CanvasLabels.font(Theme.fontBase, "sans-serif")
                c.fillText(graph.emptyText, (x0 + x1) / 2, (y0 + y1) / 2)
                return
            }
            c.save()
            c.beginPath()
            c.rect(x0, y0 - 2, x1 - x0, y1 - y0 + 4)
            c.clip()
            for (const entry of graph.shown) {
                c.strokeStyle = entry.color
                for (const side of [{ key: graph.leftKey, ax: la }, { key: graph.rightKey, ax: ra }]) {
                    const solid = side.key === graph.solidKey
                    c.lineWidth = (solid ? 2 : 1.5) + (entry.live ? 1 : 0)
                    c.setLineDash(solid ? [] : [6, 4])
                    series(c, entry.run.points, side.key, side.ax)
                }
            }
            c.setLineDash([])
            c.restore()
            if (graph.showPeaks) {
                let labelled = graph.shown.findIndex(entry => entry.live)
                if (labelled < 0) {
                    let best = null
                    graph.shown.forEach((entry, i) => {
                        const p = highest(entry.run.points, graph.rightKey)
                        const v = p === null ? null : graph.finite(p[graph.rightKey])
                        if (v !== null && (best === null || v > best)) {
                            best = v
                            labelled = i
                        }
                    })
                }
                graph.shown.forEach((entry, i) => {
                    peak(c, entry.run.points, graph.rightKey, ra, entry.color, graph.rightLabel, true, i === labelled)
                    peak(c, entry.run.points, graph.leftKey, la, entry.color, graph.leftLabel, false, i === labelled)
                })
            }
            if (graph.selectedRpm >= 0 && graph.selectedRpm >= rpm.lo && graph.selectedRpm <= rpm.hi)
                selection(c, la, ra)
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.CrossCursor

            function rpmAt(x) {
                const r = graph.rpm.lo + (x - plot.x0) / (plot.x1 - plot.x0) * (graph.rpm.hi - graph.rpm.lo)
                return Math.min(graph.rpm.hi, Math.max(graph.rpm.lo, r))
            }
            onPressed: mouse => graph.rpmPicked(mouse.button === Qt.RightButton ? -1 : rpmAt(mouse.x))
            onPositionChanged: mouse => {
                if (mouse.buttons & Qt.LeftButton)
                    graph.rpmPicked(rpmAt(mouse.x))
            }
        }
    }
}
