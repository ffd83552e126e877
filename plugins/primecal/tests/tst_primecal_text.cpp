#include "PrimecalTestSupport.h"

#include "catalog/NumberText.h"
#include "catalog/Utf8Text.h"
#include "plugin/Wizard.h"

#include <QTest>

#include <type_traits>

using namespace vl::primecal;

// A Selection points into its wizard's data set: copies would leave it dangling.
static_assert(!std::is_copy_constructible_v<Wizard> && !std::is_copy_assignable_v<Wizard>);

class PrimecalTextTest : public QObject
{
    Q_OBJECT

private slots:
    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("twoDecimals");
        QTest::newRow("300") << 300.0 << "300" << "300.00";
        QTest::newRow("half") << 0.5 << "0.5" << "0.50";
        QTest::newRow("1234567") << 1234567.0 << "1.23457e+06" << "1234567.00";
        QTest::newRow("1e-07") << 1e-7 << "1e-07" << "0.00";
        QTest::newRow("1e+07") << 1e7 << "1e+07" << "10000000.00";
        QTest::newRow("0.00001") << 0.00001 << "1e-05" << "0.00";
        QTest::newRow("negative") << -720.0 << "-720" << "-720.00";
        QTest::newRow("14.7") << 14.7 << "14.7" << "14.70";
        QTest::newRow("100000") << 100000.0 << "100000" << "100000.00";
        QTest::newRow("rounds half to even binary") << 1.005 << "1.005" << "1.00";
    }

    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, general);
        QFETCH(QString, twoDecimals);
        for (bool const comma : {false, true}) {
            std::optional<primecaltest::CommaLocale> locale;
            if (comma) {
                locale.emplace();
                QVERIFY2(locale->active(), "the de_DE.UTF-8 locale is not installed");
            }
            QCOMPARE(QString::fromStdString(numberText(value)), general);
            QCOMPARE(QString::fromStdString(fixedText(value, 2)), twoDecimals);
        }
    }

    void numberReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "1.6" << true << 1.6;
        QTest::newRow("leading blanks") << " \t1.6" << true << 1.6;
        QTest::newRow("plus") << "+2" << true << 2.0;
        QTest::newRow("minus") << "-2.5e1" << true << -25.0;
        QTest::newRow("hexadecimal") << "0x1p4" << true << 16.0;
        QTest::newRow("negative hexadecimal") << "-0X10" << true << -16.0;
        QTest::newRow("trailing blank") << "1.6 " << false << 0.0;
        QTest::newRow("decimal comma") << "1,6" << false << 0.0;
        QTest::newRow("two signs") << "+-1" << false << 0.0;
        QTest::newRow("bare hex prefix") << "0x" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("not a number") << "nan" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }

    void numberReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        for (bool const comma : {false, true}) {
            std::optional<primecaltest::CommaLocale> locale;
            if (comma)
                locale.emplace();
            auto const number = parseNumberText(text.toStdString());
            QCOMPARE(number.has_value(), valid);
            if (valid)
                QCOMPARE(*number, value);
        }
    }

    void cleanUtf8_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("clean");
        QTest::newRow("ASCII") << QByteArray("abc") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("two, three and four bytes") << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") << true;
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << false;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("cut character") << QByteArray("a\xE2\x82") << false;
        QTest::newRow("Latin-1") << QByteArray("caf\xE9") << false;
    }

    void cleanUtf8()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, clean);
        QCOMPARE(isCleanUtf8(std::string_view(text.constData(), std::size_t(text.size()))), clean);
    }

    void cutsEndOnCharacters()
    {
        std::string const text = "ab\xE2\x82\xAC" "c"; // a, b, euro sign, c
        QCOMPARE(std::string(cutUtf8(text, 6)), text);
        QCOMPARE(std::string(cutUtf8(text, 5)), std::string("ab\xE2\x82\xAC"));
        QCOMPARE(std::string(cutUtf8(text, 4)), std::string("ab"));
        QCOMPARE(std::string(cutUtf8(text, 3)), std::string("ab"));
        QCOMPARE(std::string(cutUtf8(text, 0)), std::string());
        std::string const label = std::string(127, 'x') + "\xC3\xA9";
        QCOMPARE(cutUtf8(label, 128).size(), std::size_t(127));
        QVERIFY(isCleanUtf8(cutUtf8(label, 128)));
    }
};

QTEST_GUILESS_MAIN(PrimecalTextTest)
#include "tst_primecal_text.moc"
