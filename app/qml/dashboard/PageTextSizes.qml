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
    // How often the texts' sizes were worked out, and how often they were
    // made smaller since.
    property int sharings: 0
    property int settlings: 0

    // The passes over the page's widgets, and the sizes given.
    PageTextShare { id: pass }

    visible: false

    onScaleXChanged: schedule()
    onScaleYChanged: schedule()
    onWidgetsRevisionChanged: schedule()
    Connections {
        target: Theme
        function onUiScaleChanged() { sizes.schedule() }
    }
    Component.onCompleted: schedule()

    // Each text takes its own size again; once they are laid out, the
    // page's texts are given the sizes of their kind.
    function schedule() {
        if (pending)
            return
        pending = true
        Qt.callLater(sizes.release)
    }
    function release() {
        if (pass.release(repeater, sizes) === 0) {
            pending = false
            return
        }
        Qt.callLater(sizes.share)
    }
    function share() {
        pending = false
        if (pass.share(repeater) === 0)
            return
        sharings += 1
        settlings = 0
        Qt.callLater(sizes.settle)
    }
    // A text laid out whole at its own size may round its lines past its
    // box at that size once it keeps it: its size is then made a pixel
    // smaller for every text of its kind, down to its least size, until
    // each reads whole there.
    function settle() {
        if (pending || settlings >= 64)
            return
        if (!pass.settle())
            return
        settlings += 1
        Qt.callLater(sizes.settle)
    }
}
