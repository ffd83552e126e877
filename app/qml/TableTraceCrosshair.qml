import QtQuick
import "TableViewMath.js" as TableMath

// The live crosshair over the table grid's viewport: four lines from the
// live cell to the edges and a ring around it, held inside the viewport and
// snapped to device pixels.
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
        col: host.smoothTraceCol, rowTop: host.rowTop(host.smoothTraceRow),
        contentX: table.contentX, contentY: table.contentY
    })

    objectName: "tableTraceCrosshair"
    clip: true
    visible: host.traceShown

    component Line: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.4)
        opacity: 0.45
        Rectangle {
            anchors.fill: parent
            anchors.margins: crosshair.p
            color: "#FFFFFF"
        }
    }

    Line {
        visible: crosshair.g.cy >= 0 && crosshair.g.cy < crosshair.height
        x: 0; y: crosshair.g.cy - crosshair.p
        width: Math.max(0, crosshair.g.cx - crosshair.g.gx); height: 3 * crosshair.p
    }
    Line {
        visible: crosshair.g.cy >= 0 && crosshair.g.cy < crosshair.height
        x: crosshair.g.cx + crosshair.g.gx; y: crosshair.g.cy - crosshair.p
        width: Math.max(0, crosshair.width - x); height: 3 * crosshair.p
    }
    Line {
        visible: crosshair.g.cx >= 0 && crosshair.g.cx < crosshair.width
        x: crosshair.g.cx - crosshair.p; y: 0
        width: 3 * crosshair.p; height: Math.max(0, crosshair.g.cy - crosshair.g.gy)
    }
    Line {
        visible: crosshair.g.cx >= 0 && crosshair.g.cx < crosshair.width
        x: crosshair.g.cx - crosshair.p; y: crosshair.g.cy + crosshair.g.gy
        width: 3 * crosshair.p; height: Math.max(0, crosshair.height - y)
    }
    Rectangle {
        objectName: "tableTraceRing"
        x: crosshair.g.cx - width / 2
        y: crosshair.g.cy - height / 2
        width: crosshair.g.rw
        height: crosshair.g.rh
        radius: height / 2
        color: "transparent"
        border.width: 3
        border.color: "#000000"
        antialiasing: true
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: "#FFFFFF"
            antialiasing: true
        }
    }
}
