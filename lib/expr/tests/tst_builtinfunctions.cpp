// The built-in functions: every name with its argument edge cases, the
// array lookup, the output channels by offset and the name listing.

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"

#include "ini/IniFile.h"

#include "NumberRows.h"
#include "TestHost.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using vl::expr::ExpressionEvaluator;

namespace {

// A NaN is unequal to itself under ==, so the rows that expect this value rely on sameNumber for
// their comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The arguments go into the fields in the order offset, scale, translate, digits, min, max. Giving
// a channel different numbers for them lets a getter that reads the wrong field fail: "map" below
// has 0.1, -10, 1, 10 and 250.
vl::ini::IniField channel(const char *name, int offset, double scale, double translate, int digits,
                          double min, double max)
{
    vl::ini::IniField field;
    field.Name = QString::fromLatin1(name);
    field.Offset = offset;
    field.Scale = scale;
    field.Translate = translate;
    field.Digits = digits;
    field.Min = min;
    field.Max = max;
    return field;
}

// The type and the numbers decide whether arrayValue takes a record, so both are left to the
// caller; values is a copy of the caller's list and is moved into the record.
vl::ini::IniConstantExtension extension(const char *name, vl::ini::IniExtensionType type,
                                        std::vector<double> values)
{
    vl::ini::IniConstantExtension record;
    record.ConstantName = QString::fromLatin1(name);
    record.ExtensionType = type;
    record.ArrayValues = std::move(values);
    return record;
}

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data, and once
// where there is none. Each run builds its own host and evaluator, so no compiled text or channel
// index passes from one row to the next. The evaluator keeps a pointer to its host, so the host is
// declared first and destroyed last.
class BuiltinFunctionsTest : public QObject
{
    Q_OBJECT

private slots:
    void plainFunctions_data()
    {
        // Columns have to exist before the first row, and in this order and with these types,
        // because addNumberRows streams a QString and then a double into each row.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        const double pi = std::numbers::pi;
        // Several rows pin a choice between plausible answers. Halves round to even: 2.5 gives 2,
        // 3.5 gives 4. One NaN makes min NaN, while max passes over NaNs unless there is nothing
        // else. The selector of selectExpression is truncated and then held to the choices
        // present: 0.9 becomes 0 and picks 10, 5 with two choices picks 20, and NaN counts as 0.
        // Expected horsepower values are spelled out as formulas; regrouping their factors can
        // change the last bits of a double.
        addNumberRows({
            {"sin(0)", 0}, {"cos(0)", 1}, {"tan(0)", 0}, {"asin(1)", pi / 2}, {"acos(1)", 0},
            {"atan(1)", pi / 4}, {"asin(2)", kNaN}, {"acos(-2)", kNaN}, {"sin()", 0},
            {"sqrt(16)", 4}, {"sqrt(-1)", kNaN}, {"sqrt()", 0}, {"abs(-2.5)", 2.5}, {"abs(nan)", kNaN},
            {"exp(0)", 1}, {"exp(1000)", kInf}, {"log(0)", 0}, {"log(-1)", 0}, {"log(nan)", 0},
            {"log(exp(2))", 2}, {"log10(1000)", 3}, {"log10(0)", 0}, {"log10(-5)", 0},
            {"recip(0)", 0}, {"recip(-0)", 0}, {"recip(4)", 0.25}, {"recip(nan)", kNaN},
            {"recip()", 0}, {"pow(2, 10)", 1024}, {"pow(2)", 0}, {"pow(-8, 1/3)", kNaN},
            {"round(2.5)", 2}, {"round(3.5)", 4}, {"round(-0.5)", -0.0}, {"round(-1.5)", -2},
            {"floor(-1.5)", -2}, {"ceil(-1.5)", -1}, {"ceil(1.2)", 2}, {"isnan(nan)", 1},
            {"isnan(1)", 0}, {"isnan()", 0}, {"isnan(array.values)", 1},
            // letter case of names
            {"SIN(0) + Cos(0)", 1}, {"MAX(1, 2)", 2}, {"Round(2.5)", 2},
            // min and max with NaN
            {"min(3, nan, 1)", kNaN}, {"min(nan, 1)", kNaN}, {"min(3, 1, 2)", 1}, {"min(5)", 5},
            {"min()", 0}, {"max(nan, 3, nan, 2)", 3}, {"max(nan, nan)", kNaN}, {"max(1, 7, 3)", 7},
            {"max()", 0}, {"max(-infinity, -5)", -5},
            // selection
            {"selectExpression(5, 10, 20)", 20}, {"selectExpression(-1, 10, 20)", 10},
            {"selectExpression(nan, 10, 20)", 10}, {"selectExpression(1, 10, 20)", 20},
            {"selectExpression(0.9, 10, 20)", 10}, {"selectExpression(7)", 0},
            {"selectExpression(1e300, 10, 20, 30)", 30}, {"selectExpression(-1e300, 10, 20)", 10},
            // constant answers
            {"table(4, 5)", 4}, {"table()", 0}, {"tableLookup(1, 2)", 0}, {"getWorkingLocalCanId()", 0},
            {"bitStringValue(1)", 0}, {"stringValue(1)", 0}, {"isAdvancedMathAvaliable()", 1},
            {"isOnline()", 0},
            // horsepower
            {"accelHp(1, 2, 0, 4)", 0}, {"accelHp(9, 2, 3, 4)", (4.0 * 2.0) / (3.0 * 375.0)},
            {"accelHp(1, 2, 3)", 0}, {"accelHp(1, 2, nan, 4)", kNaN}, {"accelHp(1, 2, -0, 4)", 0},
            {"aerodynamicDragHp(10, 0.3, 1.2, 2)", (1.2 * (0.5 * 0.3) * 2.0 * 10.0 * 10.0 * 10.0) / 375.0},
            {"aerodynamicDragHp(10, 0.3, 1.2)", 0}, {"rollingDragHp(10, 0, 2)", 0},
            {"rollingDragHp(10, nan, 2)", 0}, {"rollingDragHp(10, -1, 2)", 0},
            {"rollingDragHp(10, 30, 2)",
             ((1.5e-06 * 10.0 * 10.0 + ((1.0 / 30.0) * 0.01 + 0.005)) * 2.0 * 10.0) / 375.0},
            {"rollingDragHp(10, 30)", 0},
            // unknown names read as a name followed by a group
            {"notAFunction(3)", 3},
        });
    }

    void plainFunctions()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // This host has no definition, is offline and answers 0 for a name it lacks, which is why
        // the isOnline() row expects 0.
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        const double value = evaluator.evaluate(text);
        // Seventeen significant digits identify a double exactly, so the failure message shows
        // even a difference in the last bit.
        QVERIFY2(sameNumber(value, expected), qPrintable(QString::number(value, 'g', 17)));
    }

    // Argument texts and argument values are passed as two parallel lists, and the name is
    // accepted in any letter case.
    void callFunctionDirectly()
    {
        // Results are exact to the last bit, also where the text form would
        // round them.
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        // The first value, 0, has no part in the result: 7.7 * 1.1 is divided by 3.3 * 375.
        QCOMPARE(evaluator.callFunction(QStringLiteral("accelhp"), {"a", "b", "c", "d"}, {0, 1.1, 3.3, 7.7}),
                 (7.7 * 1.1) / (3.3 * 375.0));
        QCOMPARE(evaluator.callFunction(QStringLiteral("ROUND"), {"x"}, {-0.5}), -0.0);
        // The comparison before this cannot tell -0.0 from 0.0, since the two are equal; the sign
        // bit shows that rounding -0.5 keeps the sign.
        QVERIFY(std::signbit(evaluator.callFunction(QStringLiteral("round"), {"x"}, {-0.5})));
        // Called directly, an unknown name gives 0. In a text it is no call at all, so
        // notAFunction(3) in the rows above gives 3.
        QCOMPARE(evaluator.callFunction(QStringLiteral("nosuch"), {"x"}, {1}), 0.0);
        QCOMPARE(evaluator.callFunction(QStringLiteral("abs"), {}, {}), 0.0);
    }

    // The clock is read before the evaluation, so the result cannot be smaller unless the clock is
    // set back; the two seconds above it allow for a tick or a slow run in between. The last check
    // requires whole seconds.
    void timeNow()
    {
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        const double before = double(QDateTime::currentSecsSinceEpoch());
        const double now = evaluator.evaluate(QStringLiteral("timeNow()"));
        QVERIFY(now >= before && now <= before + 2);
        QCOMPARE(now, std::floor(now));
    }

    void isOnline()
    {
        TestHost host;
        host.online = true;
        ExpressionEvaluator evaluator(&host);
        // The flag enters the arithmetic as the number 1, so the product is 2; the default offline
        // host is covered by a row of plainFunctions.
        QCOMPARE(evaluator.evaluate(QStringLiteral("isOnline() * 2")), 2.0);
    }

    void arrayValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // A fractional index interpolates between neighbours: with t = {10, 20, 40}, index 1.5
        // gives 20 + 0.5 * (40 - 20) = 30 and 0.25 gives 12.5. Indexes outside the array take the
        // nearest end, and NaN takes the first element. A missing index gives 0, but an empty one
        // after a comma reads as index 0 and gives 10. The "array." prefix may be left out or
        // written in another letter case.
        addNumberRows({
            {"arrayValue(array.t, 1.5)", 30}, {"arrayValue(array.t, 0)", 10},
            {"arrayValue(array.t, 1)", 20}, {"arrayValue(array.t, 0.25)", 12.5},
            {"arrayValue(array.t, -3)", 10}, {"arrayValue(array.t, -0)", 10},
            {"arrayValue(array.t, 2)", 40}, {"arrayValue(array.t, 7)", 40},
            {"arrayValue(array.t, infinity)", 40}, {"arrayValue(array.t, -infinity)", 10},
            {"arrayValue(array.t, nan)", 10}, {"arrayValue(array.t, 1e300)", 40},
            {"arrayValue(t, 1)", 20}, {"arrayValue(ARRAY.t, 1)", 20}, {"arrayValue( array.t , 1)", 20},
            {"arrayValue(array.t)", 0}, {"arrayValue(array.t,)", 10}, {"arrayValue()", 0},
            {"arrayValue(array.one, 5)", 7}, {"arrayValue(array.one, -5)", 7},
            {"arrayValue(array.empty, 1)", 0}, {"arrayValue(array.missing, 1)", 0},
            // a default-value extension wins over the host, matched ignoring case
            {"arrayValue(array.fromIni, 1)", 200}, {"arrayValue(array.FROMINI, 0.5)", 150},
            // an extension without numbers is passed over
            {"arrayValue(array.blank, 1)", 6},
        });
    }

    void arrayValue()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        vl::ini::IniFile definition;
        using Type = vl::ini::IniExtensionType;
        // The order of these records matters. At index 1 the raw record would give 2, the second
        // default record 6 and the host's array 1, so the expected 200 shows that the type is
        // checked, that the first default record wins and that its different letter case still
        // matches.
        definition.ConstantExtensions.push_back(extension("fromIni", Type::RawValue, {1, 2}));
        definition.ConstantExtensions.push_back(extension("FromIni", Type::DefaultValue, {100, 200}));
        definition.ConstantExtensions.push_back(extension("fromIni", Type::DefaultValue, {5, 6}));
        // With no numbers here, the lookup goes on to the host's "blank", {5, 6}, whose index 1 is
        // the 6 the row expects.
        definition.ConstantExtensions.push_back(extension("blank", Type::DefaultValue, {}));
        TestHost host;
        host.iniFile = &definition;
        host.arrays = {{"t", {10, 20, 40}}, {"one", {7}}, {"empty", {}}, {"blank", {5, 6}},
                       {"fromIni", {1, 1}}};
        ExpressionEvaluator evaluator(&host);
        const double value = evaluator.evaluate(text);
        QVERIFY2(sameNumber(value, expected), qPrintable(QString::number(value, 'g', 17)));
    }

    // Index 1 of the host's array would be 20. Without a definition the answer is 0 and the host
    // is not even asked, which the empty arraysAsked list proves.
    void arrayValueNeedsADefinition()
    {
        TestHost host;
        host.arrays = {{"t", {10, 20, 40}}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("arrayValue(array.t, 1)")), 0.0);
        QVERIFY(host.arraysAsked.isEmpty());
    }

    // PlainHost does not override arrayValues. The lookup then counts as 0 and the rest of the
    // text is still worked out: 0 + 1 = 1.
    void arrayValueWithoutHostArrays()
    {
        vl::ini::IniFile definition;
        PlainHost host;
        host.iniFile = &definition;
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("arrayValue(array.t, 1) + 1")), 1.0);
    }

    void channelsByOffset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // Offsets are truncated, so 4.9 finds the channel at 4. A missing or NaN offset counts as
        // 0 and finds "seconds", whose scale is 2. An offset that no channel has gives 0,
        // whichever property is asked for.
        addNumberRows({
            {"getChannelValueByOffset(4)", 3000}, {"getChannelValueByOffset(4.9)", 3000},
            {"getChannelScaleByOffset(6)", 0.1}, {"getChannelTranslateByOffset(6)", -10},
            {"getChannelDigitsByOffset(6)", 1}, {"getChannelMinByOffset(6)", 10},
            {"getChannelMaxByOffset(6)", 250}, {"getChannelMaxByOffset(4)", 8000},
            {"getChannelScaleByOffset(99)", 0}, {"getChannelValueByOffset(99)", 0},
            {"getChannelScaleByOffset()", 2}, {"getChannelScaleByOffset(nan)", 2},
            {"getChannelScaleByOffset(-1)", 0}, {"getChannelScaleByOffset(1e12)", 0},
        });
    }

    void channelsByOffset()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        vl::ini::IniFile definition;
        // "rpm" and "rpmCopy" share offset 4, and "rpm" comes first both by insertion and by name.
        // The rows expect its maximum, 8000, and not the 5 of the copy, so a later channel must
        // not replace an earlier one in the index.
        for (const vl::ini::IniField &field :
             {channel("seconds", 0, 2, 0, 0, 0, 65535), channel("rpm", 4, 1, 0, 0, 0, 8000),
              channel("rpmCopy", 4, 5, 5, 5, 5, 5), channel("map", 6, 0.1, -10, 1, 10, 250)})
            definition.OutputChannels.insertOrAssign(field.Name, field);
        TestHost host;
        host.iniFile = &definition;
        // Values are held by name, so the offset has to lead to the name "rpm" first; "rpmCopy"
        // has no entry and would read as 0.
        host.values = {{"rpm", 3000}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(text), expected);
    }

    void channelValueByOffsetUsesTheResolverAlone()
    {
        vl::ini::IniFile definition;
        definition.OutputChannels.insertOrAssign(QStringLiteral("rpm"), channel("rpm", 4, 1, 0, 0, 0, 8000));
        definition.OutputChannels.insertOrAssign(QStringLiteral("clt"), channel("clt", 8, 1, 0, 0, 0, 200));
        // This gives "clt" a second possible value: 99 as a named expression against the 80 the
        // host holds. The last check expects 80.
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("clt"), QStringLiteral("99"));
        TestHost host;
        host.iniFile = &definition;
        host.values = {{"rpm", 3000}, {"clt", 80}};
        ExpressionEvaluator evaluator(&host);
        const vl::expr::SymbolResolver zero = [](const QString &) { return 0.0; };
        // The resolver passed in replaces the host for this evaluation: the channel reads as 0
        // although the host holds 3000, which leaves 0 + 1.
        QCOMPARE(evaluator.evaluateWith(QStringLiteral("getChannelValueByOffset(4) + 1"), zero), 1.0);
        // Named expressions are not consulted either.
        QCOMPARE(evaluator.evaluate(QStringLiteral("getChannelValueByOffset(8)")), 80.0);
    }

    // The same evaluator is asked before and after the definition appears. Its first answer, 0,
    // must not leave an empty index behind, or the second call would not find the scale 0.1.
    void channelIndexWaitsForADefinition()
    {
        vl::ini::IniFile definition;
        definition.OutputChannels.insertOrAssign(QStringLiteral("map"), channel("map", 6, 0.1, -10, 1, 10, 250));
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("getChannelScaleByOffset(6)")), 0.0);
        host.iniFile = &definition;
        QCOMPARE(evaluator.evaluate(QStringLiteral("getChannelScaleByOffset(6)")), 0.1);
    }

    void channelIndexOutlivesItsDefinition()
    {
        // The index is built once; it keeps answering after the definition
        // it was built from is gone.
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        {
            auto definition = std::make_unique<vl::ini::IniFile>();
            definition->OutputChannels.insertOrAssign(QStringLiteral("map"),
                                                      channel("map", 6, 0.1, -10, 1, 10, 250));
            host.iniFile = definition.get();
            QCOMPARE(evaluator.evaluate(QStringLiteral("getChannelMaxByOffset(6)")), 250.0);
            // The host's pointer is cleared before the definition is destroyed at the end of this
            // block, so nothing reads it through the host afterwards. The index therefore has to
            // own what it answers with; pointers into the definition would dangle in the check
            // that follows.
            host.iniFile = nullptr;
        }
        QCOMPARE(evaluator.evaluate(QStringLiteral("getChannelMaxByOffset(6)")), 250.0);
    }

    // Offset 0 is also what a missing or NaN argument becomes, so with no channels it has to give
    // 0 like any other offset that is not found.
    void emptyChannelList()
    {
        vl::ini::IniFile definition;
        TestHost host;
        host.iniFile = &definition;
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(QStringLiteral("getChannelScaleByOffset(0)")), 0.0);
    }

    void functionNames()
    {
        const QStringList names = ExpressionEvaluator::functionNames();
        // Adding or removing a function changes this count and the one for the set below. The
        // slices check the sorted order at both ends: mid(45) is the last four of 49 names.
        QCOMPARE(names.size(), 49);
        QCOMPARE(names.mid(0, 3), QStringList({"abs", "accelhp", "accumulate"}));
        QCOMPARE(names.mid(45), QStringList({"table", "tablelookup", "tan", "timenow"}));
        QCOMPARE(vl::expr::builtinFunctionSet().size(), 49);
        // Names are listed in lower case, whatever letter case a text uses to call them.
        for (const QString &name : names)
            QCOMPARE(name, name.toLower());
    }
};

// The main function made here creates no application object, so a test added to this class cannot
// count on one, for instance for an event loop.
QTEST_APPLESS_MAIN(BuiltinFunctionsTest)
#include "tst_builtinfunctions.moc"
