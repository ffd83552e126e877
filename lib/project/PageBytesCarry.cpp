#include "project/PageBytesCarry.h"

#include "base/Sha256.h"
#include "tune/ScaleReaders.h"
#include "tune/StorageType.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace vl::project {
namespace {

// Each page image of next at the size next declares: bytes the previous
// parse had beyond it are cut, a longer or new page is filled with zeros.
tune::PageImages imagesSizedFor(const tune::PageImages &images, const ini::IniFile &next)
{
    tune::PageImages sized;
    for (const auto &[number, page] : next.Pages) {
        const int size = tune::declaredPageSize(next, page);
        if (size <= 0)
            continue;
        QByteArray image = images.value(number);
        image.resize(size, '\0');
        sized.insert(number, image);
    }
    return sized;
}

QHash<QString, const ini::IniField *> pcVariablesOf(const ini::IniFile &definition)
{
    QHash<QString, const ini::IniField *> found;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable && !found.contains(field.Name))
                found.insert(field.Name, &field);
        }
    }
    return found;
}

bool sameStorage(const ini::IniField &a, const ini::IniField &b)
{
    return a.Type == b.Type && tune::storageTypeOf(a.DataType) == tune::storageTypeOf(b.DataType)
           && a.Shape == b.Shape && (a.Type != ini::IniFieldKind::Bits || (a.BitStart == b.BitStart && a.BitEnd == b.BitEnd));
}

// A scale and translate that turn a number into a raw number and back.
bool usableScaling(double scale, double translate)
{
    return scale != 0 && std::isfinite(scale) && std::isfinite(translate);
}

// The raw numbers of a PC variable's value (one for a scalar), as the
// variable keeps them: the step of its type, never the type's range;
// empty when the value holds none the field's kind uses.
std::optional<QList<double>> rawNumbers(const tune::TuneValue &value, const ini::IniField &field, double scale,
                                        double translate)
{
    const tune::StorageType type = tune::storageTypeOf(field.DataType);
    const auto raw = [&](double number) { return tune::pcVariableRaw(type, number / scale - translate); };
    if (field.Type == ini::IniFieldKind::Scalar && value.scalarValue)
        return QList<double>{raw(*value.scalarValue)};
    if (field.Type == ini::IniFieldKind::Array && value.arrayValues) {
        QList<double> raws = *value.arrayValues;
        for (double &number : raws)
            number = raw(number);
        return raws;
    }
    return std::nullopt;
}

void setFromRaw(tune::TuneValue &value, const ini::IniField &field, const QList<double> &raws, double scale,
                double translate)
{
    const auto number = [&](double raw) { return tune::rawReading(raw, scale, translate); };
    if (field.Type == ini::IniFieldKind::Scalar) {
        value.scalarValue = number(raws.value(0));
        return;
    }
    QList<double> values = raws;
    for (double &element : values)
        element = number(element);
    value.arrayValues = std::move(values);
}

// A bits PC variable keeps its raw number and reads its label anew.
tune::TuneValue relabelled(tune::TuneValue value, const ini::IniField &field)
{
    value.enumValue.reset();
    for (const ini::IniBitLabel &option : field.BitValues) {
        if (value.bitsRawValue && option.OptionValue == *value.bitsRawValue) {
            value.enumValue = option.OptionText;
            break;
        }
    }
    return value;
}

struct KeptPcVariable {
    const ini::IniField *field;
    QList<double> raws;
    tune::TuneValue held; // the value as it was, kept where the new scale gives no number
};

bool sameFieldLayout(const ini::IniField &a, const ini::IniField &b)
{
    return a.Name == b.Name && a.IsPcVariable == b.IsPcVariable && a.Offset == b.Offset && sameStorage(a, b);
}

} // namespace

bool samePageLayout(const ini::IniFile &previous, const ini::IniFile &next)
{
    if (previous.Pages.size() != next.Pages.size())
        return false;
    for (const auto &[number, page] : next.Pages) {
        const ini::IniPage *before = previous.Pages.find(number);
        if (!before || tune::declaredPageSize(previous, *before) != tune::declaredPageSize(next, page)
            || before->Fields.size() != page.Fields.size())
            return false;
        for (size_t i = 0; i < page.Fields.size(); ++i) {
            if (!sameFieldLayout(before->Fields[i], page.Fields[i]))
                return false;
        }
    }
    return true;
}

// The layout's text, a line a page and a field, is hashed as it is made:
// the numbers are written straight into one buffer, which is handed to the
// hash a piece at a time.
QString pageLayoutFingerprint(const ini::IniFile &definition)
{
    Sha256 digest;
    QByteArray line;
    const auto number = [&line](qint64 value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        line.append(digits, qsizetype(end - digits));
    };
    const auto endLine = [&] {
        line.append('\n');
        if (line.size() >= 16384) {
            digest.add(line);
            line.clear();
        }
    };
    number(qint64(definition.Pages.size()));
    endLine();
    for (const auto &[pageNumber, page] : definition.Pages) {
        line.append("page ");
        number(pageNumber);
        line.append(' ');
        number(tune::declaredPageSize(definition, page));
        line.append(' ');
        number(qint64(page.Fields.size()));
        endLine();
        for (const ini::IniField &field : page.Fields) {
            line.append(field.Name.toUtf8());
            line.append(field.IsPcVariable ? " 1 " : " 0 ");
            number(field.Offset);
            line.append(' ');
            number(int(field.Type));
            line.append(' ');
            number(int(tune::storageTypeOf(field.DataType)));
            line.append(' ');
            for (const auto dimension : field.Shape) {
                number(dimension);
                line.append('x');
            }
            if (field.Type == ini::IniFieldKind::Bits) {
                line.append(' ');
                number(field.BitStart);
                line.append(':');
                number(field.BitEnd);
            }
            endLine();
        }
    }
    digest.add(line);
    return QString::fromLatin1(digest.result().toHex().left(32));
}

tune::Tune carryTuneByPageBytes(const tune::Tune &tune, const tune::PageImages &images,
                                const ini::IniFile &previous, const ini::IniFile &next,
                                const tune::TuneCodec &codec, const FieldDefault &defaultOf)
{
    tune::Tune result = tune;
    result.signature = next.Signature;
    result.nPages = next.NPages;
    const tune::PageImages sized = imagesSizedFor(images, next);
    // The bytes stay held as they are, those no field of next covers too.
    result.pages = sized;
    const QHash<QString, const ini::IniField *> previousPc = pcVariablesOf(previous);
    const bool bigEndian = tune::isBigEndian(next);

    std::vector<KeptPcVariable> kept;
    std::vector<std::pair<const ini::IniField *, const QByteArray *>> scaledByExpression;
    for (const auto &[number, page] : next.Pages) {
        const auto image = sized.constFind(number);
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable) {
                const ini::IniField *before = previousPc.value(field.Name);
                const tune::TuneValue *held = tune.fields.find(field.Name);
                if (!before || !held || !sameStorage(*before, field)) {
                    result.fields.insertOrAssign(field.Name, defaultOf(field));
                    continue;
                }
                tune::TuneValue value = *held;
                value.units = field.Units;
                value.digits = field.Digits;
                if (field.Type == ini::IniFieldKind::Bits || field.Type == ini::IniFieldKind::String) {
                    result.fields.insertOrAssign(field.Name, relabelled(std::move(value), field));
                    continue;
                }
                const auto [scale, translate] = codec.scalingOf(*before, tune, previous);
                // Where the earlier scale gives no number (a ratio over a
                // setting still 0) the raw number cannot be told: the
                // variable keeps the numbers it holds, never its default.
                if (!usableScaling(scale, translate) || tune::scaleRefusal(*before, tune, previous)) {
                    result.fields.insertOrAssign(field.Name, std::move(value));
                    continue;
                }
                const std::optional<QList<double>> raws = rawNumbers(*held, *before, scale, translate);
                if (!raws) {
                    result.fields.insertOrAssign(field.Name, defaultOf(field));
                    continue;
                }
                tune::TuneValue asHeld = value;
                setFromRaw(value, field, *raws, field.Scale, field.Translate);
                result.fields.insertOrAssign(field.Name, std::move(value));
                kept.push_back({&field, *raws, std::move(asHeld)});
                continue;
            }
            if (image == sized.constEnd())
                continue;
            if (std::optional<tune::TuneValue> decoded = codec.decodeFieldValue(*image, field, bigEndian))
                result.fields.insertOrAssign(field.Name, std::move(*decoded));
            if (field.ScaleExpression || field.TranslateExpression)
                scaledByExpression.emplace_back(&field, &*image);
        }
    }

    // Scales given as expressions read the values just carried over.
    for (const KeptPcVariable &variable : kept) {
        const ini::IniField &field = *variable.field;
        if (!field.ScaleExpression && !field.TranslateExpression)
            continue;
        const auto [scale, translate] = codec.scalingOf(field, result, next);
        tune::TuneValue *value = result.fields.find(field.Name);
        if (usableScaling(scale, translate) && !tune::scaleRefusal(field, result, next))
            setFromRaw(*value, field, variable.raws, scale, translate);
        else
            *value = variable.held;
    }
    for (const auto &[field, image] : scaledByExpression) {
        const auto [scale, translate] = codec.scalingOf(*field, result, next);
        if (std::optional<tune::TuneValue> decoded = codec.decodeFieldValue(*image, *field, bigEndian, scale, translate))
            result.fields.insertOrAssign(field->Name, std::move(*decoded));
    }
    return result;
}

} // namespace vl::project
