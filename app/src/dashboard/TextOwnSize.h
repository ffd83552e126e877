#pragma once

// The size a one-line text of a page takes at its own size, worked out from
// its font and its width without laying the text out: the singleton
// TextOwnSize of Velmora.App 1.0. A page of a thousand readouts shares its
// titles' sizes (PageTextSizes); laying each title out again only to read
// the size it took cost more than the rest of the share step together.
//
// The text is read as a Text item reads itself on one line: at its font's
// pixel size, or, when it fits its width (fontSizeMode Fit), at the largest
// whole pixel size from its minimumPixelSize up that its width holds; it is
// whole at that size when its line is no wider than its width. Advances are
// taken the way the item lays its line out (design metrics unless it draws
// natively).

#include <QObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

class QFont;
class QQuickItem;

class TextOwnSize : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TextOwnSize)
    QML_SINGLETON

public:
    using QObject::QObject;

    struct Reading {
        int pixelSize = 0;
        bool whole = false;
    };

    // The line's width at a pixel size.
    static double lineWidth(const QFont &font, int pixelSize, const QString &text, bool designMetrics);
    // The size and wholeness of a text of that font and width; fits: it may
    // shrink to the least size to fit.
    static Reading read(const QFont &font, const QString &text, double width, int leastPixelSize, bool fits,
                        bool designMetrics);

    // The pixel size a one-line Text item reads at at its own size, worked
    // out from its font and width, negated where it is not whole at it.
    static int workedOut(const QQuickItem &text);
    // The same as the item itself takes it: laid out now (a text lays itself
    // out again as late as the next frame) and read.
    static int laidOut(QQuickItem &text);

    // A page's widgets' texts (their `pageText`, see PageTextSizes) read at
    // their own sizes, in one pass: { least: the least size by "role:size
    // at 100", floors: the least size each may read at by the same, whole:
    // per widget, whether its text reads whole at its own size, keys: per
    // widget, the "role:size at 100" its text reads in }. A text with
    // `sizedByItsWidth` is worked out, any other laid out. A text worked out
    // that names no `sizeAt100` or `leastSize` takes its `boxPixelSize`
    // (whole) and its `minimumPixelSize` (WidgetText's).
    Q_INVOKABLE QVariantMap readPage(const QVariantList &widgets) const;

    // What readPage gives, per "role:size at 100" and per widget.
    struct PageReading {
        QMap<QString, int> least;
        QMap<QString, int> floors;
        QList<bool> whole;
        QStringList keys;
    };
    static PageReading readWidgets(const QList<QObject *> &widgets);
    // A page's repeater's items, in order.
    static QList<QQuickItem *> widgetsOf(QQuickItem *repeater);
};
