/*
 * Converts numbers stored under an earlier reading of scale and translate expressions into the
 * values that today's scaling gives the same raw numbers. The Tune conversion visits only fields
 * whose two scalings differ; the MsqDocument one goes through its scalar and array fields whatever
 * their scaling, because a held tune's value may also replace a number. Both evaluate scalings on
 * a copy taken before the first write. A document is converted only if isEarlierOwnMsq accepts it,
 * and whatever valueFormProblem reports fails that test. Each conversion is meant to run once on
 * freshly read values, since a second pass would rescale converted numbers.
 */
#include "tune/EarlierValues.h"

#include "base/NumberText.h"
#include "tune/MsqWriter.h"
#include "tune/TuneCodec.h"

#include <QLatin1StringView>
#include <QSet>

#include <cmath>
#include <limits>

namespace vl::tune {
namespace {

using Scaling = std::pair<double, double>;

// Keeps a result finite: NaN becomes 0, and an overflow to infinity becomes the largest double of
// the same sign.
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
    // Goes from value to raw with the earlier pair and from raw to value with today's, each pair
    // being scale, then translate. A value of 50 stored with (1, 0) is raw 50, which (0.1, 0)
    // turns into 5.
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
            // The two readings can differ only where an expression has to be evaluated.
            if (field.IsPcVariable || !(field.ScaleExpression || field.TranslateExpression))
                continue;
            if (field.Type != ini::IniFieldKind::Scalar && field.Type != ini::IniFieldKind::Array)
                continue;
            const Scaling earlier = codec.earlierScalingOf(field, tune, definition);
            const Scaling now = codec.scalingOf(field, tune, definition);
            // Only a declaration whose scalings differ claims the name, so an equal one on an
            // earlier page does not hide it. A second visit would convert twice: 50 to 5, then 5
            // to 0.5.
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
                // The label must match exactly and the first match wins. A text that matches no
                // option leaves the value empty, and the field then stays out of the tune.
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
    // The callback writes into tune while the scalings of later fields are still to be evaluated.
    // Without this copy, a scale such as 0.1 / stoich would depend on whether stoich had been
    // converted before it.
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
    // The authors the earlier builds wrote: the program's exports and
    // restore points, and the command-line tool's golden dump.
    const bool ownAuthor = document.author == QLatin1StringView("Velmora")
                           || document.author == QLatin1StringView("Velmora GOLDEN");
    // A document with no versionInfo at all passes too. The presence of a valueForm text is enough
    // to rule a document out, whatever the text says.
    return ownAuthor && !document.valueFormText && document.versionInfoCount <= 1
           && document.valueFormElsewhere.isEmpty();
}

QString valueFormProblem(const MsqDocument &document)
{
    QStringList problems;
    // A missing attribute is no problem; one that is present must have been read as exactly
    // today's form, and the message quotes the file's own text.
    if (document.valueFormText && document.valueForm != kValueForm)
        problems.append(QStringLiteral("valueForm \"%1\" is not a value form of this version")
                            .arg(*document.valueFormText));
    if (document.versionInfoCount > 1)
        problems.append(QStringLiteral("the file holds %1 versionInfo elements").arg(document.versionInfoCount));
    for (const QString &element : document.valueFormElsewhere)
        problems.append(QStringLiteral("a valueForm stands on %1").arg(element));
    if (problems.isEmpty())
        return {};
    return QStringLiteral("Value form marker not understood (%1); values read as written")
        .arg(problems.join(QStringLiteral("; ")));
}

namespace {

// The value a tune holds for an element, when the program's earlier writer
// would have written it as the file's number: the held value, so that a
// number the earlier text cut to its digits changes nothing.
std::optional<double> heldForText(const TuneCodec &codec, const ini::IniField &field, double held, double number,
                                  Scaling earlier, Scaling now)
{
    if (!std::isfinite(held))
        return std::nullopt;
    // A held 5 under today's (0.1, 0) is raw 50, which the earlier (1, 0) would have written as
    // 50. If the file says 50, the held 5 is returned unchanged.
    const double raw = codec.storedRawOf(field, held, now.first, now.second);
    const double written = (raw + earlier.second) * earlier.first;
    double back = 0;
    // Writing the number as text and parsing it again cuts its digits as the file's were cut, so
    // the comparison can be exact and needs no tolerance.
    if (!parseDouble(QString::fromLatin1(earlierMsqNumberText(field, written)), back) || back != number)
        return std::nullopt;
    return held;
}

bool sameUnits(const MsqConstant &constant, const TuneValue &held)
{
    // A constant without units matches whatever units are held, but a held value without units
    // matches only a constant that has none either.
    return constant.units.trimmed().isEmpty() || constant.units.trimmed() == held.units.value_or(QString()).trimmed();
}

// Each number of the constant: the held value where the earlier writer
// would have written that, else today's value of its earlier bytes.
void adoptConstant(MsqConstant &constant, const ini::IniField &field, const TuneValue *held, const Tune &heldTune,
                   Scaling fileEarlier, Scaling fileNow, const ini::IniFile &definition)
{
    const TuneCodec codec;
    const bool comparable = held && sameUnits(constant, *held);
    // These scalings are evaluated on the held tune, the file's on the document, since a setting
    // the expression reads can differ between the two. The empty defaults are never used, as adopt
    // then gets no held value.
    const Scaling heldEarlier = comparable ? codec.earlierScalingOf(field, heldTune, definition) : Scaling{};
    const Scaling heldNow = comparable ? codec.scalingOf(field, heldTune, definition) : Scaling{};
    const auto adopt = [&](double number, std::optional<double> heldValue) {
        if (heldValue) {
            if (const std::optional<double> kept = heldForText(codec, field, *heldValue, number, heldEarlier, heldNow))
                return *kept;
        }
        // With equal scalings the number is returned as read, because a trip through raw and back
        // need not give the same double.
        return fileEarlier == fileNow ? number : rescaled(codec, field, number, fileEarlier, fileNow);
    };
    if (constant.arrayValues) {
        const QList<double> heldValues = comparable ? held->arrayValues.value_or(QList<double>()) : QList<double>();
        QList<double> &numbers = *constant.arrayValues;
        // Elements are paired by index; those past the end of a shorter held array are converted
        // from the file's number alone.
        for (qsizetype i = 0; i < numbers.size(); ++i)
            numbers[i] = adopt(numbers[i], i < heldValues.size() ? std::optional<double>(heldValues[i]) : std::nullopt);
    } else if (!constant.isArray && constant.isNumeric) {
        const double before = constant.numericValue;
        constant.numericValue = adopt(before, comparable ? held->scalarValue : std::nullopt);
        // The text is rewritten only when the number changed, so an untouched constant keeps the
        // file's own spelling.
        if (constant.numericValue != before)
            constant.stringValue = QString::fromLatin1(json::formatNumber(constant.numericValue));
    }
}

} // namespace

void adoptEarlierValueForm(MsqDocument &document, const ini::IniFile &definition, const Tune *held)
{
    document.valueFormProblem = valueFormProblem(document);
    if (!isEarlierOwnMsq(document))
        return;
    document.readAsEarlier = true;
    const TuneCodec codec;
    const Tune asRead = evaluationTune(document, definition);
    const Tune noTune;
    QSet<QString> seen;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable || seen.contains(field.Name))
                continue;
            // Fields with a fixed scale are not skipped here, unlike in forEachRescaledField: the
            // earlier text may have cut their digits too, and the held tune can restore them.
            if (field.Type != ini::IniFieldKind::Scalar && field.Type != ini::IniFieldKind::Array)
                continue;
            MsqConstant *constant = document.fields.find(field.Name);
            if (!constant)
                continue;
            // The first declaration that finds its constant settles the name, so another page
            // cannot convert the converted number again.
            seen.insert(field.Name);
            const Scaling earlier = codec.earlierScalingOf(field, asRead, definition);
            const Scaling now = codec.scalingOf(field, asRead, definition);
            // The field is listed because its scalings differ, even if held values then replace
            // its numbers.
            if (earlier != now)
                document.earlierFields.append(field.Name);
            // noTune only fills the reference parameter: without a held value adoptConstant
            // evaluates nothing on it.
            adoptConstant(*constant, field, held ? held->fields.find(field.Name) : nullptr, held ? *held : noTune,
                          earlier, now, definition);
        }
    }
    // Reached only after a conversion; documents turned away above keep the valueForm they were
    // read with.
    document.valueForm = kValueForm;
}

MsqDocument readMsqFile(const QString &path, const ini::IniFile &definition, const Tune *held)
{
    MsqDocument document = readMsqFile(path);
    adoptEarlierValueForm(document, definition, held);
    return document;
}

} // namespace vl::tune
