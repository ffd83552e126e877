#include "editors/CurveEditorController.h"

#include "project/ProjectManager.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr int kMaxUndoSteps = 100;

QVariantList toList(const std::vector<double> &values)
{
    QVariantList list;
    list.reserve(qsizetype(values.size()));
    for (double value : values)
        list.append(value);
    return list;
}

bool differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace

CurveEditorController::CurveEditorController(vl::project::ProjectManager *project, QObject *parent)
    : QObject(parent), m_project(project)
{
}

CurveEditorController::~CurveEditorController()
{
    endDrag();
}

QVariantList CurveEditorController::xValues() const
{
    return toList(m_values.x);
}

QVariantList CurveEditorController::yValues() const
{
    return std::size_t(m_activeLine) < m_values.lines.size() ? toList(m_values.lines[std::size_t(m_activeLine)])
                                                             : QVariantList();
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
    for (const std::vector<double> &values : m_values.lines)
        lines.append(QVariant(toList(values)));
    return lines;
}

void CurveEditorController::setActiveLine(int line)
{
    if (line < 0 || line >= lineCount() || line == m_activeLine)
        return;
    m_activeLine = line;
    emit activeLineChanged();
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
    endDrag();

    m_curveId = curveId;
    m_title = curve->Title;
    m_xLabel = curve->ColumnLabels.value(0, QStringLiteral("X"));
    m_yLabel = curve->ColumnLabels.value(1, QStringLiteral("Y"));
    m_xField = curve->XBinVariable;

    m_lines.clear();
    for (std::size_t i = 0; i < curve->AdditionalYBins.size(); ++i) {
        const vl::ini::IniCurveYBin &bin = curve->AdditionalYBins[i];
        if (bin.Condition.isEmpty() || !conditionFunction || conditionFunction(bin.Condition))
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
        if (m_yMin >= m_yMax)
            m_yMax = m_yMin + 1;
    }

    m_undoStack.clear();
    m_redoStack.clear();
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
    m_values = {};
    m_undoStack.clear();
    m_redoStack.clear();
    emit curveChanged();
    emit valuesChanged();
    emit undoChanged();
}

CurveEditorController::Values CurveEditorController::readValues() const
{
    Values values;
    values.lines.resize(m_lines.size());
    if (!m_project || !m_project->tune)
        return values;
    values.x = m_project->arrayValues(m_xField);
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
    const bool foreign = !m_writing && !(read == m_values);
    m_values = read;
    emit valuesChanged();
    if (foreign && (canUndo() || canRedo())) {
        m_undoStack.clear();
        m_redoStack.clear();
        emit undoChanged();
    }
}

// ---- writing -------------------------------------------------------------------

bool CurveEditorController::guardAllows(bool historyStep) const
{
    return !editGuard || editGuard(historyStep);
}

void CurveEditorController::pushUndo()
{
    m_undoStack.push_back(m_values);
    if (m_undoStack.size() > std::size_t(kMaxUndoSteps))
        m_undoStack.erase(m_undoStack.begin());
    m_redoStack.clear();
}

bool CurveEditorController::writeOne(const QString &field, int index, double value)
{
    const QScopedValueRollback writing(m_writing, true);
    try {
        if (writeValue)
            writeValue(field, index, value);
        else
            m_project->setValue(field, index, value);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool CurveEditorController::writeDifferences(const Values &target)
{
    const QScopedValueRollback writing(m_writing, true);
    const Values current = readValues();
    bool ok = true;
    const auto writeList = [&](const QString &field, const std::vector<double> &now,
                               const std::vector<double> &wanted) {
        for (std::size_t i = 0; ok && i < std::min(now.size(), wanted.size()); ++i)
            if (differs(now[i], wanted[i]))
                ok = writeOne(field, int(i), wanted[i]);
    };
    m_project->beginEditGroup();
    if (!m_xReadOnly)
        writeList(m_xField, current.x, target.x);
    for (std::size_t k = 0; k < std::min(current.lines.size(), target.lines.size()); ++k)
        writeList(m_lines[k].field, current.lines[k], target.lines[k]);
    if (!ok) {
        // Put back what the failed run had already written.
        const Values partial = readValues();
        ok = true;
        if (!m_xReadOnly)
            writeList(m_xField, partial.x, current.x);
        for (std::size_t k = 0; k < std::min(partial.lines.size(), current.lines.size()); ++k)
            writeList(m_lines[k].field, partial.lines[k], current.lines[k]);
        ok = false;
    }
    m_project->endEditGroup();
    return ok;
}

bool CurveEditorController::setXValue(int index, double value)
{
    if (index < 0 || m_xReadOnly || index >= pointCount() || !std::isfinite(value) || m_dragging)
        return false;
    if (!guardAllows(false))
        return false;
    pushUndo();
    if (!writeOne(m_xField, index, value)) {
        m_undoStack.pop_back();
        return false;
    }
    reload();
    emit undoChanged();
    return true;
}

bool CurveEditorController::setYValue(int index, double value)
{
    if (index < 0 || index >= pointCount() || !std::isfinite(value) || m_dragging || m_lines.empty())
        return false;
    if (!guardAllows(false))
        return false;
    pushUndo();
    if (!writeOne(m_lines[std::size_t(m_activeLine)].field, index, value)) {
        m_undoStack.pop_back();
        return false;
    }
    reload();
    emit undoChanged();
    return true;
}

bool CurveEditorController::setValues(int column, int first, const QVariantList &values)
{
    if (column < 0 || (column == 0 && m_xReadOnly) || column > lineCount() || first < 0 || values.isEmpty()
        || first + values.size() > pointCount() || m_dragging)
        return false;
    Values target = m_values;
    std::vector<double> &list = column == 0 ? target.x : target.lines[std::size_t(column - 1)];
    for (qsizetype i = 0; i < values.size(); ++i) {
        bool ok = false;
        const double value = values[i].toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return false;
        list[std::size_t(first + i)] = value;
    }
    if (!guardAllows(false))
        return false;
    pushUndo();
    const bool written = writeDifferences(target);
    if (!written)
        m_undoStack.pop_back();
    reload();
    emit undoChanged();
    return written;
}

// ---- dragging ------------------------------------------------------------------

void CurveEditorController::beginDrag()
{
    if (m_dragging || !hasCurve() || !guardAllows(false))
        return;
    m_dragging = true;
    m_dragStart = m_values;
}

void CurveEditorController::dragY(int index, double value)
{
    if (!m_dragging || index < 0 || index >= pointCount() || !std::isfinite(value))
        return;
    m_values.lines[std::size_t(m_activeLine)][std::size_t(index)] = std::clamp(value, m_yMin, m_yMax);
    emit valuesChanged();
}

void CurveEditorController::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    const Values dragged = m_values;
    m_values = m_dragStart;
    if (dragged == m_dragStart) {
        emit valuesChanged();
        return;
    }
    pushUndo();
    if (!writeDifferences(dragged))
        m_undoStack.pop_back();
    reload();
    emit undoChanged();
}

// ---- history -------------------------------------------------------------------

bool CurveEditorController::stepHistory(std::vector<Values> &from, std::vector<Values> &to)
{
    if (m_dragging || from.empty() || !guardAllows(true) || !guardAllows(false))
        return false;
    const Values before = m_values;
    const bool written = writeDifferences(from.back());
    reload();
    if (!written)
        return false;
    from.pop_back();
    to.push_back(before);
    emit undoChanged();
    return true;
}

void CurveEditorController::undo()
{
    stepHistory(m_undoStack, m_redoStack);
}

void CurveEditorController::redo()
{
    stepHistory(m_redoStack, m_undoStack);
}
