import QtQuick
import Velmora.App

// The page's channel and scalar lists read as one list: a page often shows
// a list per group (a row each, stacked beside the text view), and each
// alone would take the size its own box and its own longest name give it,
// so the page read in as many sizes as it has lists; within one list each
// row's name would take the size its own length gives it. Once the lists' texts
// have taken their own sizes, every list's titles read at the least of
// the titles' sizes, its rows' names at the least of the names' and its
// values at the least of the values' (a text that fits at its own size
// fits at a smaller one). Worked out again, once for everything that came
// together, when the room, the interface size, the page's widgets or a
// list's own geometry change; a page without lists works out nothing.
Item {
    id: sizes

    // The canvas's widget items (a Repeater of DashboardWidgetItem).
    required property Item repeater
    required property real scaleX
    required property real scaleY
    // Raised by the host whenever the page's widgets changed.
    property int widgetsRevision: 0

    property bool pending: false
    // How often the lists' sizes were worked out.
    property int sharings: 0

    visible: false

    onScaleXChanged: schedule()
    onScaleYChanged: schedule()
    onWidgetsRevisionChanged: schedule()
    Connections {
        target: Theme
        function onUiScaleChanged() { sizes.schedule() }
    }
    Component.onCompleted: schedule()

    // The page's items that draw a list.
    function lists() {
        const found = []
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item && item.listTexts && (item.wtype === 7 || item.wtype === 8))
                found.push(item)
        }
        return found
    }

    // Each list takes its own sizes again; once they are laid out, the
    // page's lists are given the least of them.
    function schedule() {
        if (pending)
            return
        pending = true
        Qt.callLater(sizes.release)
    }
    function release() {
        const found = lists()
        for (const item of found) {
            item.listSizes = sizes
            item.listTextPx = null
        }
        if (found.length === 0) {
            pending = false
            return
        }
        Qt.callLater(sizes.share)
    }
    function share() {
        pending = false
        const found = lists()
        if (found.length === 0)
            return
        sharings += 1
        const least = { title: Infinity, name: Infinity, value: Infinity }
        for (const item of found) {
            const own = item.listTexts.ownSizes()
            for (const role of ["title", "name", "value"])
                least[role] = Math.min(least[role], own[role])
        }
        const shared = {}
        for (const role of ["title", "name", "value"])
            shared[role] = isFinite(least[role]) ? Math.max(1, Math.trunc(least[role])) : 0
        for (const item of found)
            item.listTextPx = shared
    }
}
