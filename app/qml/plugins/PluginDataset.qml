import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "PluginPlot.js" as PluginPlot

// A small grid of numbers that belongs to a plug-in: cells to edit, undo and
// redo, copy and paste; every accepted change goes to the plug-in as the
// node's new value. A curve adds a line plot, a surface the 3-D view.
// History moves only once the host has accepted the publish, so a refused
// undo or redo keeps its entry.
ColumnLayout {
    id: dataset

    required property var node
    required property var panel
    readonly property var p: node.props
    readonly property real scale: Theme.uiScale
    readonly property int columns: Math.max(1, p.columns)

    property var cells: []
    property int selected: 0
    property string error: ""
    property var undo: []
    property var redo: []
    property bool publishing: false

    spacing: Theme.pad

    function decode(text) {
        const lines = String(text).trim().split("\n")
        const list = []
        for (const line of lines) {
            for (const cell of line.split("\t")) {
                const number = Number(cell)
                if (cell.trim() === "" || !isFinite(number))
                    return []
                list.push(number)
            }
        }
        return list.length > 512 ? [] : list
    }

    function formatted(index) {
        return Number(cells[index]).toFixed(Math.max(0, p.decimals))
    }

    function encode(list) {
        const rows = []
        for (let i = 0; i < list.length; i += columns)
            rows.push(list.slice(i, i + columns).join("\t"))
        return rows.join("\n")
    }

    // Hands a new grid to the plug-in; true when the host accepted it.
    function publish(list, remember) {
        if (p.readOnly)
            return false
        if (list.some(v => !isFinite(v) || v < p.minimum || v > p.maximum)) {
            error = qsTr("Value outside the configured range")
            return false
        }
        const text = encode(list)
        if (text.length > 4096) {
            error = qsTr("Dataset is too large")
            return false
        }
        const previous = encode(cells)
        publishing = true
        const accepted = PluginUi.input(panel, node.id, 3, text)
        publishing = false
        if (!accepted)
            return false
        if (remember) {
            undo = undo.concat([previous]).slice(-100)
            redo = []
        }
        cells = list
        error = ""
        plot.requestPaint()
        return true
    }

    function restore(back) {
        const source = back ? undo : redo
        if (source.length === 0)
            return
        const text = source[source.length - 1]
        const current = encode(cells)
        if (!publish(decode(text), false))
            return
        if (back) {
            undo = undo.slice(0, -1)
            redo = redo.concat([current])
        } else {
            redo = redo.slice(0, -1)
            undo = undo.concat([current])
        }
    }

    function paste() {
        const numbers = decode(PluginTune.pasteText())
        if (numbers.length === 0 || selected + numbers.length > cells.length) {
            error = qsTr("Clipboard dimensions or numbers are invalid")
            return
        }
        const next = cells.slice()
        for (let i = 0; i < numbers.length; ++i)
            next[selected + i] = numbers[i]
        publish(next, true)
    }

    function copy() {
        PluginTune.copyText(encode(cells))
    }

    function shortcut(event) {
        if (!(event.modifiers & Qt.ControlModifier))
            return
        if (event.key === Qt.Key_Z)
            restore(true)
        else if (event.key === Qt.Key_Y)
            restore(false)
        else if (event.key === Qt.Key_V)
            paste()
        else if (event.key === Qt.Key_C)
            copy()
        else
            return
        event.accepted = true
    }

    Component.onCompleted: cells = decode(p.value !== "" ? p.value : p.data)

    Connections {
        target: dataset.node
        function onChanged() {
            if (dataset.publishing)
                return
            const next = dataset.decode(dataset.p.value !== "" ? dataset.p.value : dataset.p.data)
            if (dataset.encode(next) === dataset.encode(dataset.cells))
                return
            dataset.cells = next
            dataset.undo = []
            dataset.redo = []
            plot.requestPaint()
        }
    }

    Text {
        text: qsTr("Plugin dataset · ") + dataset.p.units
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    Text {
        Layout.fillWidth: true
        visible: dataset.cells.length === 0
        text: qsTr("No preview data yet. Select a tune or refresh the plugin data.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    Canvas {
        id: plot

        Layout.fillWidth: true
        Layout.preferredHeight: 160 * dataset.scale
        visible: dataset.node.type === 27
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Connections {
            target: Theme
            function onThemeChanged() {
                plot.requestPaint()
            }
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            ctx.fillStyle = Theme.surfaceBackground
            ctx.fillRect(0, 0, width, height)
            PluginPlot.polyline(ctx, dataset.cells, width, height, 8, 0.000001, 2, Theme.accent)
        }
    }

    // The editor the 3-D surface draws from: the grid as a surface, a new
    // surface with every change of the numbers or of the selected cell. A
    // click on a point selects its cell; a drag does not change numbers
    // (they are edited in the cells).
    QtObject {
        id: surfaceAdapter

        readonly property var model: null
        signal tableChanged()
        signal undoChanged()
        signal colormapChanged()
        signal selectionChanged()

        function indexOf(row, col) {
            return (row - 1) * dataset.columns + (col - 1)
        }
        // The axes are the column and row numbers, counted from 1.
        function surfaceData() {
            const cells = dataset.cells
            const rows = Math.floor(cells.length / dataset.columns)
            const count = n => Array.from({length: n}, (_, i) => i + 1)
            return {rows: rows, cols: dataset.columns, z: cells,
                    zMin: cells.length ? Math.min.apply(null, cells) : 0,
                    zMax: cells.length ? Math.max.apply(null, cells) : 0, selected: [dataset.selected],
                    x: count(dataset.columns), y: count(rows), xDigits: 0, yDigits: 0,
                    zDigits: Math.max(0, dataset.p.decimals), xLabel: qsTr("Column"), yLabel: qsTr("Row"),
                    labels: cells.map((_, i) => dataset.formatted(i)), cursor: dataset.selected}
        }
        function isSelected(row, col) {
            return indexOf(row, col) === dataset.selected
        }
        function selectCell(row, col, extend) {
            const index = indexOf(row, col)
            if (index >= 0 && index < dataset.cells.length)
                dataset.selected = index
        }
        function toggleCell(row, col) {
            selectCell(row, col, false)
        }
        function selectCells(indices, mode) {
            if (indices.length > 0 && indices[0] >= 0 && indices[0] < dataset.cells.length)
                dataset.selected = indices[0]
        }
        function beginDragAdjust() {}
        function dragAdjust(total) {}
    }

    onCellsChanged: surfaceAdapter.tableChanged()
    onSelectedChanged: surfaceAdapter.selectionChanged()

    Loader {
        Layout.fillWidth: true
        Layout.preferredHeight: 180 * dataset.scale
        active: dataset.node.type === 28
        visible: active
        sourceComponent: Surface3DView {
            objectName: "pluginDatasetSurface:" + dataset.node.id
            editor: surfaceAdapter
            hint: qsTr("click a point to select its cell · right-drag to rotate · wheel to zoom")
        }
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true

        GridLayout {
            columns: dataset.columns
            columnSpacing: 1
            rowSpacing: 1

            LayoutRepeater {
                model: dataset.cells.length

                ETextField {
                    required property int index

                    objectName: "pluginDataset:" + dataset.node.id + ":" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 80 * dataset.scale
                    text: dataset.formatted(index)
                    readOnly: dataset.p.readOnly
                    onActiveFocusChanged: if (activeFocus) dataset.selected = index
                    onAccepted: {
                        if (text.trim() === "") {
                            dataset.error = qsTr("Enter a number")
                            return
                        }
                        const next = dataset.cells.slice()
                        next[index] = Number(text)
                        dataset.publish(next, true)
                        focus = false
                    }
                    Keys.onEscapePressed: {
                        text = Qt.binding(() => dataset.formatted(index))
                        focus = false
                    }
                    // Undo and redo of the grid are its own, not the window's.
                    Keys.onShortcutOverride: event => event.accepted = (event.modifiers & Qt.ControlModifier) !== 0
                                                                       && (event.key === Qt.Key_Z || event.key === Qt.Key_Y)
                    Keys.onPressed: event => dataset.shortcut(event)
                }
            }
        }
    }

    RowLayout {
        spacing: Theme.pad

        EButton {
            objectName: "pluginDatasetUndo:" + dataset.node.id
            text: qsTr("Undo")
            enabled: dataset.undo.length > 0
            onClicked: dataset.restore(true)
        }
        EButton {
            objectName: "pluginDatasetRedo:" + dataset.node.id
            text: qsTr("Redo")
            enabled: dataset.redo.length > 0
            onClicked: dataset.restore(false)
        }
        EButton {
            text: qsTr("Copy")
            onClicked: dataset.copy()
        }
        EButton {
            objectName: "pluginDatasetPaste:" + dataset.node.id
            text: qsTr("Paste at selection")
            enabled: !dataset.p.readOnly
            onClicked: dataset.paste()
        }
        Text {
            objectName: "pluginDatasetError:" + dataset.node.id
            Layout.fillWidth: true
            text: dataset.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Theme.fontBase
        }
    }
}
