#pragma once

// The size each text below an item is drawn at, so that a view shown at two
// interface sizes can be compared: a text the larger size draws no larger
// than the smaller one was left at a fixed size. Labels, fields and text
// areas count alike; a text that fits itself to its box counts at the size
// it fitted to. A text is found again at the other size by its name, or its
// opening words where it has no name, and the name of the nearest named
// item above it.

#include "TextsShownWhole.h"

#include <QFontInfo>
#include <QMap>
#include <QQuickItem>
#include <QStringList>

#include <algorithm>

namespace textsizes {

inline QString keyOf(const QQuickItem *item)
{
    QString owner;
    for (const QQuickItem *up = item->parentItem(); up && owner.isEmpty(); up = up->parentItem())
        owner = up->objectName();
    const QString own = item->objectName().isEmpty()
                            ? QStringLiteral("\"%1\"").arg(item->property("text").toString().simplified().left(48))
                            : item->objectName();
    return owner.isEmpty() ? own : owner + QStringLiteral(" / ") + own;
}

// A text that fits itself to its box is drawn at the size it fitted to,
// any other at the size it asks for.
inline int drawnPixels(const QQuickItem *item)
{
    const bool fits = item->property("fontSizeMode").toInt() != 0 /* Text.FixedSize */;
    const QFont font = fits ? textsshownwhole::drawnFont(item) : item->property("font").value<QFont>();
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

inline void collect(const QQuickItem *item, QMap<QString, QList<int>> &sizes)
{
    if (!item || !textsshownwhole::effectivelyVisible(item))
        return;
    const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    if (text && item->width() >= 1 && !item->property("text").toString().trimmed().isEmpty())
        sizes[keyOf(item)] << drawnPixels(item);
    for (const QQuickItem *child : item->childItems())
        collect(child, sizes);
}

} // namespace textsizes

// The pixel sizes of the texts shown below root, each key's sizes in
// ascending order.
inline QMap<QString, QList<int>> textPixelSizes(const QQuickItem *root)
{
    QMap<QString, QList<int>> sizes;
    textsizes::collect(root, sizes);
    for (QList<int> &list : sizes)
        std::sort(list.begin(), list.end());
    return sizes;
}

// The texts shown at both sizes that the larger interface size draws no
// larger than the smaller: "<key>: <px> px at both sizes" or "<key>: <px> px,
// <px> px at the smaller size". A text shown at one size only is passed
// over, as is a key shown a different number of times at the two sizes.
inline QStringList textsNotLarger(const QMap<QString, QList<int>> &atSmaller, const QMap<QString, QList<int>> &atLarger)
{
    QStringList found;
    for (auto it = atLarger.cbegin(); it != atLarger.cend(); ++it) {
        const QList<int> smaller = atSmaller.value(it.key());
        if (smaller.size() != it.value().size())
            continue;
        for (qsizetype i = 0; i < smaller.size(); ++i) {
            if (it.value().at(i) > smaller.at(i))
                continue;
            found << (it.value().at(i) == smaller.at(i)
                          ? QStringLiteral("%1: %2 px at both sizes").arg(it.key()).arg(smaller.at(i))
                          : QStringLiteral("%1: %2 px, %3 px at the smaller size")
                                .arg(it.key()).arg(it.value().at(i)).arg(smaller.at(i)));
            break;
        }
    }
    return found;
}
