#pragma once

// The learning grid as one picture: the load and RPM headers, every cell's
// fill and value, the cells the engine is learning in, the edited marks and
// the selection, taken from the item when the scene graph syncs. The
// painter draws a picture with any QPainter and keeps what repeats between
// pictures: the laid-out texts and the two mark glyphs. It belongs to the
// thread that draws.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

class QPainter;

struct LearningGridPicture {
    struct Cell {
        QColor fill;
        QString text;
        int mark = 0; // 1 raised, -1 lowered, 0 none
        bool active = false;
        bool selected = false;
    };

    qreal cellWidth = 32;
    qreal cellHeight = 14;
    QColor headerColor;
    QColor headerTextColor;
    QColor accentColor;
    QString cornerText;
    QStringList rowLabels;
    QStringList columnLabels;
    QList<Cell> cells; // row by row

    // A cell's rectangle; row and column -1 are the headers.
    QRectF cellRect(int row, int column) const
    {
        return {(column + 1) * (cellWidth + 1), (row + 1) * (cellHeight + 1), cellWidth, cellHeight};
    }
};

class LearningGridPainter
{
public:
    LearningGridPainter();

    void paint(QPainter *painter, const LearningGridPicture &picture);

private:
    struct CellText {
        QRectF rect;
        QString text;
        QColor colour;
    };
    void drawTexts(QPainter *painter, const QList<CellText> &texts, qreal cellHeight, bool bold);
    void updateMarks(qreal cellHeight);

    QFont m_font;
    QHash<QString, QStaticText> m_textCache[2]; // plain, bold
    int m_textCacheSize = 0;
    QImage m_raisedMark;
    QImage m_loweredMark;
    int m_markSize = 0;
};
