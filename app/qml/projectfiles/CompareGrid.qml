import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "CompareMath.js" as CompareMath

// One compared table, curve or array of two tunes: the A or B values, the
// change or the change in percent, as cells, a 3-D surface or a curve graph.
// Unchanged cells show a dot; pointing at a position tells its A → B values.
// With a selection map the grid carries a box that asks the host to apply
// or skip its fields.
ColumnLayout {
    id: compareGrid

    property var grid: ({})
    property string aLabel: "A"
    property string bLabel: "B"
    property var selections: null
    property string mode: CompareMath.defaultMode(grid)
    property string view: CompareMath.defaultView(grid)
    property string hoverText: ""
    // Marks the cells of A that its record names as the user's own changes.
    property bool markChoices: false
    readonly property int chosenCount: markChoices && grid && grid.chosen
                                       ? grid.chosen.filter(c => c === true).length : 0

    readonly property int rows: CompareMath.intOf(grid ? grid.rows : 0)
    readonly property int cols: CompareMath.intOf(grid ? grid.cols : 0)
    readonly property bool sameShape: CompareMath.sameShape(grid)
    readonly property bool isCurve: CompareMath.isCurve(grid)
    readonly property bool canSurface: CompareMath.canSurface(grid)
    readonly property bool changeMode: CompareMath.isChangeMode(mode)
    readonly property var range: CompareMath.range(grid, mode)
    readonly property var xAxis: CompareMath.axisOf(grid, mode, "x")
    readonly property var yAxis: CompareMath.axisOf(grid, mode, "y")
    readonly property string fieldName: grid && grid.field ? grid.field : ""
    readonly property var legend: CompareMath.legendTexts(grid || ({}), mode, range)

    signal selectionToggled(var fields, bool on)

    objectName: "compareGrid:" + fieldName
    spacing: Theme.padS

    function fmt(v, d) { return CompareMath.fmt(v, d) }
    function valueAt(i) { return CompareMath.valueAt(grid, mode, i) }
    function same(i) { return CompareMath.same(grid, i) }
    function cellText(i) { return CompareMath.cellText(grid, mode, i) }
    function deltaColor(v) { return CompareMath.deltaColor(v, range, Theme.cardBackground) }
    function heat(v, lo, hi) { return App.tableEditor.heatColor(v, lo, hi) }
    function colorAt(i) {
        if (changeMode)
            return same(i) ? Theme.cardBackground : deltaColor(valueAt(i))
        return heat(valueAt(i), range.lo, range.hi)
    }
    function textOn(c) { return CompareMath.textOn(c.r, c.g, c.b) }
    function axisName(text, fallback) {
        const shown = CompareMath.displayed(App, text ? text : fallback, App.displayRevision)
        return CompareMath.axisLabel(shown) || fallback
    }
    function chosenAt(i) { return markChoices && !!grid && !!grid.chosen && grid.chosen[i] === true }
    function describe(r, c) {
        return CompareMath.describe(grid, mode, r, c, axisName(grid.xLabel, "X"), axisName(grid.yLabel, "Y"))
               + (chosenAt(r * cols + c) ? " · your change" : "")
    }
    function surfaceData() {
        const changing = changeMode
        return CompareMath.surfaceData(grid, mode, range,
                                       v => changing ? deltaColor(v) : heat(v, range.lo, range.hi))
    }

    onModeChanged: {
        surfaceSource.tableChanged()
        graph.requestPaint()
    }
    onGridChanged: {
        surfaceSource.tableChanged()
        graph.requestPaint()
    }

    // What the 3-D surface reads and calls of a table editor: the shown
    // values, no live crosshair, and no selection or change by the mouse.
    QtObject {
        id: surfaceSource

        property var model: null
        property int traceRowPosition: 0
        property int traceColPosition: 0

        signal tableChanged()
        signal colormapChanged()

        function surfaceData() { return compareGrid.surfaceData() }
        function isSelected(r, c) { return false }
        function selectCell(r, c, extend) {}
        function selectCells(indices, mode) {}
        function toggleCell(r, c) {}
        function beginDragAdjust() {}
        function dragAdjust(total) {}
    }

    // A row of boxes of which one is chosen.
    component Seg: Row {
        id: seg

        property var options: []
        property string value: ""

        signal picked(string v)

        Repeater {
            model: seg.options

            Rectangle {
                required property var modelData
                readonly property bool chosen: modelData[0] === seg.value

                width: segLabel.implicitWidth + 20
                height: Theme.controlHeight - 4
                color: chosen ? Theme.accent : Theme.surfaceBackground
                border.color: Theme.border

                Text {
                    id: segLabel
                    anchors.centerIn: parent
                    text: modelData[1]
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSmall
                    color: parent.chosen ? Theme.textOnAccent : Theme.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: seg.picked(parent.modelData[0])
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.pad

        ECheckBox {
            id: include
            objectName: "compareInclude:" + compareGrid.fieldName
            visible: compareGrid.selections !== null && compareGrid.selections !== undefined
            checked: CompareMath.includeChecked(compareGrid.grid, compareGrid.selections)
            onClicked: {
                compareGrid.selectionToggled(CompareMath.listOf(compareGrid.grid.fields), checked)
                // The click replaced the binding: follow the host's map again.
                checked = Qt.binding(() => CompareMath.includeChecked(compareGrid.grid, compareGrid.selections))
            }
            ToolTip.visible: hovered
            ToolTip.text: CompareMath.includeTip(compareGrid.grid)
        }
        Text {
            Layout.fillWidth: true
            text: CompareMath.displayed(App, compareGrid.grid.title || compareGrid.grid.field || "",
                                        compareGrid.visible ? App.displayRevision : 0)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: Theme.fontBase
            color: Theme.textPrimary
        }
        Text {
            objectName: "compareChangeCount"
            text: CompareMath.changeCountText(compareGrid.grid)
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: Theme.pad

        Seg {
            objectName: "compareMode:" + compareGrid.fieldName
            options: CompareMath.modeOptions(compareGrid.grid, compareGrid.aLabel, compareGrid.bLabel)
            value: compareGrid.mode
            onPicked: v => compareGrid.mode = v
        }
        Seg {
            visible: compareGrid.canSurface || compareGrid.isCurve
            options: CompareMath.viewOptions(compareGrid.grid)
            value: compareGrid.view
            onPicked: v => compareGrid.view = v
        }
        Row {
            height: Theme.controlHeight - 4
            spacing: 6

            Text {
                objectName: "compareLegendLow"
                anchors.verticalCenter: parent.verticalCenter
                text: compareGrid.legend.low
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Rectangle {
                objectName: "compareLegendBar"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.round(90 * Theme.uiScale)
                height: 10
                radius: 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: compareGrid.changeMode ? compareGrid.deltaColor(-1e9) : compareGrid.heat(0, 0, 1)
                    }
                    GradientStop {
                        position: 0.5
                        color: compareGrid.changeMode ? Theme.cardBackground : compareGrid.heat(0.5, 0, 1)
                    }
                    GradientStop {
                        position: 1
                        color: compareGrid.changeMode ? compareGrid.deltaColor(1e9) : compareGrid.heat(1, 0, 1)
                    }
                }
            }
            Text {
                objectName: "compareLegendHigh"
                anchors.verticalCenter: parent.verticalCenter
                text: compareGrid.legend.high
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
    }

    Text {
        objectName: "compareSizeNote"
        Layout.fillWidth: true
        visible: !compareGrid.sameShape
        text: compareGrid.aLabel + " and " + compareGrid.bLabel
              + " have different sizes, so no cell-by-cell change is shown."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }
    Text {
        objectName: "compareChosenNote"
        Layout.fillWidth: true
        visible: compareGrid.chosenCount > 0
        text: compareGrid.chosenCount + " cell(s) marked in the corner are your own changes in "
              + compareGrid.aLabel + " since the ECU was last read; the other changed cells are not."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }
    Text {
        objectName: "compareAxisNote"
        Layout.fillWidth: true
        visible: compareGrid.grid.axesDiffer === true
        text: "The axis bins differ between " + compareGrid.aLabel + " and " + compareGrid.bLabel
              + ". Cells are compared by position."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontSmall
        color: Theme.warning
    }

    // The changed axes the grid's box writes with its values, both sides'
    // numbers, and the other tables and curves that show the same field.
    LayoutRepeater {
        model: CompareMath.axesOf(compareGrid.grid)

        ColumnLayout {
            id: axisBlock
            required property var modelData
            readonly property var sharedTitles: CompareMath.listOf(modelData.sharedWith).map(
                t => CompareMath.displayed(App, t, compareGrid.visible ? App.displayRevision : 0))

            objectName: "compareAxis:" + modelData.field
            Layout.fillWidth: true
            spacing: 1

            Text {
                objectName: "compareAxisHeading"
                Layout.fillWidth: true
                text: CompareMath.axisHeading(axisBlock.modelData,
                                              compareGrid.axisName(axisBlock.modelData.label,
                                                                   axisBlock.modelData.axis === "y" ? "Y" : "X"),
                                              compareGrid.selections)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.fontSmall
                font.bold: true
                color: Theme.textPrimary
            }
            Text {
                objectName: "compareAxisA"
                Layout.fillWidth: true
                text: CompareMath.axisNumbers(compareGrid.aLabel, axisBlock.modelData.a, axisBlock.modelData.digits,
                                              axisBlock.modelData.units)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Text {
                objectName: "compareAxisB"
                Layout.fillWidth: true
                text: CompareMath.axisNumbers(compareGrid.bLabel, axisBlock.modelData.b, axisBlock.modelData.digits,
                                              axisBlock.modelData.units)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textPrimary
            }
            Text {
                objectName: "compareAxisShared"
                Layout.fillWidth: true
                visible: text.length > 0
                text: CompareMath.axisShared(axisBlock.sharedTitles)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.warning
            }
        }
    }

    Flickable {
        id: table
        objectName: "compareTable"
        // A scroll bar takes its own room beside the cells, so it never lies
        // over the axis labels of the last row or column.
        // The label column and the cells share the width, 54 px each at
        // most and 40 at least at 100 % (a table of 16 columns fits a card
        // of 1280 x 800 whole; a wider one scrolls), and never narrower nor
        // lower than the widest of their texts at the interface size, so
        // that no label or value runs into the next.
        readonly property real widestText: {
            cellMetrics.font // measured again in a new font
            if (!visible)
                return 0
            let widest = 0
            for (let c = 0; c < compareGrid.cols; ++c)
                widest = Math.max(widest, cellMetrics.advanceWidth(CompareMath.columnLabel(compareGrid.grid, compareGrid.mode, c)))
            for (let r = 0; r < compareGrid.rows; ++r)
                widest = Math.max(widest, cellMetrics.advanceWidth(CompareMath.rowLabel(compareGrid.grid, compareGrid.mode, r)) + 4)
            for (let i = 0; i < compareGrid.rows * compareGrid.cols; ++i)
                widest = Math.max(widest, cellMetrics.advanceWidth(compareGrid.cellText(i)))
            return widest
        }
        readonly property real leastCellWidth: Math.max(Math.round(40 * Theme.uiScale), Math.ceil(widestText) + 6)
        readonly property real cellWidth: Math.max(leastCellWidth, Math.min(Math.round(54 * Theme.uiScale),
                                                                             Math.floor((width - compareGrid.cols) / (compareGrid.cols + 1))))
        readonly property real cellHeight: Math.max(22, Math.ceil(cellMetrics.height) + 4)
        readonly property bool overflowsX: contentWidth > width
        readonly property bool overflowsY: contentHeight + bottomMargin > height
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight + bottomMargin, 520)
        visible: compareGrid.view === "table"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: cells.implicitWidth
        contentHeight: cells.implicitHeight
        bottomMargin: overflowsX ? hBar.height : 0
        rightMargin: overflowsY ? vBar.width : 0
        ScrollBar.horizontal: EScrollBar { id: hBar }
        ScrollBar.vertical: EScrollBar { id: vBar }

        FontMetrics {
            id: cellMetrics
            font.pixelSize: Theme.fontSmall
        }

        Column {
            id: cells
            spacing: 1

            Repeater {
                model: table.visible ? compareGrid.rows : 0

                Row {
                    id: tableRow
                    required property int index
                    // The grid's own way up: the last data row on top.
                    readonly property int dataRow: TableOrder.tableRow(index, compareGrid.rows, TableOrder.lastRowOnTop)
                    spacing: 1

                    Text {
                        width: table.cellWidth
                        height: table.cellHeight
                        rightPadding: 4
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        text: CompareMath.rowLabel(compareGrid.grid, compareGrid.mode, tableRow.dataRow)
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textSecondary
                    }
                    Repeater {
                        model: compareGrid.cols

                        Rectangle {
                            id: cell
                            required property int index
                            readonly property int position: tableRow.dataRow * compareGrid.cols + index
                            readonly property bool unchanged: compareGrid.changeMode && compareGrid.same(position)

                            objectName: "compareCell:" + tableRow.dataRow + ":" + index
                            width: table.cellWidth
                            height: table.cellHeight
                            color: compareGrid.colorAt(position)

                            Rectangle {
                                objectName: "compareChosen:" + tableRow.dataRow + ":" + cell.index
                                visible: compareGrid.chosenAt(cell.position)
                                anchors.top: parent.top
                                anchors.left: parent.left
                                width: 6
                                height: 6
                                color: Theme.accent
                            }
                            Text {
                                anchors.centerIn: parent
                                text: compareGrid.cellText(cell.position)
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontSmall
                                color: cell.unchanged ? Theme.textMuted : compareGrid.textOn(cell.color)
                            }
                            MouseArea {
                                anchors.fill: parent
                                hoverEnabled: true
                                onEntered: compareGrid.hoverText = compareGrid.describe(tableRow.dataRow, cell.index)
                            }
                        }
                    }
                }
            }
            Row {
                spacing: 1

                Item {
                    width: table.cellWidth
                    height: table.cellHeight
                }
                Repeater {
                    model: table.visible ? compareGrid.cols : 0

                    Text {
                        required property int index
                        objectName: "compareColumnLabel:" + index
                        width: table.cellWidth
                        height: table.cellHeight
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: CompareMath.columnLabel(compareGrid.grid, compareGrid.mode, index)
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }

    Loader {
        objectName: "compareSurface"
        Layout.fillWidth: true
        Layout.preferredHeight: 420
        active: compareGrid.view === "3d" && compareGrid.canSurface
        visible: active

        sourceComponent: Surface3DView {
            editor: surfaceSource
            hint: "right-drag to rotate · wheel to zoom"
        }
    }

    Canvas {
        id: graph
        // The graph's labels are as large as the interface's small texts.
        readonly property int labelPixelSize: Theme.fontSmall

        objectName: "compareGraph"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.round(240 * Theme.uiScale)
        visible: compareGrid.view === "graph"

        onVisibleChanged: requestPaint()
        onWidthChanged: requestPaint()
        onLabelPixelSizeChanged: requestPaint()

        // The x labels as painted: text, centre and width.
        function xLabels() {
            labelMetrics.font // measured again in a new font
            return CompareMath.graphXLabels(compareGrid.grid, compareGrid.mode, width, labelPixelSize,
                                            text => labelMetrics.advanceWidth(text))
        }

        FontMetrics {
            id: labelMetrics
            font.family: "sans-serif"
            font.pixelSize: graph.labelPixelSize
        }
        onPaint: {
            if (!visible)
                return
            CompareMath.paintGraph(getContext("2d"), width, height, compareGrid.grid, compareGrid.mode,
                                   compareGrid.range, {
                                       background: Theme.appBackground,
                                       border: Theme.border,
                                       secondary: Theme.textSecondary,
                                       accent: Theme.accent
                                   }, labelPixelSize)
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: mouse => {
                const n = compareGrid.cols
                if (n < 1)
                    return
                compareGrid.hoverText = compareGrid.describe(0, CompareMath.hoverIndex(mouse.x, graph.width, n, graph.labelPixelSize))
            }
        }
    }

    Text {
        objectName: "compareHint"
        Layout.fillWidth: true
        visible: compareGrid.view !== "3d"
        text: CompareMath.hintText(compareGrid.grid, compareGrid.view, compareGrid.hoverText,
                                   compareGrid.aLabel, compareGrid.bLabel)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }
}
