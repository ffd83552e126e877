/*
 * Checks the two steps that turn chosen parts into values for a project's tune. genericValues
 * makes a map of generic keys from a Selection, and resolve turns that map into field writes,
 * problems and unsupported keys with the help of a Mapping. The helpers at the top build field
 * descriptions and mapping entries by hand; Project then serves them to resolve through two
 * lookups, one for a field's description and one for the bins the tune holds. Results are mostly
 * compared as text, one line per write or issue, so their order is checked too. The interpolation,
 * resampling and import functions are also tested directly.
 */
#include "PrimecalTestSupport.h"

#include "mappings/Fitting.h"
#include "mappings/GenericValues.h"
#include "mappings/Resolution.h"

#include <QTest>

#include <cmath>

using namespace vl::primecal;
using primecaltest::issuesText;

namespace {

FieldInfo scalar(std::string units = {})
{
    FieldInfo info;
    info.units = std::move(units);
    return info;
}

// Sets hasRange along with the limits; scalar leaves it alone, so fields made there are not
// range-checked in these tests.
FieldInfo ranged(double minimum, double maximum)
{
    FieldInfo info;
    info.hasRange = true;
    info.minimum = minimum;
    info.maximum = maximum;
    return info;
}

// Columns come before rows, and the cells are stored row by row, so array(16, 8) is 8 rows of 16.
// With the default of one row it also serves for axis bins.
FieldInfo array(std::int32_t columns, std::int32_t rows = 1, std::string units = {})
{
    FieldInfo info;
    info.kind = 2;
    info.columns = columns;
    info.rows = rows;
    info.units = std::move(units);
    return info;
}

// Without explicit values an option stands for its position in the list. With them the position
// does not matter: {"Alpha-N", "Speed Density"} with {0, 3} makes the second option 3.
FieldInfo bits(std::vector<std::string> options, std::vector<std::int32_t> values = {})
{
    FieldInfo info;
    info.kind = 1;
    info.options = std::move(options);
    info.optionValues = std::move(values);
    return info;
}

// For a curve in a two-dimensional field, along says which direction x runs in. Scale, labels and
// unit scales keep their defaults, and tests that need them set them afterwards.
MapEntry entry(std::string field, std::string x = {}, std::string y = {}, std::string along = {})
{
    MapEntry e;
    e.field = std::move(field);
    e.x = std::move(x);
    e.y = std::move(y);
    e.along = std::move(along);
    return e;
}

// A definition and tune seen through the two lookups; counts the axis reads.
struct Project
{
    std::map<std::string, FieldInfo> fields;
    std::map<std::string, std::vector<double>> bins;
    // Goes up on each request for bins, including those that find none, so 0 proves that the
    // tune's axes were not looked at.
    int axisReads = 0;

    // Both lookups answer with copies, or with nothing for an unknown name. They read the maps at
    // call time, so a test can change the fields and resolve again with the same Project.
    Resolution resolveWith(GenericValues const &values, Mapping const &mapping)
    {
        return resolve(
            values, mapping,
            [this](std::string const &name) -> std::optional<FieldInfo> {
                auto const found = fields.find(name);
                return found == fields.end() ? std::nullopt : std::optional<FieldInfo>(found->second);
            },
            [this](std::string const &name) -> std::optional<std::vector<double>> {
                ++axisReads;
                auto const found = bins.find(name);
                return found == bins.end() ? std::nullopt : std::optional<std::vector<double>>(found->second);
            });
    }
};

// A key mapped to no entry is one the firmware is known not to support. The name TestFW turns up
// in the expected messages.
Mapping mappingOf(std::map<std::string, std::optional<MapEntry>> values, std::vector<MapConstant> constants = {})
{
    Mapping m;
    m.id = "test";
    m.name = "TestFW";
    m.constants = std::move(constants);
    m.values = std::move(values);
    return m;
}

// Returns a reference into the write, so the Resolution must outlive it. It throws if the write
// holds a single number or a label.
std::vector<double> const &numbersOf(FieldWrite const &write) { return std::get<std::vector<double>>(write.value); }

// Gives one line per write, in the order of the writes. A label is shown with the option value
// that goes into the tune, as in "true=1", and an array only by its size, so its numbers need
// checks of their own.
QString writesText(Resolution const &resolution)
{
    QStringList lines;
    for (auto const &write : resolution.writes) {
        QString value;
        if (auto const *number = std::get_if<double>(&write.value))
            value = QString::number(*number, 'g', 17);
        else if (auto const *text = std::get_if<std::string>(&write.value))
            value = QString::fromStdString(*text) + "=" + QString::number(write.labelValue);
        else
            value = QString::number(numbersOf(write).size()) + " numbers";
        lines << QString::fromStdString(write.field + " <- " + write.source) + ": " + value
                     + (write.fitted ? " fitted" : "");
    }
    return lines.join(u'\n');
}

Curve curve(std::vector<double> x, std::vector<double> y) { return Curve{std::move(x), std::move(y)}; }

} // namespace

class PrimecalResolutionTest : public QObject
{
    Q_OBJECT

private slots:
    void nothingChosenGivesNothing()
    {
        std::vector<Issue> issues;
        QVERIFY(genericValues(Selection(), issues).empty());
        QVERIFY(issues.empty());
    }

    void injectorFlowAtBasePressure_data()
    {
        // A flow of -1 means that no flow key is expected. The second row shows the correction:
        // flow goes with the square root of the pressure ratio, so 440 at 300 kPa becomes about
        // 508 at 400 kPa.
        QTest::addColumn<double>("basePressure");
        QTest::addColumn<double>("rated");
        QTest::addColumn<double>("flow");
        QTest::addColumn<QString>("issues");
        QTest::newRow("at rated pressure") << 300.0 << 300.0 << 440.0 << "";
        QTest::newRow("above rated pressure") << 400.0 << 300.0 << 440 * std::sqrt(4.0 / 3) << "";
        QTest::newRow("no base pressure") << 0.0 << 300.0 << -1.0
            << "earlier | kept\nfuel.basePressureKpa | base fuel pressure is needed to set injector flow";
        QTest::newRow("catalogue injector without rated pressure") << 300.0 << 0.0 << -1.0
            << "earlier | kept\ninjector.flowCcMin | the injector's rated pressure is needed to set injector flow";
    }

    void injectorFlowAtBasePressure()
    {
        QFETCH(double, basePressure);
        QFETCH(double, rated);
        QFETCH(double, flow);
        QFETCH(QString, issues);
        Selection selection;
        Injector injector;
        injector.flowCcMin = 440;
        injector.ratedPressureKpa = rated;
        injector.deadTime = curve({8, 16}, {1.5, 0.6});
        selection.injector = injector;
        selection.basePressureKpa = basePressure;
        // One issue is there from the start, to show that genericValues adds to the list and does
        // not clear it.
        std::vector<Issue> found{{"earlier", "kept"}};
        GenericValues const values = genericValues(selection, found);
        QCOMPARE(issuesText(found), issues.isEmpty() ? QString("earlier | kept") : issues);
        // The dead time curve does not depend on the pressures, so it must come through even when
        // the flow cannot be worked out.
        QVERIFY(values.contains("injector.deadTime"));
        // A base pressure of 0 counts as not given and produces no key, whereas a rated pressure
        // of 0 holds back only the flow.
        QCOMPARE(values.contains("fuel.basePressureKpa"), basePressure > 0);
        if (flow < 0)
            QVERIFY(!values.contains("injector.flowCcMin"));
        else
            QCOMPARE(std::get<double>(values.at("injector.flowCcMin")), flow);
    }

    void partsToGenericKeys()
    {
        Selection selection;
        Engine engine;
        engine.displacementCc = 1998;
        engine.cylinders = 4;
        engine.firingOrder = "1-3-4-2";
        selection.engine = engine;
        selection.aspiration = "turbo";
        Throttle throttle;
        throttle.type = "dbw";
        throttle.etbP = 2;
        // A gain of 0 is a real setting, so throttle.etbD is still expected among the keys below.
        throttle.etbD = 0;
        selection.throttle = throttle;
        Trigger named;
        named.pattern = "gm-7x";
        // A named pattern already fixes the wheel, so its tooth count must not become
        // trigger.totalTeeth. The toothed wheel further down does give that key.
        named.totalTeeth = 7;
        selection.trigger = named;
        TempSensor clt;
        // The three points become numbered pairs of temperature and resistance in the order given,
        // so the first yields t1C = -20 and the third r3Ohm = 332.
        clt.points = {{{-20, 28680}, {20, 3520}, {80, 332}}};
        selection.coolantSensor = clt;
        EngineTables tables;
        tables.tables["ve"] = Table{{1, 2}, {1, 2}, {1, 2, 3, 4}};
        tables.tables["ignition"] = Table{{1, 2}, {1, 2}, {1, 2, 3, 4}};
        tables.curves["idleRpm"] = curve({0, 80}, {1200, 800});
        // The selection keeps a pointer to the tables, so they have to stay alive until
        // genericValues has run.
        selection.engineTables = &tables;
        std::vector<Issue> issues;
        GenericValues const values = genericValues(selection, issues);
        QStringList keys;
        for (auto const &[key, value] : values)
            keys << QString::fromStdString(key);
        // The whole list is compared, so an extra key fails the test as surely as a missing one.
        // Bore and compression ratio appear although nothing was set for them here.
        QCOMPARE(keys.join(u' '),
                 "air.aspiration clt.r1Ohm clt.r2Ohm clt.r3Ohm clt.t1C clt.t2C clt.t3C curve.idleRpm "
                 "engine.compressionRatio engine.cylinders engine.displacementCc engine.firingOrder table.ignition "
                 "table.ve throttle.boreMm throttle.etbD throttle.etbP throttle.type trigger.offsetDeg trigger.pattern");
        QCOMPARE(std::get<double>(values.at("clt.t1C")), -20.0);
        QCOMPARE(std::get<double>(values.at("clt.r3Ohm")), 332.0);
        QCOMPARE(std::get<double>(values.at("engine.cylinders")), 4.0);

        Trigger toothed;
        toothed.pattern = "toothed";
        toothed.totalTeeth = 60;
        toothed.missingTeeth = 2;
        // Starts again from an empty selection, so that nothing from the first half can add to the
        // wheel's values.
        selection = Selection();
        selection.trigger = toothed;
        GenericValues const wheel = genericValues(selection, issues);
        QCOMPARE(std::get<double>(wheel.at("trigger.totalTeeth")), 60.0);
        QCOMPARE(std::get<double>(wheel.at("trigger.missingTeeth")), 2.0);
    }

    // Outside the bins the end value is held, not extended: 0 gives 10 and 9 gives 40. Halfway
    // between 2 and 4 the result is 20 + (3 - 2) / (4 - 2) * 20 = 30.
    void interpolation_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("below the first bin") << 0.0 << 10.0;
        QTest::newRow("first bin") << 1.0 << 10.0;
        QTest::newRow("inner bin") << 2.0 << 20.0;
        QTest::newRow("halfway") << 3.0 << 30.0;
        QTest::newRow("above the last bin") << 9.0 << 40.0;
    }

    void interpolation()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QCOMPARE(interpolate({1, 2, 4}, {10, 20, 40}, x), y);
        // Without bins there is nothing to hold on to, and the answer is 0 for whatever x is asked
        // for.
        QCOMPARE(interpolate({}, {}, x), 0.0);
    }

    void resampling()
    {
        // z runs along x first, so the row for y = 0 is 0, 10, 20 and the row for y = 100 is 100,
        // 110, 120.
        Table const table{{0, 10, 20}, {0, 100}, {0, 10, 20, 100, 110, 120}};
        QCOMPARE(resampleTable(table, table.x, table.y), table.z);
        // x is held at 0 and 20, and y = 50 lies midway between the rows: (0 + 100) / 2 = 50 and
        // (20 + 120) / 2 = 70.
        QCOMPARE(resampleTable(table, {-5, 25}, {50}), (std::vector<double>{50, 70}));
        // At x = 5 the two rows give 5 and 105. A quarter of the way between them is 30, and y =
        // 200 is held at the last row, 105.
        QCOMPARE(resampleTable(table, {5}, {25, 200}), (std::vector<double>{30, 105}));
        QVERIFY(resampleTable(table, {}, {1, 2}).empty());
        QVERIFY(resampleTable(table, {1, 2}, {}).empty());
    }

    void imports()
    {
        MapEntry lambda = entry("lambdaTable", "rpmBins", "loadBins");
        // An import runs the mapping backwards, so values from the tune are divided by this scale.
        // There is no unit scale for AFR yet, so the general one applies.
        lambda.scale = 14.7;
        std::string error = "unchanged";
        auto const curveBack = importCurve(lambda, "AFR", {1, 2}, {14.7, 13}, error);
        QVERIFY(curveBack);
        // 13 / 14.7 is 0.88435..., and the result is rounded to four decimals. The vectors are
        // compared exactly, so the rounding is part of what is tested.
        QCOMPARE(curveBack->y, (std::vector<double>{1, 0.8844}));
        // A successful import leaves the caller's error text alone, so the return value and not
        // the text tells success from failure.
        QCOMPARE(error, std::string("unchanged"));
        // The one bin and one value match in number, but a curve needs at least two points.
        QVERIFY(!importCurve(lambda, "", {1}, {1}, error));
        QCOMPARE(error, std::string("curve needs matching bins and values"));
        QVERIFY(!importCurve(lambda, "", {1, 2, 3}, {1, 2}, error));
        QCOMPARE(error, std::string("curve needs matching bins and values"));
        // Bins must rise strictly; the repeated 2 is enough for a refusal.
        QVERIFY(!importCurve(lambda, "", {1, 2, 2}, {1, 2, 3}, error));
        QCOMPARE(error, std::string("\"rpmBins\" bins are not increasing"));
        // 4 x 3 bins call for 12 values, and 11 are given.
        QVERIFY(!importTable(lambda, "", {1, 2, 3, 4}, {1, 2, 3}, std::vector<double>(11), error));
        QCOMPARE(error, std::string("table shape does not match its bins (4 x 3 bins, 11 values)"));
        QVERIFY(!importTable(lambda, "", {1, 2}, {2, 1}, std::vector<double>(4), error));
        QCOMPARE(error, std::string("\"loadBins\" bins are not increasing"));
        // A unit scale replaces the general one, and units are matched without regard to case.
        // Scaled as value * 10 + 1, the tune's 11 goes back to (11 - 1) / 10 = 1 and -9 to -1.
        lambda.byUnits["afr"] = UnitScale{10, 1};
        auto const tableBack = importTable(lambda, "AfR", {1, 2}, {1, 2}, {11, 21, 1, -9}, error);
        QVERIFY(tableBack);
        QCOMPARE(tableBack->z, (std::vector<double>{1, 2, 0, -1}));
    }

    void constantsAndNumbers()
    {
        Project project;
        // The option's value, 3, differs from its position, 1, so the expected "Speed Density=3"
        // shows which of the two is written.
        project.fields["fuelAlgorithm"] = bits({"Alpha-N", "Speed Density"}, {0, 3});
        project.fields["displacement"] = scalar();
        project.fields["injectorMode"] = bits({"Off"});
        MapEntry displacement = entry("displacement");
        displacement.scale = 0.001;
        // The last two constants name fields that are not in the definition. A number is written
        // all the same, but a text needs the field's options to get its value, so it becomes a
        // problem.
        Mapping const mapping = mappingOf(
            {{"engine.displacementCc", displacement}, {"throttle.type", std::nullopt}},
            {{"fuelAlgorithm", std::string("Speed Density")}, {"injectorMode", std::string("On")},
             {"notInTheDefinition", 2.0}, {"gone", std::string("X")}});
        GenericValues const values{{"engine.displacementCc", 1998.0}, {"throttle.type", std::string("dbw")}};
        Resolution const resolution = project.resolveWith(values, mapping);
        // Constants are written before the values taken from the parts. The displacement passes
        // through its scale: 1998 * 0.001 = 1.998.
        QCOMPARE(writesText(resolution), "fuelAlgorithm <- constant: Speed Density=3\n"
                                         "notInTheDefinition <- constant: 2\n"
                                         "displacement <- engine.displacementCc: 1.998");
        QCOMPARE(issuesText(resolution.problems), "constant | \"On\" is not an option of \"injectorMode\"\n"
                                                  "constant | \"X\" is not an option of \"gone\"");
        // A key mapped to no entry is listed as unsupported and not as a problem, and it produces
        // no write.
        QCOMPARE(issuesText(resolution.unsupported), "throttle.type | not supported by TestFW");
    }

    void labels()
    {
        Project project;
        project.fields["isForcedInduction"] = bits({"false", "true"});
        project.fields["mode"] = bits({"cop"});
        MapEntry aspiration = entry("isForcedInduction");
        // Labels translate the generic word into the firmware's option text, and only then is the
        // option looked up: "turbo" becomes "true", which is option 1.
        aspiration.labels = {{"na", "false"}, {"turbo", "true"}};
        Mapping const mapping = mappingOf({{"air.aspiration", aspiration}, {"coil.type", entry("mode")}});
        Resolution resolution = project.resolveWith(
            {{"air.aspiration", std::string("turbo")}, {"coil.type", std::string("wasted")}}, mapping);
        QCOMPARE(writesText(resolution), "isForcedInduction <- air.aspiration: true=1");
        // This entry has no labels, so the word itself is looked up among the options, and
        // "wasted" is not there.
        QCOMPARE(issuesText(resolution.problems), "coil.type | \"wasted\" is not an option of \"mode\"");
        // With labels present, a word they do not list is a problem of its own; the word is not
        // tried as an option text.
        resolution = project.resolveWith({{"air.aspiration", std::string("supercharger")}}, mapping);
        QCOMPARE(issuesText(resolution.problems), "air.aspiration | \"supercharger\" has no TestFW option");
        QVERIFY(resolution.writes.empty());
    }

    // The limits belong to the range, with a little room for rounding: an excess of 5e-8 passes,
    // while 1e-6 below the minimum is already refused.
    void rangeTolerance_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("problem");
        QTest::newRow("on the limit") << 100.0 << "";
        QTest::newRow("within the tolerance") << 100.00000005 << "";
        QTest::newRow("beyond") << 100.001 << "map.lowKpa | value 100.001 for \"lowKpa\" is outside 0 to 100";
        QTest::newRow("below") << -1e-6 << "map.lowKpa | value -1e-06 for \"lowKpa\" is outside 0 to 100";
    }

    void rangeTolerance()
    {
        QFETCH(double, value);
        QFETCH(QString, problem);
        Project project;
        project.fields["lowKpa"] = ranged(0, 100);
        Resolution const resolution =
            project.resolveWith({{"map.lowKpa", value}}, mappingOf({{"map.lowKpa", entry("lowKpa")}}));
        QCOMPARE(issuesText(resolution.problems), problem);
        // A value outside the range is reported and left out; it is not moved to the nearest
        // limit.
        QCOMPARE(resolution.writes.size(), std::size_t(problem.isEmpty() ? 1 : 0));
    }

    void unitsPickTheScale()
    {
        // The second pass runs under a locale with a decimal comma, which must not change any
        // result. The optional ends with the pass, so the locale does not outlast it.
        for (bool const comma : {false, true}) {
            std::optional<primecaltest::CommaLocale> locale;
            if (comma)
                locale.emplace();
            MapEntry lambda = entry("lambdaTable", "rpm", "load");
            lambda.byUnits["afr"] = UnitScale{14.7, 0};
            Table const table{{1000, 2000}, {50, 100}, {1, 1, 1, 0.8}};
            // "AFR" finds the "afr" scale in spite of its case, so the first cell becomes 14.7.
            // "lambda" has no scale of its own and the value stays 1.
            for (auto const &[units, first] : {std::pair{"AFR", 14.7}, std::pair{"lambda", 1.0}}) {
                Project project;
                project.fields = {{"lambdaTable", array(2, 2, units)}, {"rpm", array(2)}, {"load", array(2)}};
                Resolution const resolution =
                    project.resolveWith({{"table.lambda", table}}, mappingOf({{"table.lambda", lambda}}));
                // The two axes come before the cells, so index 2 is the table itself.
                QCOMPARE(resolution.writes.size(), std::size_t(3));
                QCOMPARE(numbersOf(resolution.writes[2]).front(), first);
                // The field has the table's own 2 x 2 shape, so the table's bins are written as
                // they are and there is no need to ask for those of the tune.
                QCOMPARE(project.axisReads, 0);
            }
        }
    }

    void curveOnTheTuneBins()
    {
        Project project;
        project.fields = {{"deadTime", array(8)}, {"deadTimeBins", array(8)}};
        // These bins rise, so they are kept and the two-point curve is fitted to them; the only
        // write is the values.
        project.bins["deadTimeBins"] = {6, 8, 10, 12, 14, 16, 18, 20};
        Resolution const resolution =
            project.resolveWith({{"injector.deadTime", curve({8, 16}, {1.6, 0.8})}},
                                mappingOf({{"injector.deadTime", entry("deadTime", "deadTimeBins")}}));
        QCOMPARE(writesText(resolution), "deadTime <- injector.deadTime: 8 numbers fitted");
        // The curve falls by 0.1 per unit of x: 10 gives 1.4 and 12 gives 1.2. Below 8 and above
        // 16 the end values are held. The comparison allows for rounding in the last digits.
        std::vector<double> const expected{1.6, 1.6, 1.4, 1.2, 1.0, 0.8, 0.8, 0.8};
        for (std::size_t i = 0; i < expected.size(); ++i)
            QVERIFY(std::fabs(numbersOf(resolution.writes[0])[i] - expected[i]) < 1e-12);
    }

    // The bins are spread evenly and rounded to a step that depends on the range. From 1 to 107
    // the second of 8 bins is 1 + 106 / 7 = 16.14, so 16; from 1 to 11 the second of 9 is 2.25, so
    // 2.3; from 1 to 2 the second of 8 is 1.142..., so 1.14.
    void curveOnGeneratedBins_data()
    {
        QTest::addColumn<double>("high");
        QTest::addColumn<QString>("bins");
        QTest::newRow("step 1 from a range of 100") << 107.0 << "1 16 31 46 62 77 92 107";
        QTest::newRow("step 0.1 from a range of 10") << 11.0 << "1 2.3 3.5 4.8 6 7.3 8.5 9.8 11";
        QTest::newRow("step 0.01 below 10") << 2.0 << "1 1.14 1.29 1.43 1.57 1.71 1.86 2";
    }

    void curveOnGeneratedBins()
    {
        QFETCH(double, high);
        QFETCH(QString, bins);
        Project project;
        int const count = int(bins.split(u' ').size());
        project.fields = {{"deadTime", array(count)}, {"deadTimeBins", array(count)}};
        // Equal bins do not rise and cannot serve as an axis, which is what makes resolve generate
        // its own.
        project.bins["deadTimeBins"] = std::vector<double>(std::size_t(count), 5.0);
        Resolution const resolution =
            project.resolveWith({{"injector.deadTime", curve({1, high}, {1, 2})}},
                                mappingOf({{"injector.deadTime", entry("deadTime", "deadTimeBins")}}));
        QCOMPARE(issuesText(resolution.problems), QString());
        // The new bins are written before the values fitted to them, and only the values are
        // marked as fitted.
        QCOMPARE(writesText(resolution), QString("deadTimeBins <- injector.deadTime: %1 numbers\n"
                                                 "deadTime <- injector.deadTime: %1 numbers fitted").arg(count));
        QStringList texts;
        // 12 digits hide the tiny errors of binary fractions, so that 2.3 is shown as 2.3.
        for (double const bin : numbersOf(resolution.writes[0]))
            texts << QString::number(bin, 'g', 12);
        QCOMPARE(texts.join(u' '), bins);
    }

    void curveBinsThatCannotBeSet()
    {
        Project project;
        // From 0 to 5 in steps of 0.01 there are only 501 different bins, so 1000 of them cannot
        // rise strictly. The field "oneBins" is left out, so the second curve has no axis to read
        // or to write.
        project.fields = {{"wide", array(1000)}, {"wideBins", array(1000)}, {"one", array(1)}};
        Mapping const mapping = mappingOf({{"injector.deadTime", entry("wide", "wideBins")},
                                           {"coil.dwell", entry("one", "oneBins")}});
        Resolution const resolution = project.resolveWith(
            {{"injector.deadTime", curve({0, 5}, {1, 2})}, {"coil.dwell", curve({8, 16}, {4, 3})}}, mapping);
        QCOMPARE(issuesText(resolution.problems),
                 "injector.deadTime | too many \"wideBins\" bins for the range 0 to 5\n"
                 "coil.dwell | the tune's \"oneBins\" bins are not usable and cannot be set");
        // A curve that fails writes neither its values nor any bins.
        QVERIFY(resolution.writes.empty());
    }

    void curveInATwoDimensionalField()
    {
        Project project;
        project.fields = {{"dwellTable", array(16, 8)}, {"voltBins", array(8)}, {"rpmBins", array(16)}};
        project.bins["voltBins"] = {6, 8, 10, 12, 14, 16, 18, 20};
        std::vector<double> rpm;
        for (int i = 0; i < 16; ++i)
            rpm.push_back(500.0 * (i + 1));
        project.bins["rpmBins"] = rpm;
        Curve const dwell = curve({6, 20}, {6, 2});
        // With along set to "y" the voltage bins belong to the 8 rows, and the value of a row is
        // repeated over its 16 columns.
        Resolution alongY = project.resolveWith(
            {{"coil.dwell", dwell}}, mappingOf({{"coil.dwell", entry("dwellTable", "voltBins", "", "y")}}));
        std::vector<double> const &grid = numbersOf(alongY.writes.at(0));
        QCOMPARE(grid.size(), std::size_t(128));
        QCOMPARE(grid[0], 6.0);
        QCOMPARE(grid[15], 6.0);
        // Index 16 is the start of the second row, at 8 V: from 6 down to 2 over 14 V, two volts
        // take off 4 * 2 / 14.
        QCOMPARE(grid[16], 6 - 4.0 * 2 / 14);
        QCOMPARE(grid[127], 2.0);
        // The other direction: the rpm bins belong to the columns, so the rows are all copies of
        // one another and index 0 equals index 16.
        Resolution alongX = project.resolveWith(
            {{"coil.dwell", curve({500, 8000}, {5, 2})}}, mappingOf({{"coil.dwell", entry("dwellTable", "rpmBins", "", "x")}}));
        std::vector<double> const &rows = numbersOf(alongX.writes.at(0));
        QCOMPARE(rows[0], rows[16]);
        QCOMPARE(rows[15], 2.0);
        QVERIFY(alongX.writes[0].fitted);
    }

    void tableResampledOntoTheTune()
    {
        Project project;
        project.fields = {{"ve", array(16, 12)}, {"rpm", array(16)}, {"load", array(12)}};
        std::vector<double> rpm;
        for (int i = 0; i < 16; ++i)
            rpm.push_back(500.0 * (i + 1));
        // The tune's rpm bins rise and are kept, so no write for rpm is expected below.
        project.bins["rpm"] = rpm;
        // Twelve zeros are no usable axis, so new load bins are spread over the table's own range,
        // 20 to 320.
        project.bins["load"] = std::vector<double>(12, 0.0);
        std::vector<double> bins16;
        for (int i = 0; i < 16; ++i)
            bins16.push_back(20.0 * (i + 1));
        // The table has 16 x 16 cells and the field 16 x 12, so it has to be resampled, to 192
        // numbers.
        Table const table{rpm, bins16, std::vector<double>(256, 80.0)};
        Resolution const resolution =
            project.resolveWith({{"table.ve", table}}, mappingOf({{"table.ve", entry("ve", "rpm", "load")}}));
        QCOMPARE(writesText(resolution), "load <- table.ve: 12 numbers\nve <- table.ve: 192 numbers fitted");
        QCOMPARE(numbersOf(resolution.writes[0]).front(), 20.0);
        QCOMPARE(numbersOf(resolution.writes[0]).back(), 320.0);
    }

    void tableAxisProblems()
    {
        Project project;
        project.fields = {{"ve", array(4, 3)}};
        Table const table{{1000, 2000}, {50, 100}, {1, 2, 3, 4}};
        Resolution const resolution =
            project.resolveWith({{"table.ve", table}}, mappingOf({{"table.ve", entry("ve", "rpm", "load")}}));
        // Both missing axes are reported in one pass; the first does not stop the check of the
        // second.
        QCOMPARE(issuesText(resolution.problems), "table.ve | INI has no axis field \"rpm\"\n"
                                                  "table.ve | INI has no axis field \"load\"");
        project.fields = {{"ve", array(2, 2)}, {"load", array(2)}};
        // Even when the cells would fit without resampling, an axis field that is not in the
        // definition is a problem.
        Resolution const sameShape =
            project.resolveWith({{"table.ve", table}}, mappingOf({{"table.ve", entry("ve", "rpm", "load")}}));
        QCOMPARE(issuesText(sameShape.problems), "table.ve | INI has no axis field \"rpm\"");
    }

    // Catalogue records are kept with their problems; they never reach the fitting.
    void malformedCurvesAndTablesAreProblems_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("isTable");
        QTest::addColumn<QVector<double>>("x");
        QTest::addColumn<QVector<double>>("y");
        QTest::addColumn<QVector<double>>("z");
        // The rows break different rules: as many y as x, at least two points, rising bins, one z
        // for each cell (3 x 2 bins need 6, not 2) and at least two bins on an axis.
        QTest::newRow("curve with more x than y") << "coil.dwell" << false << QVector<double>{8, 12, 16}
                                                  << QVector<double>{5} << QVector<double>{};
        QTest::newRow("curve of one point") << "coil.dwell" << false << QVector<double>{8} << QVector<double>{5}
                                            << QVector<double>{};
        QTest::newRow("empty curve") << "coil.dwell" << false << QVector<double>{} << QVector<double>{}
                                     << QVector<double>{};
        QTest::newRow("falling curve") << "coil.dwell" << false << QVector<double>{16, 8} << QVector<double>{1, 2}
                                       << QVector<double>{};
        QTest::newRow("table with short z") << "table.ve" << true << QVector<double>{1, 2, 3}
                                            << QVector<double>{1, 2} << QVector<double>{1, 2};
        QTest::newRow("table of one bin") << "table.ve" << true << QVector<double>{1} << QVector<double>{1, 2}
                                          << QVector<double>{1, 2};
    }

    void malformedCurvesAndTablesAreProblems()
    {
        QFETCH(QString, key);
        QFETCH(bool, isTable);
        QFETCH(QVector<double>, x);
        QFETCH(QVector<double>, y);
        QFETCH(QVector<double>, z);
        Project project;
        // The target and both axes exist and are large enough, so the problem can only come from
        // the data itself.
        project.fields = {{"target", array(16, 16)}, {"xBins", array(16)}, {"yBins", array(16)}};
        std::vector<double> const xs(x.begin(), x.end());
        std::vector<double> const ys(y.begin(), y.end());
        GenericValue value = isTable ? GenericValue(Table{xs, ys, {z.begin(), z.end()}}) : GenericValue(curve(xs, ys));
        Resolution const resolution = project.resolveWith(
            {{key.toStdString(), value}},
            mappingOf({{key.toStdString(), entry("target", "xBins", isTable ? "yBins" : "", isTable ? "" : "y")}}));
        QVERIFY(resolution.writes.empty());
        // One problem per value, even when the data breaks more than one rule, as the empty curve
        // and the single-bin table might.
        QCOMPARE(resolution.problems.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(resolution.problems[0].what).startsWith(isTable ? "the table needs" : "the curve needs"));
    }

    void fieldsWrittenTwice()
    {
        Project project;
        project.fields["shared"] = scalar();
        Resolution const resolution = project.resolveWith(
            {{"map.lowV", 1.0}, {"map.highV", 4.0}},
            mappingOf({{"map.lowV", entry("shared")}, {"map.highV", entry("shared")}}));
        // Both writes stay in the list; the clash is only reported, under the later key. By text
        // map.highV sorts before map.lowV, yet it counts as the later one here, so the keys are
        // not handled in alphabetical order.
        QCOMPARE(resolution.writes.size(), std::size_t(2));
        QCOMPARE(issuesText(resolution.problems), "map.highV | \"shared\" is also written by map.lowV");
    }

    void emptyMappingSupportsNothing()
    {
        Project project;
        // "notAKey" is not a generic key and is passed over silently: it shows up neither as
        // unsupported nor as a problem.
        Resolution const resolution = project.resolveWith(
            {{"map.lowV", 1.0}, {"engine.cylinders", 4.0}, {"notAKey", 1.0}}, mappingOf({}));
        QCOMPARE(issuesText(resolution.unsupported),
                 "engine.cylinders | not supported by TestFW\nmap.lowV | not supported by TestFW");
        QVERIFY(resolution.writes.empty() && resolution.problems.empty());
    }

    void missingField()
    {
        Project project;
        Resolution const resolution =
            project.resolveWith({{"map.lowV", 1.0}}, mappingOf({{"map.lowV", entry("mapLow")}}));
        // The mapping does support the key here, so a field missing from the definition is a
        // problem and not an unsupported value.
        QCOMPARE(issuesText(resolution.problems), "map.lowV | INI has no field \"mapLow\"");
    }
};

QTEST_GUILESS_MAIN(PrimecalResolutionTest)
#include "tst_primecal_resolution.moc"
