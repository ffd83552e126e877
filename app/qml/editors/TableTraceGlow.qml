import QtQuick

// A cell's share of the red glow around the live point. The drawing exists
// only while the cell lies within reach of the point, and it moves without
// repainting.
Item {
    id: glow

    required property var owner
    required property var host

    readonly property real smoothRow: host.smoothTraceRow
    readonly property real smoothCol: host.smoothTraceCol
    readonly property bool inReach: !owner.isHeader && host.traceShown
                                    && Math.abs(owner.row - smoothRow) < 2 && Math.abs(owner.column - smoothCol) < 2

    anchors.fill: parent
    clip: true

    Loader {
        active: glow.inReach
        sourceComponent: Canvas {
            readonly property real stepX: glow.host.columnUnit + 1
            readonly property real stepY: glow.host.rowUnit + 1
            readonly property real rx: 1.5 * stepX
            readonly property real ry: 1.5 * stepY
            x: glow.smoothCol * stepX + glow.host.columnUnit / 2 - glow.owner.column * stepX - rx
            y: glow.host.rowTop(glow.smoothRow) + glow.host.rowUnit / 2 - glow.host.rowTop(glow.owner.row) - ry
            width: Math.round(2 * rx)
            height: Math.round(2 * ry)
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.clearRect(0, 0, width, height)
                ctx.save()
                ctx.scale(1, height / width)
                const r = width / 2
                const g = ctx.createRadialGradient(r, r, 0, r, r, r)
                g.addColorStop(0, Qt.rgba(1, 0.45, 0.4, 0.95))
                g.addColorStop(0.3, Qt.rgba(0.88, 0.02, 0.06, 0.9))
                g.addColorStop(0.65, Qt.rgba(0.75, 0, 0.1, 0.45))
                g.addColorStop(1, Qt.rgba(0.6, 0, 0.15, 0))
                ctx.fillStyle = g
                ctx.beginPath()
                ctx.arc(r, r, r, 0, 2 * Math.PI)
                ctx.fill()
                ctx.restore()
            }
        }
    }
}
