/*
 * Compares the values a primecal would set with the tune's present state and builds a plan from
 * the differences. Resolution first turns generic values into field writes; each write then
 * becomes a summary row with its changed cells, a note, or an issue. A second pass builds preview
 * grids for the list-valued writes, using the planned axes where there are any. The field states
 * are only read, and the result is returned as a Plan without anything being written to the tune.
 */
#include "plugin/Plan.h"

#include "catalog/Issue.h"
#include "catalog/NumberText.h"
#include "mappings/GenericKeys.h"
#include "mappings/Resolution.h"
#include "plugin/KeyTitles.h"
#include "plugin/ListText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace vl::primecal {

namespace {

using FieldStates = std::map<std::string, FieldState>;

// The pointer refers into the map and is null for an unknown field.
FieldState const *stateOf(FieldStates const &states, std::string const &field)
{
    auto const found = states.find(field);
    return found == states.end() ? nullptr : &found->second;
}

// Rounds to the field's own digits, held to 0 to 8, and cuts the text at 63 characters.
std::string digitsText(double value, std::int32_t digits)
{
    std::string text = fixedText(value, std::clamp(digits, 0, 8));
    if (text.size() > 63)
        text.resize(63);
    return text;
}

// One write in two forms: the numbers to compare with the tune, and the text for the summary row.
struct Planned
{
    std::vector<double> values;
    std::string text;
};

// A write holds a number, an option label or a list. A label is compared through its numeric
// labelValue but shown as the label; a list is shown by its shape only.
Planned plannedOf(FieldWrite const &write, FieldState const &state)
{
    if (auto const *number = std::get_if<double>(&write.value))
        return {{*number}, digitsText(*number, state.digits)};
    if (auto const *label = std::get_if<std::string>(&write.value))
        return {{write.labelValue}, *label};
    std::string text = shapeText(state.info);
    if (write.fitted)
        text += ", fitted to the tune's bins";
    return {std::get<std::vector<double>>(write.value), std::move(text)};
}

std::string currentText(FieldState const &state, std::size_t plannedCount)
{
    FieldInfo const &info = state.info;
    // For a field with options the stored number is looked up among the option values, with the
    // position standing in where no value is given. With options "off" and "on" and values 0 and
    // 4, a stored 4 reads "on"; a stored 3 matches neither and is shown as a number.
    if (info.kind == 1 && !state.values.empty()) {
        for (std::size_t i = 0; i < info.options.size(); ++i) {
            double const value = i < info.optionValues.size() ? double(info.optionValues[i]) : double(i);
            if (value == state.values.front())
                return info.options[i];
        }
        return numberText(state.values.front());
    }
    // Taking the first value is valid because planWrite has already found the current and planned
    // counts equal.
    if (plannedCount == 1)
        return digitsText(state.values.front(), state.digits);
    return shapeText(info);
}

// The tolerance is relative, but never below 1e-9: at 5000 it is 0.000005, at 0.5 it is 1e-9.
// Written as a negated "within tolerance" so that a NaN on either side counts as a difference.
bool differs(double current, double planned)
{
    return !(std::fabs(current - planned) <= std::max(1.0, std::fabs(current)) * 1e-9);
}

bool isNameChar(char c)
{
    // The cast matters because isalnum is undefined for negative char values, which bytes above
    // 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether the expression names the field as a whole word.
bool namesField(std::string const &expression, std::string const &field)
{
    // A match inside a longer name is passed over and the search goes on one character later. For
    // "etbP" in "etbP2 + etbP" the match at 0 fails because '2' follows, and the one at 8 counts.
    for (std::size_t at = expression.find(field); at != std::string::npos; at = expression.find(field, at + 1)) {
        bool const startsWord = at == 0 || !isNameChar(expression[at - 1]);
        std::size_t const end = at + field.size();
        if (startsWord && (end == expression.size() || !isNameChar(expression[end])))
            return true;
    }
    return false;
}

// A field the definition derives from other settings is not written: the
// settings it follows are. The note names those of them the plan writes.
std::string derivedNote(std::string const &title, std::string const &field, std::string const &expression,
                        std::vector<FieldWrite> const &writes)
{
    std::vector<std::string> sources;
    for (FieldWrite const &write : writes) {
        if (write.field != field && namesField(expression, write.field)
            && std::find(sources.begin(), sources.end(), write.field) == sources.end())
            sources.push_back(inQuotes(write.field));
    }
    std::string note = title + ": " + inQuotes(field) + " is not written; the definition derives it from ";
    // The expression may depend only on fields this plan does not write.
    if (sources.empty())
        return note + "other settings.";
    for (std::size_t i = 0; i < sources.size(); ++i)
        note += (i ? ", " : "") + sources[i];
    return note + ", which the primecal sets.";
}

// A curve or table the mapping cannot set: a definition may well have
// settings of that name in another form (a firmware that keeps dwell over
// RPM with a voltage factor has no dwell over battery voltage), so the note
// says which form the primecal has and that the tune keeps its own.
std::optional<std::string> unsupportedFormNote(std::string const &key, Mapping const &mapping)
{
    GenericKey const *generic = findGenericKey(key);
    // Keys of any other kind, and unknown ones, get no note; they are still listed as unsupported
    // by buildPlan.
    if (!generic || (generic->kind != GenericKey::Kind::Curve && generic->kind != GenericKey::Kind::Table))
        return std::nullopt;
    std::string const form = generic->kind == GenericKey::Kind::Curve ? "a curve" : "a table";
    return keyTitle(key) + " is " + form + " of " + generic->units + "; the " + mapping.name
           + " mapping has no field of that form, so the tune keeps what it has.";
}

// Settles one write. A missing field or a different number of values is an issue, and nothing else
// is recorded. Derived and read-only fields are turned away only if some cell would change; a
// field that already holds the planned values gets a summary row with a count of zero.
void planWrite(Plan &plan, FieldWrite const &write, FieldStates const &states, std::vector<FieldWrite> const &writes)
{
    std::string const title = keyTitle(write.source);
    FieldState const *state = stateOf(states, write.field);
    if (!state) {
        plan.issues.push_back(title + ": the tune has no field " + inQuotes(write.field));
        return;
    }
    Planned const planned = plannedOf(write, *state);
    // Must come before the text and the cell loop below, which index both lists by the same
    // position.
    if (planned.values.size() != state->values.size()) {
        plan.issues.push_back(title + ": " + inQuotes(write.field) + " holds " + std::to_string(state->values.size())
                              + " values, the primecal has " + std::to_string(planned.values.size()));
        return;
    }
    std::string const before = currentText(*state, planned.values.size());
    std::vector<PlanCell> cells;
    for (std::size_t i = 0; i < planned.values.size(); ++i) {
        // Only changed cells are kept, each with its flat index in the field and both the old and
        // the new value.
        if (differs(state->values[i], planned.values[i]))
            cells.push_back({write.field, std::int32_t(i), state->values[i], planned.values[i]});
    }
    // Tested before read-only, so a field that is both gives a note instead of an issue.
    if (!cells.empty() && !state->derivedFrom.empty()) {
        plan.notes.push_back(derivedNote(title, write.field, state->derivedFrom, writes));
        return;
    }
    if (!cells.empty() && state->readOnly) {
        plan.issues.push_back(title + ": " + inQuotes(write.field) + " is read-only in this project");
        return;
    }
    // The count is taken here, before the cells are moved into the plan.
    plan.summary.push_back({title, write.field, before, planned.text, std::int32_t(cells.size()), write.fitted});
    plan.cells.insert(plan.cells.end(), std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
}

using AxisValues = std::map<std::string, std::vector<double>>;

// Fills in the present bins of an axis and the planned ones. If the plan does not write the axis,
// both are the same; if the tune lacks the field, both vectors stay as they were.
void fillAxis(std::string const &field, FieldStates const &states, AxisValues const &plannedAxes,
              std::vector<double> &current, std::vector<double> &proposed)
{
    FieldState const *state = stateOf(states, field);
    if (!state)
        return;
    current = state->values;
    auto const planned = plannedAxes.find(field);
    proposed = planned != plannedAxes.end() ? planned->second : current;
}

void addPreview(Plan &plan, FieldWrite const &write, std::vector<double> const &planned, Mapping const &mapping,
                FieldStates const &states, AxisValues const &plannedAxes)
{
    auto const found = mapping.values.find(write.source);
    // One source can write axis fields besides its main field. Only the write to the main field
    // gets a grid, so the axis lists do not appear as previews of their own.
    if (found == mapping.values.end() || !found->second || found->second->field != write.field)
        return;
    MapEntry const &entry = *found->second;
    FieldState const *state = stateOf(states, write.field);
    // The grid pairs current and proposed cells by position, so differing sizes give no preview.
    if (!state || planned.size() != state->values.size())
        return;
    PreviewGrid grid;
    grid.key = write.source;
    grid.title = keyTitle(write.source);
    grid.field = write.field;
    grid.units = state->info.units;
    grid.columns = state->info.columns;
    grid.rows = state->info.rows;
    grid.digits = state->digits;
    grid.current = state->values;
    grid.proposed = planned;
    // A curve that runs down the rows names its bins in entry.x, but they label the grid's y axis.
    if (entry.along == "y") {
        fillAxis(entry.x, states, plannedAxes, grid.yCurrent, grid.yProposed);
    } else {
        if (!entry.x.empty())
            fillAxis(entry.x, states, plannedAxes, grid.xCurrent, grid.xProposed);
        if (!entry.y.empty())
            fillAxis(entry.y, states, plannedAxes, grid.yCurrent, grid.yProposed);
    }
    // An empty axis is allowed, and a filled one must have one bin per column or row. The max
    // keeps a negative size from turning into a huge unsigned number.
    bool const xWrong = !grid.xProposed.empty() && grid.xProposed.size() != std::size_t(std::max(grid.columns, 0));
    bool const yWrong = !grid.yProposed.empty() && grid.yProposed.size() != std::size_t(std::max(grid.rows, 0));
    // One bad axis clears both, so the grid is shown without bins instead of with labels that do
    // not fit its cells.
    if (xWrong || yWrong) {
        grid.xCurrent.clear();
        grid.xProposed.clear();
        grid.yCurrent.clear();
        grid.yProposed.clear();
    }
    plan.previews.push_back(std::move(grid));
}

} // namespace

// Runs in a fixed order: resolve, plan the writes, gather the planned lists, then build the
// previews. Problems on the way are collected in the plan as issues or notes and do not stop the
// later steps.
Plan buildPlan(GenericValues const &values, Mapping const &mapping, FieldStates const &fieldStates)
{
    Plan plan;
    // Both lookups answer from the same field states and return copies; an unknown field gives an
    // empty optional.
    FieldInfoLookup const fieldInfo = [&](std::string const &field) -> std::optional<FieldInfo> {
        FieldState const *state = stateOf(fieldStates, field);
        return state ? std::optional<FieldInfo>(state->info) : std::nullopt;
    };
    AxisBinsLookup const axisBins = [&](std::string const &field) -> std::optional<std::vector<double>> {
        FieldState const *state = stateOf(fieldStates, field);
        return state ? std::optional<std::vector<double>>(state->values) : std::nullopt;
    };
    Resolution const resolution = resolve(values, mapping, fieldInfo, axisBins);
    for (auto const &problem : resolution.problems)
        plan.issues.push_back(keyTitle(problem.where) + ": " + problem.what);
    for (auto const &unsupported : resolution.unsupported) {
        plan.unsupported.push_back(keyTitle(unsupported.where));
        if (std::optional<std::string> note = unsupportedFormNote(unsupported.where, mapping))
            plan.notes.push_back(std::move(*note));
    }
    for (auto const &write : resolution.writes)
        planWrite(plan, write, fieldStates, resolution.writes);

    // Gathered from all writes before any preview is made, because a table's write may come before
    // those of its axes. Lists that are not axes are included too, and are simply not looked up as
    // such.
    AxisValues plannedAxes;
    for (auto const &write : resolution.writes) {
        if (auto const *list = std::get_if<std::vector<double>>(&write.value))
            plannedAxes[write.field] = *list;
    }
    for (auto const &write : resolution.writes) {
        // Previews do not depend on how planWrite settled the write, so a read-only or derived
        // field can still have one.
        if (auto const *list = std::get_if<std::vector<double>>(&write.value))
            addPreview(plan, write, *list, mapping, fieldStates, plannedAxes);
    }
    // Moves tables ahead of curves and keeps the order within each group.
    std::stable_partition(plan.previews.begin(), plan.previews.end(),
                          [](PreviewGrid const &grid) { return grid.key.starts_with("table."); });
    // The cells stay in the plan and only an issue is added. The message spells out the limit, so
    // it has to change together with MaxPlanCells.
    if (plan.cells.size() > MaxPlanCells)
        plan.issues.push_back("The primecal changes " + std::to_string(plan.cells.size())
                              + " cells; one change is limited to 4096.");
    return plan;
}

} // namespace vl::primecal
