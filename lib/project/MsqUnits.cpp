/*
 * Rewrites the numbers of an MSQ document whose unit texts differ from those of the project's
 * fields. convertMsqUnits walks the constants and, for each difference, asks for a conversion
 * function: throughVariant is tried first, physically second. A constant with a conversion gets
 * new numbers and the field's unit text together; one without is left untouched and listed in the
 * report, which can then be queried by name or turned into a message. Units and scales are read on
 * a tune that holds the file's values, built before the first number changes.
 */
#include "project/MsqUnits.h"

#include "project/ProjectManager.h"

#include "tune/MsqEntryValue.h"
#include "tune/StorageType.h"
#include "tune/TuneLookup.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vl::project {
namespace {

enum class Quantity { Temperature, Pressure };

struct PhysicalUnit {
    const char *text; // compared without regard to case
    Quantity quantity;
    // 212 F gives (212 - 32) × 5/9 = 100 in the base unit. The way back divides by the factor and
    // then subtracts the offset: 100 / (5/9) + 32 = 212.
    double factor; // value in the quantity's base unit = (value + offset) × factor
    double offset;
};

// Base units: °C and kPa.
constexpr PhysicalUnit kPhysicalUnits[] = {
    {"C", Quantity::Temperature, 1.0, 0.0},
    {"F", Quantity::Temperature, 5.0 / 9.0, -32.0},
    {"kPa", Quantity::Pressure, 1.0, 0.0},
    {"psi", Quantity::Pressure, 6.894757293168361, 0.0},
    {"bar", Quantity::Pressure, 100.0, 0.0},
};

const PhysicalUnit *physicalUnit(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const PhysicalUnit &unit : kPhysicalUnits) {
        // The whole text has to match, so "psi " is found but "psig" is not.
        if (trimmed.compare(QLatin1String(unit.text), Qt::CaseInsensitive) == 0)
            return &unit;
    }
    return nullptr;
}

// The field's units on the tune the lookup reads (built once per
// definition and tune, never per field).
QString unitsOn(const ini::IniField &field, const tune::TuneLookup &lookup)
{
    // A units formula takes precedence over the fixed text, which serves only when there is no
    // formula or an empty one.
    if (field.UnitsExpression && !field.UnitsExpression->isEmpty())
        return lookup.evaluateText(*field.UnitsExpression);
    return field.Units;
}

// The numbers of a constant: its array, or its one number.
std::optional<QList<double>> numbersOf(const tune::MsqConstant &entry)
{
    if (entry.isArray)
        return entry.arrayValues;
    if (entry.isNumeric)
        return QList<double>{entry.numericValue};
    // A constant that is neither array nor number has nothing to convert, and the caller passes
    // over it.
    return std::nullopt;
}

void setNumbers(tune::MsqConstant &entry, const QList<double> &numbers)
{
    if (entry.isArray) {
        entry.arrayValues = numbers;
        return;
    }
    entry.numericValue = numbers.value(0);
    // The text is rewritten along with the number so that both tell the same value; 17 significant
    // digits are enough to read the identical double back.
    entry.stringValue = QString::number(entry.numericValue, 'g', 17);
}

using Conversion = std::function<double(double)>;

// Through the declaration of another option choice that gives the field the
// file's unit; empty when no choice does. Its units and scale formulas read
// the tune the lookup reads.
std::optional<Conversion> throughVariant(const QString &name, const QString &fileUnits, const ini::IniField &field,
                                         const std::vector<DefinitionVariant> &variants, ProjectManager &project,
                                         const tune::Tune &withFile, const tune::TuneLookup &lookup)
{
    const std::pair<double, double> scaling = project.codec.scalingOf(field, withFile, *project.definition);
    const double scale = scaling.first;
    const double translate = scaling.second;
    for (const DefinitionVariant &variant : variants) {
        const ini::IniField *other = variant.fields.value(name);
        // The type must match as well as the unit, because the raw number found by the other
        // declaration is read again with this field's scale. The first choice that fits is taken.
        if (!other || other->Type != field.Type || !sameUnits(unitsOn(*other, lookup), fileUnits))
            continue;
        const std::pair<double, double> otherScaling = project.codec.scalingOf(*other, withFile, *project.definition);
        const double otherScale = otherScaling.first;
        const double otherTranslate = otherScaling.second;
        // The conversion divides by this scale, so a zero or non-finite scaling rules the choice
        // out and the search goes on with the next.
        if (otherScale == 0 || !std::isfinite(otherScale) || !std::isfinite(otherTranslate))
            continue;
        const tune::StorageType type = tune::storageTypeOf(other->DataType);
        // Everything is captured by value because the function is used after this call has
        // returned. With an other scale of 0.5 and translate of 10, a file value of 50 becomes 50
        // / 0.5 - 10 = 90 before storedRaw fits it to the type.
        return Conversion([=](double value) {
            return tune::rawReading(tune::storedRaw(type, value / otherScale - otherTranslate), scale, translate);
        });
    }
    return std::nullopt;
}

std::optional<Conversion> physically(const QString &from, const QString &to)
{
    // The value 0 is only a probe: success depends on the two unit texts alone, so the dereference
    // in the function below always finds a value.
    if (!convertPhysicalUnits(0, from, to))
        return std::nullopt;
    return Conversion([from, to](double value) { return *convertPhysicalUnits(value, from, to); });
}

// The project's tune holding the file's values as written: the tune the
// units of the file's constants are read on.
tune::Tune tuneWithFileValues(const tune::MsqDocument &document, ProjectManager &project)
{
    return tune::msqDocumentTune(document, *project.tune, project.definition.get());
}

} // namespace

bool sameUnits(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

std::optional<double> convertPhysicalUnits(double value, const QString &from, const QString &to)
{
    const PhysicalUnit *source = physicalUnit(from);
    const PhysicalUnit *target = physicalUnit(to);
    // Both texts must be known and of one quantity; "C" to "kPa" gives nothing.
    if (!source || !target || source->quantity != target->quantity)
        return std::nullopt;
    const double base = (value + source->offset) * source->factor;
    return base / target->factor - target->offset;
}

bool MsqUnitReport::isUnconverted(const QString &name) const
{
    return std::any_of(unconverted.begin(), unconverted.end(),
                       [&name](const UnitDifference &difference) { return difference.field == name; });
}

QString MsqUnitReport::unconvertedText(int named) const
{
    // A unit text comes from the file: a long one is cut.
    constexpr qsizetype kUnitsShown = 24;
    const auto shown = [](const QString &units) {
        const QString text = units.trimmed();
        return text.size() <= kUnitsShown ? text : text.left(kUnitsShown) + QChar(0x2026);
    };
    QStringList parts;
    for (const UnitDifference &difference : unconverted) {
        if (parts.size() == named)
            break;
        // One arg call with all three texts fills the places in a single pass, so a "%1" inside a
        // unit text from the file is not replaced in turn.
        parts.append(QStringLiteral("%1 (file \"%2\", project \"%3\")")
                         .arg(difference.field, shown(difference.fileUnits), shown(difference.fieldUnits)));
    }
    QString text = parts.join(QStringLiteral(", "));
    // With 7 differences and named at 5, five are written out and " and 2 more" follows.
    if (qsizetype(unconverted.size()) > named)
        text += QStringLiteral(" and %1 more").arg(qsizetype(unconverted.size()) - named);
    return text;
}

MsqUnitReport convertMsqUnits(tune::MsqDocument &document, ProjectManager &project)
{
    MsqUnitReport report;
    if (!project.definition || !project.tune)
        return report;
    const tune::Tune withFile = tuneWithFileValues(document, project);
    const tune::TuneLookup lookup(project.lookup(), withFile);
    const std::vector<DefinitionVariant> *variants = nullptr; // derived when first needed
    for (auto &[name, entry] : document.fields) {
        // Without a unit text there is no difference to detect, so the numbers are taken as they
        // stand and nothing is reported.
        if (entry.units.trimmed().isEmpty())
            continue;
        const ini::IniField *field = lookup.find(name).field;
        if (!field || field->Type == ini::IniFieldKind::Bits || field->Type == ini::IniFieldKind::String)
            continue;
        const std::optional<QList<double>> numbers = numbersOf(entry);
        if (!numbers)
            continue;
        const QString fieldUnits = unitsOn(*field, lookup);
        if (sameUnits(entry.units, fieldUnits))
            continue;
        // Fetched at the first real difference and reused for the rest, so a document whose units
        // all agree never asks for the variants.
        if (!variants)
            variants = &project.definitionVariants();
        std::optional<Conversion> conversion =
            throughVariant(name, entry.units, *field, *variants, project, withFile, lookup);
        if (!conversion)
            conversion = physically(entry.units, fieldUnits);
        if (!conversion) {
            report.unconverted.push_back({name, entry.units, fieldUnits});
            continue;
        }
        QList<double> converted = *numbers;
        for (double &number : converted)
            number = (*conversion)(number);
        setNumbers(entry, converted);
        // Numbers and unit text change together: with the old text left in place, a second pass
        // over the document would convert the numbers again.
        entry.units = fieldUnits;
        report.converted.append(name);
    }
    return report;
}

} // namespace vl::project
