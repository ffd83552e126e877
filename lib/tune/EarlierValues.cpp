#include "tune/EarlierValues.h"

#include "base/NumberText.h"
#include "tune/TuneCodec.h"

#include <QLatin1StringView>
#include <QSet>

#include <cmath>
#include <limits>

namespace vl::tune {
namespace {

using Scaling = std::pair<double, double>;

double finite(double value)
{
    if (std::isnan(value))
        return 0;
    if (std::isinf(value))
        return value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return value;
}

// The value today's scaling gives the raw number an earlier value stored.
double rescaled(const TuneCodec &codec, const ini::IniField &field, double value, Scaling earlier, Scaling now)
{
    const double raw = codec.storedRawOf(field, value, earlier.first, earlier.second);
    return finite((raw + now.second) * now.first);
}

// Calls visit(field, earlier, now) for every field of the pages whose
// earlier scaling on the tune differs from today's.
template <typename Visit>
void forEachRescaledField(const ini::IniFile &definition, const Tune &tune, Visit visit)
{
    const TuneCodec codec;
    QSet<QString> seen; // a name declared on two pages holds one value
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable || !(field.ScaleExpression || field.TranslateExpression))
                continue;
            if (field.Type != ini::IniFieldKind::Scalar && field.Type != ini::IniFieldKind::Array)
                continue;
            const Scaling earlier = codec.earlierScalingOf(field, tune, definition);
            const Scaling now = codec.scalingOf(field, tune, definition);
            if (earlier != now && !seen.contains(field.Name)) {
                seen.insert(field.Name);
                visit(field, earlier, now);
            }
        }
    }
}

// The numbers a scale expression can read from an MSQ document: scalars
// and bits values (an option label as its value).
Tune evaluationTune(const MsqDocument &document, const ini::IniFile &definition)
{
    Tune tune;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            const MsqConstant *constant = document.fields.find(field.Name);
            if (field.IsPcVariable || !constant || constant->isArray)
                continue;
            TuneValue value;
            if (field.Type == ini::IniFieldKind::Scalar && constant->isNumeric) {
                value.scalarValue = constant->numericValue;
            } else if (field.Type == ini::IniFieldKind::Bits) {
                if (constant->isNumeric)
                    value.bitsRawValue = int(std::round(constant->numericValue));
                for (const ini::IniBitLabel &option : field.BitValues) {
                    if (!constant->isNumeric && option.OptionText == constant->stringValue) {
                        value.bitsRawValue = option.OptionValue;
                        break;
                    }
                }
            }
            if (value.scalarValue || value.bitsRawValue)
                tune.fields.insertOrAssign(field.Name, value);
        }
    }
    return tune;
}

} // namespace

void adoptEarlierValueForm(Tune &tune, const ini::IniFile &definition)
{
    const TuneCodec codec;
    const Tune asRead = tune;
    forEachRescaledField(definition, asRead, [&](const ini::IniField &field, Scaling earlier, Scaling now) {
        TuneValue *value = tune.fields.find(field.Name);
        if (!value)
            return;
        if (value->scalarValue)
            value->scalarValue = rescaled(codec, field, *value->scalarValue, earlier, now);
        if (value->arrayValues) {
            for (double &element : *value->arrayValues)
                element = rescaled(codec, field, element, earlier, now);
        }
    });
}

bool isEarlierOwnMsq(const MsqDocument &document)
{
    return document.valueForm <= 0 && document.author.startsWith(QLatin1StringView("Velmora"));
}

void adoptEarlierValueForm(MsqDocument &document, const ini::IniFile &definition)
{
    if (!isEarlierOwnMsq(document))
        return;
    const TuneCodec codec;
    const Tune asRead = evaluationTune(document, definition);
    forEachRescaledField(definition, asRead, [&](const ini::IniField &field, Scaling earlier, Scaling now) {
        MsqConstant *constant = document.fields.find(field.Name);
        if (!constant)
            return;
        if (constant->arrayValues) {
            for (double &element : *constant->arrayValues)
                element = rescaled(codec, field, element, earlier, now);
        } else if (!constant->isArray && constant->isNumeric) {
            constant->numericValue = rescaled(codec, field, constant->numericValue, earlier, now);
            constant->stringValue = QString::fromLatin1(json::formatNumber(constant->numericValue));
        }
    });
    document.valueForm = kValueForm;
}

MsqDocument readMsqFile(const QString &path, const ini::IniFile &definition)
{
    MsqDocument document = readMsqFile(path);
    adoptEarlierValueForm(document, definition);
    return document;
}

} // namespace vl::tune
