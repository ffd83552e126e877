.pragma library

// How the dashboard's channel boxes name the output channels: each by its
// titles, the one of its log entry and those of its gauges, and its name, in
// the order of the sources (title order); a title that is the name, or that
// another title already gives, is named once. The label holds every name a
// user may know the channel by, so a filter over labels finds it by any.

function textOf(value) {
    return value === undefined || value === null ? "" : String(value)
}

// sources: the channel-list sources of the application (rows with kind,
// channelName, displayName and gaugeTitles); the other kinds of row are
// passed over.
function channelEntries(sources) {
    var entries = []
    var count = sources ? sources.length : 0
    for (var i = 0; i < count; ++i) {
        var source = sources[i]
        if (source.kind !== "Channel")
            continue
        var name = textOf(source.channelName)
        var titles = []
        var seen = {}
        var candidates = [textOf(source.displayName)]
        var gauges = source.gaugeTitles
        for (var g = 0; gauges && g < gauges.length; ++g)
            candidates.push(gauges[g])
        for (var k = 0; k < candidates.length; ++k) {
            var title = textOf(candidates[k])
            var key = title.toLowerCase()
            if (title === "" || title === name || seen[key])
                continue
            seen[key] = true
            titles.push(title)
        }
        entries.push({ name: name, label: titles.length > 0 ? titles.join(" \u00b7 ") + " \u2014 " + name : name })
    }
    return entries
}
