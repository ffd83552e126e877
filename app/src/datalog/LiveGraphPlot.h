#pragma once

// The strip chart of live channels: a bounded history of time-stamped
// samples with one value per line, each line's vertical range (fixed or
// autoscaled) and a cached image of the traces that scrolls sideways as the
// visible end time advances, so a steady stream costs only the newly exposed
// pixel columns. Times are milliseconds on the caller's clock.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>

#include <deque>

class LiveGraphPlot : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(double viewEnd READ viewEnd WRITE setViewEnd NOTIFY viewEndChanged)
    Q_PROPERTY(double windowMs READ windowMs WRITE setWindowMs NOTIFY windowMsChanged)
    Q_PROPERTY(double historyMs READ historyMs WRITE setHistoryMs NOTIFY historyChanged)
    Q_PROPERTY(int sampleLimit READ sampleLimit WRITE setSampleLimit NOTIFY historyChanged)
    Q_PROPERTY(QVariantList lines READ lines WRITE setLines NOTIFY linesChanged)
    Q_PROPERTY(QVariantList ranges READ ranges NOTIFY rangesChanged)
    Q_PROPERTY(bool pendingGap READ pendingGap WRITE setPendingGap NOTIFY pendingGapChanged)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(int selectedLine READ selectedLine WRITE setSelectedLine NOTIFY selectedLineChanged)

public:
    struct Sample {
        double time = 0;
        QList<double> values;
    };
    struct LineSetup {
        double min = 0;
        double max = 0;
        bool autoMin = false;
        bool autoMax = false;
        bool available = false;
    };
    struct LineRange {
        double min = 0;
        double max = 0;
        double actualMin = 0;
        double actualMax = 0;
        bool live = false;
    };

    explicit LiveGraphPlot(QQuickItem *parent = nullptr);

    double viewEnd() const { return m_viewEnd; }
    void setViewEnd(double value);
    double windowMs() const { return m_windowMs; }
    void setWindowMs(double value);
    double historyMs() const { return m_historyMs; }
    void setHistoryMs(double value);
    int sampleLimit() const { return m_sampleLimit; }
    void setSampleLimit(int value);
    QVariantList lines() const { return m_lines; }
    void setLines(const QVariantList &value);
    QVariantList ranges() const;
    bool pendingGap() const { return m_pendingGap; }
    void setPendingGap(bool value);
    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList &value);
    int selectedLine() const { return m_selectedLine; }
    void setSelectedLine(int value);

    Q_INVOKABLE bool appendSample(double time, QVariantList values);
    Q_INVOKABLE void reset();
    Q_INVOKABLE int sampleCount() const { return int(m_samples.size()); }
    Q_INVOKABLE double firstTime() const { return m_samples.empty() ? 0 : m_samples.front().time; }
    Q_INVOKABLE double latestTime() const { return m_samples.empty() ? 0 : m_samples.back().time; }
    Q_INVOKABLE QVariant valueAt(int line, double time) const;
    Q_INVOKABLE QVariantMap seen(int line) const;
    Q_INVOKABLE QVariantList history() const;
    Q_INVOKABLE int fullRedraws() const { return m_fullRedraws; }
    // A monotonic clock in epoch milliseconds: the wall clock read once at
    // start-up plus a steady timer, so a clock step never stalls the graphs.
    Q_INVOKABLE static double nowMs();

    void paint(QPainter *painter) override;

signals:
    void viewEndChanged();
    void windowMsChanged();
    void historyChanged();
    void rangesChanged();
    void colorsChanged();
    void selectedLineChanged();
    void linesChanged();
    void pendingGapChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void computeRange(int line);
    qsizetype firstAtOrAfter(double time) const;
    void fullRedraw(double dpr, double pxPerMs);
    void drawFrom(qsizetype first, double dpr, double pxPerMs);

    std::deque<Sample> m_samples;
    QList<LineSetup> m_setups;
    QList<LineRange> m_ranges;
    QList<QPair<double, double>> m_seen;
    QVariantList m_lines;
    QVariantList m_colors;
    QList<QColor> m_lineColors;
    bool m_pendingGap = false;
    double m_viewEnd = 0;
    double m_windowMs = 10000;
    double m_historyMs = 120000;
    int m_sampleLimit = 7500;
    int m_selectedLine = 0;
    int m_fullRedraws = 0;
    QImage m_image;
    double m_imageEnd = 0;
    double m_lastDrawnTime = -1;
    bool m_needsFullRedraw = true;
};
