import QtQuick
import Velmora.App

// The page's text labels and its dials' and readouts' captions read in one
// size for one role and one size at 100 %: an imported page holds rows of
// labels of a few sizes and dials and readouts of one size each, and each
// text alone would grow with the interface size as far as its own box and
// its own text let it, so that texts of one kind read in as many sizes as
// they are long. Once the texts have taken their own sizes, every text
// reads at the least size that the texts of its role and its size at 100 %
// took, and never larger than a text of its role of a larger size at 100 %
// reads (a text that fits at its own size fits at a smaller one). Worked
// out again, once for everything that came together, when the room, the
// interface size, the page's widgets or a text's own box or text change;
// a page without such texts works out nothing.
//
// A widget takes part through its `pageText`: an item with `text`,
// `fontInfo` and `truncated` as a Text has, and
//   sizeRole   - the kind of text ("label", "dial title", …),
//   sizeAt100  - its size before it grows with the interface size,
//   leastSize  - the least size it may read at,
//   sizedByItsWidth - (optional) true for a one-line text whose height is
//                its own: what it takes at its own size is then worked out
//                from its font and its width, not laid out (TextOwnSize),
//                and the page watches its text, its width and its size at
//                100 % itself; a WidgetText so sized may leave out
//                `sizeAt100` and `leastSize` (its box's size and its own
//                least are taken),
// that reads at its widget's `pageTextPx` where that is set. Any other text
// tells its widget's lookAtPageText() when its box or text changes.
Item {
    id: sizes

    // The canvas's widget items (a Repeater of DashboardWidgetItem).
    required property Item repeater
    required property real scaleX
    required property real scaleY
    // Raised by the host whenever the page's widgets changed.
    property int widgetsRevision: 0

    property bool pending: false
    // How often the texts' sizes were worked out.
    property int sharings: 0
    // The size each role and size at 100 % reads at, and the least it may
    // read at, by "role:size"; how often the sizes were made smaller since.
    property var shared: ({})
    property var floors: ({})
    property int settlings: 0
    // The widgets whose texts took part when the sizes were worked out,
    // the "role:size" each reads in, and whether each read whole at its own
    // size: a text elided even at its own size is elided at any, and makes
    // no other text smaller.
    property var taking: []
    property var kinds: []
    property var wholeAtOwn: []

    visible: false

    onScaleXChanged: schedule()
    onScaleYChanged: schedule()
    onWidgetsRevisionChanged: schedule()
    Connections {
        target: Theme
        function onUiScaleChanged() { sizes.schedule() }
    }
    Component.onCompleted: schedule()

    // The page's items whose text takes part, with a text.
    function texts() {
        return TextOwnSize.pageTexts(repeater)
    }

    // Each text takes its own size again; once they are laid out, the
    // page's texts are given the sizes of their kind.
    function schedule() {
        if (pending)
            return
        pending = true
        Qt.callLater(sizes.release)
    }
    function release() {
        if (TextOwnSize.releasePage(repeater, sizes) === 0) {
            pending = false
            return
        }
        Qt.callLater(sizes.share)
    }
    function share() {
        pending = false
        const found = texts()
        if (found.length === 0)
            return
        sharings += 1
        // What each text takes at its own size, in one pass over the page.
        const read = TextOwnSize.readPage(found)
        shared = read.least
        floors = read.floors
        taking = found
        kinds = read.keys
        wholeAtOwn = read.whole
        settlings = 0
        apply()
    }
    // The sizes given; from the largest of a role down, none reads larger
    // than a larger one.
    function apply() {
        const keys = Object.keys(shared).sort((a, b) => {
            const [roleA, sizeA] = [a.slice(0, a.lastIndexOf(":")), Number(a.slice(a.lastIndexOf(":") + 1))]
            const [roleB, sizeB] = [b.slice(0, b.lastIndexOf(":")), Number(b.slice(b.lastIndexOf(":") + 1))]
            return roleA !== roleB ? (roleA < roleB ? -1 : 1) : sizeB - sizeA
        })
        let role = ""
        let cap = Infinity
        for (const key of keys) {
            const own = key.slice(0, key.lastIndexOf(":"))
            if (own !== role) {
                role = own
                cap = Infinity
            }
            shared[key] = Math.max(1, Math.trunc(Math.min(shared[key], cap)))
            cap = shared[key]
        }
        for (let i = 0; i < taking.length; ++i) {
            const px = shared[kinds[i]]
            if (px !== undefined)
                taking[i].pageTextPx = px
        }
        Qt.callLater(sizes.settle)
    }
    // A text laid out whole at its own size may round its lines past its
    // box at that size once it keeps it: its size is then made a pixel
    // smaller for every text of its kind, down to its least size, until
    // each reads whole there.
    function settle() {
        if (pending || settlings >= 64)
            return
        const lowered = {}
        for (let i = 0; i < taking.length; ++i) {
            const key = kinds[i]
            const item = taking[i]
            if (wholeAtOwn[i] && !lowered[key] && item && item.pageText && item.pageText.truncated && shared[key] !== undefined
                    && shared[key] > floors[key]) {
                shared[key] -= 1
                lowered[key] = true
            }
        }
        if (Object.keys(lowered).length === 0)
            return
        settlings += 1
        apply()
    }
}
