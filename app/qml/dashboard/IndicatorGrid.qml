import QtQuick
import Velmora.App

// The block of text indicators below a page's text view (the front page's
// indicators, as the default layout lays them along the page's bottom),
// drawn so that each indicator's text reads whole where the page has room.
// Where the stored cells hold every text at the size the indicators read
// at, the block stands as stored. Otherwise it is laid out again, in the
// pixels of the canvas: in as many columns as the width gives cells that
// hold the widest text on one line or, where that takes less height, on
// two; rows as tall as those lines; the block keeps the stored one's left,
// right and bottom edges and grows upward into the text view, which keeps
// at least half its height (all of it while a table, curve or dialog is
// open in it), never over another widget. Where even that does not hold
// the texts, the block fills the height it may take, on one line or two,
// whichever shrinks its texts less; where they would shrink past their
// least size so, it stands as stored. A text is elided only past its
// least size, and read whole in its tooltip.
// Only the drawing moves: the stored layout keeps its geometry, and edit
// mode shows the cells where they are stored.
//
// The placement is worked out once for each change of what it depends on:
// the page's widgets (after the model's sync, not per row), the room (the
// canvas's scale, the text view's area and use, the interface size, edit
// mode) and an indicator's texts where they read differently. Changes that
// come together are worked out together, once, in the next frame: after
// its items are laid out and before it is drawn. A page without text
// indicators works out nothing: the model counts them as it syncs, and the
// block does not look at the page's widgets while it counts none. The
// block sets the geometry of the indicators it places and gives their
// bindings back; the widgets hold no binding or function of its own, so a
// page of readouts costs what it cost without it.
Item {
    id: grid

    // The canvas's widget items (a Repeater of DashboardWidgetItem).
    required property Item repeater
    // The page's widget model (DashboardWidgetModel), which counts its text indicators.
    required property QtObject model
    required property real scaleX
    required property real scaleY
    required property real canvasHeight
    // The page's text view area in layout units.
    required property var area
    required property bool editMode
    // The text view shows a table, curve or dialog: it keeps its whole height.
    property bool textViewInUse: false
    // Raised by the host whenever the page's widgets changed.
    property int widgetsRevision: 0
    // The least pixel size an indicator's text shrinks to in its cell.
    readonly property real leastTextPx: 7 * Math.min(1, Theme.uiScale)
    // The font family the indicators' texts are drawn in.
    property string fontFamily: Qt.application.font.family

    // The block's drawn top in canvas pixels; Infinity without a laid out block.
    readonly property real blockTop: placedTop
    // The layout gap in canvas pixels between the block and what is above it.
    readonly property real rowGap: 5 * scaleY
    // How often the block looked over the page's widgets to work out its
    // placement.
    readonly property int placings: placedCount

    property real placedTop: Infinity
    property int placedCount: 0
    property bool pending: false

    visible: false

    onScaleXChanged: schedule()
    onScaleYChanged: schedule()
    onCanvasHeightChanged: schedule()
    onAreaChanged: schedule()
    onEditModeChanged: schedule()
    onTextViewInUseChanged: schedule()
    onWidgetsRevisionChanged: schedule()
    onLeastTextPxChanged: schedule()
    onFontFamilyChanged: schedule()
    Connections {
        target: Theme
        function onUiScaleChanged() { grid.schedule() }
    }

    // Asks for the placement to be worked out again in the next frame,
    // once for everything asked meanwhile (without a shown window, as soon
    // as the event loop runs); on a page without text
    // indicators, and no block laid out, there is nothing to do.
    function schedule() {
        if (pending || (grid.model.textIndicatorCount === 0 && placedTop === Infinity))
            return
        pending = true
        const window = grid.Window.window
        if (window && window.visible)
            window.update()
        else
            Qt.callLater(grid.place)
    }
    // In the next frame, once its items are laid out (the room the
    // window's bars leave the canvas included) and before it is drawn.
    Connections {
        target: grid.Window.window
        enabled: grid.pending
        function onAfterAnimating() { grid.place() }
    }

    Component.onCompleted: schedule()

    FontMetrics {
        id: metrics
        font.family: grid.fontFamily
        font.bold: true
    }

    // The width a text needs on one line, and on two lines broken at a
    // word: the wider of its two lines at its best break.
    function needs(text) {
        const one = metrics.advanceWidth(text)
        const words = text.split(" ")
        let two = one
        for (let i = 1; i < words.length; ++i)
            two = Math.min(two, Math.max(metrics.advanceWidth(words.slice(0, i).join(" ")),
                                         metrics.advanceWidth(words.slice(i).join(" "))))
        return [one, two]
    }

    // The pixel size an indicator's text reads at in its stored box: what
    // the box gives it at 100 % times the interface size, and no smaller
    // than 9 pixels times the interface size.
    function storedTextPx(item) {
        return Math.max(item.textPx(Math.max(8, item.numberOf(item.record.height, 0) * grid.scaleY * 0.5)),
                        Math.round(9 * item.textScale))
    }

    // Draws the indicator's item in the box given, or in its stored box
    // again for null: the geometry bound to the stored box as the item
    // declares it (DashboardWidgetItem).
    function placeAt(item, box) {
        if (box) {
            item.placed = box
            item.gridPlaced = true
            item.x = box.x
            item.y = box.y
            item.width = box.width
            item.height = box.height
        } else if (item.gridPlaced) {
            item.gridPlaced = false
            item.placed = null
            item.x = Qt.binding(() => (item.numberOf(item.record.x, 0) + item.movePreviewX) * item.scaleX)
            item.y = Qt.binding(() => (item.numberOf(item.record.y, 0) + item.movePreviewY) * item.scaleY)
            item.width = Qt.binding(() => item.numberOf(item.record.width, 0) * item.scaleX)
            item.height = Qt.binding(() => item.numberOf(item.record.height, 0) * item.scaleY)
        }
    }

    // Works the placement out and hands each indicator its drawn box.
    function place() {
        if (!pending)
            return
        pending = false
        if (grid.model.textIndicatorCount === 0) {
            // The page's indicators went: any that stays, of another kind
            // now, draws its stored box again.
            if (placedTop !== Infinity) {
                for (let i = 0; i < repeater.count; ++i) {
                    const item = repeater.itemAt(i)
                    if (item && item.gridPlaced)
                        grid.placeAt(item, null)
                }
            }
            placedTop = Infinity
            return
        }
        placedCount += 1
        const items = []
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item) {
                items.push(item)
                // Each text takes its own size again, for the block to
                // look at once they are laid out.
                item.sharedTextPx = 0
            }
        }
        const result = layOut(items)
        for (const item of items) {
            if (item.wtype === 5)
                item.indicatorBlock = grid
            const wanted = result.placements[item.wid] ?? null
            const now = item.gridPlaced ? item.placed : null
            if (wanted === null ? now !== null
                : now === null || now.x !== wanted.x || now.y !== wanted.y || now.width !== wanted.width
                  || now.height !== wanted.height || now.px !== wanted.px)
                grid.placeAt(item, wanted)
        }
        placedTop = result.top
        shareMembers = result.members ?? []
        if (shareMembers.length > 0)
            Qt.callLater(grid.shareOneSize)
    }

    // The block's members, by widget id, whose texts read in one size.
    property var shareMembers: []
    // Once the block's texts have taken their own sizes in their cells,
    // every one of them reads at the least of those sizes, so that the
    // block reads in one size (a text that did not fit at its own stays
    // elided at it).
    function shareOneSize() {
        const ids = {}
        for (const id of shareMembers)
            ids[id] = true
        const members = []
        let least = Infinity
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (!item || !ids[item.wid] || !item.indicatorText || item.wtype !== 5)
                continue
            members.push(item)
            least = Math.min(least, item.indicatorText.fontInfo.pixelSize)
        }
        if (!isFinite(least))
            return
        for (const item of members)
            item.sharedTextPx = Math.max(1, Math.trunc(least))
    }

    // The placement of the indicators among the items: {placements, top},
    // placements by widget id.
    function layOut(items) {
        const none = { placements: ({}), top: Infinity }
        const sx = grid.scaleX
        const sy = grid.scaleY
        const area = grid.area
        if (grid.editMode || !area || area.floating === true || !(sx > 0) || !(sy > 0))
            return none
        const areaBottom = Number(area.y) + Number(area.height)
        const members = []
        const others = []
        // The size the block's texts read at: the largest any of its
        // indicators asks for where it stands.
        let px = 1
        for (const item of items) {
            const r = item.record
            const x = Number(r.x), y = Number(r.y), w = Number(r.width), h = Number(r.height)
            if (!isFinite(x) || !isFinite(y) || !(w > 0) || !(h > 0))
                continue
            if (item.wtype === 5 && r.isVisible !== false && y >= areaBottom - 0.5 && y + h <= grid.canvasHeight + 0.5) {
                members.push({ id: item.wid, x: x, y: y, w: w, h: h, texts: item.indicatorTextLines.split("\n") })
                px = Math.max(px, grid.storedTextPx(item))
            } else if (item.wtype !== 6) {
                others.push({ x: x, y: y, w: w, h: h })
            }
        }
        if (members.length === 0)
            return none
        members.sort((a, b) => a.y !== b.y ? a.y - b.y : a.x - b.x)
        const stored = { placements: ({}), top: Infinity, members: members.map(m => m.id) }
        let left = Infinity, right = -Infinity, storedTop = Infinity, bottom = -Infinity
        for (const m of members) {
            left = Math.min(left, m.x)
            right = Math.max(right, m.x + m.w)
            storedTop = Math.min(storedTop, m.y)
            bottom = Math.max(bottom, m.y + m.h)
        }
        // Measured at the size the texts read at.
        metrics.font.pixelSize = px
        // Padding of a cell around its text (the indicator's own), and
        // a pixel or two for where the lines break.
        const padX = 6 + 2
        const padY = 2 + 2
        const lineH = metrics.height
        let need1 = 0, need2 = 0
        for (const m of members) {
            for (const t of m.texts) {
                const [one, two] = grid.needs(t)
                need1 = Math.max(need1, one)
                need2 = Math.max(need2, two)
            }
        }
        // Rows no lower than the stored cells.
        let storedRow = 0
        for (const m of members)
            storedRow = Math.max(storedRow, m.h * sy)
        const h1 = Math.max(storedRow, Math.ceil(lineH) + padY)
        const h2 = Math.max(storedRow, Math.ceil(2 * lineH * 0.95) + padY)
        // The stored cells hold every text within the indicator's own
        // padding: the block stands as stored.
        let holds = true
        for (const m of members) {
            const w = m.w * sx - 6, h = m.h * sy - 2
            if (!((w >= need1 && h >= lineH) || (w >= need2 && h >= 2 * lineH * 0.95)))
                holds = false
        }
        if (holds)
            return stored

        const gx = 4 * sx
        const gy = grid.rowGap
        const n = members.length
        const bandLeft = left * sx
        const bandWidth = (right - left) * sx
        const bandBottom = bottom * sy
        // How high the block may reach: the text view keeps half its
        // height, all of it while it shows something, and no widget
        // above the block is covered.
        let ceiling = (Number(area.y) + (grid.textViewInUse ? 1 : 0.5) * Number(area.height)) * sy + gy
        for (const o of others) {
            if (o.x < right && o.x + o.w > left && o.y + o.h <= storedTop + 0.5)
                ceiling = Math.max(ceiling, (o.y + o.h) * sy + gy)
        }
        const budget = Math.max((bottom - storedTop) * sy, bandBottom - ceiling)
        const shape = (need, rowH) => {
            const k = Math.max(1, Math.min(n, Math.floor((bandWidth + gx) / (need + padX + gx))))
            const rows = Math.ceil(n / k)
            return { k: k, rows: rows, rowH: rowH, height: rows * rowH + (rows - 1) * gy }
        }
        const oneLine = shape(need1, h1)
        const twoLines = shape(need2, h2)
        let best = twoLines.height < oneLine.height ? twoLines : oneLine
        if (best.height > budget) {
            // More columns than the texts want, in rows that fill the
            // room: on one line or two, whichever shrinks the texts less.
            const squeezed = (wanted, need) => {
                const fit = Math.max(1, Math.floor((budget + gy) / (wanted.rowH + gy)))
                const k = Math.max(wanted.k, Math.min(n, Math.ceil(n / fit)))
                const rows = Math.ceil(n / k)
                const rowH = Math.max(1, (budget - (rows - 1) * gy) / rows)
                const cellW = (bandWidth - (k - 1) * gx) / k
                const kept = Math.min(1, (cellW - padX) / Math.max(1, need), rowH / wanted.rowH)
                return { k: k, rows: rows, rowH: rowH, height: budget, kept: kept }
            }
            const one = squeezed(oneLine, need1)
            const two = squeezed(twoLines, need2)
            best = two.kept > one.kept ? two : one
            // Texts that would shrink past the least size they shrink
            // to in their own cells: the block stands as stored.
            if (best.kept * px < grid.leastTextPx)
                return stored
        }
        const cellW = (bandWidth - (best.k - 1) * gx) / best.k
        const top = bandBottom - best.height
        const placements = {}
        for (let i = 0; i < n; ++i) {
            const column = i % best.k
            const row = Math.floor(i / best.k)
            placements[members[i].id] = { x: bandLeft + column * (cellW + gx), y: top + row * (best.rowH + gy),
                                          width: cellW, height: best.rowH, px: px }
        }
        return { placements: placements, top: top, members: stored.members }
    }
}
