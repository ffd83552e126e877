.pragma library

// What the dialog selector shows, worked out from the item and the lists the
// application hands back. Nothing here touches an item.

function text(value) {
    return value === undefined || value === null ? "" : String(value)
}

// "dialogSelector:" and the item's name, else its type name.
function objectNameFor(item) {
    var data = item || {}
    return "dialogSelector:" + (text(data.name) || text(data.typeName))
}

// The position of the first channel whose offset and size are the stored
// ones; -1 when none matches.
function channelIndex(channels, offset, size) {
    var list = channels || []
    for (var i = 0; i < list.length; ++i) {
        if (Number(list[i].offset) === Number(offset) && Number(list[i].size) === Number(size))
            return i
    }
    return -1
}

function channelNames(channels) {
    return (channels || []).map(function (c) { return text(c.name) })
}

// The position of the first device with that CAN id; -1 when none.
function deviceIndex(devices, id) {
    var list = devices || []
    for (var i = 0; i < list.length; ++i) {
        if (Number(list[i].id) === Number(id))
            return i
    }
    return -1
}

// The device combo's closed text: the matching device's label, else the
// stored id.
function deviceText(devices, id) {
    var index = deviceIndex(devices, id)
    return index >= 0 ? text(devices[index].label) : "Current CAN ID: " + numberOr0(id)
}

function numberOr0(value) {
    var n = Number(value)
    return value === undefined || value === null || isNaN(n) ? 0 : n
}

// "<used> / <max> bytes".
function byteCountText(info) {
    var data = info || {}
    return numberOr0(data.usedBytes) + " / " + numberOr0(data.maxBytes) + " bytes"
}

function entryText(entry) {
    return text(entry.label) || text(entry.name)
}
