// Texts that call built-in functions: their prepared form gives, bit for
// bit, the numbers of writing each call's value into the text, in every
// mode, with history, and for texts made up of the pieces that make the
// substitution awkward; and preparing happens once per text.

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"

#include "TestHost.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstring>

using vl::expr::EvaluationState;
using vl::expr::ExpressionEvaluator;

namespace {

bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Two evaluators of one host, one running prepared calls and one writing
// the values into the text, each with its own history.
struct Pair {
    explicit Pair(TestHost *host, bool fieldFormulas) : prepared(host), substituted(host)
    {
        prepared.readsFieldFormulas = fieldFormulas;
        substituted.readsFieldFormulas = fieldFormulas;
        substituted.usesPreparedCalls = false;
        prepared.state = &preparedState;
        substituted.state = &substitutedState;
    }
    ExpressionEvaluator prepared;
    ExpressionEvaluator substituted;
    EvaluationState preparedState;
    EvaluationState substitutedState;
};

// Evaluates the text three times in both modes, the host's values moving
// between the rounds; the first difference, or an empty text.
QString firstDifference(const QString &text)
{
    TestHost host;
    host.arrays = {{QStringLiteral("table1"), {4, 5, 6}}};
    for (const bool fieldFormulas : {false, true}) {
        Pair pair(&host, fieldFormulas);
        for (int round = 0; round < 3; ++round) {
            host.values = {{"x", 1.5 - round * 2.25}, {"y", -5.0 + round}, {"e", 2.0}, {"big", 1e20 * (round + 1)},
                           {"tiny", 1.25e-7 / (round + 1)}, {"zero", -0.0}};
            const double a = pair.prepared.evaluate(text);
            const double b = pair.substituted.evaluate(text);
            if (!sameNumber(a, b)) {
                return QStringLiteral("%1 (field %2, round %3): prepared %4, substituted %5")
                    .arg(text)
                    .arg(fieldFormulas)
                    .arg(round)
                    .arg(a, 0, 'g', 17)
                    .arg(b, 0, 'g', 17);
            }
            const auto resolver = [round](const QString &name) { return name == u"x" ? -3.5 * round : 0.0; };
            const double c = pair.prepared.evaluateWith(text, resolver);
            const double d = pair.substituted.evaluateWith(text, resolver);
            if (!sameNumber(c, d))
                return QStringLiteral("%1 (resolver, round %2): %3 against %4").arg(text).arg(round).arg(c).arg(d);
            pair.preparedState.nextCycle();
            pair.substitutedState.nextCycle();
        }
    }
    return {};
}

} // namespace

class ExpressionCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void sameNumbersAsSubstitution_data()
    {
        QTest::addColumn<QString>("text");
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
        };
        for (const char *text : texts)
            QTest::newRow(text) << QString::fromUtf8(text);
        QString many;
        QString skipped;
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
        QCOMPARE(firstDifference(text), QString());
    }

    // Texts put together from the pieces that make the substitution awkward.
    void madeUpTextsGiveTheSameNumbers()
    {
        const char *const pieces[] = {
            "min(", "max(", "abs(", "lastvalue(", "foo(", "sqrt(", "pow(", "(", ")", ")", ",", "x", "y", "big",
            "tiny", "zero", "e", "1", "2.5", "1e", "-", "+", "*", "/", "%", "!", "~", "&&", "==", "?", ":", " ",
            ".", "\"", "array.table1", "0x1F", "3abc",
        };
        constexpr int kPieces = int(sizeof pieces / sizeof pieces[0]);
        QRandomGenerator random(130);
        for (int i = 0; i < 3000; ++i) {
            QString text;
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
        evaluator.evaluate(text);
        const qsizetype entries = evaluator.cacheSize();
        for (int i = 1; i < 50; ++i) {
            host.values = {{"x", i * 1.5}, {"y", -i}};
            QCOMPARE(evaluator.evaluate(text), std::max(std::min(i * 1.5, 100.0) + 1, 0.0) + std::min(i * 1.5, -i * 1.0) * 2);
        }
        QCOMPARE(evaluator.cacheSize(), entries);
        QVERIFY(ExpressionEvaluator::compile(text).prepared);
    }

    void preparedForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("channel formula") << "min(rpm, 8000) / 100 + max(map - 100, 0)" << true;
        QTest::newRow("nested calls in arguments") << "max(min(a, b) * 2, abs(c - d))" << true;
        QTest::newRow("unknown call only") << "foo(1) + a" << true;
        QTest::newRow("question mark without call") << "a ? b" << true;
        QTest::newRow("value glued to a name") << "min(1, 2)x" << true;
        QTest::newRow("value as a call's name") << "min(1, 2) (3)" << true;
        QTest::newRow("value after an exponent's sign") << "1e-min(1, 2)" << true;
        QTest::newRow("value glued inside an argument") << "max(x.abs(y), 1)" << true;
        QTest::newRow("text holding a stand-in of its own") << "min(1,2)\ue000" << false;
    }

    void preparedForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, prepared);
        const ExpressionEvaluator::Compiled compiled = ExpressionEvaluator::compile(text);
        QCOMPARE(int(compiled.kind), int(ExpressionEvaluator::Compiled::Dynamic));
        QCOMPARE(bool(compiled.prepared), prepared);
    }
};

QTEST_APPLESS_MAIN(ExpressionCallsTest)
#include "tst_expressioncalls.moc"
