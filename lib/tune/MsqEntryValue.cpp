#include "tune/MsqEntryValue.h"

#include "tune/FieldsByName.h"
#include "tune/StoredBytes.h"

#include "base/NumberText.h"

#include <cmath>

namespace vl::tune {
namespace {

// Numbers of a name the definition lacks count as equal this close.
constexpr double kNumberTolerance = 0.0001;

void setBits(TuneValue &value, const ini::IniField &field, int bits)
{
    value.bitsRawValue = bits;
    value.enumValue.reset();
    if (const QString *label = field.BitValues.labelOf(bits))
        value.enumValue = *label;
}

// Of the labels found, the held value when one of them is its label, else
// the first in the list's order.
int chosenOption(const ini::IniOptionList::Spans &found, const TuneValue &held)
{
    if (held.bitsRawValue) {
        for (const ini::IniOptionList::Span &span : found) {
            if (span.holds(*held.bitsRawValue))
                return *held.bitsRawValue;
        }
    }
    return found.front().firstValue;
}

// The bits value a number gives a bits field: the option whose label reads
// as that number ("3" for the label "3.0"), the held one first; else the
// number itself, when it is a value no option names (the form such a value
// is written in). Empty when it is the value of an option with another
// label: the text names nothing the field offers.
std::optional<int> bitsForNumber(const ini::IniField &field, double number, const TuneValue &held)
{
    if (const ini::IniOptionList::Spans *found = field.BitValues.numbered(number))
        return chosenOption(*found, held);
    const int bits = storedBits(field, number);
    if (double(bits) != number || field.BitValues.labelOf(bits))
        return std::nullopt;
    return bits;
}

MsqEntryValue bitsValue(const ini::IniField &field, double number, TuneValue value)
{
    const std::optional<int> bits = bitsForNumber(field, number, value);
    if (!bits)
        return {std::nullopt, true};
    setBits(value, field, *bits);
    return {std::move(value), false};
}

MsqEntryValue labelValue(const MsqConstant &entry, const ini::IniField *field, TuneValue value);

MsqEntryValue numberValue(const MsqConstant &entry, const ini::IniField *field, TuneValue value)
{
    const double number = entry.numericValue;
    if (field && field->Type == ini::IniFieldKind::Bits) {
        // A label written as it stands names its option first.
        if (!entry.stringValue.trimmed().isEmpty())
            return labelValue(entry, field, std::move(value));
        return bitsValue(*field, number, std::move(value));
    } else if (field && field->Type == ini::IniFieldKind::Array) {
        // A single number goes to the first element.
        if (!value.arrayValues || value.arrayValues->isEmpty())
            return {};
        (*value.arrayValues)[0] = number;
    } else {
        value.scalarValue = number;
    }
    return {std::move(value), false};
}

MsqEntryValue labelValue(const MsqConstant &entry, const ini::IniField *field, TuneValue value)
{
    if (!field || field->Type != ini::IniFieldKind::Bits) {
        value.stringValue = entry.stringValue;
        return {std::move(value), false};
    }
    const QString wanted = entry.stringValue.trimmed();
    // Several options may carry one label ("INVALID", say): a label of the
    // held option means the held value.
    if (const ini::IniOptionList::Spans *found = field->BitValues.labelled(ini::IniOptionList::labelKey(wanted))) {
        const int bits = chosenOption(*found, value);
        if (!value.bitsRawValue || bits != *value.bitsRawValue)
            setBits(value, *field, bits);
        return {std::move(value), false};
    }
    // A number names the option labelled with it, or a value no option names.
    double number = 0;
    if (parseDouble(wanted, number))
        return bitsValue(*field, number, std::move(value));
    return {std::nullopt, true};
}

// A name the definition lacks has no bytes: its numbers and texts decide.
bool entryDiffersWithoutField(const MsqConstant &entry, const TuneValue &current)
{
    if (entry.isArray) {
        const QList<double> numbers = entry.arrayValues.value_or(QList<double>());
        const QList<double> held = current.arrayValues.value_or(QList<double>());
        if (numbers.size() != held.size())
            return true;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            if (std::fabs(numbers[i] - held[i]) > kNumberTolerance)
                return true;
        }
        return false;
    }
    if (holdsText(current))
        return msqCarriedText(entry.stringValue) != msqCarriedText(*current.stringValue);
    if (entry.isNumeric)
        return std::fabs(entry.numericValue - current.scalarValue.value_or(0.0)) > kNumberTolerance;
    if (!entry.stringValue.isEmpty()) {
        const QString held = current.enumValue.value_or(current.stringValue.value_or(QString()));
        return entry.stringValue.trimmed().compare(held.trimmed(), Qt::CaseInsensitive) != 0;
    }
    return false;
}

} // namespace

bool msqTextHeld(const ini::IniField &field, const TuneValue &held, const TuneValue &written)
{
    return field.Type == ini::IniFieldKind::String && held.stringValue && written.stringValue
           && msqCarriedText(*held.stringValue) == msqCarriedText(*written.stringValue);
}

const ini::IniField *msqField(const ini::IniFile &definition, const QString &name)
{
    for (const auto &entry : definition.Pages) {
        for (const ini::IniField &field : entry.second.Fields) {
            if (field.Name == name)
                return &field;
        }
    }
    return nullptr;
}

MsqEntryValue msqEntryValue(const MsqConstant &entry, const ini::IniField *field, const TuneValue &current)
{
    TuneValue value = current;
    if (entry.isArray) {
        value.arrayValues = entry.arrayValues.value_or(QList<double>());
        return {std::move(value), false};
    }
    if (field ? field->Type == ini::IniFieldKind::String : holdsText(current)) {
        value.stringValue = entry.stringValue;
        return {std::move(value), false};
    }
    if (entry.isNumeric)
        return numberValue(entry, field, std::move(value));
    if (!entry.stringValue.isEmpty())
        return labelValue(entry, field, std::move(value));
    return {};
}

bool msqEntryDiffers(const MsqConstant &entry, const Tune &tune, const Tune &fileTune,
                     const ini::IniFile *definition)
{
    if (!definition) {
        const TuneValue *current = tune.fields.find(entry.name);
        return current && entryDiffersWithoutField(entry, *current);
    }
    return msqEntryDiffers(entry, msqField(*definition, entry.name), tune, fileTune, *definition);
}

bool msqEntryDiffers(const MsqConstant &entry, const ini::IniField *field, const Tune &tune, const Tune &fileTune,
                     const ini::IniFile &definition)
{
    const TuneValue *current = tune.fields.find(entry.name);
    if (!current)
        return false;
    if (!field)
        return entryDiffersWithoutField(entry, *current);
    const MsqEntryValue written = msqEntryValue(entry, field, *current);
    if (written.unknownOption)
        return true;
    if (!written.value || msqTextHeld(*field, *current, *written.value))
        return false;
    return storesDifferently(*field, {*current, tune}, {*written.value, fileTune}, definition);
}

Tune msqDocumentTune(const MsqDocument &document, const Tune &tune, const ini::IniFile *definition)
{
    Tune result = tune;
    const std::optional<FieldsByName> fields =
        definition ? std::optional<FieldsByName>(std::in_place, *definition) : std::nullopt;
    for (const auto &[name, entry] : document.fields) {
        TuneValue *held = result.fields.find(name);
        if (!held)
            continue;
        const ini::IniField *field = fields ? fields->find(name) : nullptr;
        MsqEntryValue written = msqEntryValue(entry, field, *held);
        if (written.value)
            *held = std::move(*written.value);
    }
    return result;
}

} // namespace vl::tune
