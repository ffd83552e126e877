#include "tune/MsqWriter.h"

#include "base/NumberText.h"
#include "tune/FixedText.h"
#include "tune/EarlierValues.h"
#include "tune/MsqFormat.h"
#include "tune/StorageType.h"
#include "tune/TuneCodec.h"
#include "tune/TuneLookup.h"

#include <QLatin1StringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace vl::tune {
namespace {

constexpr char kLineEnd[] = "\r\n";

// Code point at i, combining a surrogate pair; width is set to 1 or 2.
char32_t codePointAt(QStringView text, qsizetype i, int &width)
{
    const QChar c = text.at(i);
    width = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    return c.unicode();
}

// A code point that XML 1.0 can carry at all.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// One byte for code points up to 255, a hexadecimal reference otherwise.
void appendCodePoint(QByteArray &out, char32_t c)
{
    if (c <= 0xFF) {
        out.append(char(c));
        return;
    }
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, quint32(c), 16);
    out.append("&#x");
    for (const char *p = digits; p != result.ptr; ++p)
        out.append(char(*p >= 'a' && *p <= 'f' ? *p - 'a' + 'A' : *p));
    out.append(';');
}

// Attribute text. Characters that XML 1.0 cannot carry in any form (control
// characters other than tab and line ends, unpaired surrogates, U+FFFE and
// U+FFFF) are left out so that the file stays readable.
void appendAttributeText(QByteArray &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        int width = 1;
        const char32_t c = codePointAt(text, i, width);
        i += width;
        switch (c) {
        case U'&': out.append("&amp;"); break;
        case U'<': out.append("&lt;"); break;
        case U'>': out.append("&gt;"); break;
        case U'"': out.append("&quot;"); break;
        case U'\t': out.append("&#x9;"); break;
        case U'\n': out.append("&#xA;"); break;
        case U'\r': out.append("&#xD;"); break;
        default:
            if (isXmlChar(c) && !(c >= 0xD800 && c <= 0xDFFF))
                appendCodePoint(out, c);
        }
    }
}

// Element text: markup characters escaped, every line end written CR LF.
void appendElementText(QByteArray &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        int width = 1;
        const char32_t c = codePointAt(text, i, width);
        i += width;
        switch (c) {
        case U'&': out.append("&amp;"); break;
        case U'<': out.append("&lt;"); break;
        case U'>': out.append("&gt;"); break;
        case U'\n': out.append(kLineEnd); break;
        case U'\r':
            out.append(kLineEnd);
            if (i < text.size() && text.at(i) == u'\n')
                ++i;
            break;
        default:
            appendCodePoint(out, c);
        }
    }
}

// Keeps tab, line ends and U+0020 … U+D7FF, U+E000 … U+FFFD; drops the
// rest, every surrogate included.
QString xmlCharactersOnly(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD))
            result.append(c);
    }
    return result;
}

void appendAttribute(QByteArray &out, const char *name, QStringView value)
{
    out.append(' ');
    out.append(name);
    out.append("=\"");
    appendAttributeText(out, value);
    out.append('"');
}

bool isF32(const ini::IniField &field)
{
    return field.DataType.compare(QLatin1StringView("F32"), Qt::CaseInsensitive) == 0;
}

// Decimals that show a field's value: its digits (at least 1), more when an
// F32 value or the field's scale needs them.
int precisionFor(const ini::IniField &field, double value, int precision)
{
    if (isF32(field)) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, toSingle(value), std::chars_format::fixed);
        const std::string_view text(buffer, size_t(result.ptr - buffer));
        if (const size_t point = text.find('.'); point != std::string_view::npos)
            precision = std::max(precision, int(text.size() - point - 1));
    }
    return precision;
}

// The decimals of a field before its values are seen: its digits (at least
// 1), more when its static scale becomes whole at a power of ten.
int basePrecision(const ini::IniField &field)
{
    int precision = field.Digits > 0 ? field.Digits : 1;
    if (!isF32(field) && !field.ScaleExpression && field.Scale != 0) {
        double power = 1;
        for (int k = 0; k <= 9; ++k, power *= 10) {
            const double v = std::fabs(field.Scale) * power;
            if (std::fabs(v - std::round(v)) < 1e-9 * std::max(v, 1.0)) {
                precision = std::max(precision, k);
                break;
            }
        }
    }
    return precision;
}

// Most decimals a number is written with to read back to its bytes.
constexpr int kMostDecimals = 17;

// True when the value written with the decimals reads back, through the
// write path's rounding and range, to the raw number the value stores.
bool readsBack(const TuneCodec &codec, const ini::IniField &field, double value, int precision,
               std::pair<double, double> scaling)
{
    double back = 0;
    if (!parseDouble(QString::fromLatin1(fixedText(value, precision)), back))
        return false;
    const auto [scale, translate] = scaling;
    return codec.storedRawOf(field, back, scale, translate) == codec.storedRawOf(field, value, scale, translate);
}

// One precision for all values of an integer-stored field: the smallest from
// its base precision up at which every value reads back to its bytes.
int roundTripPrecision(const ini::IniField &field, const QList<double> &values, std::pair<double, double> scaling)
{
    int precision = basePrecision(field);
    const StorageType type = storageTypeOf(field.DataType);
    if (type == StorageType::F32 || type == StorageType::Other || scaling.first == 0
        || !std::isfinite(scaling.first) || !std::isfinite(scaling.second))
        return precision;
    const TuneCodec codec;
    // A value the same as the one before reads back as that one did at the
    // precision that one left (a table's runs of one value).
    std::optional<double> before;
    for (const double value : values) {
        if (!std::isfinite(value) || (before && *before == value))
            continue;
        while (precision < kMostDecimals && !readsBack(codec, field, value, precision, scaling))
            ++precision;
        before = value;
    }
    return precision;
}

QByteArray numberText(const ini::IniField &field, double value, int precision)
{
    // Read back by the MSQ reader as the same non-finite number.
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    return fixedText(value, precisionFor(field, value, precision));
}

} // namespace

QByteArray earlierMsqNumberText(const ini::IniField &field, double value)
{
    return numberText(field, value, basePrecision(field));
}

namespace {

// Rows and columns an array is written in: cols × rows for two dimensions,
// 1 × n for one, a single value without a shape.
struct ArrayLayout {
    qint64 rows = 1;
    qint64 cols = 1;
};

ArrayLayout arrayLayout(const ini::IniField &field)
{
    if (field.Shape.size() >= 2)
        return {field.Shape[1], field.Shape[0]};
    if (field.Shape.size() == 1)
        return {field.Shape[0], 1};
    return {};
}

class MsqWriter
{
public:
    MsqWriter(const ini::IniFile &definition, const Tune &tune)
        : m_definition(definition), m_tune(tune), m_lookup(definition, tune)
    {
    }

    QByteArray write(const MsqBibliography &bibliography)
    {
        m_out.append("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
        m_out.append("<msq");
        appendAttribute(m_out, "xmlns", msqNamespaceUri());
        m_out.append('>');

        m_out.append("\r\n<bibliography");
        appendAttribute(m_out, "author", bibliography.author);
        appendAttribute(m_out, "tuneComment", bibliography.tuneComment);
        appendAttribute(m_out, "writeDate", bibliography.writeDate);
        m_out.append(" />");

        const std::vector<const ini::IniPage *> pages = numberedPages();
        m_out.append("\r\n<versionInfo");
        appendAttribute(m_out, "fileFormat", u"5.0");
        appendAttribute(m_out, "firmwareInfo", m_definition.VersionInfo);
        appendAttribute(m_out, "nPages", QString::number(pages.size()));
        appendAttribute(m_out, "signature", m_definition.Signature);
        appendAttribute(m_out, "valueForm", QString::number(kValueForm));
        m_out.append(" />");

        writePcVariables();
        for (const ini::IniPage *page : pages)
            writePage(*page);
        m_out.append("\r\n</msq>");
        return std::move(m_out);
    }

private:
    std::vector<const ini::IniPage *> numberedPages() const
    {
        std::vector<const ini::IniPage *> pages;
        for (const auto &[number, page] : m_definition.Pages) {
            if (number >= 1)
                pages.push_back(&page);
        }
        std::stable_sort(pages.begin(), pages.end(), [](const ini::IniPage *a, const ini::IniPage *b) {
            return a->PageNumber < b->PageNumber;
        });
        return pages;
    }

    void writePcVariables()
    {
        std::vector<const ini::IniField *> variables;
        for (const auto &entry : m_definition.Pages) {
            for (const ini::IniField &field : entry.second.Fields) {
                if (field.IsPcVariable)
                    variables.push_back(&field);
            }
        }
        if (variables.empty())
            return;
        m_out.append("\r\n<page>");
        for (const ini::IniField *field : variables)
            writeElement("pcVariable", *field, std::nullopt);
        m_out.append("\r\n</page>");
    }

    void writePage(const ini::IniPage &page)
    {
        const int size = declaredPageSize(m_definition, page);
        m_out.append("\r\n<page");
        appendAttribute(m_out, "number", QString::number(qint64(page.PageNumber) - 1));
        appendAttribute(m_out, "size", QString::number(size));
        m_out.append('>');
        for (const ini::IniField &field : page.Fields) {
            if (!field.IsPcVariable)
                writeElement("constant", field, size);
        }
        m_out.append("\r\n</page>");
    }

    // An array whose shape cannot be laid out (a negative dimension, too many
    // elements, or more bytes than its page holds) is left out, as the page
    // codec leaves it out.
    bool arrayFits(const ini::IniField &field, std::optional<int> pageSize) const
    {
        const std::optional<qint64> count = arrayElementCount(field);
        if (!count)
            return false;
        if (!pageSize || *pageSize <= 0)
            return true;
        return spanFits(field.Offset, *count * TuneCodec().elementSize(field), *pageSize);
    }

    QString unitsText(const ini::IniField &field) const
    {
        QString units = field.Units;
        if (units.isEmpty() && field.UnitsExpression)
            units = *field.UnitsExpression;
        if (units.contains(u'{') && units.contains(u'}'))
            units = m_lookup.evaluateText(units);
        return units;
    }

    void writeElement(const char *element, const ini::IniField &field, std::optional<int> pageSize)
    {
        const ini::IniFieldKind kind = field.Type;
        if (kind == ini::IniFieldKind::Array && !arrayFits(field, pageSize))
            return;

        m_out.append(kLineEnd);
        m_out.append('<');
        m_out.append(element);
        appendAttribute(m_out, "name", field.Name);
        if (kind == ini::IniFieldKind::Array && !field.Shape.empty()) {
            const ArrayLayout layout = arrayLayout(field);
            appendAttribute(m_out, "cols", QString::number(layout.cols));
            appendAttribute(m_out, "rows", QString::number(layout.rows));
        }
        const bool writesDigits = kind == ini::IniFieldKind::Scalar || kind == ini::IniFieldKind::Array
                                  || (kind == ini::IniFieldKind::Bits && field.Digits > 0);
        if (writesDigits)
            appendAttribute(m_out, "digits", QString::number(field.Digits));
        if (kind != ini::IniFieldKind::String) {
            const QString units = unitsText(field);
            if (!units.isEmpty())
                appendAttribute(m_out, "units", units);
        }
        m_out.append('>');
        writeContent(field);
        m_out.append("</");
        m_out.append(element);
        m_out.append('>');
    }

    // The option label of a bits value; a value that no option names is
    // written as its number, so that it is not lost as an empty label.
    QString bitsText(const ini::IniField &field) const
    {
        const QString label = m_lookup.displayText(field.Name, 0);
        if (!label.isEmpty())
            return label;
        const int raw = int(m_lookup.value(field.Name, 0));
        const bool named = std::any_of(field.BitValues.begin(), field.BitValues.end(),
                                       [raw](const ini::IniBitLabel &option) { return option.OptionValue == raw; });
        return named ? label : QString::number(raw);
    }

    void writeContent(const ini::IniField &field)
    {
        switch (field.Type) {
        case ini::IniFieldKind::Scalar: {
            const double value = m_lookup.value(field.Name, 0);
            m_out.append(numberText(field, value, roundTripPrecision(field, {value}, scaling(field))));
            return;
        }
        case ini::IniFieldKind::Bits:
            m_out.append('"');
            appendElementText(m_out, xmlCharactersOnly(bitsText(field)));
            m_out.append('"');
            return;
        case ini::IniFieldKind::String:
            m_out.append(kLineEnd);
            appendElementText(m_out, xmlCharactersOnly(m_lookup.displayText(field.Name, 0)));
            m_out.append(kLineEnd);
            return;
        case ini::IniFieldKind::Array: {
            const ArrayLayout layout = arrayLayout(field);
            const QList<double> values = m_lookup.values(field.Name, layout.rows * layout.cols);
            const int precision = roundTripPrecision(field, values, scaling(field));
            for (qint64 row = 0; row < layout.rows; ++row) {
                m_out.append("\r\n         ");
                for (qint64 col = 0; col < layout.cols; ++col) {
                    m_out.append(numberText(field, values[row * layout.cols + col], precision));
                    m_out.append(' ');
                }
            }
            m_out.append("\r\n      ");
            return;
        }
        }
    }

    // The scale and translate the field's values are stored with in the tune
    // being written.
    std::pair<double, double> scaling(const ini::IniField &field) const
    {
        return TuneCodec().scalingOf(field, m_tune, m_definition);
    }

    const ini::IniFile &m_definition;
    const Tune &m_tune;
    TuneLookup m_lookup;
    QByteArray m_out;
};

} // namespace

QByteArray writeMsq(const ini::IniFile &definition, const Tune &tune, const MsqBibliography &bibliography)
{
    return MsqWriter(definition, tune).write(bibliography);
}

} // namespace vl::tune
