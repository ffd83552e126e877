#pragma once

// The checked write path of the view-data services: every edit of a call
// is checked against the definition before any is written, then all are
// written in one edit group, so a call changes all its fields or none.

#include <QString>

#include <optional>
#include <vector>

namespace vl::project {
class ProjectManager;
}

namespace vl::viewdata {

// One pending tune write: a value in user units for one element of a field.
struct FieldEdit {
    double value = 0;
    qint32 index = 0;
    QString field;
};

// The number of elements of a field of that name: the product of its
// dimensions, 1 without dimensions; empty when the definition lacks the
// field, a dimension is below 1 or the product would pass 1,000,000.
std::optional<qint32> fieldElementCount(vl::project::ProjectManager &project, const QString &field);

// Throws std::runtime_error with "Invalid field, array index or numeric
// value", or vl::tune::ScaleUnavailable with its sentence while the field's
// scale gives no number.
void validateFieldTarget(vl::project::ProjectManager &project, const QString &field, qint32 index, double value);

// validateFieldTarget, and then std::runtime_error with "Value is outside
// the INI limits"; never clamps or rounds.
void validateFieldEdit(vl::project::ProjectManager &project, const QString &field, qint32 index, double value);

// Checks every edit, then writes them in order as one edit group (one tune
// change). Throws the first refusal with nothing written, or what a write
// throws after ending the group.
void applyFieldEdits(vl::project::ProjectManager &project, const std::vector<FieldEdit> &edits);

} // namespace vl::viewdata
