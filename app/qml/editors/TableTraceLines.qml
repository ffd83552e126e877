import QtQuick
import "TableViewMath.js" as TableMath

// A cell's pieces of the live crosshair's lines, drawn under its text: the
// lines from the live point to the viewport's edges, with a gap around the
// ring and around the cell's digits. Pieces exist only in the cells the lines cross, and each reaches
// over the 1 px gap after its cell so the line runs unbroken.
Item {
    id: lines

    required property var owner
    required property var host

    readonly property real stepX: host.columnUnit + 1
    readonly property real stepY: host.rowUnit + 1
    readonly property real cellX: owner.column * stepX
    readonly property real cellY: host.rowTop(owner.row)
    // The header row drawn in its strip is no grid row: no line there.
    readonly property bool inGrid: !(host.binsOutside && owner.row === 0)
    readonly property bool crossed: host.traceShown && inGrid
                                    && ((host.traceLineY >= cellY && host.traceLineY < cellY + stepY)
                                        || (host.traceLineX >= cellX && host.traceLineX < cellX + stepX))

    x: 0
    y: 0
    width: stepX
    height: stepY

    Loader {
        active: lines.crossed
        sourceComponent: Item {
            Repeater {
                model: TableMath.traceLinePieces({
                    lx: lines.host.traceLineX, ly: lines.host.traceLineY,
                    gx: lines.host.traceGapX, gy: lines.host.traceGapY, p: lines.host.tracePixel,
                    cellX: lines.cellX, cellY: lines.cellY, w: lines.stepX, h: lines.stepY,
                    tw: lines.owner.textWidth, th: lines.owner.textHeight
                })
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "tableTraceLine:" + lines.owner.row + ":" + lines.owner.column + ":" + index
                    x: modelData.x
                    y: modelData.y
                    width: modelData.width
                    height: modelData.height
                    color: Qt.rgba(0, 0, 0, 0.4)
                    opacity: 0.45
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: lines.host.tracePixel
                        color: "#FFFFFF"
                    }
                }
            }
        }
    }
}
