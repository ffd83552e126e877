import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// One region of a dialog panel: a column of item slots. Flexible items
// (tables, curves, panels …) share the spare height when the panel fills its
// host; only the outermost panel of a filling dialog scrolls, each region by
// itself.
Item {
    id: region

    property Item panel: null
    property var items: []
    property bool expandWidth: true
    property bool expandHeight: panel ? panel.fills : false

    readonly property bool scrolls: expandHeight && !!panel && panel.fillMode
    // The widest least width of its slots: no row is squeezed below it.
    readonly property real contentMinimumWidth: column.Layout.minimumWidth
    readonly property bool anyFlexible: items.some(item => panel && panel.isFlexible(item))

    // The column's minimum: the slots' minimum heights and the spacing.
    function minimumColumnHeight() {
        let total = 0
        let shown = 0
        for (let i = 0; i < slots.count; ++i) {
            const slot = slots.itemAt(i)
            if (!slot)
                continue
            total += Math.max(0, slot.Layout.minimumHeight)
            ++shown
        }
        return total + Math.max(0, shown - 1) * column.spacing
    }

    // The column's minimum as last measured. It is measured after the
    // change that moved it, not while the column is laid out: a slot's
    // least height can follow the height the column gives it (a nested
    // panel that fills), and reading it inside the column's own height
    // would loop.
    property real columnMinimum: 0
    function measureLater() {
        Qt.callLater(region.measureMinimum)
    }
    function measureMinimum() {
        const minimum = minimumColumnHeight()
        if (minimum !== columnMinimum)
            columnMinimum = minimum
    }
    Connections {
        target: Theme
        function onMetricsChanged() { region.measureLater() }
    }

    objectName: "dialogRegion:" + (panel && panel.node && panel.node.name ? panel.node.name : "")
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Layout.fillWidth: expandWidth
    Layout.fillHeight: expandHeight
    Layout.preferredWidth: implicitWidth
    Layout.minimumWidth: contentMinimumWidth
    Layout.alignment: Qt.AlignTop

    Flickable {
        id: flick

        anchors.fill: parent
        clip: true
        interactive: region.scrolls
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column.height
        Basic.ScrollBar.vertical: Basic.ScrollBar {
            policy: region.scrolls ? Basic.ScrollBar.AsNeeded : Basic.ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: column

            width: region.width
            height: region.expandHeight ? Math.max(region.columnMinimum, region.height) : implicitHeight
            spacing: Theme.padXs

            LayoutRepeater {
                id: slots

                model: region.items
                delegate: ItemRenderer {
                    panel: region.panel
                    Layout.onMinimumHeightChanged: region.measureLater()
                }
                onItemAdded: region.measureLater()
                onItemRemoved: region.measureLater()
            }

            Item {
                Layout.fillHeight: true
                visible: region.expandHeight && !region.anyFlexible
            }
        }
    }
}
