#pragma once

// Number texts: the one place where doubles become text and text becomes
// doubles. Every file format and dump of the system goes through these so
// that its output is identical from run to run and independent of the locale.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>

namespace vl::json {

// Decimal digits of a positive number (ASCII, no sign, no point, first digit
// not zero) and the power of ten of the first digit: 1234.5 is {"12345", 3}.
struct DigitRecord {
    char digits[32] = {};
    int count = 0;
    qint32 exponent = 0;
};

// Shortest digits that read back to the same positive finite double.
DigitRecord shortestDigits(double value);
// Shortest digits that read back to the same positive finite float.
DigitRecord shortestDigits(float value);

// Plain notation for decimal exponents from -4 up to threshold - 1,
// scientific ("1E-05", "1.5E+308") otherwise.
QByteArray formatDigits(bool negative, const DigitRecord &record, int threshold);

QByteArray formatNumber(double value); // threshold 15: definitions, expressions, tunes
QByteArray formatDouble(double value); // threshold 17: JSON doubles
QByteArray formatFloat(float value);   // threshold 9: JSON floats

// Most bytes of formatDouble's text.
inline constexpr qsizetype kMostDoubleText = 32;
// Writes formatDouble's text of a finite number at `at`, which has room for
// kMostDoubleText bytes, without a buffer of its own; returns its end.
char *putDouble(char *at, double value);

} // namespace vl::json

namespace vl {

// Locale-independent conversion of a plain ASCII decimal text (fixed or
// scientific) to the nearest double; the whole text must be used. A value
// beyond the range of double fails; one too small for it becomes zero.
bool decimalToDouble(std::string_view ascii, double &out);

// A number as the views show it with a count of decimals: exactly `digits`
// decimals (held to 0 … 20), the decimal nearest to the number's exact
// value, an exact tie away from zero; zero without a sign; "NaN",
// "Infinity" and "-Infinity" for the values that are no number.
QString fixedText(double value, int digits);

} // namespace vl

namespace vl::tune {

// Lenient reader of a decimal number text: surrounding white space, a sign,
// "nan" and "infinity" in any case. The output is written only on success.
bool parseDouble(QStringView text, double &out);

} // namespace vl::tune
