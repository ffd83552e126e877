#pragma once

// The texts below an item that a reader cannot read whole where they stand:
// a label elided or cut at its line limit, a word broken across lines
// because the label is narrower than the word, a line that runs past its
// box (under the next control), the shown text of a field wider than the
// field, and a text that lies past the window's right or bottom edge. A text
// elided with the whole text in a tooltip is read whole: such a control
// says so with a `wholeTextTip` property that holds the whole text (a
// file's name may stand for its whole path there). Each
// finding is "<name or text>: <what is wrong>".

#include <QFontMetricsF>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace textsshownwhole {

inline QString nameOf(const QQuickItem *item, const QString &text)
{
    return item->objectName().isEmpty() ? QStringLiteral("\"%1\"").arg(text)
                                        : QStringLiteral("%1 \"%2\"").arg(item->objectName(), text);
}

inline bool effectivelyVisible(const QQuickItem *item)
{
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0.01)
            return false;
    }
    return true;
}

// The nearest control above the text, up to the window, that offers the
// whole text as a tooltip.
inline bool tipHolds(const QQuickItem *item, const QString &whole)
{
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        const QVariant tip = up->property("wholeTextTip");
        if (tip.isValid())
            return !whole.isEmpty() && tip.toString().contains(whole);
    }
    return false;
}

inline bool insideFlickable(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

// The font a text is drawn in: a text that fits itself to its box is drawn
// at the size it fitted to, not the one it asks for.
inline QFont drawnFont(const QQuickItem *item)
{
    QFont font = item->property("font").value<QFont>();
    const int fitted = item->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
    if (fitted > 0)
        font.setPixelSize(fitted);
    return font;
}

inline void checkText(QQuickItem *item, QStringList &found)
{
    const QString text = item->property("text").toString();
    if (text.trimmed().isEmpty() || item->width() < 1)
        return;
    const QString name = nameOf(item, text);
    const QFontMetricsF metrics(drawnFont(item));
    const int wrap = item->property("wrapMode").toInt();
    const int elide = item->property("elide").toInt();
    if (item->property("truncated").toBool()) {
        if (!tipHolds(item, text))
            found << name + QStringLiteral(": elided or cut at its line limit, no tooltip holds the whole text");
    } else if (wrap != 0) {
        // A label that may break anywhere shows a file path longer than its
        // line whole, over several lines: a path has no word to keep.
        const bool breaksAnywhere = wrap == 3 /* Text.WrapAnywhere */ || wrap == 4 /* Text.Wrap */;
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (breaksAnywhere && word.contains(QLatin1Char('/')))
                continue;
            if (metrics.horizontalAdvance(word) > item->width() + 0.5)
                found << name + QStringLiteral(": the word \"%1\" (%2 px) breaks in a label %3 px wide")
                                    .arg(word)
                                    .arg(metrics.horizontalAdvance(word))
                                    .arg(item->width());
        }
    } else if (elide == 3 /* Text.ElideNone */ && item->implicitWidth() > item->width() + 1 && item->clip() == false) {
        found << name + QStringLiteral(": %1 px of text run past a box %2 px wide").arg(item->implicitWidth()).arg(item->width());
    }
}

inline void checkField(QQuickItem *item, QStringList &found)
{
    // A field being typed in scrolls its text; one at rest shows it.
    if (item->hasActiveFocus() || !item->property("readOnly").isValid())
        return;
    const QString text = item->property("displayText").toString();
    if (text.trimmed().isEmpty())
        return;
    const double room = item->width() - item->property("leftPadding").toDouble() - item->property("rightPadding").toDouble();
    const double needed = QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(text);
    if (needed > room + 1 && !tipHolds(item, text))
        found << nameOf(item, text) + QStringLiteral(": %1 px of text in a field with room for %2").arg(needed).arg(room);
}

inline void check(QQuickItem *item, QStringList &found)
{
    if (!item || !effectivelyVisible(item))
        return;
    const bool text = item->inherits("QQuickText");
    const bool field = item->inherits("QQuickTextInput");
    if (text)
        checkText(item, found);
    else if (field)
        checkField(item, found);
    if ((text || field) && item->window() && !insideFlickable(item) && !item->property("text").toString().trimmed().isEmpty()) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (box.right() > item->window()->width() + 0.5 || box.bottom() > item->window()->height() + 0.5)
            found << nameOf(item, item->property("text").toString())
                         + QStringLiteral(": reaches past the window's edge to %1, %2").arg(box.right()).arg(box.bottom());
    }
    for (QQuickItem *child : item->childItems())
        check(child, found);
}

// The texts below the item shown short of their whole, a tooltip or not:
// a label elided or cut at its line limit, a drop-down whose choice is
// elided, a field at rest wider than its box. A text wider on one line
// than `room` is passed over: no row of the window has room for it whole.
inline void collectShortened(QQuickItem *item, double room, QSet<QString> &found)
{
    if (!item || !effectivelyVisible(item))
        return;
    const auto wide = [&](const QString &text) {
        return QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(text);
    };
    if (item->property("wholeTextTip").isValid() && item->property("displayText").isValid()
        && !item->inherits("QQuickTextInput")) {
        // A drop-down: its own field shows the elided choice.
        const QString text = item->property("displayText").toString();
        if (!item->property("wholeTextTip").toString().isEmpty() && wide(text) <= room)
            found << nameOf(item, text);
        return;
    }
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (!text.trimmed().isEmpty() && item->width() >= 1 && item->property("truncated").toBool() && wide(text) <= room)
            found << nameOf(item, text);
    } else if (item->inherits("QQuickTextInput") && !item->hasActiveFocus()) {
        const QString text = item->property("displayText").toString();
        const double box = item->width() - item->property("leftPadding").toDouble() - item->property("rightPadding").toDouble();
        if (!text.trimmed().isEmpty() && wide(text) > box + 1 && wide(text) <= room)
            found << nameOf(item, text);
    }
    for (QQuickItem *child : item->childItems())
        collectShortened(child, room, found);
}

} // namespace textsshownwhole

// The texts below root that show short of their whole (elided, cut at a
// line limit, or a field's text past its box), sorted; a tooltip holding
// the whole text does not count here. Texts wider than `room` on one line
// are left out: the room the window can give a text beside the others in
// its row (a caption, its control and units).
inline QStringList textsShortened(QQuickItem *root, double room = 1e9)
{
    QSet<QString> found;
    textsshownwhole::collectShortened(root, room, found);
    QStringList sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The texts of a view at a larger interface size that show short though
// the same view showed them whole at the smaller size: what a larger size
// makes a reader lose. Each is "<name or text>: whole at the smaller size,
// shortened at the larger".
inline QStringList textsShortenedOnlyWhenLarger(const QStringList &atSmaller, const QStringList &atLarger)
{
    QStringList lost;
    for (const QString &text : atLarger) {
        if (!atSmaller.contains(text))
            lost << text + QStringLiteral(": whole at the smaller size, shortened at the larger");
    }
    return lost;
}

inline QStringList textsCut(QQuickItem *root)
{
    QStringList found;
    textsshownwhole::check(root, found);
    return found;
}
