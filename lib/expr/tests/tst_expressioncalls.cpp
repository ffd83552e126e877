// Texts that call built-in functions: their prepared form gives, bit for
// bit, the numbers of writing each call's value into the text, in every
// mode, with history, and for texts made up of the pieces that make the
// substitution awkward; and preparing happens once per text.

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"

#include "TestHost.h"
#include "TestSeeds.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using vl::expr::EvaluationState;
using vl::expr::ExpressionEvaluator;

namespace {

// Stricter than QCOMPARE, which accepts doubles that are nearly equal, and than ==, which takes
// 0.0 and -0.0 for the same. Comparing the bytes tells these apart.
bool sameNumber(double a, double b)
{
    // NaN matches NaN whatever its bits are, and never matches a number.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Two evaluators of one host, one running prepared calls and one writing
// the values into the text, each with its own history.
struct Pair {
    // The evaluators are given pointers to the two states inside this same object, so a Pair has
    // to stay where it was built and is used as a local variable.
    explicit Pair(TestHost *host, bool fieldFormulas) : prepared(host), substituted(host)
    {
        prepared.readsFieldFormulas = fieldFormulas;
        substituted.readsFieldFormulas = fieldFormulas;
        // This is the one setting in which the two evaluators differ, so a difference in their
        // results comes from how calls are handled.
        substituted.usesPreparedCalls = false;
        prepared.state = &preparedState;
        substituted.state = &substitutedState;
    }
    ExpressionEvaluator prepared;
    ExpressionEvaluator substituted;
    // Functions such as accumulate change the state they run on. With one state for both
    // evaluators, the second would see the sums left by the first and the comparison would mean
    // nothing.
    EvaluationState preparedState;
    EvaluationState substitutedState;
};

// Evaluates the text three times in both modes, the host's values moving
// between the rounds; the first difference, or an empty text.
QString firstDifference(const QString &text)
{
    TestHost host;
    host.arrays = {{QStringLiteral("table1"), {4, 5, 6}}};
    // Both settings of readsFieldFormulas are tried, and a new Pair for each makes the histories
    // start empty again. The host and its table are shared.
    for (const bool fieldFormulas : {false, true}) {
        Pair pair(&host, fieldFormulas);
        for (int round = 0; round < 3; ++round) {
            // The values are picked for how they look when written as text: x goes 1.5, -0.75, -3
            // and so changes sign, big and tiny are far from 1 in either direction, and zero is a
            // negative zero whose sign must survive.
            host.values = {{"x", 1.5 - round * 2.25}, {"y", -5.0 + round}, {"e", 2.0}, {"big", 1e20 * (round + 1)},
                           {"tiny", 1.25e-7 / (round + 1)}, {"zero", -0.0}};
            const double a = pair.prepared.evaluate(text);
            const double b = pair.substituted.evaluate(text);
            if (!sameNumber(a, b)) {
                // Seventeen significant digits are enough to tell any two different doubles apart,
                // so the message never shows the same number twice for a real difference between
                // finite values.
                return QStringLiteral("%1 (field %2, round %3): prepared %4, substituted %5")
                    .arg(text)
                    .arg(fieldFormulas)
                    .arg(round)
                    .arg(a, 0, 'g', 17)
                    .arg(b, 0, 'g', 17);
            }
            // Now the names come from a function instead of the host: x is -0.0, then -3.5, then
            // -7, and other names are 0. The same two states are used on, so sums begun by the
            // calls above continue here in both evaluators.
            const auto resolver = [round](const QString &name) { return name == u"x" ? -3.5 * round : 0.0; };
            const double c = pair.prepared.evaluateWith(text, resolver);
            const double d = pair.substituted.evaluateWith(text, resolver);
            if (!sameNumber(c, d))
                return QStringLiteral("%1 (resolver, round %2): %3 against %4").arg(text).arg(round).arg(c).arg(d);
            // Both states move on together after the round, which also makes the record number
            // differ from round to round.
            pair.preparedState.nextCycle();
            pair.substitutedState.nextCycle();
        }
    }
    return {};
}

} // namespace

// Most slots here take the evaluator that writes call values into the text as the reference and
// ask the prepared one for identical bits. Others check against fixed numbers, or watch textsRead
// and cacheSize to see that repeated polls do not read or compile text again.
class ExpressionCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void sameNumbersAsSubstitution_data()
    {
        QTest::addColumn<QString>("text");
        // Beside ordinary formulas, the list puts calls where their value would merge with its
        // neighbours: after digits, names, a point or an exponent, before another bracket, inside
        // quotes, and around incomplete conditionals and unbalanced brackets. Many are not valid
        // expressions. What counts is that both ways of evaluating agree on them too.
        const char *const texts[] = {
            "min(x, y) + max(x, y)",
            "max(min(x, 100) + 1, 0)",
            "2 - min(-3, 1)",
            "x * min(y, 0)",
            "min(y, 0) * x",
            "x min(y, 0)",
            "min(y, 0) x",
            "min(y, 0) (x)",
            "min(y, 0)(x)",
            "!min(y, 0)",
            "min(y, 0) ! x",
            "min(y,0)-max(y,0)",
            "min(y,0)--x",
            "2e-min(5, 6)",
            "2E+abs(y)",
            "1e-abs(x)",
            ".abs(y)",
            "x.abs(y)",
            "abs(y).5",
            "abs(y)e3",
            "abs(tiny)",
            "abs(big) + 1",
            "-abs(big)",
            "sqrt(-1) + 1",
            "exp(1000) - exp(1000)",
            "min(-exp(1000)) * 0",
            "fooabs(-2) + 1",
            "foo(abs(y)) + 2",
            "foo (1) + abs(y)",
            "abs(y) foo(1)",
            "max(x ? min(y, 1) : 2, 0)",
            "max(x ? 1 : min(y, 1), 0)",
            "max(zero ? min(y, 1) : abs(x) ? 3 : 4, 0)",
            "max(x ? min(y,1), 0)",
            "max(x : min(y,1), 0)",
            "(x ? abs(y) : 2)",
            "abs(y) ? 1 : 2",
            "x ? abs(y) : min(x, 2)",
            "abs(x) + (y ? 1 : 2)",
            "min(x, y) ? (1) : 2",
            "lastvalue(min(x, y)) + accumulate(x)",
            "lastvalue(abs(y)) + lastvalue(abs(y))",
            "smoothbasic(abs(x), 3)",
            "pastvalue(x, 1) + minvalue(abs(y))",
            "isnan(array.table1) + arrayvalue(array.table1, abs(x))",
            "arrayvalue(array.table1, min(x, 1))",
            "min(,x,,y,)",
            "min()",
            "abs  (y) + abs\t(x)",
            "\"min(x, y)\"",
            "min(\"x\", y)",
            "[min(x, y)]",
            "{min(x, y)}",
            "min(x, y) , 3",
            "3 , min(x, y)",
            "min(x, 0x1F) + 0x1F",
            "round(x) & ~abs(y) | 1 << abs(y) >> 1",
            "pow(e, min(x, y)) == pow(e, min(x, y))",
            "min(zero, 1) + max(zero, -1)",
            "abs(zero)",
            "-min(zero, 1)",
            "min(x, y) / max(zero, 0) + min(x, y) % 0",
            "MIN(x, y) + Max(x, y)",
            "min(x, y)  ",
            "min(x, y)+",
            "+min(x, y)",
            "*min(x, y)",
            "(min(x, y)",
            "min(x, y))",
            "((min(x, y)))",
            "(min(x, y))(min(x, y))",
            "min(x, y) ? ",
            "min(x, max(y, min(x, max(y, abs(x - y)))))",
            "selectexpression(min(x, 1), abs(y), 3)",
            "highspeedrecordnumber() + isonline()",
            "xmin(1, 2)",
            "_min(1, 2)",
            "2min(1, 2)",
            "min(1, 2)2",
            "min(1, 2)_",
            "\u00e9min(1, 2)",
            "min(1, 2)\u00e9",
            "min(1, 2)\u00a0(3)",
            "\u2003min(1, 2)",
            "min(1,2)\ue000",
            "1min(x, 1) * 2 + 1min(y, 1)",
            "2 * 1min(x, 100) - 1abs(y)",
            "1abs(y) + 1min(y, 0) + 1max(x, y)",
            "1e1abs(x) + 1e-abs(y)",
            "a1abs(y) + 1abs(y)b",
            "1min(x, y)1 + 1.min(x, 1)",
            "max(1min(x, 100), 0) + min(2abs(y), 3)",
            "max(x ? 1abs(y) : 2, 1min(x, y))",
            "max(1abs(y) ? 1min(x, 1) : 2, 0)",
            "1min(x, 1) ? 1abs(y) : 3",
            "1min(x, 1) ? 2",
            "1min(x, 1) : 2",
            "x < 1abs(y) && 1min(x, 1) >= 2",
            "1abs(big) + 1abs(tiny) + 1abs(zero)",
            "1sqrt(-1) + 1exp(1000) + 1min(-exp(1000))",
            "-1abs(y)--1min(y, x)",
            "x min(y, 0) 2min(x, 1)",
            "2min(x, 1)min(y, 2)",
        };
        // The text serves as its own row name. It is decoded as UTF-8 because some rows hold
        // characters outside ASCII, such as an accented letter or a no-break space next to a call.
        for (const char *text : texts)
            QTest::newRow(text) << QString::fromUtf8(text);
        QString many;
        QString skipped;
        // One text gets 120 known calls, the other 120 unknown names alternating with 120 known
        // calls. The rows are named after a budget for substitutions, and both evaluators have to
        // behave alike when a text is this long. The final 1 completes the trailing plus sign.
        for (int i = 0; i < 120; ++i) {
            many += QStringLiteral("min(x, %1) + ").arg(i);
            skipped += QStringLiteral("foo(%1) + abs(y) + ").arg(i);
        }
        QTest::newRow("past the substitution budget") << many + "1";
        QTest::newRow("skipped names use the budget") << skipped + "1";
    }

    void sameNumbersAsSubstitution()
    {
        QFETCH(QString, text);
        // Comparing with an empty text instead of a plain true or false makes QTest print the
        // differing text, round and numbers on failure.
        QCOMPARE(firstDifference(text), QString());
    }

    // Texts put together from the pieces that make the substitution awkward.
    void madeUpTextsGiveTheSameNumbers()
    {
        // A piece may be half a token, such as an open call, "1e" or a lone quote, so that joining
        // pieces forms tokens nobody listed. The closing bracket stands twice to be drawn twice as
        // often, as several pieces open one.
        const char *const pieces[] = {
            "min(", "max(", "abs(", "lastvalue(", "foo(", "sqrt(", "pow(", "(", ")", ")", ",", "x", "y", "big",
            "tiny", "zero", "e", "1", "2.5", "1e", "-", "+", "*", "/", "%", "!", "~", "&&", "==", "?", ":", " ",
            ".", "\"", "array.table1", "0x1F", "3abc",
        };
        constexpr int kPieces = int(sizeof pieces / sizeof pieces[0]);
        // The fixed seed gives the same 3000 texts on every run, so a failure can be repeated.
        QRandomGenerator random(130);
        for (int i = 0; i < 3000; ++i) {
            QString text;
            // The upper bound is exclusive, so a text has 1 to 14 pieces.
            const int count = 1 + int(random.bounded(14));
            for (int j = 0; j < count; ++j)
                text += QString::fromLatin1(pieces[random.bounded(kPieces)]);
            const QString difference = firstDifference(text);
            if (!difference.isEmpty())
                QFAIL(qPrintable(difference));
        }
    }

    // A call's value never becomes a text of its own in the compile cache,
    // and a channel formula's calls are prepared with it.
    void preparedOnce()
    {
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        const QString text = QStringLiteral("max(min(x, 100) + 1, 0) + min(x, y) * 2");
        host.values = {{"x", 0}, {"y", 1}};
        // The first evaluation may fill the cache, so the entries are counted only after it. The
        // 49 evaluations that follow use new values and must add none.
        evaluator.evaluate(text);
        const qsizetype entries = evaluator.cacheSize();
        for (int i = 1; i < 50; ++i) {
            host.values = {{"x", i * 1.5}, {"y", -i}};
            // The expected value is worked out in C++ beside the evaluator. For i = 1, x is 1.5
            // and y is -1: max(1.5 + 1, 0) + (-1) * 2 = 0.5.
            QCOMPARE(evaluator.evaluate(text), std::max(std::min(i * 1.5, 100.0) + 1, 0.0) + std::min(i * 1.5, -i * 1.0) * 2);
        }
        QCOMPARE(evaluator.cacheSize(), entries);
        QVERIFY(ExpressionEvaluator::compile(text).prepared);
    }

    // A value glued to a digit reads as part of one longer number, as it
    // always has.
    void gluedValuesRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        // The value is joined to the text before it: min(5, 1) is 1, and "1" followed by "1" reads
        // as 11.
        QTest::newRow("digits before") << "1min(x, 1)" << 5.0 << 11.0;
        // The joined number is formed before the arithmetic around it: 1 and 5 make 15, and 2 * 15
        // + 1 = 31.
        QTest::newRow("beside arithmetic") << "2 * 1min(x, 100) + 1" << 5.0 << 31.0;
        QTest::newRow("a fraction") << "1min(x, 9)" << 0.5 << 10.5;
        // A minus sign ends the number in front of it, so "1" and "-5" read as the subtraction 1 -
        // 5 = -4.
        QTest::newRow("a minus sign") << "1min(x, 0)" << -5.0 << -4.0;
        // The value can complete an exponent: "1e" and "2" make 1e2, which is 100.
        QTest::newRow("an exponent") << "1eabs(x)" << 2.0 << 100.0;
        QTest::newRow("in an argument") << "max(1min(x, 100), 3)" << 7.0 << 17.0;
        QTest::newRow("in a conditional") << "x > 1 ? 2abs(x) : 0" << 4.0 << 24.0;
        // Here the digit belongs to a name. The value 1 turns x1 into x11, which the host holds as
        // 42.
        QTest::newRow("a name before") << "x1abs(x)" << 1.0 << 42.0;
    }

    void gluedValuesRead()
    {
        QFETCH(QString, text);
        QFETCH(double, x);
        QFETCH(double, expected);
        TestHost host;
        host.values = {{"x", x}, {"x11", 42}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(text), expected);
        // The second evaluation meets a text that has been evaluated before, and must give the
        // same number.
        QCOMPARE(evaluator.evaluate(text), expected);
    }

    // A text whose call values are written into it is read into a program
    // once for what its values make of it: polls whose values differ but
    // read alike (each a whole number glued to a digit) read nothing again,
    // and no value becomes a text of the compile cache.
    void writtenValuesReadOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("channel");
        QTest::newRow("glued in the text") << "1min(x, 9000) * 2 + 1min(y, 1)" << false;
        QTest::newRow("glued in an argument") << "max(1min(x, 9000), 0) + min(2abs(x), 1e9)" << false;
        QTest::newRow("glued in a branch") << "max(y ? 1min(x, 9000) : 0, 1)" << false;
        // With x = 3000 and y = 1 the call gives -3000. Written after the name, its minus sign
        // becomes a subtraction, y - 3000 = -2999.
        QTest::newRow("minus binding to a name") << "y min(0, -x)" << false;
        QTest::newRow("minus binding in an argument") << "max(y min(0, -x), 0)" << false;
        QTest::newRow("a channel's formula") << "1min(x, 9000) * 0.5 + 1min(y, 1)" << true;
    }

    void writtenValuesReadOnce()
    {
        QFETCH(QString, text);
        QFETCH(bool, channel);
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        // The reference is an evaluator of its own, since it reads text on purpose and evaluator's
        // counts must cover only the polls under test.
        ExpressionEvaluator substituted(&host);
        substituted.usesPreparedCalls = false;
        const ExpressionEvaluator::Formula formula = evaluator.formulaOf(text);
        // A channel is polled through the formula compiled once above, with names looked up by a
        // function. Otherwise the text itself is passed in, as for a field.
        const auto poll = [&](ExpressionEvaluator &e) {
            return channel ? e.evaluateWith(formula, [&host](const QString &n) { return host.values.value(n); }, {})
                           : e.evaluate(text);
        };
        host.values = {{"x", 3000}, {"y", 1}};
        // This poll comes before the counts are taken, because the first set of values may need a
        // reading. The 39 polls after it may not.
        poll(evaluator);
        const qint64 read = evaluator.textsRead();
        const qsizetype entries = evaluator.cacheSize();
        for (int i = 1; i < 40; ++i) {
            // The values change but keep their kind: x runs from 3007 to 3273 in whole numbers,
            // always below the 9000 in the texts, and y stays 1. Only then can one reading serve
            // all the polls.
            host.values = {{"x", 3000.0 + i * 7}, {"y", 1}};
            const double value = poll(evaluator);
            QVERIFY2(sameNumber(value, substituted.evaluate(text)), qPrintable(QString::number(i)));
        }
        QCOMPARE(evaluator.textsRead(), read);
        QCOMPARE(evaluator.cacheSize(), entries);
    }

    // An output channel whose values are glued after digits or stand as
    // words of their own reads its number from the program it was compiled
    // into while the values are whole numbers: no poll reads its text
    // again, the first one neither; a value that is a fraction has it read.
    void digitGluedChannelReadsNoText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readsFraction"); // a value takes x's fraction
        QTest::newRow("glued after digits") << "1min(x, 9000) * 2 + 1min(y, 1)" << true;
        QTest::newRow("a value standing alone beside") << "min(x, 9000) / 4 + 12abs(y) - 3" << true;
        // The calls have constant arguments and give 12 and 27 when joined to their digits. x and
        // y stand in the text as plain names, so a fraction in x never has to be written as text.
        QTest::newRow("the text's own names beside") << "1min(3, 2) * x + 2abs(-7) * y" << false;
        QTest::newRow("nested in an argument") << "1max(min(x, 9000), 2) + 1" << true;
    }

    void digitGluedChannelReadsNoText()
    {
        QFETCH(QString, text);
        QFETCH(bool, readsFraction);
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        ExpressionEvaluator substituted(&host);
        substituted.usesPreparedCalls = false;
        const ExpressionEvaluator::Formula formula = evaluator.formulaOf(text);
        // Counted straight after compiling and before any poll, which is stricter than in
        // writtenValuesReadOnce: here even the first poll must not read text.
        const qint64 compiled = evaluator.textsRead();
        const auto resolver = [&host](const QString &n) { return host.values.value(n); };
        for (int i = 0; i < 40; ++i) {
            // x takes whole numbers from 3000 to 3273 while y cycles through 0, 1 and 2.
            host.values = {{"x", 3000.0 + i * 7}, {"y", double(i % 3)}};
            const double value = evaluator.evaluateWith(formula, resolver, {});
            QVERIFY2(sameNumber(value, substituted.evaluate(text)), qPrintable(QString::number(i)));
        }
        QCOMPARE(evaluator.textsRead(), compiled);
        // A fraction breaks the whole-number case: in the first row min(2.5, 9000) after the digit
        // 1 becomes 12.5. The result must still match the reference, at the price of exactly one
        // more reading where a call's value takes the fraction.
        host.values = {{"x", 2.5}, {"y", 1}};
        QVERIFY(sameNumber(evaluator.evaluateWith(formula, resolver, {}), substituted.evaluate(text)));
        QCOMPARE(evaluator.textsRead(), compiled + (readsFraction ? 1 : 0));
    }

    // Texts whose call values are written into them, polled with values
    // that read as many kinds of text one after another (a whole number, a
    // fraction, a minus sign, an exponent, NaN, infinity), and again: after
    // every poll each gives the number of writing the values into its text.
    void writtenValuesFollowEveryPoll()
    {
        // The texts vary what a value touches: digits before it, after it or on both sides, an
        // exponent, a name, a sign, an operator or a conditional. In the row starting with 007,
        // the digits in front are so many that one more takes 9007199254740991 past the range in
        // which a double holds every whole number.
        const char *const texts[] = {
            "1min(x, 9000) * 2 + 1min(y, 1)",
            "2 * 1abs(x) - 1min(y, x) / 1max(x, y)",
            "max(1min(x, y), 0) + min(2abs(y), 3)",
            "max(x ? 1abs(y) : 2, 1min(x, y))",
            "1e1abs(x) + 2e-abs(y) + 3eabs(x)",
            "a1abs(y) + 1abs(x)b + 1min(x, y).5",
            "x min(y, 0) - y max(x, 1)",
            "-1abs(y)--1min(y, x) !1abs(x)",
            "1min(x, y) ? 1abs(y) : 2abs(x) ? 3 : 4",
            "1min(x, 1) < 2abs(y) && 1abs(x) != 1abs(y) << 1abs(x)",
            "007abs(x) + 12345678901abs(y) - 9007199254740991abs(x)",
            "1abs(x)2 + 3abs(y)e2",
            "1min(3, 9000) * y + 2abs(-2) - x",
            "min(x, 9000) / 4 + 12abs(y) - 3 * 0pow(y, 2)",
            "1min(x, 9000) * y + 2max(y, 0)",
            "1lastvalue(x) + 2min(x, 1) + 3lastvalue(y)",
            "* 1min(x, 1) + 2abs(y)",
            "1min(x, 1) 2abs(y) -",
            "!1abs(x) + ~2abs(y) - -3min(x, y)",
            "1max(min(x, y), 2) + 1min(abs(y), x) * 3",
        };
        // Neighbouring draws should differ in kind, not just in size. Whole numbers, fractions,
        // both zeros, both infinities, NaN and very large and small values are mixed, and
        // 999999999999999 and 1e15 stand on either side of the step from 15 to 16 digits.
        const double palette[] = {1, -1, 0, -0.0, 2.5, -0.25, 3000, 1e20, -1e-7, 123456789012345678.0,
                                  std::nan(""), HUGE_VAL, -HUGE_VAL, 7, 3001, 999999999999999, 1e15, 123456789, 9, 10, 1000};
        constexpr int kPalette = int(sizeof palette / sizeof palette[0]);
        for (const quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 151u})) {
            QRandomGenerator random(seed);
            TestHost host;
            // Names that a joined value can produce need values too: in a1abs(y), y = 1 turns a1
            // into a11, which is 5 and not 4.
            host.values = {{"a1", 4}, {"a11", 5}, {"b", 6}};
            // Both evaluators live through all the steps of a seed, including the change of
            // readsFieldFormulas, so anything remembered from an earlier poll is still there when
            // a value of another kind arrives. No state is set, so lastvalue answers 0 and
            // 1lastvalue(x) reads as 10.
            ExpressionEvaluator prepared(&host);
            ExpressionEvaluator substituted(&host);
            substituted.usesPreparedCalls = false;
            for (const bool fieldFormulas : {false, true}) {
                prepared.readsFieldFormulas = fieldFormulas;
                substituted.readsFieldFormulas = fieldFormulas;
                // A wrong result may depend on what was polled before, so the failure message
                // lists all the steps of the current setting and not just the last one.
                QStringList steps;
                for (int step = 0; step < 300; ++step) {
                    const double x = palette[random.bounded(kPalette)];
                    const double y = palette[random.bounded(kPalette)];
                    // The text is drawn anew at each step, so polls of different texts interleave
                    // and a text may come back many polls later.
                    const QString text = QString::fromLatin1(texts[random.bounded(int(std::size(texts)))]);
                    host.values.insert("x", x);
                    host.values.insert("y", y);
                    steps << QStringLiteral("x=%1 y=%2 %3").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17).arg(text);
                    const double a = prepared.evaluate(text);
                    const double b = substituted.evaluate(text);
                    if (!sameNumber(a, b)) {
                        QFAIL(qPrintable(QStringLiteral("seed %1 (field %2): %3 against %4 after\n%5")
                                             .arg(seed)
                                             .arg(fieldFormulas)
                                             .arg(a, 0, 'g', 17)
                                             .arg(b, 0, 'g', 17)
                                             .arg(steps.join(u'\n'))));
                    }
                }
            }
        }
    }

    // Evaluators that compile the same texts share one form of each (a
    // written text remembering its last reading); each reads its own values
    // through it, on threads of their own at once, and gives the numbers of
    // writing them into the text.
    void evaluatorsSharingFormsReadTheirOwnValues()
    {
        const QStringList texts = {
            QStringLiteral("1min(x, 9000) * 2 + 1min(y, 1)"), QStringLiteral("1e1abs(x) + 2e-abs(y) + 3eabs(x)"),
            QStringLiteral("1abs(x)2 + 3abs(y)e2"),           QStringLiteral("min(x, 9000) / 4 + 12abs(y) - 3 * 0pow(y, 2)"),
            QStringLiteral("x * 2 - y"),                      QStringLiteral("max(x ? 1abs(y) : 2, 1min(x, y))"),
        };
        const double palette[] = {1, -1, 0, 2.5, 3000, 1e20, 7, 3001, 999999999999999, 9, 10, 1000};
        constexpr int kThreads = 4;
        std::mutex failureLock;
        QString failure;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The loop variable t is captured by value because it changes while the threads start.
            // The rest is captured by reference, which holds because all threads are joined before
            // this function returns. The texts and the palette are only read.
            threads.emplace_back([&, t] {
                // Seeds 1000 to 1003 give each thread its own sequence, so the threads hold
                // different values for the same text at the same time.
                QRandomGenerator random(quint32(1000 + t));
                // The host and both evaluators belong to the thread. What the threads can still
                // have in common is the compiled form of a text, and one thread's values must not
                // show up in another's result through it.
                TestHost host;
                ExpressionEvaluator prepared(&host);
                ExpressionEvaluator substituted(&host);
                substituted.usesPreparedCalls = false;
                for (int step = 0; step < 2000; ++step) {
                    host.values.insert("x", palette[random.bounded(int(std::size(palette)))]);
                    host.values.insert("y", palette[random.bounded(int(std::size(palette)))]);
                    const QString &text = texts[random.bounded(int(texts.size()))];
                    const double a = prepared.evaluate(text);
                    const double b = substituted.evaluate(text);
                    if (!sameNumber(a, b)) {
                        // Several threads may fail at once, so the shared message is written under
                        // the lock. A thread stops at its first difference, and if more than one
                        // fails, the last message written remains.
                        const std::lock_guard lock(failureLock);
                        failure = QStringLiteral("thread %1, step %2: %3 gives %4 against %5")
                                      .arg(t).arg(step).arg(text).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17);
                        return;
                    }
                }
            });
        }
        // Joining first means that no thread can still be writing, so failure is read below
        // without the lock.
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Texts made up of calls glued after digits, values standing alone,
    // names and operators, each polled as an output channel (its form
    // evaluated over a resolver) and as a field's formula, with values of
    // every kind and each evaluator keeping its own history: every poll
    // gives the number of writing the values into the text.
    void madeUpGluedTextsFollowEveryPoll()
    {
        // Whole calls, many already glued to a digit, are mixed with operators and single
        // brackets. Pieces without blanks can merge further: x followed by 3 makes x3, a name
        // without a value, which the resolver answers with 0.
        const char *const pieces[] = {
            "1min(x, y)", "12abs(x)", "0pow(y, 2)", "7max(3, 2)", "1round(y)", "min(x, 9)", "abs(y)",
            "2lastvalue(x)", "1max(min(x, y), 1)", "x", "y", "3", "2.5", " + ", " - ", " * ", " / ", " % ",
            " < ", " && ", "-", "!", "(", ")", " ",
        };
        constexpr int kPieces = int(sizeof pieces / sizeof pieces[0]);
        const double palette[] = {1, -1, 0, -0.0, 2.5, 3000, 1e20, 999999999999999, 1e15, 123456789, 9, 10,
                                  std::nan(""), HUGE_VAL, 4011, 7};
        constexpr int kPalette = int(sizeof palette / sizeof palette[0]);
        for (const quint32 seed : testSeeds<quint32>({5u, 77u, 2027u})) {
            QRandomGenerator random(seed);
            for (int textIndex = 0; textIndex < 200; ++textIndex) {
                QString text;
                const int count = 1 + int(random.bounded(8));
                for (int j = 0; j < count; ++j)
                    text += QString::fromLatin1(pieces[random.bounded(kPieces)]);
                TestHost host;
                for (const bool fieldFormulas : {false, true}) {
                    // A new Pair for each setting starts with empty histories, while the 12 polls
                    // inside share them.
                    Pair pair(&host, fieldFormulas);
                    // The formula is compiled once per text and then polled 12 times with changing
                    // values, so a reading kept from one poll can do harm in the next.
                    const ExpressionEvaluator::Formula formula = pair.prepared.formulaOf(text);
                    const auto resolver = [&host](const QString &name) { return host.values.value(name); };
                    QStringList steps;
                    for (int poll = 0; poll < 12; ++poll) {
                        // The items of a braced list are evaluated from left to right, so x is
                        // drawn before y with any compiler and a seed always gives the same
                        // values.
                        host.values = {{"x", palette[random.bounded(kPalette)]}, {"y", palette[random.bounded(kPalette)]}};
                        steps << QStringLiteral("x=%1 y=%2").arg(host.values["x"], 0, 'g', 17).arg(host.values["y"], 0, 'g', 17);
                        // The flag chooses the way of polling as well: a field's formula is
                        // evaluated from its text with the host's values, a channel from its
                        // compiled form through the resolver. The reference is given the plain
                        // text in both cases.
                        const double a = fieldFormulas ? pair.prepared.evaluate(text)
                                                       : pair.prepared.evaluateWith(formula, resolver, {});
                        const double b = fieldFormulas ? pair.substituted.evaluate(text)
                                                       : pair.substituted.evaluateWith(text, resolver);
                        if (!sameNumber(a, b)) {
                            QFAIL(qPrintable(QStringLiteral("seed %1, \"%2\" (field %3): %4 against %5 after\n%6")
                                                 .arg(seed)
                                                 .arg(text)
                                                 .arg(fieldFormulas)
                                                 .arg(a, 0, 'g', 17)
                                                 .arg(b, 0, 'g', 17)
                                                 .arg(steps.join(u'\n'))));
                        }
                        // Both histories advance by one cycle after the comparison, so the next
                        // poll finds them in step again.
                        pair.preparedState.nextCycle();
                        pair.substitutedState.nextCycle();
                    }
                }
            }
        }
    }

    void preparedForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("channel formula") << "min(rpm, 8000) / 100 + max(map - 100, 0)" << true;
        QTest::newRow("nested calls in arguments") << "max(min(a, b) * 2, abs(c - d))" << true;
        // An unknown function, a question mark without its colon or a value that merges with a
        // name does not keep a text from being prepared.
        QTest::newRow("unknown call only") << "foo(1) + a" << true;
        QTest::newRow("question mark without call") << "a ? b" << true;
        QTest::newRow("value glued to a name") << "min(1, 2)x" << true;
        QTest::newRow("value as a call's name") << "min(1, 2) (3)" << true;
        QTest::newRow("value after an exponent's sign") << "1e-min(1, 2)" << true;
        QTest::newRow("value glued inside an argument") << "max(x.abs(y), 1)" << true;
        // The one row without a prepared form: its text itself contains the private-use character
        // U+E000.
        QTest::newRow("text holding a stand-in of its own") << "min(1,2)\ue000" << false;
    }

    void preparedForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, prepared);
        const ExpressionEvaluator::Compiled compiled = ExpressionEvaluator::compile(text);
        // All rows compile to the same kind, the unprepared one too, so being prepared is a
        // separate property that has to be checked on its own.
        QCOMPARE(int(compiled.kind), int(ExpressionEvaluator::Compiled::Dynamic));
        QCOMPARE(bool(compiled.prepared), prepared);
    }
};

// No application object is needed: the polls are direct calls, and the one slot with threads uses
// std::thread and joins them itself.
QTEST_APPLESS_MAIN(ExpressionCallsTest)
#include "tst_expressioncalls.moc"
