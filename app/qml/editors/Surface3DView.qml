import QtQuick
import Velmora.App
import "TableViewMath.js" as TableMath

// A table as a perspective surface in two natively painted layers: the
// colour-mapped surface in its box, and over it the light live crosshair and
// trail, so a moving live value repaints only the crosshair. The
// mouse selects (click, box), adjusts the selected points by dragging one of
// them, rotates and zooms. Keys and menus belong to the host, which listens
// to the three signals.
Rectangle {
    id: view

    property real yaw: 0.75
    property real pitch: 0.5
    property real zoom: 1.0
    readonly property color raisedColor: "#3D8BFF"
    readonly property color loweredColor: "#FF3B30"
    property var surface: null
    property var editor: App.tableEditor
    property string xName: ""
    property string yName: ""
    property string hint: "drag to box-select (Shift adds, Ctrl toggles) · drag a selected point up/down to adjust · right-drag to rotate · wheel to zoom"
    readonly property bool valid: plot.valid
    readonly property real boxHeight: plot.boxHeight
    readonly property real cameraDistance: plot.cameraDistance
    readonly property color xColor: "#3FD3E6"
    readonly property color yColor: "#E57BD0"
    readonly property var fit: plot.fit
    readonly property real traceRowPos: editor && editor.traceRowPosition !== undefined ? editor.traceRowPosition : -1
    readonly property real traceColPos: editor && editor.traceColPosition !== undefined ? editor.traceColPosition : -1
    readonly property bool traceVisible: valid && !!editor && traceRowPos >= 1 && traceColPos >= 1
    readonly property real traceR: traceVisible ? Math.min(surface.rows - 1, traceRowPos - 1) : 0
    readonly property real traceC: traceVisible ? Math.min(surface.cols - 1, traceColPos - 1) : 0
    // plot.valid and fit tie these to the plot's surface and camera.
    readonly property real traceZ: traceVisible && plot.valid ? zInterp(traceR, traceC) : 0
    readonly property var tracePoint: traceVisible && plot.valid && fit ? project(traceR, traceC, traceZ) : [0, 0, 0]

    signal activated()
    signal contextMenuRequested(real x, real y)
    signal editRequested()

    objectName: "tableSurface"
    color: "#0B0C0E"

    function camera() { return { yaw: yaw, pitch: pitch, fit: fit } }
    function resolveText(text) { return TableMath.resolveText(App, text, App.displayRevision) }
    function viewScale() { return fit.s }
    function project(r, c, v) { return plot.project(r, c, v) }
    function valuePerPixel() { return plot.valuePerPixel() }
    function zAt(r, c) { return surface.z[r * surface.cols + c] }
    function zInterp(fr, fc) { return plot.zInterp(fr, fc) }
    function axisInterp(axis, f) { return TableMath.axisInterp(axis, f) }
    function pick(px, py, radius) { return plot.pick(px, py, radius === undefined ? 28 : radius) }
    function pointsInRect(x0, y0, x1, y1) { return plot.pointsInRect(x0, y0, x1, y1) }
    function isSelectedIndex(i) {
        return !!editor && editor.isSelected(Math.floor(i / surface.cols) + 1, i % surface.cols + 1)
    }

    function reload() { reloadTimer.restart() }
    function doReload() {
        if (!visible)
            return
        surface = editor && typeof editor.surfaceData === "function" ? editor.surfaceData() : null
        xName = surface ? resolveText(surface.xLabel) : ""
        yName = surface ? resolveText(surface.yLabel) : ""
        refreshTrail()
    }
    // The plot and the crosshair repaint themselves when their surface,
    // camera or size change.
    function repaintAll() {
        plot.update()
        crosshair.update()
    }
    function refreshTrail() {
        // The crosshair repaints itself when its trail changes.
        crosshair.trail = traceVisible && editor && typeof editor.traceTrail === "function" ? editor.traceTrail() : []
    }

    Timer {
        id: reloadTimer
        interval: 0
        onTriggered: view.doReload()
    }

    onEditorChanged: reload()
    onVisibleChanged: if (visible) reload()
    Component.onCompleted: reload()

    Connections {
        target: view.editor
        ignoreUnknownSignals: true
        function onTableChanged() { view.reload() }
        function onUndoChanged() { view.reload() }
        function onColormapChanged() { view.reload() }
        function onSelectionChanged() { view.reload() }
        function onTraceChanged() { if (view.visible) view.refreshTrail() }
        function onTrailChanged() { if (view.visible) view.refreshTrail() }
    }
    Connections {
        target: view.editor ? view.editor.model : null
        ignoreUnknownSignals: true
        function onModelReset() { view.reload() }
        function onDataChanged(topLeft, bottomRight, roles) {
            const traceRoles = view.editor.model.traceRoles || []
            if (roles.length > 0 && roles.every(role => traceRoles.indexOf(role) >= 0))
                return
            view.reload()
        }
    }

    MouseArea {
        id: mouse

        property real pressX: 0
        property real pressY: 0
        property real lastX: 0
        property real lastY: 0
        property bool moved: false
        property int pressModifiers: 0
        property real frozenValuePerPixel: 0
        property string mode: ""
        property bool adjusting: false

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton

        onPressed: event => {
            view.activated()
            pressX = lastX = event.x
            pressY = lastY = event.y
            moved = false
            adjusting = false
            pressModifiers = event.modifiers
            if (event.button !== Qt.LeftButton) {
                mode = "rotate"
                return
            }
            const hit = view.pick(event.x, event.y, 10)
            const plain = (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) === 0
            mode = hit >= 0 && plain && view.isSelectedIndex(hit) ? "adjust" : "band"
        }
        onPositionChanged: event => {
            if (mode === "")
                return
            if (!moved && Math.abs(event.x - pressX) + Math.abs(event.y - pressY) < 5)
                return
            moved = true
            if (mode === "rotate") {
                view.yaw += 0.01 * (event.x - lastX)
                view.pitch = Math.max(0.12, Math.min(1.45, view.pitch + 0.01 * (event.y - lastY)))
            } else if (mode === "adjust") {
                if (!adjusting) {
                    adjusting = true
                    frozenValuePerPixel = view.valid ? view.valuePerPixel() : 0
                    view.editor.beginDragAdjust()
                }
                view.editor.dragAdjust((pressY - event.y) * frozenValuePerPixel)
            } else if (mode === "band") {
                band.x = Math.min(pressX, event.x)
                band.y = Math.min(pressY, event.y)
                band.width = Math.abs(event.x - pressX)
                band.height = Math.abs(event.y - pressY)
                band.visible = true
            }
            lastX = event.x
            lastY = event.y
        }
        onReleased: event => {
            const finished = mode
            mode = ""
            if (finished === "rotate") {
                if (event.button === Qt.RightButton && !moved) {
                    const hit = view.pick(event.x, event.y, 28)
                    if (hit >= 0 && !view.isSelectedIndex(hit))
                        view.editor.selectCell(Math.floor(hit / view.surface.cols) + 1, hit % view.surface.cols + 1, false)
                    view.contextMenuRequested(event.x, event.y)
                }
                return
            }
            if (finished === "band" && moved) {
                band.visible = false
                view.editor.selectCells(view.pointsInRect(band.x, band.y, band.x + band.width, band.y + band.height),
                                        TableMath.boxMode(pressModifiers))
                return
            }
            if ((finished === "band" || finished === "adjust") && !moved && view.editor) {
                const hit = view.pick(event.x, event.y, 28)
                if (hit < 0)
                    return
                const row = Math.floor(hit / view.surface.cols) + 1
                const col = hit % view.surface.cols + 1
                if (event.modifiers & Qt.ControlModifier)
                    view.editor.toggleCell(row, col)
                else
                    view.editor.selectCell(row, col, (event.modifiers & Qt.ShiftModifier) !== 0)
            }
        }
        onDoubleClicked: event => {
            if (event.button === Qt.LeftButton)
                view.editRequested()
        }
        onWheel: event => {
            view.zoom = Math.max(0.4, Math.min(3, view.zoom * (event.angleDelta.y > 0 ? 1.1 : 0.9)))
        }
    }

    SurfacePlot {
        id: plot
        objectName: "tableSurfaceCanvas"
        anchors.fill: parent
        fillColor: view.color
        surface: view.surface
        yaw: view.yaw
        pitch: view.pitch
        zoom: view.zoom
        xName: view.xName
        yName: view.yName
        mutedColor: Theme.textMuted
        accentColor: Theme.accent
    }

    SurfaceCrosshair {
        id: crosshair
        objectName: "tableSurfaceCrosshair"
        anchors.fill: parent
        plot: plot
        traceVisible: view.traceVisible
        traceRow: view.traceR
        traceCol: view.traceC
    }

    Rectangle {
        objectName: "tableSurfaceTrace"
        visible: view.traceVisible
        x: view.tracePoint[0] - 6
        y: view.tracePoint[1] - 6
        width: 12
        height: 12
        radius: 6
        color: "#E00000"
        border.width: 2
        border.color: "#FFFFFF"
    }

    Rectangle {
        id: band
        objectName: "tableSurfaceBand"
        visible: false
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
        border.width: 1
        border.color: Theme.accent
    }

    Column {
        x: 10
        y: 6
        visible: view.valid
        readonly property int cursor: view.valid && view.surface.cursor !== undefined ? view.surface.cursor : -1
        Text {
            textFormat: Text.PlainText
            objectName: "tableSurfaceCursorValue"
            text: parent.cursor >= 0 && view.surface.labels ? String(view.surface.labels[parent.cursor]) : ""
            color: Theme.accent
            font.pixelSize: Math.round(22 * Theme.uiScale)
            font.bold: true
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tableSurfaceCursorInfo"
            readonly property int cursor: parent.cursor
            text: cursor < 0 ? ""
                : view.xName + " " + NumberText.fixed(view.surface.x[cursor % view.surface.cols], view.surface.xDigits)
                  + "  ·  " + view.yName + " "
                  + NumberText.fixed(view.surface.y[Math.floor(cursor / view.surface.cols)], view.surface.yDigits)
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
        }
    }

    Column {
        objectName: "tableSurfaceTraceInfo"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 28
        visible: view.traceVisible
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            text: view.traceVisible ? view.xName + "   " + NumberText.fixed(view.axisInterp(view.surface.x, view.traceC), view.surface.xDigits) : ""
            color: view.xColor
            font.pixelSize: Theme.fontSmall
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            text: view.traceVisible ? view.yName + "   " + NumberText.fixed(view.axisInterp(view.surface.y, view.traceR), view.surface.yDigits) : ""
            color: view.yColor
            font.pixelSize: Theme.fontSmall
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            text: view.traceVisible ? "Live   " + NumberText.fixed(view.traceZ, view.surface.zDigits) : ""
            color: "#FF6060"
            font.pixelSize: Theme.fontSmall
        }
    }

    Text {
        textFormat: Text.PlainText
        x: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        text: view.hint
        color: Theme.textMuted
        font.pixelSize: Math.round(10 * Theme.uiScale)
    }
}
