// New breakpoints for the loaded table: the display-order map the rebin
// dialog starts from, the checked preview of a proposal and the rebin that
// writes it, with or without re-sampling the values.

#include "editors/TableEditorController.h"

#include "project/ProjectManager.h"
#include "tableops/TableView.h"

#include <cmath>

using vl::tableops::RebinPlan;
using vl::tableops::TableSnapshot;

namespace {

// A proposed breakpoint as the dialog hands it: a number, or a text in the
// C locale with white space around it.
std::optional<double> finiteNumber(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

// Shared by the current table and the rebin preview, so both reach the dialog in the same form and
// display order.
QVariantMap TableEditorController::viewMap(const std::vector<double> &xs, const std::vector<double> &ys,
                                           const vl::tableops::ValueGrid &grid) const
{
    if (!hasTable())
        return {};
    vl::tableops::TableViewInput input;
    input.layout = layout();
    input.xBins = xs;
    input.yBins = ys;
    input.grid = grid;
    input.zDigits = m_zDigits;
    input.xLabel = m_xLabel;
    input.yLabel = m_yLabel;
    input.xReadOnly = m_xReadOnly;
    input.yReadOnly = m_yReadOnly;
    // Colours use the loaded table's value range for a preview too, so equal values look equal
    // before and after.
    input.colourName = [this](double value) { return heatColor(value, m_zMin, m_zMax).name(); };
    return vl::tableops::tableViewMap(input);
}

QVariantMap TableEditorController::rebinData() const
{
    return viewMap(m_xBins, m_yBins, m_grid);
}

// Returns a message on refusal and nothing on success. The lists arrive in display order, x along
// the top and y down the side, and leave in table order. After a refusal the outputs may be partly
// filled and must not be used.
std::optional<QString> TableEditorController::parseProposal(const QVariantList &x, const QVariantList &y,
                                                            std::vector<double> *xs, std::vector<double> *ys) const
{
    const QString countMessage = QString::fromLatin1(vl::tableops::kRebinCountMessage);
    // A breakpoint list shorter than the grid has no place for every
    // proposed breakpoint.
    if (!hasTable() || x.size() != gridColumnCount() - 1 || y.size() != gridRowCount() - 1
        || m_xBins.size() < std::size_t(m_grid.cols) || m_yBins.size() < std::size_t(m_grid.rows))
        return countMessage;
    *xs = m_xBins;
    *ys = m_yBins;
    // With swapped axes the top of the grid shows the table's y breakpoints, so the x list is
    // written to ys and the y list to xs.
    const vl::tableops::GridLayout grid = layout();
    const bool flip = grid.orientation.flipXy;
    for (int c = 1; c < grid.gridColumnCount(); ++c) {
        const auto number = finiteNumber(x[c - 1]);
        if (!number)
            return QString::fromLatin1(vl::tableops::kRebinFiniteMessage);
        // The result is used unchecked because the loop stays within the value cells of the same
        // layout. The layout also undoes inversion: with 4 rows and the y axis inverted, grid row
        // 1 is y index 3.
        const auto at = grid.toTable(1, c);
        (flip ? (*ys)[std::size_t(at->yIndex)] : (*xs)[std::size_t(at->xIndex)]) = *number;
    }
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        const auto number = finiteNumber(y[r - 1]);
        if (!number)
            return QString::fromLatin1(vl::tableops::kRebinFiniteMessage);
        const auto at = grid.toTable(r, 1);
        (flip ? (*xs)[std::size_t(at->xIndex)] : (*ys)[std::size_t(at->yIndex)]) = *number;
    }
    return std::nullopt;
}

// Collects what the planner has to know about an axis field: whether it exists, its declared
// limits and how it rounds. For an unknown field the default rule goes back, with fieldExists not
// set here.
vl::tableops::AxisRule TableEditorController::axisRule(const QString &field) const
{
    vl::tableops::AxisRule rule;
    const vl::ini::IniField *found = m_project ? m_project->findField(field).field : nullptr;
    if (!found)
        return rule;
    rule.fieldExists = true;
    if (found->HasMin)
        rule.low = m_project->minimumOf(*found);
    if (found->HasMax)
        rule.high = m_project->maximumOf(*found);
    // Holds pointers to the project and the field, so the rule must not outlive them. planProposal
    // uses it up before it returns.
    rule.quantize = [project = m_project, found](double value) { return project->quantize(*found, value); };
    return rule;
}

// Gathers the current table and the proposal into one request and writes nothing. A read-only axis
// gets no rule from its field, only the flag.
RebinPlan TableEditorController::planProposal(std::vector<double> xs, std::vector<double> ys, bool interpolate) const
{
    vl::tableops::RebinRequest request;
    request.currentX = m_xBins;
    request.currentY = m_yBins;
    request.grid = m_grid;
    request.proposedX = std::move(xs);
    request.proposedY = std::move(ys);
    request.xReadOnly = m_xReadOnly;
    request.yReadOnly = m_yReadOnly;
    if (!m_xReadOnly)
        request.xRule = axisRule(m_xBinsName);
    if (!m_yReadOnly)
        request.yRule = axisRule(m_yBinsName);
    request.interpolate = interpolate;
    return vl::tableops::planRebin(request);
}

RebinPlan TableEditorController::planRebin(const QVariantList &x, const QVariantList &y, bool interpolate) const
{
    std::vector<double> xs;
    std::vector<double> ys;
    // A parsing refusal travels in the plan's message, so callers have one place to look: an empty
    // message means the plan can be used.
    if (const auto refusal = parseProposal(x, y, &xs, &ys)) {
        RebinPlan plan;
        plan.message = *refusal;
        return plan;
    }
    return planProposal(std::move(xs), std::move(ys), interpolate);
}

QVariantMap TableEditorController::rebinPreview(const QVariantList &x, const QVariantList &y, bool interpolate) const
{
    RebinPlan plan = planRebin(x, y, interpolate);
    if (!plan.message.isEmpty())
        return {{QStringLiteral("error"), plan.message}};
    // The values are rounded as the field rounds them, so the preview shows figures the table can
    // hold instead of raw interpolation results.
    if (const vl::ini::IniField *z = m_project->findField(m_zBinsName).field)
        for (double &value : plan.grid.values)
            value = m_project->quantize(*z, value);
    return viewMap(plan.xBins, plan.yBins, plan.grid);
}

// An empty string means success, and that includes a proposal that changes nothing. The plan is
// made afresh from the lists, so a rebin doesn't depend on an earlier preview.
QString TableEditorController::rebin(const QVariantList &x, const QVariantList &y, bool interpolate)
{
    if (!m_writer.allows(false))
        return QStringLiteral("Editing unavailable");
    const RebinPlan plan = planRebin(x, y, interpolate);
    if (!plan.message.isEmpty())
        return plan.message;
    // Without interpolation the cells keep their present values and just the breakpoints move
    // under them.
    const TableSnapshot target{interpolate ? plan.grid.values : m_grid.values, plan.xBins, plan.yBins};
    // Leaves before the history is touched, so an unchanged table adds no undo step.
    if (!listsDiffer(target.values, m_grid.values) && !listsDiffer(target.xBins, m_xBins)
        && !listsDiffer(target.yBins, m_yBins))
        return {};
    // The snapshot is taken before the write runs, so the step holds the table as it was.
    const bool written = history().record(takeSnapshot(), [&] { return writeTarget(target); });
    // The model is reset and the undo state announced whether or not the write succeeded.
    m_model->reset();
    emit undoChanged();
    return written ? QString() : QStringLiteral("Could not write the new breakpoints.");
}
