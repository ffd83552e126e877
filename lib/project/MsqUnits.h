#pragma once

// Numbers an MSQ file writes in other units than the project's fields. Every
// path where a file's values enter or meet the tune (import, restore, the
// comparison of a file) brings the document into the project's units here
// first. A constant whose unit text differs from its field's (trimmed,
// without regard to case, the field's units evaluated on the tune holding
// the file's values) is converted:
// - through the definition itself when another option choice declares the
//   field in the file's unit: the file's number gives the raw number by that
//   declaration, the raw number the project's value, so the byte the file
//   meant is kept;
// - else by the exact factor of a physical pair: C and F, kPa, psi and bar.
// Any other difference is left as the file wrote it and reported.

#include "tune/MsqReader.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::project {

class ProjectManager;

// Two unit texts name the same unit: trimmed, without regard to case.
bool sameUnits(const QString &a, const QString &b);

// The value in the other unit of a physical pair; empty when the two texts
// are not both temperatures or both pressures this knows.
std::optional<double> convertPhysicalUnits(double value, const QString &from, const QString &to);

struct UnitDifference {
    QString field;
    QString fileUnits;
    QString fieldUnits;

    friend bool operator==(const UnitDifference &, const UnitDifference &) = default;
};

struct MsqUnitReport {
    QStringList converted;                  // constants whose numbers now read in the field's units
    std::vector<UnitDifference> unconverted; // constants left in the file's units

    bool isUnconverted(const QString &name) const;
    // "a (file "Sec", project "ms"), b (…)", at most `named` of them, then
    // " and N more"; empty when nothing is unconverted.
    QString unconvertedText(int named = 5) const;
};

// Converts the document's numbers into the open project's units, in place;
// a converted constant takes the field's unit text.
MsqUnitReport convertMsqUnits(tune::MsqDocument &document, ProjectManager &project);

} // namespace vl::project
