import QtQuick
import QtQuick.Layouts
import Velmora.App

// A gauge the dialog declares, drawn where the dialog places it: the
// dashboard's dial of that gauge of the definition (its range, limits,
// digits, title and units), square, at the start of its row. Without a
// dashboard that knows the gauge it falls back to the gauge row's title and
// value.
Item {
    id: box

    property var itemData: ({})
    property Item panel: null

    readonly property string gaugeName: itemData && itemData.gauge ? String(itemData.gauge) : ""
    readonly property var record: gaugeName !== "" && App.dashboard && typeof App.dashboard.iniGaugeWidget === "function"
                                  ? App.dashboard.iniGaugeWidget(gaugeName) : ({})
    readonly property bool dial: !!record && record.id !== undefined
    // The dial's side; the dashboard draws its gauges at 200 units.
    readonly property real side: 168

    objectName: "dialogGauge:" + gaugeName
    implicitWidth: dial ? side : (content.item ? content.item.implicitWidth : 0)
    implicitHeight: dial ? side : (content.item ? content.item.implicitHeight : 0)
    Layout.minimumWidth: dial ? side : (content.item ? content.item.Layout.minimumWidth : 0)

    Loader {
        id: content

        width: box.dial ? box.side : box.width
        height: box.dial ? box.side : box.height
        sourceComponent: box.dial ? dialComponent : rowComponent
    }

    Component {
        id: dialComponent
        DashboardWidgetItem {
            widgetData: box.record
            scaleFactor: box.side / 200
            editMode: false
        }
    }
    Component {
        id: rowComponent
        GaugeRow {
            itemData: box.itemData
            panel: box.panel
        }
    }
}
