import QtQuick
import QtQuick.Controls

// Stand-in for the widget properties dialog: its entry point and signal.
Popup {
    property string widgetId

    signal selectListRequested(string id)

    function openFor(id) {
        widgetId = id
        open()
    }

    objectName: "widgetPropertiesDialog"
    modal: true
}
