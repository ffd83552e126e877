#include "autotune/LearningGridItem.h"

#include "editors/TableEditorController.h"

#include <QFontMetricsF>
#include <QMetaProperty>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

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
    return (luminance + 0.05) / 0.05 >= 1.05 / (luminance + 0.05) ? Qt::black : Qt::white;
}

QColor mix(const QColor &top, double alpha, const QColor &base)
{
    return QColor::fromRgbF(float(top.redF() * alpha + base.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + base.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + base.blueF() * (1 - alpha)),
                            float(alpha + (1 - alpha) * base.alphaF()));
}

const QColor kLearningCell = QColor::fromRgbF(1, 0.84f, 0.04f, 0.45f);
const QColor kRaised = QColor(QStringLiteral("#3D8BFF"));
const QColor kLowered = QColor(QStringLiteral("#FF3B30"));
// Room around a mark's glyph for its outline.
const int kMarkMargin = 2;

} // namespace

LearningGridItem::LearningGridItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    m_font = QFont(QStringLiteral("monospace"));
    m_font.setStyleHint(QFont::Monospace);
    m_font.setHintingPreference(QFont::PreferFullHinting);
    connect(this, &LearningGridItem::lookChanged, this, [this] { update(); });
}

void LearningGridItem::setSource(QObject *source)
{
    if (source == m_source)
        return;
    disconnect(m_sourceConnection);
    m_source = source;
    if (source) {
        const QMetaObject *meta = source->metaObject();
        const int index = meta->indexOfProperty("grid");
        if (index >= 0 && meta->property(index).hasNotifySignal()) {
            const QMetaMethod read = metaObject()->method(metaObject()->indexOfSlot("readGrid()"));
            m_sourceConnection = connect(source, meta->property(index).notifySignal(), this, read);
        }
    }
    readGrid();
    emit sourceChanged();
}

void LearningGridItem::setHeatSource(TableEditorController *editor)
{
    if (editor == m_heatSource)
        return;
    m_heatSource = editor;
    emit lookChanged();
}

void LearningGridItem::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit lookChanged();
}

void LearningGridItem::setCellWidth(qreal width)
{
    if (width == m_cellWidth || !(width > 0))
        return;
    m_cellWidth = width;
    resize();
    emit lookChanged();
}

void LearningGridItem::setCellHeight(qreal height)
{
    if (height == m_cellHeight || !(height > 0))
        return;
    m_cellHeight = height;
    resize();
    emit lookChanged();
}

void LearningGridItem::readGrid()
{
    const QVariantMap grid = m_source ? m_source->property("grid").toMap() : QVariantMap();
    const auto axis = [](const QVariant &list) {
        QList<double> values;
        for (const QVariant &v : list.toList())
            values.append(v.toDouble());
        return values;
    };
    m_rowAxis = axis(grid.value(QStringLiteral("rows")));
    m_columnAxis = axis(grid.value(QStringLiteral("columns")));
    m_rows = grid.value(QStringLiteral("values")).toList();
    m_cells.clear();
    m_cells.reserve(m_rowAxis.size() * m_columnAxis.size());
    double low = INFINITY;
    double high = -INFINITY;
    for (int r = 0; r < m_rowAxis.size(); ++r) {
        const QVariantList row = r < m_rows.size() ? m_rows[r].toList() : QVariantList();
        for (int c = 0; c < m_columnAxis.size(); ++c) {
            const QVariantMap map = c < row.size() ? row[c].toMap() : QVariantMap();
            Cell cell;
            const double value = map.value(QStringLiteral("value")).toDouble();
            cell.value = std::isfinite(value) ? value : 0;
            cell.change = map.value(QStringLiteral("change")).toDouble();
            cell.corrections = map.value(QStringLiteral("corrections")).toInt();
            cell.active = map.value(QStringLiteral("active")).toBool();
            m_cells.append(cell);
            low = std::min(low, cell.value);
            high = std::max(high, cell.value);
        }
    }
    m_min = std::isfinite(low) ? low : 0;
    m_max = std::isfinite(high) ? high : 1;
    ++m_gridReads;
    resize();
    update();
    emit gridRead();
}

void LearningGridItem::resize()
{
    setImplicitWidth((columnCount() + 1) * (m_cellWidth + 1) - 1);
    setImplicitHeight((rowCount() + 1) * (m_cellHeight + 1) - 1);
}

QVariantMap LearningGridItem::cellAt(qreal x, qreal y) const
{
    const int column = int(std::floor(x / (m_cellWidth + 1))) - 1;
    const int row = int(std::floor(y / (m_cellHeight + 1))) - 1;
    const bool inside = x >= 0 && y >= 0 && row < rowCount() && column < columnCount();
    return {{QStringLiteral("row"), inside ? row : -1}, {QStringLiteral("column"), inside ? column : -1}};
}

QVariantMap LearningGridItem::cell(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_rows.size())
        return {};
    const QVariantList cells = m_rows[row].toList();
    return column < cells.size() ? cells[column].toMap() : QVariantMap();
}

int LearningGridItem::mark(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return 0;
    const Cell &cell = m_cells[row * columnCount() + column];
    if (cell.corrections <= 0 || cell.change == 0)
        return 0;
    return cell.change > 0 ? 1 : -1;
}

QColor LearningGridItem::changeColor(double percent) const
{
    if (!std::isfinite(percent) || percent == 0)
        return m_baseColor;
    const double alpha = std::min(0.85, 0.15 + std::abs(percent) / 50);
    return mix(QColor::fromRgbF(percent > 0 ? 0.24f : 1, percent > 0 ? 0.55f : 0.23f, percent > 0 ? 1 : 0.19f), alpha,
               m_baseColor);
}

QColor LearningGridItem::fillColor(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    const double value = m_cells[row * columnCount() + column].value;
    if (m_mode == 5)
        return changeColor(value);
    return m_heatSource ? m_heatSource->heatColor(value, m_min, m_max) : m_baseColor;
}

bool LearningGridItem::inSelection(int row, int column) const
{
    return row >= std::min(m_selectedRow, m_endRow) && row <= std::max(m_selectedRow, m_endRow)
           && column >= std::min(m_selectedColumn, m_endColumn) && column <= std::max(m_selectedColumn, m_endColumn);
}

QRectF LearningGridItem::cellRect(int row, int column) const
{
    return {(column + 1) * (m_cellWidth + 1), (row + 1) * (m_cellHeight + 1), m_cellWidth, m_cellHeight};
}

// Texts centred in their cells, shrunk to a cell's width as needed but
// never below 8 pixels. Cell texts repeat, so each is laid out once per
// font size and kept.
void LearningGridItem::drawTexts(QPainter *painter, const QList<CellText> &texts, bool bold)
{
    const int size = std::max(8, std::min(18, int(std::floor(0.65 * m_cellHeight))));
    QFont font = m_font;
    font.setPixelSize(size);
    font.setBold(bold);
    QHash<QString, QStaticText> &cache = m_textCache[bold ? 1 : 0];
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
        shrunk.setPixelSize(std::max(8, int(std::floor(size * inner.width() / extent.width()))));
        painter->setFont(shrunk);
        painter->drawText(inner, Qt::AlignCenter, text.text);
        painter->setFont(font);
    }
}

// The raised and lowered marks, outlined, drawn once per size: a mark per
// edited cell is then one image copy.
void LearningGridItem::updateMarks()
{
    const int size = int(std::floor(std::max(8.0, std::min(13.0, 0.6 * m_cellHeight))));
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
        path.addText(kMarkMargin, kMarkMargin + metrics.ascent(), font, glyph);
        painter.strokePath(path, QPen(Qt::black, 2));
        painter.fillPath(path, colour);
        return image;
    };
    m_raisedMark = draw(QStringLiteral("\u25B2"), kRaised);
    m_loweredMark = draw(QStringLiteral("\u25BC"), kLowered);
}

void LearningGridItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const int rows = rowCount();
    const int columns = columnCount();

    QList<CellText> headers;
    headers.reserve(rows + columns + 1);
    const QRectF corner(0, 0, m_cellWidth, m_cellHeight);
    painter->fillRect(corner, m_headerColor);
    headers.append({corner, m_cornerText, m_headerTextColor});
    for (int c = 0; c < columns; ++c) {
        const QRectF rect = cellRect(-1, c);
        painter->fillRect(rect, m_headerColor);
        headers.append({rect, QString::number(m_columnAxis[c], 'f', 0), m_headerTextColor});
    }
    for (int r = 0; r < rows; ++r) {
        const QRectF rect = cellRect(r, -1);
        painter->fillRect(rect, m_headerColor);
        headers.append({rect, QString::number(m_rowAxis[r], 'f', 0), m_headerTextColor});
    }

    updateMarks();
    QColor selectionTint = m_accentColor;
    selectionTint.setAlphaF(0.25f);
    const int decimals = m_mode == 3 ? 0 : 1;
    QList<CellText> values;
    values.reserve(m_cells.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Cell &cell = m_cells[r * columns + c];
            const QRectF rect = cellRect(r, c);
            const QColor fill = fillColor(r, c);
            const bool selected = inSelection(r, c);
            painter->fillRect(rect, fill);
            if (cell.active)
                painter->fillRect(selected ? rect.adjusted(2, 2, -2, -2) : rect, kLearningCell);
            if (selected) {
                painter->fillRect(rect, selectionTint);
                painter->setPen(QPen(Qt::white, 2));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(rect.adjusted(1, 1, -1, -1));
            }
            if (const int edited = mark(r, c))
                painter->drawImage(rect.topLeft() + QPointF(1 - kMarkMargin, -kMarkMargin),
                                   edited > 0 ? m_raisedMark : m_loweredMark);
            values.append({rect, QString::number(cell.value, 'f', decimals), textOn(fill)});
        }
    }
    drawTexts(painter, values, false);
    drawTexts(painter, headers, true);
}
