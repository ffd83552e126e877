#include "dashboard/TextOwnSize.h"

#include <QFont>
#include <QQuickItem>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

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

QList<int> TextOwnSize::ownSizes(const QVariantList &texts) const
{
    QList<int> readings;
    readings.reserve(texts.size());
    for (const QVariant &entry : texts) {
        const auto *item = qobject_cast<QQuickItem *>(entry.value<QObject *>());
        if (!item) {
            readings.append(0);
            continue;
        }
        const QFont font = item->property("font").value<QFont>();
        const bool fits = (item->property("fontSizeMode").toInt() & kHorizontalFit) != 0;
        const bool designMetrics = item->property("renderType").toInt() != kNativeRendering;
        const Reading reading = read(font, item->property("text").toString(), item->width(),
                                     item->property("minimumPixelSize").toInt(), fits, designMetrics);
        readings.append(reading.whole ? reading.pixelSize : -reading.pixelSize);
    }
    return readings;
}
