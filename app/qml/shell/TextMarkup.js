.pragma library

// Turns text into styled-text markup that shows it literally: no tag, entity
// or image reference in it is interpreted.
function escaped(text) {
    return String(text === undefined || text === null ? "" : text)
        .replace(/&/g, "&amp;")
        .replace(/</g, "&lt;")
        .replace(/>/g, "&gt;")
        .replace(/"/g, "&quot;")
}

// The match of a search result between its prefix and suffix, the match in
// bold and the given colour; every part is shown literally.
function highlighted(prefix, match, suffix, colour) {
    return escaped(prefix) + "<b><font color=\"" + colour + "\">" + escaped(match) + "</font></b>" + escaped(suffix)
}
