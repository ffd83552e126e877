/*
 * Checks ArithmeticParser's values, its syntax refusals and its nesting bound. A plain syntax
 * error comes back as false from evaluate, while too deep nesting throws; outcome folds both and
 * the value into one string, so that depthBound's table can expect any of the three. Some slots go
 * through evaluate, others drive parseExpression, parseTerm and nestingDepth directly.
 */
#include "base/ArithmeticParser.h"

#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

using vl::project::ArithmeticDepthError;
using vl::project::ArithmeticParser;

namespace {

QString nested(int levels, const QString &inner)
{
    return QString(levels, u'(') + inner + QString(levels, u')');
}

// The outcome of a whole parse: "ok <value>", "syntax" or the depth
// refusal's text.
QString outcome(const QString &text)
{
    try {
        double value = 0;
        if (!ArithmeticParser::evaluate(text, value))
            return QStringLiteral("syntax");
        // arg formats to six significant digits, so 0.1 / 4 reads as exactly 0.025 and the rows
        // need no rounding tolerance.
        return QStringLiteral("ok %1").arg(value);
    } catch (const ArithmeticDepthError &error) {
        return QString::fromUtf8(error.what());
    }
}

// Compared with the exception's text character by character, so the 256 here has to follow
// kMaxNesting.
const QString kTooDeep = QStringLiteral("Arithmetic expression: parentheses nested deeper than 256 levels.");

} // namespace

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
        // The remainder takes only integral operands, and that is judged by form, not value: 7.0
        // has a point and 7 / 1 is a quotient, so both are refused although they equal 7.
        QTest::newRow("fraction remainder") << QString("7.0 % 3") << false << 0.0;
        QTest::newRow("quotient remainder") << QString("7 / 1 % 3") << false << 0.0;
        QTest::newRow("divide by zero") << QString("1 / 0") << true << inf;
        QTest::newRow("open paren") << QString("(1 + 2") << false << 0.0;
        QTest::newRow("two numbers") << QString("1 2") << false << 0.0;
        QTest::newRow("unary plus") << QString("+3") << false << 0.0;
        // A literal beyond double's range is a syntax failure, unlike 1 / 0 above, whose infinity
        // is an accepted result.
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
        // The sum is -6 + 1 = -5, and the flag survives the sign, the group, the product, the
        // remainder and the addition. Driving the steps directly leaves success in the parser's ok
        // member, so that is checked before the result.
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
        // Starts at 1 so that an untouched result would fail. Since -0 == 0 holds, the sign bit
        // needs its own look.
        double result = 1;
        QVERIFY(ArithmeticParser::evaluate(u"-0", result));
        QVERIFY(result == 0 && std::signbit(result));
    }

    // Parentheses nest up to the bound and are refused past it, before the
    // stack can run out however deep the text goes; unary minus takes no
    // stack, so any run of signs reads.
    void depthBound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const int bound = ArithmeticParser::kMaxNesting;
        QTest::newRow("just under") << nested(bound, "0.1 / 4") << "ok 0.025";
        QTest::newRow("just over") << nested(bound + 1, "0.1 / 4") << kTooDeep;
        QTest::newRow("100,000 levels") << nested(100000, "0.1 / 4") << kTooDeep;
        // The bound is met before the missing parentheses are noticed, so this is the depth
        // refusal and not "syntax".
        QTest::newRow("unclosed past the bound") << QString(100000, u'(') << kTooDeep;
        // Both groups go to the full bound, which passes only if closing a group gives its levels
        // back.
        QTest::newRow("groups side by side") << QString("%1 + %1").arg(nested(bound, "1")) << "ok 2";
        // One minus per level: the signs cancel to 2 because the bound is even.
        QTest::newRow("signs inside the bound") << QString("-(").repeated(bound) + "2" + QString(bound, u')')
                                               << "ok 2";
        QTest::newRow("signs past the bound") << QString("-(").repeated(bound + 1) + "2" + QString(bound + 1, u')')
                                             << kTooDeep;
        // An odd number of signs negates; an even number, as in the next row, does not.
        QTest::newRow("100,001 signs") << QString(100001, u'-') + "2" << "ok -2";
        QTest::newRow("100,000 spaced signs") << QString("- ").repeated(100000) + "2" << "ok 2";
        QTest::newRow("syntax error inside the bound") << nested(bound, "1 +") << "syntax";
    }

    void depthBound()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(outcome(text), expected);
    }

    // The callers that run their own loop over the parse steps meet the
    // same bound; the text's deepest nesting tells a reader in advance.
    void depthBoundOnEveryEntry()
    {
        const QString deep = nested(ArithmeticParser::kMaxNesting + 1, "1");
        ArithmeticParser expression(deep);
        QVERIFY_THROWS_EXCEPTION(ArithmeticDepthError, expression.parseExpression());
        ArithmeticParser term(deep);
        QVERIFY_THROWS_EXCEPTION(ArithmeticDepthError, term.parseTerm());
        QCOMPARE(ArithmeticParser::nestingDepth(deep), ArithmeticParser::kMaxNesting + 1);
        // Depth is counted from the parentheses alone: names are no obstacle, and the group left
        // open still counts, giving 2.
        QCOMPARE(ArithmeticParser::nestingDepth(u"(a) * ((b) + c"), 2);
        QCOMPARE(ArithmeticParser::nestingDepth(u"1 + 2"), 0);
    }

    // At the bound the parse fits in a thread stack far smaller than any
    // thread of the program gets (sanitizer builds included).
    void boundFitsSmallThreadStack()
    {
        const QString text = nested(ArithmeticParser::kMaxNesting, "-0.5 * 2");
        double value = 0;
        bool ok = false;
        // The lambda writes ok and value through references, so they are read only after wait has
        // returned. A parse that outgrew the stack would crash the process, not fail a check.
        QThread *thread = QThread::create([&] { ok = ArithmeticParser::evaluate(text, value); });
        // Takes effect only when set before start.
        thread->setStackSize(512 * 1024);
        thread->start();
        QVERIFY(thread->wait(10000));
        delete thread;
        QVERIFY(ok);
        QCOMPARE(value, -1.0);
    }
};

QTEST_GUILESS_MAIN(ArithmeticParserTest)
#include "tst_arithmeticparser.moc"
