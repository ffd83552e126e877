#include "project/PageBytesCarry.h"

#include "base/Sha256.h"
#include "tune/ScaleReaders.h"
#include "tune/StorageType.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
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
// each line is written straight into one buffer, which is handed to the
// hash whenever it is nearly full.
namespace {

class LayoutText
{
public:
    explicit LayoutText(Sha256 &digest) : m_digest(digest) {}

    // Room for a line of at most `most` bytes.
    void room(qsizetype most)
    {
        if (m_used + most > qsizetype(m_buffer.size()))
            flush();
        if (most > qsizetype(m_buffer.size()))
            m_buffer.resize(size_t(most));
    }
    void put(char c) { m_buffer[size_t(m_used++)] = c; }
    void put(std::string_view text)
    {
        std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
        m_used += qsizetype(text.size());
    }
    void number(qint64 value)
    {
        char *at = m_buffer.data() + m_used;
        m_used = std::to_chars(at, at + 24, value).ptr - m_buffer.data();
    }
    // A name in UTF-8: at most three bytes a UTF-16 unit.
    void name(const QString &text)
    {
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
        const qsizetype size = text.size();
        if (std::all_of(units, units + size, [](char16_t unit) { return unit < 0x80; })) {
            char *at = m_buffer.data() + m_used;
            for (qsizetype i = 0; i < size; ++i)
                at[i] = char(units[i]);
            m_used += size;
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        put(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    void flush()
    {
        m_digest.add(QByteArrayView(m_buffer.data(), m_used));
        m_used = 0;
    }

private:
    Sha256 &m_digest;
    std::vector<char> m_buffer = std::vector<char>(32768);
    qsizetype m_used = 0;
};

// Most bytes of a field's line besides its name: flags, offset, kinds,
// dimensions and bits, each number at most 21 characters.
constexpr qsizetype kMostOfFieldLine = 64;
constexpr qsizetype kMostOfNumber = 24;

} // namespace

QString pageLayoutFingerprint(const ini::IniFile &definition)
{
    Sha256 digest;
    LayoutText text(digest);
    text.room(kMostOfNumber + 1);
    text.number(qint64(definition.Pages.size()));
    text.put('\n');
    for (const auto &[pageNumber, page] : definition.Pages) {
        text.room(5 + 3 * kMostOfNumber + 3);
        text.put("page ");
        text.number(pageNumber);
        text.put(' ');
        text.number(tune::declaredPageSize(definition, page));
        text.put(' ');
        text.number(qint64(page.Fields.size()));
        text.put('\n');
        for (const ini::IniField &field : page.Fields) {
            text.room(3 * field.Name.size() + kMostOfFieldLine + 5 * kMostOfNumber
                      + qsizetype(field.Shape.size()) * (kMostOfNumber + 1));
            text.name(field.Name);
            text.put(field.IsPcVariable ? " 1 " : " 0 ");
            text.number(field.Offset);
            text.put(' ');
            text.number(int(field.Type));
            text.put(' ');
            text.number(int(tune::storageTypeOf(field.DataType)));
            text.put(' ');
            for (const auto dimension : field.Shape) {
                text.number(dimension);
                text.put('x');
            }
            if (field.Type == ini::IniFieldKind::Bits) {
                text.put(' ');
                text.number(field.BitStart);
                text.put(':');
                text.number(field.BitEnd);
            }
            text.put('\n');
        }
    }
    text.flush();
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
