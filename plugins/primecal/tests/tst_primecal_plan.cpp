/*
 * Checks how buildPlan turns a set of generic values, a mapping from value names to fields and the
 * tune's field states into a plan. The helpers below assemble those three inputs in memory, each
 * test passes them to buildPlan, and the returned plan is compared part by part: summary rows,
 * cells to write, issues, notes, unsupported values and preview grids. Summary rows and messages
 * are compared as whole texts, so their order and exact wording are part of what is checked. Each
 * test builds its own inputs, so the tests can run in any order.
 */
#include "PrimecalTestSupport.h"

#include "plugin/Plan.h"

#include <QTest>

#include <limits>

using namespace vl::primecal;
using primecaltest::linesText;

namespace {

// The number of values is not checked against columns times rows, and valueCountsDiffer relies on
// that to build a 4 x 4 field holding 8 values. Digits are left at their default, which the
// expected texts show as two decimals, such as 0.50.
FieldState state(std::vector<double> values, std::int32_t columns = 1, std::int32_t rows = 1, std::int32_t kind = 0)
{
    FieldState s;
    s.info.kind = kind;
    s.info.columns = columns;
    s.info.rows = rows;
    s.values = std::move(values);
    return s;
}

// A kind 1 field holds one number that selects an option text. With optionValues empty the number
// is the option's index, so 0 reads as the first text; otherwise optionValues pairs a number with
// the option at the same position.
FieldState bitsState(double current, std::vector<std::string> options, std::vector<std::int32_t> optionValues)
{
    FieldState s = state({current}, 1, 1, 1);
    s.info.options = std::move(options);
    s.info.optionValues = std::move(optionValues);
    return s;
}

// x and y name the fields that hold the axis bins and stay empty for a scalar. along set to "y"
// makes a curve run down the rows of its field instead of across the columns.
MapEntry entry(std::string field, std::string x = {}, std::string y = {}, std::string along = {})
{
    MapEntry e;
    e.field = std::move(field);
    e.x = std::move(x);
    e.y = std::move(y);
    e.along = std::move(along);
    return e;
}

// An entry of std::nullopt means the mapping knows the value but has no field for it, which the
// plan reports as unsupported rather than as an issue. The name set here appears in the expected
// notes, so changing it breaks those texts.
Mapping mappingOf(std::map<std::string, std::optional<MapEntry>> values, std::vector<MapConstant> constants = {})
{
    Mapping m;
    m.name = "TestFW";
    m.values = std::move(values);
    m.constants = std::move(constants);
    return m;
}

// Writes one line per summary row: title, field, before, after and the number of changed cells,
// with " fitted" appended where the row is marked so. A plan without rows gives an empty text.
QString rowsText(Plan const &plan)
{
    QStringList lines;
    for (auto const &row : plan.summary)
        lines << QString::fromStdString(row.title + " | " + row.field + " | " + row.before + " | " + row.after + " | ")
                     + QString::number(row.changedCells) + (row.fitted ? " fitted" : "");
    return lines.join(u'\n');
}

// Each value is computed from its index, so rounding does not add up along the ramp. ramp(8, 6, 2)
// gives 6, 8 and so on up to 20, and a step of 0 repeats the start value.
std::vector<double> ramp(std::size_t count, double start, double step)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(start + step * double(i));
    return values;
}

} // namespace

// Qt Test finds the tests as private slots, and a slot ending in _data supplies the rows for the
// slot it is named after. A failed QCOMPARE or QVERIFY returns from the test at once, so the size
// checks also guard the element accesses that follow them.
class PrimecalPlanTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyValues()
    {
        QVERIFY(buildPlan({}, mappingOf({}), {}).summary.empty());
        std::map<std::string, FieldState> fields{{"fuelAlgorithm", bitsState(0, {"Alpha-N", "Speed Density"}, {})}};
        // Constants of the mapping are planned even though no values are given. The text constant
        // for injectorMode, which is absent from the states, is reported as an unknown option,
        // while the field that exists is still planned.
        Plan const plan = buildPlan({}, mappingOf({}, {{"fuelAlgorithm", std::string("Speed Density")},
                                                       {"injectorMode", std::string("cc/min")}}),
                                    fields);
        QCOMPARE(rowsText(plan), "Required setting | fuelAlgorithm | Alpha-N | Speed Density | 1");
        QCOMPARE(linesText(plan.issues), "Required setting: \"cc/min\" is not an option of \"injectorMode\"");
        QCOMPARE(plan.cells.size(), std::size_t(1));
        // The cell carries the number and not the text: "Speed Density" is the second option and
        // there are no optionValues, so its index 1 is written.
        QCOMPARE(plan.cells[0].after, 1.0);
    }

    void scalarsAndTolerance()
    {
        FieldState cylinders = state({4});
        cylinders.digits = 0;
        FieldState displacement = state({1000});
        // A negative digit count must print like zero digits, so the row below reads 1000 without
        // decimals.
        displacement.digits = -3;
        std::map<std::string, FieldState> const fields{
            {"cylindersCount", cylinders}, {"displacement", displacement}, {"lowV", state({0.5})}};
        // 1000.0000004 against 1000 lies within the tolerance: the row stays in the summary with 0
        // changed cells. The rows follow the plan's own order and not the key order, since
        // engine.cylinders sorts before engine.displacementCc in the mapping but is listed after
        // it.
        Plan const plan = buildPlan({{"engine.cylinders", 6.0}, {"engine.displacementCc", 1000.0000004}, {"map.lowV", 1.5},
                                     {"throttle.type", std::string("dbw")}},
                                    mappingOf({{"engine.cylinders", entry("cylindersCount")},
                                               {"engine.displacementCc", entry("displacement")},
                                               {"map.lowV", entry("lowV")},
                                               {"throttle.type", std::nullopt}}),
                                    fields);
        QCOMPARE(rowsText(plan), "Engine capacity | displacement | 1000 | 1000 | 0\n"
                                 "Cylinders | cylindersCount | 4 | 6 | 1\n"
                                 "MAP low voltage | lowV | 0.50 | 1.50 | 1");
        QCOMPARE(linesText(plan.unsupported), "Throttle type");
        QVERIFY(plan.issues.empty());
    }

    void numberTextsUnderCommaLocale()
    {
        // The object has to live until the end of the test so that the plan is built while it is
        // in effect. The expected text keeps a decimal point, never a comma.
        primecaltest::CommaLocale locale;
        FieldState precise = state({0.25});
        // Twelve digits are asked for but eight are printed, so the row shows 0.25000000.
        precise.digits = 12;
        Plan const plan = buildPlan({{"map.lowV", 1.5}}, mappingOf({{"map.lowV", entry("lowV")}}), {{"lowV", precise}});
        QCOMPARE(rowsText(plan), "MAP low voltage | lowV | 0.25000000 | 1.50000000 | 1");
    }

    void optionTexts()
    {
        // Two current values match no option and must be shown as plain numbers: 7 is outside the
        // list, and 2.5 is not a whole index. For mode, optionValues covers just one of the three
        // options, yet "Auto" must still be accepted.
        std::map<std::string, FieldState> fields{
            {"mode", bitsState(7, {"Off", "On", "Auto"}, {0})},
            {"induction", bitsState(2.5, {"false", "true"}, {})},
            {"ignition", bitsState(1, {"Single Coil", "Individual Coils"}, {})}};
        MapEntry induction = entry("induction");
        // A label translates the generic text into the field's own option text before the option
        // is looked up; "turbo" itself is not an option of this field.
        induction.labels = {{"turbo", "true"}};
        Plan const plan = buildPlan({{"coil.type", std::string("Single Coil")}, {"air.aspiration", std::string("turbo")},
                                     {"fuel.regulator", std::string("Auto")}},
                                    mappingOf({{"coil.type", entry("ignition")}, {"air.aspiration", induction},
                                               {"fuel.regulator", entry("mode")}}),
                                    fields);
        QCOMPARE(rowsText(plan), "Aspiration | induction | 2.5 | true | 1\n"
                                 "Fuel pressure regulator | mode | 7 | Auto | 1\n"
                                 "Ignition mode | ignition | Individual Coils | Single Coil | 1");
    }

    void perWriteProblems()
    {
        // A read-only field matters only if its value would change. The 4 that stays 4 gives a row
        // with 0 changes, while 1 against 10 gives an issue and no row.
        FieldState readOnlySame = state({4});
        readOnlySame.readOnly = true;
        FieldState readOnlyOther = state({1});
        readOnlyOther.readOnly = true;
        std::map<std::string, FieldState> const fields{
            {"cylindersCount", readOnlySame}, {"compressionRatio", readOnlyOther},
            {"deadTime", state(ramp(8, 1, 0), 8)}, {"deadTimeBins", state(ramp(8, 6, 2), 8)}};
        MapEntry deadTime = entry("deadTime", "deadTimeBins");
        // The curve has two points for eight bins, so it is interpolated at the tune's bins 6 to
        // 20, and the bins get no row of their own. At 6 the result is 1, equal to the current
        // value; at 8 it is about 0.93, and it falls to 0.5 at 20. That leaves 7 changed cells of
        // 8.
        Plan const plan = buildPlan({{"engine.cylinders", 4.0}, {"engine.compressionRatio", 10.0},
                                     {"map.lowV", 0.5}, {"injector.deadTime", Curve{{6, 20}, {1, 0.5}}}},
                                    mappingOf({{"engine.cylinders", entry("cylindersCount")},
                                               {"engine.compressionRatio", entry("compressionRatio")},
                                               {"map.lowV", entry("lowV")},
                                               {"injector.deadTime", deadTime}}),
                                    fields);
        QCOMPARE(linesText(plan.issues), "MAP low voltage: INI has no field \"lowV\"\n"
                                         "Compression ratio: \"compressionRatio\" is read-only in this project");
        QCOMPARE(rowsText(plan), "Cylinders | cylindersCount | 4.00 | 4.00 | 0\n"
                                 "Injector dead time | deadTime | 8 values | 8 values, fitted to the tune's bins | 7 fitted");
    }

    // A count the definition keeps from the firing order (a PC-side field,
    // so read-only to a plug-in) is set through the firing order: the plan
    // leaves it out with a note instead of refusing, and stays applicable.
    void derivedFieldsAreSetThroughWhatTheyFollow_data()
    {
        // The values streamed into each row must follow the order and types of these columns, and
        // QFETCH reads them back by the same names.
        QTest::addColumn<QString>("derivedFrom");
        QTest::addColumn<double>("current");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("rows");
        QString const firing = "Firing order | firingOrder | 1-2-4-3 | 1-3-4-2 | 1";
        QTest::newRow("from the firing order the plan sets")
            << "selectExpression(firingOrder, 1, 4, 4, 6)" << 6.0
            << "Cylinders: \"cylindersCount\" is not written; the definition derives it from \"firingOrder\", "
               "which the primecal sets."
            << firing;
        QTest::newRow("from settings the plan leaves alone")
            << "nCylinders * 1" << 6.0
            << "Cylinders: \"cylindersCount\" is not written; the definition derives it from other settings."
            << firing;
        // The source field is searched for as a whole name in the expression. firingOrderMode
        // merely begins with firingOrder, so the note must not claim that the plan sets what the
        // count follows.
        QTest::newRow("a longer name is not the field") << "firingOrderMode + 1" << 6.0
            << "Cylinders: \"cylindersCount\" is not written; the definition derives it from other settings."
            << firing;
        // With the count already at 4 there is nothing to explain: no note appears, and the field
        // keeps an ordinary row with 0 changes.
        QTest::newRow("already the planned value") << "selectExpression(firingOrder, 1, 4)" << 4.0 << ""
            << "Cylinders | cylindersCount | 4.00 | 4.00 | 0\n" + firing;
    }

    void derivedFieldsAreSetThroughWhatTheyFollow()
    {
        QFETCH(QString, derivedFrom);
        QFETCH(double, current);
        QFETCH(QString, notes);
        QFETCH(QString, rows);
        FieldState cylinders = state({current});
        cylinders.readOnly = true;
        cylinders.derivedFrom = derivedFrom.toStdString();
        // Firing order 2 reads as "1-2-4-3" through optionValues, and the plan moves it to 1,
        // "1-3-4-2". That makes it the single cell written, whatever the read-only count holds.
        std::map<std::string, FieldState> const fields{
            {"cylindersCount", cylinders},
            {"firingOrder", bitsState(2, {"One Cylinder", "1-3-4-2", "1-2-4-3"}, {0, 1, 2})}};
        Plan const plan = buildPlan({{"engine.cylinders", 4.0}, {"engine.firingOrder", std::string("1-3-4-2")}},
                                    mappingOf({{"engine.cylinders", entry("cylindersCount")},
                                               {"engine.firingOrder", entry("firingOrder")}}),
                                    fields);
        QCOMPARE(linesText(plan.issues), "");
        QCOMPARE(linesText(plan.notes), notes);
        QCOMPARE(rowsText(plan), rows);
        QCOMPARE(int(plan.cells.size()), 1);
        QCOMPARE(plan.cells.front().field, std::string("firingOrder"));
    }

    // A curve or table without a field in the mapping is listed as not set,
    // with a note of the form it has; a number without one only listed.
    void unsupportedCurvesSayTheirForm()
    {
        std::map<std::string, FieldState> const fields{
            {"sparkDwellValues", state({3, 3, 3, 3}, 4)}, {"dwellVoltageCorrValues", state({1, 1, 1, 1}, 4)}};
        // Dwell is mapped to std::nullopt and the lambda table is missing from the mapping
        // altogether; both must be treated as unsupported. The table is empty, so its note rests
        // on the kind of value and not on its contents.
        Plan const plan = buildPlan({{"coil.dwell", Curve{{8, 12, 16}, {5, 3.5, 2.5}}},
                                     {"table.lambda", Table{}},
                                     {"throttle.boreMm", 90.0}},
                                    mappingOf({{"coil.dwell", std::nullopt}, {"throttle.boreMm", std::nullopt}}),
                                    fields);
        QCOMPARE(linesText(plan.unsupported), "Throttle bore\nDwell\nTarget lambda table");
        QCOMPARE(linesText(plan.notes),
                 "Dwell is a curve of V -> ms; the TestFW mapping has no field of that form, so the tune keeps what it "
                 "has.\nTarget lambda table is a table of RPM x kPa -> lambda; the TestFW mapping has no field of that form, "
                 "so the tune keeps what it has.");
        QVERIFY(plan.issues.empty());
        QVERIFY(plan.cells.empty());
    }

    void fieldThatIsNotInTheStates()
    {
        // The definition knows the field, but the tune's states lack it.
        Mapping const mapping = mappingOf({}, {{"numberConstant", 3.0}});
        // A numeric constant for an absent field gets this message, unlike a mapped value, whose
        // missing field is reported as not being in the INI.
        Plan const plan = buildPlan({}, mapping, {});
        QCOMPARE(linesText(plan.issues), "Required setting: the tune has no field \"numberConstant\"");
    }

    void valueCountsDiffer()
    {
        std::map<std::string, FieldState> const fields{{"ve", state(std::vector<double>(8, 50), 4, 4)},
                                                       {"rpm", state(ramp(4, 1000, 1000), 4)},
                                                       {"load", state(ramp(4, 25, 25), 4)}};
        // The axes match the field's bins in number and value, so their rows remain with 0
        // changes. Only the 8 stored values against the 16 of the 4 x 4 table are refused, and
        // that table gets neither a row nor a preview.
        Table const table{ramp(4, 1000, 1000), ramp(4, 25, 25), std::vector<double>(16, 60)};
        Plan const plan = buildPlan({{"table.ve", table}}, mappingOf({{"table.ve", entry("ve", "rpm", "load")}}), fields);
        QCOMPARE(linesText(plan.issues), "VE table: \"ve\" holds 8 values, the primecal has 16");
        QCOMPARE(rowsText(plan), "VE table | rpm | 4 values | 4 values | 0\nVE table | load | 4 values | 4 values | 0");
        QVERIFY(plan.previews.empty());
    }

    void cellLimit_data()
    {
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("issues");
        QTest::newRow("4096 pass") << 4096 << "";
        QTest::newRow("4097 block") << 4097 << "Cylinders: \"x\" is read-only in this project\n"
                                               "The primecal changes 4097 cells; one change is limited to 4096.";
    }

    void cellLimit()
    {
        QFETCH(int, cells);
        QFETCH(QString, issues);
        // 64 x 64 table cells changed plus the remaining scalars.
        std::map<std::string, FieldState> fields{{"ve", state(std::vector<double>(4096, 0), 64, 64)},
                                                 {"rpm", state(ramp(64, 500, 100), 64)},
                                                 {"load", state(ramp(64, 10, 5), 64)}};
        Mapping mapping = mappingOf({{"table.ve", entry("ve", "rpm", "load")}});
        GenericValues values{{"table.ve", Table{ramp(64, 500, 100), ramp(64, 10, 5), std::vector<double>(4096, 80)}}};
        // The scalar "a" going from 0 to 1 supplies cell 4097. The read-only "x" adds an issue but
        // no cell, which shows that refused writes do not count towards the limit and that the
        // limit message comes after the issues of single fields.
        if (cells == 4097) {
            fields["a"] = state({0});
            mapping.values["map.lowV"] = entry("a");
            values["map.lowV"] = 1.0;
            FieldState readOnly = state({0});
            readOnly.readOnly = true;
            fields["x"] = readOnly;
            mapping.values["engine.cylinders"] = entry("x");
            values["engine.cylinders"] = 4.0;
        }
        Plan const plan = buildPlan(values, mapping, fields);
        // Passing the limit adds an issue but does not cut the list: all 4097 cells are still in
        // the plan.
        QCOMPARE(int(plan.cells.size()), cells);
        QCOMPARE(linesText(plan.issues), issues);
    }

    void previewsComeTablesFirst()
    {
        std::map<std::string, FieldState> fields{
            {"idle", state(std::vector<double>(4, 900), 4)}, {"idleBins", state(ramp(4, 0, 20), 4)},
            {"ve", state(std::vector<double>(4, 50), 2, 2)}, {"rpm", state({1000, 2000}, 2)},
            {"load", state({50, 100}, 2)},
            {"ignition", state(std::vector<double>(6, 10), 3, 2)}, {"ignRpm", state({0, 0, 0}, 3)},
            {"ignLoad", state({50, 100}, 2)}};
        // A read-only table is refused as a write, but its preview must still show the proposed
        // values.
        fields["ve"].readOnly = true;
        fields["ve"].info.units = "%";
        Mapping const mapping = mappingOf({{"curve.idleRpm", entry("idle", "idleBins")},
                                           {"table.ve", entry("ve", "rpm", "load")},
                                           {"table.ignition", entry("ignition", "ignRpm", "ignLoad")}});
        Table const small{{1000, 2000}, {50, 100}, {60, 70, 80, 90}};
        Plan const plan = buildPlan({{"curve.idleRpm", Curve{{0, 60}, {1200, 800}}}, {"table.ve", small},
                                     {"table.ignition", Table{{1000, 3000}, {50, 100}, {10, 20, 30, 40}}}},
                                    mapping, fields);
        QStringList keys;
        for (auto const &grid : plan.previews)
            keys << QString::fromStdString(grid.key);
        // Neither key order nor mapping order gives this result: curve.idleRpm sorts first but
        // comes last, and table.ve comes before table.ignition.
        QCOMPARE(keys.join(u' '), "table.ve table.ignition curve.idleRpm");
        PreviewGrid const &ve = plan.previews[0];
        QCOMPARE(ve.units, std::string("%"));
        QCOMPARE(ve.proposed, small.z);
        QCOMPARE(ve.xProposed, (std::vector<double>{1000, 2000}));
        PreviewGrid const &ignition = plan.previews[1];
        QCOMPARE(ignition.xCurrent, (std::vector<double>{0, 0, 0}));
        // The tune's bins are all 0 and cannot serve as an axis, so the table's own range is
        // spread over the three columns: 1000 to 3000 gives 2000 in the middle.
        QCOMPARE(ignition.xProposed, (std::vector<double>{1000, 2000, 3000}));
        QCOMPARE(ignition.columns, 3);
        QCOMPARE(linesText(plan.issues), "VE table: \"ve\" is read-only in this project");
    }

    void previewOfACurveAlongY()
    {
        std::map<std::string, FieldState> const fields{{"dwell", state(std::vector<double>(8, 3), 2, 4)},
                                                       {"volts", state({8, 12, 14, 16}, 4)}};
        // The bins are named as x, but the curve runs along y, so the preview shows them as its y
        // axis and leaves x empty.
        Plan const plan = buildPlan({{"coil.dwell", Curve{{8, 16}, {4, 2}}}},
                                    mappingOf({{"coil.dwell", entry("dwell", "volts", "", "y")}}), fields);
        QCOMPARE(plan.previews.size(), std::size_t(1));
        PreviewGrid const &grid = plan.previews[0];
        QVERIFY(grid.xCurrent.empty() && grid.xProposed.empty());
        QCOMPARE(grid.yProposed, (std::vector<double>{8, 12, 14, 16}));
        // Values are stored row by row, and both columns of a row get the same number. From 4 at 8
        // V to 2 at 16 V, the curve gives 3 at 12 V and 2.5 at 14 V.
        QCOMPARE(grid.proposed, (std::vector<double>{4, 4, 3, 3, 2.5, 2.5, 2, 2}));
    }

    void previewAxesOfAnotherCountAreDropped()
    {
        // Two tables share one x axis field; the later planned bins (2) do
        // not fit the 3 columns of the ignition table.
        std::map<std::string, FieldState> const fields{{"ve", state(std::vector<double>(4, 50), 2, 2)},
                                                       {"ignition", state(std::vector<double>(6, 10), 3, 2)},
                                                       {"rpm", state({1000, 2000, 3000}, 3)},
                                                       {"load", state({50, 100}, 2)}};
        Plan const plan = buildPlan({{"table.ve", Table{{1000, 2000}, {50, 100}, {60, 70, 80, 90}}},
                                     {"table.ignition", Table{{1000, 3000}, {50, 100}, {10, 20, 30, 40}}}},
                                    mappingOf({{"table.ve", entry("ve", "rpm", "load")},
                                               {"table.ignition", entry("ignition", "rpm", "load")}}),
                                    fields);
        QCOMPARE(plan.previews.size(), std::size_t(2));
        PreviewGrid const &grid = plan.previews[1];
        QCOMPARE(grid.key, std::string("table.ignition"));
        // The axes are dropped together, even though the two load bins would fit the two rows. The
        // cell values of the preview remain.
        QVERIFY(grid.xCurrent.empty() && grid.xProposed.empty() && grid.yCurrent.empty() && grid.yProposed.empty());
        QCOMPARE(grid.current.size(), std::size_t(6));
        QCOMPARE(grid.proposed.size(), std::size_t(6));
        QCOMPARE(plan.previews[0].xProposed.size(), std::size_t(2));
    }

    void notANumberCountsAsAChange()
    {
        // Any ordered comparison with NaN is false, so a plain test for a difference above the
        // tolerance would see no change and leave the NaN in the tune.
        double const nan = std::numeric_limits<double>::quiet_NaN();
        Plan const plan = buildPlan({{"map.lowV", 1.0}}, mappingOf({{"map.lowV", entry("lowV")}}), {{"lowV", state({nan})}});
        QCOMPARE(plan.cells.size(), std::size_t(1));
    }
};

// Runs the tests with a QCoreApplication, without any GUI. The moc output has to be included after
// the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(PrimecalPlanTest)
#include "tst_primecal_plan.moc"
