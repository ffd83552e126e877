#include "dashboard/TextOwnSize.h"

#include <QFont>
#include <QJSValue>
#include <QQuickItem>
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
    QMetaObject::invokeMethod(&text, "forceLayout");
    const int px = text.property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
    return text.property("truncated").toBool() ? -px : px;
}

QVariantMap TextOwnSize::readPage(const QVariantList &widgets) const
{
    QVariantMap least;
    QVariantMap floors;
    QVariantList whole;
    whole.reserve(widgets.size());
    for (const QVariant &entry : widgets) {
        const QObject *widget = entry.value<QObject *>();
        auto *text = widget ? qobject_cast<QQuickItem *>(widget->property("pageText").value<QObject *>()) : nullptr;
        if (!text) {
            whole.append(false);
            continue;
        }
        const int own = text->property("sizedByItsWidth").toBool() ? workedOut(*text) : laidOut(*text);
        const QString key = text->property("sizeRole").toString() + u':'
                            + QString::number(text->property("sizeAt100").toInt());
        const auto found = least.constFind(key);
        if (found == least.constEnd() || std::abs(own) < found->toInt())
            least.insert(key, std::abs(own));
        floors.insert(key, text->property("leastSize").toInt());
        whole.append(own > 0);
    }
    return {{QStringLiteral("least"), least}, {QStringLiteral("floors"), floors}, {QStringLiteral("whole"), whole}};
}
