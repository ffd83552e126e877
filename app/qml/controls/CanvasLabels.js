.pragma library

// Labels painted on a canvas follow the interface size as every other text
// does, and a row of evenly spaced labels thins out rather than let two of
// them meet.

// The pixel size of a label of `base` px at 100 %, as the theme rounds its
// own text sizes.
function pixelSize(base, uiScale) {
    return Math.round(base * (uiScale > 0 ? uiScale : 1))
}

// A canvas font: "[weight ]<size>px <family>".
function font(size, family, weight) {
    return (weight ? weight + " " : "") + size + "px " + family
}

// Of labels `pitch` px apart, every how many is shown so that each shown
// one, at most `extent` px long, keeps `gap` px from the next.
function stride(pitch, extent, gap) {
    var room = Math.max(0, extent) + Math.max(0, gap || 0)
    if (!(pitch > 0))
        return room > 0 ? Infinity : 1
    return Math.max(1, Math.ceil(room / pitch - 1e-9))
}

// Of five labels at the quarters of an axis, every how many is shown:
// all, every second, or the two ends alone.
function quarterStride(pitch, extent, gap) {
    var every = stride(pitch, extent, gap)
    return every <= 1 ? 1 : every <= 2 ? 2 : 4
}
