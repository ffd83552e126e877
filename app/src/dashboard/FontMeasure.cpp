/*
 * Measures text for a family, weight and pixel size by way of metrics kept per font. Every measure
 * goes through metricsOf, which tries the last font asked, then the map, and only then builds the
 * metrics from fontOf. The reference it returns lasts only until a later call empties the map, so
 * it is used at once and not kept.
 */
#include "dashboard/FontMeasure.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>

QFont FontMeasure::fontOf(const QString &family, bool bold, int pixelSize)
{
    QFont font;
    font.setFamily(family);
    font.setBold(bold);
    // A size of 0 or less leaves the font at its default size, as Qt accepts only positive pixel
    // sizes.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

const QFontMetricsF &FontMeasure::metricsOf(const QString &family, bool bold, int pixelSize)
{
    Key key{family, bold, pixelSize};
    if (m_last && key == m_lastKey)
        return *m_last;
    // A page asks of a few fonts; a bound keeps a long session's asks of
    // many sizes from piling up.
    constexpr std::size_t kMost = 256;
    auto found = m_metrics.find(key);
    if (found == m_metrics.end()) {
        // This also destroys the entry m_last points to; m_last is set again below before anyone
        // reads it.
        if (m_metrics.size() >= kMost)
            m_metrics.clear();
        found = m_metrics.emplace(key, QFontMetricsF(fontOf(family, bold, pixelSize))).first;
    }
    m_lastKey = std::move(key);
    m_last = &found->second;
    return *m_last;
}

qreal FontMeasure::advance(const QString &family, bool bold, int pixelSize, const QString &text)
{
    return metricsOf(family, bold, pixelSize).horizontalAdvance(text);
}

qreal FontMeasure::height(const QString &family, bool bold, int pixelSize)
{
    return metricsOf(family, bold, pixelSize).height();
}

qreal FontMeasure::lineSpacing(const QString &family, bool bold, int pixelSize)
{
    return metricsOf(family, bold, pixelSize).lineSpacing();
}

bool FontMeasure::wordsFit(const QString &family, bool bold, int pixelSize, const QString &text, qreal width)
{
    const QFontMetricsF &metrics = metricsOf(family, bold, pixelSize);
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &word : text.split(space))
        if (metrics.horizontalAdvance(word) > width)
            return false;
    return true;
}
