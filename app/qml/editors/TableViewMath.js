.pragma library

// The arithmetic of the table, curve, rebin, generator and surface views:
// texts, sizes, positions, key maps and projections. Nothing here touches an
// item, so every function can be checked without drawing.

// ---------------------------------------------------------------- texts

// Whether a definition text holds an expression that needs the display
// engine: a brace or a call of stringValue or bitStringValue.
function needsDisplay(text) {
    var s = text === undefined || text === null ? "" : String(text)
    return s.indexOf("{") >= 0 || /\b(?:bitStringValue|stringValue)\s*\(/.test(s)
}

// The text as shown: plain texts unchanged, texts with expressions expanded
// by the application's display engine at the given revision.
function resolveText(app, text, revision) {
    var s = text === undefined || text === null ? "" : String(text)
    if (!needsDisplay(s))
        return s
    if (app && typeof app.displayText === "function")
        return app.displayText(s, revision)
    return s
}

// The shortest decimal text that reads back as the same number.
function shortestNumber(v) {
    return String(Number(v))
}

// Whole number, halves upward.
function roundHalfUp(v) {
    return Math.floor(Number(v) + 0.5)
}

// A text read the way the script engine's Number conversion reads it:
// white space around the number ignored, exponents accepted, a decimal comma
// makes it no number. Blank text reads as 0.
function numberOf(text) {
    return Number(text === undefined || text === null ? "" : String(text))
}

function isBlank(text) {
    return text === undefined || text === null || String(text).trim() === ""
}

// Text colour of a cell: the theme's text colour for headers, else black or
// white against the background's brightness (components 0..1).
function cellTextColor(red, green, blue, header, headerColor) {
    if (header)
        return headerColor
    // Black or white, whichever contrasts more with the cell (relative
    // luminance of sRGB); they contrast equally at a luminance of 0.179.
    var luminance = relativeLuminance(red, green, blue)
    return (luminance + 0.05) / 0.05 >= 1.05 / (luminance + 0.05) ? "#000000" : "#FFFFFF"
}

function linearChannel(c) {
    return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
}

// Relative luminance of an sRGB colour given by components 0 … 1.
function relativeLuminance(red, green, blue) {
    return 0.2126 * linearChannel(red) + 0.7152 * linearChannel(green) + 0.0722 * linearChannel(blue)
}

// Pixel size of a curve cell's fitted text.
function curveCellFont(height) {
    return Math.max(8, Math.min(18, Math.floor(0.65 * height)))
}

// ---------------------------------------------------------------- table grid

function charFactor(digitCount) {
    return digitCount <= 3 ? 2.65 : 3.27
}

// Text of the width sample: digitCount + 1 eights, then "." for a table whose
// increment is below 1.
function sampleText(digitCount, defaultIncrement) {
    var s = ""
    for (var i = 0; i < Math.max(0, digitCount) + 1; ++i)
        s += "8"
    return defaultIncrement < 1 ? s + "." : s
}

function maxRowHeight(fontLimit) {
    return fontLimit > 0 ? Math.ceil(1.22 * fontLimit) + 3 : Infinity
}

function maxColumnWidth(fontLimit, advance) {
    if (fontLimit <= 0)
        return Infinity
    return Math.max(Math.ceil(advance * fontLimit / 100) + 6, Math.ceil(2.65 * fontLimit))
}

// The readable caps of a grid that grows to its page: rows up to 2.5 text
// heights, columns up to six, never below the text's own caps.
function readableRowHeight(fontLimit) {
    return fontLimit > 0 ? Math.max(maxRowHeight(fontLimit), Math.ceil(2.5 * fontLimit)) : Infinity
}

function readableColumnWidth(fontLimit, advance) {
    return fontLimit > 0 ? Math.max(maxColumnWidth(fontLimit, advance), Math.ceil(6 * fontLimit)) : Infinity
}

// An axis title with its units: "Fuel Load (kPa)". A trailing colon goes;
// units the label already names are not repeated.
function axisTitle(label, units) {
    var l = String(label === undefined || label === null ? "" : label).replace(/[\s:]+$/, "").trim()
    var u = String(units === undefined || units === null ? "" : units).trim()
    if (u === "" || l.toLowerCase().indexOf(u.toLowerCase()) >= 0)
        return l
    return l === "" ? u : l + " (" + u + ")"
}

// The line under a table's title: "lambda · RPM × Load", leaving out what
// is empty ("lambda", "deg · RPM").
function axisLine(units, xLabel, yLabel) {
    var text = function (v) { return v === undefined || v === null ? "" : String(v) }
    var labels = [text(xLabel), text(yLabel)].filter(function (l) { return l.trim() !== "" }).join(" × ")
    return [text(units), labels].filter(function (t) { return t.trim() !== "" }).join(" · ")
}

function columnWidth(gridWidth, cols, maxWidth) {
    if (cols <= 0)
        return 1
    return Math.min(maxWidth, Math.max(1, Math.floor((gridWidth - (cols - 1)) / cols)))
}

function rowUnit(frameHeight, rows, maxHeight, hasTable) {
    if (!hasTable || rows <= 0)
        return 1
    return Math.min(maxHeight, Math.max(1, Math.floor((frameHeight - 2 - (rows - 1)) / rows)))
}

function fittedFont(frameHeight, gridWidth, rows, cols, advance) {
    if (rows <= 0 || cols <= 0)
        return 11
    var byHeight = Math.floor((frameHeight - 5) / (1.22 * rows))
    var byWidth = Math.floor((Math.floor(gridWidth / cols) - 6) * 100 / Math.max(1, advance))
    return Math.max(1, Math.min(byHeight, byWidth))
}

function cellFont(fontLimit, fitted) {
    return fontLimit > 0 ? Math.min(fontLimit, fitted) : fitted
}

// The largest cell text at an interface size: the tuner's limit grows with
// a larger interface size, as every other text does; a smaller size keeps
// the limit as chosen. 0 stays "no limit".
function textLimit(fontLimit, uiScale) {
    return fontLimit > 0 ? Math.round(fontLimit * Math.max(1, uiScale)) : 0
}

// The least text size of a grid's numbers above 100 %, 0 for none: the
// interface size's text, and no smaller than the largest the numbers take
// at 100 %, within the limit of that size. A view with no limit (0) fits
// its text to its box at any size.
function leastFont(fontLimit, uiScale, fontBase) {
    if (!(fontLimit > 0) || !(uiScale > 1))
        return 0
    return Math.min(textLimit(fontLimit, uiScale), Math.max(fontBase, fontLimit))
}

// The least height a grid row and the least width a grid column keep, 0
// for none: room for numbers of leastFont, and rows no lower than those of
// the same grid at 100 % (at100, from gridAt100; absent for none). A grid
// with less room scrolls.
function leastRowHeight(fontLimit, uiScale, fontBase, at100) {
    var font = leastFont(fontLimit, uiScale, fontBase)
    if (!(font > 0))
        return 0
    return Math.max(Math.ceil(1.22 * font), at100 ? at100.rowUnit : 0)
}

function leastColumnWidth(fontLimit, uiScale, fontBase, advance) {
    var font = leastFont(fontLimit, uiScale, fontBase)
    return font > 0 ? Math.ceil(advance * font / 100) + 6 : 0
}

// The room a grid would have at 100 % along one side, from the length of
// what bounds it (the window, or a canvas laid out at its 100 % extent) and
// the room it has now: what stands between the two is headings, tool rows
// and bars, which grow with the interface size, and edges that keep their
// size. So above 100 % this is no less than the room at 100 %, and below
// it no more.
function roomAt100(boundLength, room, uiScale) {
    if (!(boundLength > 0) || !(uiScale > 0))
        return room
    return boundLength - Math.max(0, boundLength - room) / uiScale
}

// The rows and the numbers of a grid at 100 % with a limit, in a room of
// roomWidth x roomHeight for its frame: the frame fills the room up to its
// capped rows and columns, and the cells and the text fit it as at any
// size. {rowUnit, font}
function gridAt100(roomWidth, roomHeight, rows, cols, fontLimit, advance) {
    var rowCap = readableRowHeight(fontLimit)
    var frameHeight = Math.min(roomHeight, rows * (rowCap + 1) + 2)
    var gridWidth = Math.min(roomWidth, cols * (readableColumnWidth(fontLimit, advance) + 1) + 2) - 2
    return {
        rowUnit: rowUnit(frameHeight, rows, rowCap, rows > 0),
        font: cellFont(fontLimit, fittedFont(frameHeight, gridWidth, rows, cols, advance))
    }
}

// The row cap of a grid at an interface size: the readable cap of its text
// limit, and below 100 % no higher than the rows of the same grid at 100 %
// (at100, absent for none), which a smaller size does not outgrow.
function rowCapAt(textLimit, uiScale, at100) {
    var cap = readableRowHeight(textLimit)
    return at100 && uiScale < 1 ? Math.min(cap, at100.rowUnit) : cap
}

// The text size of a grid's numbers: the fitted text within the limit,
// no smaller than least (0 for none), and below 100 % no larger than the
// numbers of the same grid at 100 % (at100, absent for none).
function gridCellFont(fontLimit, fitted, least, uiScale, at100) {
    var font = cellFont(fontLimit, fitted)
    if (at100 && uiScale < 1)
        font = Math.min(font, at100.font)
    return Math.max(font, least > 0 ? least : 0)
}

// The least grid frame height at which the height fit of fittedFont gives
// the text that size.
function frameHeightFor(font, rows) {
    return Math.ceil(1.22 * font * Math.max(1, rows)) + 5
}

function preferredWidth(factor, baseFont, cols, pad) {
    return Math.round(factor * baseFont) * Math.max(1, cols) + 2 * pad + 2
}

function preferredHeight(titleHeight, toolHeight, baseFont, rows, pad, padS) {
    return titleHeight + toolHeight + 2 * padS + (3 + baseFont) * Math.max(1, rows) + 2 * pad + 2
}

// The preferred height with the rest of the grid area (the axis titles and
// the gaps around them, extraHeight) and a grid frame tall enough for the
// text to reach baseFont: at this height the numbers take the size the
// preferred size is made for.
function readablePreferredHeight(titleHeight, toolHeight, extraHeight, baseFont, rows, pad, padS) {
    var rowsFrame = (3 + baseFont) * Math.max(1, rows) + 2
    return preferredHeight(titleHeight, toolHeight, baseFont, rows, pad, padS) + extraHeight
           + Math.max(0, frameHeightFor(baseFont, rows) - rowsFrame)
}

// Top of grid row r in the grid's content; with the breakpoints under the
// grid, row 0 is 0 high but keeps its 1 px gap.
function rowTop(r, unit, binsBottom) {
    var step = unit + 1
    return binsBottom ? 1 + (r - 1) * step : r * step
}

function rowAt(y, unit, binsBottom) {
    var step = unit + 1
    return binsBottom ? Math.floor((y - 1) / step) + 1 : Math.floor(y / step)
}

// The grid cell under a pointer position of the pointer area, as {row, col},
// or null. g: rows, cols, columnWidth, rowUnit, contentX, contentY,
// binsBottom, gridHeight, hBarHeight (0 while the bar is hidden), and
// stripAbove: the height of a breakpoint strip over the grid, where the
// pointer area starts (0 or absent for none).
function cellAt(px, py, g, clamp) {
    if (g.rows <= 0 || g.cols <= 0)
        return null
    var col = Math.floor((px + g.contentX) / (g.columnWidth + 1))
    var above = g.stripAbove > 0 ? g.stripAbove : 0
    var row
    if (py < above) {
        row = 0
    } else {
        py -= above
        if (g.binsBottom && g.hBarHeight > 0 && py >= g.gridHeight - g.hBarHeight && py < g.gridHeight)
            return null
        row = g.binsBottom && py >= g.gridHeight ? 0 : rowAt(py + g.contentY, g.rowUnit, g.binsBottom || above > 0)
    }
    if (clamp) {
        col = Math.max(1, Math.min(g.cols - 1, col))
        row = Math.max(1, Math.min(g.rows - 1, row))
    }
    if (row < 0 || row > g.rows - 1 || col < 0 || col > g.cols - 1)
        return null
    return { row: row, col: col }
}

// The content position that shows a cell, and at the edges its headers.
// v: columnWidth, rowUnit, binsBottom, contentX, contentY, contentWidth,
// contentHeight, viewWidth, viewHeight. Returns {x, y}.
function scrollToShow(row, col, v) {
    var cw = v.columnWidth + 1
    var rh = v.rowUnit + 1
    var left = col <= 1 ? 0 : col * cw
    var right = (col + 1) * cw
    var top = row <= 1 ? 0 : rowTop(row, v.rowUnit, v.binsBottom)
    var bottom = rowTop(row, v.rowUnit, v.binsBottom) + rh
    var x = v.contentX
    var y = v.contentY
    if (left < x)
        x = left
    else if (right > x + v.viewWidth)
        x = Math.max(0, Math.min(v.contentWidth - v.viewWidth, right - v.viewWidth))
    if (top < y)
        y = top
    else if (bottom > y + v.viewHeight)
        y = Math.max(0, Math.min(v.contentHeight - v.viewHeight, bottom - v.viewHeight))
    return { x: x, y: y }
}

// Autoscroll step of a drag near an edge of the pointer area.
function autoscrollStep(pos, size) {
    if (pos < 12)
        return -20
    if (pos > size - 12)
        return 20
    return 0
}

// The live crosshair's ring and line gaps for cells w × h; the centre held
// inside the viewport and snapped to device pixels (p = 1 / ratio, o = the
// crosshair's own window offset). The ring stands 2 px outside the cell on
// each side, so that its 3 px stroke reaches only a pixel into the cell and
// never into the digits of a narrow cell.
function crosshairGeometry(c) {
    var rw = Math.max(14, Math.round(c.w + 4))
    var rh = Math.max(14, Math.round(c.h + 4))
    var snapX = function (v) { return Math.round((c.ox + v) / c.p) * c.p - c.ox }
    var snapY = function (v) { return Math.round((c.oy + v) / c.p) * c.p - c.oy }
    var cx = snapX(Math.max(rw / 2 + 1, Math.min(c.width - rw / 2 - 1, c.col * (c.w + 1) + c.w / 2 - c.contentX)))
    var cy = snapY(Math.max(rh / 2 + 1, Math.min(c.height - rh / 2 - 1, c.rowTop + c.h / 2 - c.contentY)))
    return {
        rw: rw, rh: rh, cx: cx, cy: cy,
        gx: Math.max(Math.ceil(c.w / 2) + 1, rw / 2 + 2),
        gy: Math.max(Math.ceil(c.h / 2) + 1, rh / 2 + 2)
    }
}

// The live lines' pieces inside one cell, in the cell's coordinates; the
// lines run through the live point's centre (lx, ly in the grid's content)
// and leave a gap of gx, gy around it. c: lx, ly, gx, gy, p, cellX, cellY,
// w, h (the cell's step, gap included), and tw, th: the size of the cell's
// text, centred in the cell, which the lines pass around with a pixel of
// air instead of running through its digits (0 or missing: no text).
// Returns the boxes {x, y, width, height} to draw.
function traceLinePieces(c) {
    var out = []
    var t = 3 * c.p
    var tw = c.tw > 0 ? c.tw + 2 : 0
    var th = c.th > 0 ? c.th + 2 : 0
    var textLeft = (c.w - 1 - tw) / 2
    var textTop = (c.h - 1 - th) / 2
    // Pieces of [from, to) on one line, without the text's span where the
    // line's band [band, band + t) meets it.
    var around = function (from, to, band, spanLo, spanHi, crossLo, crossHi, make) {
        if (!(to > from))
            return
        if (spanHi > spanLo && band < crossHi && band + t > crossLo && spanLo < to && spanHi > from) {
            if (spanLo > from)
                out.push(make(from, spanLo - from))
            if (spanHi < to)
                out.push(make(spanHi, to - spanHi))
            return
        }
        out.push(make(from, to - from))
    }
    var y = c.ly - c.cellY
    if (y >= 0 && y < c.h) {
        var horizontal = function (x, width) { return { x: x, y: y - c.p, width: width, height: t } }
        var left = Math.min(c.w, c.lx - c.gx - c.cellX)
        if (left > 0)
            around(0, left, y - c.p, textLeft, textLeft + tw, textTop, textTop + th, horizontal)
        var right = Math.max(0, c.lx + c.gx - c.cellX)
        if (right < c.w)
            around(right, c.w, y - c.p, textLeft, textLeft + tw, textTop, textTop + th, horizontal)
    }
    var x = c.lx - c.cellX
    if (x >= 0 && x < c.w) {
        var vertical = function (y0, height) { return { x: x - c.p, y: y0, width: t, height: height } }
        var top = Math.min(c.h, c.ly - c.gy - c.cellY)
        if (top > 0)
            around(0, top, x - c.p, textTop, textTop + th, textLeft, textLeft + tw, vertical)
        var bottom = Math.max(0, c.ly + c.gy - c.cellY)
        if (bottom < c.h)
            around(bottom, c.h, x - c.p, textTop, textTop + th, textLeft, textLeft + tw, vertical)
    }
    return out
}

// ---------------------------------------------------------------- table keys

var KeyLeft = 0x01000012
var KeyUp = 0x01000013
var KeyRight = 0x01000014
var KeyDown = 0x01000015
var KeyReturn = 0x01000004
var KeyEnter = 0x01000005
var KeyEscape = 0x01000000
var KeyF2 = 0x01000031
var ShiftModifier = 0x02000000
var ControlModifier = 0x04000000
var AltModifier = 0x08000000

// What a key does in the table editor view, or null when it passes on.
// Results: {op: "edit", text, selectAll} (inline editor), {op: "prompt",
// kind, text}, {op: "move", dRow, dCol, extend}, {op: "call", name},
// {op: "increment", direction}.
function tableKeyAction(key, text, modifiers, show3D) {
    var shift = (modifiers & ShiftModifier) !== 0
    var ctrl = (modifiers & ControlModifier) !== 0
    var alt = (modifiers & AltModifier) !== 0
    if (/^[0-9]$/.test(text) && !ctrl && !alt)
        return show3D ? { op: "prompt", kind: "set", text: text } : { op: "edit", text: text }
    switch (key) {
    case KeyLeft: return { op: "move", dRow: 0, dCol: -1, extend: shift }
    case KeyRight: return { op: "move", dRow: 0, dCol: 1, extend: shift }
    case KeyUp: return { op: "move", dRow: -1, dCol: 0, extend: shift }
    case KeyDown: return { op: "move", dRow: 1, dCol: 0, extend: shift }
    case KeyReturn:
    case KeyF2:
        return show3D ? { op: "prompt", kind: "set", text: "" } : { op: "edit", text: "" }
    }
    switch (text) {
    case "=": return { op: "prompt", kind: "set", text: "" }
    case "+": return { op: "prompt", kind: "add", text: "" }
    case "-": return { op: "prompt", kind: "sub", text: "" }
    case "*": return { op: "prompt", kind: "scale", text: "" }
    case "/": return { op: "call", name: "interpolateSelected" }
    case ">": case ".": return { op: "increment", direction: 1 }
    case "<": case ",": return { op: "increment", direction: -1 }
    }
    switch (key) {
    case 0x48: return { op: "call", name: "interpolateHorizontal" }                  // H
    case 0x56: return { op: "call", name: ctrl ? "pasteAtCursor" : "interpolateVertical" } // V
    case 0x53: return { op: "call", name: "smoothSelected" }                         // S
    case 0x46: return { op: "call", name: "fillUpAndRight" }                         // F
    case 0x43: return ctrl ? { op: "call", name: "copySelection" } : null            // C
    case 0x41: return ctrl ? { op: "call", name: "selectAll" } : null                // A
    case 0x5A: return ctrl ? { op: "call", name: "undo" } : null                     // Z
    case 0x59: return ctrl ? { op: "call", name: "redo" } : null                     // Y
    case 0x3E: case 0x2E: return { op: "increment", direction: 1 }                   // > .
    case 0x3C: case 0x2C: return { op: "increment", direction: -1 }                  // < ,
    }
    return null
}

// One Increment or Decrement: Shift scales by the percentage, otherwise the
// amount is added, times the count while Ctrl is held. Shift wins.
function incrementCall(direction, modifiers, amount, count, percent) {
    if ((modifiers & ShiftModifier) !== 0)
        return { name: "scaleSelected", value: 1 + direction * percent / 100 }
    var n = (modifiers & ControlModifier) !== 0 ? count : 1
    return { name: "addToSelected", value: direction * amount * n }
}

// The operation prompt's kinds: label and the call that applies a value.
function promptLabel(kind, amount, count, percent) {
    switch (kind) {
    case "set": return "Set selected cells to:"
    case "add": return "Add to selected cells:"
    case "sub": return "Subtract from selected cells:"
    case "scale": return "Multiply selected cells by:"
    case "scaleAll": return "Multiply ALL cells by:"
    case "increment": return "Increment amount (current: " + shortestNumber(amount) + "):"
    case "count": return "Number of increments (current: " + shortestNumber(count) + "):"
    case "percent": return "Percent increment (current: " + shortestNumber(percent) + "):"
    }
    return ""
}

// The prompt's value: {value} when usable for the kind, else null (the
// prompt stays open).
function promptValue(kind, text) {
    if (isBlank(text))
        return null
    var v = numberOf(text)
    if (!isFinite(v))
        return null
    if ((kind === "increment" || kind === "percent" || kind === "count") && v <= 0)
        return null
    if (kind === "count" && Math.floor(v) !== v)
        return null
    return { value: v }
}

// The editor call of a prompt kind, or the view setting it changes.
function promptCall(kind, v) {
    switch (kind) {
    case "set": return { name: "setSelectedValue", value: v }
    case "add": return { name: "addToSelected", value: v }
    case "sub": return { name: "addToSelected", value: -v }
    case "scale": return { name: "scaleSelected", value: v }
    case "scaleAll": return { name: "scaleAllZ", value: v }
    case "increment": return { setting: "incrementAmount", value: v }
    case "count": return { setting: "incrementCount", value: v }
    case "percent": return { setting: "percentIncrement", value: v }
    }
    return null
}

// ---------------------------------------------------------------- rebin

function draftsOf(axis) {
    var out = []
    if (!axis)
        return out
    for (var i = 0; i < axis.length; ++i)
        out.push(shortestNumber(axis[i]))
    return out
}

// Decimals of an evenly spread axis: the most any breakpoint shows, at most 3.
function spreadDigits(axis) {
    var digits = 0
    for (var i = 0; i < axis.length; ++i) {
        var s = shortestNumber(axis[i])
        var dot = s.indexOf(".")
        if (dot >= 0)
            digits = Math.max(digits, s.length - dot - 1)
    }
    return Math.min(3, digits)
}

// Breakpoints spread evenly between two texts, with the decimals their
// drafts show: {values, digits} or {error}.
function spreadAxis(startText, endText, axis) {
    var n = axis ? axis.length : 0
    var a = numberOf(startText)
    var b = numberOf(endText)
    if (n < 2 || String(startText) === "" || String(endText) === "" || !isFinite(a) || !isFinite(b))
        return { error: "Enter a numeric start and end" }
    var values = []
    for (var j = 0; j < n; ++j)
        values.push(a + (b - a) * j / (n - 1))
    return { values: values, digits: spreadDigits(axis) }
}

// ---------------------------------------------------------------- generator

// Every k-th axis label so that shown labels stay `spacing` px apart.
function labelStride(cellSize, spacing) {
    return Math.max(1, Math.ceil(spacing / cellSize))
}

// ---------------------------------------------------------------- curve

function curveBounds(xs, lines, yMin, yMax) {
    if (!xs || xs.length === 0)
        return null
    var b = { xMin: Infinity, xMax: -Infinity, yMin: yMin, yMax: yMax }
    for (var i = 0; i < xs.length; ++i) {
        b.xMin = Math.min(b.xMin, xs[i])
        b.xMax = Math.max(b.xMax, xs[i])
    }
    for (var l = 0; lines && l < lines.length; ++l) {
        var line = lines[l] || []
        for (var k = 0; k < line.length; ++k) {
            b.yMin = Math.min(b.yMin, line[k])
            b.yMax = Math.max(b.yMax, line[k])
        }
    }
    if (b.xMax === b.xMin)
        b.xMax = b.xMin + 1
    if (b.yMax === b.yMin)
        b.yMax = b.yMin + 1
    return b
}

// pads: {left, right, top, bottom}; size: {width, height}.
function curveToPixel(x, y, b, size, pads) {
    return {
        x: pads.left + (x - b.xMin) / (b.xMax - b.xMin) * (size.width - pads.left - pads.right),
        y: size.height - pads.bottom - (y - b.yMin) / (b.yMax - b.yMin) * (size.height - pads.top - pads.bottom)
    }
}

function curveYFromPixel(py, b, size, pads) {
    return b.yMin + (size.height - pads.bottom - py) / (size.height - pads.top - pads.bottom) * (b.yMax - b.yMin)
}

// The point horizontally nearest px within 24 px, the first on a tie; -1 for none.
function curveNearestPoint(px, xs, b, size, pads) {
    if (!b)
        return -1
    var best = -1
    var bestDistance = 24
    for (var i = 0; i < xs.length; ++i) {
        var d = Math.abs(curveToPixel(xs[i], b.yMin, b, size, pads).x - px)
        if (d < bestDistance) {
            bestDistance = d
            best = i
        }
    }
    return best
}

// The points around the live x: {lo, hi, t}.
function curveTrace(xs, liveX) {
    var n = xs ? xs.length : 0
    var lo = -1
    var t = 0
    if (n === 0) {
        lo = -1
    } else if (liveX >= xs[n - 1]) {
        lo = n - 1
    } else if (liveX > xs[0]) {
        lo = 0
        while (lo + 1 < n && liveX >= xs[lo + 1])
            ++lo
        t = (liveX - xs[lo]) / (xs[lo + 1] - xs[lo])
    } else {
        lo = 0
    }
    return { lo: lo, hi: t > 0 ? lo + 1 : lo, t: t }
}

function curveTraceWeight(row, trace, active) {
    if (!active)
        return 0
    if (row === trace.lo)
        return trace.hi === trace.lo ? 1 : 1 - trace.t
    if (row === trace.hi)
        return trace.t
    return 0
}

// Values of the run a..b interpolated between its ends: by x in a line
// column whose end x values differ, else by index. Null below three points.
function interpolateRun(values, xs, a, b, byIndex) {
    if (b - a < 2)
        return null
    var va = values[a]
    var vb = values[b]
    var out = []
    for (var i = a; i <= b; ++i) {
        var t = !byIndex && xs[b] !== xs[a] ? (xs[i] - xs[a]) / (xs[b] - xs[a]) : (i - a) / (b - a)
        out.push(i === a ? va : i === b ? vb : va + t * (vb - va))
    }
    return out
}

function incrementStep(digits) {
    return Math.pow(10, -digits)
}

// Rows of a curve's grid are 24 to 28 px.
function curveRowStep(viewHeight, pad, columnCount) {
    return Math.max(24, Math.min(28, Math.floor((viewHeight - 2 * pad - 60) * 0.6 / Math.max(1, columnCount))))
}

function curvePointHeight(listHeight, pointCount) {
    return Math.max(24, Math.min(28, Math.floor(listHeight / Math.max(1, pointCount))))
}

// A round step (1, 2 or 5 times a power of ten) that cuts a span into
// about that many divisions, never finer than the axis's decimals show.
function roundStep(span, divisions, digits) {
    var least = Math.pow(10, -Math.max(0, digits))
    if (!(span > 0) || !isFinite(span))
        return least
    var raw = span / Math.max(1, divisions)
    var magnitude = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10))
    var norm = raw / magnitude
    var step = (norm < 1.5 ? 1 : norm < 3.5 ? 2 : norm < 7.5 ? 5 : 10) * magnitude
    return Math.max(least, step)
}

// The ticks of an axis from lo to hi: the multiples of the round step
// inside the range, at most 50.
function axisTicks(lo, hi, divisions, digits) {
    var step = roundStep(hi - lo, divisions, digits)
    var ticks = []
    var first = Math.ceil(lo / step - 1e-9)
    for (var k = first; ticks.length < 50; ++k) {
        var v = k * step
        if (v > hi + step * 1e-9)
            break
        ticks.push(Number(v.toFixed(12)))
    }
    return ticks
}

// The centre of a label of that width at x, moved inward so that it stays
// whole within 0 … width.
function labelCentre(x, labelWidth, width) {
    return Math.max(labelWidth / 2, Math.min(width - labelWidth / 2, x))
}

function curveGridWidth(width, columnCount) {
    return Math.min(Math.max(190, Math.min(190 * columnCount, 0.36 * width * columnCount / 2)),
                    Math.max(100, columnCount > 2 ? width * 0.6 : width * 0.48))
}

// What a key does on a curve cell, or null. Results: {op: "edit", text},
// {op: "undo"}, {op: "redo"}, {op: "column"}, {op: "interpolate"},
// {op: "increment", direction}, {op: "move", dRow, dPos, extend}.
function curveKeyAction(key, text, modifiers, horizontal) {
    var shift = (modifiers & ShiftModifier) !== 0
    var ctrl = (modifiers & ControlModifier) !== 0
    var alt = (modifiers & AltModifier) !== 0
    if (key === KeyReturn || key === KeyEnter || key === KeyF2)
        return { op: "edit", text: "" }
    if (ctrl && key === 0x5A)
        return { op: "undo" }
    if (ctrl && key === 0x59)
        return { op: "redo" }
    if (ctrl && key === 0x41)
        return { op: "column" }
    if (text === "/")
        return { op: "interpolate" }
    if (text === ">" || text === ".")
        return { op: "increment", direction: 1 }
    if (text === "<" || text === ",")
        return { op: "increment", direction: -1 }
    var along = horizontal ? [KeyLeft, KeyRight] : [KeyUp, KeyDown]
    var across = horizontal ? [KeyUp, KeyDown] : [KeyLeft, KeyRight]
    if (key === along[0] || key === along[1])
        return { op: "move", dRow: key === along[0] ? -1 : 1, dPos: 0, extend: shift }
    if (key === across[0] || key === across[1])
        return { op: "move", dRow: 0, dPos: key === across[0] ? -1 : 1, extend: shift }
    if (/^[0-9-]$/.test(text) && !ctrl && !alt)
        return { op: "edit", text: text }
    return null
}

// ---------------------------------------------------------------- surface

// The projection, picking and painting of the surface are native (SurfacePlot).

function clamp(v, lo, hi) {
    return Math.max(lo, Math.min(hi, v))
}

function axisInterp(axis, f) {
    if (!axis || axis.length === 0)
        return 0
    if (axis.length === 1)
        return axis[0]
    var i = clamp(Math.floor(f), 0, axis.length - 2)
    var t = clamp(f - i, 0, 1)
    return axis[i] * (1 - t) + axis[i + 1] * t
}

// Selection mode of a finished box: 2 toggles (Ctrl), 1 adds (Shift), 0 replaces.
function boxMode(modifiers) {
    return (modifiers & ControlModifier) !== 0 ? 2 : (modifiers & ShiftModifier) !== 0 ? 1 : 0
}

// Of a curve's axis labels, left to right ({x: centre, width}), those that
// can be shown: where the labels would meet, every second (third, ...) one
// from the first, each at least `gap` px clear of the one before it.
function spacedLabels(labels, gap) {
    for (var stride = 1; stride <= labels.length; ++stride) {
        var shown = []
        for (var i = 0; i < labels.length; i += stride)
            shown.push(labels[i])
        var clear = true
        for (var j = 1; j < shown.length && clear; ++j)
            clear = shown[j].x - shown[j].width / 2 >= shown[j - 1].x + shown[j - 1].width / 2 + gap
        if (clear)
            return shown
    }
    return labels.slice(0, 1)
}
