import QtQuick
import QtQuick.Controls.Basic as Basic

// The themed menu: the menu bar's menus and the views' context menus. Rows
// that open a submenu are drawn like every other row.
Basic.Menu {
    padding: 2

    delegate: StyledMenuItem {}

    background: Rectangle {
        implicitWidth: 220
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }
}
