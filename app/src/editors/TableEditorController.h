#pragma once

// The editor of one two-axis table of the definition: its own copies of the
// breakpoints and values, the grid the views show, the commit of typed text
// into the tune through the project manager, and an undo history of whole
// table snapshots.

#include "editors/TableGridModel.h"

#include "tableops/Colormap.h"
#include "tableops/GridLayout.h"
#include "tableops/ValueGrid.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vl::project {
class AppSettingsService;
class ProjectManager;
}

class TableEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString tableId READ tableId NOTIFY tableChanged)
    Q_PROPERTY(QString title READ title NOTIFY tableChanged)
    Q_PROPERTY(QString xLabel READ xLabel NOTIFY tableChanged)
    Q_PROPERTY(QString yLabel READ yLabel NOTIFY tableChanged)
    Q_PROPERTY(QString zUnits READ zUnits NOTIFY tableChanged)
    Q_PROPERTY(TableGridModel *model READ model CONSTANT)
    Q_PROPERTY(bool hasTable READ hasTable NOTIFY tableChanged)
    Q_PROPERTY(int cursorRow READ cursorRow NOTIFY selectionChanged)
    Q_PROPERTY(int cursorCol READ cursorCol NOTIFY selectionChanged)
    Q_PROPERTY(int traceRow READ traceRow NOTIFY traceChanged)
    Q_PROPERTY(int traceCol READ traceCol NOTIFY traceChanged)
    Q_PROPERTY(double traceRowPosition READ traceRowPosition NOTIFY traceChanged)
    Q_PROPERTY(double traceColPosition READ traceColPosition NOTIFY traceChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoChanged)
    Q_PROPERTY(QStringList colormapNames READ colormapNames NOTIFY colormapChanged)
    Q_PROPERTY(QString colormapName READ colormapName WRITE setColormapName NOTIFY colormapChanged)
    Q_PROPERTY(double trailSeconds READ trailSeconds WRITE setTrailSeconds NOTIFY trailSecondsChanged)

public:
    TableEditorController(vl::project::ProjectManager *project, vl::project::AppSettingsService *settings,
                          QObject *parent);
    ~TableEditorController() override;

    // Asked with false before every write and with true before undo and
    // redo; a false answer cancels the operation.
    std::function<bool(bool historyStep)> editGuard;
    // Receives the texts of refusals the caller should show.
    std::function<void(const QString &)> reportStatus;
    // Writes one tune value; the project manager's setValue when empty.
    // Tests install one that fails on a chosen write.
    std::function<void(const QString &field, int index, double value)> writeValue;

    QString tableId() const { return m_tableId; }
    QString title() const { return m_title; }
    QString xLabel() const { return m_xLabel; }
    QString yLabel() const { return m_yLabel; }
    QString zUnits() const { return m_zUnits; }
    TableGridModel *model() const { return m_model; }
    bool hasTable() const { return !m_tableId.isEmpty(); }
    int cursorRow() const { return m_cursorRow; }
    int cursorCol() const { return m_cursorCol; }
    int traceRow() const { return m_traceRow; }
    int traceCol() const { return m_traceCol; }
    double traceRowPosition() const { return m_traceRowPosition; }
    double traceColPosition() const { return m_traceColPosition; }
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    QStringList colormapNames() const;
    QString colormapName() const;
    void setColormapName(const QString &name);
    // The seconds of live trail every editor shows: the application
    // preference TraceTrailSeconds, kept within 0 to 10.
    double trailSeconds() const;
    void setTrailSeconds(double seconds);

    Q_INVOKABLE bool load(const QString &tableId);
    Q_INVOKABLE void unload();
    Q_INVOKABLE void selectCell(int row, int col, bool extend);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE bool isSelected(int row, int col) const;
    Q_INVOKABLE bool commitCellText(int row, int col, const QString &text);
    Q_INVOKABLE QString cellEditText(int row, int col) const { return displayText(row, col); }
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE QString xChannel() const { return m_xChannel; }
    Q_INVOKABLE QString yChannel() const { return m_yChannel; }
    Q_INVOKABLE QColor heatColor(double value, double min, double max) const;
    Q_INVOKABLE QString displayText(int row, int col) const;
    Q_INVOKABLE QColor cellColor(int row, int col) const;
    Q_INVOKABLE bool isEditable(int row, int col) const;
    Q_INVOKABLE bool isEdited(int row, int col) const { return editDirection(row, col) != 0; }
    Q_INVOKABLE int editDirection(int row, int col) const;

    int gridRowCount() const { return layout().gridRowCount(); }
    int gridColumnCount() const { return layout().gridColumnCount(); }
    double traceWeightAt(int row, int col) const;
    // Re-reads the loaded table from the tune and repaints its cells; a
    // changed shape resets the grid. A change that this editor did not
    // write empties its history, so undo never reverts another writer.
    void refresh();
    void refreshColors();

signals:
    void tableChanged();
    void selectionChanged();
    void traceChanged();
    void trailChanged();
    void smartTuneChanged();
    void trailSecondsChanged();
    void undoChanged();
    void colormapChanged();

private:
    vl::tableops::GridLayout layout() const;
    vl::tableops::TableSnapshot takeSnapshot() const;
    void reloadFromTune();
    void updateValueRange();
    bool guardAllows(bool historyStep) const;
    void pushUndo();
    // Writes one value; false when the project manager refused it.
    bool writeOne(const QString &field, int index, double value);
    // Writes the values and breakpoints of snapshot that differ from the
    // tune, values and each breakpoint list in an edit group of their own.
    bool applySnapshot(const vl::tableops::TableSnapshot &snapshot);
    bool stepHistory(std::vector<vl::tableops::TableSnapshot> &from, std::vector<vl::tableops::TableSnapshot> &to);
    const vl::tableops::Colormap *selectedColormap() const;

    vl::project::ProjectManager *m_project;
    vl::project::AppSettingsService *m_settings;
    TableGridModel *m_model;

    QString m_tableId;
    QString m_title;
    QString m_xLabel;
    QString m_yLabel;
    QString m_zUnits;
    QString m_xBinsName;
    QString m_yBinsName;
    QString m_zBinsName;
    QString m_xChannel;
    QString m_yChannel;
    bool m_xReadOnly = false;
    bool m_yReadOnly = false;
    int m_zDigits = 1;
    int m_xDigits = 1;
    int m_yDigits = 1;

    vl::tableops::ValueGrid m_grid;
    std::vector<double> m_xBins;
    std::vector<double> m_yBins;
    double m_zMin = 0;
    double m_zMax = 0;

    int m_cursorRow = 1;
    int m_cursorCol = 1;
    int m_anchorRow = 1;
    int m_anchorCol = 1;
    QSet<int> m_selection;

    int m_traceRow = -1;
    int m_traceCol = -1;
    double m_traceRowPosition = -1.0;
    double m_traceColPosition = -1.0;

    std::vector<vl::tableops::TableSnapshot> m_undoStack;
    std::vector<vl::tableops::TableSnapshot> m_redoStack;
    vl::tableops::TableSnapshot m_baseline;
    // What this editor last read or wrote; a refresh that finds anything
    // else saw another writer.
    vl::tableops::TableSnapshot m_known;
    // True while this editor writes: the refreshes its own writes cause
    // keep the history.
    bool m_writing = false;

    mutable std::optional<std::vector<vl::tableops::Colormap>> m_colormaps;
};
