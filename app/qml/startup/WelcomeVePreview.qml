import QtQuick
import QtQuick.Layouts
import Velmora.App

// A small heat map of a VE table: the highest load bin at the top, the
// lowest RPM at the left, coloured by the table editor's colour map.
ColumnLayout {
    id: preview

    // {values, columns, rows, min, max}, or undefined
    property var table
    property string projectName
    property bool compact: false

    readonly property int cols: table ? table.columns.length : 0
    readonly property int rows: table ? table.rows.length : 0
    readonly property int cellWidth: cols > 0 ? Math.floor((width - (cols - 1)) / cols) : 0
    readonly property real cellHeight: Math.max(6, Math.min(cellWidth, (compact ? 120 : 200) / Math.max(1, rows)))

    spacing: 6

    // The preview's own way up: the highest load bin (the last row) on top.
    function cellValue(k) {
        return table.values[TableOrder.valueIndex(Math.floor(k / cols), k % cols, rows, cols, TableOrder.lastRowOnTop)]
    }

    function cellColor(value) {
        // Reading the colour map names ties every cell to a change of map.
        App.tableEditor.colormapNames
        return App.tableEditor.heatColor(value, table.min, table.max)
    }

    Text {
        Layout.fillWidth: true
        text: preview.projectName + " VE table"
        textFormat: Text.PlainText
        color: Theme.textMuted
        font.pixelSize: Theme.fontSmall
        elide: Text.ElideRight
    }

    Grid {
        objectName: "welcomeVeGrid"
        columns: Math.max(1, preview.cols)
        spacing: 1

        Repeater {
            model: preview.cols * preview.rows

            Rectangle {
                objectName: "veCell:" + index
                readonly property real value: preview.cellValue(index)
                width: preview.cellWidth
                height: preview.cellHeight
                color: preview.cellColor(value)
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "welcomeVeRange"
        visible: preview.table !== undefined
        text: preview.table ? Math.round(preview.table.columns[0]) + "–" + Math.round(preview.table.columns[preview.cols - 1])
                              + " rpm · load " + Math.round(preview.table.rows[0]) + "–"
                              + Math.round(preview.table.rows[preview.rows - 1]) : ""
        color: Theme.textMuted
        font.pixelSize: Theme.fontSmall
    }
}
