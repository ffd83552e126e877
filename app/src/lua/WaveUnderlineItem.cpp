/*
 * Walks the document's laid-out blocks and draws a wave under each format range that asks for one.
 * The setters and document edits only schedule a repaint; paint() reads the formats afresh each
 * time and shifts document coordinates by the origin. Without a document it draws nothing and
 * reports a count of 0.
 */
#include "lua/WaveUnderlineItem.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// A wave from x1 to x2 along y: two pixels high, four pixels long.
void drawWave(QPainter *painter, qreal x1, qreal x2, qreal y, const QColor &colour)
{
    QPainterPath path;
    path.moveTo(x1, y);
    bool up = true;
    // Steps of two pixels, bending up and down in turn. From 0 to 5 the pieces end at 2, 4 and 5,
    // so the last is cut short and does not overrun the range.
    for (qreal x = x1; x < x2; x += 2) {
        const qreal next = std::min(x + 2, x2);
        path.quadTo((x + next) / 2, up ? y - 2 : y + 2, next, y);
        up = !up;
    }
    painter->strokePath(path, QPen(colour, 1));
}

} // namespace

WaveUnderlineItem::WaveUnderlineItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void WaveUnderlineItem::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    // The old document is let go first, or its edits would go on repainting this item.
    disconnect(m_changes);
    m_document = document;
    m_text = document ? document->textDocument() : nullptr;
    if (m_text)
        m_changes = connect(m_text, &QTextDocument::contentsChange, this, [this] { update(); });
    update();
    emit documentChanged();
}

void WaveUnderlineItem::setOrigin(const QPointF &origin)
{
    if (origin == m_origin)
        return;
    m_origin = origin;
    update();
    emit originChanged();
}

void WaveUnderlineItem::paint(QPainter *painter)
{
    int count = 0;
    QAbstractTextDocumentLayout *layout = m_text ? m_text->documentLayout() : nullptr;
    if (layout) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        // The visible part in document coordinates: origin y -100 and height 50 give 100 to 150.
        const QRectF visible = QRectF(0, 0, width(), height()).translated(-m_origin);
        for (QTextBlock block = m_text->begin(); block.isValid(); block = block.next()) {
            const QRectF box = layout->blockBoundingRect(block);
            if (box.bottom() < visible.top())
                continue;
            // Blocks lie from top to bottom, so the ones after this are below the view too.
            if (box.top() > visible.bottom())
                break;
            const QTextLayout *lines = block.layout();
            if (!lines)
                continue;
            for (const QTextLayout::FormatRange &range : lines->formats()) {
                if (range.format.underlineStyle() != QTextCharFormat::WaveUnderline || range.length <= 0)
                    continue;
                for (int i = 0; i < lines->lineCount(); ++i) {
                    const QTextLine line = lines->lineAt(i);
                    // A range may wrap. Characters 5 to 15 over lines starting at 0 and 8 are
                    // drawn as 5 to 8 and 8 to 15, counted as two pieces.
                    const int from = std::max(range.start, line.textStart());
                    const int to = std::min(range.start + range.length, line.textStart() + line.textLength());
                    if (from >= to)
                        continue;
                    const QPointF at = m_origin + box.topLeft() - lines->boundingRect().topLeft();
                    const qreal y = at.y() + line.y() + line.ascent() + 2.5;
                    drawWave(painter, at.x() + line.cursorToX(from), at.x() + line.cursorToX(to), y,
                             range.format.underlineColor());
                    ++count;
                }
            }
        }
    }
    m_underlineCount = count;
    emit painted();
}
