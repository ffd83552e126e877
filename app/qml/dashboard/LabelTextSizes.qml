import QtQuick
import Velmora.App

// The page's text labels read in one size for one size of their own: an
// imported page holds rows of labels of a few sizes, and each alone would
// grow with the interface size as far as its own box and its own text let
// it, so that labels of one size read in as many sizes as their texts are
// long. Once the labels have taken their own sizes, every label reads at
// the least size that the labels of its size at 100 % took, and never
// larger than a label of a larger size at 100 % reads (a text that fits at
// its own size fits at a smaller one). Worked out again, once for
// everything that came together, when the room, the interface size, the
// page's widgets or a label's own box or text change; a page without
// labels works out nothing. A label that does not fit its box at its size
// at 100 % is elided there.
Item {
    id: sizes

    // The canvas's widget items (a Repeater of DashboardWidgetItem).
    required property Item repeater
    required property real scaleX
    required property real scaleY
    // Raised by the host whenever the page's widgets changed.
    property int widgetsRevision: 0

    property bool pending: false
    // How often the labels' sizes were worked out.
    property int sharings: 0
    // The size each size at 100 % reads at, and the least it may read at,
    // by the size at 100 %; how often the sizes were made smaller since.
    property var shared: ({})
    property var floors: ({})
    property int settlings: 0

    visible: false

    onScaleXChanged: schedule()
    onScaleYChanged: schedule()
    onWidgetsRevisionChanged: schedule()
    Connections {
        target: Theme
        function onUiScaleChanged() { sizes.schedule() }
    }
    Component.onCompleted: schedule()

    // The page's items that draw a text label.
    function labels() {
        const found = []
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item && item.labelText && item.wtype === 12)
                found.push(item)
        }
        return found
    }

    // Each label takes its own size again; once they are laid out, the
    // page's labels are given the sizes of their kind.
    function schedule() {
        if (pending)
            return
        pending = true
        Qt.callLater(sizes.release)
    }
    function release() {
        const found = labels()
        for (const item of found) {
            item.labelSizes = sizes
            item.labelTextPx = 0
        }
        if (found.length === 0) {
            pending = false
            return
        }
        Qt.callLater(sizes.share)
    }
    function share() {
        pending = false
        const found = labels()
        if (found.length === 0)
            return
        sharings += 1
        // The least size the labels of each size at 100 % took, and the
        // size at 100 % (at a smaller interface size, that size made
        // smaller), which none goes below.
        const least = {}
        const floor = {}
        for (const item of found) {
            const key = item.labelText.layoutSize
            const own = item.labelText.fontInfo.pixelSize
            least[key] = least[key] === undefined ? own : Math.min(least[key], own)
            floor[key] = item.labelText.leastSize
        }
        shared = least
        floors = floor
        settlings = 0
        apply()
    }
    // The sizes given; from the largest down, none reads larger than a
    // larger one.
    function apply() {
        const keys = Object.keys(shared).map(Number).sort((a, b) => b - a)
        let cap = Infinity
        for (const key of keys) {
            shared[key] = Math.max(1, Math.trunc(Math.min(shared[key], cap)))
            cap = shared[key]
        }
        for (const item of labels()) {
            const px = shared[item.labelText.layoutSize]
            if (px !== undefined)
                item.labelTextPx = px
        }
        Qt.callLater(sizes.settle)
    }
    // A label laid out whole at its own size may round its lines past its
    // box at that size once it keeps it: its size is then made a pixel
    // smaller for every label of its size, down to its size at 100 %,
    // until each reads whole there.
    function settle() {
        if (pending || settlings >= 64)
            return
        let changed = false
        for (const item of labels()) {
            const key = item.labelText.layoutSize
            if (item.labelText.truncated && shared[key] !== undefined && shared[key] > floors[key]) {
                shared[key] -= 1
                changed = true
            }
        }
        if (!changed)
            return
        settlings += 1
        apply()
    }
}
