/*
 * Copies the source's grid of cell maps into a flat list of numbers and turns that list into the
 * picture the scene graph shows. A notify from the source runs readGrid(), which refills the axes,
 * cells and value range and asks for a repaint; a changed look setting only asks for the repaint.
 * updatePaintNode() then builds a new picture from the members and gives it to a node that suits
 * the window's graphics API. Cells lie row by row, at row * columnCount() + column, so the axes
 * and the cell list have to change together, as they do in readGrid().
 */
#include "autotune/LearningGridItem.h"

#include "editors/TableEditorController.h"

#include <QMetaProperty>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Lays top over base with the given weight and ignores top's own alpha. With alpha 0.25, a channel
// of 1 over 0.2 gives 0.25 + 0.15 = 0.4. An opaque base stays opaque.
QColor mix(const QColor &top, double alpha, const QColor &base)
{
    return QColor::fromRgbF(float(top.redF() * alpha + base.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + base.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + base.blueF() * (1 - alpha)),
                            float(alpha + (1 - alpha) * base.alphaF()));
}

// The grid's scene-graph node: it keeps the painter, whose caches outlive
// one picture, and what the renderer needs to show the picture.
class GridNode : public QSGNode
{
public:
    LearningGridPainter painter;
    // A copy replaced at each updatePaintNode(), so that painting later reads nothing from the
    // item.
    LearningGridPicture picture;
};

// The software renderer's node: it paints the picture with the renderer's
// own painter, into the window, within the item's rectangle.
class PaintingNode : public GridNode
{
public:
    // The child node is deleted along with its parent by the scene graph, so m_render is a plain
    // pointer without a delete.
    explicit PaintingNode(QQuickWindow *window) : m_window(window) { appendChildNode(m_render = new Render(this)); }
    void setBounds(const QRectF &bounds)
    {
        m_render->bounds = bounds;
        // The scene graph cannot see that the picture changed; without the mark it could keep
        // showing the old pixels.
        m_render->markDirty(QSGNode::DirtyMaterial);
    }

private:
    struct Render : QSGRenderNode {
        explicit Render(PaintingNode *owner) : owner(owner) {}
        // The software backend saves and restores its QPainter around render(), so the clip,
        // transform and opacity set there need no report.
        StateFlags changedStates() const override { return {}; }
        RenderingFlags flags() const override { return BoundedRectRendering; }
        QRectF rect() const override { return bounds; }
        void render(const RenderState *state) override
        {
            QSGRendererInterface *renderer = owner->m_window->rendererInterface();
            auto *painter = static_cast<QPainter *>(
                renderer->getResource(owner->m_window, QSGRendererInterface::PainterResource));
            if (!painter)
                return;
            const QRegion *clip = state->clipRegion();
            // The clip region is not in item coordinates, so it has to be set before the item's
            // transform is applied to the painter.
            if (clip && !clip->isEmpty())
                painter->setClipRegion(*clip, Qt::ReplaceClip);
            painter->setTransform(matrix()->toTransform());
            painter->setOpacity(inheritedOpacity());
            owner->painter.paint(painter, owner->picture);
        }

        PaintingNode *owner;
        QRectF bounds;
    };

    QQuickWindow *m_window;
    Render *m_render = nullptr;
};

// Other renderers' node: the picture painted into an image, shown as a
// texture that the node owns.
class TextureNode : public GridNode
{
public:
    explicit TextureNode(QQuickWindow *window) : m_window(window)
    {
        appendChildNode(m_image = window->createImageNode());
        // m_texture owns the texture; if the image node owned it too, it would be deleted twice.
        m_image->setOwnsTexture(false);
    }
    void show(const QRectF &bounds)
    {
        const qreal ratio = m_window->effectiveDevicePixelRatio();
        // The canvas is sized in device pixels: 300 × 100 at a ratio of 1.5 becomes 450 × 150. At
        // least one pixel each way keeps QPainter from getting a null image when the bounds round
        // to nothing.
        const QSize size = (bounds.size() * ratio).toSize().expandedTo({1, 1});
        if (m_canvas.size() != size)
            m_canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_canvas.setDevicePixelRatio(ratio);
        // The canvas is reused while its size holds, and a new QImage starts with undefined
        // pixels, so both need clearing.
        m_canvas.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is turned into a texture.
            QPainter canvas(&m_canvas);
            painter.paint(&canvas, picture);
        }
        std::unique_ptr<QSGTexture> texture(m_window->createTextureFromImage(m_canvas));
        m_image->setTexture(texture.get());
        m_image->setRect(bounds);
        // The previous texture is freed only here, after the node already points to the new one.
        m_texture = std::move(texture);
    }

private:
    QQuickWindow *m_window;
    QSGImageNode *m_image = nullptr;
    QImage m_canvas;
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

LearningGridItem::LearningGridItem(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick never calls updatePaintNode().
    setFlag(ItemHasContents, true);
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
            // The notify signal is known only at run time, so the slot is looked up as a
            // QMetaMethod too. A source whose "grid" has no notify signal is read just once,
            // below.
            const QMetaMethod read = metaObject()->method(metaObject()->indexOfSlot("readGrid()"));
            m_sourceConnection = connect(source, meta->property(index).notifySignal(), this, read);
        }
    }
    // Runs for a null source as well, which empties the grid.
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
    // Written as a negated comparison so that NaN is refused along with zero and negative widths;
    // cellAt() divides by the width plus one.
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
    // The range starts inverted so that the first cell sets both ends. A grid without cells leaves
    // it infinite, and the range becomes 0 to 1 below.
    double low = INFINITY;
    double high = -INFINITY;
    for (int r = 0; r < m_rowAxis.size(); ++r) {
        // The axes decide the grid's size. A row or cell the source leaves out becomes a zero
        // cell, which keeps m_cells full for indexing and also counts towards the value range.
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
    // One header plus the cells, each followed by a one-pixel gap except the last: 16 columns of
    // 32 pixels need 17 * 33 - 1 = 560.
    setImplicitWidth((columnCount() + 1) * (m_cellWidth + 1) - 1);
    setImplicitHeight((rowCount() + 1) * (m_cellHeight + 1) - 1);
}

QVariantMap LearningGridItem::cellAt(qreal x, qreal y) const
{
    // The gap counts as part of the cell before it. With 32-pixel cells, x = 70 gives floor(70 /
    // 33) - 1 = column 1, and x = 10 gives -1, the header. A point outside the grid in either
    // direction gets -1 for both.
    const int column = int(std::floor(x / (m_cellWidth + 1))) - 1;
    const int row = int(std::floor(y / (m_cellHeight + 1))) - 1;
    const bool inside = x >= 0 && y >= 0 && row < rowCount() && column < columnCount();
    return {{QStringLiteral("row"), inside ? row : -1}, {QStringLiteral("column"), inside ? column : -1}};
}

QVariantMap LearningGridItem::cell(int row, int column) const
{
    // Checked against the source's own lists, not the axes, so a cell that is drawn as zero
    // because the source left it out returns an empty map here.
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
    // A 10 % change gives 0.15 + 0.2 = 0.35, so small changes still show; from 35 % on the tint
    // stays at 0.85 and some of the base colour remains.
    const double alpha = std::min(0.85, 0.15 + std::abs(percent) / 50);
    return mix(QColor::fromRgbF(percent > 0 ? 0.24f : 1, percent > 0 ? 0.55f : 0.23f, percent > 0 ? 1 : 0.19f), alpha,
               m_baseColor);
}

QColor LearningGridItem::fillColor(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    const double value = m_cells[row * columnCount() + column].value;
    // In mode 5 the value itself is taken as a percentage change; in other modes it is placed
    // between the grid's lowest and highest value.
    if (m_mode == 5)
        return changeColor(value);
    return m_heatSource ? m_heatSource->heatColor(value, m_min, m_max) : m_baseColor;
}

bool LearningGridItem::inSelection(int row, int column) const
{
    // The end cell may lie above or left of the selected one, so each axis is ordered first. Both
    // corners are included.
    return row >= std::min(m_selectedRow, m_endRow) && row <= std::max(m_selectedRow, m_endRow)
           && column >= std::min(m_selectedColumn, m_endColumn) && column <= std::max(m_selectedColumn, m_endColumn);
}

LearningGridPicture LearningGridItem::picture() const
{
    LearningGridPicture picture;
    picture.cellWidth = m_cellWidth;
    picture.cellHeight = m_cellHeight;
    picture.headerColor = m_headerColor;
    picture.headerTextColor = m_headerTextColor;
    picture.accentColor = m_accentColor;
    picture.cornerText = m_cornerText;
    for (const double value : m_rowAxis)
        picture.rowLabels.append(QString::number(value, 'f', 0));
    for (const double value : m_columnAxis)
        picture.columnLabels.append(QString::number(value, 'f', 0));
    // Mode 3 shows whole numbers, the others one decimal: 12.34 reads "12" or "12.3".
    const int decimals = m_mode == 3 ? 0 : 1;
    picture.cells.reserve(m_cells.size());
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            const Cell &cell = m_cells[r * columnCount() + c];
            picture.cells.append({fillColor(r, c), QString::number(cell.value, 'f', decimals), mark(r, c), cell.active,
                                  inSelection(r, c)});
        }
    }
    return picture;
}

void LearningGridItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move needs no new picture, since the scene graph shifts the node by its transform.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *LearningGridItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QRectF bounds(0, 0, width(), height());
    if (bounds.isEmpty() || !window()) {
        // Returning null without deleting the old node would leak it. Its painter caches go too,
        // and a later call starts with a new node.
        delete old;
        return nullptr;
    }
    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (software) {
        // The cast relies on the old node coming from this same branch, so the window's graphics
        // API must not change while a node lives.
        auto *node = old ? static_cast<PaintingNode *>(old) : new PaintingNode(window());
        node->picture = picture();
        node->setBounds(bounds);
        return node;
    }
    auto *node = old ? static_cast<TextureNode *>(old) : new TextureNode(window());
    node->picture = picture();
    node->show(bounds);
    return node;
}
