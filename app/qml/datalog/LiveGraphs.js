.pragma library
.import Velmora.App 1.0 as Shared

// The arithmetic and texts of the live graph view and of the dashboard's
// live graph widget, apart from the items that show them.

// How far back a graph keeps samples: at least two minutes, and at least
// one window.
function historyMs(windowMs) {
    return Math.max(120000, windowMs)
}

// Most samples a graph keeps: one per 16 ms of history, at least 600.
function sampleLimit(historyMs) {
    return Math.max(600, Math.ceil(historyMs / 16))
}

// True when the text holds an expression that the application expands:
// a part in braces or a bitStringValue/stringValue call.
function needsExpansion(text) {
    return text.indexOf("{") >= 0 || /\b(bitStringValue|stringValue)\s*\(/.test(text)
}

// The channel each line samples, in line order; an unavailable line asks
// for the empty name.
function sampledChannels(lines) {
    var names = []
    for (var i = 0; i < lines.length; ++i) {
        var line = lines[i]
        names.push(line && line.available === true && line.channel ? String(line.channel) : "")
    }
    return names
}

// Each line's own colour when it has one, else the palette's, in turn.
function lineColors(lines, palette) {
    var result = []
    for (var i = 0; i < lines.length; ++i) {
        var own = lines[i] ? lines[i].color : undefined
        result.push(own !== undefined && own !== null && own !== "" ? own : palette[i % palette.length])
    }
    return result
}

function isNumber(value) {
    return typeof value === "number" && isFinite(value)
}

// The line's value digits, whole and within what a number can show.
function lineDigits(line) {
    var digits = line ? Number(line.digits) : NaN
    return isFinite(digits) ? Math.max(0, Math.min(20, Math.round(digits))) : 2
}

// A value with the given decimals, or "—" when there is none.
function valueText(value, digits) {
    return isNumber(value) ? Shared.NumberText.fixed(value, digits) : "\u2014"
}

// "RPM: 2500.0 rpm", "—" without a value, " (unavailable)" for a line that
// is not sampled.
function lineCaption(line, value, units) {
    var text = String(line.channel || "") + ": " + valueText(value, lineDigits(line))
    if (units)
        text += " " + units
    if (line.available !== true)
        text += " (unavailable)"
    return text
}

// Range labels show at most three decimals.
function rangeDigits(line) {
    return Math.min(3, lineDigits(line))
}

// Range labels take two rows when each line's share of the width is narrow.
// The graph's labels are 10 px at 100 % and follow the interface size
// (`size`, 10 where left out); the room they take grows with them.
function labelRoom(length, size) {
    return size > 0 && size !== 10 ? Math.round(length * size / 10) : length
}

// A line's range label: "Max 8000 · Seen max 9000" ("Min …" for the
// bottom), or its two parts alone where the labels stack (part 1 or 2).
function rangeText(range, seen, digits, top, part) {
    if (!range)
        return ""
    var limit = (top ? "Max " : "Min ") + valueText(top ? range.max : range.min, digits)
    var extreme = (top ? "Seen max " : "Seen min ") + valueText(seen ? (top ? seen.max : seen.min) : null, digits)
    return part === 1 ? limit : part === 2 ? extreme : limit + " · " + extreme
}

// The line whose range labels lie under the pointer, above or below the
// traces within its share of the width; -1 elsewhere.
function rangeLineAt(x, y, plotLeft, traceRight, traceTop, traceBottom, lineCount) {
    if (lineCount < 1 || x < plotLeft || x >= traceRight || (y >= traceTop && y <= traceBottom))
        return -1
    return Math.min(lineCount - 1, Math.floor((x - plotLeft) / ((traceRight - plotLeft) / lineCount)))
}

function stackRangeLabels(width, lineCount, size) {
    return (width - 32) / Math.max(1, lineCount) < labelRoom(210, size)
}

// The label under grid line k of 0..4: its time as an offset in seconds
// from the newest sample.
function timeLabel(displayEnd, latestTime, k, windowMs) {
    return ((displayEnd - latestTime + (k / 4 - 1) * windowMs) / 1000).toFixed(1) + "s"
}

// The end time after scrolling by amount ms: never before one window after
// the oldest sample, never after the newest.
function scrolledEnd(latestTime, firstTime, displayEnd, windowMs, amount) {
    return Math.max(Math.min(latestTime, firstTime + windowMs), Math.min(latestTime, displayEnd + amount))
}

// Width of the plot in the mouse area's terms.
function traceWidth(areaWidth, plotLeft) {
    return Math.max(1, areaWidth - plotLeft - 8)
}

// A drag from lastX to x scrolls one window per plot width; leftwards moves
// forward in time.
function dragAmount(lastX, x, areaWidth, plotLeft, windowMs) {
    return (lastX - x) / traceWidth(areaWidth, plotLeft) * windowMs
}

// One wheel notch moves a tenth of the window.
function wheelAmount(angleX, angleY, windowMs) {
    var delta = angleY !== 0 ? angleY : angleX
    return -delta / 120 * windowMs * 0.1
}

// The time under the pointer at x.
function timeAt(x, areaWidth, plotLeft, displayEnd, windowMs) {
    var f = Math.max(0, Math.min(1, (x - plotLeft) / traceWidth(areaWidth, plotLeft)))
    return displayEnd - windowMs + f * windowMs
}

// One tooltip row: the channel, its value and its units as written.
function tooltipRow(line, value) {
    return String(line.channel || "") + ": " + valueText(value, lineDigits(line)) + " " + String(line.units || "")
}

// Edges of the traces inside the plot area.
function plotTop(compact, stacked, size) {
    return compact ? 2 : labelRoom(stacked ? 32 : 20, size)
}

function plotBottom(areaHeight, top, compact, stacked, size) {
    return Math.max(top + 1, areaHeight - (compact ? 2 : labelRoom(stacked ? 48 : 36, size)))
}

function plotRight(areaWidth, plotLeft, compact) {
    return Math.max(plotLeft + 1, areaWidth - (compact ? 2 : 8))
}

// ---- The dashboard widget ----

// The widget's window in ms: graphWindowSeconds, 30 s when missing or 0.
function widgetWindowMs(widgetData) {
    var seconds = Number(widgetData ? widgetData.graphWindowSeconds : undefined)
    return (isFinite(seconds) && seconds !== 0 ? seconds : 30) * 1000
}

function widgetTitle(widgetData) {
    return widgetData && widgetData.title ? String(widgetData.title) : "Live Graph"
}

function listOf(value) {
    return Array.isArray(value) ? value : (value && value.length !== undefined && typeof value !== "string"
                                           ? Array.prototype.slice.call(value) : [])
}

// The graph lines of the widget's record: lines holds one line map per used
// slot (the application's line maps), which take the slot's colour, title,
// font and fixed range.
function styledLines(widgetData, lines) {
    var slots = listOf(widgetData ? widgetData.graphChannels : undefined)
    var colors = listOf(widgetData ? widgetData.graphColors : undefined)
    var mins = listOf(widgetData ? widgetData.graphMins : undefined)
    var maxs = listOf(widgetData ? widgetData.graphMaxs : undefined)
    var titles = String(widgetData && widgetData.title ? widgetData.title : "").split(" / ")
    var family = widgetData ? widgetData.fontFamily : undefined
    var font = family && family !== "Inter" ? String(family) : ""
    var result = []
    var k = 0
    for (var i = 0; i < slots.length; ++i) {
        if (!slots[i])
            continue
        if (k >= lines.length)
            break
        var line = Object.assign({}, lines[k++])
        var color = colors[i]
        if (color !== undefined && color !== null && color !== "")
            line.color = color
        if (titles.length === slots.length && titles[i] !== "")
            line.title = titles[i]
        if (font !== "")
            line.font = font
        if (isNumber(mins[i]) && isNumber(maxs[i]) && maxs[i] > mins[i]) {
            line.min = mins[i]
            line.max = maxs[i]
            line.autoMin = false
            line.autoMax = false
        }
        result.push(line)
    }
    return result
}

// The picker entry of a slot: 0 is "None", n the output channel n - 1.
function pickerIndex(channel, channelNames) {
    return channel ? channelNames.indexOf(channel) + 1 : 0
}

// The widget's channel list after picking entry n for a slot: four slots,
// the picked channel (an empty name for "None") in its place.
function pickedChannels(graphChannels, slot, n, channelNames) {
    var copy = listOf(graphChannels).slice()
    while (copy.length < 4)
        copy.push("")
    copy[slot] = n > 0 && n <= channelNames.length ? channelNames[n - 1] : ""
    return copy
}

// The record button works while recording, or with channels while the ECU
// is connected and the project is online.
function recordEnabled(recording, graphChannels, connectionStatus, workOffline) {
    return recording || (listOf(graphChannels).length > 0 && connectionStatus === "Connected" && !workOffline)
}
