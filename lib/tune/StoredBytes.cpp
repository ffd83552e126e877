#include "tune/StoredBytes.h"

#include "tune/StorageType.h"
#include "tune/StoredNumber.h"
#include "tune/TuneCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace vl::tune {
namespace {

// Numbers of a field without bytes count as equal this close.
constexpr double kNumberTolerance = 0.0001;

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

bool numbersDiffer(double a, double b)
{
    return std::fabs(finiteOrZero(a) - finiteOrZero(b)) > kNumberTolerance;
}

bool hasBytes(const ini::IniField &field)
{
    return field.Type == ini::IniFieldKind::String || storageTypeOf(field.DataType) != StorageType::Other;
}

// A numeric PC variable is never written to the ECU: its numbers are
// compared at the step of its type, without the type's range, so a U08
// one holding 511 differs from one holding 255.
bool isPcNumber(const ini::IniField &field)
{
    return field.IsPcVariable && (field.Type == ini::IniFieldKind::Scalar || field.Type == ini::IniFieldKind::Array);
}

class PcNumbers
{
public:
    PcNumbers(const ini::IniField &field, const StoredSide &side, const ini::IniFile &definition) : m_field(field)
    {
        std::tie(m_scale, m_translate) = side.scaling ? *side.scaling : TuneCodec().scalingOf(field, side.tune, definition);
    }
    // The number as the variable keeps it; not a number and the infinities
    // as they are.
    double kept(double value) const
    {
        return std::isfinite(value) ? storedNumber(m_field, value, m_scale, m_translate).value : value;
    }

private:
    const ini::IniField &m_field;
    double m_scale = 1;
    double m_translate = 0;
};

bool pcNumbersDiffer(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) != std::isnan(y);
    return x != y;
}

// One side's scale and translate and the byte order, fixed for its
// elements; its bytes are the codec's own, as a write stores them.
class SideEncoder
{
public:
    SideEncoder(const ini::IniField &field, const StoredSide &side, const ini::IniFile &definition)
        : m_field(field)
        , m_type(storageTypeOf(field.DataType))
        , m_bigEndian(isBigEndian(definition))
    {
        std::tie(m_scale, m_translate) = side.scaling ? *side.scaling : m_codec.scalingOf(field, side.tune, definition);
        // One number's bytes are written into one buffer, zeroed for each,
        // as a write of the number alone would find them: a scalar of the
        // field's storage type at its start.
        m_element.Type = ini::IniFieldKind::Scalar;
        m_element.DataType = field.DataType;
        m_element.Offset = 0;
        if (m_type != StorageType::Other)
            m_bytes = QByteArray(storageBytes(m_type), '\0');
    }

    // The bytes one number (a scalar, or one element of an array) takes,
    // read as one unsigned number; empty when the field's type has none.
    // Not a number written over bytes that hold not a number keeps them,
    // whichever NaN either is: every NaN stores as one.
    std::optional<quint64> number(double value) const
    {
        if (m_bytes.isEmpty())
            return std::nullopt;
        if (std::isnan(value))
            value = std::numeric_limits<double>::quiet_NaN();
        m_bytes.fill('\0');
        TuneValue scalar;
        scalar.scalarValue = value;
        m_codec.encodeFieldValue(m_bytes, m_element, scalar, m_bigEndian, m_scale, m_translate);
        return readUnsigned(m_bytes.constData(), int(m_bytes.size()), false);
    }

    // The bytes a whole value takes.
    QByteArray value(const TuneValue &value) const
    {
        return m_codec.fieldBytes(m_field, value, m_bigEndian, m_scale, m_translate);
    }

private:
    TuneCodec m_codec;
    const ini::IniField &m_field;
    ini::IniField m_element;
    StorageType m_type = StorageType::Other;
    bool m_bigEndian = false;
    double m_scale = 1;
    double m_translate = 0;
    mutable QByteArray m_bytes;
};

bool scalarsDiffer(const ini::IniField &field, const StoredSide &a, const StoredSide &b,
                   const ini::IniFile &definition)
{
    const double x = a.value.scalarValue.value_or(0.0);
    const double y = b.value.scalarValue.value_or(0.0);
    if (!hasBytes(field))
        return numbersDiffer(x, y);
    if (isPcNumber(field))
        return pcNumbersDiffer(PcNumbers(field, a, definition).kept(x), PcNumbers(field, b, definition).kept(y));
    return SideEncoder(field, a, definition).number(x) != SideEncoder(field, b, definition).number(y);
}

bool bitsDiffer(const ini::IniField &field, const StoredSide &a, const StoredSide &b, const ini::IniFile &definition)
{
    return SideEncoder(field, a, definition).value(a.value) != SideEncoder(field, b, definition).value(b.value);
}

bool textsDiffer(const ini::IniField &field, const StoredSide &a, const StoredSide &b, const ini::IniFile &definition)
{
    TuneValue x = a.value;
    TuneValue y = b.value;
    if (x.stringValue)
        x.stringValue = comparedText(*x.stringValue);
    if (y.stringValue)
        y.stringValue = comparedText(*y.stringValue);
    // Past both texts every byte is zero on either side: the field is cut
    // to the bytes either text reaches.
    const qsizetype longest = std::max(x.stringValue.value_or(QString()).size(), y.stringValue.value_or(QString()).size());
    const qsizetype size = std::min<qsizetype>(stringFieldBytes(field), longest + 1);
    if (size < 1)
        return false;
    ini::IniField reached = field;
    reached.Shape = {qint32(size)};
    return SideEncoder(reached, a, definition).value(x) != SideEncoder(reached, b, definition).value(y);
}

} // namespace

QString comparedText(const QString &text)
{
    QString compared = text;
    compared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return compared;
}

QString msqCarriedText(const QString &text)
{
    // Tab, line ends and U+0020 … U+D7FF, U+E000 … U+FFFD, as the writer
    // filters a text; every line end read back as LF.
    QString carried;
    carried.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD))
            carried.append(c);
    }
    carried.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    carried.replace(u'\r', u'\n');
    return carried;
}

bool sameContent(const TuneValue &a, const TuneValue &b)
{
    const auto sameNumber = [](const std::optional<double> &x, const std::optional<double> &y) {
        return x.has_value() == y.has_value() && (!x || std::bit_cast<quint64>(*x) == std::bit_cast<quint64>(*y));
    };
    if (!sameNumber(a.scalarValue, b.scalarValue) || a.stringValue != b.stringValue || a.enumValue != b.enumValue
        || a.bitsRawValue != b.bitsRawValue || a.arrayValues.has_value() != b.arrayValues.has_value())
        return false;
    if (!a.arrayValues)
        return true;
    if (a.arrayValues->size() != b.arrayValues->size())
        return false;
    for (qsizetype i = 0; i < a.arrayValues->size(); ++i) {
        if (!sameNumber((*a.arrayValues)[i], (*b.arrayValues)[i]))
            return false;
    }
    return true;
}

int storedBits(const ini::IniField &field, double value)
{
    if (!std::isfinite(value))
        return 0;
    const int n = field.BitEnd - field.BitStart;
    const int width = n + 1 > 0 ? n + 1 : 1;
    const double top = n >= 30 ? double(std::numeric_limits<int>::max()) : std::ldexp(1.0, width) - 1;
    return int(std::min(std::max(roundHalfEven(value), 0.0), top));
}

std::vector<bool> differingElements(const ini::IniField &field, const StoredSide &a, const StoredSide &b,
                                    const ini::IniFile &definition)
{
    if (!a.value.arrayValues || !b.value.arrayValues)
        return {};
    const QList<double> &x = *a.value.arrayValues;
    const QList<double> &y = *b.value.arrayValues;
    // Elements past the field's own are never written.
    qsizetype count = std::min(x.size(), y.size());
    if (const std::optional<qint64> declared = arrayElementCount(field))
        count = std::min<qsizetype>(count, *declared);
    std::vector<bool> differing(size_t(count), false);
    if (!hasBytes(field)) {
        for (qsizetype i = 0; i < count; ++i)
            differing[size_t(i)] = numbersDiffer(x[i], y[i]);
        return differing;
    }
    if (isPcNumber(field)) {
        const PcNumbers first(field, a, definition);
        const PcNumbers second(field, b, definition);
        for (qsizetype i = 0; i < count; ++i)
            differing[size_t(i)] = pcNumbersDiffer(first.kept(x[i]), second.kept(y[i]));
        return differing;
    }
    const SideEncoder first(field, a, definition);
    const SideEncoder second(field, b, definition);
    for (qsizetype i = 0; i < count; ++i)
        differing[size_t(i)] = first.number(x[i]) != second.number(y[i]);
    return differing;
}

bool storesDifferently(const ini::IniField &field, const StoredSide &sideA, const StoredSide &sideB,
                       const ini::IniFile &definition)
{
    // Each side's scale is worked out once; the same numbers under the same
    // scale store the same bytes.
    const TuneCodec codec;
    const StoredSide a{sideA.value, sideA.tune,
                       sideA.scaling ? *sideA.scaling : codec.scalingOf(field, sideA.tune, definition)};
    const StoredSide b{sideB.value, sideB.tune,
                       sideB.scaling ? *sideB.scaling : codec.scalingOf(field, sideB.tune, definition)};
    if (*a.scaling == *b.scaling && sameContent(a.value, b.value))
        return false;
    switch (field.Type) {
    case ini::IniFieldKind::Scalar:
        return scalarsDiffer(field, a, b, definition);
    case ini::IniFieldKind::Bits:
        return bitsDiffer(field, a, b, definition);
    case ini::IniFieldKind::String:
        return textsDiffer(field, a, b, definition);
    case ini::IniFieldKind::Array: {
        if (a.value.arrayValues.has_value() != b.value.arrayValues.has_value())
            return true;
        if (!a.value.arrayValues)
            return false;
        if (a.value.arrayValues->size() != b.value.arrayValues->size())
            return true;
        const std::vector<bool> differing = differingElements(field, a, b, definition);
        return std::find(differing.begin(), differing.end(), true) != differing.end();
    }
    }
    return false;
}

} // namespace vl::tune
