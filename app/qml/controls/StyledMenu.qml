import QtQuick
import QtQuick.Controls.Basic as Basic

// The themed menu: the menu bar's menus and the views' context menus. Rows
// that open a submenu are drawn like every other row.
Basic.Menu {
    id: menu

    // The widest row's natural width; the menu takes it within the window,
    // and rows that do not fit there then elide their labels.
    readonly property real widestRow: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const row = itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }
    readonly property real room: {
        const window = contentItem ? contentItem.Window.window : null
        return window ? window.width - Math.max(0, leftMargin) - Math.max(0, rightMargin) - leftPadding - rightPadding
                      : Number.POSITIVE_INFINITY
    }

    padding: 2
    contentWidth: Math.max(0, Math.min(widestRow, room))

    delegate: StyledMenuItem {}

    background: Rectangle {
        implicitWidth: Math.round(220 * Theme.uiScale)
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }
}
