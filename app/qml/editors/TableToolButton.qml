import QtQuick
import QtQuick.Controls.Basic as Basic

// The compact button of the table tool row: a glyph or a small drawn icon,
// a tooltip instead of a label, and an optional latched state. It never
// takes the keyboard focus from the table.
Basic.Button {
    id: control

    property string drawing: ""
    property string glyph: ""
    property string tip: ""
    property bool active: false

    readonly property color ink: !enabled ? Theme.textMuted : active ? "#FFFFFF" : Theme.textPrimary
    readonly property color hot: !enabled ? Theme.textMuted : active ? "#FFFFFF" : Theme.accent

    implicitWidth: Math.round(28 * Theme.uiScale)
    implicitHeight: Math.round(26 * Theme.uiScale)
    padding: 0
    focusPolicy: Qt.NoFocus

    Basic.ToolTip.visible: hovered && tip !== ""
    Basic.ToolTip.text: tip
    Basic.ToolTip.delay: 400

    background: Rectangle {
        readonly property color base: control.active ? Theme.accent : Theme.surfaceBackground
        radius: Theme.radius
        color: control.down ? Qt.darker(base, 1.25) : control.hovered ? Qt.lighter(base, 1.25) : base
        border.width: control.hovered ? 1 : 0
        border.color: control.hovered ? Theme.borderLight : "transparent"
    }

    contentItem: Item {
        Text {
            textFormat: Text.PlainText
            objectName: "toolGlyph"
            anchors.centerIn: parent
            visible: control.drawing === ""
            text: control.glyph
            font.pixelSize: Math.round(16 * Theme.uiScale)
            font.bold: true
            color: control.ink
        }
        Canvas {
            id: icon
            objectName: "toolIcon"
            anchors.centerIn: parent
            // Drawn on a square of 18 units, which grows with the size.
            readonly property real unit: width / 18
            width: Math.round(18 * Theme.uiScale)
            height: width
            visible: control.drawing !== ""

            function cell(ctx, x, y, w, h, t) {
                const ink = control.ink, hot = control.hot
                ctx.globalAlpha = 0.35 + 0.65 * t
                ctx.fillStyle = Qt.rgba(ink.r + (hot.r - ink.r) * t, ink.g + (hot.g - ink.g) * t,
                                        ink.b + (hot.b - ink.b) * t, 1)
                ctx.fillRect(x, y, w, h)
                ctx.globalAlpha = 1
            }
            function line(ctx, points, width, color, alpha) {
                ctx.globalAlpha = alpha
                ctx.lineWidth = width
                ctx.strokeStyle = color
                ctx.beginPath()
                ctx.moveTo(points[0][0], points[0][1])
                for (let i = 1; i < points.length; ++i)
                    ctx.lineTo(points[i][0], points[i][1])
                ctx.stroke()
                ctx.globalAlpha = 1
            }

            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.clearRect(0, 0, width, height)
                ctx.scale(unit, unit)
                switch (control.drawing) {
                case "interpH":
                    for (let i = 0; i < 4; ++i)
                        cell(ctx, 1 + 4.25 * i, 6, 3.5, 6, i / 3)
                    break
                case "interpV":
                    for (let j = 0; j < 4; ++j)
                        cell(ctx, 6, 1 + 4.25 * j, 6, 3.5, 1 - j / 3)
                    break
                case "interp":
                case "scaleAll":
                    for (let r = 0; r < 3; ++r)
                        for (let c = 0; c < 3; ++c)
                            cell(ctx, 1 + 5.7 * c, 1 + 5.7 * r, 4.6, 4.6,
                                 control.drawing === "interp" ? (c + 2 - r) / 4 : 0.35)
                    if (control.drawing === "scaleAll") {
                        line(ctx, [[5, 5], [13, 13]], 2.2, control.hot, 1)
                        line(ctx, [[13, 5], [5, 13]], 2.2, control.hot, 1)
                    }
                    break
                case "smooth":
                    line(ctx, [[1, 12], [4, 5], [7, 14], [10, 4], [13, 13], [17, 7]], 1.2, control.ink, 0.5)
                    ctx.lineWidth = 2
                    ctx.strokeStyle = control.hot
                    ctx.beginPath()
                    ctx.moveTo(1, 11)
                    ctx.bezierCurveTo(6, 6, 11, 13, 17, 8)
                    ctx.stroke()
                    break
                case "smartTune":
                    for (let r = 0; r < 2; ++r)
                        for (let c = 0; c < 2; ++c)
                            cell(ctx, 3.5 + 6 * c, 3.5 + 6 * r, 5, 5, 1)
                    line(ctx, [[9, 0], [9, 3]], 1.4, control.ink, 1)
                    line(ctx, [[9, 15], [9, 18]], 1.4, control.ink, 1)
                    line(ctx, [[0, 9], [3, 9]], 1.4, control.ink, 1)
                    line(ctx, [[15, 9], [18, 9]], 1.4, control.ink, 1)
                    break
                }
            }
            Connections {
                target: control
                function onInkChanged() { icon.requestPaint() }
                function onHotChanged() { icon.requestPaint() }
                function onDrawingChanged() { icon.requestPaint() }
            }
            onWidthChanged: requestPaint()
        }
    }
}
