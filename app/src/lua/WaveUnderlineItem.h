#pragma once

// The wave underlines of a text document drawn over the text item that
// shows it: Qt Quick's text items leave the wave style out, so the problem
// marks the highlighter sets in the document's formats would not show. The
// item covers the visible part of the editor only; origin is where the
// document's top-left corner lies in the item's coordinates, so scrolling
// moves the origin and redraws. GUI thread only.

#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickTextDocument>

class QTextDocument;

class WaveUnderlineItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QPointF origin READ origin WRITE setOrigin NOTIFY originChanged)
    Q_PROPERTY(int underlineCount READ underlineCount NOTIFY painted)

public:
    explicit WaveUnderlineItem(QQuickItem *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QPointF origin() const { return m_origin; }
    void setOrigin(const QPointF &origin);
    // How many underline pieces the last paint drew.
    int underlineCount() const { return m_underlineCount; }

    void paint(QPainter *painter) override;

signals:
    void documentChanged();
    void originChanged();
    void painted();

private:
    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_text;
    QMetaObject::Connection m_changes;
    QPointF m_origin;
    int m_underlineCount = 0;
};
