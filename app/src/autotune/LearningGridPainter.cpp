/*
 * Paints a grid picture in layers: header fills, then each cell's fill, tints, selection frame and
 * mark, and finally the texts. paint() drives it, collecting the texts while it fills the cells
 * and passing them to drawTexts() in one batch per font weight. Laid-out texts and mark images
 * stay in the painter between calls and depend on sizes derived from the cell height, so a painter
 * that is kept and used at one height does little work per repaint.
 */
#include "autotune/LearningGridPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

double linearChannel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Black or white, whichever contrasts more with the background.
QColor textOn(const QColor &background)
{
    const double luminance = 0.2126 * linearChannel(background.redF()) + 0.7152 * linearChannel(background.greenF())
                             + 0.0722 * linearChannel(background.blueF());
    // Compares the contrast ratio against black with the one against white. Mid grey has a
    // luminance near 0.21, giving about 5.3 for black and 4 for white, so black wins; the two are
    // equal near 0.18.
    return (luminance + 0.05) / 0.05 >= 1.05 / (luminance + 0.05) ? Qt::black : Qt::white;
}

// Partly transparent, so the cell's own colour still shows through.
const QColor kLearningCell = QColor::fromRgbF(1, 0.84f, 0.04f, 0.45f);
const QColor kRaised = QColor(QStringLiteral("#3D8BFF"));
const QColor kLowered = QColor(QStringLiteral("#FF3B30"));
// Room around a mark's glyph for its outline.
const int kMarkMargin = 2;

} // namespace

LearningGridPainter::LearningGridPainter()
{
    m_font = QFont(QStringLiteral("monospace"));
    // Picks a fixed-width substitute where no family has the name above.
    m_font.setStyleHint(QFont::Monospace);
    m_font.setHintingPreference(QFont::PreferFullHinting);
}

// Texts centred in their cells, shrunk to a cell's width as needed but
// never below 8 pixels. Cell texts repeat, so each is laid out once per
// font size and kept.
void LearningGridPainter::drawTexts(QPainter *painter, const QList<CellText> &texts, qreal cellHeight, bool bold)
{
    // 65 % of the cell height, held between 8 and 18 pixels: a height of 14 gives 9, a height of
    // 40 gives 18.
    const int size = std::max(8, std::min(18, int(std::floor(0.65 * cellHeight))));
    QFont font = m_font;
    font.setPixelSize(size);
    font.setBold(bold);
    QHash<QString, QStaticText> &cache = m_textCache[bold ? 1 : 0];
    // Entries are keyed by text alone, so a new size makes those of both weights stale. The limit
    // keeps ever-changing values from growing the cache without end.
    if (m_textCacheSize != size || cache.size() > 4096) {
        m_textCache[0].clear();
        m_textCache[1].clear();
        m_textCacheSize = size;
    }
    painter->setFont(font);
    for (const CellText &text : texts) {
        auto found = cache.find(text.text);
        if (found == cache.end()) {
            QStaticText laidOut(text.text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), font);
            found = cache.insert(text.text, laidOut);
        }
        const QRectF inner = text.rect.adjusted(2, 0, -2, 0);
        const QSizeF extent = found->size();
        painter->setPen(text.colour);
        if (extent.width() <= inner.width()) {
            painter->drawStaticText(QPointF(inner.center().x() - extent.width() / 2,
                                            inner.center().y() - extent.height() / 2),
                                    *found);
            continue;
        }
        QFont shrunk = font;
        // Scales by the missing width: 18 pixels for a text 60 wide in 40 gives 12. These texts
        // are not cached and are laid out at every paint.
        shrunk.setPixelSize(std::max(8, int(std::floor(size * inner.width() / extent.width()))));
        painter->setFont(shrunk);
        painter->drawText(inner, Qt::AlignCenter, text.text);
        // The cached layouts were prepared for this font, and the next text may use one.
        painter->setFont(font);
    }
}

// The raised and lowered marks, outlined, drawn once per size: a mark per
// edited cell is then one image copy.
void LearningGridPainter::updateMarks(qreal cellHeight)
{
    // 60 % of the cell height, held between 8 and 13 pixels; a height of 14 gives 8.
    const int size = int(std::floor(std::max(8.0, std::min(13.0, 0.6 * cellHeight))));
    if (size == m_markSize)
        return;
    m_markSize = size;
    QFont font = m_font;
    font.setBold(false);
    font.setPixelSize(size);
    const QFontMetricsF metrics(font);
    const auto draw = [&](const QString &glyph, const QColor &colour) {
        QImage image(QSize(int(std::ceil(metrics.horizontalAdvance(glyph))), int(std::ceil(metrics.height())))
                         + QSize(2 * kMarkMargin, 2 * kMarkMargin),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        // addText() takes the baseline, so the ascent is added to place the glyph's top at the
        // margin.
        path.addText(kMarkMargin, kMarkMargin + metrics.ascent(), font, glyph);
        // Stroked before the fill, which then covers the inner half of the line and leaves a
        // one-pixel outline around the glyph.
        painter.strokePath(path, QPen(Qt::black, 2));
        painter.fillPath(path, colour);
        return image;
    };
    m_raisedMark = draw(QStringLiteral("\u25B2"), kRaised);
    m_loweredMark = draw(QStringLiteral("\u25BC"), kLowered);
}

void LearningGridPainter::paint(QPainter *painter, const LearningGridPicture &picture)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const int rows = int(picture.rowLabels.size());
    const int columns = int(picture.columnLabels.size());

    QList<CellText> headers;
    headers.reserve(rows + columns + 1);
    const QRectF corner = picture.cellRect(-1, -1);
    painter->fillRect(corner, picture.headerColor);
    headers.append({corner, picture.cornerText, picture.headerTextColor});
    for (int c = 0; c < columns; ++c) {
        const QRectF rect = picture.cellRect(-1, c);
        painter->fillRect(rect, picture.headerColor);
        headers.append({rect, picture.columnLabels[c], picture.headerTextColor});
    }
    for (int r = 0; r < rows; ++r) {
        const QRectF rect = picture.cellRect(r, -1);
        painter->fillRect(rect, picture.headerColor);
        headers.append({rect, picture.rowLabels[r], picture.headerTextColor});
    }

    // Has to come before the loop, which copies the mark images.
    updateMarks(picture.cellHeight);
    QColor selectionTint = picture.accentColor;
    selectionTint.setAlphaF(0.25f);
    QList<CellText> values;
    values.reserve(picture.cells.size());
    for (int r = 0; r < rows; ++r) {
        // The second condition stops at the end of the cell list when it is shorter than the
        // labels imply.
        for (int c = 0; c < columns && r * columns + c < picture.cells.size(); ++c) {
            const LearningGridPicture::Cell &cell = picture.cells[r * columns + c];
            const QRectF rect = picture.cellRect(r, c);
            painter->fillRect(rect, cell.fill);
            // In a selected cell the learning tint leaves out the outer two pixels, where the
            // white frame goes.
            if (cell.active)
                painter->fillRect(cell.selected ? rect.adjusted(2, 2, -2, -2) : rect, kLearningCell);
            if (cell.selected) {
                painter->fillRect(rect, selectionTint);
                painter->setPen(QPen(Qt::white, 2));
                painter->setBrush(Qt::NoBrush);
                // A two-pixel pen is centred on its path, so insetting by one keeps the frame
                // within the cell and clear of its neighbours.
                painter->drawRect(rect.adjusted(1, 1, -1, -1));
            }
            // The offset takes the image's margin back out, so the glyph starts one pixel from the
            // cell's left edge.
            if (cell.mark != 0)
                painter->drawImage(rect.topLeft() + QPointF(1 - kMarkMargin, -kMarkMargin),
                                   cell.mark > 0 ? m_raisedMark : m_loweredMark);
            // The text colour follows the plain fill, not the tints laid over it.
            values.append({rect, cell.text, textOn(cell.fill)});
        }
    }
    // Texts come after all the cells so that no later fill or mark covers them.
    drawTexts(painter, values, picture.cellHeight, false);
    drawTexts(painter, headers, picture.cellHeight, true);
}
