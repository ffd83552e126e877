.pragma library

// Which control of which dialog view is writing to the tune at this moment.
// A control that changes the tune runs its App call inside `during`; the
// application emits projectChanged synchronously inside that call, so a
// handler of the same dialog view can tell its own screen's edits from
// changes made anywhere else (ECU sync, tune import, restore, undo, other
// views). One instance is shared by every view of the engine.

var writers = []

// Runs fn() with `item` marked as the writer and returns its result.
function during(item, fn) {
    writers.push(item)
    try {
        return fn()
    } finally {
        writers.pop()
    }
}

// The dialog view that holds an item: the nearest visual ancestor with a
// dialog id and node, or null when there is none.
function viewOf(item) {
    for (var it = item; it; it = it.parent) {
        if (it.dialogId !== undefined && it.dialogNode !== undefined)
            return it
    }
    return null
}

// Whether the write in progress comes from `item` itself or from a control
// of the same dialog view.
function writtenFrom(item) {
    if (writers.length === 0 || !item)
        return false
    var writer = writers[writers.length - 1]
    if (writer === item)
        return true
    var view = viewOf(item)
    return view !== null && viewOf(writer) === view
}
