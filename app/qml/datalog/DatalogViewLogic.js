.pragma library
.import Velmora.App 1.0 as Shared
.import "../controls/CanvasLabels.js" as CanvasLabels

// What the datalog viewer, its graphs, channel pickers and dialogs compute
// from the datalog controller's state: texts, ranges, plot geometry, list
// filtering and the axis and recording choices. Everything here is pure, so
// the views only bind and paint.

// The four channel slots of a graph, in slot order; the controller colours
// the traces of the slots the same way.
var slotColors = ["#59C3FF", "#FFCB57", "#6BDD93", "#ED8DFC"]

// Numbers that change while shown use a font whose digits share one width.
var tabularFamily = "DejaVu Sans"

var emDash = "\u2014"

var speedLabels = ["0.25×", "0.5×", "1×", "2×", "4×", "8×"]
var speedValues = [0.25, 0.5, 1, 2, 4, 8]

var rateLabels = ["10", "25", "50", "100", "250", "500", "MAX"]
var rateValues = [10, 25, 50, 100, 250, 500, 0]
var defaultRateIndex = 2

var axisModes = ["INI gauge range (auto fallback)", "Automatic visible range", "Manual range"]

var plotLeft = 8
var plotTop = 20

// ---- Viewer ----------------------------------------------------------------

// "None" followed by one entry per field: the name, with " · " and the units
// when there are units.
function fieldChoices(fields) {
    var list = ["None"]
    var count = fields ? fields.length : 0
    for (var i = 0; i < count; ++i) {
        var field = fields[i]
        var units = field.units ? String(field.units) : ""
        list.push(units.length > 0 ? field.name + " · " + units : String(field.name))
    }
    return list
}

// slots[g] holds the four field numbers of graph g (-1 for an empty slot).
// The graphs below graphCount that show a channel, or graph 0 alone.
function visibleGraphs(graphCount, slots) {
    var list = []
    for (var g = 0; g < graphCount && g < slots.length; ++g) {
        for (var s = 0; s < 4; ++s) {
            if (slots[g][s] >= 0) {
                list.push(g)
                break
            }
        }
    }
    return list.length > 0 ? list : [0]
}

// The viewer's stored counts, with the defaults for what is missing; a
// stored graph count of 0 counts as missing.
function viewerCounts(preference) {
    var stored = preference || {}
    var graphs = Number(stored.graphCount)
    var panels = Number(stored.tablePanelCount)
    return {
        graphCount: graphs > 0 ? Math.min(4, Math.round(graphs)) : 2,
        tablePanelCount: panels > 0 ? Math.min(2, Math.round(panels)) : 0
    }
}

function statusText(recording, seconds, samples, busy, recordCount) {
    if (recording)
        return "● Recording " + Shared.NumberText.fixed(seconds, 1) + " s · " + samples + " samples"
    if (busy)
        return "Loading…"
    return recordCount + " samples"
}

function recordEnabled(recording, hasProject, workOffline, connectionStatus) {
    return recording || (hasProject && !workOffline && connectionStatus === "Connected")
}

function tabLabel(name, live) {
    return live ? "● " + name : String(name)
}

function slotTooltip(field, textA, textB, delta) {
    return "f" + field + "  A " + textA + "  B " + textB + "  Δ " + delta
}

function windowText(viewStart, viewEnd) {
    return Shared.NumberText.fixed(viewStart, 2) + " – " + Shared.NumberText.fixed(viewEnd, 2) + " s"
}

function cursorReadout(cursorA, cursorB) {
    return "A " + Shared.NumberText.fixed(cursorA, 3) + " s    B " + Shared.NumberText.fixed(cursorB, 3) + " s    Δ " + Shared.NumberText.fixed(cursorB - cursorA, 3) + " s"
}

// The timeline slider moves the window over the log without changing its
// width; it is enabled only when the window covers part of the log.
function timelineRange(firstTime, duration, viewStart, viewEnd) {
    var to = Math.max(firstTime, duration - (viewEnd - viewStart))
    return { from: firstTime, to: to, enabled: to > firstTime }
}

function scrubberRange(firstTime, duration) {
    return { from: firstTime, to: Math.max(firstTime + 0.001, duration) }
}

// Qt's key codes of the keys the viewer takes.
var keys = { space: 0x20, home: 0x01000010, end: 0x01000011, left: 0x01000012, right: 0x01000014 }

// The controller call a key stands for while a log is shown, or null when
// the key passes on.
function keyAction(key, ctrl, playing, firstTime, duration) {
    switch (key) {
    case keys.space: return { name: "setPlaying", args: [!playing] }
    case keys.left: return { name: "step", args: [ctrl ? -10 : -1] }
    case keys.right: return { name: "step", args: [ctrl ? 10 : 1] }
    case keys.home: return { name: "seek", args: [firstTime] }
    case keys.end: return { name: "seek", args: [duration] }
    }
    return null
}

// ---- Graph -----------------------------------------------------------------

function number(value, digits) {
    if (value === null || value === undefined)
        return emDash
    var v = Number(value)
    if (!isFinite(v))
        return emDash
    var d = Math.max(0, Math.min(3, Math.floor(Number(digits) || 0)))
    return v.toFixed(d)
}

// The plot's labels are 11 px at 100 % and follow the interface size;
// the room above and below the plot for them, and their lines, grow with
// them. A size left out is the 11 px of 100 %.
var labelSize = 11

function labelScaled(length, size) {
    return size > 0 && size !== labelSize ? Math.round(length * size / labelSize) : length
}

function plotRect(width, height, size) {
    var left = plotLeft
    var top = labelScaled(plotTop, size)
    return {
        left: left,
        right: Math.max(left + 1, width - 8),
        top: top,
        bottom: Math.max(top + 1, height - labelScaled(36, size))
    }
}

// The baselines of the labels around a plot of that height: the axis tops
// above the plot, the axis bottoms below it and the times at the foot.
function labelBaselines(rect, height, size) {
    return { top: labelScaled(12, size), bottom: rect.bottom + labelScaled(13, size),
             time: height - labelScaled(5, size) }
}

// The pixel count a graph asks the controller for.
function reloadPixels(width) {
    return Math.max(8, width - plotLeft - 8)
}

function ratio(x, width) {
    var r = (x - plotLeft) / Math.max(1, width - plotLeft - 8)
    return Math.max(0, Math.min(1, r))
}

function span(viewStart, viewEnd) {
    return Math.max(0.00001, viewEnd - viewStart)
}

function timeX(time, viewStart, viewEnd, rect) {
    return rect.left + (time - viewStart) / span(viewStart, viewEnd) * (rect.right - rect.left)
}

// The values of a trace's value grid, lowest first, at most 100; empty
// when the step is 0, negative or not a number.
function gridValues(min, max, step) {
    var s = Number(step)
    var list = []
    if (!(s > 0) || !isFinite(min) || !isFinite(max))
        return list
    for (var v = Math.ceil(min / s) * s; v <= max && list.length < 100; v += s)
        list.push(v)
    return list
}

function hasZeroLine(min, max) {
    return min <= 0 && 0 <= max
}

function timeLabel(viewStart, viewEnd, n) {
    return Shared.NumberText.fixed(viewStart + span(viewStart, viewEnd) * n / 4, 2) + " s"
}

function timeLabelAlign(n) {
    return n === 0 ? "left" : n === 4 ? "right" : "center"
}

// Of the five times under the grid, every how many is shown so that the
// shown ones, at most `widest` px long, keep a gap between them; the
// first and the last stay where three or fewer fit.
function timeLabelStride(rect, widest, size) {
    return CanvasLabels.quarterStride((rect.right - rect.left) / 4, widest, labelScaled(8, size))
}

// Text boxes of the plot's labels: from the baseline, the ascent and
// descent of the font with a pixel to spare (10, 3 and a 13 px line at
// 11 px).
function labelBox(x, baseline, width, size) {
    return { x: x, baseline: baseline, left: x - 1, right: x + width + 1,
             top: baseline - labelScaled(10, size), bottom: baseline + labelScaled(3, size) }
}

function boxesMeet(a, b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom
}

// The letters of cursors A and B: each beside its line on the plot's first
// text line, right of the line or, where that would leave the plot, left of
// it. When the two would touch, B steps down one line, so both stay
// readable however close the cursors are; both stay inside the plot, clear
// of the axis labels above and below it.
function cursorLabels(xA, xB, widthA, widthB, rect, size) {
    function place(x, width, line) {
        var left = x + 3
        if (left + width > rect.right - 1)
            left = x - 3 - width
        return labelBox(left, rect.top + labelScaled(11, size) + line * labelScaled(13, size), width, size)
    }
    var a = place(xA, widthA, 0)
    var b = place(xB, widthB, 0)
    if (boxesMeet(a, b))
        b = place(xB, widthB, 1)
    return [a, b]
}

// The hint in an empty plot: that no log is open, or, over a log, how to
// put channels on it; nothing while traces show.
function plotHint(hasLog, traceCount) {
    if (!hasLog)
        return "No log is open: open a log or record one"
    return traceCount > 0 ? "" : "Select channels from the graph pickers"
}

function legendText(trace, valueText) {
    return trace.name + "  " + valueText + " " + (trace.units || "")
}

function logRangeTooltip(trace) {
    return "Log range " + number(trace.logMin, trace.digits) + " to " + number(trace.logMax, trace.digits) + " "
        + (trace.units || "")
}

// The lines of the hover read-out: markers within 6 px of the pointer, then
// the time under the pointer and each trace's value there. valueAt(field,
// time) gives a field's value text.
function readoutLines(x, width, height, viewStart, viewEnd, markers, traces, valueAt) {
    var rect = plotRect(width, height)
    var lines = []
    var count = markers ? markers.length : 0
    for (var i = 0; i < count; ++i) {
        var mx = timeX(markers[i].time, viewStart, viewEnd, rect)
        if (Math.abs(mx - x) <= 6)
            lines.push(Shared.NumberText.fixed(markers[i].time, 3) + " s · " + markers[i].text)
    }
    if (x >= plotLeft) {
        var time = viewStart + ratio(x, width) * span(viewStart, viewEnd)
        lines.push(Shared.NumberText.fixed(time, 3) + " s")
        for (var t = 0; t < traces.length; ++t)
            lines.push(traces[t].name + ": " + valueAt(traces[t].field, time) + " " + (traces[t].units || ""))
    }
    return lines
}

// A wheel step: the seconds to pan, negative when the wheel turns away
// from the user.
function wheelPan(dy, dx, viewStart, viewEnd) {
    var d = dy !== 0 ? dy : dx
    return -d / 120 * (viewEnd - viewStart) * 0.1
}

function wheelZoomFactor(dy) {
    return dy > 0 ? 0.8 : 1.25
}

function dragPan(lastX, x, width, viewStart, viewEnd) {
    return (lastX - x) / Math.max(1, width - plotLeft - 8) * (viewEnd - viewStart)
}

// ---- Channel picker --------------------------------------------------------

// The entries whose name contains the search text, without regard to case,
// each with its position in the full list.
function filterChoices(choices, search) {
    var needle = String(search || "").toLowerCase()
    var rows = []
    var count = choices ? choices.length : 0
    for (var i = 0; i < count; ++i) {
        var name = String(choices[i])
        if (needle.length === 0 || name.toLowerCase().indexOf(needle) >= 0)
            rows.push({ name: name, index: i })
    }
    return rows
}

// The index the picker should show for the owner's selection, or null when
// the owner leaves it to the box.
function wantedIndex(selectedIndex, count) {
    if (selectedIndex < 0)
        return null
    return selectedIndex < count ? selectedIndex : -1
}

// The popup's y relative to the picker: below it, or above it when it would
// pass the bottom of the window.
function popupY(pickerTop, pickerHeight, popupHeight, windowHeight) {
    var bottom = windowHeight > 0 ? windowHeight : 800
    return pickerTop + pickerHeight + popupHeight > bottom ? -popupHeight : pickerHeight
}

// ---- Transport buttons -----------------------------------------------------

// The shapes of a transport symbol on its 12 × 12 canvas: triangles as
// three points, bars as rectangles.
function symbolShapes(symbol) {
    function tri(a, b, c) { return { points: [a, b, c] } }
    function bar(x, y, w, h) { return { rect: [x, y, w, h] } }
    switch (symbol) {
    case "play": return [tri([2, 1], [11, 6], [2, 11])]
    case "pause": return [bar(2, 1, 3, 10), bar(7, 1, 3, 10)]
    case "forward": return [tri([3, 1], [10, 6], [3, 11])]
    case "back": return [tri([9, 1], [2, 6], [9, 11])]
    case "end": return [tri([1, 1], [8, 6], [1, 11]), bar(9, 1, 2, 10)]
    case "start": return [bar(1, 1, 2, 10), tri([11, 1], [4, 6], [11, 11])]
    }
    return []
}

// ---- Axis dialog -----------------------------------------------------------

function optionText(value, fallback) {
    return value === undefined || value === null ? fallback : String(value)
}

// The dialog's fields for a slot's stored options.
function axisFields(options) {
    var o = options || {}
    var grid = Number(o.gridStep)
    var noGrid = o.gridStep === undefined || o.gridStep === null || grid === 0 || isNaN(grid)
    return {
        mode: o.manual === true ? 2 : o.gauge === false ? 1 : 0,
        min: optionText(o.min, "0"),
        max: optionText(o.max, "100"),
        grid: noGrid ? "0" : String(o.gridStep)
    }
}

// A typed number: blanks around it are ignored, an empty text is 0 and
// anything else that is not a number is NaN.
function parseNumberText(text) {
    var t = String(text === undefined || text === null ? "" : text).trim()
    if (t.length === 0)
        return 0
    return Number(t)
}

function axisOptions(mode, minText, maxText, gridText) {
    return {
        manual: mode === 2,
        gauge: mode === 0,
        min: parseNumberText(minText),
        max: parseNumberText(maxText),
        gridStep: parseNumberText(gridText)
    }
}

function axisTitle(graph, slot) {
    return "Graph " + (graph + 1) + " · Channel " + (slot + 1) + " axis"
}

// ---- Recording dialog ------------------------------------------------------

function channelSummary(channels) {
    if (channels && channels.length > 0)
        return channels.join(" · ")
    return "Record all enabled INI datalog fields, including custom channels marked for logging."
}

function startEnabled(connectionStatus, workOffline, recording) {
    return connectionStatus === "Connected" && !workOffline && !recording
}

// ---- Table panel -----------------------------------------------------------

function panelItems(tableIds, curveIds) {
    var items = []
    var i
    for (i = 0; i < (tableIds ? tableIds.length : 0); ++i)
        items.push({ id: String(tableIds[i]), curve: false })
    for (i = 0; i < (curveIds ? curveIds.length : 0); ++i)
        items.push({ id: String(curveIds[i]), curve: true })
    return items
}

function panelChoices(items) {
    var list = ["Select table or curve…"]
    for (var i = 0; i < items.length; ++i)
        list.push((items[i].curve ? "Curve: " : "Table: ") + items[i].id)
    return list
}

// The picker index of the stored choice (position + 1), or 0 when the
// stored table or curve is not among the items.
function storedChoice(items, preference) {
    var stored = preference || {}
    if (stored.id === undefined || stored.id === null)
        return 0
    var curve = stored.curve === true
    for (var i = 0; i < items.length; ++i) {
        if (items[i].id === String(stored.id) && items[i].curve === curve)
            return i + 1
    }
    return 0
}

function storedFollow(preference) {
    return !(preference && preference.follow === false)
}
