#pragma once

// The AutoTune page's learning grid drawn as one item: the load and RPM
// headers, every cell's colour and value, the cells the engine is learning
// in, the edited marks and the selection. It reads its source object's
// "grid" property (rows, columns, values: one map per cell) whenever that
// property's notify signal fires, so a new grid costs one read and one
// paint, never a re-made cell. Cells are cellWidth × cellHeight with one
// pixel between them; row and column -1 are the headers. GUI thread only.
//
// The software renderer gets a node that paints straight into the window,
// with no picture of the grid between; other renderers get a texture the
// same painter fills.

#include "autotune/LearningGridPainter.h"
#include "editors/TableEditorController.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

class LearningGridItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(TableEditorController *heatSource READ heatSource WRITE setHeatSource NOTIFY lookChanged)
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY lookChanged)
    Q_PROPERTY(qreal cellWidth READ cellWidth WRITE setCellWidth NOTIFY lookChanged)
    Q_PROPERTY(qreal cellHeight READ cellHeight WRITE setCellHeight NOTIFY lookChanged)
    Q_PROPERTY(QColor baseColor MEMBER m_baseColor NOTIFY lookChanged)
    Q_PROPERTY(QColor headerColor MEMBER m_headerColor NOTIFY lookChanged)
    Q_PROPERTY(QColor headerTextColor MEMBER m_headerTextColor NOTIFY lookChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY lookChanged)
    Q_PROPERTY(QString cornerText MEMBER m_cornerText NOTIFY lookChanged)
    Q_PROPERTY(int selectedRow MEMBER m_selectedRow NOTIFY lookChanged)
    Q_PROPERTY(int selectedColumn MEMBER m_selectedColumn NOTIFY lookChanged)
    Q_PROPERTY(int endRow MEMBER m_endRow NOTIFY lookChanged)
    Q_PROPERTY(int endColumn MEMBER m_endColumn NOTIFY lookChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY gridRead)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY gridRead)
    Q_PROPERTY(int gridReads READ gridReads NOTIFY gridRead)

public:
    explicit LearningGridItem(QQuickItem *parent = nullptr);

    QObject *source() const { return m_source; }
    void setSource(QObject *source);
    TableEditorController *heatSource() const { return m_heatSource; }
    void setHeatSource(TableEditorController *editor);
    int mode() const { return m_mode; }
    void setMode(int mode);
    qreal cellWidth() const { return m_cellWidth; }
    void setCellWidth(qreal width);
    qreal cellHeight() const { return m_cellHeight; }
    void setCellHeight(qreal height);
    int rowCount() const { return int(m_rowAxis.size()); }
    int columnCount() const { return int(m_columnAxis.size()); }
    // How often the grid was read: once per notify of the source.
    int gridReads() const { return m_gridReads; }

    // The cell under a point of the item: {row, column}, -1 on a header.
    Q_INVOKABLE QVariantMap cellAt(qreal x, qreal y) const;
    // One cell's map as the source gave it; empty outside the grid.
    Q_INVOKABLE QVariantMap cell(int row, int column) const;
    // The edited mark a cell shows: 1 raised, -1 lowered, 0 none.
    Q_INVOKABLE int mark(int row, int column) const;
    // The cell lies within the selection's rectangle.
    Q_INVOKABLE bool inSelection(int row, int column) const;
    // The colour a cell is filled with.
    Q_INVOKABLE QColor fillColor(int row, int column) const;
    // The colour of a VE change in percent: the base colour tinted blue when
    // raised and red when lowered, more strongly the larger the change.
    Q_INVOKABLE QColor changeColor(double percent) const;

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

signals:
    void sourceChanged();
    void lookChanged();
    void gridRead();

private slots:
    void readGrid();

private:
    struct Cell {
        double value = 0;
        double change = 0;
        int corrections = 0;
        bool active = false;
    };

    void resize();
    // What the grid shows now, for the scene graph.
    LearningGridPicture picture() const;

    QPointer<QObject> m_source;
    QMetaObject::Connection m_sourceConnection;
    QPointer<TableEditorController> m_heatSource;
    int m_mode = 0;
    qreal m_cellWidth = 32;
    qreal m_cellHeight = 14;
    QColor m_baseColor = QColor(QStringLiteral("#252525"));
    QColor m_headerColor = QColor(QStringLiteral("#303030"));
    QColor m_headerTextColor = Qt::white;
    QColor m_accentColor = QColor(QStringLiteral("#3D8BFF"));
    QString m_cornerText = QStringLiteral("load");
    int m_selectedRow = 0;
    int m_selectedColumn = 0;
    int m_endRow = 0;
    int m_endColumn = 0;

    QVariantList m_rows; // the source's cell maps, one list per row
    QList<double> m_rowAxis;
    QList<double> m_columnAxis;
    QList<Cell> m_cells;
    double m_min = 0;
    double m_max = 1;
    int m_gridReads = 0;
};
