import QtQuick
import QtQuick.Controls

// Stand-in for the page dialog: opens only for an existing page.
Popup {
    property var draft: ({})

    function openFor(index) {
        const page = App.dashboard.pageProperties(index)
        if (page.id === undefined)
            return
        draft = page
        open()
    }

    objectName: "dashboardPageDialog"
    modal: true
}
