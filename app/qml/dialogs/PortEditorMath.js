.pragma library

// What the port editor shows, from the port record the application hands
// back. Nothing here touches an item.

function relationshipLabel(v) {
    return v === "&" ? "AND" : v === "|" ? "OR" : "No further condition"
}

// A port value as plain number text; 0 when missing or not a number.
function portValueText(value) {
    var n = Number(value)
    return value === undefined || value === null || value === "" || isNaN(n) ? "0" : String(n)
}

// A condition value in the en_US format with 8 significant digits and
// group separators (1234.5 gives "1,234.5").
function conditionValueText(value) {
    var n = Number(value)
    if (value === undefined || value === null || isNaN(n))
        n = 0
    return n.toLocaleString(Qt.locale("en_US"), "g", 8)
}

// The text a value box sends: every "," removed.
function sentText(text) {
    return String(text).replace(/,/g, "")
}

// The hint of an empty channel drop-down.
function channelHint(condition) {
    var c = condition || {}
    return Number(c.size) !== 0 && c.size !== undefined ? "Unknown channel at offset " + Number(c.offset) : "Select channel"
}

// The channel drop-down's entries: an empty one, then the channel names.
function channelEntries(channels) {
    return [""].concat((channels || []).map(function (c) { return String(c.name) }))
}

// The entry to select for a condition's channel: the empty entry without one.
function channelEntryIndex(entries, name) {
    var index = (entries || []).indexOf(name === undefined || name === null ? "" : String(name))
    return index < 0 ? 0 : index
}

// The position of a text among the offered ones; -1 when absent.
function indexIn(list, value) {
    return (list || []).indexOf(value === undefined || value === null ? "" : String(value))
}

function labels(relationships) {
    return (relationships || []).map(relationshipLabel)
}
