import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts

// The frame of a settings page: the window background, a vertical scroll
// area and one column at most 880 pixels wide, inset from the left and top.
// The page's items go into the column.
Rectangle {
    id: page

    default property alias content: column.data

    color: Theme.appBackground

    Basic.ScrollView {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            x: Theme.padS * 6
            y: Theme.padS * 6
            width: Math.min(880, scroller.availableWidth - Theme.padS * 12)
            spacing: Theme.padS * 4
        }
    }
}
