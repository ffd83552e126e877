// Evaluation: operators and precedence, unary operators, ternaries and
// function calls, NaN and truth, the entry points, the symbol rule with
// named expressions and resolvers, and the bounds on self reference.

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/SaturatingConversion.h"

#include "ini/IniFile.h"

#include "NumberRows.h"
#include "TestHost.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

using vl::expr::ExpressionEvaluator;

namespace {

// A plain == would reject this value even against itself, so checks that may expect it go through
// sameNumber or std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One more than the largest qint64 and exact as a double. 2^63 - 1 has no double of its own and
// rounds up to this value, while -kTwoTo63 is exactly the smallest qint64.
constexpr double kTwoTo63 = 9223372036854775808.0;

} // namespace

// Checks the evaluator from outside, by the numbers it returns, the names it asks its host or
// resolver for, its cache size and its refusal sentence. Qt Test calls each "_data" slot first and
// then runs the slot of the same name once per row, so the two must agree on column names and
// types. The slots that evaluate text build their own host and evaluator, so no cache, ring or
// refusal carries over between rows. Where one slot evaluates repeatedly on one evaluator, that
// repetition is itself under test.
class ExpressionEvaluatorTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows also feed formulaEvaluatesAsItsText, so a row added here is checked both as text
    // and as a compiled formula. The names in them have numbers only because both tests load the
    // same three host values. Precedence follows C: "1 | 2 ^ 3 & 1" works out 3 & 1 = 1, then 2 ^
    // 1 = 3, then 1 | 3 = 3, and "8 >> 1 + 1" shifts by 2.
    void evaluate_data()
    {
        QTest::addColumn<QString>("text");
        // Some results differ from plain floating point and are kept on purpose: a division by
        // zero is 0 even for "nan / 0", while a remainder by zero is NaN. Both == and != are 0
        // when a side is NaN, and also for infinity against infinity, so "a != b" cannot be
        // replaced by "!(a == b)".
        QTest::addColumn<double>("expected");
        // The shift rows pin how the count is reduced: it saturates to 32 bits first, and then its
        // low six bits count. So 64 shifts by 0 and -1 by 63, while 1e10 becomes 2147483647 and
        // shifts by 63. Reducing 1e10 directly would shift by 0, as it is a multiple of 64.
        // Operands saturate to 64 bits: 1e30 becomes the odd maximum, so "1e30 & 1" is 1, and
        // -1e30 the even minimum, which gives 0.
        addNumberRows({
            // entry point trimming
            {"", 0}, {"   ", 0}, {"{ }", 0}, {"{}", 0}, {"{ rpm > 100 }", 1}, {"  rpm  ", 3000},
            // arithmetic, precedence, associativity
            {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"10 - 4 - 3", 3}, {"100 / 10 / 5", 2},
            {"2 * 3 % 4", 2}, {"rpm / 60 * 2", 100}, {"1 + 2 << 1", 6}, {"8 >> 1 + 1", 2},
            {"2 < 3 == 1", 1}, {"1 || 0 && 0", 1}, {"1 | 2 ^ 3 & 1", 3}, {"(((7)))", 7},
            // division and remainder
            {"7 / 0", 0}, {"7 / -0", 0}, {"0 / 0", 0}, {"7 % 0", kNaN}, {"-7 % 3", -1},
            {"7 % -3", 1}, {"7.5 % 2", 1.5}, {"7 / nan", kNaN}, {"nan / 0", 0},
            // comparison and equality
            {"1 == 1", 1}, {"1 != 2", 1}, {"1 != 1", 0}, {"0.1 + 0.2 == 0.3", 0},
            {"nan == nan", 0}, {"nan != nan", 0}, {"nan != 1", 0}, {"infinity == infinity", 0},
            {"infinity != infinity", 0}, {"infinity > 1", 1}, {"1 < nan", 0}, {"nan >= nan", 0},
            {"3 >= 3", 1}, {"3 <= 2", 0}, {"-0 == 0", 1},
            // logic
            {"1 && 2", 1}, {"1 && 0", 0}, {"0 || 0", 0}, {"nan || 1", 1}, {"0 || nan", 0},
            {"1 && nan", 0}, {"rpm > 1000 && tps < 80", 1},
            // bit operators on saturated 64-bit integers
            {"6 & 3", 2}, {"6 | 3", 7}, {"6 ^ 3", 5}, {"2.9 & 3", 2}, {"-2.9 | 0", -2},
            {"nan | 5", 5}, {"1e30 & 1", 1}, {"-1e30 & 1", 0}, {"1 << 4", 16}, {"-16 >> 2", -4},
            {"1 << 64", 1}, {"-1 >> 70", -1}, {"1 << -1", -kTwoTo63}, {"1 << nan", 1},
            {"1 << 1e10", -kTwoTo63}, {"1 << -1e10", 1}, {"3 << 62", -kTwoTo63 / 2},
            // unary operators
            {"~0", -1}, {"~nan", -1}, {"~1e300", -kTwoTo63}, {"~-1e300", kTwoTo63}, {"!0", 1},
            {"!2", 0}, {"!nan", 0}, {"!!3", 1}, {"--5", 5}, {"- -5", 5}, {"-(-5)", 5},
            {"-2 * -3", 6}, {"-rpm", -3000}, {"3 - -rpm", 3003}, {"-nan", kNaN}, {"!-0", 1},
            // malformed input
            {"2 +", 0}, {"+ 2", 0}, {"-", 0}, {"2 3", 3}, {"2 3 +", 5}, {"1 + 2)", 3},
            {"(1 + 2", 0}, {"0x1F", 0}, {"0x1F + 1", 0}, {"1e400", 0}, {"3abc * 2", 0},
            {"\"a\" + 1", 1}, {"rpm 2 + unknown", 2}, {"2 + * 3", 0},
            // number literals
            {".5 + 5.", 5.5}, {"1.5E-07 * 1e7", 1.5}, {"2e+3", 2000}, {"Infinity", kInf},
            {"-Infinity", -kInf}, {"NaN", kNaN}, {"nan + 1", kNaN},
            // ternaries
            {"1 ? 2 : 3", 2}, {"0 ? 2 : 3", 3}, {"nan ? 2 : 3", 3}, {"rpm > 100 ? map : 0", 100},
            {"0 ? 1 : 0 ? 2 : 3", 3}, {"0 ? 1 : 1 ? 2 : 3", 2}, {"1 ? (0 ? 4 : 5) : 6", 5},
            {"((0 ? 1 : 2))", 2}, {"(1 ? 2 : 3) + 1", 4}, {"{0 ? 1 : 2}", 2}, {"{{1 ? 2 : 3}}", 3},
            {"x == \"a:b\" ? 1 : 2", 1}, {"a ? b", 0},
            // function calls inside and around ternaries
            {"max(1 ? 5 : 6, 2)", 5}, {"abs(rpm > 100 ? -1 : 2)", 1}, {"rpm > 100 ? abs(-2) : 3", 2},
            {"abs(-2) > 1 ? 7 : 8", 7}, {"2 - min(-3, 1)", 5}, {"abs(-3)*2", 6}, {"2*abs(-3)", 6},
            {"unknownFunction(2)", 2}, {"-abs(-4)", -4}, {"abs(-4) - 1", 3},
        });
    }

    void evaluate()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        TestHost host;
        // Names outside this table read as 0, which rows such as "rpm 2 + unknown" rely on: 2 + 0
        // is 2.
        host.values = {{"rpm", 3000}, {"map", 100}, {"tps", 50}};
        ExpressionEvaluator evaluator(&host);
        const double first = evaluator.evaluate(text);
        // Seventeen significant digits tell any two doubles apart, so a failure in the last bit
        // still shows in the message.
        QVERIFY2(sameNumber(first, expected), qPrintable(QString::number(first, 'g', 17)));
        // A second evaluation runs from the compile cache.
        QVERIFY(sameNumber(evaluator.evaluate(text), expected));
    }

    // A formula's compiled form, found once, gives what its text gives, on
    // every row above and at the depth bounds; made again from another text,
    // it gives that text's number, never the one it was made from first.
    void formulaEvaluatesAsItsText_data()
    {
        // Must run before the rows below are added, since it registers the columns they fill.
        evaluate_data();
        QString deep = QStringLiteral("5");
        // Each pass adds one level around the text: 5, then (1 ? 5 : 0), then (1 ? (1 ? 5 : 0) :
        // 0). Every condition is true, so the value stays 5 at any depth.
        for (int i = 0; i < ExpressionEvaluator::kMaxDepth - 1; ++i)
            deep = "(1 ? " + deep + " : 0)";
        QTest::newRow("ternaries as deep as the evaluation") << deep << 5.0;
        // One level more than the row above, which makes kMaxDepth levels in all. Crossing the
        // bound must not change the value, because the nesting sits in the branch that is chosen.
        QTest::newRow("ternaries deeper than the evaluation") << "(1 ? " + deep + " : 0)" << 5.0;
        QString chain;
        // Here the nesting grows through the else branch without parentheses. Each condition is 0,
        // so evaluation has to pass all 5,000 of them to reach the final 1.
        for (int i = 0; i < 5000; ++i)
            chain += QStringLiteral("0 ? 0 : ");
        QTest::newRow("5,000 ternaries in a chain") << chain + QStringLiteral("1") << 1.0;
    }

    void formulaEvaluatesAsItsText()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        TestHost host;
        host.values = {{"rpm", 3000}, {"map", 100}, {"tps", 50}};
        ExpressionEvaluator evaluator(&host);
        // The formula is made once, outside the loop, so the second run shows that evaluating it
        // leaves it unchanged.
        const ExpressionEvaluator::Formula formula = evaluator.formulaOf(text);
        for (int run = 0; run < 2; ++run) {
            // With an empty resolver the names are read from the host, so the result is comparable
            // with the row's expected number.
            const double value = evaluator.evaluateWith(formula, {}, {});
            QVERIFY2(sameNumber(value, expected), qPrintable(QString::number(value, 'g', 17)));
        }
        // Gives 50 for every name but rpm and map, including names the host does not know. "rpm 2
        // + unknown" therefore reads 52 here instead of 2, which is why the text's own reading is
        // the reference and not the expected column.
        const auto table = [](const QString &name) { return name == u"rpm" ? 3000.0 : name == u"map" ? 100.0 : 50.0; };
        QVERIFY(sameNumber(evaluator.evaluateWith(formula, table, {}), evaluator.evaluateWith(text, table)));
        // The suffix joins the text, not its result: "0 ? 2 : 3" becomes "0 ? 2 : 3 + 1" and gives
        // 4, but "1 ? 2 : 3" still gives 2. Comparing with expected + 1 would be wrong, so the
        // same longer text is evaluated for comparison.
        const ExpressionEvaluator::Formula changed = evaluator.formulaOf(text + QStringLiteral(" + 1"));
        QVERIFY(sameNumber(evaluator.evaluateWith(changed, {}, {}), evaluator.evaluate(text + QStringLiteral(" + 1"))));
    }

    // A field formula reads stricter than an output channel: equality within
    // 0.0001, and no number (NaN) where the channel's reading drops or cuts
    // something to make one; the same texts as output channels keep their
    // numbers.
    void fieldFormulaReading_data()
    {
        // Every row is read twice over the same host values, ratio 147 and zero 0, once by each
        // kind of evaluator. Rows where both columns agree mark what the stricter reading must
        // leave alone.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("asChannel");
        QTest::addColumn<double>("asFormula");
        // 147 * 0.1 comes out in doubles as 14.700000000000001, a hair above 14.7. The exact
        // comparison takes the else branch, and the tolerant one takes the first.
        QTest::newRow("decoded tenths equal") << "ratio * 0.1 == 14.7 ? 1 : 2" << 2.0 << 1.0;
        QTest::newRow("within the tolerance") << "1 == 1.00005" << 0.0 << 1.0;
        QTest::newRow("outside the tolerance") << "1 == 1.0002" << 0.0 << 0.0;
        // Inequality uses the same tolerance as equality, so a difference of 0.00005 is not
        // unequal for a formula. Otherwise a pair could be equal and unequal at once.
        QTest::newRow("unequal within the tolerance") << "1 != 1.00005" << 1.0 << 0.0;
        QTest::newRow("NaN is unequal to nothing") << "nan != 1" << 0.0 << 0.0;
        QTest::newRow("division by zero") << "ratio / zero" << 0.0 << kNaN;
        // The channel reads 1 / 0 as 0, hence false, and gives 3. The formula has no number for
        // the condition and so none for the whole, instead of silently taking the else branch.
        QTest::newRow("division by zero in a condition") << "1 / zero ? 2 : 3" << 3.0 << kNaN;
        // Only the branch that is taken may cost a formula its number, so a guard such as this one
        // keeps working in both readings.
        QTest::newRow("division in the branch not taken") << "zero ? 1 / zero : 3" << 3.0 << 3.0;
        // The channel's 6 is 2 * 3, not 147 * 3 = 441: inside arithmetic the conditional is not
        // chosen as one, and the multiplication takes the last two numbers. The formula gives no
        // number instead.
        QTest::newRow("conditional inside arithmetic") << "ratio * (zero ? 2 : 3)" << 6.0 << kNaN;
        QTest::newRow("conditional without its colon") << "zero ? 2" << 2.0 << kNaN;
        // A whole function argument is a place where a conditional is fully read, in contrast to
        // one inside arithmetic: max(3, 1) * 2 is 6 in both readings.
        QTest::newRow("conditional of a function argument") << "max(zero ? 2 : 3, 1) * 2" << 6.0 << 6.0;
        QTest::newRow("operator without an operand") << "ratio +" << 0.0 << kNaN;
        QTest::newRow("reads itself") << "selfRead" << kNaN << kNaN;
        QTest::newRow("nested past the depth")
            << [] {
                   // Wraps kMaxDepth times, one level beyond the deepest text that fits the
                   // evaluation depth. The stricter reading must not lose the number for nesting
                   // alone.
                   QString text = QStringLiteral("5");
                   for (int i = 0; i < ExpressionEvaluator::kMaxDepth; ++i)
                       text = "(1 ? " + text + " : 0)";
                   return text;
               }()
            << 5.0 << 5.0;
        // Already NaN for a channel, unlike the quotient, so the stricter reading has nothing to
        // change.
        QTest::newRow("remainder by zero") << "ratio % zero" << kNaN << kNaN;
    }

    void fieldFormulaReading()
    {
        QFETCH(QString, text);
        QFETCH(double, asChannel);
        QFETCH(double, asFormula);
        vl::ini::IniFile definition;
        // Needed only by the row that reads itself; the other rows never mention the name, so the
        // definition does not affect them.
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("selfRead"), QStringLiteral("selfRead + 1"));
        TestHost host;
        host.iniFile = &definition;
        host.values = {{"ratio", 147}, {"zero", 0}};
        ExpressionEvaluator channel(&host);
        ExpressionEvaluator formula(&host);
        // The two evaluators differ in this one flag and share host and definition, so a
        // difference between their results comes from the reading alone.
        formula.readsFieldFormulas = true;
        // The second round meets texts that are already compiled, and a refusal from the first
        // round must neither stick nor vanish.
        for (int round = 0; round < 2; ++round) {
            const double read = channel.evaluate(text);
            QVERIFY2(sameNumber(read, asChannel), qPrintable(QString::number(read, 'g', 17)));
            const double formulaRead = formula.evaluate(text);
            QVERIFY2(sameNumber(formulaRead, asFormula), qPrintable(QString::number(formulaRead, 'g', 17)));
        }
        // A formula that gives no number leaves the next one to read afresh.
        QCOMPARE(formula.evaluate(QStringLiteral("ratio * 2")), 294.0);
    }

    void saturatingConversions_data()
    {
        // The rows sit on both sides of each limit. Converting an out-of-range or NaN double to an
        // integer with a plain cast is undefined in C++, so the conversions must decide these
        // cases before they cast.
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("int64");
        QTest::addColumn<int>("int32");
        const qint64 max64 = std::numeric_limits<qint64>::max();
        const qint64 min64 = std::numeric_limits<qint64>::min();
        const int max32 = std::numeric_limits<int>::max();
        const int min32 = std::numeric_limits<int>::min();
        QTest::newRow("NaN") << kNaN << qint64(0) << 0;
        QTest::newRow("infinity") << kInf << max64 << max32;
        QTest::newRow("-infinity") << -kInf << min64 << min32;
        // The smallest positive double that no longer fits a qint64. A range check written as
        // "value > max64" would miss it, because max64 itself turns into 2^63 when compared as a
        // double.
        QTest::newRow("2^63") << kTwoTo63 << max64 << max32;
        QTest::newRow("-2^63") << -kTwoTo63 << min64 << min32;
        // This is 2^63 - 1024, the largest double below 2^63, and must convert exactly instead of
        // being clamped.
        QTest::newRow("below 2^63") << 9223372036854774784.0 << qint64(9223372036854774784LL) << max32;
        QTest::newRow("2^31") << 2147483648.0 << qint64(2147483648LL) << max32;
        // Above the int maximum as a double, yet its truncation is exactly that maximum, so
        // clamping and truncating agree.
        QTest::newRow("just below 2^31") << 2147483647.9 << qint64(2147483647) << max32;
        // Truncates to -2147483648, which still fits an int. The next row is the first whole
        // number below it and reaches the same int only by clamping, while its 64-bit value stays
        // exact.
        QTest::newRow("-2^31 - 0.9") << -2147483648.9 << qint64(-2147483648LL) << min32;
        QTest::newRow("-2^31 - 1") << -2147483649.0 << qint64(-2147483649LL) << min32;
        // Rounding down would give -2 here. The bit operator rows depend on this rule, for example
        // "-2.9 | 0" giving -2.
        QTest::newRow("truncated toward zero") << -1.9 << qint64(-1) << -1;
        QTest::newRow("negative zero") << -0.0 << qint64(0) << 0;
    }

    void saturatingConversions()
    {
        QFETCH(double, value);
        QFETCH(qint64, int64);
        QFETCH(int, int32);
        QCOMPARE(vl::expr::toInt64(value), int64);
        QCOMPARE(vl::expr::toInt32(value), int32);
    }

    // A blank condition holds, but empty braces do not, although evaluate gives 0 for both. The
    // blank test therefore has to look at the text before its braces are removed.
    void evaluateCondition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << "  " << true;
        QTest::newRow("empty braces") << "{}" << false;
        QTest::newRow("blank braces") << "{ }" << false;
        QTest::newRow("true comparison") << "{ rpm > 100 }" << true;
        QTest::newRow("false comparison") << "rpm < 100" << false;
        QTest::newRow("NaN") << "nan" << false;
        // Any number except zero is true, whatever its sign. Truncating to an integer first would
        // turn -0.5 into 0 and make it false.
        QTest::newRow("negative") << "-0.5" << true;
        QTest::newRow("negative zero") << "-0" << false;
        // Truth has no tolerance: a value this close to zero still counts as true, unlike equality
        // in a field formula.
        QTest::newRow("smallest normal") << "2.2250738585072014e-308" << true;
        QTest::newRow("infinity") << "infinity" << true;
    }

    void evaluateCondition()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        TestHost host;
        host.values = {{"rpm", 3000}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluateCondition(text), expected);
    }

    // The result alone would not prove the point, as both branches read 0 here. The list of names
    // asked for does: NaN counts as false, so "right" is read after the condition and "left" not
    // at all.
    void onlyChosenBranchIsEvaluated()
    {
        TestHost host;
        host.values = {{"c", kNaN}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("c ? left : right")), 0.0);
        QCOMPARE(host.asked, QStringList({"c", "right"}));
    }

    void operatorWithTooFewOperandsStopsEvaluation()
    {
        // "a * + b" runs as a, *, b, +: the program stops at "*" and never
        // asks for b.
        TestHost host;
        host.values = {{"a", 2}, {"b", 3}};
        ExpressionEvaluator evaluator(&host);
        // Only one operand is waiting when "*" runs, so the result is 0 and not the 2 already read
        // for a.
        QCOMPARE(evaluator.evaluate(QStringLiteral("a * + b")), 0.0);
        QCOMPARE(host.asked, QStringList{"a"});
    }

    // A name read in several places of one text (or of one branch) reads
    // one value there: it is asked for once an evaluation of that text,
    // wherever it stands (in the text, in an argument, as a whole
    // argument), and again at the next evaluation.
    void nameReadOnceAnEvaluation_data()
    {
        // With rpm at 2000 and map at 100 the second row is 3 + 4000 + 2000 - 1900 = 4103. The
        // third is max(100 + 2000, 2000) + 100 = 2200, and the last takes its first branch, 2000 +
        // 2000 * 2000.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("rpmReads");
        QTest::newRow("program") << "rpm * 2 + rpm - map / rpm + rpm" << 4000.0 + 2000 - 0.05 + 2000 << 1;
        QTest::newRow("calls") << "min(rpm, 3) + max(rpm * 2, map) + rpm - abs(map - rpm)" << 3.0 + 4000 + 2000 - 1900
                               << 1;
        QTest::newRow("call in an argument") << "max(min(rpm, map) + rpm, rpm) + map" << 2200.0 << 1;
        // Once by the condition, once by the branch taken.
        QTest::newRow("branch") << "rpm > map ? rpm + rpm * rpm : map" << 4002000.0 << 2;
    }

    void nameReadOnceAnEvaluation()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QFETCH(int, rpmReads);
        TestHost host;
        host.values = {{"rpm", 2000}, {"map", 100}};
        ExpressionEvaluator evaluator(&host);
        QStringList asked;
        // Looks the value up in the table directly instead of asking the host, so the resolver's
        // reads and the host's are counted in separate lists.
        const vl::expr::SymbolResolver resolver = [&](const QString &name) {
            asked.append(name);
            return host.values.value(name);
        };
        // Alternates between resolver and host on one evaluator. A value kept from the previous
        // evaluation would show up as a count of 0 for the reader that comes next.
        for (int evaluation = 1; evaluation <= 2; ++evaluation) {
            asked.clear();
            host.asked.clear();
            QCOMPARE(evaluator.evaluateWith(text, resolver), expected);
            QCOMPARE(asked.count(QStringLiteral("rpm")), rpmReads);
            // One read in every row, even where map stands twice in the text, as in "max(rpm * 2,
            // map)" and "abs(map - rpm)". In the branch row only the condition reads it.
            QCOMPARE(asked.count(QStringLiteral("map")), 1);
            QCOMPARE(evaluator.evaluate(text), expected);
            QCOMPARE(host.asked.count(QStringLiteral("rpm")), rpmReads);
            QCOMPARE(host.asked.count(QStringLiteral("map")), 1);
        }
    }

    // Without its partner the parenthesis is looked up like a name, and its value is what remains
    // as the result: 7 here, and 0 for the same text in evaluate_data, where the host does not
    // know it.
    void unmatchedParenthesisIsASymbol()
    {
        TestHost host;
        host.values = {{"(", 7}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("(1 + 2")), 7.0);
    }

    // The first text adds itself, its condition "a" and the branch "c", as a reads 0. The second
    // is the same text once braces are trimmed, so it must add nothing.
    void compileCacheKeepsOneEntryPerText()
    {
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        evaluator.evaluate(QStringLiteral("{ a ? b : c }"));
        evaluator.evaluate(QStringLiteral("a ? b : c"));
        // The text, its condition and the one branch taken.
        QCOMPARE(evaluator.cacheSize(), 3);
        // A text with calls is one entry: its arguments are prepared with it.
        evaluator.evaluate(QStringLiteral("abs(x) + abs(y)"));
        // One more than before: neither the names x and y nor the two calls get entries of their
        // own.
        QCOMPARE(evaluator.cacheSize(), 4);
    }

    // The host also holds a boost of -1, which must lose to the definition. The first text gives
    // (150 - 100) * 2 = 100 instead of -2, and cond reads boost the same way, so 50 > 0 chooses 1.
    void namedExpressionsComeFirst()
    {
        vl::ini::IniFile definition;
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("boost"), QStringLiteral("map - baro"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("cond"), QStringLiteral("boost > 0 ? 1 : 2"));
        TestHost host;
        host.iniFile = &definition;
        host.values = {{"map", 150}, {"baro", 100}, {"boost", -1}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("boost * 2")), 100.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("cond")), 1.0);
        const vl::expr::SymbolResolver resolver = [](const QString &) { return 5.0; };
        // If the resolver were asked for boost itself, the result would be 5. The definition is
        // expanded first, and the resolver answers only for map and baro.
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("boost"), resolver), 0.0); // 5 - 5
        QVERIFY(!host.asked.contains(QStringLiteral("boost")));
        // Names match exactly.
        QCOMPARE(evaluator.evaluate(QStringLiteral("Boost")), 0.0);
    }

    // A zero from a resolver is ambiguous: it may be a real value or mean that the name is
    // unknown. It is taken as a value only when the definition lists the name as an output
    // channel; otherwise the host is asked, which answers 9 for both names here.
    void resolverRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("answer");
        QTest::addColumn<bool>("withDefinition");
        QTest::addColumn<double>("expected");
        QTest::newRow("non-zero answer stands") << "tune" << 4.0 << true << 4.0;
        QTest::newRow("NaN answer stands") << "tune" << kNaN << true << kNaN;
        QTest::newRow("zero hands over to the host") << "tune" << 0.0 << true << 9.0;
        QTest::newRow("negative zero hands over") << "tune" << -0.0 << true << 9.0;
        QTest::newRow("zero stands for a channel") << "rpm" << 0.0 << true << 0.0;
        QTest::newRow("without definition zero hands over") << "rpm" << 0.0 << false << 9.0;
    }

    void resolverRules()
    {
        QFETCH(QString, name);
        QFETCH(double, answer);
        QFETCH(bool, withDefinition);
        QFETCH(double, expected);
        vl::ini::IniFile definition;
        vl::ini::IniField rpm;
        rpm.Name = QStringLiteral("rpm");
        // Makes rpm an output channel, while tune stays out of the list. That is the whole
        // difference between the two zero rows that run with a definition.
        definition.OutputChannels.insertOrAssign(rpm.Name, rpm);
        TestHost host;
        // A host may have no definition at all. No name is then a known channel, so a zero answer
        // for rpm falls through to the host.
        host.iniFile = withDefinition ? &definition : nullptr;
        host.values = {{"tune", 9}, {"rpm", 9}};
        ExpressionEvaluator evaluator(&host);
        const vl::expr::SymbolResolver resolver = [answer](const QString &) { return answer; };
        QVERIFY(sameNumber(evaluator.evaluateWith(name, resolver), expected));
    }

    // Each evaluateWith call must put back the resolver that was active before it, not simply
    // clear it. The outer text depends on this, because its own resolver evaluates another text
    // halfway through.
    void resolverLastsOneCall()
    {
        TestHost host;
        host.values = {{"x", 1}};
        ExpressionEvaluator evaluator(&host);
        const vl::expr::SymbolResolver two = [](const QString &) { return 2.0; };
        const vl::expr::SymbolResolver three = [&](const QString &) {
            // A nested call on the same evaluator unwinds in order.
            return evaluator.evaluateWith(QStringLiteral("x"), two) + 1.0;
        };
        // The inner call reads x as 2 and the outer resolver adds 1, so the outer x is 3.
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("x + 0"), three), 3.0);
        // Back to the host's own x of 1, which shows that neither resolver outlived its call and
        // that no value read through them was kept.
        QCOMPARE(evaluator.evaluate(QStringLiteral("x + 0")), 1.0);
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("  "), two), 0.0);
    }

    // The exception has to pass through to the caller, and the resolver must still be taken off on
    // the way out. If it stayed, the next plain evaluation would call it and throw again.
    void resolverFailureRestoresHost()
    {
        TestHost host;
        host.values = {{"x", 1}};
        ExpressionEvaluator evaluator(&host);
        const vl::expr::SymbolResolver failing = [](const QString &) -> double {
            throw std::runtime_error("resolver failed");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, evaluator.evaluateWith(QStringLiteral("x"), failing));
        QCOMPARE(evaluator.evaluate(QStringLiteral("x")), 1.0);
    }

    void emptyResolverReadsTheHost()
    {
        TestHost host;
        host.values = {{"x", 4}};
        ExpressionEvaluator evaluator(&host);
        // A resolver without a function in it must not be called. It counts as no resolver, so x
        // reads the host's 4.
        const vl::expr::SymbolResolver empty;
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("x * 2"), empty), 8.0);
        // The call contributes 0 here, so the sum is x alone; function calls must also work with
        // an empty resolver.
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("getChannelValueByOffset(0) + x"), empty), 4.0);
    }

    void selfReferenceEnds_data()
    {
        QTest::addColumn<QStringList>("definitions"); // name, text, name, text, ...
        QTest::addColumn<QString>("text");
        QTest::newRow("direct") << QStringList{"a", "a + 1"} << "a";
        QTest::newRow("through another") << QStringList{"a", "b + 1", "b", "a * 2"} << "a";
        // Following every read would multiply the work by four at each level, so a depth limit
        // alone would not end this in reasonable time.
        QTest::newRow("twice per level") << QStringList{"a", "a + a + a + a"} << "a";
        QTest::newRow("in a ternary") << QStringList{"a", "1 ? a : 0"} << "a + 1";
        QTest::newRow("in function arguments") << QStringList{"a", "max(a, 1) + abs(a)"} << "a";
        // The self reference sits in the condition, where a NaN would normally count as false and
        // give 2. Having no number must win over choosing a branch.
        QTest::newRow("in a condition") << QStringList{"a", "a"} << "a ? 1 : 2";
    }

    void selfReferenceEnds()
    {
        QFETCH(QStringList, definitions);
        QFETCH(QString, text);
        vl::ini::IniFile definition;
        // Walks the list in pairs of name and text; the bound i + 1 keeps a name without a text
        // from reading past the end.
        for (qsizetype i = 0; i + 1 < definitions.size(); i += 2)
            definition.ExpressionDefinitions.insertOrAssign(definitions[i], definitions[i + 1]);
        TestHost host;
        host.iniFile = &definition;
        ExpressionEvaluator evaluator(&host);
        // A text that reads itself has no number, every time, and is false.
        QVERIFY(std::isnan(evaluator.evaluate(text)));
        // The second reading must find the same answer, whether the evaluator remembers the
        // outcome or works it out again.
        QVERIFY(std::isnan(evaluator.evaluate(text)));
        QVERIFY(!evaluator.evaluateCondition(text));
        // The evaluator is usable afterwards.
        QCOMPARE(evaluator.evaluate(QStringLiteral("1 + 1")), 2.0);
    }

    // Named expressions that read one another read right however long the
    // chain, each worked out once an evaluation however often it is read;
    // one that reads itself, alone or through others, has no number, while
    // two that would read each other only through a branch not taken read
    // what the branch taken gives.
    void namedExpressionChains_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Each link adds 1 to the one before, starting from reqFuel, which the test sets to 5. So
        // xoc119 is 5 + 119 = 124, and "xoc119 * 2 - xoc63" is 248 - 68 = 180.
        QStringList chain{QStringLiteral("xoc0=reqFuel * 1")};
        for (int i = 1; i < 120; ++i)
            chain << QStringLiteral("xoc%1=xoc%2 + 1").arg(i).arg(i - 1);
        // Every link doubles the one before, so d60 is 2^60. Working out each read separately
        // would need about as many evaluations, so the row finishes only if each name is worked
        // out once.
        QStringList doubling{QStringLiteral("d0=1")};
        for (int i = 1; i <= 60; ++i)
            doubling << QStringLiteral("d%1=d%2 + d%2").arg(i).arg(i - 1);
        // The same sum as the first chain, but every link passes through a conditional and names
        // its predecessor in the branch not taken too. Reading both branches would double the work
        // at each link.
        QStringList deepBranches{QStringLiteral("t0=reqFuel")};
        for (int i = 1; i < 120; ++i)
            deepBranches << QStringLiteral("t%1=reqFuel > 1 ? t%2 + 1 : max(t%2, 0)").arg(i).arg(i - 1);
        QTest::newRow("a chain of 120") << chain << "xoc119" << 124.0;
        QTest::newRow("inside a text") << chain << "xoc119 * 2 - xoc63" << 180.0;
        QTest::newRow("each read twice") << doubling << "d60" << std::ldexp(1.0, 60);
        QTest::newRow("through branches and calls") << deepBranches << "t119" << 124.0;
        QTest::newRow("reads itself") << QStringList{"a=a + 1"} << "a" << kNaN;
        QTest::newRow("reads itself in a call") << QStringList{"a=max(a, 1)"} << "a + 1" << kNaN;
        QTest::newRow("a ring of three") << QStringList{"a=b + 1", "b=c + 1", "c=a + 1"} << "b" << kNaN;
        QTest::newRow("a ring beside a chain") << QStringList{"a=b", "b=a", "c=reqFuel"} << "c + 1" << 6.0;
        // The host has no value called zero, so it reads 0 and the else branch is taken. The ring
        // of p and q is never entered, and the result is 1 + 1.
        QTest::newRow("a ring read only through a branch not taken")
            << QStringList{"r=zero ? p : 1", "p=q", "q=p"} << "r + 1" << 2.0;
        QTest::newRow("a ring read through a branch taken")
            << QStringList{"r=zero ? 1 : p", "p=q", "q=p"} << "r + 1" << kNaN;
        QTest::newRow("a ring read only in a condition's branch not taken")
            << QStringList{"r=p > 1 ? 3 : 4", "s=zero ? r : 7", "p=q", "q=p"} << "s" << 7.0;
        // On paper a and b refer to each other, but the branches taken do not: a is 1, b is a + 1
        // = 2, and 2 * 10 + 1 is 21. Judging rings by names alone would refuse this wrongly.
        QTest::newRow("a ring only through a branch not taken")
            << QStringList{"a=zero ? b : 1", "b=zero ? 2 : a + 1"} << "b * 10 + a" << 21.0;
        // Plain texts all but one, which closes the ring or leaves it by
        // the branch it takes or the call it makes.
        QTest::newRow("a plain ring closed by a branch taken")
            << QStringList{"a=b + 1", "b=c * 2", "c=reqFuel > 1 ? a : 2"} << "a" << kNaN;
        // Differs from the row above only in its comparison, which is false for a reqFuel of 5.
        // Now c is 2, b is 4 and a is 5.
        QTest::newRow("a plain ring left by a branch taken")
            << QStringList{"a=b + 1", "b=c * 2", "c=reqFuel < 1 ? a : 2"} << "a" << 5.0;
        QTest::newRow("a plain ring left by a call") << QStringList{"a=b + 1", "b=c * 2", "c=min(reqFuel, 2)"}
                                                     << "a" << 5.0;
        QTest::newRow("a plain ring with a member read twice")
            << QStringList{"a=b + b", "b=c - a", "c=a"} << "c + 1" << kNaN;
        // The ring of a and b is part of the same definition, but c does not read it, so 5 * 2 + 1
        // stands.
        QTest::newRow("a plain ring read beside a plain chain")
            << QStringList{"a=b", "b=a", "c=reqFuel * 2", "d=c + a * 0"} << "c + 1" << 11.0;
        // Multiplying by zero does not hide the ring: d reads a, so d has no number either.
        QTest::newRow("a plain ring read by a chain") << QStringList{"a=b", "b=a", "c=reqFuel * 2", "d=c + a * 0"}
                                                      << "d" << kNaN;
    }

    void namedExpressionChains()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(double, value);
        vl::ini::IniFile definition;
        // Splits at the first equals sign only. Everything after it belongs to the text, so a line
        // may itself contain "==".
        for (const QString &line : std::as_const(lines))
            definition.ExpressionDefinitions.insertOrAssign(line.section(u'=', 0, 0), line.section(u'=', 1));
        TestHost host;
        host.iniFile = &definition;
        host.values.insert(QStringLiteral("reqFuel"), 5);
        ExpressionEvaluator evaluator(&host);
        QVERIFY(sameNumber(evaluator.evaluate(text), value));
        // Again, and over a resolver that answers nothing of them.
        QVERIFY(sameNumber(evaluator.evaluate(text), value));
        // A zero for a name that is no output channel hands over to the host, so reqFuel still
        // reads 5 and the expected value stays the same.
        const auto none = [](const QString &) { return 0.0; };
        QVERIFY(sameNumber(evaluator.evaluateWith(text, none), value));
        // Switched on an evaluator that has already compiled and read these texts, so nothing kept
        // from the channel reading may get in the way of the stricter one.
        evaluator.readsFieldFormulas = true;
        QVERIFY(sameNumber(evaluator.evaluate(text), value));
        QCOMPARE(evaluator.evaluate(QStringLiteral("1 + 1")), 2.0);
    }

    // Named expressions that read one another in a ring have no number at
    // any length, read alone, inside a text, behind a branch taken or over a
    // resolver, and the evaluator says why.
    void ringsHaveNoNumberAtAnyLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        // Covers a name that reads itself, the lengths just below, at and just above 64, and rings
        // several times longer, so a ring cannot pass as a long chain.
        for (const int length : {1, 2, 63, 64, 65, 130, 200, 400}) {
            QTest::addRow("ring of %d", length) << length << QStringLiteral("r0 + 0");
            QTest::addRow("ring of %d behind a branch taken", length) << length << QStringLiteral("one ? r0 : 5");
        }
    }

    void ringsHaveNoNumberAtAnyLength()
    {
        QFETCH(int, length);
        QFETCH(QString, text);
        vl::ini::IniFile definition;
        // Closes the ring: with a length of 3, r0 reads r2, r2 reads r1 and r1 reads r0. With a
        // length of 1 it becomes "r0 + 1" and reads itself, and the loop below adds nothing.
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("r0"), QStringLiteral("r%1 + 1").arg(length - 1));
        for (int i = 1; i < length; ++i)
            definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("r%1").arg(i),
                                                            QStringLiteral("r%1 + 1").arg(i - 1));
        TestHost host;
        host.iniFile = &definition;
        host.values.insert(QStringLiteral("one"), 1);
        ExpressionEvaluator evaluator(&host);
        const double offline = evaluator.evaluate(text);
        QVERIFY2(std::isnan(offline), qPrintable(QString::number(offline)));
        // The NaN has to come with a sentence, since the number alone does not say why there is
        // none.
        QVERIFY(!evaluator.refusal().isEmpty());
        const auto none = [](const QString &) { return 0.0; };
        QVERIFY(std::isnan(evaluator.evaluateWith(text, none)));
        // Every member read first, as a poll reads them one after another.
        for (int i = 0; i < length; ++i)
            QVERIFY(std::isnan(evaluator.evaluate(QStringLiteral("r%1").arg(i))));
        QCOMPARE(evaluator.evaluate(QStringLiteral("1 + 1")), 2.0);
        // The sentence belongs to the latest evaluation: one that succeeds must clear it, or
        // callers would blame the wrong text.
        QVERIFY(evaluator.refusal().isEmpty());
    }

    // A ring is found once from its texts, however often it is read; a
    // member given a text that leaves the ring reads its number at the next
    // evaluation, and given its text back the ring has no number again,
    // found again at most once.
    void aRingIsFoundOnceUnderItsTexts_data()
    {
        // Holds the text given to r1 to open the ring. The value column is r2, which lies two
        // additions later: with r1 at 4, r0 is 5 and r2 is 6. In the call row r1 still reads r2,
        // so the ring stays closed and the value is NaN.
        QTest::addColumn<QString>("opened");
        QTest::addColumn<double>("value");
        QTest::newRow("a number") << "4" << 6.0;
        QTest::newRow("a value beside") << "reqFuel * 2" << 12.0;
        QTest::newRow("a branch") << "reqFuel > 1 ? 1 : r2" << 3.0;
        QTest::newRow("a call") << "max(reqFuel, r2 * 0)" << kNaN;
        QTest::newRow("gone from the definition") << "" << 2.0;
    }

    void aRingIsFoundOnceUnderItsTexts()
    {
        QFETCH(QString, opened);
        QFETCH(double, value);
        vl::ini::IniFile definition;
        // An empty text stands for taking the name out of the definition. The definition is
        // changed under a live evaluator without telling it, so the evaluator must notice the new
        // texts by itself.
        const auto give = [&definition](const QString &name, const QString &text) {
            if (text.isEmpty())
                definition.ExpressionDefinitions.remove(name);
            else
                definition.ExpressionDefinitions.insertOrAssign(name, text);
        };
        give(QStringLiteral("r0"), QStringLiteral("r1 + 1"));
        give(QStringLiteral("r1"), QStringLiteral("r2 + 1"));
        give(QStringLiteral("r2"), QStringLiteral("r0 + 1"));
        TestHost host;
        host.iniFile = &definition;
        host.values.insert(QStringLiteral("reqFuel"), 5);
        ExpressionEvaluator evaluator(&host);
        // Reads all members in both directions, first one by one and then with named values shared
        // between evaluations. Sharing is switched off again at the end of each round, so the next
        // one starts afresh.
        const auto readsAsRing = [&evaluator] {
            for (int round = 0; round < 3; ++round) {
                for (const char *name : {"r0", "r1", "r2"}) {
                    if (!std::isnan(evaluator.evaluate(QString::fromLatin1(name)))
                        || !evaluator.refusal().contains(u"reads itself"))
                        return false;
                }
                evaluator.shareNamedValues();
                for (const char *name : {"r2", "r1", "r0"}) {
                    if (!std::isnan(evaluator.evaluate(QString::fromLatin1(name))))
                        return false;
                }
                evaluator.forgetNamedValues();
            }
            return true;
        };
        QVERIFY(readsAsRing());
        // Three rounds of six readings make 18 evaluations of ring members, and still the search
        // ran only once.
        QCOMPARE(evaluator.ringsFound(), 1);
        // r0 reads r1 + 1, and r1 now reads what it was given, or nothing
        // (a name the definition does not give reads 0).
        give(QStringLiteral("r1"), opened);
        for (int round = 0; round < 2; ++round) {
            const double r0 = evaluator.evaluate(QStringLiteral("r0"));
            // r0 lies one addition before r2, hence value - 1. A NaN is passed on as it is.
            QVERIFY2(sameNumber(r0, std::isnan(value) ? value : value - 1),
                     qPrintable(QString::number(r0) + u' ' + evaluator.refusal()));
            QVERIFY(sameNumber(evaluator.evaluate(QStringLiteral("r2")), value));
        }
        give(QStringLiteral("r1"), QStringLiteral("r2 + 1"));
        QVERIFY(readsAsRing());
        // Closing the ring again with its former text may reuse the first finding or search once
        // more, so both 1 and 2 are accepted.
        QVERIFY2(evaluator.ringsFound() <= 2, qPrintable(QString::number(evaluator.ringsFound())));
    }

    // A text that makes more function calls than one text may is refused
    // with a sentence naming the bound; at the bound it reads its sum.
    void callsPastTheBudgetAreRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("head");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("value");
        // Taken from the evaluator instead of written out, so the rows stay on the edge if the
        // bound changes.
        const int bound = ExpressionEvaluator::kSubstitutionBudget;
        QTest::newRow("abs at the bound") << "abs(1)" << "" << bound << double(bound);
        QTest::newRow("abs one past") << "abs(1)" << "" << bound + 1 << kNaN;
        QTest::newRow("abs twice the bound") << "abs(1)" << "" << 2 * bound << kNaN;
        // The number in front is no call and must not use up the budget. Each min(4000, 1) adds 1,
        // so the sum is 1000 plus the bound.
        QTest::newRow("min after a number at the bound") << "min(rpm, 1)" << "1000 + " << bound << 1000.0 + bound;
        QTest::newRow("min after a number one past") << "min(rpm, 1)" << "1000 + " << bound + 1 << kNaN;
        // Each term makes two calls, so this many terms go just past the bound: for a bound of 10
        // it is 6 terms and 12 calls. Counting only the outer calls would let the text through.
        QTest::newRow("nested one past") << "abs(abs(1))" << "" << (bound + 1) / 2 + 1 << kNaN;
    }

    void callsPastTheBudgetAreRefused()
    {
        QFETCH(QString, call);
        QFETCH(QString, head);
        QFETCH(int, count);
        QFETCH(double, value);
        QStringList calls;
        for (int i = 0; i < count; ++i)
            calls << call;
        const QString text = head + calls.join(u'+');
        TestHost host;
        host.values.insert(QStringLiteral("rpm"), 4000);
        ExpressionEvaluator evaluator(&host);
        // Both ways of running calls must apply the same bound and give the same sum. They run on
        // one evaluator, so the second pass also shows that the budget starts anew for each
        // evaluation.
        for (const bool prepared : {true, false}) {
            evaluator.usesPreparedCalls = prepared;
            const double read = evaluator.evaluate(text);
            QVERIFY2(sameNumber(read, value), qPrintable(QString::number(read, 'g', 17)));
            if (std::isnan(value))
                QVERIFY2(evaluator.refusal().contains(QString::number(ExpressionEvaluator::kSubstitutionBudget)),
                         qPrintable(evaluator.refusal()));
            else
                QVERIFY(evaluator.refusal().isEmpty());
        }
    }

    // A named expression read only through a branch not taken is not
    // evaluated, so a history function in it does not advance; read through
    // a branch taken it advances once an evaluation.
    void historyBehindABranchNotTakenStays()
    {
        // chosen reaches the history only through relay, so what counts is whether the branch is
        // taken and not whether its text mentions the history directly.
        vl::ini::IniFile definition;
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("counted"), QStringLiteral("accumulate(1)"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("relay"), QStringLiteral("counted + 0"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("chosen"),
                                                        QStringLiteral("gate ? relay : 5"));
        TestHost host;
        host.iniFile = &definition;
        ExpressionEvaluator evaluator(&host);
        vl::expr::EvaluationState state;
        evaluator.state = &state;
        for (int i = 0; i < 3; ++i) {
            // Starts a new cycle before each evaluation, so a history left at rest cannot be
            // explained by the cycle standing still.
            state.nextCycle();
            QCOMPARE(evaluator.evaluate(QStringLiteral("chosen")), 5.0);
        }
        host.values.insert(QStringLiteral("gate"), 1);
        state.nextCycle();
        // counted is reached twice, through relay and directly, yet advances once: 1 + 1 is 2. The
        // three cycles before left no trace, or the sum would be larger.
        QCOMPARE(evaluator.evaluate(QStringLiteral("chosen + counted")), 2.0);
        state.nextCycle();
        // The history itself is now at 2, after one more cycle in which the branch was taken.
        QCOMPARE(evaluator.evaluate(QStringLiteral("chosen")), 2.0);
    }

    // A long chain read for certain over a history advances the history
    // once an evaluation and reads right; so does a long chain over two
    // formulas that would read each other only through a branch not taken.
    void longChainsOverHistoriesAndBranches()
    {
        vl::ini::IniFile definition;
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("s"), QStringLiteral("accumulate(1)"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("c0"), QStringLiteral("s + 1"));
        // a and b name each other, but zero reads 0, so a is 1 and b is 2. The d chain starts at 2
        // and adds 299 links of 1, which makes 301 in each cycle.
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("a"), QStringLiteral("zero ? b : 1"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("b"), QStringLiteral("a + 1"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("d0"), QStringLiteral("b"));
        for (int i = 1; i < 300; ++i) {
            definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("c%1").arg(i),
                                                            QStringLiteral("c%1 + 1").arg(i - 1));
            definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("d%1").arg(i),
                                                            QStringLiteral("d%1 + 1").arg(i - 1));
        }
        TestHost host;
        host.iniFile = &definition;
        ExpressionEvaluator evaluator(&host);
        vl::expr::EvaluationState state;
        evaluator.state = &state;
        for (int cycle = 1; cycle <= 3; ++cycle) {
            state.nextCycle();
            // The history s equals the cycle number, c0 adds 1 and the other 299 links add 1 each.
            // An extra advance, or a value kept from the last cycle, would shift the result.
            QCOMPARE(evaluator.evaluate(QStringLiteral("c299")), cycle + 300.0);
            QCOMPARE(evaluator.evaluate(QStringLiteral("d299")), 301.0);
        }
    }

    // A name the caller publishes is its value, not followed further.
    void publishedNamesAreNotWorkedOut()
    {
        vl::ini::IniFile definition;
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("a"), QStringLiteral("b + 1"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("b"), QStringLiteral("reqFuel"));
        TestHost host;
        host.iniFile = &definition;
        host.values.insert(QStringLiteral("reqFuel"), 5);
        ExpressionEvaluator evaluator(&host);
        // Answers for b alone. The zero it gives for other names lets the host supply reqFuel.
        const auto table = [](const QString &name) { return name == u"b" ? 40.0 : 0.0; };
        const auto bIsPublished = [](const QString &name) { return name == u"b"; };
        // The predicate marks b as already known, so the table's 40 is used and b's own text is
        // not read: 40 + 1.
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("a"), table, bIsPublished), 41.0);
        // Without the predicate the definition comes first again: b is reqFuel, the table's 0
        // hands over to the host's 5, and a is 6. The table's 40 is not used.
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("a"), table), 6.0);
    }

    // Ternaries group to the right, so the whole rest of the text is the else branch of the first
    // one. Recursing once per link would need 5,000 levels, and the depth bound must not cut the
    // chain short.
    void deepTernaryChainEnds()
    {
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("0 ? 0 : ");
        text += QStringLiteral("1");
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(text), 1.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("0 ? 0 : 0 ? 0 : 1")), 1.0);
    }

    // However deep a text nests, it evaluates without throwing: parentheses
    // at any depth keep their value, and so do ternaries nested in the
    // branch they choose; a text nested past the evaluation depth
    // otherwise has no number.
    void deepNesting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        const auto nestedTernaries = [](int depth) {
            QString text = QStringLiteral("5");
            for (int i = 0; i < depth; ++i)
                text = "(1 ? " + text + " : 0)";
            return text;
        };
        // A parser that recursed once per parenthesis would risk exhausting the stack at this
        // depth.
        QTest::newRow("100,000 parentheses") << QString(100000, u'(') + "2 * 3" + QString(100000, u')') << 6.0;
        QTest::newRow("100,000 parentheses in a sum")
            << "1 + " + QString(100000, u'(') + "2 * 3" + QString(100000, u')') << 7.0;
        QTest::newRow("100,000 unclosed parentheses read as names") << QString(100000, u'(') + "2" << 0.0;
        QTest::newRow("ternaries as deep as the evaluation") << nestedTernaries(ExpressionEvaluator::kMaxDepth - 1)
                                                            << 5.0;
        QTest::newRow("ternaries deeper than the evaluation") << nestedTernaries(ExpressionEvaluator::kMaxDepth)
                                                             << 5.0;
        QTest::newRow("10,000 nested ternaries") << nestedTernaries(10000) << 5.0;
        QString conditions = QStringLiteral("5");
        // Nests through the condition instead of the branch: ((5 ? 5 : 0) ? 5 : 0) and so on. Each
        // outer choice has to wait for the inner result, so these levels really add up, and past
        // the bound the text has no number.
        for (int i = 0; i < ExpressionEvaluator::kMaxDepth; ++i)
            conditions = "(" + conditions + " ? 5 : 0)";
        QTest::newRow("conditions deeper than the evaluation") << conditions << kNaN;
        // Nested calls go just as deep but keep their value, in contrast to the conditions above.
        QString arguments = QStringLiteral("5");
        for (int i = 0; i < ExpressionEvaluator::kMaxDepth; ++i)
            arguments = "abs(" + arguments + ")";
        QTest::newRow("calls nested deeper than the evaluation") << arguments << 5.0;
    }

    void deepNesting()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        QVERIFY(sameNumber(evaluator.evaluate(text), value));
        QVERIFY(sameNumber(evaluator.evaluate(text), value));
        // A refusal sentence and a missing number must go together: one without the other fails
        // here.
        QCOMPARE(evaluator.refusal().isEmpty(), !std::isnan(value));
    }

    void legitimateChainsStayExact()
    {
        // Named expressions eight deep, each used twice (511 evaluations):
        // well inside the bounds, which a real definition stays far below.
        vl::ini::IniFile definition;
        // Each name is twice the next one, down to e20 = 1. So e12 is 2^8 = 256, e19 is 2, and
        // their sum is 258.
        for (int i = 0; i < 20; ++i)
            definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("e%1").arg(i),
                                                            QStringLiteral("e%1 + e%1").arg(i + 1));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("e20"), QStringLiteral("1"));
        TestHost host;
        host.iniFile = &definition;
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("e12")), 256.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("e12 + e19")), 258.0);
    }
};

// Provides a main that runs the slots without creating an application object, so nothing in these
// tests may depend on an event loop. The moc include has to follow because the Q_OBJECT class is
// declared in a source file.
QTEST_APPLESS_MAIN(ExpressionEvaluatorTest)
#include "tst_expressionevaluator.moc"
