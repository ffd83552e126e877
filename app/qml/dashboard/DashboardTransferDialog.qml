import QtQuick
import QtQuick.Controls

// Stand-in for the transfer dialog: its two entry points.
Popup {
    property bool importing: true
    property bool tabOnly: false

    function openForImport(value) {
        tabOnly = false
        importing = value
        open()
    }
    function openForTab(value, pageIndex) {
        openForImport(value)
        tabOnly = true
        if (value)
            App.dashboard.activePageIndex = pageIndex
    }

    objectName: "dashboardTransferDialog"
    modal: true
}
