.pragma library

// How the dashboard's channel boxes name the output channels: each by its
// title and its name, in the order of the sources (title order), a channel
// whose title is its name once.

function textOf(value) {
    return value === undefined || value === null ? "" : String(value)
}

// sources: the channel-list sources of the application (rows with kind,
// channelName and displayName); the other kinds of row are passed over.
function channelEntries(sources) {
    var entries = []
    var count = sources ? sources.length : 0
    for (var i = 0; i < count; ++i) {
        var source = sources[i]
        if (source.kind !== "Channel")
            continue
        var name = textOf(source.channelName)
        var title = textOf(source.displayName)
        entries.push({ name: name, label: title !== "" && title !== name ? title + " \u2014 " + name : name })
    }
    return entries
}
