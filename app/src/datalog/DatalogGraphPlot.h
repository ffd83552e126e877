#pragma once

// The traces of one datalog graph, painted natively: for each trace in list
// order its value grid (faint lines at the given values) and then its line
// through the reduced points of the datalog controller's graph data, broken
// at every gap map. Points are fractions of the plot area (0 at its left and
// bottom, 1 at its right and top); everything is clipped to the plot area.
//
// The graph view asks this item to reload: it fetches the graph's traces from
// the datalog controller with their points in compact form, keeps them for
// painting and hands them back without their points for the view's legend
// and labels, so the points never become maps nor pass through the script
// engine. The view gives the value grid of each
// trace and the plot area. GUI thread only; the picture of the traces is
// painted in vertical strips on the global thread pool, started as soon as
// what it shows has changed, so that the frame mostly finds it done.

#include "datalog/DatalogController.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QLineF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVariantList>

#include <memory>
#include <vector>

class DatalogGraphPlot : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(DatalogController *datalog READ datalog WRITE setDatalog NOTIFY datalogChanged)
    Q_PROPERTY(int graphIndex READ graphIndex WRITE setGraphIndex NOTIFY graphIndexChanged)
    // The trace records painted: the last reload's, or as set.
    Q_PROPERTY(QVariantList traces READ traces WRITE setTraces NOTIFY tracesChanged)
    // One list per trace: the channel values at which its value grid draws
    // a line (the zero line included).
    Q_PROPERTY(QVariantList grids READ grids WRITE setGrids NOTIFY gridsChanged)
    // The plot area in item coordinates.
    Q_PROPERTY(QRectF plotArea READ plotArea WRITE setPlotArea NOTIFY plotAreaChanged)

public:
    explicit DatalogGraphPlot(QQuickItem *parent = nullptr);

    DatalogController *datalog() const { return m_datalog; }
    void setDatalog(DatalogController *value);
    int graphIndex() const { return m_graphIndex; }
    void setGraphIndex(int value);
    QVariantList traces() const;
    void setTraces(const QVariantList &value);
    QVariantList grids() const { return m_grids; }
    void setGrids(const QVariantList &value);
    QRectF plotArea() const { return m_plotArea; }
    void setPlotArea(const QRectF &value);

    // The controller's graph data of this item's graph at a pixel width,
    // kept as the traces; returns them without their points (what the view
    // shows beside the lines). Empty without a controller.
    Q_INVOKABLE QVariantList reload(int pixels);

    void paint(QPainter *painter) override;

    // What the painting reads of a trace.
    struct Trace {
        QColor color;
        double min = 0;
        double max = 1;
        QList<DatalogTrace::Point> points;
    };
    // One trace ready to paint, in item coordinates.
    struct TraceShape {
        QColor color;
        std::vector<double> gridY;
        std::vector<QLineF> segments;
    };
    // A vertical strip of the picture, painted on its own: its device
    // pixel columns and the item x range that reaches it.
    struct Strip {
        int left = 0;
        int width = 0;
        double itemLeft = 0;
        double itemRight = 0;
    };

signals:
    void datalogChanged();
    void graphIndexChanged();
    void tracesChanged();
    void gridsChanged();
    void plotAreaChanged();

private:
    // The traces painted into an image of the item's size, strip by strip;
    // what it was made from, so that a paint of other traces or of another
    // size does not take it.
    struct PictureJob {
        quint64 revision = 0;
        QSize pixels;
        double dpr = 1;
        QRectF area;
        QImage image;
        std::vector<TraceShape> shapes;
        std::vector<Strip> strips;
        QFuture<void> painted;
        bool fits(quint64 revision, QSize size, double ratio) const;
    };

    // A change of what is painted: the picture of the new state is started
    // on the thread pool as soon as the event loop comes round, so that it
    // is mostly painted when the frame asks for it.
    void changed();
    void startPicture();
    std::shared_ptr<PictureJob> pictureJob() const;
    static Trace traceOf(const QVariantMap &record, const QList<DatalogTrace::Point> &points);

    QPointer<DatalogController> m_datalog;
    int m_graphIndex = 0;
    // The traces as set, or the last reload's (then without point maps).
    QVariantList m_traces;
    QList<DatalogTrace> m_reduced;
    bool m_reloaded = false;
    std::vector<Trace> m_plot;
    QVariantList m_grids;
    QRectF m_plotArea;
    quint64 m_revision = 0;
    bool m_picturePending = false;
    std::shared_ptr<PictureJob> m_picture;
};
