import QtQuick
import QtQuick.Controls

// Stand-in for the widget list dialog: opens only for list widgets.
Popup {
    property string widgetId

    function openFor(id) {
        const type = Number(App.dashboard.widgetById(id).widgetType)
        if (type !== 7 && type !== 8)
            return
        widgetId = id
        open()
    }

    objectName: "widgetListDialog"
    modal: true
}
