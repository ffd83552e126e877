import QtQuick
import "TableViewMath.js" as TableMath

// The ring of the live crosshair over the table grid's viewport: around the
// live cell, held inside the viewport and snapped to device pixels. It
// frames a whole cell, never the space between two, whose numbers it would
// cross; the glow under the text shows where between cells the point lies.
// Its four lines are drawn by the cells under their text (TableTraceLines),
// so no number is crossed.
Item {
    id: crosshair

    required property var host
    required property var table

    readonly property real p: 1 / Math.max(0.01, Screen.devicePixelRatio)
    readonly property real w: host.hasTable ? host.columnUnit : 0
    readonly property real h: host.hasTable ? host.rowUnit : 0
    readonly property point origin: mapToItem(null, 0, 0)
    readonly property var g: TableMath.crosshairGeometry({
        w: w, h: h, p: p, ox: origin.x, oy: origin.y, width: width, height: height,
        col: host.traceCellCol, rowTop: host.rowTop(host.traceCellRow),
        contentX: table.contentX, contentY: table.contentY
    })

    // The cell size and the ring's centre in this item's coordinates.
    readonly property real cellWidth: w
    readonly property real cellHeight: h
    readonly property real centerX: g.cx
    readonly property real centerY: g.cy

    objectName: "tableTraceCrosshair"
    clip: true
    visible: host.traceShown

    Rectangle {
        objectName: "tableTraceRing"
        x: crosshair.g.cx - width / 2
        y: crosshair.g.cy - height / 2
        width: crosshair.g.rw
        height: crosshair.g.rh
        // Square corners but for a small rounding: a pill's ends would
        // cut into the digits of a narrow cell.
        radius: Math.min(height / 2, 4)
        color: "transparent"
        border.width: 3
        border.color: "#000000"
        antialiasing: true
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: Math.max(0, parent.radius - 1)
            color: "transparent"
            border.width: 1
            border.color: "#FFFFFF"
            antialiasing: true
        }
    }
}
