#pragma once

// The editor of one two-axis table of the definition: its own copies of the
// breakpoints and values, the grid the views show (one header row, one
// header column, orientation from the application settings), the selection,
// the value operations, the live point with its fading trail and smart tune,
// rebinning, generated tables, table files, the surface record and the heat
// colours. Every change goes into the tune through the project manager as
// one undo step; an operation that writes several values writes them in one
// edit group, only the values that change, and a failed write puts the tune
// back as it was.
//
// GUI thread only. Several editors may show the same table; each refreshes
// from the tune when the application reports a change.

#include "editors/EditHistory.h"
#include "editors/TableGridModel.h"
#include "editors/TableHistory.h"

#include "tableops/Breakpoints.h"
#include "tableops/Colormap.h"
#include "tableops/GridLayout.h"
#include "tableops/ValueGrid.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::project {
class AppSettingsService;
class ProjectManager;
}

class TableEditorController : public QObject, public EditHooks
{
    Q_OBJECT
    Q_PROPERTY(QString tableId READ tableId NOTIFY tableChanged)
    Q_PROPERTY(QString title READ title NOTIFY tableChanged)
    Q_PROPERTY(QString xLabel READ xLabel NOTIFY tableChanged)
    Q_PROPERTY(QString yLabel READ yLabel NOTIFY tableChanged)
    Q_PROPERTY(QString zUnits READ zUnits NOTIFY tableChanged)
    Q_PROPERTY(QString xUnits READ xUnits NOTIFY tableChanged)
    Q_PROPERTY(QString yUnits READ yUnits NOTIFY tableChanged)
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
    Q_PROPERTY(QString fontColor READ fontColor NOTIFY colormapChanged)
    Q_PROPERTY(QString selectionSummary READ selectionSummary NOTIFY selectionSummaryChanged)
    Q_PROPERTY(bool colorByValue READ colorByValue WRITE setColorByValue NOTIFY colormapChanged)
    Q_PROPERTY(double defaultIncrement READ defaultIncrement NOTIFY tableChanged)
    Q_PROPERTY(int digitCount READ digitCount NOTIFY tableChanged)
    Q_PROPERTY(bool smartTune READ smartTune WRITE setSmartTune NOTIFY smartTuneChanged)
    Q_PROPERTY(double trailSeconds READ trailSeconds WRITE setTrailSeconds NOTIFY trailSecondsChanged)

public:
    TableEditorController(vl::project::ProjectManager *project, vl::project::AppSettingsService *settings,
                          QObject *parent);
    ~TableEditorController() override;

    // Milliseconds of the trail's time base; a steady clock started with the
    // editor unless a test installs its own.
    std::function<qint64()> trailClock;
    // The clipboard text; the application's clipboard (none without a GUI
    // application) unless a test installs its own pair.
    std::function<QString()> readClipboard;
    std::function<void(const QString &)> writeClipboard;
    // The export's date label; the current UTC time unless a test installs one.
    std::function<QString()> exportDate;

    QString tableId() const { return m_tableId; }
    QString title() const { return m_title; }
    QString xLabel() const { return m_xLabel; }
    QString yLabel() const { return m_yLabel; }
    // Units of the x and y breakpoints.
    QString xUnits() const { return m_xUnits; }
    QString yUnits() const { return m_yUnits; }
    QString zUnits() const { return m_zUnits; }
    TableGridModel *model() const { return m_model; }
    bool hasTable() const { return !m_tableId.isEmpty(); }
    int cursorRow() const { return m_cursorRow; }
    int cursorCol() const { return m_cursorCol; }
    int traceRow() const { return m_traceRow; }
    int traceCol() const { return m_traceCol; }
    double traceRowPosition() const { return m_traceRowPosition; }
    double traceColPosition() const { return m_traceColPosition; }
    bool canUndo() const { return m_history->steps.canUndo(); }
    bool canRedo() const { return m_history->steps.canRedo(); }
    QStringList colormapNames() const;
    QString colormapName() const;
    void setColormapName(const QString &name);
    QString fontColor() const;
    // The line of the selected values, kept up to date by every change of
    // the selection and of the values (edits, undo, reads from the ECU).
    QString selectionSummary() const { return m_selectionSummary; }
    bool colorByValue() const { return m_colorByValue; }
    void setColorByValue(bool on);
    double defaultIncrement() const;
    int digitCount() const;
    bool smartTune() const { return m_smartTune; }
    void setSmartTune(bool on);
    double trailSeconds() const;
    void setTrailSeconds(double seconds);

    Q_INVOKABLE QVariantList traceTrail() const;
    Q_INVOKABLE bool load(const QString &tableId);
    Q_INVOKABLE void unload();
    Q_INVOKABLE void selectCell(int row, int col, bool extend);
    Q_INVOKABLE void toggleCell(int row, int col);
    Q_INVOKABLE void selectCells(const QVariantList &indices, int mode);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void moveCursor(int dRow, int dCol, bool extend);
    Q_INVOKABLE bool isSelected(int row, int col) const;
    Q_INVOKABLE bool commitCellText(int row, int col, const QString &text);
    Q_INVOKABLE QString cellEditText(int row, int col) const { return displayText(row, col); }
    Q_INVOKABLE void setSelectedValue(double value);
    Q_INVOKABLE void addToSelected(double delta);
    Q_INVOKABLE void beginDragAdjust();
    Q_INVOKABLE void dragAdjust(double total);
    Q_INVOKABLE void scaleSelected(double factor);
    Q_INVOKABLE void interpolateSelected();
    Q_INVOKABLE void interpolateHorizontal();
    Q_INVOKABLE void interpolateVertical();
    Q_INVOKABLE void smoothSelected();
    Q_INVOKABLE void scaleAllZ(double factor);
    Q_INVOKABLE void revertSelected();
    Q_INVOKABLE void fillUpAndRight();
    Q_INVOKABLE void copySelection();
    Q_INVOKABLE void pasteAtCursor();
    Q_INVOKABLE void pasteSpecial(const QString &operation);
    Q_INVOKABLE bool exportTable(const QString &pathOrUrl);
    Q_INVOKABLE bool importTable(const QString &pathOrUrl);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void setTraceValues(double xValue, double yValue);
    Q_INVOKABLE QString xChannel() const { return m_xChannel; }
    Q_INVOKABLE QString yChannel() const { return m_yChannel; }
    Q_INVOKABLE QVariantMap surfaceData() const;
    Q_INVOKABLE QVariantMap rebinData() const;
    Q_INVOKABLE QVariantMap rebinPreview(const QVariantList &x, const QVariantList &y, bool interpolate) const;
    Q_INVOKABLE QString rebin(const QVariantList &x, const QVariantList &y, bool interpolate);
    Q_INVOKABLE QVariantMap generatePreview(const QString &kind, const QVariantMap &parameters) const;
    Q_INVOKABLE bool applyGeneratedTable(const QVariantMap &preview);
    Q_INVOKABLE QColor heatColor(double value, double min, double max) const;
    Q_INVOKABLE QString displayText(int row, int col) const;
    Q_INVOKABLE QColor cellColor(int row, int col) const;
    Q_INVOKABLE bool isEditable(int row, int col) const;
    Q_INVOKABLE bool isEdited(int row, int col) const { return editDirection(row, col) != 0; }
    Q_INVOKABLE int editDirection(int row, int col) const;

    int gridRowCount() const { return layout().gridRowCount(); }
    int gridColumnCount() const { return layout().gridColumnCount(); }
    double traceWeightAt(int row, int col) const;
    double trailIntensity(int row, int col) const;
    // Re-reads the loaded table from the tune and repaints its cells; a
    // changed shape resets the grid. A change that this editor did not
    // write empties its history, so undo never reverts another writer.
    void refresh();
    void refreshColors();
    // Re-reads the smart-tune mark of the loaded table from the project.
    void refreshSmartTune();
    // The undo history of the loaded table, for an editor that takes this
    // one's place (a dialog made anew shows the same table in a new view).
    std::shared_ptr<TableHistory> keptHistory() const { return m_history; }
    // Takes over such a history of the table loaded here, when the table is
    // as that editor left it; false, and the own history kept, otherwise.
    bool adoptHistory(const QString &tableId, std::shared_ptr<TableHistory> kept);

signals:
    void tableChanged();
    void selectionChanged();
    void selectionSummaryChanged();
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
    void notifyAllCells();

    // The one write path of multi-value operations: writes the values and
    // the breakpoints of target that differ from the tune in one edit group
    // (a read-only axis never); on a failed write re-reads the tune, writes
    // back what the run had changed and answers false.
    // The cells an operation asked a number of (`asked`, by value index)
    // are written whatever they hold, so that the limits hold each.
    bool writeTarget(const vl::tableops::TableSnapshot &target, const std::vector<bool> *asked = nullptr);
    // One undo step writing target; a failed write takes the step back.
    bool commitStep(const vl::tableops::TableSnapshot &target, const std::vector<bool> *asked = nullptr);
    // commitStep for a changed value grid of the same shape; `cells` are
    // those the operation asked a number of.
    void commitGrid(const vl::tableops::ValueGrid &changed, const vl::tableops::CellList &cells = {});
    bool stepHistory(bool redo);
    EditHistory<vl::tableops::TableSnapshot> &history() { return m_history->steps; }

    // Selection.
    void selectionUpdated();
    QString summaryOfSelection() const;
    void updateSelectionSummary();
    vl::tableops::CellList selectedValueCells() const;
    struct WeightedCell {
        int row;
        int col;
        double weight;
    };
    std::vector<WeightedCell> selectedCellWeights() const;
    template <typename Change>
    void changeSelected(Change change);

    // Live point and trail.
    void followTraceSelection();
    void onTrailTimer();
    void announceTraceArea(int firstRow, int firstCol, int lastRow, int lastCol, const QList<int> &roles);

    // Rebin.
    std::optional<QString> parseProposal(const QVariantList &x, const QVariantList &y, std::vector<double> *xs,
                                         std::vector<double> *ys) const;
    vl::tableops::RebinPlan planRebin(const QVariantList &x, const QVariantList &y, bool interpolate) const;
    // The read-only, limit, rounding and order checks of new breakpoints
    // in table index order, and the values after them.
    vl::tableops::RebinPlan planProposal(std::vector<double> xs, std::vector<double> ys, bool interpolate) const;
    vl::tableops::AxisRule axisRule(const QString &field) const;
    QVariantMap viewMap(const std::vector<double> &xs, const std::vector<double> &ys,
                        const vl::tableops::ValueGrid &grid) const;
    // Whether every number passes the field's existence and limit checks.
    bool withinFieldLimits(const QString &field, const std::vector<double> &values) const;

    // Colours.
    const std::vector<vl::tableops::Colormap> &colormaps() const;
    const vl::tableops::Colormap &currentColormap() const;
    vl::tableops::ColormapEasing colormapEasing() const;

    vl::project::ProjectManager *m_project;
    vl::project::AppSettingsService *m_settings;
    TableGridModel *m_model;

    QString m_tableId;
    QString m_title;
    QString m_xLabel;
    QString m_yLabel;
    QString m_xUnits;
    QString m_yUnits;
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
    QString m_selectionSummary;

    int m_traceRow = -1;
    int m_traceCol = -1;
    double m_traceRowPosition = -1.0;
    double m_traceColPosition = -1.0;

    bool m_smartTune = false;
    int m_smartAnchorRow = -1;
    int m_smartAnchorCol = -1;

    struct TrailPoint {
        qint64 time;
        double row;
        double col;
    };
    std::vector<TrailPoint> m_trail;
    QElapsedTimer m_elapsed;
    QTimer m_trailTimer;
    QHash<int, double> m_trailIntensity;
    int m_trailFirstRow = 0;
    int m_trailFirstCol = 0;
    int m_trailLastRow = -1;
    int m_trailLastCol = -1;

    TuneWriter m_writer;
    std::shared_ptr<TableHistory> m_history = std::make_shared<TableHistory>();
    vl::tableops::TableSnapshot m_baseline;
    // What this editor last read or wrote; a refresh that finds anything
    // else saw another writer.
    vl::tableops::TableSnapshot m_known;
    vl::tableops::ValueGrid m_dragBase;

    bool m_colorByValue = true;
    mutable std::optional<std::vector<vl::tableops::Colormap>> m_colormaps;
};
