#include "editors/TableEditorController.h"

#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "tableops/CellValues.h"

#include <QHash>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <exception>

using vl::tableops::TableSnapshot;

namespace {

constexpr int kMaxUndoSteps = 100;

// The table as this process first read it, by project path and table id.
QHash<QString, TableSnapshot> &baselines()
{
    static QHash<QString, TableSnapshot> map;
    return map;
}

bool sameValues(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool sameSnapshot(const TableSnapshot &a, const TableSnapshot &b)
{
    return sameValues(a.values, b.values) && sameValues(a.xBins, b.xBins) && sameValues(a.yBins, b.yBins);
}

QString formatted(double value, int digits)
{
    return QString::number(value, 'f', std::max(digits, 0));
}

} // namespace

TableEditorController::TableEditorController(vl::project::ProjectManager *project,
                                             vl::project::AppSettingsService *settings, QObject *parent)
    : QObject(parent), m_project(project), m_settings(settings), m_model(new TableGridModel(this))
{
}

TableEditorController::~TableEditorController() = default;

vl::tableops::GridLayout TableEditorController::layout() const
{
    vl::tableops::GridLayout grid{m_grid.rows, m_grid.cols, {}};
    if (m_settings)
        grid.orientation = {m_settings->settings.FlipXy, m_settings->settings.InvertX, m_settings->settings.InvertY};
    return grid;
}

TableSnapshot TableEditorController::takeSnapshot() const
{
    return {m_grid.values, m_xBins, m_yBins};
}

// ---- loading -------------------------------------------------------------------

bool TableEditorController::load(const QString &tableId)
{
    if (!m_project || !m_project->definition)
        return false;
    const vl::ini::IniTable *table = m_project->definition->Tables.find(tableId);
    if (!table)
        return false;
    // The shape the tune holds, else the one the definition declares.
    qint64 rows = 1;
    qint64 cols = 1;
    const vl::tune::TuneValue *z = m_project->tune ? m_project->tune->fields.find(table->ZBinVariable) : nullptr;
    if (z && z->arrayValues) {
        rows = z->rows.value_or(1);
        cols = z->cols.value_or(z->arrayValues->size());
    } else if (const vl::ini::IniField *field = m_project->findField(table->ZBinVariable).field) {
        cols = field->Shape.size() > 0 ? field->Shape[0] : 1;
        rows = field->Shape.size() > 1 ? field->Shape[1] : 1;
    }
    {
        if (const auto refusal = vl::tableops::tableSizeRefusal(rows, cols)) {
            unload();
            if (reportStatus)
                reportStatus(*refusal);
            return false;
        }
    }

    m_tableId = tableId;
    m_title = table->Title;
    m_xLabel = table->XyLabels.value(0);
    m_yLabel = table->XyLabels.value(1);
    m_xBinsName = table->XBinVariable;
    m_yBinsName = table->YBinVariable;
    m_zBinsName = table->ZBinVariable;
    m_xChannel = table->XBinSource;
    m_yChannel = table->YBinSource;
    m_xReadOnly = table->XBinReadOnly;
    m_yReadOnly = table->YBinReadOnly;
    if (const vl::ini::IniField *field = m_project->findField(m_zBinsName).field) {
        m_zDigits = m_project->digitsOf(*field);
        m_zUnits = field->UnitsExpression.value_or(m_project->unitsOf(*field));
    }
    if (const vl::ini::IniField *field = m_project->findField(m_xBinsName).field)
        m_xDigits = m_project->digitsOf(*field);
    if (const vl::ini::IniField *field = m_project->findField(m_yBinsName).field)
        m_yDigits = m_project->digitsOf(*field);

    m_undoStack.clear();
    m_redoStack.clear();
    reloadFromTune();

    const QString key = m_project->projectPath + QChar(0x1f) + m_tableId;
    auto entry = baselines().find(key);
    if (entry == baselines().end() || entry->values.size() != m_grid.values.size())
        entry = baselines().insert(key, takeSnapshot());
    m_baseline = *entry;

    m_cursorRow = m_cursorCol = m_anchorRow = m_anchorCol = 1;
    m_selection = {vl::tableops::cellKey(1, 1)};
    m_traceRow = m_traceCol = -1;
    m_traceRowPosition = m_traceColPosition = -1.0;

    m_model->reset();
    emit tableChanged();
    emit selectionChanged();
    emit traceChanged();
    emit undoChanged();
    return true;
}

void TableEditorController::unload()
{
    m_tableId.clear();
    m_grid = {};
    m_xBins.clear();
    m_yBins.clear();
    m_known = {};
    m_selection.clear();
    m_traceRow = m_traceCol = -1;
    m_traceRowPosition = m_traceColPosition = -1.0;
    m_undoStack.clear();
    m_redoStack.clear();
    m_model->reset();
    emit tableChanged();
    emit traceChanged();
    emit undoChanged();
}

void TableEditorController::reloadFromTune()
{
    m_grid = {};
    m_xBins.clear();
    m_yBins.clear();
    if (!m_project || !m_project->tune)
        return;
    if (const vl::tune::TuneValue *z = m_project->tune->fields.find(m_zBinsName); z && z->arrayValues) {
        m_grid.rows = z->rows.value_or(1);
        m_grid.cols = z->cols.value_or(int(z->arrayValues->size()));
        m_grid.values.assign(z->arrayValues->begin(), z->arrayValues->end());
    }
    m_grid.rows = std::max(m_grid.rows, 1);
    m_grid.cols = std::max(m_grid.cols, 1);
    m_grid.values.resize(std::size_t(m_grid.rows) * std::size_t(m_grid.cols), 0.0);
    m_xBins = m_project->arrayValues(m_xBinsName);
    m_yBins = m_project->arrayValues(m_yBinsName);
    m_known = takeSnapshot();
    updateValueRange();
}

void TableEditorController::updateValueRange()
{
    const auto [low, high] = std::minmax_element(m_grid.values.begin(), m_grid.values.end());
    m_zMin = low == m_grid.values.end() ? 0 : *low;
    m_zMax = high == m_grid.values.end() ? 0 : *high;
}

void TableEditorController::refresh()
{
    if (!hasTable())
        return;
    const TableSnapshot known = m_known;
    const int rows = m_grid.rows;
    const int cols = m_grid.cols;
    reloadFromTune();
    if (rows != m_grid.rows || cols != m_grid.cols)
        m_model->reset();
    else
        m_model->notifyAll();
    if (!m_writing && !sameSnapshot(known, m_known) && (canUndo() || canRedo())) {
        m_undoStack.clear();
        m_redoStack.clear();
        emit undoChanged();
    }
}

// ---- cells ---------------------------------------------------------------------

QString TableEditorController::displayText(int row, int col) const
{
    const vl::tableops::GridLayout grid = layout();
    const bool flip = grid.orientation.flipXy;
    if (row == 0 && col == 0)
        return m_yLabel.isEmpty() ? m_xLabel : m_yLabel;
    if (row != 0 && col != 0) {
        const auto at = grid.toTable(row, col);
        return at ? formatted(m_grid.at(at->yIndex, at->xIndex), m_zDigits) : QString();
    }
    const auto at = grid.toTable(row == 0 ? 1 : row, row == 0 ? col : 1);
    if (!at)
        return {};
    const bool yAxis = (row == 0) == flip;
    const std::vector<double> &bins = yAxis ? m_yBins : m_xBins;
    const std::size_t index = std::size_t(yAxis ? at->yIndex : at->xIndex);
    return index < bins.size() ? formatted(bins[index], yAxis ? m_yDigits : m_xDigits) : QString();
}

bool TableEditorController::isEditable(int row, int col) const
{
    if (row == 0 && col == 0)
        return false;
    if (row != 0 && col != 0)
        return true;
    const bool yAxis = (row == 0) == layout().orientation.flipXy;
    return !(yAxis ? m_yReadOnly : m_xReadOnly);
}

int TableEditorController::editDirection(int row, int col) const
{
    const auto at = layout().toTable(row, col);
    if (!at || m_baseline.values.size() != m_grid.values.size())
        return 0;
    const std::size_t i = std::size_t(at->yIndex) * m_grid.cols + at->xIndex;
    return vl::tableops::editDirection(m_grid.values[i], m_baseline.values[i]);
}

double TableEditorController::traceWeightAt(int row, int col) const
{
    return vl::tableops::traceWeight(row, col, m_traceRowPosition, m_traceColPosition);
}

bool TableEditorController::isSelected(int row, int col) const
{
    return m_selection.contains(vl::tableops::cellKey(row, col));
}

void TableEditorController::selectCell(int row, int col, bool extend)
{
    if (!hasTable() || row < 1 || col < 1 || row >= gridRowCount() || col >= gridColumnCount())
        return;
    if (!extend) {
        m_anchorRow = row;
        m_anchorCol = col;
    }
    m_cursorRow = row;
    m_cursorCol = col;
    m_selection.clear();
    for (int r = std::min(row, m_anchorRow); r <= std::max(row, m_anchorRow); ++r)
        for (int c = std::min(col, m_anchorCol); c <= std::max(col, m_anchorCol); ++c)
            m_selection.insert(vl::tableops::cellKey(r, c));
    m_model->notifyAll();
    emit selectionChanged();
}

void TableEditorController::selectAll()
{
    if (!hasTable())
        return;
    m_anchorRow = m_anchorCol = 1;
    selectCell(gridRowCount() - 1, gridColumnCount() - 1, true);
}

// ---- writing -------------------------------------------------------------------

bool TableEditorController::guardAllows(bool historyStep) const
{
    return !editGuard || editGuard(historyStep);
}

void TableEditorController::pushUndo()
{
    m_undoStack.push_back(takeSnapshot());
    if (m_undoStack.size() > std::size_t(kMaxUndoSteps))
        m_undoStack.erase(m_undoStack.begin());
    m_redoStack.clear();
}

bool TableEditorController::writeOne(const QString &field, int index, double value)
{
    const QScopedValueRollback writing(m_writing, true);
    try {
        if (writeValue)
            writeValue(field, index, value);
        else
            m_project->setValue(field, index, value);
        return true;
    } catch (const std::exception &error) {
        if (reportStatus)
            reportStatus(QStringLiteral("Failed to set %1: %2").arg(field, QString::fromUtf8(error.what())));
        return false;
    }
}

bool TableEditorController::commitCellText(int row, int col, const QString &text)
{
    if (!hasTable() || !guardAllows(false))
        return false;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;

    QString field;
    int index = 0;
    if (row != 0 && col != 0) {
        const auto at = layout().toTable(row, col);
        if (!at)
            return false;
        field = m_zBinsName;
        index = at->yIndex * m_grid.cols + at->xIndex;
    } else {
        if (!isEditable(row, col))
            return false;
        const auto at = layout().toTable(row == 0 ? 1 : row, row == 0 ? col : 1);
        if (!at)
            return false;
        const bool yAxis = (row == 0) == layout().orientation.flipXy;
        const std::vector<double> &bins = yAxis ? m_yBins : m_xBins;
        index = yAxis ? at->yIndex : at->xIndex;
        if (std::size_t(index) >= bins.size())
            return false;
        field = yAxis ? m_yBinsName : m_xBinsName;
    }

    pushUndo();
    const bool written = writeOne(field, index, value);
    if (!written) {
        m_undoStack.pop_back();
        reloadFromTune();
        m_model->notifyAll();
        return false;
    }
    reloadFromTune();
    m_model->notifyAll();
    emit undoChanged();
    return true;
}

bool TableEditorController::applySnapshot(const TableSnapshot &snapshot)
{
    bool ok = true;
    const auto writeList = [&](const QString &field, const std::vector<double> &current,
                               const std::vector<double> &wanted) {
        bool any = false;
        for (std::size_t i = 0; ok && i < wanted.size(); ++i) {
            if (i < current.size() && current[i] == wanted[i])
                continue;
            if (!any) {
                m_project->beginEditGroup();
                any = true;
            }
            ok = writeOne(field, int(i), wanted[i]);
        }
        if (any)
            m_project->endEditGroup();
    };
    const QScopedValueRollback writing(m_writing, true);
    const TableSnapshot current = takeSnapshot();
    writeList(m_zBinsName, current.values, snapshot.values);
    if (!m_xReadOnly && !sameValues(current.xBins, snapshot.xBins))
        writeList(m_xBinsName, current.xBins, snapshot.xBins);
    if (!m_yReadOnly && !sameValues(current.yBins, snapshot.yBins))
        writeList(m_yBinsName, current.yBins, snapshot.yBins);
    reloadFromTune();
    return ok;
}

bool TableEditorController::stepHistory(std::vector<TableSnapshot> &from, std::vector<TableSnapshot> &to)
{
    if (!hasTable() || from.empty() || !guardAllows(true))
        return false;
    const TableSnapshot before = takeSnapshot();
    if (!applySnapshot(from.back())) {
        // Put back what the failed step changed; both histories stay.
        applySnapshot(before);
        m_model->reset();
        return false;
    }
    from.pop_back();
    to.push_back(before);
    m_model->reset();
    emit undoChanged();
    return true;
}

void TableEditorController::undo()
{
    stepHistory(m_undoStack, m_redoStack);
}

void TableEditorController::redo()
{
    stepHistory(m_redoStack, m_undoStack);
}

// ---- colours -------------------------------------------------------------------

QStringList TableEditorController::colormapNames() const
{
    if (!m_colormaps)
        m_colormaps = vl::tableops::loadColormaps();
    QStringList names;
    for (const vl::tableops::Colormap &map : *m_colormaps)
        names << map.name;
    return names;
}

QString TableEditorController::colormapName() const
{
    const auto stored = m_settings ? m_settings->settings.ColormapName : std::nullopt;
    return stored.value_or(QStringLiteral("FENK"));
}

void TableEditorController::setColormapName(const QString &name)
{
    if (m_settings) {
        m_settings->settings.ColormapName = name;
        m_settings->save();
    }
    refreshColors();
}

double TableEditorController::trailSeconds() const
{
    return m_settings ? m_settings->settings.TraceTrailSeconds : 2.0;
}

void TableEditorController::setTrailSeconds(double seconds)
{
    if (!m_settings || std::isnan(seconds))
        return;
    const double clamped = std::clamp(seconds, 0.0, 10.0);
    if (clamped == m_settings->settings.TraceTrailSeconds)
        return;
    m_settings->settings.TraceTrailSeconds = clamped;
    m_settings->save();
    emit trailSecondsChanged();
}

void TableEditorController::refreshColors()
{
    m_model->notifyAll();
    emit colormapChanged();
}

const vl::tableops::Colormap *TableEditorController::selectedColormap() const
{
    if (!m_colormaps)
        m_colormaps = vl::tableops::loadColormaps();
    const QString name = colormapName();
    for (const vl::tableops::Colormap &map : *m_colormaps)
        if (map.name == name)
            return &map;
    return m_colormaps->empty() ? nullptr : &m_colormaps->front();
}

QColor TableEditorController::heatColor(double value, double min, double max) const
{
    const vl::tableops::Colormap *map = selectedColormap();
    const vl::tableops::Colormap fallback = vl::tableops::classicColormap();
    const vl::tableops::ColormapStop stop = vl::tableops::heatStop(
        map ? *map : fallback, vl::tableops::ColormapEasing::Linear, vl::tableops::heatPosition(value, min, max));
    return QColor(stop.red, stop.green, stop.blue);
}

QColor TableEditorController::cellColor(int row, int col) const
{
    const auto at = layout().toTable(row, col);
    if (!at)
        return QColor(Qt::transparent);
    return heatColor(m_grid.at(at->yIndex, at->xIndex), m_zMin, m_zMax);
}
