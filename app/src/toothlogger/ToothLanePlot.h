#pragma once

// One lane of the composite logger page, painted natively: the time grid,
// the channel's high stretches shaded, its level line and, where the view
// gives them, the missing-tooth gap marks. The entries come straight from
// the tooth logger controller's current frame, so a frame of any size never
// passes through the script engine; the lane repaints when the frame, the
// window or its looks change. GUI thread only.

#include "toothlogger/ToothLoggerController.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>

class ToothLanePlot : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(ToothLoggerController *logger READ logger WRITE setLogger NOTIFY lookChanged)
    Q_PROPERTY(int bit READ bit WRITE setBit NOTIFY lookChanged)
    // The window: microseconds after the frame's first entry.
    Q_PROPERTY(double rangeStart READ rangeStart WRITE setRangeStart NOTIFY windowChanged)
    Q_PROPERTY(double visibleSpan READ visibleSpan WRITE setVisibleSpan NOTIFY windowChanged)
    // Microseconds between grid lines; none at 0.
    Q_PROPERTY(double gridStep READ gridStep WRITE setGridStep NOTIFY windowChanged)
    Q_PROPERTY(QVariantList gapTimes READ gapTimes WRITE setGapTimes NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY lookChanged)
    Q_PROPERTY(QColor gapColor READ gapColor WRITE setGapColor NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY lookChanged)
    Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY lookChanged)
    // Shown across the lane while the frame has no entries.
    Q_PROPERTY(QString emptyText READ emptyText WRITE setEmptyText NOTIFY lookChanged)

public:
    explicit ToothLanePlot(QQuickItem *parent = nullptr);

    ToothLoggerController *logger() const { return m_logger; }
    void setLogger(ToothLoggerController *logger);
    int bit() const { return m_bit; }
    void setBit(int bit);
    double rangeStart() const { return m_rangeStart; }
    void setRangeStart(double value);
    double visibleSpan() const { return m_visibleSpan; }
    void setVisibleSpan(double value);
    double gridStep() const { return m_gridStep; }
    void setGridStep(double value);
    QVariantList gapTimes() const { return m_gapTimes; }
    void setGapTimes(const QVariantList &value);
    QColor color() const { return m_color; }
    void setColor(const QColor &value);
    QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor &value);
    QColor gapColor() const { return m_gapColor; }
    void setGapColor(const QColor &value);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &value);
    int fontPixelSize() const { return m_fontPixelSize; }
    void setFontPixelSize(int value);
    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &value);

    // The number of points of the level line last painted, and of the
    // rectangles it was painted with.
    qsizetype paintedPoints() const { return m_paintedPoints; }
    qsizetype paintedRects() const { return m_paintedRects; }

    void paint(QPainter *painter) override;

signals:
    void lookChanged();
    void windowChanged();

private:
    template <typename T>
    void assign(T &member, const T &value, void (ToothLanePlot::*changed)());

    QPointer<ToothLoggerController> m_logger;
    QMetaObject::Connection m_frameConnection;
    int m_bit = 0;
    double m_rangeStart = 0;
    double m_visibleSpan = 1;
    double m_gridStep = 0;
    QVariantList m_gapTimes;
    QColor m_color = Qt::white;
    QColor m_gridColor = Qt::gray;
    QColor m_gapColor = Qt::yellow;
    QColor m_textColor = Qt::gray;
    int m_fontPixelSize = 13;
    QString m_emptyText;
    qsizetype m_paintedPoints = 0;
    qsizetype m_paintedRects = 0;
};
