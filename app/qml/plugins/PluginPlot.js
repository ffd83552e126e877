.pragma library

// The line plots of plug-in panels: a polyline through the values spread
// over the whole width, `margin` pixels clear of the top and bottom edges.
function polyline(ctx, values, width, height, margin, minRange, lineWidth, color) {
    if (values.length < 2)
        return
    const low = Math.min.apply(null, values)
    const high = Math.max.apply(null, values)
    const range = Math.max(minRange, high - low)
    ctx.strokeStyle = color
    ctx.lineWidth = lineWidth
    ctx.beginPath()
    for (let i = 0; i < values.length; ++i) {
        const x = i * width / (values.length - 1)
        const y = height - margin - (values[i] - low) * (height - 2 * margin) / range
        if (i === 0)
            ctx.moveTo(x, y)
        else
            ctx.lineTo(x, y)
    }
    ctx.stroke()
}
