import QtQuick
import QtQuick.Layouts
import Velmora.App
import "DialogMath.js" as DialogMath

// One node of a dialog tree: a whole dialog or a nested dialogPanel. It picks the
// node's layout, splits the items into regions and gives each item a slot
// that loads the item's component. Enable states come from the dialog's
// snapshot by item path when there is one, so a change that only switches
// items on or off updates the rows in place.
Item {
    id: dialogPanel

    property var node: ({})
    property var enabledSource: null
    property bool panelEnabled: true
    property bool showTitle: true
    property bool fillMode: false
    property bool stretch: false

    readonly property bool fills: fillMode || stretch
    readonly property string layoutType: node && node.layout ? String(node.layout) : "yaxis"
    readonly property var bodyItems: node && Array.isArray(node.items) ? node.items : []
    readonly property var rowItems: bodyItems.filter(item => !DialogMath.isPanelItem(item))
    readonly property var panelItems: bodyItems.filter(item => DialogMath.isPanelItem(item))
    readonly property var selectedCardItems: layoutType === "card"
                                             ? DialogMath.selectedCardItems(bodyItems, item => dialogPanel.isEnabled(item)) : []
    // The items of the card shown, taken over only when the choice of card
    // changes: the card's rows are then made anew as a whole.
    property var shownCardItems: []
    readonly property string cardSelection: selectedCardItems.map((item, i) => item && item.path !== undefined ? String(item.path)
                                                                                                             : itemKey(item, i)).join("\n")
    readonly property var northItems: layoutType === "border" ? DialogMath.borderItems(bodyItems, "north") : []
    readonly property var southItems: layoutType === "border" ? DialogMath.borderItems(bodyItems, "south") : []
    readonly property var westItems: layoutType === "border" ? DialogMath.borderItems(bodyItems, "west") : []
    readonly property var eastItems: layoutType === "border" ? DialogMath.borderItems(bodyItems, "east") : []
    readonly property var centerItems: layoutType === "border" ? DialogMath.borderItems(bodyItems, "center") : []
    // A panel stacked in another shares its value column: the enclosing
    // panel's units and editor widths, and how far its right edge lies
    // inside the enclosing panel's, which its rows take back.
    // The width of the page that shows the panel while the panel is wider
    // (its rows scroll sideways), else 0. Tables, curves and graphs take no
    // more, so that each can be scrolled fully into sight and keeps its own
    // scrolling.
    property real visibleWidth: 0
    property real inheritedUnitsWidth: 0
    property real inheritedEditorSpan: 0
    property real valueInset: 0
    // The rows that share the value column: side by side columns each keep
    // their own.
    readonly property var columnItems: layoutType === "xaxis" ? bodyItems : DialogMath.columnItems(bodyItems)
    // The units column of the panel's value rows: 72 at 100 % or its
    // longest units.
    readonly property real unitsWidth: {
        unitsMetrics.font // measured again in a new font: a larger interface size
        return Math.max(inheritedUnitsWidth,
                        DialogMath.unitsColumnWidth(columnItems, (name, readOnly) => App.tuneFieldInfo(name, readOnly),
                                                    text => unitsMetrics.advanceWidth(text), Math.round(72 * Theme.uiScale)))
    }
    // The value column's least width: a value box or a drop-down, 160 at
    // 100 %; it grows with the interface size, as the values in it do.
    readonly property real valueBoxWidth: Math.round(160 * Theme.uiScale)
    readonly property real editorSpan: Math.max(inheritedEditorSpan,
                                                DialogMath.editorSpan(columnItems, (name, readOnly) => App.tuneFieldInfo(name, readOnly),
                                                                      Theme.pad, unitsWidth, valueBoxWidth))
    readonly property string title: resolve(node ? node.label : "")

    function resolve(text) {
        return DialogMath.resolveText(App, text, DialogMath.needsDisplay(text) ? App.displayRevision : 0)
    }
    function isEnabled(item) {
        if (!item)
            return true
        if (enabledSource && item.path !== undefined && enabledSource.enabledRevision >= 0)
            return enabledSource.isEnabled(String(item.path))
        return item.enabled !== false
    }
    function isFlexible(item) {
        return DialogMath.isFlexible(item)
    }
    function itemKey(item, index) {
        return DialogMath.itemKey(item, index)
    }
    function placeOf(item) {
        return DialogMath.placeOf(item)
    }
    function isBooleanOptions(options) {
        return DialogMath.isBooleanOptions(options)
    }

    // The rows of another card go with the column that holds them: a
    // layout that loses a row keeps its place until it is laid out again
    // and may reach it when it is gone.
    onCardSelectionChanged: {
        if (!container.item) {
            shownCardItems = selectedCardItems
            return
        }
        container.active = false
        shownCardItems = selectedCardItems
        container.active = true
    }
    Component.onCompleted: shownCardItems = selectedCardItems

    objectName: "dialogPanel:" + (node && node.name ? node.name : "")
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    // The least width at which every row keeps its caption, editor and
    // units; a host narrower than this scrolls sideways.
    Layout.minimumWidth: column.Layout.minimumWidth

    FontMetrics {
        id: unitsMetrics
        font.pixelSize: Theme.fontSmall
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        spacing: Theme.padXs

        Text {
            Layout.fillWidth: true
            visible: dialogPanel.showTitle && dialogPanel.title !== ""
            text: dialogPanel.title
            textFormat: Text.PlainText
            color: Theme.accent
            font.pixelSize: Theme.fontBase
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Loader {
            id: container

            Layout.fillWidth: true
            Layout.fillHeight: dialogPanel.fills
            Layout.minimumHeight: item && item.Layout.minimumHeight > 0 ? item.Layout.minimumHeight : 0
            Layout.minimumWidth: item && item.Layout.minimumWidth > 0 ? item.Layout.minimumWidth : 0
            sourceComponent: dialogPanel.layoutType === "indexcard" ? indexCardLayout
                           : dialogPanel.layoutType === "xaxis" ? xAxisLayout
                           : dialogPanel.layoutType === "border" ? borderLayout
                           : columnLayout
        }
    }

    Component {
        id: columnLayout
        RegionColumn {
            panel: dialogPanel
            items: dialogPanel.layoutType === "card" ? dialogPanel.shownCardItems : dialogPanel.bodyItems
        }
    }

    // Side by side columns; those that do not fit the width offered, even
    // at their least widths, wrap onto further lines below, so the panel
    // never asks for more than its widest column. Its natural size stays
    // that of one line.
    Component {
        id: xAxisLayout
        Item {
            id: xAxisRow

            // Rises when a column's least or natural width changes.
            property int revision: 0
            readonly property var leastWidths: {
                revision // read again when it rises
                const widths = []
                for (let i = 0; i < xAxisColumns.count; ++i) {
                    const column = xAxisColumns.itemAt(i)
                    widths.push(column ? column.leastWidth : 0)
                }
                return widths
            }
            readonly property real lineWidth: {
                revision // read again when it rises
                let total = 0
                for (let i = 0; i < xAxisColumns.count; ++i) {
                    const column = xAxisColumns.itemAt(i)
                    total += (i > 0 ? xAxisGrid.columnSpacing : 0) + (column ? column.implicitWidth : 0)
                }
                return total
            }

            implicitWidth: lineWidth
            implicitHeight: xAxisGrid.implicitHeight
            Layout.minimumWidth: leastWidths.length > 0 ? Math.max.apply(null, leastWidths) : 0
            Layout.minimumHeight: xAxisGrid.Layout.minimumHeight

            GridLayout {
                id: xAxisGrid

                objectName: "dialogColumns:" + (dialogPanel.node && dialogPanel.node.name ? dialogPanel.node.name : "")
                anchors.fill: parent
                columns: DialogMath.wrapColumns(xAxisRow.leastWidths, columnSpacing, xAxisRow.width)
                columnSpacing: Theme.pad
                rowSpacing: Theme.pad

                LayoutRepeater {
                    id: xAxisColumns

                    model: dialogPanel.bodyItems
                    onCountChanged: xAxisRow.revision++
                    delegate: RegionColumn {
                        required property var modelData
                        readonly property real leastWidth: Math.max(DialogMath.columnMinimumWidth(modelData, implicitWidth, Theme.uiScale),
                                                                    contentMinimumWidth)
                        panel: dialogPanel
                        items: [modelData]
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: leastWidth
                        expandHeight: true
                        onLeastWidthChanged: xAxisRow.revision++
                        onImplicitWidthChanged: xAxisRow.revision++
                        Component.onCompleted: xAxisRow.revision++
                    }
                }
            }
        }
    }

    Component {
        id: borderLayout
        ColumnLayout {
            spacing: Theme.padXs
            RegionColumn {
                panel: dialogPanel
                items: dialogPanel.northItems
                visible: items.length > 0
                expandHeight: false
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: dialogPanel.fills
                spacing: Theme.pad
                RegionColumn {
                    panel: dialogPanel
                    items: dialogPanel.westItems
                    visible: items.length > 0
                    expandWidth: false
                    expandHeight: true
                    Layout.maximumWidth: implicitWidth
                }
                RegionColumn {
                    panel: dialogPanel
                    items: dialogPanel.centerItems
                    visible: items.length > 0
                    expandHeight: true
                }
                Item {
                    Layout.fillWidth: true
                    visible: dialogPanel.centerItems.length === 0
                }
                RegionColumn {
                    panel: dialogPanel
                    items: dialogPanel.eastItems
                    visible: items.length > 0
                    expandWidth: false
                    expandHeight: true
                    Layout.maximumWidth: implicitWidth
                }
            }
            RegionColumn {
                panel: dialogPanel
                items: dialogPanel.southItems
                visible: items.length > 0
                expandHeight: false
            }
        }
    }

    Component {
        id: indexCardLayout
        IndexCardStack {
            panel: dialogPanel
        }
    }
}
