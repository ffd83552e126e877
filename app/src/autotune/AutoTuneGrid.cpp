// What the AutoTune view shows and edits: the mode, the owned table editor,
// the state and grid maps, and copying, pasting and editing regions of the
// two learning tables.

#include "autotune/AutoTuneController.h"

#include "editors/TableEditorController.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using vl::autotune::AutoTuneCellStats;

// Modes 0 and 1 pick the tune table held by the editor, 2 and 3 pick the learning table that edits
// go to, and 4 makes the grid show time in cell.
void AutoTuneController::setMode(int mode)
{
    // An out-of-range mode is pulled to the nearest end, so 9 becomes 5 and -1 becomes 0.
    m_mode = std::clamp(mode, 0, 5);
    reloadEditor();
    emit changed();
}

void AutoTuneController::reloadEditor()
{
    // From mode 2 upwards the editor keeps the table it last held.
    if (m_mode >= 2)
        return;
    const QString name = m_mode == 0 ? configText("VeTableName") : configText("TargetAfrTableName");
    // A table that is already open is only refreshed; load is for a change of table.
    if (m_editor->tableId() == name)
        m_editor->refresh();
    else
        m_editor->load(name);
}

void AutoTuneController::onGridTimer()
{
    // However often a reload was asked for since the last tick, the editor reloads once. The flag
    // is cleared first, so a request raised during the reload waits for the next tick instead of
    // being lost.
    if (m_editorReloadPending) {
        m_editorReloadPending = false;
        reloadEditor();
    }
    emit gridChanged();
}

void AutoTuneController::onProjectChanged()
{
    // A paused run is not Stopped either, so project changes during it are passed over here too.
    if (m_writing || m_engine.state != Engine::Stopped)
        return;
    m_editor->refresh();
    // While stopped, the VE table's warning follows the table.
    followVeTable();
}

// The pointer leads straight into the engine's own list, so a write through it changes the
// learning data at once. Null in the other modes is what makes editRegion and pasteRegion refuse
// there.
QList<double> *AutoTuneController::learningTable()
{
    if (m_mode == 2)
        return &m_engine.resistance;
    if (m_mode == 3)
        return &m_engine.afrDelay;
    return nullptr;
}

bool AutoTuneController::editCell(int row, int column, double value)
{
    return editRegion(row, column, row, column, value, QStringLiteral("set"));
}

// Sets a rectangle of the current learning table to one value, or with "interpolate" blends
// between its four corners. The corners may come in any order, and both ends are included.
bool AutoTuneController::editRegion(int row, int column, int endRow, int endColumn, double value,
                                    const QString &operation)
{
    QList<double> *table = learningTable();
    // The finite check must come before the clamp below, because std::max(x, 0.0) hands a NaN x
    // through. It applies to "interpolate" as well, although value is not used there.
    if (active() || !table || !std::isfinite(value))
        return false;
    const int r0 = std::min(row, endRow);
    const int r1 = std::max(row, endRow);
    const int c0 = std::min(column, endColumn);
    const int c1 = std::max(column, endColumn);
    const int columns = m_engine.columns();
    // Every bound is tested before the first write, so a refused edit leaves the table as it was.
    // The size test keeps the flat index inside a list shorter than the grid.
    if (r0 < 0 || c0 < 0 || r1 >= m_engine.rows() || c1 >= columns || table->size() < m_engine.rows() * columns)
        return false;
    // Interpolation reads its corners from this copy, so cells already written cannot feed into
    // later ones.
    const QList<double> old = *table;
    const auto at = [&](int r, int c) { return old[r * columns + c]; };
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            double x = value;
            if (operation == QLatin1String("interpolate")) {
                // A region one column wide would divide zero by zero, so its fraction is fixed at
                // 0; the row fraction below does the same for a single row.
                const double u = c1 == c0 ? 0.0 : double(c - c0) / (c1 - c0);
                const double v = r1 == r0 ? 0.0 : double(r - r0) / (r1 - r0);
                // Blends along the top and bottom edges, then between the two. With corners 10 and
                // 20 above 30 and 40, the centre of a 3 by 3 region has u = v = 0.5, giving 15, 35
                // and finally 25.
                const double first = Engine::lerp(at(r0, c0), at(r0, c1), u);
                const double last = Engine::lerp(at(r1, c0), at(r1, c1), u);
                x = Engine::lerp(first, last, v);
            }
            (*table)[r * columns + c] = std::max(x, 0.0);
        }
    }
    save();
    emit changed();
    return true;
}

// Pastes clipboard text with its top left value at the given cell. Values go into a copy that
// replaces the table only after the whole text has passed, so a bad value in the last line changes
// nothing.
bool AutoTuneController::pasteRegion(int row, int column)
{
    QList<double> *table = learningTable();
    if (active() || !table || row < 0 || column < 0)
        return false;
    // Trimming drops a final line break, which would otherwise count as one more row holding an
    // invalid value. Empty text still yields one empty part, which fails as a number.
    const QStringList lines = readClipboard().trimmed().split(QLatin1Char('\n'));
    // A run of separators counts as one, so two tabs in a row do not leave a blank cell. A comma
    // always separates: "1,5" is the two values 1 and 5.
    static const QRegularExpression separators(QStringLiteral("[\t ,]+"));
    const QLocale c = QLocale::c();
    QList<double> copy = *table;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList parts = lines[i].trimmed().split(separators);
        // With 16 columns, four values fit from column 12 (12 + 4 = 16) but not from column 13.
        if (row + i >= m_engine.rows() || column + parts.size() > m_engine.columns())
            return setStatus(QStringLiteral("Paste exceeds table bounds"));
        for (qsizetype k = 0; k < parts.size(); ++k) {
            bool ok = false;
            const double number = c.toDouble(parts[k], &ok);
            // Negative numbers are refused here, whereas editRegion raises them to zero.
            if (!ok || !std::isfinite(number) || number < 0)
                return setStatus(QStringLiteral("Invalid table value"));
            const qsizetype index = (row + i) * m_engine.columns() + column + k;
            if (index < copy.size())
                copy[index] = number;
        }
    }
    *table = copy;
    save();
    emit changed();
    return true;
}

QVariantMap AutoTuneController::state() const
{
    // Looks up the last sample by the channel name chosen in the configuration; a channel missing
    // from the sample reads as 0.
    const auto lastValue = [this](const char *key) {
        return m_lastSample.value(configText(key), 0.0);
    };
    return QVariantMap{
        {QStringLiteral("TotalRuntime"), m_engine.totalRuntime},
        {QStringLiteral("ActiveTuningTime"), m_engine.activeTuningTime},
        {QStringLiteral("TotalCorrections"), m_engine.totalCorrections},
        {QStringLiteral("CellsModified"), m_engine.cellsModified()},
        {QStringLiteral("afr"), m_engine.measuredAfr},
        {QStringLiteral("target"), m_engine.targetAfr},
        {QStringLiteral("error"), m_engine.afrError},
        {QStringLiteral("correction"), m_engine.correctionPercent},
        {QStringLiteral("row"), m_engine.currentRow},
        {QStringLiteral("column"), m_engine.currentColumn},
        {QStringLiteral("rpm"), lastValue("RpmChannelName")},
        {QStringLiteral("map"), lastValue("MapChannelName")},
        {QStringLiteral("reasons"), m_engine.reasons.join(QStringLiteral(" \u00B7 "))},
        {QStringLiteral("ego"), m_engine.egoCorrection},
    };
}

QVariantMap AutoTuneController::grid() const
{
    QVariantList rows;
    QVariantList columns;
    for (double v : m_engine.rowAxis)
        rows.append(v);
    for (double v : m_engine.columnAxis)
        columns.append(v);
    const bool running = m_engine.state != Engine::Stopped;
    QVariantList values;
    values.reserve(rows.size());
    for (int r = 0; r < m_engine.rows(); ++r) {
        QVariantList rowCells;
        rowCells.reserve(columns.size());
        for (int c = 0; c < m_engine.columns(); ++c) {
            const int index = r * m_engine.columns() + c;
            // value() gives a default for an index without an entry, so the grid can be built
            // before the lists are filled.
            const AutoTuneCellStats cell = m_engine.cells.value(index);
            const double change = cell.changePercent();
            const double resistance = m_engine.resistance.value(index);
            const double delay = m_engine.afrDelay.value(index);
            // Modes 0, 1 and 5 keep the change in percent as the shown value.
            double shown = change;
            if (m_mode == 2)
                shown = resistance;
            else if (m_mode == 3)
                shown = delay;
            else if (m_mode == 4)
                shown = cell.timeInCell;
            // Without a suggestion the map carries an invalid QVariant, which a view can tell
            // apart from a suggested 0.
            const std::optional<double> suggested = m_engine.effectiveSuggestion(index);
            // Marks the current cell and its neighbours in the next row and column: row 3, column
            // 5 marks (3,5), (3,6), (4,5) and (4,6).
            const bool activeCell = running && (r == m_engine.currentRow || r == m_engine.currentRow + 1)
                                    && (c == m_engine.currentColumn || c == m_engine.currentColumn + 1);
            rowCells.append(QVariantMap{
                {QStringLiteral("value"), shown},
                {QStringLiteral("samples"), cell.sampleCount},
                {QStringLiteral("records"), cell.recordCount},
                {QStringLiteral("rejected"), cell.rejectedCount},
                {QStringLiteral("weight"), cell.totalWeight},
                {QStringLiteral("suggested"), suggested ? QVariant(*suggested) : QVariant()},
                {QStringLiteral("corrections"), cell.correctionCount},
                {QStringLiteral("resistance"), resistance},
                {QStringLiteral("delay"), delay},
                {QStringLiteral("error"), cell.averageAfrError},
                {QStringLiteral("change"), change},
                {QStringLiteral("active"), activeCell},
            });
        }
        values.append(QVariant(rowCells));
    }
    return QVariantMap{{QStringLiteral("rows"), rows},
                       {QStringLiteral("columns"), columns},
                       {QStringLiteral("values"), values}};
}

// Copies the shown values from grid(), so it works in every mode and during a run, unlike pasting.
void AutoTuneController::copyRegion(int row, int column, int endRow, int endColumn)
{
    const int top = std::min(row, endRow);
    const int bottom = std::max(row, endRow);
    const int left = std::min(column, endColumn);
    const int right = std::max(column, endColumn);
    const QVariantList values = grid().value(QStringLiteral("values")).toList();
    // A region reaching outside the grid is dropped whole, and the clipboard keeps its text.
    if (top < 0 || left < 0 || bottom >= values.size() || right >= m_engine.columns())
        return;
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        const QVariantList cells = values[r].toList();
        QStringList texts;
        // QString::number ignores the user's locale and writes a decimal point, which is what
        // pasteRegion parses.
        for (int c = left; c <= right; ++c)
            texts.append(QString::number(cells[c].toMap().value(QStringLiteral("value")).toDouble(), 'g', 12));
        lines.append(texts.join(QLatin1Char('\t')));
    }
    writeClipboard(lines.join(QLatin1Char('\n')));
}
