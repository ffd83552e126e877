/*
 * Answers queries about a tune by field name, taking a field's type and page from the definition
 * and its value from the tune. The constructor folds the names into one index; a query goes
 * through find to a field entry, and tuneValue then fetches what the tune holds for it.
 * evaluateText builds on value, so in its choices a name that is unknown or absent from the tune
 * counts as 0.
 */
#include "tune/TuneLookup.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vl::tune {
namespace {

// The smallest positive double, so an absolute value below it is exactly zero.
constexpr double kSmallestPositive = 4.9406564584124654e-324;

// The first two patterns may match anywhere between the braces, while a choice must fill the whole
// expression. Matching is case-sensitive, so stringValue does not match inside bitStringValue,
// which has a capital S.
struct TextPatterns {
    QRegularExpression stringValue{QStringLiteral(R"(stringValue\s*\(\s*(\w+)\s*\))"),
                                   QRegularExpression::UseUnicodePropertiesOption};
    QRegularExpression bitStringValue{QStringLiteral(R"(bitStringValue\s*\(\s*(\w+)\s*,\s*(\w+)\s*\))"),
                                      QRegularExpression::UseUnicodePropertiesOption};
    QRegularExpression choice{QStringLiteral(R"re(^(\w+)\s*\?\s*"([^"]*)"\s*:\s*"([^"]*)"$)re"),
                              QRegularExpression::UseUnicodePropertiesOption};
    QRegularExpression negatedChoice{QStringLiteral(R"re(^!\s*(\w+)\s*\?\s*"([^"]*)"\s*:\s*"([^"]*)"$)re"),
                                     QRegularExpression::UseUnicodePropertiesOption};
};

const TextPatterns &patterns()
{
    // Compiled on the first call and shared by all lookups from then on.
    static const TextPatterns compiled;
    return compiled;
}

// Saturating conversion toward zero.
int toInt(double value)
{
    // NaN would pass both range checks below, and converting it to int is undefined.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return 2147483647;
    // Anything above this bound still truncates to a valid int: -2147483648.5 becomes -2147483648.
    if (value <= -2147483649.0)
        return -2147483647 - 1;
    return int(value);
}

} // namespace

TuneLookup::TuneLookup(const ini::IniFile &definition, const Tune &tune)
    : m_definition(definition), m_tune(tune)
{
    for (const auto &[pageNumber, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            const QString key = field.Name.toLower();
            // The first declaration in page order wins. Entries point into the definition's own
            // fields, so changing its pages afterwards can leave them dangling.
            if (!m_index.contains(key))
                m_index.insert(key, FieldEntry{&field, pageNumber});
        }
    }
}

TuneLookup::TuneLookup(const TuneLookup &sameDefinition, const Tune &tune)
    : m_definition(sameDefinition.m_definition), m_tune(tune), m_index(sameDefinition.m_index)
{
}

TuneLookup::FieldEntry TuneLookup::find(const QString &name) const
{
    return m_index.value(name.toLower());
}

const TuneValue *TuneLookup::tuneValue(const FieldEntry &entry) const
{
    // The tune is asked with the definition's spelling, not the caller's, so a query in another
    // case still reaches the value.
    return entry.field ? m_tune.fields.find(entry.field->Name) : nullptr;
}

double TuneLookup::value(const QString &name, int index) const
{
    const FieldEntry entry = find(name);
    const TuneValue *value = tuneValue(entry);
    if (!value)
        return 0.0;
    switch (entry.field->Type) {
    case ini::IniFieldKind::Scalar:
        return value->scalarValue.value_or(0.0);
    case ini::IniFieldKind::Bits:
        return value->bitsRawValue ? double(*value->bitsRawValue) : 0.0;
    case ini::IniFieldKind::Array:
        if (value->arrayValues && index >= 0 && index < value->arrayValues->size())
            return value->arrayValues->at(index);
        return 0.0;
    default:
        return 0.0;
    }
}

QList<double> TuneLookup::values(const QString &name, qsizetype count) const
{
    QList<double> values(std::max<qsizetype>(count, 0), 0.0);
    const FieldEntry entry = find(name);
    const TuneValue *value = tuneValue(entry);
    if (!value || values.isEmpty())
        return values;
    switch (entry.field->Type) {
    case ini::IniFieldKind::Scalar:
    case ini::IniFieldKind::Bits:
        values.fill(this->value(name, 0));
        break;
    case ini::IniFieldKind::Array:
        // With 3 stored elements and a count of 5, the last two places keep the zeros filled in
        // above; elements beyond the count are dropped.
        if (value->arrayValues)
            std::copy_n(value->arrayValues->cbegin(), std::min(values.size(), value->arrayValues->size()),
                        values.begin());
        break;
    default:
        break;
    }
    return values;
}

QString TuneLookup::displayText(const QString &name, int index) const
{
    const FieldEntry entry = find(name);
    if (!entry.field)
        return {};
    if (const TuneValue *value = tuneValue(entry)) {
        if (value->enumValue && !value->enumValue->isEmpty())
            return *value->enumValue;
        return value->stringValue.value_or(QString());
    }
    // Reached only when the tune holds nothing for the field. value then gives 0.0, so the label
    // of option 0 is returned if there is one.
    if (entry.field->Type == ini::IniFieldKind::Bits && !entry.field->BitValues.empty()) {
        const int raw = int(this->value(name, index));
        for (const ini::IniBitLabel &option : entry.field->BitValues) {
            if (option.OptionValue == raw)
                return option.OptionText;
        }
    }
    return {};
}

QString TuneLookup::bitStringValue(const QString &list, const QString &source) const
{
    // Page 0 is searched directly, since the index may hold a field of the same name from another
    // page.
    const ini::IniPage *pseudoPage = m_definition.Pages.find(0);
    const ini::IniField *listField = nullptr;
    if (pseudoPage) {
        for (const ini::IniField &field : pseudoPage->Fields) {
            if (field.Name.compare(list, Qt::CaseInsensitive) == 0) {
                listField = &field;
                break;
            }
        }
    }
    // Without a usable list or a known source, the result is the list's name as the caller wrote
    // it; the same happens below when no option has the source's number.
    if (!listField || listField->BitValues.empty() || !find(source).field)
        return list;
    const int n = toInt(value(source, 0));
    for (const ini::IniBitLabel &option : listField->BitValues) {
        if (option.OptionValue == n)
            return option.OptionText;
    }
    return list;
}

QString TuneLookup::evaluateText(const QString &text) const
{
    if (text.isEmpty())
        return text;
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}'))
        return text;
    const QString inner = trimmed.mid(1, trimmed.size() - 2).trimmed();
    const TextPatterns &p = patterns();

    if (const auto match = p.stringValue.match(inner); match.hasMatch())
        return match.captured(1);
    if (const auto match = p.bitStringValue.match(inner); match.hasMatch())
        return bitStringValue(match.captured(1), match.captured(2));
    // With a field f at 1, { f ? "On" : "Off" } gives On; at 0 it gives Off. NaN fails this
    // comparison and the negated one below, so either form then yields its second text.
    if (const auto match = p.choice.match(inner); match.hasMatch())
        return std::fabs(value(match.captured(1), 0)) > kSmallestPositive ? match.captured(2) : match.captured(3);
    if (const auto match = p.negatedChoice.match(inner); match.hasMatch())
        return std::fabs(value(match.captured(1), 0)) < kSmallestPositive ? match.captured(2) : match.captured(3);
    return text;
}

} // namespace vl::tune
