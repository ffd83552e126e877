#include "base/ArithmeticParser.h"

#include <QTest>

#include <cmath>
#include <limits>

using vl::project::ArithmeticParser;

class ArithmeticParserTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("precedence") << QString("2 + 3 * 4") << true << 14.0;
        QTest::newRow("left assoc") << QString("10 - 2 - 3") << true << 5.0;
        QTest::newRow("unary in term") << QString("2 * -3") << true << -6.0;
        QTest::newRow("negated group") << QString("-(1 + 2)") << true << -3.0;
        QTest::newRow("minus minus") << QString("2 - -3") << true << 5.0;
        QTest::newRow("remainder") << QString("7 % 3") << true << 1.0;
        QTest::newRow("negative remainder") << QString("-7 % 3") << true << -1.0;
        QTest::newRow("fraction remainder") << QString("7.0 % 3") << false << 0.0;
        QTest::newRow("quotient remainder") << QString("7 / 1 % 3") << false << 0.0;
        QTest::newRow("divide by zero") << QString("1 / 0") << true << inf;
        QTest::newRow("open paren") << QString("(1 + 2") << false << 0.0;
        QTest::newRow("two numbers") << QString("1 2") << false << 0.0;
        QTest::newRow("unary plus") << QString("+3") << false << 0.0;
        QTest::newRow("out of range") << QString("1e400 * 1") << false << 0.0;
        QTest::newRow("exponent") << QString("2e2") << true << 200.0;
        QTest::newRow("leading point") << QString(".5 * 4") << true << 2.0;
        QTest::newRow("trailing spaces") << QString::fromUtf16(u" 1.5 +\u00A02 \t") << true << 3.5;
        QTest::newRow("point alone") << QString(".") << false << 0.0;
        QTest::newRow("exponent alone") << QString("E5") << false << 0.0;
        QTest::newRow("dangling exponent") << QString("1e+") << false << 0.0;
        QTest::newRow("empty") << QString("") << false << 0.0;
        QTest::newRow("name") << QString("rpm * 2") << false << 0.0;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double result = 0;
        QCOMPARE(ArithmeticParser::evaluate(text, result), ok);
        if (ok)
            QCOMPARE(result, value);
    }

    void nanResults()
    {
        double result = 0;
        QVERIFY(ArithmeticParser::evaluate(u"0 / 0", result));
        QVERIFY(std::isnan(result));
        QVERIFY(ArithmeticParser::evaluate(u"5 % 0", result));
        QVERIFY(std::isnan(result));
    }

    void integralFlag()
    {
        ArithmeticParser p(u"-(2 * 3) + 4 % 3");
        auto r = p.parseExpression();
        QVERIFY(p.ok);
        QVERIFY(r.integral);
        QCOMPARE(r.value, -5.0);
        ArithmeticParser q(u"2 * 1.0");
        QVERIFY(!q.parseExpression().integral);
    }

    void negativeZero()
    {
        double result = 1;
        QVERIFY(ArithmeticParser::evaluate(u"-0", result));
        QVERIFY(result == 0 && std::signbit(result));
    }
};

QTEST_GUILESS_MAIN(ArithmeticParserTest)
#include "tst_arithmeticparser.moc"
