.pragma library

// What the plug-in node views work out from a node's properties: the body
// for a type, label texts, numbers from field text, data-list rows and
// columns, the chart and the compare-grid record. Nothing here touches an
// item.

// The kind of body a node type has; "" for a type without one.
function bodyKind(type) {
    if (type === 1 || type === 4) return "column"
    if (type === 2) return "row"
    if (type === 3 || type === 24) return "grid"
    if (type === 5) return "tabs"
    if (type === 6) return "split"
    if (type === 7) return "scroll"
    if (type === 8 || type === 18) return "label"
    if (type === 9) return "button"
    if (type === 10 || type === 11) return "field"
    if (type === 12) return "check"
    if (type === 13) return "switcher"
    if (type === 14) return "select"
    if (type === 15) return "slider"
    if (type === 16) return "separator"
    if (type === 17) return "progress"
    if (type === 19) return "image"
    if (type >= 20 && type <= 22) return "list"
    if (type === 23) return "chart"
    if (type >= 25 && type <= 32) return "prefab"
    if (type === 33) return "compare"
    return ""
}

// Whether a node takes the spare height of the column or row it stands
// in: a shown list, table or tree that fills, or a shown container that
// fills and holds one among its children. A panel's page with a list thus
// reaches down to the panel's foot instead of leaving the rest empty.
function takesHeight(n) {
    if (!n || !n.shown || !n.props.fill)
        return false
    if (n.type >= 20 && n.type <= 22)
        return true
    if (n.type !== 1 && n.type !== 2 && n.type !== 4)
        return false
    const children = n.children
    for (let i = 0; i < children.length; ++i) {
        if (takesHeight(children[i]))
            return true
    }
    return false
}

// About how tall a node's own body stands in a panel, spacing included, in
// unscaled pixels: what a panel counts to build its first screenful before
// the rest. Containers count through their children.
function nominalHeight(type) {
    switch (bodyKind(type)) {
    case "label":
    case "separator":
    case "progress":
        return 24
    case "button":
    case "field":
    case "check":
    case "switcher":
    case "select":
    case "slider":
        return 40
    case "image":
        return 130
    case "chart":
        return 150
    case "split":
        return 170
    case "scroll":
    case "list":
        return 210
    case "compare":
        return 330
    case "prefab":
        return 470
    }
    return 0
}

function labelText(title, value) {
    const shown = value === undefined || value === null ? "" : String(value)
    if (shown === "")
        return title
    return title === "" ? shown : title + " " + shown
}

// A number field's text as a committed value: NaN when blank or no number.
function committedNumber(text) {
    return text.trim() === "" ? NaN : Number(text)
}

// ... and as a preview: blank counts as 0.
function previewNumber(text) {
    return text.trim() === "" ? 0 : Number(text)
}

// One record per line of a list, table or tree.
function rowsOf(data, tree) {
    if (data === "")
        return []
    const lines = data.split("\n")
    const rows = lines.map((line, i) => {
        let depth = 0
        while (depth < line.length && line[depth] === "\t")
            ++depth
        return {text: line, original: i, depth: depth, label: line.slice(depth), cells: line.split("\t"), branch: false}
    })
    if (tree) {
        for (let i = 0; i + 1 < rows.length; ++i)
            rows[i].branch = rows[i + 1].depth > rows[i].depth
    }
    return rows
}

function compareCells(a, b) {
    const x = Number(a), y = Number(b)
    if (a.trim() !== "" && b.trim() !== "" && isFinite(x) && isFinite(y))
        return x - y
    return a.localeCompare(b)
}

// The rows a data list shows, in order.
function shownRows(rows, type, filter, sortColumn, ascending, collapsed) {
    const needle = filter.toLowerCase()
    if (type === 22) {
        const shown = []
        let skipDepth = -1
        for (const row of rows) {
            if (skipDepth >= 0) {
                if (row.depth > skipDepth)
                    continue
                skipDepth = -1
            }
            if (needle === "" || row.label.toLowerCase().indexOf(needle) >= 0)
                shown.push(row)
            if (needle === "" && row.branch && collapsed[row.original])
                skipDepth = row.depth
        }
        return shown
    }
    let shown = needle === "" ? rows.slice() : rows.filter(row => row.text.toLowerCase().indexOf(needle) >= 0)
    if (type === 21 && sortColumn >= 0) {
        const cell = row => sortColumn < row.cells.length ? row.cells[sortColumn] : ""
        shown.sort((a, b) => compareCells(cell(a), cell(b)))
        if (!ascending)
            shown.reverse()
    }
    return shown
}

// Headings with their weight and alignment.
function columnsOf(options, title, columnLayout) {
    const headings = options === "" ? [title] : options.split("\n")
    const layout = columnLayout === "" ? [] : columnLayout.split("\n")
    return headings.map((heading, i) => {
        const spec = (i < layout.length ? layout[i] : "1").split(":")
        const weight = Number(spec[0])
        const align = spec.length > 1 ? spec[1] : "left"
        return {heading: heading, weight: isFinite(weight) && weight !== 0 && spec[0].trim() !== "" ? weight : 1,
                align: align === "right" ? Qt.AlignRight : align === "center" ? Qt.AlignHCenter : Qt.AlignLeft}
    })
}

function paintChart(ctx, width, height, data, background, accent) {
    ctx.clearRect(0, 0, width, height)
    ctx.fillStyle = background
    ctx.fillRect(0, 0, width, height)
    const values = data.split("\n").filter(line => line !== "").map(Number)
    if (values.length < 2)
        return
    const low = Math.min.apply(null, values)
    const high = Math.max.apply(null, values)
    const range = Math.max(0.00001, high - low)
    ctx.strokeStyle = accent
    ctx.lineWidth = 2
    ctx.beginPath()
    for (let i = 0; i < values.length; ++i) {
        const x = 8 + i * (width - 16) / (values.length - 1)
        const y = height - 8 - (values[i] - low) * (height - 16) / range
        if (i === 0)
            ctx.moveTo(x, y)
        else
            ctx.lineTo(x, y)
    }
    ctx.stroke()
}

function numberGrid(text) {
    const trimmed = text.trim()
    if (trimmed === "")
        return []
    return trimmed.split("\n").map(line => line.split("\t").map(Number))
}

function axisDigits(values) {
    let digits = 0
    for (const v of values) {
        const s = String(v)
        const dot = s.indexOf(".")
        if (dot >= 0)
            digits = Math.max(digits, s.length - dot - 1)
    }
    return Math.min(3, digits)
}

function axesOf(text) {
    const grid = numberGrid(text)
    if (grid.length === 0)
        return {b: [], a: []}
    return {b: grid[0], a: grid.length > 1 ? grid[1] : grid[0]}
}

// The record the tune-comparison grid shows for a compare-grid node.
function compareRecord(id, p) {
    const fresh = numberGrid(p.data)
    const current = numberGrid(p.value)
    const rows = fresh.length
    const cols = rows > 0 ? fresh[0].length : 0
    const b = [].concat.apply([], fresh)
    const a = current.length > 0 ? [].concat.apply([], current) : b
    const d = p.decimals
    const tolerance = 0.5 * Math.pow(10, -d)
    let changed = 0
    for (let i = 0; i < b.length; ++i) {
        if (i < a.length && Math.abs(b[i] - a[i]) > tolerance)
            ++changed
    }
    const x = axesOf(p.xBins)
    const y = axesOf(p.yBins)
    return {field: id, fields: [], title: p.title, units: p.units, kind: rows > 1 ? "table" : "curve",
            rows: rows, cols: cols, a: a, b: b, sameShape: true, changedCells: changed, digits: d,
            tolerance: tolerance, xA: x.a, yA: y.a, xB: x.b, yB: y.b, xDigits: axisDigits(x.b),
            yDigits: axisDigits(y.b), xLabel: "X", yLabel: "Y",
            axesDiffer: String(x.b) !== String(x.a) || String(y.b) !== String(y.a)}
}

function compareLabels(options) {
    const lines = options === "" ? [] : options.split("\n")
    return lines.length >= 2 ? [lines[0], lines[1]] : ["Current", "New"]
}
