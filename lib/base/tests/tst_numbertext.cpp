/*
 * Checks how numbers become text and how text becomes numbers, under whatever locale the
 * environment sets. In the table tests a _data method fills the rows, and the method it is named
 * after runs once per row, fetching each column by name and type. initTestCase runs before them
 * and sets the locale for the whole process. The writers are held to literal texts, and the two
 * writers of doubles are also compared with each other on generated values. Parsing is checked for
 * its return value, its result and what it leaves in the output on failure.
 */
#include "base/NumberText.h"

#include <QLocale>
#include <QTest>

#include <bit>
#include <clocale>
#include <cmath>
#include <limits>

using namespace vl;

class NumberTextTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test, so every table below runs under the locale
    // chosen here.
    void initTestCase()
    {
        // Under a decimal-comma locale (LC_ALL from the environment) nothing may change.
        std::setlocale(LC_ALL, "");
        // The C library's conversions follow setlocale, while a default-constructed QLocale
        // follows this setting. Both are set so that a writer or parser leaning on either one
        // would show a decimal comma.
        QLocale::setDefault(QLocale::system());
    }

    // Rows sit on both sides of the switch to exponent form: 0.0001 and 1e16 are written plainly,
    // while 0.00001 and 1e17 become 1E-05 and 1E+17. The exponent has a sign and at least two
    // digits.
    void formatDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        const double maxDouble = std::numeric_limits<double>::max();
        QTest::newRow("zero") << 0.0 << QByteArray("0");
        // Zero keeps its sign here, unlike in fixedText, where -0.0 with one decimal gives 0.0.
        QTest::newRow("negative zero") << -0.0 << QByteArray("-0");
        QTest::newRow("1.5") << 1.5 << QByteArray("1.5");
        QTest::newRow("100") << 100.0 << QByteArray("100");
        QTest::newRow("0.1") << 0.1 << QByteArray("0.1");
        // The sum is not the double nearest to 0.3, so the text needs 17 significant digits to
        // show the difference.
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("0.0001") << 0.0001 << QByteArray("0.0001");
        QTest::newRow("0.00001") << 0.00001 << QByteArray("1E-05");
        QTest::newRow("1e16") << 1e16 << QByteArray("10000000000000000");
        QTest::newRow("1e17") << 1e17 << QByteArray("1E+17");
        QTest::newRow("1.2345678901234568e16") << 1.2345678901234568e16 << QByteArray("12345678901234568");
        QTest::newRow("max") << maxDouble << QByteArray("1.7976931348623157E+308");
        QTest::newRow("-max") << -maxDouble << QByteArray("-1.7976931348623157E+308");
        QTest::newRow("subnormal") << std::numeric_limits<double>::denorm_min() << QByteArray("5E-324");
        QTest::newRow("avogadro") << 6.02214076e23 << QByteArray("6.02214076E+23");
        QTest::newRow("-12345.000001") << -12345.000001 << QByteArray("-12345.000001");
        // The value is built from its bits: the exponent field 0x3E6 is 998, less the bias 1023
        // gives -25, and the fraction is zero. The next row works the same way: 0x041 is 65, which
        // gives -958.
        QTest::newRow("2^-25 fixed") << std::bit_cast<double>(quint64(0x3E60000000000000ULL))
                                     << QByteArray("2.980232238769531E-08");
        QTest::newRow("2^-958 fixed") << std::bit_cast<double>(quint64(0x0410000000000000ULL))
                                      << QByteArray("4.104536801298376E-289");
        QTest::newRow("2^53 - 1") << 9007199254740991.0 << QByteArray("9007199254740991");
        // From 2^53 on, not every whole number has a double of its own. The rows just below, at
        // and beyond that bound hold the text steady across it, for both signs.
        QTest::newRow("2^53") << 9007199254740992.0 << QByteArray("9007199254740992");
        QTest::newRow("-(2^53 - 1)") << -9007199254740991.0 << QByteArray("-9007199254740991");
        QTest::newRow("2^63") << 9223372036854775808.0 << QByteArray("9.223372036854776E+18");
        QTest::newRow("-1e16 + 2") << -9999999999999998.0 << QByteArray("-9999999999999998");
        QTest::newRow("255") << 255.0 << QByteArray("255");
        QTest::newRow("-40") << -40.0 << QByteArray("-40");
    }

    void formatDouble()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(json::formatDouble(value), text);
        // putDouble writes into the caller's buffer and returns the position after the last
        // character, so the length is the difference of the two pointers and no terminating zero
        // is relied on. The buffer must hold the longest text; the -max row alone takes 24
        // characters.
        char written[json::kMostDoubleText];
        QCOMPARE(QByteArray(written, json::putDouble(written, value) - written), text);
    }

    // The text written in place is formatDouble's for any finite number:
    // whole numbers about the bound below which they are written as
    // integers, and numbers of every exponent.
    void putDoubleWritesTheSameText()
    {
        // A fixed seed gives the same values in each run, so a failure can be repeated. It must
        // not be zero: shifts and exclusive-ors of zero stay zero, and the generator would never
        // leave it.
        quint64 state = 0x5eed151ULL;
        const auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        char written[json::kMostDoubleText];
        for (int i = 0; i < 200000; ++i) {
            const quint64 bits = next();
            double value = std::bit_cast<double>(bits);
            switch (i % 4) {
            case 0: // any exponent
                break;
            case 1: // a whole number of up to 60 bits, either sign
                // The shift is between 4 and 63, so at most 60 bits remain and the cast to qint64
                // can't turn negative; the sign comes from the lowest bit alone. An odd draw
                // shifted down to zero gives -0.0, so that case is covered too.
                value = double(qint64(bits >> (bits % 60 + 4))) * ((bits & 1) ? -1 : 1);
                break;
            case 2: // about 2^53
                value = 9007199254740992.0 + double(qint64(bits % 64) - 32);
                // The offset runs from -32 to 31. Above 2^53 the odd sums have no double and round
                // to an even neighbour.
                break;
            default: // a short decimal
                // For example, a remainder of 1234567 less 1000000 is 234567, and divided by 10^3
                // it gives 234.567.
                value = double(qint64(bits % 2000001) - 1000000) / std::pow(10.0, double(bits % 7));
            }
            // Raw bits with all exponent bits set are an infinity or NaN, which this comparison
            // leaves out.
            if (!std::isfinite(value))
                continue;
            const QByteArray text(written, json::putDouble(written, value) - written);
            if (text != json::formatDouble(value))
                QFAIL(qPrintable(QStringLiteral("%1: %2, not %3")
                                     .arg(QString::number(bits, 16), QString::fromLatin1(text),
                                          QString::fromLatin1(json::formatDouble(value)))));
        }
    }

    // This writer goes over to exponent form at 1e15, earlier than formatDouble. The magnitude
    // decides, not the number of digits: 123456789012345.6 has 16 digits and is still written
    // plainly.
    void formatNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("1e14") << 1e14 << QByteArray("100000000000000");
        QTest::newRow("1e15") << 1e15 << QByteArray("1E+15");
        QTest::newRow("123456789012345.6") << 123456789012345.6 << QByteArray("123456789012345.6");
        QTest::newRow("1e16") << 1e16 << QByteArray("1E+16");
        QTest::newRow("negative zero") << -0.0 << QByteArray("-0");
        QTest::newRow("-2.5") << -2.5 << QByteArray("-2.5");
        QTest::newRow("0.0001") << 0.0001 << QByteArray("0.0001");
        QTest::newRow("1e-5") << 1e-5 << QByteArray("1E-05");
    }

    void formatNumber()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(json::formatNumber(value), text);
    }

    // Floats need digits chosen for their own precision: 25.4f widened to double is about
    // 25.3999996, yet its text must be 25.4. The switch to exponent form lies between 1e8 and 1e9.
    void formatFloat_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0.1") << 0.1f << QByteArray("0.1");
        QTest::newRow("1/3") << 1.0f / 3.0f << QByteArray("0.33333334");
        QTest::newRow("25.4") << 25.4f << QByteArray("25.4");
        QTest::newRow("1e8") << 1e8f << QByteArray("100000000");
        QTest::newRow("1e9") << 1e9f << QByteArray("1E+09");
        QTest::newRow("16777216") << 16777216.0f << QByteArray("16777216");
        QTest::newRow("max") << std::numeric_limits<float>::max() << QByteArray("3.4028235E+38");
        // The smallest float is about 1.4E-45, but one digit is enough to tell it from its
        // neighbours.
        QTest::newRow("subnormal") << std::numeric_limits<float>::denorm_min() << QByteArray("1E-45");
        QTest::newRow("zero") << 0.0f << QByteArray("0");
        QTest::newRow("2^-25 not fixed") << std::bit_cast<float>(quint32(0x33000000U))
                                         << QByteArray("2.9802322E-08");
    }

    void formatFloat()
    {
        QFETCH(float, value);
        QFETCH(QByteArray, text);
        QCOMPARE(json::formatFloat(value), text);
    }

    // Bare literals in the text column are stored as QString, which matches the column's type; the
    // tables of QByteArray have to name theirs.
    void fixedText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        // 0.125 is exact in binary, so this is a true tie, and it goes up to 0.13 rather than to
        // the even 0.12.
        QTest::newRow("tie rounds away from zero") << 0.125 << 2 << "0.13";
        QTest::newRow("negative tie away from zero") << -2.5 << 0 << "-3";
        QTest::newRow("half to a whole number") << 0.5 << 0 << "1";
        // The double written 1.005 is slightly below that value, so rounding its exact value gives
        // 1.00.
        QTest::newRow("nearest to the exact value, no tie") << 1.005 << 2 << "1.00";
        QTest::newRow("padded with zeros") << 12.0 << 3 << "12.000";
        QTest::newRow("negative zero has no sign") << -0.0 << 1 << "0.0";
        // A nonzero negative keeps its sign even when all digits shown are zero; only a true
        // negative zero loses it.
        QTest::newRow("negative rounding to zero keeps its sign") << -0.04 << 1 << "-0.0";
        QTest::newRow("negative digits give none") << 7.6 << -1 << "8";
        // A request for 25 decimals gives 20, enough to show that the stored 0.1 is a little above
        // a tenth.
        QTest::newRow("digits held at 20") << 0.1 << 25 << "0.10000000000000000555";
        QTest::newRow("large number in full") << 1e21 << 1 << "1000000000000000000000.0";
        QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << 2 << "NaN";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 2 << "Infinity";
        QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity() << 0 << "-Infinity";
    }
    void fixedText()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, text);
        // The vl:: is needed: inside this class the plain name finds the test method itself.
        QCOMPARE(vl::fixedText(value, digits), text);
    }

    // The digits carry no point, and the exponent is that of the first digit: 1234.5 is 1.2345
    // times 10^3, hence 12345 and 3. The count gives the length of the digits.
    void shortestDigitsRecord()
    {
        const auto record = json::shortestDigits(1234.5);
        QCOMPARE(QByteArray(record.digits, record.count), QByteArray("12345"));
        QCOMPARE(record.exponent, 3);
    }

    void parseDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("spaces") << QString(" 12.5 ") << true << 12.5;
        // A no-break space, a tab and a next-line character count as space around the number, so
        // trimming goes beyond ASCII.
        QTest::newRow("unicode spaces") << QString::fromUtf16(u"\u00A0\t7\u0085") << true << 7.0;
        QTest::newRow("exponent") << QString("1e3") << true << 1000.0;
        QTest::newRow("point at end") << QString("5.") << true << 5.0;
        QTest::newRow("point first") << QString(".5") << true << 0.5;
        QTest::newRow("plus sign") << QString("+2E-2") << true << 0.02;
        QTest::newRow("-Infinity") << QString("-Infinity") << true << -inf;
        QTest::newRow("INFINITY") << QString("INFINITY") << true << inf;
        // Too small a number is accepted as zero, whereas 1e999 below is refused instead of
        // becoming infinity. Infinity has to be spelled out in full, in any case of letters; inf
        // is refused.
        QTest::newRow("underflow") << QString("1e-400") << true << 0.0;
        QTest::newRow("empty") << QString("") << false << 0.0;
        QTest::newRow("blank") << QString("  ") << false << 0.0;
        QTest::newRow("inf") << QString("inf") << false << 0.0;
        QTest::newRow("infinity with a letter more") << QString("Infinityy") << false << 0.0;
        QTest::newRow("no number with a letter more") << QString("nanx") << false << 0.0;
        QTest::newRow("no number cut short") << QString("na") << false << 0.0;
        QTest::newRow("hex") << QString("0x10") << false << 0.0;
        QTest::newRow("comma") << QString("1,5") << false << 0.0;
        QTest::newRow("e without digits") << QString("1e") << false << 0.0;
        QTest::newRow("no mantissa") << QString("e5") << false << 0.0;
        QTest::newRow("point alone") << QString(".") << false << 0.0;
        QTest::newRow("sign alone") << QString("+") << false << 0.0;
        QTest::newRow("too large") << QString("1e999") << false << 0.0;
        QTest::newRow("trailing letter") << QString("12a") << false << 0.0;
        QTest::newRow("two signs") << QString("--1") << false << 0.0;
    }

    void parseDouble()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // No row expects -42, so finding it afterwards shows that a failed parse wrote nothing.
        // The value column of the failing rows is not read.
        double out = -42;
        QCOMPARE(tune::parseDouble(text, out), ok);
        if (ok)
            QCOMPARE(out, value);
        else
            QCOMPARE(out, -42.0); // untouched on failure
    }

    // These results need their own checks: -0.0 equals 0.0, so only signbit tells them apart, and
    // NaN is unequal even to itself.
    void parseDoubleSpecialValues()
    {
        double out = 0;
        QVERIFY(tune::parseDouble(u"-0", out));
        QVERIFY(out == 0 && std::signbit(out));
        QVERIFY(tune::parseDouble(u"NaN", out));
        QVERIFY(std::isnan(out));
        QVERIFY(tune::parseDouble(u"-nan", out));
        QVERIFY(std::isnan(out));
    }

    // Feeds the writer's output to the parser, including exponent forms such as 1E-300 and the
    // smallest subnormal, so a change to the notation of one must suit the other.
    void roundTripsThroughText()
    {
        const double values[] = {0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-300, 123456.789, -98765.4321e100,
                                 std::numeric_limits<double>::denorm_min()};
        for (double v : values) {
            double back = 0;
            QVERIFY(tune::parseDouble(QString::fromLatin1(json::formatDouble(v)), back));
            QCOMPARE(back, v);
        }
    }
};

// Runs the tests with a core application, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(NumberTextTest)
#include "tst_numbertext.moc"
