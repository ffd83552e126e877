import QtQuick

// A Repeater whose delegates sit in a Qt Quick layout (RowLayout,
// ColumnLayout, GridLayout). A layout keeps a child taken out of it in its
// list until its next polish, which a hidden window never runs, while the
// Repeater deletes that child on the next turn of the event loop; a resize
// of the window before the polish (the first one when it is shown) then
// makes the layout read the deleted item. Here the layout is brought up to
// date on that next turn, before the item is deleted: the deletion was asked
// for after the call queued here, and the event loop keeps their order. The
// update is not made at once, as the removal may come while the layout
// places its items.
Repeater {
    id: repeater

    // The layout that lost a delegate and has not been brought up to date.
    property Item leftLayout: null

    function settleLayout() {
        const layout = leftLayout
        leftLayout = null
        if (layout)
            layout.ensurePolished()
    }

    onItemRemoved: (index, item) => {
        if (!item || !item.parent)
            return
        leftLayout = item.parent
        Qt.callLater(repeater.settleLayout)
    }
}
