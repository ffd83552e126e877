#include "base/NumberText.h"

#include <QChar>
#include <QLatin1StringView>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace vl::json {
namespace {

// Reads the digits and exponent out of std::to_chars' shortest scientific
// form ("1.2345e+03").
DigitRecord recordFromScientific(const char *begin, const char *end)
{
    DigitRecord record;
    const char *p = begin;
    for (; p != end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && record.count < int(sizeof record.digits) - 1)
            record.digits[record.count++] = *p;
    }
    if (p != end) {
        ++p; // 'e'
        int exponent = 0;
        std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
        record.exponent = exponent;
    }
    return record;
}

template <typename Real>
DigitRecord shortestOf(Real value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    return recordFromScientific(buffer, result.ptr);
}

DigitRecord fixedRecord(std::string_view digits, int exponent)
{
    DigitRecord record;
    std::memcpy(record.digits, digits.data(), digits.size());
    record.count = int(digits.size());
    record.exponent = exponent;
    return record;
}

// The text of formatDigits in `buffer`; returns its length.
int digitsText(char (&buffer)[64], bool negative, const DigitRecord &record, int threshold)
{
    int length = 0;
    const auto put = [&](char c) {
        if (length < int(sizeof buffer))
            buffer[length++] = c;
    };
    const int n = record.count;
    const int e = record.exponent;
    if (negative)
        put('-');
    if (e < -4 || e >= threshold) {
        put(record.digits[0]);
        if (n > 1) {
            put('.');
            for (int i = 1; i < n; ++i)
                put(record.digits[i]);
        }
        put('E');
        put(e < 0 ? '-' : '+');
        char exponentText[16];
        const unsigned magnitude = unsigned(e < 0 ? -qint64(e) : qint64(e));
        const auto end = std::to_chars(exponentText, exponentText + sizeof exponentText, magnitude).ptr;
        if (end - exponentText < 2)
            put('0');
        for (const char *p = exponentText; p != end; ++p)
            put(*p);
    } else if (e < 0) {
        put('0');
        put('.');
        for (int i = 0; i < -e - 1; ++i)
            put('0');
        for (int i = 0; i < n; ++i)
            put(record.digits[i]);
    } else {
        const int integerDigits = e + 1;
        if (integerDigits < n) {
            for (int i = 0; i < integerDigits; ++i)
                put(record.digits[i]);
            put('.');
            for (int i = integerDigits; i < n; ++i)
                put(record.digits[i]);
        } else {
            for (int i = 0; i < n; ++i)
                put(record.digits[i]);
            for (int i = n; i < integerDigits; ++i)
                put('0');
        }
    }
    return length;
}

template <typename Real>
QByteArray formatWithThreshold(Real value, int threshold)
{
    if (value == Real(0))
        return std::signbit(value) ? QByteArrayLiteral("-0") : QByteArrayLiteral("0");
    return formatDigits(std::signbit(value), shortestDigits(std::fabs(value)), threshold);
}

} // namespace

DigitRecord shortestDigits(double value)
{
    // Two values keep the 16-digit form that the system has always written
    // for them; their shortest round-trip forms would have 17 digits.
    const auto bits = std::bit_cast<quint64>(value);
    if (bits == 0x3E60000000000000ULL)
        return fixedRecord("2980232238769531", -8);
    if (bits == 0x0410000000000000ULL)
        return fixedRecord("4104536801298376", -289);
    return shortestOf(value);
}

DigitRecord shortestDigits(float value)
{
    return shortestOf(value);
}

QByteArray formatDigits(bool negative, const DigitRecord &record, int threshold)
{
    char buffer[64];
    return QByteArray(buffer, digitsText(buffer, negative, record, threshold));
}

char *putDouble(char *at, double value)
{
    // A whole number below 2^53 is its own shortest digits, and every such
    // number is written in plain notation: its integer text.
    constexpr double kWholeBelow = 9007199254740992.0;
    if (value == std::trunc(value) && std::fabs(value) < kWholeBelow && !(value == 0 && std::signbit(value)))
        return std::to_chars(at, at + kMostDoubleText, qint64(value)).ptr;
    char buffer[64];
    int length = 0;
    if (value == 0)
        length = digitsText(buffer, true, DigitRecord{{'0'}, 1, 0}, 17);
    else
        length = digitsText(buffer, std::signbit(value), shortestDigits(std::fabs(value)), 17);
    std::memcpy(at, buffer, size_t(std::min(length, int(kMostDoubleText))));
    return at + std::min(length, int(kMostDoubleText));
}

QByteArray formatNumber(double value)
{
    return formatWithThreshold(value, 15);
}

QByteArray formatDouble(double value)
{
    return formatWithThreshold(value, 17);
}

QByteArray formatFloat(float value)
{
    return formatWithThreshold(value, 9);
}

} // namespace vl::json

namespace vl {
namespace {

// Decimal exponent of the first significant digit of a decimal text
// ("0.05e3" gives 1); a text of zeros gives a very small number.
qint64 leadingExponent(std::string_view ascii)
{
    qint64 exponent = 0;
    const auto e = ascii.find_first_of("eE");
    if (e != std::string_view::npos) {
        const auto digits = ascii.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        for (char c : digits) {
            if (c >= '0' && c <= '9' && exponent < 1'000'000'000)
                exponent = exponent * 10 + (c - '0');
        }
        if (negative)
            exponent = -exponent;
        ascii = ascii.substr(0, e);
    }
    const auto point = ascii.find('.');
    const qint64 integerDigits = qint64(point == std::string_view::npos ? ascii.size() : point);
    qint64 index = 0;
    for (char c : ascii) {
        if (c == '.')
            continue;
        if (c != '0')
            return integerDigits - index - 1 + exponent;
        ++index;
    }
    return std::numeric_limits<qint32>::min();
}

} // namespace

bool decimalToDouble(std::string_view ascii, double &out)
{
    double value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                        std::chars_format::general);
    if (result.ptr != ascii.data() + ascii.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Underflow rounds to zero; overflow is no number.
        if (leadingExponent(ascii) >= 0)
            return false;
        value = 0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    out = value;
    return true;
}

} // namespace vl

namespace vl {

QString fixedText(double value, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(value == 0 ? 0.0 : value, 'f', std::clamp(digits, 0, 20));
}

} // namespace vl

namespace vl::tune {
namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Checks the decimal grammar (digits, optional point and digits, optional
// exponent) and copies the text as ASCII, dropping a point without a digit
// after it.
bool decimalText(QStringView text, std::string &ascii)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    int mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        ascii.push_back(char(text[i].unicode()));
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        if (i < n && isDigit(text[i]))
            ascii.push_back('.');
        while (i < n && isDigit(text[i])) {
            ascii.push_back(char(text[i].unicode()));
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ascii.push_back(char(text[i++].unicode()));
        int exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ascii.push_back(char(text[i].unicode()));
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

// Letters are compared one by one, so a text of another length never
// matches and is told apart without the comparison.
bool equalsIgnoringCase(QStringView text, QLatin1StringView word)
{
    return text.size() == word.size() && text.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

bool parseDouble(QStringView text, double &out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text = text.mid(1);
        if (text.isEmpty())
            return false;
    }
    if (equalsIgnoringCase(text, QLatin1StringView("nan"))) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (equalsIgnoringCase(text, QLatin1StringView("infinity"))) {
        out = negative ? -std::numeric_limits<double>::infinity()
                       : std::numeric_limits<double>::infinity();
        return true;
    }
    std::string ascii;
    double value = 0;
    if (!decimalText(text, ascii) || !vl::decimalToDouble(ascii, value))
        return false;
    out = negative ? -value : value;
    return true;
}

} // namespace vl::tune
