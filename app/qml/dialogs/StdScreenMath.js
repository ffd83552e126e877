.pragma library
.import Velmora.App 1.0 as Shared

// The arithmetic of the built-in screens' panels (required fuel, throttle
// calibration, trigger wizard, real-time display): reading typed numbers,
// number texts, the live bar, the required-fuel rule and the real-time
// graphs. Nothing here touches an item, so every function can be checked
// without drawing.

// ---------------------------------------------------------------- numbers

// A typed number: blanks around it are ignored; anything that is not a plain
// decimal number (letters, hexadecimal, an empty text) gives NaN, or
// `emptyValue` for an empty text when one is given.
function parseNumber(text, emptyValue) {
    var s = text === undefined || text === null ? "" : String(text).trim()
    if (s === "")
        return emptyValue === undefined ? NaN : emptyValue
    if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(s))
        return NaN
    var v = Number(s)
    return isFinite(v) ? v : NaN
}

function isNumber(value) {
    return typeof value === "number" && isFinite(value)
}

// A value in fixed-point form with `digits` decimals as the standard screens
// show it: a value that is absent or not a number shows as 0, and a value
// that rounds to zero has no sign.
function fixedOrZero(value, digits) {
    var v = Number(value)
    if (value === undefined || value === null || !isFinite(v))
        v = 0
    var text = Shared.NumberText.fixed(v, digits)
    return /^-0(\.0*)?$/.test(text) ? text.substring(1) : text
}

// A count as the throttle fields show it: a whole value without decimals.
function countText(value) {
    var v = Number(value)
    if (value === undefined || value === null || !isFinite(v))
        v = 0
    return String(v)
}

// ---------------------------------------------------------------- required fuel

// Index of the squirt list's entry for the state's squirt count: the first
// entry for 0 or none, no entry (-1) above the eight the list holds.
function squirtIndex(squirts) {
    var s = Math.round(Number(squirts) || 0)
    if (s <= 0)
        return 0
    return s > 8 ? -1 : s - 1
}

// The warning of the engine-constants screen, or the empty text.
function reqFuelWarning(constants, state) {
    if (!constants || !state)
        return ""
    var injOpen = state.injOpen
    if (injOpen !== undefined && (injOpen < 0.899 || injOpen > 1.301))
        return "Injector opening time is usually 0.9 to 1.3 ms, typically 1.0"
    var battFac = state.battFac
    if (battFac !== undefined && (battFac < 0.099 || battFac > 0.201))
        return "Battery voltage correction is usually 0.1 to 0.2 ms/V, typically 0.1"
    return ""
}

// Whether a refresh rewrites the stored value to keep the engine figure:
// the state's key moved since the last state taken, there is a figure to
// keep, and the change came from a write of this screen. A key that moves
// through any other change (ECU sync, tune import, restore, undo, another
// view) is taken as it is.
function keepsEngineFigure(lastKey, nextKey, lastEngine, ownWrite) {
    return lastKey !== "" && nextKey !== lastKey && lastEngine > 0 && ownWrite === true
}

// The calculator's text for a value: 0 or none is an empty field.
function calculatorText(value) {
    var v = Number(value)
    if (value === undefined || value === null || !isFinite(v) || v === 0)
        return ""
    return String(v)
}

// The calculator input from the dialog's texts and units. An empty field
// reads as 0, which the calculation refuses as not positive.
function calculatorInput(displacement, cylinders, flow, afr, displacementUnit, flowUnit) {
    return {
        displacement: parseNumber(displacement, 0),
        cc: displacementUnit === "cc",
        cylinders: parseNumber(cylinders, 0),
        flow: parseNumber(flow, 0),
        ccPerMin: flowUnit === "cc/min",
        afr: parseNumber(afr, 0)
    }
}

// ---------------------------------------------------------------- throttle

// The live value rounded for a field: the nearest whole number, halves up.
function readCount(value) {
    var v = Number(value)
    return isFinite(v) ? Math.floor(v + 0.5) : 0
}

// Share of the live bar that is filled, 0 to 1.
function barFraction(value, maxAdc) {
    var v = Number(value)
    var m = Number(maxAdc)
    if (!isFinite(v) || !isFinite(m) || m <= 0)
        return 0
    return Math.max(0, Math.min(1, v / m))
}

function liveCountText(value, maxAdc, online) {
    if (!online)
        return "Connect to read the sensor"
    return readCount(value) + " of " + countText(maxAdc)
}

// The highest count of the sensor input: the item's, else 255.
function maxAdcOf(item) {
    var m = item ? Number(item.maxAdc) : NaN
    return isFinite(m) && m !== 0 ? m : 255
}

// ---------------------------------------------------------------- trigger wizard

// The advance figure: the live value with the node's decimals (1 when none
// are given), an en dash while offline or without a value.
function advanceText(value, digits, online) {
    var v = Number(value)
    if (!online || value === undefined || value === null || !isFinite(v))
        return "\u2013"
    var d = Math.floor(Number(digits) || 0)
    return fixedOrZero(v, d > 0 ? d : 1)
}

// Steps of one arrow key in the offset box: one, five with Shift.
function arrowSteps(key, shift) {
    var n = shift ? 5 : 1
    if (key === 0x01000013)
        return n
    if (key === 0x01000015)
        return -n
    return 0
}

// ---------------------------------------------------------------- real-time display

// Output channel names in the order of their UTF-16 code units.
function sortedChannels(names) {
    var list = []
    for (var i = 0; i < (names ? names.length : 0); ++i)
        list.push(String(names[i]))
    list.sort(function (a, b) { return a < b ? -1 : a > b ? 1 : 0 })
    return list
}

// The samples with one more at the end, the oldest dropped beyond `limit`.
function appendSample(samples, value, limit) {
    var list = samples ? Array.prototype.slice.call(samples) : []
    list.push(Number(value))
    var keep = limit === undefined ? 400 : limit
    if (list.length > keep)
        list.splice(0, list.length - keep)
    return list
}

// The graph's range: the entry's own when max lies above min, else from
// the samples, always covering 0 to 1.
function graphRange(min, max, samples) {
    var lo = Number(min)
    var hi = Number(max)
    if (min !== undefined && min !== null && max !== undefined && max !== null
            && isFinite(lo) && isFinite(hi) && hi > lo)
        return { lo: lo, hi: hi }
    lo = 0
    hi = 1
    for (var i = 0; i < (samples ? samples.length : 0); ++i) {
        var v = Number(samples[i])
        if (!isFinite(v))
            continue
        lo = Math.min(lo, v)
        hi = Math.max(hi, v)
    }
    return { lo: lo, hi: hi }
}

// The y of the three grid lines of an area h pixels high.
function gridLines(h) {
    return [0.5, Math.round(h / 2) + 0.5, Math.round(h) + 0.5]
}

// The polyline of the newest samples that fit, 2 pixels apart, the newest on
// the right edge; values beyond the range lie on the edges. Fewer than two
// samples draw no line.
function graphPoints(samples, lo, hi, w, h) {
    var n = samples ? samples.length : 0
    if (n < 2 || !(hi > lo))
        return []
    var first = Math.max(0, n - Math.floor(w / 2))
    var points = []
    for (var i = first; i < n; ++i) {
        var v = Number(samples[i])
        if (!isFinite(v))
            v = lo
        v = Math.max(lo, Math.min(hi, v))
        points.push({ x: w - (n - 1 - i) * 2, y: h - (v - lo) / (hi - lo) * h })
    }
    return points
}

// Colour role of a summary card's line by its position.
function lineRole(index) {
    return ["accentCyan", "error", "warning", "success", "accentAlt"][((index % 5) + 5) % 5]
}

function cardTitle(entry) {
    var title = entry && entry.title !== undefined ? String(entry.title) : ""
    var units = entry && entry.units !== undefined ? String(entry.units) : ""
    return units === "" ? title : title + " (" + units + ")"
}

// The newest sample with the entry's decimals, or an en dash before the first.
function latestText(samples, digits) {
    if (!samples || samples.length === 0)
        return "\u2013"
    var v = Number(samples[samples.length - 1])
    return isFinite(v) ? fixedOrZero(v, digits) : "\u2013"
}

// A tile's value: one decimal whatever the channel's digits.
function tileText(values, index) {
    if (!values || index < 0 || index >= values.length)
        return "\u2013"
    var v = values[index]
    if (v === undefined || v === null || !isFinite(Number(v)))
        return "\u2013"
    return fixedOrZero(Number(v), 1)
}
