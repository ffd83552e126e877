/*
 * Works out the pixel size at which one-line texts read, and gathers those sizes for a page. A
 * size travels as one int whose sign says whether the text is whole, which works because read
 * never gives a size below 1. readPage turns the widgets into object pointers, readWidgets
 * measures each text through workedOut or laidOut and groups the results by role and size, and
 * readPage packs them into variants for QML. No state is kept between calls.
 */
#include "dashboard/TextOwnSize.h"

#include "dashboard/PageTextProperties.h"

#include <QFont>
#include <QJSValue>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cstdlib>

namespace {

// Text.HorizontalFit (part of Text.Fit) and Text.NativeRendering as the
// Text item names them.
constexpr int kHorizontalFit = 1;
constexpr int kNativeRendering = 1;

} // namespace

QList<QQuickItem *> TextOwnSize::widgetsOf(QQuickItem *repeater)
{
    QList<QQuickItem *> items;
    if (!repeater)
        return items;
    const QMetaObject &type = *repeater->metaObject();
    // The repeater is reached by name through its meta-object; without an itemAt(int) the method
    // is invalid and the list stays empty. An index that gives no item is skipped, so a position
    // in the list can be lower than the repeater's index.
    const QMetaMethod itemAt = type.method(type.indexOfMethod("itemAt(int)"));
    const int count = repeater->property("count").toInt();
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        if (itemAt.isValid() && itemAt.invoke(repeater, Qt::DirectConnection, Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i))
            && item)
            items.append(item);
    }
    return items;
}


double TextOwnSize::lineWidth(const QFont &font, int pixelSize, const QString &text, bool designMetrics)
{
    QFont sized = font;
    sized.setPixelSize(std::max(1, pixelSize));
    QTextLayout layout(text, sized);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(designMetrics);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        // The huge width leaves the line unbounded, so naturalTextWidth gives the full advance of
        // the text. The line has to be given its width before it is measured.
        line.setLineWidth(1.0e9);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

TextOwnSize::Reading TextOwnSize::read(const QFont &font, const QString &text, double width, int leastPixelSize,
                                       bool fits, bool designMetrics)
{
    const int largest = std::max(1, font.pixelSize());
    const auto holds = [&](int px) { return lineWidth(font, px, text, designMetrics) <= width; };
    if (!fits || leastPixelSize >= largest)
        return {largest, holds(largest)};
    if (holds(largest))
        return {largest, true};
    int low = std::max(1, leastPixelSize);
    if (!holds(low))
        return {low, false};
    // The largest size that holds lies in [low, largest).
    int high = largest - 1;
    // Low stays a size that holds and high never drops below the answer, given that width grows
    // with size. With least 8, font 20 and a width that holds 15 but not 16, low 8 and high 19
    // give mid 14, which holds; then 17 fails, 15 holds, 16 fails, and low ends at 15. The + 1
    // rounds mid up; without it low 15 and high 16 would give mid 15 for ever.
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (holds(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return {low, true};
}

int TextOwnSize::workedOut(const QQuickItem &text)
{
    const QFont font = text.property("font").value<QFont>();
    const bool fits = (text.property("fontSizeMode").toInt() & kHorizontalFit) != 0;
    const bool designMetrics = text.property("renderType").toInt() != kNativeRendering;
    const Reading reading = read(font, text.property("text").toString(), text.width(),
                                 text.property("minimumPixelSize").toInt(), fits, designMetrics);
    return reading.whole ? reading.pixelSize : -reading.pixelSize;
}

int TextOwnSize::laidOut(QQuickItem &text)
{
    // The layout has to come before the reads, which could otherwise give the size of an earlier
    // layout.
    QMetaObject::invokeMethod(&text, "forceLayout");
    const int px = text.property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
    return text.property("truncated").toBool() ? -px : px;
}

TextOwnSize::PageReading TextOwnSize::readWidgets(const QList<QObject *> &widgets)
{
    PageReading reading;
    reading.whole.reserve(widgets.size());
    reading.keys.reserve(widgets.size());
    PageTextProperties names;
    NamedProperty byItsWidth("sizedByItsWidth");
    NamedProperty role("sizeRole");
    NamedProperty sizeAt100("sizeAt100");
    NamedProperty boxSize("boxPixelSize");
    NamedProperty leastSize("leastSize");
    NamedProperty minimumSize("minimumPixelSize");
    for (const QObject *widget : widgets) {
        QQuickItem *text = widget ? names.pageTextOf(*widget) : nullptr;
        if (!text) {
            // A widget without a text still takes a place in both lists, so whole and keys stay in
            // step with widgets.
            reading.whole.append(false);
            reading.keys.append(QString());
            continue;
        }
        const int own = byItsWidth.read(*text).toBool() ? workedOut(*text) : laidOut(*text);
        const QVariant named = sizeAt100.read(*text);
        const int at100 = named.isValid() ? named.toInt() : int(boxSize.read(*text).toDouble());
        const QString key = role.read(*text).toString() + u':' + QString::number(at100);
        const auto found = reading.least.constFind(key);
        // Sizes count whether or not the text is whole: 15 and -12 under one key give a least of
        // 12.
        if (found == reading.least.constEnd() || std::abs(own) < *found)
            reading.least.insert(key, std::abs(own));
        const QVariant floor = leastSize.read(*text);
        // Insert replaces, so among widgets sharing a key the last one's floor stands.
        reading.floors.insert(key, floor.isValid() ? floor.toInt() : minimumSize.read(*text).toInt());
        reading.whole.append(own > 0);
        reading.keys.append(key);
    }
    return reading;
}

QVariantMap TextOwnSize::readPage(const QVariantList &widgets) const
{
    QList<QObject *> objects;
    objects.reserve(widgets.size());
    for (const QVariant &entry : widgets)
        objects.append(entry.value<QObject *>());
    const PageReading reading = readWidgets(objects);
    const auto toVariants = [](const QMap<QString, int> &sizes) {
        QVariantMap map;
        for (auto size = sizes.cbegin(); size != sizes.cend(); ++size)
            map.insert(size.key(), size.value());
        return map;
    };
    QVariantList whole;
    for (const bool each : reading.whole)
        whole.append(each);
    return {{QStringLiteral("least"), toVariants(reading.least)},
            {QStringLiteral("floors"), toVariants(reading.floors)},
            {QStringLiteral("whole"), whole},
            {QStringLiteral("keys"), reading.keys}};
}

