/*
 * Checks tune edits and writes them through the project. A batch passes through two loops: the
 * first runs validateFieldEdit on each edit, which builds on validateFieldTarget and
 * fieldElementCount, and the second writes inside an edit group. Refusals are exceptions, so one
 * thrown in the first loop leaves before the group is opened.
 */
#include "viewdata/CheckedFieldEdits.h"

#include "project/ProjectManager.h"

#include <cmath>
#include <stdexcept>

namespace vl::viewdata {

namespace {

constexpr qint64 kMaxElements = 1000000;

[[noreturn]] void refuseInvalid()
{
    throw std::runtime_error("Invalid field, array index or numeric value");
}

// Ends the edit group on every way out, so the writes made so far are
// committed and reported even when one throws.
struct EditGroupScope {
    explicit EditGroupScope(vl::project::ProjectManager &project) : project(project) { project.beginEditGroup(); }
    ~EditGroupScope() { project.endEditGroup(); }
    EditGroupScope(const EditGroupScope &) = delete;
    EditGroupScope &operator=(const EditGroupScope &) = delete;
    vl::project::ProjectManager &project;
};

// A limit given as a number or as an expression.
bool hasLimit(bool numeric, const std::optional<QString> &expression)
{
    return numeric || (expression && !expression->trimmed().isEmpty());
}

} // namespace

std::optional<qint32> fieldElementCount(vl::project::ProjectManager &project, const QString &field)
{
    const auto entry = project.findField(field);
    if (!entry.field)
        return std::nullopt;
    qint64 count = 1;
    for (const qint32 dimension : entry.field->Shape) {
        // Dividing first keeps the product within the limit without overflow: at count 1000, a
        // dimension of 1000 passes, but 1001 gives 999, which is below 1000, and is refused.
        if (dimension < 1 || kMaxElements / dimension < count)
            return std::nullopt;
        count *= dimension;
    }
    return static_cast<qint32>(count);
}

void validateFieldTarget(vl::project::ProjectManager &project, const QString &field, qint32 index, double value)
{
    const auto entry = project.findField(field);
    if (!entry.field || index < 0 || !std::isfinite(value))
        refuseInvalid();
    const auto count = fieldElementCount(project, field);
    if (!count || index >= *count)
        refuseInvalid();
    if (const auto refusal = vl::tune::scaleRefusal(*entry.field, *project.tune, *project.definition))
        throw vl::tune::ScaleUnavailable(refusal->toUtf8().toStdString());
}

void validateFieldEdit(vl::project::ProjectManager &project, const QString &field, qint32 index, double value)
{
    validateFieldTarget(project, field, index, value);
    const vl::ini::IniField &definition = *project.findField(field).field;
    // The limit is fetched only when one is given. A limit that comes out as NaN refuses nothing,
    // since comparisons with NaN are false.
    if ((hasLimit(definition.HasMin, definition.MinExpression) && value < project.minimumOf(definition))
        || (hasLimit(definition.HasMax, definition.MaxExpression) && value > project.maximumOf(definition)))
        throw std::runtime_error("Value is outside the INI limits");
}

void applyFieldEdits(vl::project::ProjectManager &project, const std::vector<FieldEdit> &edits)
{
    // Limits are read before the first write, so an edit cannot widen the range for a later one in
    // the same call.
    for (const FieldEdit &edit : edits)
        validateFieldEdit(project, edit.field, edit.index, edit.value);
    EditGroupScope group(project);
    for (const FieldEdit &edit : edits)
        project.setValue(edit.field, edit.index, edit.value);
}

} // namespace vl::viewdata
