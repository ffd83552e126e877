.pragma library
.import Velmora.App 1.0 as Shared
.import "../editors/TableViewMath.js" as TableMath
.import "../controls/CanvasLabels.js" as CanvasLabels

// The arithmetic and texts of the tune comparison views: the comparison
// grid, the comparison view with its explorer and parameter table, the
// Compare Tunes window's sources and the import and sync dialogs. Nothing
// here touches an item, so every function can be checked without drawing.

// ---------------------------------------------------------------- numbers

function isNumber(v) {
    return v !== undefined && v !== null && typeof v !== "boolean" && v !== "" && !isNaN(Number(v))
}

// v with max(0, d) decimals; "—" for a missing value.
function fmt(v, d) {
    if (!isNumber(v))
        return "—"
    var digits = isNumber(d) ? Math.max(0, Math.floor(Number(d))) : 0
    return Shared.NumberText.fixed(v, digits)
}

// Decimals of a change: the field's digits, more where one storage step
// (the scale of an integer-stored field) is finer than they show, so that a
// one-step change never reads as zero (a step of 1/147 takes three).
function changeDigits(digits, step) {
    var d = isNumber(digits) ? Math.max(0, Math.floor(Number(digits))) : 0
    var s = isNumber(step) ? Math.abs(Number(step)) : 0
    if (s > 0 && s < 1 && isFinite(s))
        d = Math.max(d, Math.min(10, Math.ceil(-Math.log10(s) - 1e-9)))
    return d
}

function signed(text, v) {
    return (v > 0 ? "+" : "") + text
}

function listOf(v) {
    return Array.isArray(v) ? v : (v && typeof v.length === "number" ? Array.prototype.slice.call(v) : [])
}

// ---------------------------------------------------------------- grid shape

function intOf(v) {
    return isNumber(v) ? Math.floor(Number(v)) : 0
}

function sameShape(grid) {
    return !!grid && grid.sameShape === true
}

function isCurve(grid) {
    return !!grid && grid.kind === "curve"
}

function canSurface(grid) {
    return !!grid && grid.kind === "table" && intOf(grid.rows) >= 2 && intOf(grid.cols) >= 2
}

function defaultMode(grid) {
    return sameShape(grid) && !isCurve(grid) ? "delta" : "b"
}

function defaultView(grid) {
    return isCurve(grid) ? "graph" : "table"
}

function isChangeMode(mode) {
    return mode === "delta" || mode === "pct"
}

// The mode choice's [key, label] pairs: all four for grids of one shape,
// else the two sides.
function modeOptions(grid, aLabel, bLabel) {
    var options = [["a", aLabel], ["b", bLabel]]
    if (sameShape(grid))
        options.push(["delta", "Change"], ["pct", "Change %"])
    return options
}

// The view choice's pairs; empty when the grid offers no choice.
function viewOptions(grid) {
    if (isCurve(grid))
        return [["graph", "Graph"], ["table", "Table"]]
    if (canSurface(grid))
        return [["table", "Table"], ["3d", "3D"]]
    return []
}

// The axis breakpoints of the shown side: B's in mode "b", else A's.
function axisOf(grid, mode, axis) {
    if (!grid)
        return []
    return listOf(grid[axis + (mode === "b" ? "B" : "A")])
}

function shownList(grid, mode) {
    return listOf(mode === "a" ? grid.a : grid.b)
}

// ---------------------------------------------------------------- values

function valueAt(grid, mode, i) {
    var a = listOf(grid.a)
    var b = listOf(grid.b)
    if (mode === "a")
        return a[i]
    if (mode === "b")
        return b[i]
    if (mode === "delta")
        return b[i] - a[i]
    var base = Number(a[i])
    if (!isNumber(a[i]) || base === 0)
        return 0
    return (b[i] - base) / Math.abs(base) * 100
}

// Unchanged: by the grid's own per-cell flags when it carries them (the
// bytes of the two values agree), else within the tolerance, the bound
// included.
function same(grid, i) {
    if (!sameShape(grid))
        return false
    var changed = listOf(grid.changed)
    if (changed.length > 0)
        return changed[i] !== true
    var a = listOf(grid.a)
    var b = listOf(grid.b)
    return Math.abs(a[i] - b[i]) <= Number(grid.tolerance)
}

// The colour range {lo, hi} of the grid in the mode.
function range(grid, mode) {
    if (!grid || grid.a === undefined || grid.a === null)
        return { lo: 0, hi: 1 }
    if (isChangeMode(mode)) {
        var n = sameShape(grid) ? listOf(grid.a).length : shownList(grid, mode).length
        var m = 0
        for (var i = 0; i < n; ++i) {
            var v = Math.abs(valueAt(grid, mode, i))
            if (v > m)
                m = v
        }
        return { lo: -m, hi: m }
    }
    var lists = sameShape(grid) ? [listOf(grid.a), listOf(grid.b)] : [shownList(grid, mode)]
    var lo = Infinity
    var hi = -Infinity
    for (var l = 0; l < lists.length; ++l) {
        for (var k = 0; k < lists[l].length; ++k) {
            var x = Number(lists[l][k])
            if (isNaN(x))
                continue
            lo = Math.min(lo, x)
            hi = Math.max(hi, x)
        }
    }
    if (lo > hi)
        return { lo: 0, hi: 1 }
    return { lo: lo, hi: hi }
}

function hex2(channel) {
    var n = Math.max(0, Math.min(255, Math.round(channel * 255)))
    return (n < 16 ? "0" : "") + n.toString(16)
}

function colorText(red, green, blue) {
    return "#" + hex2(red) + hex2(green) + hex2(blue)
}

// The change colour of v: from the card colour (base, channels 0..1) toward
// red for a rise and blue for a fall, the grid's largest change reaching the
// end colour.
function deltaColor(v, r, base) {
    var max = Math.max(Math.abs(r.lo), Math.abs(r.hi))
    if (v === 0 || !(max > 0) || !isNumber(v))
        return colorText(base.r, base.g, base.b)
    var t = 0.15 + 0.85 * Math.min(1, Math.abs(v) / max)
    var end = v > 0 ? { r: 0.82, g: 0.28, b: 0.20 } : { r: 0.22, g: 0.38, b: 0.75 }
    return colorText(base.r + (end.r - base.r) * t, base.g + (end.g - base.g) * t, base.b + (end.b - base.b) * t)
}

function cellText(grid, mode, i) {
    var v = valueAt(grid, mode, i)
    if (mode === "pct")
        return same(grid, i) ? "·" : signed(Shared.NumberText.fixed(v, 1), v)
    if (mode === "delta")
        return same(grid, i) ? "·" : signed(fmt(v, changeDigits(grid.digits, grid.step)), v)
    return fmt(v, grid.digits)
}

// Dark text on light fills, white on dark ones.
function textOn(red, green, blue) {
    return 0.299 * red + 0.587 * green + 0.114 * blue > 0.6 ? "#14181d" : "#ffffff"
}

// The header's count of changed cells; empty for grids of two shapes.
function changeCountText(grid) {
    if (!sameShape(grid))
        return ""
    var n = intOf(grid.changedCells)
    return n + (n === 1 ? " cell changed" : " cells changed")
}

// Whether the grid's check box is ticked: any of its fields maps to true.
function includeChecked(grid, selections) {
    if (!selections || !grid)
        return false
    var fields = listOf(grid.fields)
    for (var i = 0; i < fields.length; ++i) {
        if (selections[fields[i]] === true)
            return true
    }
    return false
}

// ---------------------------------------------------------------- axes a box writes

// The grid's changed axes, each with both sides' numbers.
function axesOf(grid) {
    return grid ? listOf(grid.axes) : []
}

// An axis label as a heading or a hover text names it: the definition's
// text without the spaces and colons that end it ("Fuel Load: " reads
// "Fuel Load").
function axisLabel(text) {
    return String(text === undefined || text === null ? "" : text).replace(/[\s:]+$/, "").trim()
}

// "RPM axis", then, with a selection map, whether applying writes it
// (ticked with this grid's box, or with another that shows it).
function axisHeading(axis, labelText, selections) {
    var label = axisLabel(labelText) || (axis.axis === "y" ? "Y" : "X")
    var text = label + " axis"
    if (selections)
        text += selections[axis.field] === true ? "  ·  will be written" : "  ·  will not be written"
    return text
}

// One side's numbers of an axis, "—" for a side that holds none.
function axisNumbers(sideLabel, numbers, digits, units) {
    var list = listOf(numbers)
    var parts = []
    for (var i = 0; i < list.length; ++i)
        parts.push(fmt(list[i], digits))
    return sideLabel + ": " + (parts.length > 0 ? parts.join("  ") : "—") + (units && parts.length > 0 ? " " + units : "")
}

// Names the other tables and curves that show the axis (their titles as
// displayed); empty when no other does.
function axisShared(titles) {
    var list = listOf(titles)
    if (list.length === 0)
        return ""
    return "Also used by " + list.join(", ") + ": writing it changes " + (list.length === 1 ? "that one" : "those")
        + " too."
}

function includeTip(grid) {
    return "Apply this " + (isCurve(grid) ? "curve" : "table")
}

// The label cell of data row r: its Y breakpoint, else its index when the
// grid has more than one row.
function rowLabel(grid, mode, r) {
    var y = axisOf(grid, mode, "y")
    if (y.length > r)
        return fmt(y[r], grid.yDigits)
    return intOf(grid.rows) > 1 ? String(r) : ""
}

function columnLabel(grid, mode, c) {
    var x = axisOf(grid, mode, "x")
    return x.length > c ? fmt(x[c], grid.xDigits) : String(c)
}

// A cell as the grid draws it: by the table's title (else its field), its
// row counted from the top, where the last data row is drawn, and its
// column counted from the left, both from 1 ("VE Table, row 2 from the top,
// column 2"); a curve's point and a one-row table's column by their place
// from the left; without a title or field by the same words alone, or its
// place counted from 1 in a one-row list.
function cellName(grid, r, c) {
    var rows = intOf(grid.rows)
    var cols = intOf(grid.cols)
    var title = grid.title !== undefined && grid.title !== null && String(grid.title) !== "" ? String(grid.title)
              : grid.field !== undefined && grid.field !== null ? String(grid.field) : ""
    var place
    if (cols > 0 && rows > 1)
        place = "row " + (rows - r) + " from the top, column " + (c + 1)
    else if (title !== "")
        place = (isCurve(grid) ? "point " : "column ") + (r * cols + c + 1)
    else
        return "Cell " + (r * cols + c + 1)
    return title !== "" ? title + ", " + place : place.charAt(0).toUpperCase() + place.slice(1)
}

// The axis values one side's cell lies at ("RPM 700, Fuel Load 100"); empty
// where that side has no axes.
function axisWordsAt(grid, side, r, c, xName, yName) {
    var parts = []
    var x = listOf(grid["x" + side])
    var y = listOf(grid["y" + side])
    if (x.length > c)
        parts.push(xName + " " + fmt(x[c], grid.xDigits))
    if (y.length > r && intOf(grid.rows) > 1)
        parts.push(yName + " " + fmt(y[r], grid.yDigits))
    return parts.join(", ")
}

// The hover text of a position: the cell's name, the axis values it lies
// at on each side (both where they differ: each side names its cell by its
// own axes), and its numbers; xName and yName are the axis names as
// displayed ("X" and "Y" stand in for empty ones).
function describe(grid, mode, r, c, xName, yName) {
    var cols = intOf(grid.cols)
    var i = r * cols + c
    var at
    var value
    if (sameShape(grid)) {
        var a = axisWordsAt(grid, "A", r, c, xName, yName)
        var b = axisWordsAt(grid, "B", r, c, xName, yName)
        at = b === "" || b === a ? a : a === "" ? b + " in B" : a + " in A and " + b + " in B"
        value = fmt(listOf(grid.a)[i], grid.digits) + " → " + fmt(listOf(grid.b)[i], grid.digits)
    } else {
        at = axisWordsAt(grid, mode === "a" ? "A" : "B", r, c, xName, yName)
        value = fmt(shownList(grid, mode)[i], grid.digits)
    }
    var text = cellName(grid, r, c) + (at !== "" ? " at " + at : "") + ": " + value
    if (grid.units)
        text += " " + grid.units
    return text
}

function legendTexts(grid, mode, r) {
    if (mode === "pct")
        return { low: Shared.NumberText.fixed(r.lo, 1), high: "+" + Shared.NumberText.fixed(r.hi, 1) + " %" }
    return { low: fmt(r.lo, grid.digits), high: fmt(r.hi, grid.digits) + (grid.units ? " " + grid.units : "") }
}

function hintText(grid, view, hoverText, aLabel, bLabel) {
    if (hoverText)
        return hoverText
    if (isCurve(grid) && view === "graph")
        return "Point at the graph to read " + aLabel + " → " + bLabel + "."
    return "Point at a cell to read " + aLabel + " → " + bLabel + "."
}

// What the 3-D surface reads: the shown values with the last data row on
// top, with a 64-step legend made by colourOf(v).
function surfaceData(grid, mode, r, colourOf) {
    var rows = intOf(grid.rows)
    var cols = intOf(grid.cols)
    var x = axisOf(grid, mode, "x")
    var y = axisOf(grid, mode, "y")
    var z = []
    var labels = []
    var ys = []
    for (var d = 0; d < rows; ++d) {
        var row = Shared.TableOrder.tableRow(d, rows, Shared.TableOrder.lastRowOnTop)
        ys.push(y.length > row ? y[row] : row)
        for (var c = 0; c < cols; ++c) {
            z.push(valueAt(grid, mode, row * cols + c))
            labels.push(cellText(grid, mode, row * cols + c))
        }
    }
    var xs = []
    for (var k = 0; k < cols; ++k)
        xs.push(x.length > k ? x[k] : k)
    var legend = []
    for (var s = 0; s < 64; ++s)
        legend.push(String(colourOf(r.lo + (r.hi - r.lo) * s / 63)))
    return {
        rows: rows, cols: cols, z: z, labels: labels, x: xs, y: ys, legend: legend,
        zMin: r.lo, zMax: r.hi, zDigits: mode === "pct" ? 1 : intOf(grid.digits),
        xDigits: intOf(grid.xDigits), yDigits: intOf(grid.yDigits),
        xLabel: grid.xLabel || "", yLabel: grid.yLabel || "",
        selected: [], edited: [], raised: [], cursor: -1
    }
}

// ---------------------------------------------------------------- curve graph

function graphScale(r) {
    return r.lo === r.hi ? { lo: r.lo - 1, hi: r.hi + 1 } : { lo: r.lo, hi: r.hi }
}

// The graph's labels are 11 px at 100 % and follow the interface size
// (`size`, 11 where left out); the room around the plot for them grows
// with them.
function graphRoom(length, size) {
    return size > 0 && size !== 11 ? Math.round(length * size / 11) : length
}

function graphX(k, n, width, size) {
    var left = graphRoom(40, size)
    var span = width - left - graphRoom(12, size)
    return n === 1 ? left + span * 0.5 : left + span * k / (n - 1)
}

function graphY(v, scale, height, size) {
    var top = graphRoom(10, size)
    return top + (height - top - graphRoom(24, size)) * (1 - (v - scale.lo) / (scale.hi - scale.lo))
}

// The point positions that get an X label: every s-th, at most eight.
function labelIndices(n) {
    var s = Math.max(1, Math.ceil(n / 8))
    var list = []
    for (var j = 0; j < n; j += s)
        list.push(j)
    return list
}

// The x labels as drawn, {text, x: centre, width}, measured by `advance`:
// each under its point, held inside the graph, and where they would meet
// every second (third, ...) one.
function graphXLabels(grid, mode, width, size, advance) {
    var n = intOf(grid.cols)
    var x = axisOf(grid, mode, "x")
    var indices = labelIndices(n)
    var labels = []
    for (var j = 0; j < indices.length; ++j) {
        var at = indices[j]
        var text = x.length > at ? fmt(x[at], grid.xDigits) : String(at)
        var w = advance(text)
        var left = Math.min(graphX(at, n, width, size) - graphRoom(10, size), width - w - 2)
        labels.push({ text: text, x: left + w / 2, width: w })
    }
    return TableMath.spacedLabels(labels, graphRoom(4, size))
}

function hoverIndex(px, width, n, size) {
    var left = graphRoom(40, size)
    var i = Math.round((px - left) / Math.max(1, width - left - graphRoom(12, size)) * (n - 1))
    return Math.max(0, Math.min(n - 1, i))
}

// The series to draw: one change line, or A then B with the shown side
// thicker. Colours are role names the view maps to theme colours.
function graphSeries(grid, mode) {
    var n = intOf(grid.cols)
    if (isChangeMode(mode)) {
        var values = []
        for (var k = 0; k < n; ++k)
            values.push(valueAt(grid, mode, k))
        return [{ values: values, role: "accent", width: 2 }]
    }
    return [{ values: listOf(grid.a), role: "secondary", width: mode === "a" ? 2.5 : 1.2 },
            { values: listOf(grid.b), role: "accent", width: mode === "b" ? 2.5 : 1.2 }]
}

// Draws the curve graph on a 2-D context with labels of `size` px;
// colours holds the theme's background, border, secondary text and accent.
function paintGraph(ctx, width, height, grid, mode, r, colours, size) {
    ctx.reset()
    ctx.fillStyle = colours.background
    ctx.fillRect(0, 0, width, height)
    var n = intOf(grid.cols)
    if (n < 1)
        return
    var scale = graphScale(r)
    ctx.strokeStyle = colours.border
    ctx.lineWidth = 1
    var base = graphY(isChangeMode(mode) ? 0 : scale.lo, scale, height, size)
    ctx.beginPath()
    ctx.moveTo(graphRoom(40, size), base)
    ctx.lineTo(width - graphRoom(12, size), base)
    ctx.stroke()
    ctx.fillStyle = colours.secondary
    ctx.font = CanvasLabels.font(size > 0 ? size : 11, "sans-serif")
    ctx.fillText(fmt(r.hi, grid.digits), 2, graphRoom(14, size))
    ctx.fillText(fmt(r.lo, grid.digits), 2, height - graphRoom(24, size))
    var labels = graphXLabels(grid, mode, width, size, function (text) { return ctx.measureText(text).width })
    for (var j = 0; j < labels.length; ++j)
        ctx.fillText(labels[j].text, labels[j].x - labels[j].width / 2, height - graphRoom(6, size))
    var series = graphSeries(grid, mode)
    for (var s = 0; s < series.length; ++s) {
        var values = series[s].values
        var count = Math.min(n, values.length)
        if (count < 1)
            continue
        ctx.strokeStyle = colours[series[s].role]
        ctx.lineWidth = series[s].width
        ctx.beginPath()
        for (var k = 0; k < count; ++k) {
            var px = graphX(k, n, width, size)
            var py = graphY(values[k], scale, height, size)
            if (k === 0)
                ctx.moveTo(px, py)
            else
                ctx.lineTo(px, py)
        }
        ctx.stroke()
    }
}

// ---------------------------------------------------------------- comparison view

function plural(n, word) {
    return n + " " + word + (n === 1 ? "" : "s")
}

function summaryText(ready, fieldCount, arrayCount, itemCount, aName, bName) {
    if (!ready)
        return ""
    if (fieldCount === 0)
        return aName + " and " + bName + " are identical."
    return plural(fieldCount, "setting") + (fieldCount === 1 ? " differs, " : " differ, ")
        + plural(arrayCount, "table or curve").replace("table or curves", "tables and curves") + ", "
        + plural(itemCount, "menu item") + " affected"
}

function statusText(ready, aName, bName) {
    return ready ? aName + " and " + bName + " are identical." : "Pick two tunes to compare."
}

// The explorer rows: per menu a header and its items whose raw title holds
// the filter text, then the settings outside the menus.
function entries(ready, menus, outsideCount, filter) {
    if (!ready)
        return []
    var needle = String(filter === undefined || filter === null ? "" : filter).trim().toLowerCase()
    var rows = []
    var list = listOf(menus)
    for (var m = 0; m < list.length; ++m) {
        var items = listOf(list[m].items)
        var kept = []
        for (var i = 0; i < items.length; ++i) {
            if (String(items[i].title).toLowerCase().indexOf(needle) >= 0)
                kept.push(items[i])
        }
        if (kept.length === 0)
            continue
        rows.push({ header: true, title: list[m].title })
        for (var k = 0; k < kept.length; ++k)
            rows.push({ header: false, target: kept[k].target, title: kept[k].title, kind: kept[k].kind,
                        changes: kept[k].changes })
    }
    if (outsideCount > 0 && "settings outside the menus".indexOf(needle) >= 0) {
        rows.push({ header: true, title: "Other" })
        rows.push({ header: false, target: "__outside__", title: "Settings outside the menus", kind: "dialog",
                    changes: outsideCount })
    }
    return rows
}

function firstTarget(rows) {
    for (var i = 0; i < rows.length; ++i) {
        if (!rows[i].header)
            return rows[i].target
    }
    return ""
}

// A label without its leading "#" or "!" marker, trimmed.
function stripLabel(text) {
    var s = text === undefined || text === null ? "" : String(text)
    if (s.charAt(0) === "#" || s.charAt(0) === "!")
        s = s.slice(1)
    return s.trim()
}

function needsDisplay(text) {
    return TableMath.needsDisplay(text)
}

// A definition text as shown: expressions expanded by the application's
// display engine at the revision, plain texts unchanged.
function displayed(app, text, revision) {
    return TableMath.resolveText(app, text, revision)
}

function titleOf(detailTitle, target, rows) {
    var t = detailTitle === undefined || detailTitle === null ? "" : String(detailTitle)
    if (t !== "" && t !== target)
        return t
    for (var i = 0; i < rows.length; ++i) {
        if (!rows[i].header && rows[i].target === target)
            return rows[i].title
    }
    return t
}

// The Change and Change % texts of a parameter row and its tone: "up",
// "down" or "" (no change). The change is B − A of the numbers the two
// columns show.
function parameterTexts(row) {
    var numeric = row.numeric === true
    var a = isNumber(row.aText) ? Number(row.aText) : Number(row.a)
    var b = isNumber(row.bText) ? Number(row.bText) : Number(row.b)
    var delta = numeric ? b - a : 0
    var change = "—"
    var percent = "—"
    if (numeric) {
        change = signed(Shared.NumberText.fixed(delta, changeDigits(row.digits, row.step)), delta)
        if (a !== 0)
            percent = signed(Shared.NumberText.fixed(delta / Math.abs(a) * 100, 1), delta) + " %"
    }
    return { change: change, percent: percent, tone: delta > 0 ? "up" : (delta < 0 ? "down" : "") }
}

function toneColor(tone, plain) {
    return tone === "up" ? "#E5533D" : (tone === "down" ? "#3D7BE5" : plain)
}

function sideText(text, row) {
    var s = text === undefined || text === null ? "" : String(text)
    return row.numeric === true && row.units ? s + " " + row.units : s
}

// A new selection map: a copy of the old one with the fields set to on.
function withSelected(selections, fields, on) {
    var copy = {}
    if (selections) {
        for (var key in selections)
            copy[key] = selections[key]
    }
    var list = listOf(fields)
    for (var i = 0; i < list.length; ++i)
        copy[list[i]] = on
    return copy
}

// ---------------------------------------------------------------- import and sync dialogs

function selectionFor(fields) {
    return withSelected(null, fields, true)
}

function chosenFields(selections) {
    var names = []
    if (!selections)
        return names
    for (var key in selections) {
        if (selections[key] === true)
            names.push(key)
    }
    return names
}

function dialogWidth(parentWidth) {
    return isNumber(parentWidth) ? Math.min(1800, parentWidth - 40) : 1800
}

function compareViewHeight(parentHeight) {
    var h = isNumber(parentHeight) ? Number(parentHeight) : 800
    return Math.max(260, Math.min(720, h - 240))
}

function importTitle(restoreMode, sourceName) {
    return restoreMode ? "Restore Point: " + sourceName : "Import Tune (.msq)"
}

function importInfo(restoreMode, preview) {
    var text = "A is your current tune, B is " + (restoreMode ? "the restore point" : "the file")
    if (preview && preview.signature)
        text += "  ·  " + preview.signature
    if (preview && preview.writeDate)
        text += "  ·  " + preview.writeDate
    return text
}

// The preview's notes on the fields it leaves out, one a line.
function importNotes(preview) {
    return listOf(preview ? preview.notes : null).join("\n")
}

// One line for the labels that name none of their field's options.
function optionNotesLine(notes) {
    var n = listOf(notes).length
    return n === 1 ? "1 setting names a label that is not one of its options; not selected"
                   : n + " settings name labels that are not among their options; not selected"
}

// What the apply button writes: the count of ticked fields and the first
// five by their titles (`titles` maps a name to the title the views show).
function writesText(restoreMode, names, titles) {
    var list = listOf(names)
    var text = (restoreMode ? "Restore Selected" : "Import Selected") + " writes " + list.length + " field(s)"
    var shown = list.slice(0, 5).map(function(name) {
        return titles && titles[name] ? String(titles[name]) : String(name)
    })
    if (list.length > 0)
        text += ": " + shown.join(", ")
    if (list.length > 5)
        text += " and " + (list.length - 5) + " more"
    return text
}

// The ticked names among `names`, as one text.
function tickedKey(names, selections) {
    var list = listOf(names)
    var ticked = []
    for (var i = 0; i < list.length; ++i) {
        if (selections && selections[list[i]] === true)
            ticked.push(list[i])
    }
    return ticked.join("\n")
}

// The ticks of a new preview of the same file: each field keeps the tick
// the user gave it; a field new to the list is ticked when the preview
// selects it.
function keptTicks(selections, preview) {
    var fields = listOf(preview ? preview.fields : null)
    var chosen = listOf(importSelection(preview))
    var ticks = {}
    for (var i = 0; i < fields.length; ++i) {
        var name = fields[i]
        ticks[name] = selections && selections[name] !== undefined ? selections[name] === true
                                                                   : chosen.indexOf(name) >= 0
    }
    return ticks
}

// The fields ticked when a preview opens: those the preview selects, else
// every changed field.
function importSelection(preview) {
    if (!preview)
        return []
    return preview.selected !== undefined ? preview.selected : preview.fields
}

// ---------------------------------------------------------------- compare window

function pickerLines(sources) {
    var lines = []
    for (var i = 0; i < sources.length; ++i)
        lines.push(sources[i].group === "Project" ? sources[i].title : sources[i].group + ": " + sources[i].title)
    return lines
}

function sourceIndex(sources, id) {
    for (var i = 0; i < sources.length; ++i) {
        if (sources[i].id === id)
            return i
    }
    return -1
}

// The controller's sources followed by each kept entry whose id is new.
function mergeSources(base, keep) {
    var list = listOf(base).slice()
    var extra = listOf(keep)
    for (var i = 0; i < extra.length; ++i) {
        if (sourceIndex(list, extra[i].id) < 0)
            list.push(extra[i])
    }
    return list
}

function filesOf(sources) {
    return listOf(sources).filter(function (s) { return s.group === "Files" })
}

function fileTitle(path) {
    var s = String(path)
    return s.slice(Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\")) + 1)
}

function fileSource(path) {
    return { id: path, title: fileTitle(path), group: "Files" }
}
