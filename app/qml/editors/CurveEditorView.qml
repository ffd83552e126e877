import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "TableViewMath.js" as TableMath
import "../controls/CanvasLabels.js" as CanvasLabels

// One curve of the tune: a grid of its points (the X column and one column
// per line) beside or under a graph whose active line is dragged point by
// point, the live x position, and for a curve with a gauge that gauge above
// the grid. Every change goes through `editor`; the view keeps only the
// selection, the layout and the drawing state.
Rectangle {
    id: view

    property var editor: App.curveEditor
    property bool compact: false
    property bool inlineLayout: !editor || !editor.gauge
    property bool swapAxes: false
    property string titleOverride: ""
    property bool liveTrackingEnabled: true
    property real liveX: 0

    readonly property bool horizontal: inlineLayout !== swapAxes
    readonly property int columnCount: 1 + Math.max(1, editor ? editor.lineCount : 0)
    readonly property int pointCount: editor ? editor.pointCount : 0
    readonly property int rowStep: TableMath.curveRowStep(height, Theme.pad, columnCount)
    property int selectedRow: 0
    property int selectedColumn: 1
    property int anchorRow: 0
    readonly property int rangeFirst: Math.min(anchorRow, selectedRow)
    readonly property int rangeLast: Math.max(anchorRow, selectedRow)
    readonly property bool traceActive: !!editor && !!editor.xChannel && App.connectionStatus === "Connected"
    property int traceLo: -1
    property int traceHi: -1
    property real traceT: 0
    property int paletteRevision: 0
    readonly property var lineColors: ["#00FF00", "#FF0000", "#00FFFF", "#FFFF00", "#FF00FF",
                                       "#FFFFFF", "#808080", "#FFC800", "#FFAFAF", "#0000FF"]
    readonly property var gaugeRecord: !editor || !editor.gauge || !App.dashboard
                                       || typeof App.dashboard.iniGaugeWidget !== "function"
                                       ? ({}) : App.dashboard.iniGaugeWidget(editor.gauge)
    readonly property bool gaugeShown: !compact && !horizontal && !!gaugeRecord && gaugeRecord.id !== undefined

    objectName: "curveEditorView"
    // The size a pop-out window first gives the view.
    implicitWidth: 760
    implicitHeight: 520
    color: Theme.appBackground
    clip: true

    function resolve(text) {
        return TableMath.resolveText(App, text, App.displayRevision)
    }
    function readOrientation() {
        const o = typeof App.tableOrientation === "function" ? App.tableOrientation() : ({})
        swapAxes = o.flipXy === true
    }
    function columnValues(column) {
        if (!editor)
            return []
        if (column === 0)
            return editor.xValues
        const lines = editor.lineValues
        return lines && lines[column - 1] ? lines[column - 1] : []
    }
    function displayToColumn(i) {
        return horizontal ? (i < columnCount - 1 ? i + 1 : 0) : i
    }
    function columnToDisplay(c) {
        return horizontal ? (c === 0 ? columnCount - 1 : c - 1) : c
    }
    function lineColor(line) {
        return editor && editor.lineCount > 1 ? lineColors[line % 10] : Theme.accent
    }
    function xColor() {
        return editor && editor.lineCount < 10 ? lineColors[editor.lineCount] : "#C0C0C0"
    }
    function updateTrace() {
        const t = TableMath.curveTrace(editor ? editor.xValues : [], liveX)
        traceLo = t.lo
        traceHi = t.hi
        traceT = t.t
    }
    function repaint() {
        graph.requestPaint()
    }
    function selectCell(row, column, extend) {
        row = Math.max(0, Math.min(pointCount - 1, row))
        column = Math.max(0, Math.min(columnCount - 1, column))
        if (!extend || column !== selectedColumn)
            anchorRow = row
        selectedRow = row
        selectedColumn = column
        if (column >= 1 && editor && editor.activeLine !== column - 1)
            editor.activeLine = column - 1
        grid.positionViewAtIndex(row, ListView.Contain)
        Qt.callLater(() => {
            const entry = grid.itemAtIndex(view.selectedRow)
            if (entry)
                entry.focusColumn(view.selectedColumn)
        })
    }
    function applyToRange(fn) {
        const values = columnValues(selectedColumn)
        const out = []
        for (let i = rangeFirst; i <= rangeLast; ++i)
            out.push(fn(values[i], i))
        return editor.setValues(selectedColumn, rangeFirst, out)
    }
    function interpolateRange() {
        const values = TableMath.interpolateRun(columnValues(selectedColumn), editor.xValues, rangeFirst, rangeLast,
                                                selectedColumn === 0)
        if (values)
            editor.setValues(selectedColumn, rangeFirst, values)
    }
    function incrementRange(direction) {
        const step = TableMath.incrementStep(selectedColumn === 0 ? editor.xDigits : editor.yDigits)
        applyToRange(v => v + direction * step)
    }

    onLiveXChanged: { updateTrace(); repaint() }
    onEditorChanged: { updateTrace(); repaint() }
    Component.onCompleted: { readOrientation(); updateTrace() }

    Connections {
        target: App
        function onSettingsChanged() { view.readOrientation() }
        function onLiveDataChanged() {
            if (view.liveTrackingEnabled && view.editor && view.editor.hasCurve && view.editor.xChannel) {
                view.liveX = App.liveValue(view.editor.xChannel)
                view.repaint()
            }
        }
    }
    Connections {
        target: App.tableEditor
        ignoreUnknownSignals: true
        function onColormapChanged() { view.paletteRevision++ }
    }
    Connections {
        target: view.editor
        ignoreUnknownSignals: true
        function onValuesChanged() { view.updateTrace(); view.repaint() }
        function onCurveChanged() { view.repaint() }
        function onActiveLineChanged() { view.repaint() }
    }

    component CurveCell: Rectangle {
        id: cell

        required property int rowIndex
        required property int columnIndex
        readonly property bool selected: columnIndex === view.selectedColumn && rowIndex >= view.rangeFirst
                                         && rowIndex <= view.rangeLast
        readonly property real traceWeight: TableMath.curveTraceWeight(rowIndex,
                                                                        { lo: view.traceLo, hi: view.traceHi, t: view.traceT },
                                                                        view.traceActive)
        readonly property bool readOnly: columnIndex === 0 && !!view.editor && view.editor.xReadOnly
        readonly property var values: view.columnValues(columnIndex)
        readonly property real value: values[rowIndex] !== undefined ? values[rowIndex] : 0
        readonly property string displayValue: NumberText.fixed(value, columnIndex === 0 ? view.editor.xDigits : view.editor.yDigits)
        property int editFirst: 0
        property int editLast: 0
        property bool committing: false
        // The editor the open input writes to; another curve or editor
        // closes the input without writing.
        property var target: null
        property string targetCurve: ""
        readonly property bool editing: input.visible

        function cancelInput() {
            input.visible = false
            target = null
        }

        function beginEdit(initialText) {
            if (readOnly)
                return
            if (selected) {
                editFirst = view.rangeFirst
                editLast = view.rangeLast
            } else {
                editFirst = editLast = rowIndex
            }
            input.text = initialText !== undefined && initialText !== "" ? initialText : displayValue
            target = view.editor
            targetCurve = view.editor.curveId
            input.visible = true
            input.forceActiveFocus()
            if (initialText !== undefined && initialText !== "")
                input.cursorPosition = input.text.length
            else
                input.selectAll()
        }
        function commit() {
            if (!input.visible || committing)
                return false
            if (target !== view.editor || target.curveId !== targetCurve) {
                cancelInput()
                return false
            }
            const text = input.text
            if (TableMath.isBlank(text))
                return false
            const v = TableMath.numberOf(text)
            if (!isFinite(v))
                return false
            committing = true
            const values = []
            for (let i = editFirst; i <= editLast; ++i)
                values.push(v)
            const ok = target.setValues(columnIndex, editFirst, values)
            committing = false
            if (ok)
                cancelInput()
            return ok
        }

        objectName: "curveCell:" + rowIndex + ":" + columnIndex
        color: {
            view.paletteRevision
            if (view.editor && view.editor.lineCount > 1)
                return columnIndex === 0 ? view.xColor() : view.lineColor(columnIndex - 1)
            if (!App.tableEditor || values.length === 0)
                return Theme.cardBackground
            let lo = Infinity, hi = -Infinity
            for (let i = 0; i < values.length; ++i) {
                lo = Math.min(lo, values[i])
                hi = Math.max(hi, values[i])
            }
            return App.tableEditor.heatColor(value, lo, hi)
        }
        border.width: selected ? 2 : 0
        border.color: "#FFFFFF"

        Connections {
            target: cell.editing ? view.editor : null
            ignoreUnknownSignals: true
            function onCurveChanged() { cell.cancelInput() }
        }
        Connections {
            target: cell.editing ? view : null
            function onEditorChanged() { cell.cancelInput() }
        }

        // Undo and redo of a focused curve are its own, not the window's.
        Keys.onShortcutOverride: event => event.accepted = (event.modifiers & Qt.ControlModifier) !== 0
                                                           && (event.key === Qt.Key_Z || event.key === Qt.Key_Y)
        Keys.onPressed: event => {
            const action = TableMath.curveKeyAction(event.key, event.text, event.modifiers, view.horizontal)
            if (!action)
                return
            event.accepted = true
            switch (action.op) {
            case "edit": cell.beginEdit(action.text); break
            case "undo": view.editor.undo(); break
            case "redo": view.editor.redo(); break
            case "column":
                view.selectCell(0, cell.columnIndex, false)
                view.selectCell(view.pointCount - 1, cell.columnIndex, true)
                break
            case "interpolate": view.interpolateRange(); break
            case "increment": view.incrementRange(action.direction); break
            case "move": {
                const position = Math.max(0, Math.min(view.columnCount - 1, view.columnToDisplay(view.selectedColumn) + action.dPos))
                view.selectCell(view.selectedRow + action.dRow, view.displayToColumn(position), action.extend)
                break
            }
            }
        }

        Rectangle {
            anchors.fill: parent
            visible: cell.selected && !cell.editing
            color: Theme.accent
            opacity: 0.25
        }
        Rectangle {
            objectName: "curveTrace:" + cell.rowIndex + ":" + cell.columnIndex
            anchors.fill: parent
            anchors.margins: 1
            color: "transparent"
            border.width: 3
            border.color: Theme.warning
            visible: cell.traceWeight > 0.001
            opacity: 0.35 + 0.65 * cell.traceWeight
        }
        Rectangle {
            objectName: "curveTraceRing:" + cell.rowIndex
            anchors.centerIn: parent
            width: Math.max(14, cell.width - 2)
            height: Math.max(14, cell.height - 2)
            radius: height / 2
            color: "transparent"
            border.width: 3
            border.color: "#000000"
            visible: cell.columnIndex >= 1 && !!view.editor && view.editor.lineCount <= 1 && view.traceActive
                     && !cell.editing && cell.rowIndex === (view.traceT < 0.5 ? view.traceLo : view.traceHi)
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: "#FFFFFF"
            }
        }
        TableCellText {
            visible: !cell.editing
            text: cell.displayValue
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: event => {
                view.selectCell(cell.rowIndex, cell.columnIndex, (event.modifiers & Qt.ShiftModifier) !== 0)
                cell.forceActiveFocus()
            }
            onPositionChanged: event => {
                if (!pressed)
                    return
                const p = mapToItem(grid.contentItem, event.x, event.y)
                const row = grid.indexAt(p.x, p.y)
                if (row >= 0 && row !== view.selectedRow)
                    view.selectCell(row, cell.columnIndex, true)
            }
            onDoubleClicked: cell.beginEdit()
        }
        ETextField {
            id: input
            objectName: "curveCellInput:" + cell.rowIndex + ":" + cell.columnIndex
            anchors.fill: parent
            visible: false
            padding: 0
            leftPadding: 0
            rightPadding: 0
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
            font.pixelSize: Math.floor(Math.max(12, Math.min(0.65 * cell.height,
                                                             cell.width / Math.max(3, text.length) * 1.3)))
            Keys.onReturnPressed: if (cell.commit()) cell.forceActiveFocus()
            Keys.onEnterPressed: if (cell.commit()) cell.forceActiveFocus()
            Keys.onEscapePressed: { cell.cancelInput(); cell.forceActiveFocus() }
            onActiveFocusChanged: if (!activeFocus && visible) cell.commit()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.pad
        spacing: Theme.padS

        RowLayout {
            visible: !view.compact
            Layout.fillWidth: true
            Column {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Text {
                    textFormat: Text.PlainText
                    objectName: "editorTitle"
                    width: parent.width
                    text: view.resolve(view.titleOverride !== "" ? view.titleOverride : (view.editor ? view.editor.title : ""))
                    font.pixelSize: Theme.fontLarge
                    font.bold: true
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: view.editor ? view.resolve(view.editor.xLabel) + " → " + view.resolve(view.editor.yLabel) : ""
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textMuted
                    elide: Text.ElideRight
                }
            }
            EButton {
                objectName: "curveUndo"
                text: "↶"
                enabled: !!view.editor && view.editor.canUndo
                onClicked: view.editor.undo()
            }
            EButton {
                objectName: "curveRedo"
                text: "↷"
                enabled: !!view.editor && view.editor.canRedo
                onClicked: view.editor.redo()
            }
        }

        Item {
            id: plot
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                id: gaugeBox
                objectName: "curveGauge"
                visible: view.gaugeShown
                width: gridPanel.width
                height: view.gaugeShown ? Math.min(width, Math.round(0.45 * plot.height)) : 0

                // The gauge widget of the dashboard; made only while the
                // record names a gauge.
                Loader {
                    id: gaugeLoader
                    readonly property real side: Math.min(gaugeBox.width, gaugeBox.height)
                    x: (gaugeBox.width - side) / 2
                    width: side
                    height: side
                    active: view.gaugeShown
                    sourceComponent: Component {
                        DashboardWidgetItem {
                            widgetData: view.gaugeRecord
                            scaleFactor: gaugeLoader.side / 200
                            editMode: false
                        }
                    }
                }
            }

            Rectangle {
                id: gridPanel
                visible: !view.compact
                color: Theme.panelBackground
                border.color: Theme.border
                border.width: 1
                x: 0
                y: view.horizontal ? plot.height - height : (view.gaugeShown ? gaugeBox.height + Theme.padS : 0)
                width: view.horizontal ? plot.width : TableMath.curveGridWidth(view.width, view.columnCount)
                height: view.horizontal ? view.columnCount * view.rowStep + 4 + (acrossOverflows ? gridBar.height : 0)
                                        : plot.height - y
                // With the points running across, whether they are wider than
                // the grid, so that the room for its scroll bar is kept. Read
                // from the widths alone: the list's own measure of its content
                // changes with its height, and the height with the bar.
                readonly property bool acrossOverflows: view.horizontal
                    && view.pointCount * Math.max(Math.round(40 * Theme.uiScale),
                                                  Math.floor(grid.width / Math.max(1, view.pointCount))) > grid.width
                // With the points running down, the width of a column: its
                // header and its cells share the room beside the grid's
                // scroll bar while it shows.
                readonly property real columnWidth: (grid.width - (gridVBar.visible ? gridVBar.width : 0)
                                                     - (view.columnCount - 1)) / view.columnCount
                // The headers' column with the points running across, and
                // the headers' row with them running down: both grow with
                // the interface size, as the names in them do.
                readonly property int headerWidth: Math.round(112 * Theme.uiScale)
                readonly property int headerHeight: Math.round(24 * Theme.uiScale)

                Item {
                    anchors.fill: parent
                    anchors.margins: 1

                    Grid {
                        id: headers
                        columns: view.horizontal ? 1 : view.columnCount
                        spacing: 1
                        Repeater {
                            model: view.columnCount
                            delegate: Rectangle {
                                readonly property int column: view.displayToColumn(index)
                                objectName: "curveHeader:" + column
                                width: view.horizontal ? gridPanel.headerWidth : gridPanel.columnWidth
                                height: view.horizontal ? view.rowStep - 1 : gridPanel.headerHeight
                                color: Theme.surfaceBackground
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.fill: parent
                                    anchors.margins: 3
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    font.bold: true
                                    font.pixelSize: Theme.fontSmall
                                    color: Theme.textSecondary
                                    elide: Text.ElideRight
                                    text: !view.editor ? ""
                                        : parent.column === 0 ? view.resolve(view.editor.xLabel)
                                        : view.resolve(view.editor.lineLabels[parent.column - 1] || view.editor.yLabel)
                                }
                                Rectangle {
                                    visible: !!view.editor && view.editor.lineCount > 1
                                    color: parent.column === 0 ? view.xColor() : view.lineColor(parent.column - 1)
                                    width: view.horizontal ? 4 : parent.width
                                    height: view.horizontal ? parent.height : 3
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                }
                            }
                        }
                    }

                    ListView {
                        id: grid
                        objectName: "curveGrid"
                        x: view.horizontal ? gridPanel.headerWidth + 1 : 0
                        y: view.horizontal ? 0 : gridPanel.headerHeight + 1
                        width: parent.width - x
                        height: parent.height - y
                        orientation: view.horizontal ? ListView.Horizontal : ListView.Vertical
                        model: view.pointCount
                        cacheBuffer: 0
                        highlightFollowsCurrentItem: false
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        Basic.ScrollBar.vertical: EScrollBar { id: gridVBar; visible: !view.horizontal && overflowing }
                        Basic.ScrollBar.horizontal: EScrollBar { id: gridBar; visible: view.horizontal && overflowing }

                        delegate: Grid {
                            id: entry
                            required property int index
                            readonly property real cellWidth: view.horizontal
                                ? Math.max(Math.round(40 * Theme.uiScale), Math.floor(grid.width / Math.max(1, view.pointCount))) - 1
                                : gridPanel.columnWidth
                            readonly property real cellHeight: view.horizontal
                                ? view.rowStep - 1
                                : TableMath.curvePointHeight(grid.height, view.pointCount) - 1
                            function focusColumn(column) {
                                const c = cells.itemAt(view.columnToDisplay(column))
                                if (c)
                                    c.forceActiveFocus()
                            }
                            columns: view.horizontal ? 1 : view.columnCount
                            spacing: 1
                            width: view.horizontal ? cellWidth + 1 : grid.width
                            height: view.horizontal ? view.columnCount * view.rowStep : cellHeight + 1
                            Repeater {
                                id: cells
                                model: view.columnCount
                                delegate: CurveCell {
                                    required property int index
                                    rowIndex: entry.index
                                    columnIndex: view.displayToColumn(index)
                                    width: entry.cellWidth
                                    height: entry.cellHeight
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: graphFrame
                x: view.compact || view.horizontal ? 0 : gridPanel.width + Theme.pad
                width: plot.width - x
                height: plot.height - (view.horizontal && !view.compact ? gridPanel.height + Theme.pad : 0)
                color: Qt.darker(Theme.appBackground, 1.08)
                border.color: Theme.border
                border.width: 1

                Canvas {
                    id: graph
                    objectName: "curveGraph"

                    property int dragIndex: -1
                    property bool dragging: false
                    // The room around the plot and the labels' offsets grow
                    // with the interface size, as the labels do.
                    readonly property real k: Theme.uiScale > 0 ? Theme.uiScale : 1
                    readonly property var pads: ({ left: Math.max(Math.round(44 * k), Math.ceil(yLabelWidth) + 8),
                                                   right: Math.round(10 * k),
                                                   top: Math.round((view.compact ? 3 : 8) * k),
                                                   bottom: Math.round((view.compact ? 14 : 22) * k) })
                    readonly property string mono: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                    // The ticks' labels: 9 px at 100 %, and the lines' names
                    // as large as the interface's small texts.
                    readonly property int tickPixelSize: CanvasLabels.pixelSize(9, Theme.uiScale)
                    readonly property int legendPixelSize: Theme.fontSmall
                    readonly property string tickFont: CanvasLabels.font(tickPixelSize, mono)
                    // Every how many y ticks is labelled: the labels keep a
                    // line's room apart however short the graph.
                    readonly property int yTickStride: {
                        const b = bounds()
                        if (!b || yTicks.length < 2)
                            return 1
                        const pitch = toPixel(b.xMin, yTicks[0], b).y - toPixel(b.xMin, yTicks[1], b).y
                        return CanvasLabels.stride(pitch, tickMetrics.height, 2)
                    }
                    // The values of the y and x ticks: round steps, the
                    // divisions the definition names for y (else 4); the
                    // maximum and minimum only in compact mode.
                    readonly property var yTicks: {
                        const b = bounds()
                        if (!b)
                            return []
                        if (view.compact)
                            return [b.yMin, b.yMax]
                        const named = view.editor && view.editor.graphYDivisions > 0 ? view.editor.graphYDivisions : 4
                        return TableMath.axisTicks(b.yMin, b.yMax, named, view.editor.yDigits)
                    }
                    readonly property var xTicks: {
                        const b = bounds()
                        return b ? TableMath.axisTicks(b.xMin, b.xMax, 4, view.editor.xDigits) : []
                    }
                    readonly property real yLabelWidth: {
                        tickMetrics.font // measured again in a new font: a larger interface size
                        let widest = 0
                        for (const v of yTicks)
                            widest = Math.max(widest, tickMetrics.advanceWidth(NumberText.fixed(v, view.editor.yDigits)))
                        return widest
                    }

                    // The x tick labels as drawn: text and centre, each
                    // held whole inside the canvas; where they would meet,
                    // every second (third, ...) is shown.
                    function xTickLabels() {
                        const b = bounds()
                        if (!b)
                            return []
                        const labels = xTicks.map(v => {
                            const text = NumberText.fixed(v, view.editor.xDigits)
                            const w = tickMetrics.advanceWidth(text)
                            return { text: text, width: w,
                                     x: TableMath.labelCentre(toPixel(v, b.yMin, b).x, w, width) }
                        })
                        return TableMath.spacedLabels(labels, Math.round(6 * k))
                    }

                    function bounds() {
                        if (!view.editor)
                            return null
                        const e = view.editor
                        return TableMath.curveBounds(e.xValues, e.lineValues, e.graphYMin !== undefined ? e.graphYMin : e.yMin,
                                                     e.graphYMax !== undefined ? e.graphYMax : e.yMax)
                    }
                    function toPixel(x, y, b) { return TableMath.curveToPixel(x, y, b, { width: width, height: height }, pads) }
                    function yFromPixel(py, b) { return TableMath.curveYFromPixel(py, b, { width: width, height: height }, pads) }
                    function nearestPoint(px) {
                        return TableMath.curveNearestPoint(px, view.editor ? view.editor.xValues : [], bounds(),
                                                           { width: width, height: height }, pads)
                    }

                    anchors.fill: parent
                    anchors.margins: 6
                    antialiasing: true
                    onYTicksChanged: requestPaint()
                    onTickFontChanged: requestPaint()
                    onLegendPixelSizeChanged: requestPaint()
                    onXTicksChanged: requestPaint()

                    FontMetrics {
                        id: tickMetrics
                        font.family: graph.mono
                        font.pixelSize: graph.tickPixelSize
                    }
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.clearRect(0, 0, width, height)
                        const b = bounds()
                        if (!b)
                            return
                        const editor = view.editor
                        ctx.lineWidth = 0.5
                        ctx.strokeStyle = Theme.border
                        ctx.fillStyle = Theme.textMuted
                        ctx.font = tickFont
                        ctx.textAlign = "right"
                        for (let n = 0; n < yTicks.length; ++n) {
                            const v = yTicks[n]
                            const y = toPixel(b.xMin, v, b).y
                            ctx.beginPath()
                            ctx.moveTo(pads.left, y)
                            ctx.lineTo(width - pads.right, y)
                            ctx.stroke()
                            if (n % yTickStride === 0)
                                ctx.fillText(NumberText.fixed(v, editor.yDigits), pads.left - 4,
                                             Math.max(Math.ceil(tickMetrics.ascent), y + Math.round(3 * k)))
                        }
                        ctx.textAlign = "center"
                        for (const label of xTickLabels())
                            ctx.fillText(label.text, label.x, height - Math.round(8 * k))
                        if (view.traceActive) {
                            const lx = toPixel(Math.max(b.xMin, Math.min(b.xMax, view.liveX)), b.yMin, b).x
                            ctx.lineWidth = 1.2
                            ctx.strokeStyle = Theme.warning
                            ctx.beginPath()
                            ctx.moveTo(lx, pads.top)
                            ctx.lineTo(lx, height - pads.bottom)
                            ctx.stroke()
                        }
                        const xs = editor.xValues
                        const lines = editor.lineValues
                        const polyline = (values, widthPx, color) => {
                            ctx.lineWidth = widthPx
                            ctx.strokeStyle = color
                            ctx.beginPath()
                            for (let k = 0; k < xs.length; ++k) {
                                const p = toPixel(xs[k], values[k], b)
                                if (k === 0)
                                    ctx.moveTo(p.x, p.y)
                                else
                                    ctx.lineTo(p.x, p.y)
                            }
                            ctx.stroke()
                        }
                        for (let l = 0; l < lines.length; ++l) {
                            if (l !== editor.activeLine)
                                polyline(lines[l], 1.5, view.lineColor(l))
                        }
                        polyline(editor.yValues, 2, view.lineColor(editor.activeLine))
                        // The lines' names, a line of 14 px each at 100 %.
                        const entry = Math.round(14 * k)
                        const mark = Math.round(10 * k)
                        if (lines.length > 1 && !view.compact && pads.top + entry * lines.length < height - pads.bottom) {
                            ctx.textAlign = "left"
                            for (let l = 0; l < lines.length; ++l) {
                                const top = pads.top + Math.round(4 * k) + entry * l
                                ctx.fillStyle = view.lineColor(l)
                                ctx.fillRect(pads.left + 6, top, mark, mark)
                                ctx.lineWidth = 1
                                ctx.strokeStyle = "#000000"
                                ctx.strokeRect(pads.left + 6, top, mark, mark)
                                ctx.fillStyle = Theme.textPrimary
                                ctx.font = CanvasLabels.font(legendPixelSize, graph.mono, l === editor.activeLine ? "bold" : "")
                                ctx.fillText(view.resolve(editor.lineLabels[l]), pads.left + 6 + mark + 4,
                                             pads.top + Math.round(13 * k) + entry * l)
                            }
                        }
                        const ys = editor.yValues
                        for (let k = 0; k < xs.length; ++k) {
                            const p = toPixel(xs[k], ys[k], b)
                            const held = k === dragIndex
                            ctx.beginPath()
                            ctx.arc(p.x, p.y, view.compact ? 2 : held ? 6 : 4, 0, 2 * Math.PI)
                            ctx.fillStyle = held ? Theme.accentAlt : view.lineColor(editor.activeLine)
                            ctx.fill()
                            ctx.lineWidth = 1
                            ctx.strokeStyle = "#000000"
                            ctx.stroke()
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        preventStealing: true
                        onPressed: event => {
                            graph.dragIndex = graph.nearestPoint(event.x)
                            if (graph.dragIndex >= 0) {
                                graph.dragging = true
                                view.editor.beginDrag()
                            }
                        }
                        onPositionChanged: event => {
                            if (!graph.dragging)
                                return
                            const b = graph.bounds()
                            if (b)
                                view.editor.dragY(graph.dragIndex, graph.yFromPixel(event.y, b))
                        }
                        function finishDrag() {
                            if (graph.dragging) {
                                view.editor.endDrag()
                                graph.dragging = false
                            }
                            graph.dragIndex = -1
                            graph.requestPaint()
                        }
                        onReleased: finishDrag()
                        onCanceled: finishDrag()
                    }
                }
            }
        }
    }
}
