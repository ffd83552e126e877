import QtQuick
import Velmora.App
import "DatalogViewLogic.js" as Logic

// A square playback button that draws its symbol ("play", "pause",
// "forward", "back", "end" or "start") on a small canvas.
EButton {
    id: button

    property string symbol: "play"
    readonly property color ink: enabled ? Theme.textPrimary : Theme.textMuted

    implicitWidth: Theme.controlHeight + 2 * Theme.padS
    horizontalPadding: 0

    onInkChanged: glyph.requestPaint()
    onSymbolChanged: glyph.requestPaint()

    contentItem: Item {
        Canvas {
            id: glyph
            anchors.centerIn: parent
            width: 12
            height: 12

            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = button.ink
                for (const shape of Logic.symbolShapes(button.symbol)) {
                    if (shape.rect) {
                        ctx.fillRect(shape.rect[0], shape.rect[1], shape.rect[2], shape.rect[3])
                        continue
                    }
                    ctx.beginPath()
                    ctx.moveTo(shape.points[0][0], shape.points[0][1])
                    ctx.lineTo(shape.points[1][0], shape.points[1][1])
                    ctx.lineTo(shape.points[2][0], shape.points[2][1])
                    ctx.closePath()
                    ctx.fill()
                }
            }
            Component.onCompleted: requestPaint()
        }
    }
}
