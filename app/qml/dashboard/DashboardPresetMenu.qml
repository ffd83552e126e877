import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App

// A submenu of gauge or indicator presets. A long list scrolls inside a menu
// of at most 480 pixels (and never taller than the window) instead of growing
// past the window; the rows have no moving highlight, and keyboard
// navigation keeps the current row in sight.
StyledMenu {
    id: menu

    property real windowHeight: 0
    // Entries still to make, each {text, fullCaption, objectName, action}:
    // they are made when the submenu first shows, so that a menu of hundreds
    // of presets opens at once.
    property var pending: []
    property Component entryComponent: null

    height: Math.min(implicitHeight, 480, Math.max(100, windowHeight - 20))

    contentItem: ListView {
        id: rows
        implicitHeight: contentHeight
        model: menu.contentModel
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        highlightFollowsCurrentItem: false
        currentIndex: -1
        // The menu moves its own current row with Up and Down; Home and End
        // go to the first and the last row of a long list.
        keyNavigationEnabled: false
        Keys.onPressed: event => {
            if (menu.count === 0 || (event.key !== Qt.Key_Home && event.key !== Qt.Key_End))
                return
            menu.currentIndex = event.key === Qt.Key_Home ? 0 : menu.count - 1
            event.accepted = true
        }
        Basic.ScrollBar.vertical: EScrollBar {
            policy: rows.contentHeight > rows.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
        }
    }

    onCurrentIndexChanged: Qt.callLater(reveal)
    onAboutToShow: makePending()
    onOpened: rows.forceActiveFocus()

    function makePending() {
        const entries = pending
        pending = []
        for (const entry of entries) {
            const item = entryComponent.createObject(contentItem, {text: entry.text, fullCaption: entry.fullCaption,
                                                                  objectName: entry.objectName})
            item.triggered.connect(entry.action)
            addItem(item)
        }
    }

    function reveal() {
        rows.currentIndex = currentIndex
        if (currentIndex >= 0)
            rows.positionViewAtIndex(currentIndex, ListView.Contain)
    }
}
