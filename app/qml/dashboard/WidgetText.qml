import QtQuick
import Velmora.App

// A text of a dashboard widget, sized by the widget frame's one rule
// (`textPx`): the size its box gives it at 100 % times the interface size,
// held to the room the box has for a line. Too long for its width it
// shrinks to the largest size that shows it whole, down to the least size
// (`leastPx`: at a larger interface size the same as at 100 %, as the
// widget's box does not grow), so what fits its box at 100 % fits it at
// every size and in its box it never reads smaller. Where it may take more
// than one line it wraps at a word (a word wider than the text keeps it on
// one line). What does not fit so is elided at its size, and hovering it
// shows the whole text.
Text {
    id: label

    required property Item host
    // The size the widget's box gives the text at 100 %.
    property real boxPixelSize: 12
    // The least size it shrinks to, at 100 %.
    property real leastPixelSize: 7
    // A text that shares its room with a neighbour as the interface size
    // sets (a list row's name and value) reads, at a larger interface size,
    // no smaller than its box gives it at 100 % nor than its least size
    // times the interface size, and where that does not fit is elided.
    property bool keepsPlainSize: false
    // A text whose size its place gives it, one size for a block of texts
    // (the page's indicator block), keeps that size: elided where it does
    // not fit, never shrunk to a size of its own.
    property bool keepsItsSize: false
    // The largest pixel size whose line the text's own box holds.
    property real roomPixelSize: Infinity
    // The most lines it may take; a text of more than one gets its height.
    property int lines: 1
    // The lines its height holds at the least size, up to `lines`.
    readonly property int shownLines: lines <= 1 ? 1
        : Math.max(1, Math.min(lines, Math.floor(height / Math.max(1, FontMeasure.height(font.family, font.bold, minimumPixelSize)
                                                                          * lineHeight))))
    // Every word of the text fits the width at the least size.
    readonly property bool wordsFit: shownLines > 1 && FontMeasure.wordsFit(font.family, font.bold, minimumPixelSize, text, width)
    // It shows whole at the least size: on one line, or on the lines it
    // may take with room to spare for where they break. A text that would
    // be elided even so keeps its size instead.
    readonly property bool fitsAtLeast: FontMeasure.advance(font.family, font.bold, minimumPixelSize, text)
                                        <= (wordsFit ? 0.85 * shownLines : 1) * width
    // A text that keeps its size wraps only where its height holds two of
    // its lines at that size.
    readonly property bool wrapsAtItsSize: wordsFit
        && height >= 2 * Math.ceil(FontMeasure.lineSpacing(font.family, font.bold, font.pixelSize) * lineHeight) + 1
    // Elided, the text is read whole in the tooltip.
    readonly property alias wholeTextTip: label.text

    textFormat: Text.PlainText
    // A text of a block elided at its one size keeps its start and its
    // end ("Progr…out 3 Off"), so that texts alike but for their ends read
    // apart.
    elide: keepsItsSize && !wrapsAtItsSize ? Text.ElideMiddle : Text.ElideRight
    wrapMode: wordsFit && (!keepsItsSize || wrapsAtItsSize) ? Text.WordWrap : Text.NoWrap
    maximumLineCount: shownLines
    font.pixelSize: host.textPx(boxPixelSize, roomPixelSize)
    minimumPixelSize: Math.min(font.pixelSize, !keepsPlainSize ? host.leastPx(leastPixelSize, roomPixelSize)
                                               : Math.max(host.textPx(leastPixelSize, roomPixelSize),
                                                          host.textScale > 1 ? Math.trunc(Math.min(boxPixelSize, roomPixelSize)) : 0))
    fontSizeMode: !keepsItsSize && minimumPixelSize < font.pixelSize && fitsAtLeast ? Text.Fit : Text.FixedSize

    // The page's one whole-text tip, moved here while the pointer rests on
    // the text elided: a page of widgets holds many texts and shows one tip.
    HoverHandler { id: hover }
    readonly property bool wholeTextShown: hover.hovered && truncated
    onWholeTextShownChanged: WholeTextTip.follow(label, wholeTextShown)
}
