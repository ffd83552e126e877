// Loading, the grid of cells, typed commits, the shared write path of every
// operation and the undo history of the table editor.

#include "editors/TableEditorController.h"

#include "base/NumberText.h"
#include "ini/AxisLabel.h"

#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "tableops/CellValues.h"
#include "tableops/TableFile.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <cmath>

using vl::tableops::TableSnapshot;
using vl::tableops::ValueGrid;

namespace {

// Every table editor of the process, in creation order.
QList<TableEditorController *> &liveEditors()
{
    // The list holds plain pointers and owns nothing: the constructor appends an editor, the
    // destructor removes it, and setSmartTune() walks the list to reach every editor of the same
    // table.
    static QList<TableEditorController *> editors;
    return editors;
}

// The table as this process first read it, by project path and table id.
QHash<QString, TableSnapshot> &baselines()
{
    // Entries stay until the process ends, so closing and reopening an editor keeps its edit
    // marks. load() adds or replaces them.
    static QHash<QString, TableSnapshot> map;
    return map;
}

// Only values and breakpoints count. The chosen, sentNotBurned and chosenFrom parts are left out,
// so a change in those alone neither clears the history in refresh() nor stops adoptHistory().
bool sameSnapshot(const TableSnapshot &a, const TableSnapshot &b)
{
    return !listsDiffer(a.values, b.values) && !listsDiffer(a.xBins, b.xBins) && !listsDiffer(a.yBins, b.yBins);
}

} // namespace

TableEditorController::TableEditorController(vl::project::ProjectManager *project,
                                             vl::project::AppSettingsService *settings, QObject *parent)
    : QObject(parent), m_project(project), m_settings(settings), m_model(new TableGridModel(this)),
      m_writer(project, *this)
{
    // The timer has to run before trailClock is called, because elapsed() means nothing on a timer
    // that was never started.
    m_elapsed.start();
    trailClock = [this] { return m_elapsed.elapsed(); };
    // The cast gives null both without an application object and with a console one, so the
    // clipboard is touched only when a GUI application exists. Reading then gives an empty string
    // and writing does nothing.
    readClipboard = [] {
        const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        return gui ? QGuiApplication::clipboard()->text(QClipboard::Clipboard) : QString();
    };
    writeClipboard = [](const QString &text) {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    };
    exportDate = [] { return vl::tableops::tableFileDate(QDateTime::currentDateTimeUtc()); };
    m_trailTimer.setInterval(100);
    connect(&m_trailTimer, &QTimer::timeout, this, &TableEditorController::onTrailTimer);
    // A new grid (another table, another orientation) names other values
    // by the same selected cells.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TableEditorController::updateSelectionSummary);
    liveEditors().append(this);
}

TableEditorController::~TableEditorController()
{
    // Without this, a later setSmartTune() in another editor would call into a destroyed object.
    liveEditors().removeAll(this);
}

// Built afresh on each call, so a changed orientation setting counts from the next lookup on.
// Without settings the default orientation applies.
vl::tableops::GridLayout TableEditorController::layout() const
{
    vl::tableops::GridLayout grid{m_grid.rows, m_grid.cols, {}};
    if (m_settings)
        grid.orientation = {m_settings->settings.FlipXy, m_settings->settings.InvertX, m_settings->settings.InvertY};
    return grid;
}

// Copies what the editor holds, not what the tune holds. A caller that needs the tune's present
// state runs reloadFromTune() first, as writeTarget() does.
TableSnapshot TableEditorController::takeSnapshot() const
{
    const vl::tune::RecordOfChoices record = m_project ? m_project->recordOfChoices() : vl::tune::RecordOfChoices();
    return {m_grid.values, m_xBins, m_yBins, record.chosen, record.sentNotBurned, record.chosenFrom};
}

// ---- loading -------------------------------------------------------------------

bool TableEditorController::load(const QString &tableId)
{
    // The early refusals here leave the table loaded before untouched. Only the size refusal
    // further down unloads it.
    if (!m_project || !m_project->definition)
        return false;
    const vl::ini::IniTable *table = m_project->definition->Tables.find(tableId);
    if (!table)
        return false;
    // The shape the tune holds, else the one the definition declares.
    qint64 rows = 1;
    qint64 cols = 1;
    // A tune value without a stored shape counts as one row: 16 numbers become 1 x 16. In the
    // definition Shape[0] is the columns and Shape[1] the rows, so a Shape of 16, 12 gives 12 rows
    // of 16.
    const vl::tune::TuneValue *z = m_project->tune ? m_project->tune->fields.find(table->ZBinVariable) : nullptr;
    if (z && z->arrayValues) {
        rows = z->rows.value_or(1);
        cols = z->cols.value_or(qint64(z->arrayValues->size()));
    } else if (const vl::ini::IniField *field = m_project->findField(table->ZBinVariable).field) {
        cols = field->Shape.size() > 0 ? field->Shape[0] : 1;
        rows = field->Shape.size() > 1 ? field->Shape[1] : 1;
    }
    // Checked before reloadFromTune() allocates a grid of this size. After a refusal the editor
    // shows no table rather than the previous one.
    if (const auto refusal = vl::tableops::tableSizeRefusal(rows, cols)) {
        unload();
        if (reportStatus)
            reportStatus(*refusal);
        return false;
    }

    m_tableId = tableId;
    m_title = table->Title;
    m_xLabel = vl::ini::axisLabelShown(table->XyLabels.value(0));
    m_yLabel = vl::ini::axisLabelShown(table->XyLabels.value(1));
    m_xBinsName = table->XBinVariable;
    m_yBinsName = table->YBinVariable;
    m_zBinsName = table->ZBinVariable;
    m_xChannel = table->XBinSource;
    m_yChannel = table->YBinSource;
    m_xReadOnly = table->XBinReadOnly;
    m_yReadOnly = table->YBinReadOnly;
    if (const vl::ini::IniField *field = m_project->findField(m_zBinsName).field) {
        m_zDigits = m_project->digitsOf(*field);
        // The field's own units expression wins; unitsOf() only fills in when there is none.
        m_zUnits = field->UnitsExpression.value_or(m_project->unitsOf(*field));
    }
    m_xUnits.clear();
    m_yUnits.clear();
    if (const vl::ini::IniField *field = m_project->findField(m_xBinsName).field) {
        m_xDigits = m_project->digitsOf(*field);
        m_xUnits = field->UnitsExpression.value_or(m_project->unitsOf(*field));
    }
    if (const vl::ini::IniField *field = m_project->findField(m_yBinsName).field) {
        m_yDigits = m_project->digitsOf(*field);
        m_yUnits = field->UnitsExpression.value_or(m_project->unitsOf(*field));
    }

    // A new object rather than a cleared one, because another editor may hold the old history
    // through keptHistory(). It must be in place before reloadFromTune(), which stores the state
    // read in its known member.
    m_history = std::make_shared<TableHistory>();
    m_dragBase = {};
    reloadFromTune();

    // The separator keeps path and id from running together: without it "ab" + "c" and "a" + "bc"
    // would be one key.
    const QString key = m_project->projectPath + QChar(0x1f) + m_tableId;
    auto entry = baselines().find(key);
    // An existing baseline is kept, so the marks still compare with the first reading. One with
    // another number of values cannot be compared index by index and is replaced.
    if (entry == baselines().end() || entry->values.size() != m_grid.values.size())
        entry = baselines().insert(key, takeSnapshot());
    m_baseline = *entry;

    // Row 0 and column 0 of the grid are headers, so 1, 1 is the first value cell.
    m_cursorRow = m_cursorCol = m_anchorRow = m_anchorCol = 1;
    m_selection = {vl::tableops::cellKey(1, 1)};
    m_traceRow = m_traceCol = -1;
    m_traceRowPosition = m_traceColPosition = -1.0;
    m_trail.clear();
    m_trailIntensity.clear();
    m_trailTimer.stop();
    // A last index before the first marks an empty trail area.
    m_trailFirstRow = m_trailFirstCol = 0;
    m_trailLastRow = m_trailLastCol = -1;
    refreshSmartTune();

    // The reset also recomputes the selection summary, so the new selection has to be set by now.
    // The signals follow once every member describes the new table.
    m_model->reset();
    emit tableChanged();
    emit selectionChanged();
    emit traceChanged();
    emit undoChanged();
    return true;
}

void TableEditorController::unload()
{
    // An empty id is what makes hasTable() false, and with it the editing calls return early. The
    // baseline stays in the process-wide map for a later load().
    m_tableId.clear();
    m_grid = {};
    m_xBins.clear();
    m_yBins.clear();
    m_known = {};
    m_selection.clear();
    m_traceRow = m_traceCol = -1;
    m_traceRowPosition = m_traceColPosition = -1.0;
    m_history = std::make_shared<TableHistory>();
    m_model->reset();
    emit tableChanged();
    emit traceChanged();
    emit undoChanged();
}

// Replaces the editor's copies with the tune's numbers. Without a tune the lists stay empty and
// m_known keeps its last state.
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
    // Keeps the rule that there are exactly rows * cols values, on which every yIndex * cols +
    // xIndex relies. A 3 x 4 table with 10 stored numbers gets two zeros at its end; surplus
    // numbers are cut.
    m_grid.values.resize(std::size_t(m_grid.rows) * std::size_t(m_grid.cols), 0.0);
    m_xBins = m_project->arrayValues(m_xBinsName);
    m_yBins = m_project->arrayValues(m_yBinsName);
    // Recorded here so that refresh() can tell another writer's change from this editor's own. The
    // copy in the history lets adoptHistory() make the same check for a new editor.
    m_known = takeSnapshot();
    m_history->known = m_known;
    updateValueRange();
    updateSelectionSummary();
}

void TableEditorController::updateValueRange()
{
    // For an empty grid both iterators are the end and must not be dereferenced, so the range
    // becomes 0 to 0.
    const auto [low, high] = std::minmax_element(m_grid.values.begin(), m_grid.values.end());
    m_zMin = low == m_grid.values.end() ? 0 : *low;
    m_zMax = high == m_grid.values.end() ? 0 : *high;
}

void TableEditorController::notifyAllCells()
{
    if (hasTable())
        m_model->notifyAll();
}

void TableEditorController::refresh()
{
    if (!hasTable())
        return;
    // Copied first, because reloadFromTune() overwrites m_known.
    const TableSnapshot known = m_known;
    const int rows = m_grid.rows;
    const int cols = m_grid.cols;
    reloadFromTune();
    if (rows != m_grid.rows || cols != m_grid.cols)
        m_model->reset();
    else
        notifyAllCells();
    // A notice that arrives during this editor's own write must not empty the history. Otherwise
    // changed numbers mean that the stored steps no longer lead back from the present state.
    if (!m_writer.writing() && !sameSnapshot(known, m_known) && (canUndo() || canRedo())) {
        history().clear();
        emit undoChanged();
    }
}

bool TableEditorController::adoptHistory(const QString &tableId, std::shared_ptr<TableHistory> kept)
{
    // Equal numbers are required, not just the same table: after an outside change, undo would
    // overwrite that change. On success both editors share one history object.
    if (!kept || tableId != m_tableId || !kept->known || !sameSnapshot(*kept->known, m_known))
        return false;
    m_history = std::move(kept);
    emit undoChanged();
    return true;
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
        return at ? vl::fixedText(m_grid.at(at->yIndex, at->xIndex), m_zDigits) : QString();
    }
    // toTable() is asked about value cells, so a header cell is looked up through the first value
    // cell beside it: 0, 5 through 1, 5 and 5, 0 through 5, 1.
    const auto at = grid.toTable(row == 0 ? 1 : row, row == 0 ? col : 1);
    if (!at)
        return {};
    // Unflipped, row 0 shows x and column 0 shows y; flipped, they change places. For row 0
    // unflipped, true == false gives false, hence x.
    const bool yAxis = (row == 0) == flip;
    const std::vector<double> &bins = yAxis ? m_yBins : m_xBins;
    const std::size_t index = std::size_t(yAxis ? at->yIndex : at->xIndex);
    return index < bins.size() ? vl::fixedText(bins[index], yAxis ? m_yDigits : m_xDigits) : QString();
}

// The corner is never editable, value cells always are, and a header follows the read-only mark of
// the axis it shows. Bounds are not checked here; commitCellText() does that through toTable().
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
    // Differing sizes would pair unrelated cells or read past the baseline, so such a table shows
    // no edits.
    if (!at || m_baseline.values.size() != m_grid.values.size())
        return 0;
    const std::size_t i = std::size_t(at->yIndex) * m_grid.cols + at->xIndex;
    return vl::tableops::editDirection(m_grid.values[i], m_baseline.values[i]);
}

double TableEditorController::defaultIncrement() const
{
    // One step of the last digit shown: 2 digits give 0.01, 0 digits give 1.
    return std::pow(10.0, -m_zDigits);
}

int TableEditorController::digitCount() const
{
    return vl::tableops::digitCount(m_grid.values, m_zDigits);
}

// ---- writing -------------------------------------------------------------------

bool TableEditorController::commitCellText(int row, int col, const QString &text)
{
    if (!hasTable() || !m_writer.allows(false))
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
        // Typing into one cell of a larger selection sets the whole selection, and
        // setSelectedValue() takes over from here.
        if (m_selection.size() > 1 && m_selection.contains(vl::tableops::cellKey(row, col))) {
            setSelectedValue(value);
            return true;
        }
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

    // The snapshot is taken before the write runs, so it holds the state that undo returns to.
    const bool written = history().record(takeSnapshot(), [&] { return m_writer.write(field, index, value); });
    // Needed after a failure too: the cell then shows what the tune holds instead of the typed
    // text. It also brings m_known up to date.
    reloadFromTune();
    notifyAllCells();
    if (written)
        emit undoChanged();
    return written;
}

bool TableEditorController::writeTarget(const TableSnapshot &target, const std::vector<bool> *asked)
{
    bool ok = false;
    {
        // The group spans the write and any putting back, and closes at the end of this block.
        // Reading the tune first means that differences are taken against its present numbers, not
        // an older copy.
        const TuneWriter::Group group(m_writer);
        reloadFromTune();
        const TableSnapshot before = takeSnapshot();
        const auto writeAll = [this](const TableSnapshot &now, const TableSnapshot &wanted,
                                     const std::vector<bool> *cells) {
            // The chain stops at the first failure: if the values fail, no breakpoints are tried.
            // A read-only axis is skipped and counts as success.
            return m_writer.writeDifferences(m_zBinsName, now.values, wanted.values, cells)
                   && (m_xReadOnly || m_writer.writeDifferences(m_xBinsName, now.xBins, wanted.xBins))
                   && (m_yReadOnly || m_writer.writeDifferences(m_yBinsName, now.yBins, wanted.yBins));
        };
        ok = writeAll(before, target, asked);
        if (!ok) {
            // Put back what the run had written before the failure.
            reloadFromTune();
            const TuneWriter::Restoring restoring(m_writer);
            // Without a cell mask only numbers that differ from the earlier state are written
            // back. The result is not used, since ok is already false.
            writeAll(takeSnapshot(), before, nullptr);
        }
    }
    reloadFromTune();
    return ok;
}

bool TableEditorController::commitStep(const TableSnapshot &target, const std::vector<bool> *asked)
{
    const bool written = history().record(takeSnapshot(), [&] { return writeTarget(target, asked); });
    notifyAllCells();
    emit undoChanged();
    return written;
}

void TableEditorController::commitGrid(const ValueGrid &changed, const vl::tableops::CellList &cells)
{
    if (!hasTable() || !m_writer.allows(false))
        return;
    // Starting from the present state leaves the breakpoints equal on both sides, so only values
    // can differ.
    TableSnapshot target = takeSnapshot();
    const std::size_t count = std::min(target.values.size(), changed.values.size());
    // A result that is not finite leaves its cell at the present value.
    for (std::size_t i = 0; i < count; ++i)
        if (std::isfinite(changed.values[i]))
            target.values[i] = changed.values[i];
    // These cells are zero-based table indices without headers: row 2, column 3 of 16 columns is
    // value 35. With no cells given the mask stays empty and a null pointer is passed, which is
    // not the same as a mask of all false.
    std::vector<bool> asked;
    if (!cells.empty()) {
        asked.assign(target.values.size(), false);
        for (const auto &[row, col] : cells) {
            const std::size_t i = std::size_t(row) * std::size_t(changed.cols) + std::size_t(col);
            if (row >= 0 && col >= 0 && col < changed.cols && i < count && std::isfinite(changed.values[i]))
                asked[i] = true;
        }
    }
    commitStep(target, asked.empty() ? nullptr : &asked);
}

bool TableEditorController::stepHistory(bool redo)
{
    if (!hasTable() || !m_writer.allows(true) || !m_writer.allows(false))
        return false;
    const TuneWriter::Restoring restoring(m_writer);
    // The choices go back only after the numbers were written, and come from the same snapshot, so
    // both describe one moment.
    const bool stepped = history().step(redo, takeSnapshot(), [this](const TableSnapshot &target) {
        if (!writeTarget(target))
            return false;
        m_project->giveBackChoices({m_zBinsName, m_xBinsName, m_yBinsName}, {target.chosen, target.sentNotBurned, target.chosenFrom});
        return true;
    });
    // Done whatever the outcome, because writeTarget() reloads the copies even when it fails.
    m_model->reset();
    if (stepped)
        emit undoChanged();
    return stepped;
}

void TableEditorController::undo()
{
    stepHistory(false);
}

void TableEditorController::redo()
{
    stepHistory(true);
}

// ---- smart tune ----------------------------------------------------------------

void TableEditorController::refreshSmartTune()
{
    const QStringList tables =
        m_project ? m_project->setting(QStringLiteral("SmartTuneTables")).split(QLatin1Char(';')) : QStringList();
    const bool on = tables.contains(m_tableId);
    if (on == m_smartTune)
        return;
    m_smartTune = on;
    // -1 means no cell is remembered, so a switch in either direction starts without the old
    // anchor.
    m_smartAnchorRow = m_smartAnchorCol = -1;
    emit smartTuneChanged();
}

void TableEditorController::setSmartTune(bool on)
{
    if (!hasTable() || !m_project || on == m_smartTune)
        return;
    // Skipping empty parts makes an empty setting an empty list; otherwise adding T1 would store
    // ";T1". Removing the id before appending keeps it from being listed twice.
    QStringList tables = m_project->setting(QStringLiteral("SmartTuneTables")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    tables.removeAll(m_tableId);
    if (on)
        tables.append(m_tableId);
    m_project->setSetting(QStringLiteral("SmartTuneTables"), tables.join(QLatin1Char(';')));
    // Looping over a copy keeps the iteration valid if a slot creates another editor meanwhile.
    // This editor is in the list too and gets its own new state here.
    const QList<TableEditorController *> editors = liveEditors();
    for (TableEditorController *editor : editors) {
        // The same table id in another project is a different table.
        if (editor->m_tableId != m_tableId || editor->m_project != m_project)
            continue;
        editor->refreshSmartTune();
        editor->followTraceSelection();
    }
}
