/*
 * Evaluates formula texts against one small tune and one small definition, and compares the
 * numbers, the "no number" verdict and the names read with fixed expectations. Two builder
 * functions make the tune and the definition afresh at each call, so the test functions share no
 * state and can run in any order. Most checks go through TuneCodec, where a formula without a
 * usable number reads 1.0; the last test calls formulaValue directly, where such a case shows as
 * NaN. Conditions are tested indirectly, by the branch they select.
 */
#include "DefinitionBuilder.h"

#include "tune/FieldFormulas.h"
#include "tune/TuneCodec.h"

#include <QTest>

#include <cmath>

using namespace vl::tune;
using namespace testdef;

namespace {

// The expected numbers in the rows are worked out from these values. A change to one reaches many
// rows: with x no longer 0, the divisions by zero and several else branches would give other
// results.
Tune expressionTune()
{
    Tune tune;
    TuneValue mapType;
    mapType.scalarValue = 1;
    tune.fields.findOrInsert("mapType") = mapType;
    TuneValue zero;
    zero.scalarValue = 0;
    tune.fields.findOrInsert("x") = zero;
    TuneValue three;
    three.scalarValue = 3;
    tune.fields.findOrInsert("y") = three;
    // The number is set as raw bits only, so a formula naming mode has to take its 2 from there.
    TuneValue mode;
    mode.bitsRawValue = 2;
    tune.fields.findOrInsert("mode") = mode;
    // Two different numbers in one value show which one wins: the row for this name expects 7, the
    // scalar, and not 9.
    TuneValue both;
    both.scalarValue = 7;
    both.bitsRawValue = 9;
    tune.fields.findOrInsert("both") = both;
    TuneValue text;
    text.stringValue = QStringLiteral("abc");
    tune.fields.findOrInsert("label") = text;
    TuneValue unicodeName;
    unicodeName.scalarValue = 4;
    tune.fields.findOrInsert(QStringLiteral("d\u00e9bit")) = unicodeName;
    return tune;
}

IniFile expressionDefinition()
{
    IniFile definition;
    definition.Defines.findOrInsert("SCALE") = QStringLiteral("0.25");
    definition.Defines.findOrInsert("WORDY") = QStringLiteral("not a number");
    definition.Defines.findOrInsert("LIMIT") = QStringLiteral("5");
    // The blanks belong to the stored text and must not keep it from reading as -2.5: { OFFSET *
    // -2 } expects 5.
    definition.Defines.findOrInsert("OFFSET") = QStringLiteral(" -2.5 ");
    // This text is a formula over a field, so reading the name starts a further evaluation: y is
    // 3, 3 > 2 holds, and pcScale gives 10.
    definition.PcVariableExpressions.findOrInsert("pcScale") = QStringLiteral("{ y > 2 ? 10 : 20 }");
    definition.PcVariableExpressions.findOrInsert("pcNumber") = QStringLiteral("12");
    // A PC expression takes precedence over a define of the same name.
    definition.PcVariableExpressions.findOrInsert("SCALE") = QStringLiteral("0.75");
    return definition;
}

} // namespace

class FieldExpressionsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a test with its rows by the _data suffix, so both functions must be renamed
    // together. An expected 1.0 can mean two things: the true result in { y ? (1) : 2 }, the
    // fallback in { nothing }. The noNumber column of the next test tells the two apart.
    void fieldExpressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("value");
        QTest::newRow("ternary true") << "{ mapType == 1 ? 0.5 : 1 }" << 0.5;
        QTest::newRow("ternary false") << "{ mapType == 2 ? 0.5 : 1 }" << 1.0;
        QTest::newRow("arithmetic without ternary") << "{ 2 * 3 }" << 6.0;
        QTest::newRow("arithmetic over a field value") << "{ 0.1 / y }" << 0.1 / 3;
        QTest::newRow("arithmetic over a bits value") << "{mode*2+1}" << 5.0;
        QTest::newRow("arithmetic with parentheses") << "{ (y + 1) * 0.5 }" << 2.0;
        QTest::newRow("negative arithmetic") << "{ -y / 2 }" << -1.5;
        QTest::newRow("arithmetic over an unknown name") << "{ 0.1 / nothing }" << 1.0;
        QTest::newRow("arithmetic over a text") << "{ label * 2 }" << 1.0;
        QTest::newRow("division by a zero field") << "{ 0.1 / x }" << 1.0;
        QTest::newRow("trailing operator") << "{ y * }" << 1.0;
        QTest::newRow("arithmetic in a branch") << "{ y ? 2 * 3 : 1 }" << 6.0;
        QTest::newRow("zero condition takes the else branch") << "{ x ? 2 * 3 : 1 + 1 }" << 2.0;
        QTest::newRow("empty") << "" << 1.0;
        QTest::newRow("blank") << "   " << 1.0;
        QTest::newRow("empty braces") << "{}" << 1.0;
        QTest::newRow("plain number") << "0.5" << 0.5;
        QTest::newRow("braced number") << "{ 0.1 }" << 0.1;
        QTest::newRow("field value") << "{ y }" << 3.0;
        QTest::newRow("bits value") << "mode" << 2.0;
        QTest::newRow("scalar before bits") << "both" << 7.0;
        QTest::newRow("name of a PC expression") << "pcScale" << 10.0;
        QTest::newRow("PC expression before define") << "SCALE" << 0.75;
        QTest::newRow("define holding a number") << "LIMIT" << 5.0;
        QTest::newRow("define holding words") << "WORDY" << 1.0;
        QTest::newRow("define holding a signed number") << "{ OFFSET * -2 }" << 5.0;
        QTest::newRow("condition operand from a PC expression") << "{ pcNumber ? 2 : 3 }" << 2.0;
        QTest::newRow("unknown name") << "{ nothing }" << 1.0;
        // A text used as a condition counts as false, so the else branch still gives 3. In { label
        // * 2 } the same text leaves the whole formula without a number, hence 1.0 there.
        QTest::newRow("string field is not a number") << "{ label ? 2 : 3 }" << 3.0;
        QTest::newRow("nested ternary in a branch") << "{ y ? (x ? 1 : 2) : 3 }" << 2.0;
        QTest::newRow("condition with parentheses") << "{ (y > 2) ? 4 : 5 }" << 4.0;
        QTest::newRow("and or") << "{ x == 0 && y == 3 || mapType == 9 ? 8 : 9 }" << 8.0;
        QTest::newRow("colon inside parentheses") << "{ y ? (1) : 2 }" << 1.0;
        QTest::newRow("division") << "{ y ? 1 / 4 : 0 }" << 0.25;
        QTest::newRow("non-latin names") << QStringLiteral("{ d\u00e9bit == 4 ? 3 : 2 }") << 3.0;
        QTest::newRow("numeric condition") << "{ 0.0 ? 3 : 2 }" << 2.0;
        // A conditional the language reads only by dropping its "?" gives
        // no number: the field reads its raw number.
        QTest::newRow("missing colon") << "{ y ? 3 }" << 1.0;
        QTest::newRow("branch divided by a zero field") << "{ y ? 1 / x : 2 }" << 1.0;
    }

    void fieldExpressions()
    {
        QFETCH(QString, expression);
        QFETCH(double, value);
        // QCOMPARE allows doubles a small relative difference, so a quotient such as 0.1 / 3 need
        // not match to the last bit.
        QCOMPARE(TuneCodec().evaluateFieldExpression(expression, expressionTune(), expressionDefinition()), value);
    }

    // Which scales give no number (not finite, or 0: and so 1.0), and the
    // names each reads.
    void noNumberAndNamesRead_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("noNumber");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("ratio over a zero field") << "{ 0.1 / x }" << true << QStringList{"x"};
        QTest::newRow("ratio over a set field") << "{ 0.1 / y }" << false << QStringList{"y"};
        QTest::newRow("branch over a zero field") << "{ y ? 1 / x : 2 }" << true << QStringList{"y", "x"};
        // With x at 0 the else branch gives 2, so the division by zero in the other branch does
        // not spoil the result. The name x is listed once although the text holds it twice.
        QTest::newRow("branch not taken") << "{ x ? 1 / x : 2 }" << false << QStringList{"x"};
        QTest::newRow("unknown name") << "{ 0.1 / nothing }" << true << QStringList{"nothing"};
        QTest::newRow("plain number") << "0.5" << false << QStringList{};
        // The names continue into the text of the PC expression: first pcScale itself, then the y
        // its formula reads.
        QTest::newRow("name of a PC expression") << "pcScale" << false << QStringList{"pcScale", "y"};
    }

    void noNumberAndNamesRead()
    {
        QFETCH(QString, expression);
        QFETCH(bool, noNumber);
        QFETCH(QStringList, names);
        QCOMPARE(TuneCodec().givesNoNumber(expression, expressionTune(), expressionDefinition()), noNumber);
        // No tune is passed here, so the list cannot depend on field values or on the branch they
        // would choose. The comparison below also checks the order of the names.
        QStringList read = namesReadBy(expression, expressionDefinition());
        // Entries that begin with a digit are dropped from both lists, so it makes no difference
        // whether a literal such as 0.1 is reported. front() needs a non-empty string, so an empty
        // entry must not occur.
        read.removeIf([](const QString &name) { return name.front().isDigit(); });
        names.removeIf([](const QString &name) { return name.front().isDigit(); });
        QCOMPARE(read, names);
    }

    // A condition decides a scale's branch: { condition ? 2 : 3 }.
    void conditions_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("result");
        QTest::newRow("names of nothing are not equal") << "foo == FOO" << false;
        // A side without a number makes == and != both false, so != cannot be implemented as the
        // plain negation of ==.
        QTest::newRow("names of nothing are not unequal either") << "foo != bar" << false;
        QTest::newRow("unresolved order") << "foo < bar" << false;
        // The sides differ by 0.00005, less than 0.0001, and count as equal; 1.0002 differs by
        // 0.0002 and does not. The order operators have no such margin: 1 < 1.00005 holds for the
        // very pair that == calls equal.
        QTest::newRow("equality within 0.0001") << "1 == 1.00005" << true;
        QTest::newRow("equality past 0.0001") << "1 == 1.0002" << false;
        QTest::newRow("inequality within 0.0001") << "1 != 1.00005" << false;
        QTest::newRow("inequality") << "1 != 1.0002" << true;
        QTest::newRow("exact order") << "1 < 1.00005" << true;
        QTest::newRow("field against define") << "y < LIMIT" << true;
        QTest::newRow("PC expression number") << "pcNumber >= 12" << true;
        // The parentheses decide this row: (true) && (1 == 5) is false, while without them &&
        // would bind first and y alone would make the condition true.
        QTest::newRow("or binds loosest") << "(y || x) && mapType == 5" << false;
        QTest::newRow("or of two") << "y == 9 || x == 0" << true;
        QTest::newRow("and") << "y == 3 && mode == 2" << true;
        QTest::newRow("and fails") << "y == 3 && mode == 1" << false;
        QTest::newRow("not") << "!x && !(y == 2)" << true;
        QTest::newRow("plain operand") << "y" << true;
        QTest::newRow("zero operand") << "x" << false;
        QTest::newRow("unknown operand") << "nothing" << false;
        QTest::newRow("negative numbers") << "-2 < -1" << true;
        QTest::newRow("comparison inside text") << "(mode>1)" << true;
        QTest::newRow("bit test") << "(mode & 2) == 2" << true;
        // y > 2 selects x, which is 0, so the outer condition is false and the scale gives 3.
        QTest::newRow("nested conditional") << "(y > 2 ? x : 1)" << false;
        QTest::newRow("formula named in a condition") << "pcScale == 10" << true;
    }

    void conditions()
    {
        QFETCH(QString, condition);
        QFETCH(bool, result);
        // The added parentheses keep the condition in one piece whatever operators it holds. Both
        // branch values differ from the fallback 1.0, so a formula that cannot be read fails the
        // row instead of passing as true or false.
        const QString scale = QStringLiteral("{ (%1) ? 2 : 3 }").arg(condition);
        QCOMPARE(TuneCodec().evaluateFieldExpression(scale, expressionTune(), expressionDefinition()),
                 result ? 2.0 : 3.0);
    }

    // What a name reads inside a formula.
    void operands()
    {
        const TuneCodec codec;
        const Tune tune = expressionTune();
        const IniFile definition = expressionDefinition();
        QCOMPARE(formulaValue(" 2.5 ", tune, definition), 2.5);
        QCOMPARE(formulaValue("mode", tune, definition), 2.0);
        QCOMPARE(formulaValue("LIMIT", tune, definition), 5.0);
        QCOMPARE(formulaValue("pcNumber", tune, definition), 12.0);
        // At this level a missing number stays NaN; the fallback to 1.0 seen in the rows above
        // belongs to evaluateFieldExpression.
        QVERIFY(std::isnan(formulaValue("WORDY", tune, definition)));
        QVERIFY(std::isnan(formulaValue("label", tune, definition)));
        // Letter case counts: mode exists, MODE does not.
        QVERIFY(std::isnan(formulaValue("MODE", tune, definition)));
    }
};

QTEST_GUILESS_MAIN(FieldExpressionsTest)
#include "tst_fieldexpressions.moc"
