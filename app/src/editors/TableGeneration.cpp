// Starting tables for the loaded table: the preview a generator computes
// from a few engine figures, and its apply as one undo step.

#include "editors/TableEditorController.h"
#include "viewdata/NumberList.h"

#include "project/ProjectManager.h"
#include "tableops/TableGenerator.h"

#include <cmath>

// Answers false when there is no project or the field is not found, so a table whose limits can't
// be looked up is refused. A limit counts only if the field declares it, and both ends are
// inclusive: with limits 0 and 100, the value 100 passes and 100.5 fails. An empty list passes for
// a field that exists.
bool TableEditorController::withinFieldLimits(const QString &field, const std::vector<double> &values) const
{
    const vl::ini::IniField *found = m_project ? m_project->findField(field).field : nullptr;
    if (!found)
        return false;
    const double low = m_project->minimumOf(*found);
    const double high = m_project->maximumOf(*found);
    // The finite test is needed beside the comparisons: NaN compares false with both limits and
    // would slip through them.
    for (double value : values)
        if (!std::isfinite(value) || (found->HasMin && value < low) || (found->HasMax && value > high))
            return false;
    return true;
}

// Changes nothing: the result is either a map holding just "error" or the full table with the id
// and size it was computed for, which applyGeneratedTable checks again.
QVariantMap TableEditorController::generatePreview(const QString &kind, const QVariantMap &parameters) const
{
    const auto error = [](const QString &text) { return QVariantMap{{QStringLiteral("error"), text}}; };
    if (!hasTable())
        return error(QStringLiteral("No target table"));
    const auto generator = vl::tableops::generatorKind(kind);
    if (!generator)
        return error(QStringLiteral("Unknown generator"));
    const vl::tableops::GeneratorParameters values = vl::tableops::generatorParameters(*generator, parameters);

    vl::tableops::GeneratorTarget target;
    target.rows = m_grid.rows;
    target.cols = m_grid.cols;
    target.xBins = m_xBins;
    target.yBins = m_yBins;
    // A limit is handed to the generator only where the field declares one; otherwise the target
    // keeps its own default.
    if (const vl::ini::IniField *z = m_project->findField(m_zBinsName).field) {
        if (z->HasMin)
            target.low = m_project->minimumOf(*z);
        if (z->HasMax)
            target.high = m_project->maximumOf(*z);
    }
    const vl::tableops::GeneratedTable table = vl::tableops::generateTable(*generator, values, target);
    if (!table.error.isEmpty())
        return error(table.error);
    return {{QStringLiteral("tableId"), m_tableId},
            {QStringLiteral("rows"), m_grid.rows},
            {QStringLiteral("cols"), m_grid.cols},
            {QStringLiteral("x"), vl::viewdata::toVariantList(table.x)},
            {QStringLiteral("y"), vl::viewdata::toVariantList(table.y)},
            {QStringLiteral("z"), vl::viewdata::toVariantList(table.z)},
            {QStringLiteral("generateAxes"), values.generateAxes}};
}

// Every check comes before commitStep, so a refused preview leaves the table as it was.
bool TableEditorController::applyGeneratedTable(const QVariantMap &preview)
{
    if (!m_writer.allows(false) || !hasTable() || preview.contains(QStringLiteral("error")))
        return false;
    const std::vector<double> z = vl::viewdata::toNumbers(preview.value(QStringLiteral("z")));
    const std::vector<double> x = vl::viewdata::toNumbers(preview.value(QStringLiteral("x")));
    const std::vector<double> y = vl::viewdata::toNumbers(preview.value(QStringLiteral("y")));
    // The loaded table may have changed since the preview was made, so its id and all three sizes
    // must still match. A table of 16 × 12 cells needs 192 values, 12 column and 16 row
    // breakpoints.
    if (preview.value(QStringLiteral("tableId")).toString() != m_tableId || z.size() != m_grid.values.size()
        || x.size() != std::size_t(m_grid.cols) || y.size() != std::size_t(m_grid.rows))
        return false;
    const bool generateAxes = preview.value(QStringLiteral("generateAxes")).toBool();
    if (generateAxes && (m_xReadOnly || m_yReadOnly))
        return false;
    if (!withinFieldLimits(m_zBinsName, z)
        || (generateAxes && (!withinFieldLimits(m_xBinsName, x) || !withinFieldLimits(m_yBinsName, y))))
        return false;

    // Without generated axes the current breakpoints go into the snapshot, so the step alters the
    // values alone.
    const vl::tableops::TableSnapshot target{z, generateAxes ? x : m_xBins, generateAxes ? y : m_yBins};
    return commitStep(target);
}
