import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "PluginNodeLogic.js" as Logic

// The list, table and tree of a plug-in panel: one row per line of the
// node's data, a filter over long lists, sortable table columns and
// collapsible tree branches. Filter, sort and collapsed rows are local; the
// selected row is the node's value, and a pick goes out through `picked`.
ColumnLayout {
    id: dataList

    required property var node
    required property var panel
    readonly property var p: node.props
    readonly property int type: node.type
    readonly property real scale: Theme.uiScale

    property bool ascending: true
    property int sortColumn: -1
    property string filter: ""
    property var collapsed: ({})

    readonly property var rows: Logic.rowsOf(p.data, type === 22)
    readonly property var columns: Logic.columnsOf(p.options, p.title, p.columnLayout)
    readonly property real weightSum: columns.reduce((sum, c) => sum + c.weight, 0)
    readonly property var shown: Logic.shownRows(rows, type, filter, sortColumn, ascending, collapsed)
    // Room kept on the right for the list's scroll bar while it shows, so
    // that it never covers the last column.
    readonly property real barRoom: listBar.visible ? listBar.width : 0

    signal picked(int original)
    signal focused()

    spacing: Theme.padS

    function takeFocus() {
        list.forceActiveFocus(Qt.OtherFocusReason)
    }

    // The width each table column needs to show its heading (with the sort
    // arrow) and its cells whole; the cells of the first 2000 rows count.
    readonly property var needs: {
        if (type !== 21)
            return []
        headingMetrics.font // measured again in a new font
        cellMetrics.font
        const found = columns.map(c => headingMetrics.advanceWidth(c.heading + " ↓"))
        const n = Math.min(rows.length, 2000)
        for (let r = 0; r < n; ++r) {
            const cells = rows[r].cells || []
            for (let i = 0; i < found.length && i < cells.length; ++i)
                found[i] = Math.max(found[i], cellMetrics.advanceWidth(String(cells[i])))
        }
        return found.map(w => Math.ceil(w) + 2)
    }
    readonly property real needed: needs.reduce((sum, w) => sum + w, 0) + Theme.pad * Math.max(0, columns.length - 1)
    // The width of a table's rows: the list's, or wider where the columns
    // need more, the list then scrolling sideways.
    readonly property real rowWidth: type === 21 ? Math.max(list.width, needed + 2 * Theme.pad + barRoom) : list.width

    FontMetrics { id: headingMetrics; font.pixelSize: Theme.fontSmall }
    FontMetrics { id: cellMetrics; font.pixelSize: Theme.fontBase }

    // Columns share the width by their weights, Theme.pad apart, while each
    // share shows its column whole; else each column has what it needs and
    // the room left over is shared by the weights.
    function columnWidth(index, total) {
        const room = total - Theme.pad * (columns.length - 1)
        const share = room * columns[index].weight / weightSum
        if (needs.length !== columns.length || columns.every((c, i) => room * c.weight / weightSum >= needs[i]))
            return share
        const spare = Math.max(0, total - needed)
        return needs[index] + spare * columns[index].weight / weightSum
    }
    function columnLeft(index, total) {
        let left = 0
        for (let i = 0; i < index; ++i)
            left += columnWidth(i, total) + Theme.pad
        return left
    }

    function toggle(row) {
        if (type !== 22 || !row.branch)
            return
        const next = Object.assign({}, collapsed)
        next[row.original] = !next[row.original]
        collapsed = next
    }

    function step(delta) {
        let at = -1
        for (let i = 0; i < shown.length; ++i) {
            if (shown[i].original === p.value)
                at = i
        }
        const target = Math.max(0, Math.min(shown.length - 1, at + delta))
        if (target < 0 || target >= shown.length)
            return
        picked(shown[target].original)
        list.positionViewAtIndex(target, ListView.Contain)
    }

    ETextField {
        objectName: "pluginListFilter:" + dataList.node.id
        Layout.fillWidth: true
        visible: dataList.rows.length > 8 || dataList.filter !== ""
        placeholderText: dataList.p.title !== "" ? qsTr("Filter ") + dataList.p.title : qsTr("Filter")
        onTextEdited: dataList.filter = text
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: dataList.type === 21
        spacing: 0

        // The headings move sideways with the rows below them.
        Item {
            Layout.fillWidth: true
            implicitHeight: Theme.controlHeight
            clip: true

        Item {
            id: headings

            x: Theme.pad - list.contentX
            width: dataList.rowWidth - 2 * Theme.pad - dataList.barRoom
            height: Theme.controlHeight

            Repeater {
                model: dataList.columns

                AbstractButton {
                    id: heading

                    required property var modelData
                    required property int index

                    x: dataList.columnLeft(index, headings.width)
                    width: dataList.columnWidth(index, headings.width)
                    height: Theme.controlHeight
                    hoverEnabled: true
                    onClicked: {
                        if (dataList.sortColumn === index)
                            dataList.ascending = !dataList.ascending
                        else
                            dataList.sortColumn = index
                    }
                    contentItem: Text {
                        text: heading.modelData.heading
                              + (dataList.sortColumn === heading.index ? (dataList.ascending ? " ↑" : " ↓") : "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: heading.modelData.align
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Theme.fontSmall
                        color: heading.hovered || dataList.sortColumn === heading.index ? Theme.textPrimary
                                                                                         : Theme.textSecondary
                    }
                    background: null
                }
            }
        }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }
    }

    ListView {
        id: list

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 120 * dataList.scale
        Layout.preferredHeight: 150 * dataList.scale
        clip: true
        model: dataList.shown
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        contentWidth: dataList.rowWidth
        flickableDirection: dataList.rowWidth > width + 0.5 ? Flickable.HorizontalAndVerticalFlick : Flickable.VerticalFlick
        ScrollBar.vertical: EScrollBar { id: listBar }
        ScrollBar.horizontal: EScrollBar { visible: dataList.rowWidth > list.width + 0.5 }
        onActiveFocusChanged: if (activeFocus) dataList.focused()

        Keys.onDownPressed: dataList.step(1)
        Keys.onUpPressed: dataList.step(-1)
        Keys.onLeftPressed: dataList.toggleCurrent()
        Keys.onRightPressed: dataList.toggleCurrent()

        Rectangle {
            anchors.fill: parent
            z: -1
            color: "transparent"
            border.color: Theme.border
            radius: Theme.radius
        }

        delegate: Rectangle {
            id: rowItem

            required property var modelData
            readonly property bool current: modelData.original === dataList.p.value

            objectName: "pluginListRow:" + dataList.node.id + ":" + modelData.original
            width: dataList.rowWidth
            height: Theme.controlHeight
            color: current ? Theme.surfaceBackground : "transparent"
            border.color: current && list.activeFocus ? Theme.accent : "transparent"

            Row {
                anchors.fill: parent
                anchors.leftMargin: Theme.pad
                anchors.rightMargin: Theme.pad + dataList.barRoom
                spacing: Theme.pad
                visible: dataList.type === 21

                Repeater {
                    model: dataList.type === 21 ? dataList.columns : []

                    Text {
                        required property var modelData
                        required property int index

                        width: dataList.columnWidth(index, parent.width)
                        height: parent.height
                        text: index < rowItem.modelData.cells.length ? rowItem.modelData.cells[index] : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: modelData.align
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontBase
                    }
                }
            }
            Text {
                id: lineText
                // An elided line holds its whole text in its tool tip.
                readonly property string wholeTextTip: truncated ? text : ""

                anchors.fill: parent
                anchors.leftMargin: Theme.pad + (dataList.type === 22 ? rowItem.modelData.depth * 16 * dataList.scale : 0)
                anchors.rightMargin: Theme.pad + dataList.barRoom
                visible: dataList.type !== 21
                text: dataList.type !== 22 ? rowItem.modelData.text
                      : (rowItem.modelData.branch ? (dataList.collapsed[rowItem.modelData.original] ? "▸ " : "▾ ")
                                                  : "  ") + rowItem.modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
                ToolTip.visible: wholeTextTip !== "" && lineHover.hovered
                ToolTip.text: wholeTextTip

                HoverHandler { id: lineHover }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (!list.activeFocus)
                        list.forceActiveFocus(Qt.MouseFocusReason)
                    dataList.picked(rowItem.modelData.original)
                    dataList.toggle(rowItem.modelData)
                }
            }
        }
    }

    function toggleCurrent() {
        for (const row of shown) {
            if (row.original === p.value)
                toggle(row)
        }
    }
}
