import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App
import "DatalogViewLogic.js" as Logic

// A combo box for long lists of names: its popup filters the list by a
// search text, and an owner that holds the selection (selectedIndex) keeps
// its entry shown when the list is replaced. Indexes are always positions in
// `choices`, never rows of the filtered list.
EComboBox {
    id: picker

    property var choices: []
    property int selectedIndex: -1
    property bool syncPending: false

    model: choices

    function syncSelection() {
        syncPending = false
        const wanted = Logic.wantedIndex(selectedIndex, count)
        if (wanted !== null && currentIndex !== wanted)
            currentIndex = wanted
    }
    // Several requests within one event end in one run after it. A timer of
    // the picker's own dies with it, so a picker torn down with its view
    // never runs a pending sync.
    function scheduleSync() {
        if (syncPending)
            return
        syncPending = true
        syncTimer.restart()
    }

    Timer {
        id: syncTimer
        interval: 0
        onTriggered: picker.syncSelection()
    }

    onSelectedIndexChanged: scheduleSync()
    onCountChanged: scheduleSync()
    onChoicesChanged: scheduleSync()
    onCurrentIndexChanged: {
        if (selectedIndex >= 0)
            scheduleSync()
    }
    Component.onCompleted: syncSelection()

    popup: Basic.Popup {
        id: filterPopup
        objectName: picker.objectName + ":popup"

        width: Math.max(picker.width, 280)
        height: 320
        padding: 6

        onAboutToShow: {
            y = Logic.popupY(picker.mapToItem(null, 0, 0).y, picker.height, height,
                             picker.Window.window ? picker.Window.height : 0)
            search.clear()
        }
        onOpened: search.forceActiveFocus()

        background: Rectangle {
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.borderLight
            radius: Theme.radius
        }

        contentItem: Column {
            spacing: Theme.padS

            ETextField {
                id: search
                objectName: picker.objectName + ":search"
                width: parent.width
                placeholderText: qsTr("Search channels…")
            }

            ListView {
                id: rows
                objectName: picker.objectName + ":list"
                width: parent.width
                height: parent.height - search.height - parent.spacing
                clip: true
                cacheBuffer: 0
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                model: filterPopup.visible ? Logic.filterChoices(picker.choices, search.text) : []

                Basic.ScrollBar.vertical: EScrollBar {}

                delegate: Rectangle {
                    required property var modelData

                    objectName: picker.objectName + ":option:" + modelData.index
                    width: ListView.view.width
                    height: 30
                    color: rowArea.containsMouse ? Theme.surfaceBackground : "transparent"

                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.padS
                        anchors.rightMargin: Theme.padS
                        text: parent.modelData.name
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontBase
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        // Closing the popup empties the list and ends this row.
                        onClicked: {
                            const owner = picker
                            const popup = filterPopup
                            const index = parent.modelData.index
                            owner.activated(index)
                            popup.close()
                        }
                    }
                }
            }
        }
    }
}
