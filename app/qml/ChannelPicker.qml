import QtQuick

// Stand-in until the channel picker with its search popup is built: the
// styled combo box over `choices`, showing the owner's `selectedIndex`.
EComboBox {
    property var choices: []
    property int selectedIndex: -1

    function syncSelection() {
        if (selectedIndex < 0)
            return
        const wanted = selectedIndex < count ? selectedIndex : -1
        if (currentIndex !== wanted)
            currentIndex = wanted
    }

    model: choices
    Component.onCompleted: syncSelection()
    onSelectedIndexChanged: Qt.callLater(syncSelection)
    onCountChanged: Qt.callLater(syncSelection)
    onChoicesChanged: Qt.callLater(syncSelection)
    onCurrentIndexChanged: if (selectedIndex >= 0) Qt.callLater(syncSelection)
}
