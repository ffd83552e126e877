/*
 * Keeps one curve of the definition as a copy in m_values, answers the view from it and sends
 * edits to the tune. load() picks the fields and limits; after it, an edit passes the writer's
 * guard, is written inside a step that m_history records, and reload() then reads back what the
 * tune really holds. A drag changes just the copy until endDrag() commits it. m_lines and
 * m_values.lines run in parallel, and m_activeLine indexes both.
 */
#include "editors/CurveEditorController.h"
#include "viewdata/NumberList.h"

#include "project/ProjectManager.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <exception>

namespace {

// With valid false the other members mean nothing; divisions 0 stands for a range that names none.
struct AxisRange {
    bool valid = false;
    double low = 0;
    double high = 0;
    int divisions = 0;
};

// A curve's axis text "low, high[, divisions]": a range of two finite
// numbers, low below high; anything else gives none. Divisions outside
// 1 … 20 count as not named.
AxisRange axisRange(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return {};
    bool lowOk = false;
    bool highOk = false;
    const double low = parts.at(0).trimmed().toDouble(&lowOk);
    const double high = parts.at(1).trimmed().toDouble(&highOk);
    if (!lowOk || !highOk || !std::isfinite(low) || !std::isfinite(high) || !(low < high))
        return {};
    bool divisionsOk = false;
    const int divisions = parts.size() > 2 ? parts.at(2).trimmed().toInt(&divisionsOk) : 0;
    return {true, low, high, divisionsOk && divisions >= 1 && divisions <= 20 ? divisions : 0};
}

} // namespace

CurveEditorController::CurveEditorController(vl::project::ProjectManager *project, QObject *parent)
    : QObject(parent), m_project(project), m_writer(project, *this)
{
}

CurveEditorController::~CurveEditorController()
{
    // A drag still running is committed here, so the project must still be alive when this object
    // goes.
    endDrag();
}

QVariantList CurveEditorController::xValues() const
{
    return vl::viewdata::toVariantList(m_values.x);
}

QVariantList CurveEditorController::yValues() const
{
    const std::size_t line = std::size_t(m_activeLine);
    // After unload() there are no lines while the active line is 0, so the index is checked and
    // the list comes out empty.
    return line < m_values.lines.size() ? vl::viewdata::toVariantList(m_values.lines[line]) : QVariantList();
}

QStringList CurveEditorController::lineLabels() const
{
    QStringList labels;
    for (const Line &line : m_lines)
        labels << line.label;
    return labels;
}

QVariantList CurveEditorController::lineValues() const
{
    QVariantList lines;
    // The wrapping in a QVariant keeps each line a list of its own; appending a QVariantList
    // directly would join all lines into one flat list.
    for (const std::vector<double> &values : m_values.lines)
        lines.append(QVariant(vl::viewdata::toVariantList(values)));
    return lines;
}

void CurveEditorController::setActiveLine(int line)
{
    if (line < 0 || line >= lineCount() || line == m_activeLine)
        return;
    m_activeLine = line;
    emit activeLineChanged();
    // yValues() depends on the active line, so the view has to read it again although no number
    // changed.
    emit valuesChanged();
}

// ---- loading -------------------------------------------------------------------

bool CurveEditorController::load(const QString &curveId)
{
    if (!m_project || !m_project->definition)
        return false;
    const vl::ini::IniCurve *curve = m_project->definition->Curves.find(curveId);
    if (!curve)
        return false;
    // Must come before any member changes: the commit writes through m_xField and m_lines, which
    // still name the old curve here. The lookups above return first, so an unknown id leaves the
    // shown curve and its drag alone.
    endDrag();

    m_curveId = curveId;
    m_title = curve->Title;
    m_xLabel = curve->ColumnLabels.value(0, QStringLiteral("X"));
    m_yLabel = curve->ColumnLabels.value(1, QStringLiteral("Y"));
    m_xField = curve->XBinVariable;

    m_lines.clear();
    for (std::size_t i = 0; i < curve->AdditionalYBins.size(); ++i) {
        const vl::ini::IniCurveYBin &bin = curve->AdditionalYBins[i];
        // Conditions are asked here, at load time. The label is taken by the definition's index i,
        // so it stays with its line when an earlier one is left out.
        if (bin.Condition.isEmpty() || !conditionEvaluator || conditionEvaluator(bin.Condition))
            m_lines.push_back({bin.Variable, curve->LineLabels.value(qsizetype(i))});
    }
    if (m_lines.empty()) {
        if (curve->AdditionalYBins.empty())
            m_lines.push_back({curve->YBinVariable, QString()});
        else
            m_lines.push_back({curve->AdditionalYBins.front().Variable, curve->LineLabels.value(0)});
    }
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        if (!m_lines[k].label.isEmpty())
            continue;
        if (m_lines.size() == 1)
            m_lines[k].label = m_yLabel;
        else
            m_lines[k].label = curve->ColumnLabels.value(qsizetype(k) + 1, m_lines[k].field);
    }
    m_activeLine = 0;

    m_xReadOnly = curve->XBinReadOnly;
    m_xChannel = curve->XBinChannel;
    const vl::ini::IniGauge *gauge = m_project->definition->Gauges.find(curve->Gauge);
    m_gauge = gauge ? curve->Gauge : QString();
    if (m_xChannel.isEmpty() && gauge)
        m_xChannel = gauge->Channel;

    if (const vl::ini::IniField *field = m_project->findField(m_xField).field)
        m_xDigits = m_project->digitsOf(*field);
    if (const vl::ini::IniField *field = m_project->findField(m_lines.front().field).field) {
        m_yDigits = m_project->digitsOf(*field);
        m_yMin = m_project->minimumOf(*field);
        m_yMax = m_project->maximumOf(*field);
        // dragY() hands these limits to std::clamp, which needs low not above high. Limits of 5
        // and 5 become 5 and 6, which also leaves the graph a range with some height.
        if (m_yMin >= m_yMax)
            m_yMax = m_yMin + 1;
    }
    const AxisRange axis = axisRange(curve->YAxis);
    m_graphYMin = axis.valid ? axis.low : m_yMin;
    m_graphYMax = axis.valid ? axis.high : m_yMax;
    m_graphYDivisions = axis.valid ? axis.divisions : 0;

    // The snapshots hold the former curve's numbers; an undo would write them into this curve's
    // fields.
    m_history.clear();
    m_values = readValues();
    emit curveChanged();
    emit valuesChanged();
    emit undoChanged();
    return true;
}

void CurveEditorController::unload()
{
    endDrag();
    m_curveId.clear();
    m_lines.clear();
    m_gauge.clear();
    m_activeLine = 0;
    m_values = {};
    m_history.clear();
    emit curveChanged();
    emit valuesChanged();
    emit undoChanged();
}

CurveEditorController::Values CurveEditorController::readValues() const
{
    Values values;
    // Sized before the early return, so that each entry of m_lines has its list, if an empty one,
    // even without a tune.
    values.lines.resize(m_lines.size());
    if (!m_project || !m_project->tune)
        return values;
    values.x = m_project->arrayValues(m_xField);
    values.chosen = m_project->recordOfChoices();
    // All columns are cut to the shortest one: 16 x values with 12 y values give 12 points.
    // pointCount() can therefore bound an index into any column.
    std::size_t shortest = values.x.size();
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        values.lines[k] = m_project->arrayValues(m_lines[k].field);
        shortest = std::min(shortest, values.lines[k].size());
    }
    values.x.resize(shortest);
    for (std::vector<double> &line : values.lines)
        line.resize(shortest);
    return values;
}

void CurveEditorController::reload()
{
    m_values = readValues();
    emit valuesChanged();
}

void CurveEditorController::refresh()
{
    if (!hasCurve() || m_dragging)
        return;
    const Values read = readValues();
    // Compared before m_values is overwritten. A change that arrives while the writer itself is
    // writing is the editor's own and keeps the history; any other makes the snapshots out of
    // date.
    const bool foreign = !m_writer.writing() && !(read == m_values);
    m_values = read;
    emit valuesChanged();
    if (foreign && (canUndo() || canRedo())) {
        m_history.clear();
        emit undoChanged();
    }
}

// ---- writing -------------------------------------------------------------------

bool CurveEditorController::writeDifferences(const Values &target, const Asked &asked)
{
    // Opened first and closed on return, so the writes and, after a failure, their putting back
    // fall into the same edit group.
    const TuneWriter::Group group(m_writer);
    const Values current = readValues();
    // Marks the asked points of one column, or gives nothing if the step asked for none there.
    // Asked{2, 3, 2} with 8 points marks elements 3 and 4 of column 2, which is m_lines[1].
    const auto cells = [&asked](int column, std::size_t count) -> std::optional<std::vector<bool>> {
        if (asked.column != column || asked.count <= 0)
            return std::nullopt;
        std::vector<bool> cells(count, false);
        for (int i = asked.first; i < asked.first + asked.count && i >= 0 && std::size_t(i) < count; ++i)
            cells[std::size_t(i)] = true;
        return cells;
    };
    const auto writeAll = [&](const Values &now, const Values &wanted, bool withAsked) {
        const auto xAsked = withAsked ? cells(0, wanted.x.size()) : std::nullopt;
        // A read-only x axis is passed over rather than refused, so the lines are still written.
        if (!m_xReadOnly && !m_writer.writeDifferences(m_xField, now.x, wanted.x, xAsked ? &*xAsked : nullptr))
            return false;
        for (std::size_t k = 0; k < std::min(now.lines.size(), wanted.lines.size()); ++k) {
            const auto lineAsked = withAsked ? cells(int(k) + 1, wanted.lines[k].size()) : std::nullopt;
            if (!m_writer.writeDifferences(m_lines[k].field, now.lines[k], wanted.lines[k],
                                           lineAsked ? &*lineAsked : nullptr))
                return false;
        }
        return true;
    };
    if (writeAll(current, target, true))
        return true;
    // Put back what the failed run had already written.
    const TuneWriter::Restoring restoring(m_writer);
    // The tune is read again because the failed run may have stopped at any element; what differs
    // from current is just what it had changed.
    writeAll(readValues(), current, false);
    return false;
}

bool CurveEditorController::commitStep(const Values &target, const Asked &asked)
{
    // m_values must still hold the numbers from before the edit, as they are what an undo returns
    // to. The reload follows on failure too, so the copy matches the tune either way.
    const bool written = m_history.record(m_values, [&] { return writeDifferences(target, asked); });
    reload();
    emit undoChanged();
    return written;
}

bool CurveEditorController::setXValue(int index, double value)
{
    // Refused during a drag, since the reload below would overwrite the dragged values.
    if (index < 0 || m_xReadOnly || index >= pointCount() || !std::isfinite(value) || m_dragging)
        return false;
    if (!m_writer.allows(false))
        return false;
    if (!m_history.record(m_values, [&] { return m_writer.write(m_xField, index, value); }))
        return false;
    reload();
    emit undoChanged();
    return true;
}

bool CurveEditorController::setYValue(int index, double value)
{
    if (index < 0 || index >= pointCount() || !std::isfinite(value) || m_dragging || m_lines.empty())
        return false;
    if (!m_writer.allows(false))
        return false;
    if (!m_history.record(m_values, [&] { return m_writer.write(m_lines[std::size_t(m_activeLine)].field, index, value); }))
        return false;
    reload();
    emit undoChanged();
    return true;
}

bool CurveEditorController::setValues(int column, int first, const QVariantList &values)
{
    // The whole run has to fit: 3 values from point 14 of 16 would end at 17 and are refused, not
    // cut short.
    if (column < 0 || (column == 0 && m_xReadOnly) || column > lineCount() || first < 0 || values.isEmpty()
        || first + values.size() > pointCount() || m_dragging)
        return false;
    Values target = m_values;
    std::vector<double> &list = column == 0 ? target.x : target.lines[std::size_t(column - 1)];
    // Works on a copy, so one entry that is no finite number rejects the whole run with nothing
    // changed.
    for (qsizetype i = 0; i < values.size(); ++i) {
        bool ok = false;
        const double value = values[i].toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return false;
        list[std::size_t(first + i)] = value;
    }
    if (!m_writer.allows(false))
        return false;
    return commitStep(target, Asked{column, first, int(values.size())});
}

// ---- dragging ------------------------------------------------------------------

void CurveEditorController::beginDrag()
{
    if (m_dragging || !hasCurve() || !m_writer.allows(false))
        return;
    m_dragging = true;
    m_dragStart = m_values;
}

void CurveEditorController::dragY(int index, double value)
{
    if (!m_dragging || index < 0 || index >= pointCount() || !std::isfinite(value))
        return;
    // Changes the copy alone; with limits 0 and 100, a drag to 130 shows 100.
    m_values.lines[std::size_t(m_activeLine)][std::size_t(index)] = std::clamp(value, m_yMin, m_yMax);
    emit valuesChanged();
}

void CurveEditorController::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    const Values dragged = m_values;
    // The start values go back first, because commitStep() records m_values as the state to undo
    // to. If nothing moved or the guard now refuses, they are also what the view shows again.
    m_values = m_dragStart;
    // The guard is asked again: what allowed the drag's start (a plug-in's
    // session, say) may have ended while the point was moved.
    if (dragged == m_dragStart || !m_writer.allows(false)) {
        emit valuesChanged();
        return;
    }
    // No points are marked as asked, so just those that differ from the tune are written.
    commitStep(dragged, Asked());
}

// ---- history -------------------------------------------------------------------

bool CurveEditorController::stepHistory(bool redo)
{
    if (m_dragging || !m_writer.allows(true) || !m_writer.allows(false))
        return false;
    const TuneWriter::Restoring restoring(m_writer);
    const bool stepped = m_history.step(redo, m_values, [this](const Values &target) {
        if (!writeDifferences(target, Asked()))
            return false;
        // Reached once all values are written; the choices recorded with the snapshot are then
        // given back for the x field and each line's field.
        QStringList fields{m_xField};
        for (const auto &line : m_lines)
            fields.append(line.field);
        if (m_project)
            m_project->giveBackChoices(fields, target.chosen);
        return true;
    });
    reload();
    if (stepped)
        emit undoChanged();
    return stepped;
}

void CurveEditorController::undo()
{
    stepHistory(false);
}

void CurveEditorController::redo()
{
    stepHistory(true);
}
