import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App
import "TableViewMath.js" as TableMath

// One table of the tune as a heat-map grid with its two axes, or as a 3-D
// surface: selection, inline editing, live tracking and the table commands
// (keys, operation prompt, cell menu, tool row, table files, rebin). All
// table data comes from `editor`; the view keeps only layout state.
Rectangle {
    id: view

    property var editor: App.tableEditor
    property string titleOverride: ""
    property bool liveTrackingEnabled: true
    property bool show3D: false
    property int fontLimit: App.tableFontLimit
    property bool binsBottom: false
    property bool swapAxes: false
    property int followedTraceRow: -1
    property int followedTraceCol: -1
    // Whether the room the host gives the view follows its window, as a
    // page, a pane or a window of its own does: at another interface size
    // the room is then the window less what stands around the view. A
    // dialog lays its tables out at the height they ask for and scrolls as
    // a whole; it clears this.
    property bool roomFollowsWindow: true

    // Commands.
    property real incrementAmount: defaultIncrement
    property int incrementCount: 5
    property real percentIncrement: 1

    readonly property bool hasTable: !!editor && editor.hasTable === true
    readonly property int digitCount: editor && editor.digitCount !== undefined ? editor.digitCount : 3
    readonly property real defaultIncrement: editor && editor.defaultIncrement !== undefined ? editor.defaultIncrement : 1
    readonly property int gridRows: hasTable ? grid.rows : 0
    readonly property int gridCols: hasTable ? grid.columns : 0
    readonly property real charFactor: TableMath.charFactor(digitCount)
    // The limit at the interface size: a larger size gives larger numbers,
    // as it gives larger headings.
    readonly property int textLimit: TableMath.textLimit(fontLimit, Theme.uiScale)
    // The rows and the numbers the same grid has at 100 % in the same
    // window, null at 100 % and without a limit: a larger size keeps them
    // at least, a smaller one at most.
    readonly property var at100: Theme.uiScale === 1 || !(fontLimit > 0) || !hasTable ? null : gridAt100()
    // Cells grow to the page up to a readable size; the text stays within
    // the limit.
    readonly property real maxRowHeight: TableMath.rowCapAt(textLimit, Theme.uiScale, at100)
    readonly property real maxColumnWidth: TableMath.readableColumnWidth(textLimit, cellSample.advanceWidth)
    // The room the grid's scroll bars take while they show: the cells are
    // laid out beside them, never under them.
    readonly property real barWidth: vBar.visible ? vBar.width : 0
    readonly property real barHeight: hBar.visible ? hBar.height : 0
    // The least height a row keeps, 0 for none: above 100 % the rows keep
    // the height of numbers of the interface size's text, and no less than
    // the rows of 100 %; a page whose larger headings leave the grid less
    // room scrolls it rather than draw lower rows or smaller numbers. The
    // breakpoints then stand in a strip of their own, over or under the
    // grid, and stay in sight while the rows scroll under or over them.
    property real leastRowHeight: TableMath.leastRowHeight(fontLimit, Theme.uiScale, Theme.fontBase, at100)
    // The same across: columns keep the width of those numbers, and a page
    // too narrow for them scrolls the grid sideways.
    readonly property real leastColumnWidth: TableMath.leastColumnWidth(fontLimit, Theme.uiScale, Theme.fontBase,
                                                                        cellSample.advanceWidth)
    // Row 0, the breakpoints, is drawn in the strip and stays in the grid
    // only as a sliver.
    readonly property bool binsOutside: binsBottom || leastRowHeight > 0
    readonly property bool binsTop: binsOutside && !binsBottom
    // The height the rows are laid out in: the grid frame's, or more where
    // rows of leastRowHeight need more, and the grid then scrolls.
    readonly property real rowsRoom: Math.max(gridFrame.height - barHeight,
                                              leastRowHeight > 0 ? gridRows * (leastRowHeight + 1) + 1 : 0)
    // The width the columns are laid out in: the grid's, or more where
    // columns of leastColumnWidth need more, and the grid then scrolls.
    readonly property real columnsRoom: Math.max(grid.width - barWidth,
                                                 leastColumnWidth > 0 ? gridCols * (leastColumnWidth + 1) : 0)
    readonly property int fittedFont: TableMath.fittedFont(rowsRoom, columnsRoom,
                                                           gridRows, gridCols, cellSample.advanceWidth)
    readonly property int cellFont: TableMath.gridCellFont(textLimit, fittedFont,
                                                           TableMath.leastFont(fontLimit, Theme.uiScale, Theme.fontBase),
                                                           Theme.uiScale, at100)
    // The room the grid frame has now: the grid area less its axis titles,
    // with the spare height the spacer under it takes. It follows the view's
    // size and headings alone, never the rows laid out in it.
    readonly property real roomWidth: column.width
    readonly property real roomHeight: column.height - titleRow.height - toolRow.height
                                       - (gridSpacer.visible ? 3 : 2) * column.spacing
                                       - (yTitle.visible ? yTitle.height + gridArea.spacing : 0)
                                       - (xTitle.visible ? xTitle.height + gridArea.spacing : 0)
    // The text size the preferred size is made for: it grows with the
    // interface size as the headings and the tools above the grid do, so
    // that a larger size leaves the cells no less room.
    readonly property int baseFont: Math.round((fontLimit > 0 ? fontLimit : 11) * Theme.uiScale)
    readonly property real preferredWidth: TableMath.preferredWidth(charFactor, baseFont, gridCols, Theme.pad)
    // The height of what the grid area holds besides the grid frame, and
    // the gap before the spacer under it: with these a host that gives the
    // view its preferred height (a dialog that scrolls) gets numbers of
    // baseFont, not numbers squeezed by the axis titles.
    readonly property real gridAreaExtra: (yTitle.visible ? yTitle.implicitHeight + gridArea.spacing : 0)
                                          + (xTitle.visible ? xTitle.implicitHeight + gridArea.spacing : 0)
                                          + (gridSpacer.visible ? Theme.padS : 0)
    readonly property real preferredHeight: TableMath.readablePreferredHeight(titleRow.implicitHeight, toolRow.implicitHeight,
                                                                              gridAreaExtra, baseFont, gridRows,
                                                                              Theme.pad, Theme.padS)
    readonly property real rowUnit: TableMath.rowUnit(rowsRoom, gridRows, maxRowHeight, hasTable)
    readonly property real columnUnit: TableMath.columnWidth(columnsRoom, gridCols, maxColumnWidth)
    // With the breakpoints in their strip, row 0 stays in the grid as a
    // sliver; the grid is that much taller so that rows filling the page
    // do not make it scroll.
    readonly property real binsRowHeight: 1 / 1024
    // The height of the grid's rows and the gaps between them.
    readonly property real rowsHeight: rowTop(gridRows) - 1 + (binsOutside ? binsRowHeight : 0)

    // The live point: shown while the editor has a live cell; its fractional
    // position, where the glow lies, glides, except into its first place.
    readonly property bool traceShown: hasTable && editor.traceRow > 0 && editor.traceCol > 0
    // The cell the ring frames and the lines cross: the live cell, whole, so
    // the marker lies around a number and never over one, wherever between
    // cells the point is.
    readonly property int traceCellRow: traceShown ? editor.traceRow : -1
    readonly property int traceCellCol: traceShown ? editor.traceCol : -1
    property real smoothTraceRow: hasTable ? editor.traceRowPosition : -1
    property real smoothTraceCol: hasTable ? editor.traceColPosition : -1
    Behavior on smoothTraceRow {
        enabled: view.smoothTraceRow >= 1
        NumberAnimation { duration: 110; easing.type: Easing.OutCubic }
    }
    Behavior on smoothTraceCol {
        enabled: view.smoothTraceCol >= 1
        NumberAnimation { duration: 110; easing.type: Easing.OutCubic }
    }
    // The live lines through the live cell's centre, in the grid's content,
    // snapped to device pixels, and their gaps around the ring; each cell
    // draws its piece under its text, around its digits.
    readonly property real tracePixel: 1 / Math.max(0.01, Screen.devicePixelRatio)
    readonly property real traceLineX: Math.round((traceCellCol * (columnUnit + 1) + columnUnit / 2) / tracePixel) * tracePixel
    readonly property real traceLineY: Math.round((rowTop(traceCellRow) + rowUnit / 2) / tracePixel) * tracePixel
    readonly property real traceGapX: Math.max(Math.ceil(columnUnit / 2) + 1, Math.max(14, Math.round(columnUnit - 2)) / 2 + 2)
    readonly property real traceGapY: Math.max(Math.ceil(rowUnit / 2) + 1, Math.max(14, Math.round(rowUnit - 2)) / 2 + 2)

    // The cell the grid last scrolled to show: the live cell or the cursor.
    property int followedRow: -1
    property int followedCol: -1

    // Set once the user chose an increment: from then on it no longer
    // follows the loaded table.
    property bool incrementChosen: false

    objectName: "tableEditorView"
    color: Theme.appBackground
    focus: true
    clip: true

    function resolve(text) {
        return TableMath.resolveText(App, text, App.displayRevision)
    }
    function rowTop(r) {
        return TableMath.rowTop(r, rowUnit, binsOutside)
    }
    function rowAt(y) {
        return TableMath.rowAt(y, rowUnit, binsOutside)
    }
    // What bounds the room of the view, {width, height}, or null for
    // nothing: the window; in a canvas laid out at an extent of its own,
    // larger or smaller than it shows (a dashboard page at its 100 %
    // extent), that canvas's content. In a page that scrolls to what it
    // holds the view has the room it asks for: nothing bounds it.
    function roomBound() {
        if (!roomFollowsWindow)
            return null
        for (let p = view.parent; p; p = p.parent) {
            if (p.contentY === undefined || p.flicking === undefined)
                continue
            if (Math.abs(p.contentHeight - p.height) <= 1 && Math.abs(p.contentWidth - p.width) <= 1)
                continue
            if (p.interactive)
                return null
            return { width: p.contentWidth, height: p.contentHeight }
        }
        return view.Window.window ? { width: view.Window.width, height: view.Window.height } : null
    }
    // The rows and numbers of the grid at 100 %: fitted to the room it would
    // have there. That is the room its bound leaves it once what stands
    // around it takes its 100 % size: above 100 % no less than the room it
    // had; below 100 % no more, so the rows may not take what its own
    // headings and the window's bars leave (a dashboard page fills what
    // the bars leave). Without a bound its own headings and tools are what
    // shrink below 100 %, in a host that keeps its room. A view of just the height it asks for (a dialog
    // that fits itself to its table) reads at the size that ask is made
    // for, which grows with the interface size; below 100 % a view no
    // taller than its ask cannot outgrow 100 % either.
    function gridAt100() {
        const scale = Theme.uiScale
        if (scale > 1 ? Math.abs(height - preferredHeight) <= 0.5 : height <= preferredHeight + 0.5)
            return null
        const bound = scale > 1 ? roomBound() : (roomBound() || { width: width, height: height })
        if (!bound)
            return null
        return TableMath.gridAt100(TableMath.roomAt100(bound.width, roomWidth, scale),
                                   TableMath.roomAt100(bound.height, roomHeight, scale),
                                   gridRows, gridCols, fontLimit, cellSample.advanceWidth)
    }
    function ensureCellVisible(row, col) {
        if (show3D || !hasTable || row < 1 || col < 1)
            return
        followedRow = row
        followedCol = col
        // Until the grid has its size and its rows their height, a scroll
        // would be measured in rows of the wrong size; the relayout scrolls
        // to the cell once they are right.
        if (gridRelayout.running || grid.height <= rowUnit || grid.width <= columnUnit)
            return
        const pos = TableMath.scrollToShow(row, col, {
            columnWidth: columnUnit, rowUnit: rowUnit, binsBottom: binsOutside,
            contentX: grid.contentX, contentY: grid.contentY,
            contentWidth: grid.contentWidth, contentHeight: grid.contentHeight,
            viewWidth: grid.width - view.barWidth,
            viewHeight: grid.height - view.barHeight
        })
        grid.contentX = pos.x
        grid.contentY = pos.y
    }
    // Lays the grid out in the current cell sizes. The grid keeps its first
    // shown row where it stood; when rows above it changed their height that
    // moves the content's origin, and the grid would show only its last rows
    // over an empty panel and no longer scroll, or, scrolled down, every row
    // would stand off its place by the change of the rows above it: such a
    // grid is made anew from its top. Then it scrolls to the cell it
    // follows.
    property string laidOutRows: ""
    function relayoutGrid() {
        const rows = rowUnit + (binsOutside ? " outside" : "")
        const rowsMoved = laidOutRows !== rows && grid.contentY > 0.5
        laidOutRows = rows
        grid.forceLayout()
        if (rowsMoved || Math.abs(grid.originX) > 0.5 || Math.abs(grid.originY) > 0.5) {
            grid.contentY = 0
            grid.model = null
            grid.model = Qt.binding(() => view.editor ? view.editor.model : null)
            grid.forceLayout()
        }
        ensureCellVisible(followedRow, followedCol)
    }
    // Calls an operation of the editor; an editor without it does nothing.
    function call(name, argument) {
        if (!editor || typeof editor[name] !== "function")
            return
        if (argument === undefined)
            editor[name]()
        else
            editor[name](argument)
    }
    function readOrientation() {
        const o = typeof App.tableOrientation === "function" ? App.tableOrientation() : ({})
        binsBottom = o.xBinsBottom === true
        swapAxes = o.flipXy === true
    }
    function increment(direction, modifiers) {
        const c = TableMath.incrementCall(direction, modifiers, incrementAmount, incrementCount, percentIncrement)
        call(c.name, c.value)
    }
    // The prompt, the cell menu, the table file dialogs and the rebin
    // dialog are made when first opened: a dashboard can show many tables,
    // and most of them never open one.
    function made(loader) {
        loader.active = true
        return loader.item
    }
    function closePrompt() {
        if (promptLoader.item)
            promptLoader.item.close()
    }
    function openOp(kind, text, initial) {
        const prompt = made(promptLoader)
        prompt.opKind = kind
        prompt.label = text
        prompt.field.text = initial || ""
        prompt.open()
    }
    function openKind(kind, initial) {
        openOp(kind, TableMath.promptLabel(kind, incrementAmount, incrementCount, percentIncrement), initial)
    }
    function applyPrompt() {
        const prompt = promptLoader.item
        if (!prompt)
            return
        const parsed = TableMath.promptValue(prompt.opKind, prompt.field.text)
        if (!parsed)
            return
        const action = TableMath.promptCall(prompt.opKind, parsed.value)
        if (action.setting) {
            if (action.setting === "incrementAmount")
                incrementChosen = true
            view[action.setting] = action.value
        } else {
            call(action.name, action.value)
        }
        prompt.close()
        view.forceActiveFocus()
    }
    function openCellMenu(x, y) {
        made(cellMenuLoader).popup(view, x, y)
    }

    onDefaultIncrementChanged: if (!incrementChosen) incrementAmount = defaultIncrement
    // A table change never lets a pending edit or operation reach another
    // table.
    onEditorChanged: {
        cellEditor.finish(false)
        view.closePrompt()
    }
    Component.onCompleted: readOrientation()

    // Undo and redo of a focused table are its own, not the window's.
    Keys.onShortcutOverride: event => event.accepted = hasTable && !cellEditor.visible
                                                       && (event.modifiers & Qt.ControlModifier) !== 0
                                                       && (event.key === Qt.Key_Z || event.key === Qt.Key_Y)
    Keys.onPressed: event => {
        if (!hasTable || cellEditor.visible)
            return
        const action = TableMath.tableKeyAction(event.key, event.text, event.modifiers, show3D)
        if (!action)
            return
        event.accepted = true
        switch (action.op) {
        case "edit":
            if (action.text !== "")
                cellEditor.begin(editor.cursorRow, editor.cursorCol, action.text)
            else
                cellEditor.begin(editor.cursorRow, editor.cursorCol)
            break
        case "prompt":
            openKind(action.kind, action.text)
            break
        case "move":
            if (typeof editor.moveCursor === "function")
                editor.moveCursor(action.dRow, action.dCol, action.extend)
            break
        case "increment":
            increment(action.direction, event.modifiers)
            break
        case "call":
            call(action.name)
            break
        }
    }

    Connections {
        target: App
        function onSettingsChanged() { view.readOrientation() }
        function onLiveDataChanged() {
            if (!view.liveTrackingEnabled || !view.hasTable || view.editor.xChannel() === ""
                    || typeof view.editor.setTraceValues !== "function")
                return
            view.editor.setTraceValues(App.liveValue(view.editor.xChannel()), App.liveValue(view.editor.yChannel()))
        }
    }
    Connections {
        target: view.editor
        ignoreUnknownSignals: true
        function onSelectionChanged() { view.ensureCellVisible(view.editor.cursorRow, view.editor.cursorCol) }
        function onTraceChanged() {
            const row = view.editor.traceRow, col = view.editor.traceCol
            if (row === view.followedTraceRow && col === view.followedTraceCol)
                return
            view.followedTraceRow = row
            view.followedTraceCol = col
            view.ensureCellVisible(row, col)
        }
        function onTableChanged() {
            cellEditor.finish(false)
            view.closePrompt()
        }
    }

    TextMetrics {
        id: cellSample
        font.family: Qt.application.font.family
        font.pixelSize: 100
        text: TableMath.sampleText(view.digitCount, view.defaultIncrement)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.pad
        spacing: Theme.padS

        RowLayout {
            id: titleRow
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
                    objectName: "tableAxisLabels"
                    readonly property string summary: view.editor && view.editor.selectionSummary ? view.editor.selectionSummary : ""
                    width: parent.width
                    text: summary !== "" ? summary
                        : !view.editor ? ""
                        : TableMath.axisLine(view.resolve(view.editor.zUnits), view.resolve(view.editor.xLabel),
                                             view.resolve(view.editor.yLabel))
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textMuted
                    elide: Text.ElideRight
                }
            }
            TableToolButton {
                objectName: "tableSmartTune"
                visible: !!view.editor && view.editor.smartTune !== undefined
                drawing: "smartTune"
                active: visible && view.editor.smartTune === true
                tip: active ? "Smart tuning on: the selection follows the 4 cells around the engine"
                            : "Smart tuning: lock the selection to the 4 cells around the engine"
                onClicked: {
                    view.editor.smartTune = !view.editor.smartTune
                    view.forceActiveFocus()
                }
            }
            EButton {
                objectName: "tableViewToggle"
                text: view.show3D ? "2D Grid" : "3D View"
                accent: view.show3D
                focusPolicy: Qt.NoFocus
                onClicked: {
                    view.show3D = !view.show3D
                    view.forceActiveFocus()
                }
            }
        }

        Flow {
            id: toolRow
            Layout.fillWidth: true
            spacing: 2

            TableToolButton { objectName: "tableUndoButton"; glyph: "↶"; tip: "Undo (Ctrl+Z)"; enabled: !!view.editor && view.editor.canUndo; onClicked: view.call("undo") }
            TableToolButton { glyph: "↷"; tip: "Redo (Ctrl+Y)"; enabled: !!view.editor && view.editor.canRedo; onClicked: view.call("redo") }
            Item { width: 6; height: 1 }
            TableToolButton { glyph: "="; tip: "Set selected cells (=)"; onClicked: view.openKind("set") }
            TableToolButton { glyph: "+"; tip: "Add to selected cells (+)"; onClicked: view.openKind("add") }
            TableToolButton { objectName: "tableSubtractButton"; glyph: "−"; tip: "Subtract from selected cells (−)"; onClicked: view.openKind("sub") }
            TableToolButton { glyph: "×"; tip: "Multiply selected cells (*)"; onClicked: view.openKind("scale") }
            Item { width: 6; height: 1 }
            TableToolButton { objectName: "tableInterpolate"; drawing: "interp"; tip: "Interpolate selection corner to corner (/)"; onClicked: view.call("interpolateSelected") }
            TableToolButton { objectName: "tableInterpolateH"; drawing: "interpH"; tip: "Interpolate across rows (H)"; onClicked: view.call("interpolateHorizontal") }
            TableToolButton { objectName: "tableInterpolateV"; drawing: "interpV"; tip: "Interpolate down columns (V)"; onClicked: view.call("interpolateVertical") }
            TableToolButton { objectName: "tableSmooth"; drawing: "smooth"; tip: "Smooth selection (S)"; onClicked: view.call("smoothSelected") }
            TableToolButton { objectName: "tableScaleAll"; drawing: "scaleAll"; tip: "Multiply every cell"; onClicked: view.openKind("scaleAll") }
            Item { width: 6; height: 1 }
            TableToolButton { objectName: "tableExportButton"; glyph: "⇪"; tip: "Export table"; onClicked: view.made(exportLoader).open() }
            TableToolButton { objectName: "tableImportButton"; glyph: "⇩"; tip: "Import table"; onClicked: view.made(importLoader).open() }
            TableToolButton { objectName: "openRebin"; glyph: "⇔"; tip: "Rebin axes"; enabled: view.hasTable; onClicked: view.made(rebinLoader).open() }
        }

        ColumnLayout {
            id: gridArea
            visible: !view.show3D
            spacing: 2
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: gridFrame.Layout.maximumWidth
            Layout.maximumHeight: gridFrame.Layout.maximumHeight + (xTitle.visible ? xTitle.implicitHeight + 2 : 0)
                                  + (yTitle.visible ? yTitle.implicitHeight + 2 : 0)
            Layout.preferredHeight: view.fontLimit > 0 ? Layout.maximumHeight : -1

            // The title of the axis that runs down, over its header column,
            // read across like the other.
            Text {
                textFormat: Text.PlainText
                id: yTitle
                objectName: "tableYTitle"
                readonly property string source: !view.editor ? ""
                    : view.swapAxes ? TableMath.axisTitle(view.resolve(view.editor.xLabel), view.resolve(view.editor.xUnits))
                    : TableMath.axisTitle(view.resolve(view.editor.yLabel), view.resolve(view.editor.yUnits))
                visible: source !== ""
                text: source
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
                font.bold: true
            }

            Rectangle {
                id: gridFrame
                color: Theme.panelBackground
                border.color: Theme.border
                border.width: 1
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.maximumWidth: view.gridCols * (view.maxColumnWidth + 1) + 2
                Layout.maximumHeight: view.gridRows * (view.maxRowHeight + 1) + 2

                TableView {
                    id: grid
                    objectName: "tableGrid"
                    x: 1
                    // With the breakpoints in a strip over the grid, the
                    // grid starts under it.
                    y: view.binsTop ? view.rowUnit : 1
                    width: parent.width - 2
                    // With the breakpoints under the grid the grid is no
                    // higher than its rows and a bar under them, so that the
                    // strip follows the last row; the room the rows leave
                    // over lies under the strip.
                    height: !view.binsBottom ? parent.height - 1 - y
                            : Math.min(parent.height - 2 - view.rowUnit + view.binsRowHeight,
                                       view.hasTable ? view.rowsHeight + view.barHeight : Infinity)
                    model: view.editor ? view.editor.model : null
                    // The rows' whole height, which the grid would guess
                    // from its loaded rows while it scrolls: a sliver row 0
                    // among them would make the guess short of the last row.
                    contentHeight: view.hasTable ? view.rowsHeight : 0
                    clip: true
                    rowSpacing: 1
                    columnSpacing: 1
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: true
                    columnWidthProvider: column => view.columnUnit
                    // With the breakpoints in their strip row 0 is drawn
                    // there. A row of height 0 is hidden and loses its
                    // spacing, which would move every value row up by 1 px;
                    // a sliver of a row keeps the gap.
                    rowHeightProvider: row => row === 0 && view.binsOutside ? view.binsRowHeight : view.rowUnit
                    onWidthChanged: gridRelayout.restart()
                    onHeightChanged: gridRelayout.restart()
                    Basic.ScrollBar.vertical: EScrollBar { id: vBar }
                    Basic.ScrollBar.horizontal: EScrollBar { id: hBar }
                    delegate: TableGridCell {
                        host: view
                    }

                    Connections {
                        target: view
                        function onRowUnitChanged() { gridRelayout.restart() }
                        function onColumnUnitChanged() { gridRelayout.restart() }
                        function onBinsOutsideChanged() { gridRelayout.restart() }
                    }
                }

                // Relayouts come one turn later, once per turn. Timers go
                // with the view: a pending call on a grid that a dialog has
                // just let go of must not run.
                Timer {
                    id: gridRelayout
                    interval: 0
                    onTriggered: view.relayoutGrid()
                }
                Timer {
                    id: stripRelayout
                    interval: 0
                    onTriggered: strip.forceLayout()
                }

                // The breakpoints, under the grid or over it, where they
                // stay while the rows scroll; across they follow the grid.
                TableView {
                    id: strip
                    objectName: "tableXBinsStrip"
                    visible: view.binsOutside
                    interactive: false
                    x: grid.x
                    y: view.binsBottom ? grid.y + grid.height + 1 - view.binsRowHeight : 1
                    width: grid.width - view.barWidth
                    height: view.rowUnit - 1
                    model: view.binsOutside && view.editor ? view.editor.model : null
                    clip: true
                    rowSpacing: 1
                    columnSpacing: 1
                    contentX: grid.contentX
                    columnWidthProvider: column => view.columnUnit
                    rowHeightProvider: row => row === 0 ? view.rowUnit - 1 : 0
                    delegate: TableGridCell {
                        host: view
                    }
                    Connections {
                        target: view
                        function onRowUnitChanged() { stripRelayout.restart() }
                        function onColumnUnitChanged() { stripRelayout.restart() }
                    }
                }

                TableTraceCrosshair {
                    id: crosshair
                    host: view
                    table: grid
                    x: grid.x
                    y: grid.y
                    width: grid.width - view.barWidth
                    height: grid.height - view.barHeight
                }

                MouseArea {
                    id: pointer
                    objectName: "tableSelectionPointer"

                    property bool dragging: false
                    property bool dataDrag: false
                    property int lastRow: -1
                    property int lastCol: -1

                    x: grid.x
                    y: view.binsTop ? strip.y : grid.y
                    width: grid.width - view.barWidth
                    height: view.binsBottom ? strip.y + strip.height - grid.y : grid.y + grid.height - view.barHeight - y
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    preventStealing: true
                    propagateComposedEvents: true

                    function cellAt(px, py, clamp) {
                        return TableMath.cellAt(px, py, {
                            rows: view.gridRows, cols: view.gridCols, columnWidth: view.columnUnit,
                            rowUnit: view.rowUnit, contentX: grid.contentX, contentY: grid.contentY,
                            binsBottom: view.binsBottom, stripAbove: view.binsTop ? grid.y - strip.y : 0,
                            gridHeight: grid.height, hBarHeight: view.barHeight
                        }, clamp)
                    }
                    function extendTo(px, py) {
                        if (!dragging || !dataDrag)
                            return
                        const cell = cellAt(px, py, true)
                        if (!cell || (cell.row === lastRow && cell.col === lastCol))
                            return
                        view.editor.selectCell(cell.row, cell.col, true)
                        lastRow = cell.row
                        lastCol = cell.col
                    }

                    onPressed: event => {
                        const cell = cellAt(event.x, event.y, false)
                        if (!cell || !view.hasTable) {
                            event.accepted = false
                            return
                        }
                        view.forceActiveFocus()
                        if (event.button === Qt.RightButton) {
                            dragging = false
                            if (cell.row >= 1 && cell.col >= 1) {
                                if (!view.editor.isSelected(cell.row, cell.col))
                                    view.editor.selectCell(cell.row, cell.col, false)
                                view.openCellMenu(pointer.mapToItem(view, event.x, event.y).x,
                                                  pointer.mapToItem(view, event.x, event.y).y)
                            }
                            return
                        }
                        lastRow = cell.row
                        lastCol = cell.col
                        dataDrag = cell.row >= 1 && cell.col >= 1
                        dragging = true
                        if (cell.row === 0 && cell.col === 0) {
                            view.editor.selectAll()
                        } else if (dataDrag && (event.modifiers & Qt.ControlModifier)) {
                            dataDrag = false
                            if (typeof view.editor.toggleCell === "function")
                                view.editor.toggleCell(cell.row, cell.col)
                        } else {
                            view.editor.selectCell(cell.row, cell.col, (event.modifiers & Qt.ShiftModifier) !== 0)
                        }
                    }
                    onPositionChanged: event => extendTo(event.x, event.y)
                    onReleased: dragging = false
                    onCanceled: dragging = false
                    onDoubleClicked: event => {
                        dragging = false
                        if (event.button !== Qt.LeftButton)
                            return
                        const cell = cellAt(event.x, event.y, false)
                        if (cell)
                            cellEditor.begin(cell.row, cell.col)
                    }
                    onWheel: event => { event.accepted = false }

                    Timer {
                        objectName: "tableAutoscroll"
                        interval: 40
                        repeat: true
                        running: pointer.dragging && pointer.dataDrag
                        onTriggered: {
                            const dx = TableMath.autoscrollStep(pointer.mouseX, pointer.width)
                            const dy = TableMath.autoscrollStep(pointer.mouseY, pointer.height)
                            grid.contentX = Math.max(0, Math.min(Math.max(0, grid.contentWidth - grid.width), grid.contentX + dx))
                            grid.contentY = Math.max(0, Math.min(Math.max(0, grid.contentHeight - grid.height), grid.contentY + dy))
                            pointer.extendTo(pointer.mouseX, pointer.mouseY)
                        }
                    }
                }

                ETextField {
                    id: cellEditor
                    objectName: "tableCellEditor"

                    property bool editing: false
                    property int row: -1
                    property int col: -1
                    property var target: null
                    property string targetTable: ""
                    property var flickables: []

                    visible: false
                    padding: 0
                    leftPadding: 0
                    rightPadding: 0
                    horizontalAlignment: TextInput.AlignHCenter
                    verticalAlignment: TextInput.AlignVCenter
                    font.family: Qt.application.font.family
                    font.pixelSize: view.cellFont > 0 ? view.cellFont : Theme.fontBase

                    function cancelOnScroll() {
                        if (!editing)
                            return
                        finish(false)
                        view.forceActiveFocus()
                    }
                    function begin(r, c, initial) {
                        if (!view.editor || !view.editor.isEditable(r, c))
                            return
                        row = r
                        col = c
                        target = view.editor
                        targetTable = view.editor.tableId
                        text = initial !== undefined ? initial : view.editor.cellEditText(r, c)
                        width = view.columnUnit
                        height = view.rowUnit
                        x = grid.x + c * (view.columnUnit + 1) - grid.contentX
                        if (r === 0 && view.binsOutside) {
                            y = strip.y
                            height = strip.height
                        } else {
                            y = grid.y + view.rowTop(r) - grid.contentY
                        }
                        const list = [grid]
                        for (let p = view.parent; p; p = p.parent) {
                            if (p.contentY !== undefined && p.flicking !== undefined)
                                list.push(p)
                        }
                        flickables = list
                        for (const f of list) {
                            f.contentXChanged.connect(cancelOnScroll)
                            f.contentYChanged.connect(cancelOnScroll)
                        }
                        editing = true
                        visible = true
                        forceActiveFocus()
                        if (initial !== undefined)
                            cursorPosition = text.length
                        else
                            selectAll()
                    }
                    function finish(commit) {
                        if (!editing)
                            return
                        editing = false
                        for (const f of flickables) {
                            f.contentXChanged.disconnect(cancelOnScroll)
                            f.contentYChanged.disconnect(cancelOnScroll)
                        }
                        flickables = []
                        // Only into the table the edit began on.
                        if (commit && target && target === view.editor && target.tableId === targetTable)
                            target.commitCellText(row, col, text)
                        target = null
                        visible = false
                    }

                    Keys.onReturnPressed: { finish(true); view.forceActiveFocus() }
                    Keys.onEnterPressed: { finish(true); view.forceActiveFocus() }
                    Keys.onEscapePressed: { finish(false); view.forceActiveFocus() }
                    onActiveFocusChanged: if (!activeFocus) finish(true)
                }
            }

            Text {
                textFormat: Text.PlainText
                id: xTitle
                objectName: "tableXTitle"
                readonly property string source: !view.editor ? ""
                    : view.swapAxes ? TableMath.axisTitle(view.resolve(view.editor.yLabel), view.resolve(view.editor.yUnits))
                    : TableMath.axisTitle(view.resolve(view.editor.xLabel), view.resolve(view.editor.xUnits))
                visible: source !== ""
                text: source
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
                font.bold: true
            }
        }

        Surface3DView {
            id: surfaceView
            visible: view.show3D
            editor: view.editor
            Layout.fillWidth: true
            Layout.fillHeight: true
            onActivated: view.forceActiveFocus()
            onEditRequested: view.openKind("set")
            onContextMenuRequested: (x, y) => {
                const p = surfaceView.mapToItem(view, x, y)
                view.openCellMenu(p.x, p.y)
            }
        }

        Item {
            id: gridSpacer
            visible: view.fontLimit > 0 && !view.show3D
            Layout.fillHeight: true
            Layout.fillWidth: true
        }
    }

    Loader {
        id: promptLoader
        active: false
        sourceComponent: Basic.Popup {
            id: prompt
            objectName: "tableOperationPrompt"

            property string opKind: "set"
            property string label: ""
            readonly property Item field: promptField

            parent: view
            anchors.centerIn: parent
            modal: true
            padding: Theme.padL
            onOpened: promptField.forceActiveFocus()
            background: Rectangle {
                color: Theme.cardBackground
                border.color: Theme.borderLight
                border.width: 1
                radius: Theme.radius
            }
            contentItem: Column {
                spacing: Theme.padS
                Text {
                    textFormat: Text.PlainText
                    text: prompt.label
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontBase
                }
                ETextField {
                    id: promptField
                    objectName: "tableOperationValue"
                    width: 150
                    onAccepted: view.applyPrompt()
                }
                Row {
                    spacing: Theme.padS
                    EButton { objectName: "tableOperationApply"; text: "Apply"; accent: true; onClicked: view.applyPrompt() }
                    EButton { objectName: "tableOperationCancel"; text: "Cancel"; onClicked: prompt.close() }
                }
            }
        }
    }

    component CellMenuItem: StyledMenuItem {
        implicitHeight: 25
        indicator: null
        iconText: checked ? "✓" : checkable ? "  " : ""
    }

    Loader {
        id: cellMenuLoader
        active: false
        sourceComponent: StyledMenu {
            objectName: "tableCellMenu"
            width: 310
            height: Math.min(implicitHeight, (view.Window.window ? view.Window.window.height : view.height) - 16)
            onClosed: if (!(promptLoader.item && promptLoader.item.opened)) view.forceActiveFocus()

            CellMenuItem { text: "Revert to starting value"; onTriggered: view.call("revertSelected") }
            CellMenuItem { text: "Set to (=)…"; onTriggered: view.openKind("set") }
            CellMenuItem { text: "Increment (. or >)"; onTriggered: view.increment(1, 0) }
            CellMenuItem { text: "Decrement (, or <)"; onTriggered: view.increment(-1, 0) }
            CellMenuItem { text: "Increase by (+)…"; onTriggered: view.openKind("add") }
            CellMenuItem { objectName: "tableMenuSubtract"; text: "Decrease by (-)…"; onTriggered: view.openKind("sub") }
            CellMenuItem { text: "Scale by (*)…"; onTriggered: view.openKind("scale") }
            Basic.MenuSeparator {}
            CellMenuItem { text: "Interpolate (/)"; onTriggered: view.call("interpolateSelected") }
            CellMenuItem { text: "Interpolate Horizontal (H)"; onTriggered: view.call("interpolateHorizontal") }
            CellMenuItem { text: "Interpolate Vertical (V)"; onTriggered: view.call("interpolateVertical") }
            CellMenuItem { text: "Smooth Cells (S)"; onTriggered: view.call("smoothSelected") }
            CellMenuItem { text: "Fill Up and Right (F)"; onTriggered: view.call("fillUpAndRight") }
            Basic.MenuSeparator {}
            CellMenuItem { text: "Set increment amount…"; onTriggered: view.openKind("increment") }
            CellMenuItem { text: "Set number of increments (Ctrl)…"; onTriggered: view.openKind("count") }
            CellMenuItem { text: "Set percent increment size (Shift)…"; onTriggered: view.openKind("percent") }
            CellMenuItem {
                text: "Cell Color By Value"
                checkable: true
                checked: !!view.editor && view.editor.colorByValue === true
                onTriggered: if (view.editor && view.editor.colorByValue !== undefined) view.editor.colorByValue = !view.editor.colorByValue
            }
            Basic.MenuSeparator {}
            CellMenuItem { objectName: "tableMenuCopy"; text: "Copy (Ctrl+C)"; onTriggered: view.call("copySelection") }
            CellMenuItem { text: "Paste (Ctrl+V)"; onTriggered: view.call("pasteAtCursor") }
            StyledMenu {
                title: "Paste Special"
                CellMenuItem { text: "Add"; onTriggered: view.call("pasteSpecial", "add") }
                CellMenuItem { text: "Subtract"; onTriggered: view.call("pasteSpecial", "subtract") }
                CellMenuItem { text: "Multiply"; onTriggered: view.call("pasteSpecial", "multiply") }
                CellMenuItem { text: "Increase by percent"; onTriggered: view.call("pasteSpecial", "percent") }
            }
        }
    }

    Loader {
        id: exportLoader
        active: false
        sourceComponent: EFileDialog {
            objectName: "tableExportDialog"
            fileMode: FileDialog.SaveFile
            nameFilters: ["Table files (*.table)"]
            defaultSuffix: "table"
            onChosen: chosen => {
                const file = chosen.toString()
                // A failed export has told its reason.
                if (!view.editor || typeof view.editor.exportTable !== "function")
                    App.setStatusMessage("Table export failed")
                else if (view.editor.exportTable(file))
                    App.setStatusMessage("Table exported")
            }
        }
    }
    Loader {
        id: importLoader
        active: false
        sourceComponent: EFileDialog {
            objectName: "tableImportDialog"
            fileMode: FileDialog.OpenFile
            nameFilters: ["Table files (*.table)", "All files (*)"]
            onAccepted: {
                const ok = !!view.editor && typeof view.editor.importTable === "function"
                         && view.editor.importTable(selectedFile.toString())
                App.setStatusMessage(ok ? "Table imported" : "Table import failed (dimensions must match)")
            }
        }
    }

    Loader {
        id: rebinLoader
        active: false
        sourceComponent: RebinDialog { editor: view.editor }
    }
}
