.pragma library
.import Velmora.App 1.0 as Shared
.import "../editors/TableViewMath.js" as TableMath

// The arithmetic of the dialog views: which editor a field gets, how the
// index cards and the runtime tiles are laid out, which rows a pinout
// report holds, how typed numbers are read. Nothing here touches an item,
// so every function can be checked without drawing.

// ---------------------------------------------------------------- texts

// Whether a definition text needs the display engine (a brace or a call of
// stringValue or bitStringValue); the one rule every view applies.
function needsDisplay(text) {
    return TableMath.needsDisplay(text)
}

// The text as shown: plain texts unchanged, others expanded by the
// application at the given display revision.
function resolveText(app, text, revision) {
    return TableMath.resolveText(app, text, revision)
}

// A target the desktop's browser opens: http or https, any letter case.
function isWebAddress(target) {
    return /^https?:/i.test(target === undefined || target === null ? "" : String(target))
}

// A help topic's rich text for looks: pictures, background pictures and
// style sheet addresses are dropped, so the page shows no empty picture
// frames; text, links and formatting stay. Nothing relies on it to keep
// resources from loading: the page's text document refuses them itself.
function withoutResources(html) {
    return String(html === undefined || html === null ? "" : html)
        .replace(/<\s*img\b[^>]*>/gi, "")
        .replace(/<\s*link\b[^>]*>/gi, "")
        .replace(/\sbackground\s*=\s*("[^"]*"|'[^']*'|[^\s>]*)/gi, "")
        .replace(/url\s*\(/gi, "(")
}

// The help target of a dialog node: its help topic, else its web help.
function helpTarget(node) {
    if (!node)
        return ""
    if (node.help)
        return String(node.help)
    return node.webHelp ? String(node.webHelp) : ""
}

// ---------------------------------------------------------------- fields

var booleanPairs = [["off", "on"], ["no", "yes"], ["false", "true"], ["disabled", "enabled"],
                    ["inactive", "active"], ["0", "1"]]

function optionWord(option) {
    return String(option && option.label !== undefined && option.label !== null ? option.label : "").trim().toLowerCase()
}

// Position (0 off, 1 on) of a lower-cased label in the on/off pairs, or -1.
function booleanSide(word) {
    for (var i = 0; i < booleanPairs.length; ++i) {
        var side = booleanPairs[i].indexOf(word)
        if (side >= 0)
            return side
    }
    return -1
}

// Two options whose labels form one on/off pair, in either order.
function isBooleanOptions(options) {
    if (!Array.isArray(options) || options.length !== 2)
        return false
    var a = optionWord(options[0])
    var b = optionWord(options[1])
    for (var i = 0; i < booleanPairs.length; ++i) {
        var p = booleanPairs[i]
        if ((a === p[0] && b === p[1]) || (a === p[1] && b === p[0]))
            return true
    }
    return false
}

// The two options of a boolean pair as {off, on}: "on" is the option whose
// label is the second word of its pair (on, yes, true, enabled, active, 1),
// whatever its index or position. null for options that are no pair.
function booleanPair(options) {
    if (!isBooleanOptions(options))
        return null
    var firstIsOn = booleanSide(optionWord(options[0])) === 1
    return firstIsOn ? { off: options[1], on: options[0] } : { off: options[0], on: options[1] }
}

// The check box's tooltip from the resolved off and on labels. Labels that
// are bare values ("false" and "true", "0" and "1") name no state a tuner
// reads, and the check mark already shows them: no tooltip then.
var valuePairs = [["false", "true"], ["0", "1"]]

function checkTooltip(offLabel, onLabel) {
    if (!offLabel && !onLabel)
        return ""
    var off = optionWord({ label: offLabel })
    var on = optionWord({ label: onLabel })
    for (var i = 0; i < valuePairs.length; ++i) {
        if (valuePairs[i][0] === off && valuePairs[i][1] === on)
            return ""
    }
    return "Unchecked: " + offLabel + "\nChecked: " + onLabel
}

// The editor of a field row: "radio", "check", "combo", "slider" or "value".
function editorKind(info, node) {
    var bits = !!info && info.isBits === true
    if (bits) {
        if (node && node.radio === true)
            return "radio"
        return isBooleanOptions(info.options) ? "check" : "combo"
    }
    return node && node.slider === true ? "slider" : "value"
}

// The value box's text for a field description.
function valueText(info) {
    if (!info)
        return ""
    if (info.isString === true)
        return info.displayValue === undefined || info.displayValue === null ? "" : String(info.displayValue)
    if (info.value === undefined || info.value === null)
        return ""
    // valueDigits: the field's digits, or more where the number it holds
    // lies between them.
    var given = info.valueDigits !== undefined && info.valueDigits !== null ? info.valueDigits : info.digits
    var digits = given === undefined || given === null ? 1 : Number(given)
    return Shared.NumberText.fixed(Number(info.value), isFinite(digits) ? digits : 1)
}

// The widest option label of a list, by the given text measure.
function widestText(options, measure) {
    var widest = 0
    if (!Array.isArray(options))
        return widest
    for (var i = 0; i < options.length; ++i) {
        var label = options[i] && options[i].label !== undefined && options[i].label !== null ? String(options[i].label) : ""
        widest = Math.max(widest, measure(label))
    }
    return widest
}

// The number at the start of a typed text: blanks skipped, an optional
// sign, digits with a decimal point and exponent, or "Infinity"; anything
// after it ignored. NaN when the text does not start with a number.
function parseNumber(text) {
    var m = /^\s*([+-]?(?:Infinity|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))/.exec(text === undefined || text === null ? "" : String(text))
    return m ? Number(m[1]) : NaN
}

// Index of the option whose "index" is the value, or -1.
function optionPosition(options, value) {
    if (!Array.isArray(options))
        return -1
    for (var i = 0; i < options.length; ++i) {
        if (options[i] && options[i].index === value)
            return i
    }
    return -1
}

// Width of a panel's units column: the least width, or the widest units
// text of the panel's own value fields, so that their value boxes line up.
// measure(text) gives a text's width.
function unitsColumnWidth(items, describe, measure, least) {
    var width = least
    if (!Array.isArray(items))
        return width
    for (var i = 0; i < items.length; ++i) {
        var item = items[i]
        if (!item || item.kind !== "field")
            continue
        var info = describe(item.fieldName ? String(item.fieldName) : "", item.readOnly === true) || {}
        if (info.isBits !== true && info.units)
            width = Math.max(width, Math.ceil(measure(String(info.units))))
    }
    return width
}

// The items whose values share one column with the panel's own: its items
// and, through nested panels stacked in it, theirs; a nested panel of side
// by side columns keeps its own.
function columnItems(items) {
    var out = []
    if (!Array.isArray(items))
        return out
    for (var i = 0; i < items.length; ++i) {
        var item = items[i]
        if (isPanelItem(item) && item.layout !== "xaxis" && Array.isArray(item.items))
            out = out.concat(columnItems(item.items))
        else
            out.push(item)
    }
    return out
}

// Width of the pad that lines a drop-down or check box up with the
// panel's widest editor; 0 when none is shown.
function alignmentPad(span, pad, editorWidth) {
    return Math.max(0, span - pad - editorWidth)
}

// The width of the widest editor among a panel's own fields: a value box
// + pad + units once a value field comes, a drop-down's least width for a
// drop-down, nothing for check boxes. The value box and the drop-down are
// `boxWidth` wide at the least (160 where not given), the units column
// `unitsWidth` (72 where not given). describe(fieldName, readOnly) answers
// the field's description.
function editorSpan(items, describe, pad, unitsWidth, boxWidth) {
    var units = unitsWidth === undefined ? 72 : unitsWidth
    var box = boxWidth === undefined ? 160 : boxWidth
    var span = 0
    if (!Array.isArray(items))
        return span
    for (var i = 0; i < items.length; ++i) {
        var item = items[i]
        if (!item || item.kind !== "field" || item.radio === true || item.slider === true)
            continue
        var info = describe(item.fieldName ? String(item.fieldName) : "", item.readOnly === true) || {}
        if (info.isBits !== true)
            return box + pad + units
        if (!isBooleanOptions(info.options))
            span = box
    }
    return span
}

// The preset of a setting selector that the tune matches, as the drop-down
// index (0 "Custom", presets from 1). valueOf(field) gives the stored value
// or NaN.
function presetIndex(options, valueOf) {
    if (!Array.isArray(options))
        return 0
    for (var i = 0; i < options.length; ++i) {
        var sets = options[i] ? options[i].sets : null
        if (!Array.isArray(sets) || sets.length === 0)
            continue
        var all = true
        for (var j = 0; j < sets.length && all; ++j) {
            var current = Number(valueOf(String(sets[j].field)))
            var wanted = Number(sets[j].value)
            all = isFinite(current) && isFinite(wanted) && Math.abs(current - wanted) <= 0.001
        }
        if (all)
            return i + 1
    }
    return 0
}

// ---------------------------------------------------------------- panels

function isPanelItem(item) {
    return !!item && item.isPanel === true
}

var flexibleKinds = ["panel", "table", "curve", "liveGraph", "portEditor", "help", "tableGenerator", "stdRealtime"]

function isFlexible(item) {
    return !!item && flexibleKinds.indexOf(item.kind) >= 0
}

// Whether anything in the tree below the node (the node excluded) is an
// item that grows with its host: a table, curve, graph or the like. A
// dialog without one keeps its natural size.
function hasGrowingItem(node) {
    var items = node && Array.isArray(node.items) ? node.items : []
    for (var i = 0; i < items.length; ++i) {
        var item = items[i]
        if (!item)
            continue
        if (item.kind !== "panel" && isFlexible(item))
            return true
        if (hasGrowingItem(item))
            return true
    }
    return false
}

// The key of an item: its id, name or field name, else kind:index.
function itemKey(item, index) {
    var keys = ["id", "name", "fieldName"]
    for (var i = 0; i < keys.length; ++i) {
        var v = item ? item[keys[i]] : undefined
        if (v !== undefined && v !== null && String(v) !== "")
            return String(v)
    }
    return (item && item.kind !== undefined ? String(item.kind) : "undefined") + ":" + index
}

function placeOf(item) {
    return item && item.placement ? String(item.placement).toLowerCase() : ""
}

// The items of one border region: "north", "south", "west", "east" or
// "center" (everything without one of the other four placements).
function borderItems(items, region) {
    var sides = ["north", "south", "west", "east"]
    var out = []
    if (!Array.isArray(items))
        return out
    for (var i = 0; i < items.length; ++i) {
        var p = placeOf(items[i])
        if (region === "center" ? sides.indexOf(p) < 0 : p === region)
            out.push(items[i])
    }
    return out
}

// A card layout's items: the rows, then the first enabled panel with a
// condition, else the first placed "Default", else the first panel.
function selectedCardItems(items, isEnabled) {
    var rows = []
    var panels = []
    if (Array.isArray(items)) {
        for (var i = 0; i < items.length; ++i)
            (isPanelItem(items[i]) ? panels : rows).push(items[i])
    }
    if (panels.length === 0)
        return rows
    var chosen = null
    for (var j = 0; j < panels.length && !chosen; ++j) {
        if (panels[j].hasCondition === true && isEnabled(panels[j]))
            chosen = panels[j]
    }
    for (var k = 0; k < panels.length && !chosen; ++k) {
        if (panels[k].placement === "Default")
            chosen = panels[k]
    }
    return rows.concat([chosen || panels[0]])
}

// How many x-axis columns stand side by side in one line of the given
// width, the rest wrapping onto further lines below: the most for which the
// lines' columns, each as wide as the widest least width below it, and the
// spacing between them fit. One column at least, which may itself be wider.
function wrapColumns(leastWidths, spacing, width) {
    var n = Array.isArray(leastWidths) ? leastWidths.length : 0
    for (var k = n; k > 1; --k) {
        var total = (k - 1) * spacing
        for (var j = 0; j < k; ++j) {
            var widest = 0
            for (var i = j; i < n; i += k)
                widest = Math.max(widest, Number(leastWidths[i]) || 0)
            total += widest
        }
        if (total <= width + 0.5)
            return k
    }
    return 1
}

// Minimum width of an x-axis column for its item, at the interface size
// `scale` (1 at 100 %): the least room grows with the texts in it.
function columnMinimumWidth(item, naturalWidth, scale) {
    var inner = item && Array.isArray(item.items) ? item.items : []
    var field = false
    for (var i = 0; i < inner.length; ++i) {
        if (inner[i] && inner[i].kind === "curve" && inner[i].width !== undefined)
            return naturalWidth
        if (inner[i] && inner[i].kind === "field")
            field = true
    }
    return Math.min(naturalWidth, (field ? 300 : 100) * (scale > 0 ? scale : 1))
}

// Whether a dialog node fills its host instead of scrolling.
function fillsWindow(node) {
    if (!node)
        return true
    if (node.kind === "table" || node.kind === "curve" || node.kind === "help")
        return true
    var items = Array.isArray(node.items) ? node.items : []
    for (var i = 0; i < items.length; ++i) {
        if (!isPanelItem(items[i]) && !(items[i] && items[i].kind === "help"))
            return false
    }
    if (items.length >= 2 && node.layout !== "card")
        return false
    for (var j = 0; j < items.length; ++j) {
        if (!fillsWindow(items[j]))
            return false
    }
    return true
}

function noScroll(node) {
    return !!node && (node.layout === "indexcard" || fillsWindow(node))
}

// The file of the component that shows an item, by its kind; a kind
// without a view shows the unsupported-item text.
var componentFiles = {
    tableGenerator: "../editors/TableGeneratorView.qml",
    help: "DialogHelpPage.qml",
    ms3Rtc: "RtcPanel.qml",
    stdReqFuel: "StdReqFuelBox.qml",
    stdTpsCal: "StdTpsCalPanel.qml",
    stdTrigWiz: "StdTrigWizPanel.qml",
    stdRealtime: "StdRealtimeView.qml",
    stdMissing: "DialogMissingText.qml",
    runtimePanel: "RuntimePanel.qml",
    gauge: "DialogGauge.qml",
    runtimeValue: "GaugeRow.qml",
    label: "DialogLabel.qml",
    separator: "DialogSeparator.qml",
    settingSelector: "SelectorRow.qml",
    table: "../editors/EmbeddedTableEditor.qml",
    curve: "../editors/EmbeddedCurveEditor.qml",
    liveGraph: "../datalog/LiveGraphView.qml",
    dialogSelector: "DialogSelector.qml",
    portEditor: "PortEditorView.qml",
    panel: "PanelCard.qml",
    panelLink: "DialogPanelLink.qml",
    commandButton: "DialogCommandButton.qml"
}

// Every file componentFile can name.
function componentFileList() {
    var files = ["FieldRow.qml", "PinReportRow.qml", "DialogUnsupported.qml"]
    for (var kind in componentFiles) {
        if (files.indexOf(componentFiles[kind]) < 0)
            files.push(componentFiles[kind])
    }
    return files
}

function componentFile(item) {
    var kind = item && item.kind !== undefined ? String(item.kind) : ""
    if (kind === "field")
        return item.readOnlyBits === true ? "PinReportRow.qml" : "FieldRow.qml"
    return Object.prototype.hasOwnProperty.call(componentFiles, kind) ? componentFiles[kind] : "DialogUnsupported.qml"
}

// ---------------------------------------------------------------- index cards

// The expanded card: the saved focus when it names a card, else the middle.
function expandedIndex(focusIndex, count) {
    if (focusIndex >= 0 && focusIndex < count)
        return focusIndex
    return Math.floor((count - 1) / 2)
}

// The focused index stored as project text; -1 when it is no integer.
function focusFromText(text) {
    var s = String(text === undefined || text === null ? "" : text).trim()
    return /^[+-]?\d+$/.test(s) ? parseInt(s, 10) : -1
}

// Card positions and heights for n cards in height h: {share,
// expandedHeight, expanded, y: [], height: []}.
function indexCardGeometry(count, height, gap, focusIndex) {
    var share = count > 0 ? Math.max(0, Math.floor((height - count * gap) / (count + 2))) : 0
    var expandedHeight = Math.max(0, height - count * gap - share * (count - 1))
    var expanded = expandedIndex(focusIndex, count)
    var ys = []
    var hs = []
    for (var i = 0; i < count; ++i) {
        ys.push(i * (share + gap) + (i > expanded ? expandedHeight - share : 0))
        hs.push(i === expanded ? expandedHeight : share)
    }
    return { share: share, expandedHeight: expandedHeight, expanded: expanded, y: ys, height: hs }
}

// Natural height of an index-card stack: the expanded card whole, the
// others half, and the gaps.
function indexCardNaturalHeight(heights, expanded, gap) {
    var total = 0
    for (var i = 0; i < heights.length; ++i)
        total += i === expanded ? heights[i] : heights[i] / 2
    return total + Math.max(0, heights.length - 1) * gap
}

// ---------------------------------------------------------------- pinout report

function wrapNode(items) {
    return { kind: "dialog", layout: "yaxis", items: items }
}

// The rows of a pinout report for a panel: headings, pins and wrapped
// items, with a panel's command buttons gathered in one row at its end.
function rowsFor(panel, inheritedEnabled, includeHeading) {
    var rows = []
    if (!panel)
        return rows
    var enabled = inheritedEnabled && panel.enabled !== false
    if (includeHeading && panel.label)
        rows.push({ heading: String(panel.label), enabled: enabled, pin: null, node: null })
    var buttons = []
    var items = Array.isArray(panel.items) ? panel.items : []
    for (var i = 0; i < items.length; ++i) {
        var item = items[i]
        if (!item)
            continue
        if (item.kind === "commandButton") {
            buttons.push(item)
        } else if (item.kind === "panel" && (item.layout === undefined || item.layout === "yaxis")) {
            rows = rows.concat(rowsFor(item, enabled, true))
        } else if (item.kind === "field" && item.readOnlyBits === true) {
            rows.push({ heading: "", enabled: enabled && item.enabled !== false, pin: item, node: null })
        } else {
            rows.push({ heading: "", enabled: enabled, pin: null, node: wrapNode([item]) })
        }
    }
    if (buttons.length > 0)
        rows.push({ heading: "", enabled: enabled, pin: null, node: wrapNode(buttons) })
    return rows
}

// ---------------------------------------------------------------- runtime panel

// Columns of a runtime panel: at most the node's count, at most one per
// 150 pixels, at least one.
function runtimeColumns(columns, width) {
    var wanted = columns > 0 ? columns : 1
    var fit = width > 0 ? Math.floor(width / 150) : 0
    return Math.max(1, Math.min(wanted, fit))
}

function isOn(value) {
    return typeof value === "number" && isFinite(value) && value !== 0
}

function below(v, limit) {
    return typeof limit === "number" && !isNaN(limit) && v < limit
}

function above(v, limit) {
    return typeof limit === "number" && !isNaN(limit) && v > limit
}

// The frame colour of a readout: danger red, warning amber, else the accent.
function readoutColour(v, entry, accent) {
    var e = entry || {}
    if (below(v, e.lowDanger) || above(v, e.highDanger))
        return "#EF5350"
    if (below(v, e.lowWarn) || above(v, e.highWarn))
        return "#FFCA28"
    return accent
}

// A readout's value text: the value with its decimals and units, "—" when
// it is no finite number.
function readoutText(v, digits, units) {
    if (typeof v !== "number" || !isFinite(v))
        return "—"
    var d = digits > 0 ? Math.min(6, Math.floor(digits)) : 0
    return Shared.NumberText.fixed(v, d) + " " + (units || "")
}

// ---------------------------------------------------------------- live graphs

// A live graph's title: its label, else its name, else "Live Graph".
function graphTitle(itemData) {
    if (itemData && itemData.label)
        return String(itemData.label)
    if (itemData && itemData.name)
        return String(itemData.name)
    return "Live Graph"
}

// ---------------------------------------------------------------- gauges

// A gauge row's value: one decimal, then a blank and the units when any.
function gaugeText(value, units, digits) {
    var decimals = digits === undefined || digits === null || !isFinite(Number(digits)) ? 1
                 : Math.max(0, Math.min(6, Math.floor(Number(digits))))
    var text = typeof value === "number" && !isNaN(value) ? Shared.NumberText.fixed(value, decimals) : "NaN"
    return units ? text + " " + units : text
}
