/*
 * Answers what a field of the open project reads, how it is scaled and limited, and which number a
 * write would really store. Names go through a lookup built on first use, and page bytes through a
 * cache with a stale flag; code that replaces the tune has to drop the one and mark the other.
 * Scales, limits and digits given as expressions are evaluated over the tune at each call, so
 * their results hold only until the next change. Quantize joins these parts: it limits a number,
 * then rounds it to a storable step.
 */
#include "project/ProjectManager.h"

#include "tune/StoredBytes.h"

#include <cmath>
#include <limits>

namespace vl::project {
namespace {

bool counts(const std::optional<QString> &expression)
{
    // An expression that is present but empty counts as none, so the field's plain number is used.
    return expression && !expression->isEmpty();
}

} // namespace

const tune::TuneLookup &ProjectManager::lookup()
{
    // Needs both a definition and a tune, which callers ensure through hasProject. The reference
    // returned is good only until the lookup is dropped.
    if (!fieldLookup)
        fieldLookup.emplace(*definition, *tune);
    return *fieldLookup;
}

tune::TuneLookup::FieldEntry ProjectManager::findField(const QString &name)
{
    // Without a project the entry holds no field, so callers test its field pointer before use.
    return hasProject() ? lookup().find(name) : tune::TuneLookup::FieldEntry{};
}

double ProjectManager::value(const QString &name, int index)
{
    return hasProject() ? lookup().value(name, index) : 0.0;
}

double ProjectManager::valueOf(const ini::IniField &field, int, int index) const
{
    if (!tune)
        return 0;
    // Reads the tune directly instead of through the lookup, which keeps the method const. A field
    // the tune has no entry for reads 0, the same as a stored 0.
    const tune::TuneValue *entry = tune->fields.find(field.Name);
    return entry ? elementValue(field, *entry, index) : 0;
}

double ProjectManager::elementValue(const ini::IniField &field, const tune::TuneValue &entry, int index)
{
    switch (field.Type) {
    case ini::IniFieldKind::Scalar:
        return entry.scalarValue.value_or(0.0);
    case ini::IniFieldKind::Bits:
        // The number of a bit field is its raw value, not the text of the option it selects.
        return entry.bitsRawValue ? double(*entry.bitsRawValue) : 0.0;
    case ini::IniFieldKind::Array:
        // An index outside the array reads 0 rather than failing; scalars and bit fields ignore
        // the index.
        if (entry.arrayValues && index >= 0 && index < entry.arrayValues->size())
            return entry.arrayValues->at(index);
        return 0;
    default:
        return 0;
    }
}

// Where the field's entry lay when it was last looked up, if it lies there
// still; else looked up again.
qsizetype ProjectManager::fieldEntry(const ini::IniField &field, qsizetype lastSeen) const
{
    // The position is only a hint, and the name is compared because entries may have moved since.
    // A hint of -1, or one past the end, goes straight to the search. The tune must be present.
    if (lastSeen >= 0 && lastSeen < tune->fields.size() && tune->fields.at(lastSeen).first == field.Name)
        return lastSeen;
    return tune->fields.indexOf(field.Name);
}

QString ProjectManager::valueText(const QString &name, int index)
{
    return hasProject() ? lookup().displayText(name, index) : QString();
}

QString ProjectManager::evaluateText(const QString &text)
{
    return hasProject() ? lookup().evaluateText(text) : text;
}

// The scale and translate the page codec encodes the field with, so that a
// value is rounded as the write stores it.
double ProjectManager::scaleOf(const ini::IniField &field)
{
    if (!counts(field.ScaleExpression) || !hasProject())
        return field.Scale;
    // Evaluated over the tune as it is now: a change to a field the expression names changes this
    // result too.
    return codec.scalingOf(field, *tune, *definition).first;
}

double ProjectManager::translateOf(const ini::IniField &field)
{
    if (!counts(field.TranslateExpression) || !hasProject())
        return field.Translate;
    return codec.scalingOf(field, *tune, *definition).second;
}

// A limit that names a formula of the definition is that formula's value
// on the tune now; NaN when it gives no number.
double ProjectManager::minimumOf(const ini::IniField &field)
{
    return counts(field.MinExpression) ? evaluateFieldFormula(*field.MinExpression) : field.Min;
}

double ProjectManager::maximumOf(const ini::IniField &field)
{
    return counts(field.MaxExpression) ? evaluateFieldFormula(*field.MaxExpression) : field.Max;
}

int ProjectManager::digitsOf(const ini::IniField &field)
{
    if (!counts(field.DigitsExpression))
        return field.Digits;
    const double digits = evaluateFieldFormula(*field.DigitsExpression);
    // A text that gives no finite number shows no decimals.
    if (!std::isfinite(digits))
        return 0;
    // Truncates, so 2.9 gives 2. The clamp comes before the cast because converting a double
    // outside the range of int is undefined.
    return int(std::clamp(std::trunc(digits), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

tableops::GridOrientation ProjectManager::tableDrawing(const Project *document) const
{
    // The orientation in tablesDrawn wins even over a document handed in; next comes that
    // document, then the open project, and with none of them the default orientation.
    if (tablesDrawn)
        return *tablesDrawn;
    if (!document)
        document = project.get();
    if (!document)
        return {};
    return {document->tableDisplay.flipXy, document->tableDisplay.invertX, document->tableDisplay.invertY};
}

tune::CellNames ProjectManager::cellNames(const ini::OrderedMap<QString, tune::TuneValue> *ecu) const
{
    // Dereferences definition and tune, so it may be called only while both are there.
    return tune::CellNames(*definition, *tune, tableDrawing(), {ecu});
}

QString ProjectManager::unitsOf(const ini::IniField &field)
{
    return counts(field.UnitsExpression) ? evaluateText(*field.UnitsExpression) : field.Units;
}

// A limit whose expression gives no finite number (a ratio over a setting
// still 0) holds nothing: the storage range alone bounds the value.
tune::NumberLimits ProjectManager::limitsOf(const ini::IniField &field)
{
    tune::NumberLimits limits;
    // Each side is set on its own, so a field with a maximum alone keeps the default lower side.
    if (field.HasMin || counts(field.MinExpression)) {
        const double low = minimumOf(field);
        if (std::isfinite(low))
            limits.low = low;
    }
    if (field.HasMax || counts(field.MaxExpression)) {
        const double high = maximumOf(field);
        if (std::isfinite(high))
            limits.high = high;
    }
    return limits;
}

double ProjectManager::clampToLimits(const ini::IniField &field, double v)
{
    // Limits without rounding to a step. Should the limits cross, the upper one wins: with low 10
    // and high 5, a 7 becomes 10 and then 5. A NaN passes through, as both comparisons are false.
    const tune::NumberLimits limits = limitsOf(field);
    if (v < limits.low)
        v = limits.low;
    if (v > limits.high)
        v = limits.high;
    return v;
}

double ProjectManager::quantize(const ini::IniField &field, double v)
{
    // A number that is not finite is replaced by 0 before any limit is looked at, and this 0 is
    // returned as it is.
    if (!std::isfinite(v))
        return 0;
    // With limits off, the number is still rounded to what the field can store.
    if (!enforceLimits)
        return storedNumber(field, v).value;
    // The limits are worked out once and passed on, because rounding can step past them again.
    // With a scale of 0.5 and a maximum of 10.3, a 12 is held to 10.3, whose nearest step is 10.5;
    // the step inside, 10, is taken. Min and max are used since std::clamp is undefined for
    // crossed limits.
    const tune::NumberLimits limits = limitsOf(field);
    return storedWithinLimits(field, std::min(std::max(v, limits.low), limits.high), limits).value;
}

tune::StoredNumber ProjectManager::storedNumber(const ini::IniField &field, double value)
{
    // Bit fields are stored as raw numbers, so a scale or translate in the definition must not
    // touch them.
    if (field.Type == ini::IniFieldKind::Bits)
        return tune::storedNumber(field, value, 1, 0);
    return tune::storedNumber(field, value, scaleOf(field), translateOf(field));
}

// Every write the limits hold passes here: the step nearest to what they
// let through, or the nearest inside them where that one reads past them.
tune::StoredNumber ProjectManager::storedWithinLimits(const ini::IniField &field, double limited,
                                                      const tune::NumberLimits &limits)
{
    if (field.Type == ini::IniFieldKind::Bits)
        return tune::storedWithin(field, limited, 1, 0, limits);
    return tune::storedWithin(field, limited, scaleOf(field), translateOf(field), limits);
}

std::vector<double> ProjectManager::arrayValues(const QString &name)
{
    if (!definition)
        return {};
    const ini::IniField *field = findField(name).field;
    const std::vector<double> *defaults = nullptr;
    bool readOnly = false;
    // Runs through all extensions, since a read-only mark may follow the default values. The first
    // set of defaults that is not empty is the one kept.
    for (const ini::IniConstantExtension &extension : definition->ConstantExtensions) {
        if (extension.ConstantName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!defaults && extension.ExtensionType == ini::IniExtensionType::DefaultValue && !extension.ArrayValues.empty())
            defaults = &extension.ArrayValues;
        if (extension.ExtensionType == ini::IniExtensionType::ReadOnly)
            readOnly = true;
    }
    std::vector<double> tuneValues;
    if (tune) {
        if (const tune::TuneValue *entry = tune->fields.find(name); entry && entry->arrayValues)
            tuneValues.assign(entry->arrayValues->begin(), entry->arrayValues->end());
    }
    // For a field that is not saved with the tune, or a PC variable marked read-only, the
    // definition's defaults stand before the tune's numbers. Otherwise the defaults only fill in
    // where the tune has no values for the array.
    const bool preferDefaults = field && (field->NoMsqSave || (field->IsPcVariable && readOnly));
    if (preferDefaults && defaults)
        return *defaults;
    if (!tuneValues.empty())
        return tuneValues;
    return defaults ? *defaults : std::vector<double>();
}

QMap<int, QByteArray> ProjectManager::pageImages()
{
    // Encoding happens only after something set the stale flag, so any code that changes the
    // tune's values must set it or callers get old bytes. The map is returned by value, so an
    // image a caller keeps does not change with later edits.
    if (pageImagesStale) {
        pageImageCache = hasProject() ? codec.encodePages(*tune, *definition) : QMap<int, QByteArray>();
        // What was encoded is what the program now holds for each page: the
        // next encoding starts from it.
        if (hasProject())
            tune->pages = pageImageCache;
        pageImagesStale = false;
    }
    return pageImageCache;
}

} // namespace vl::project
