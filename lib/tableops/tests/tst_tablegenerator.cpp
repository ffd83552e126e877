/*
 * Checks table generation end to end: a kind name is resolved with generatorKind, its defaults are
 * overlaid by generatorParameters, and generateTable fills a target. The expected numbers
 * therefore pin the default parameters as well as the formulas, so a changed default breaks rows
 * here. Success is told by an empty error string, and a refusal by its exact message together with
 * an empty z.
 */
#include "tableops/TableGenerator.h"

#include <QTest>

#include <cmath>

using namespace vl::tableops;

// QTest carries data cells through the metatype system, and the xBins column of refusals_data
// holds this type.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// No breakpoints are given, so this target suits only parameters that generate the axes. The
// limits of 1e100 either way are wide enough not to refuse a result.
GeneratorTarget target8x8() { return {8, 8, {}, {}, -1e100, 1e100}; }

// z is stored row by row with x.size() values to a row, so the x axis must be filled before this
// index means anything.
double cell(const GeneratedTable &t, std::size_t row, std::size_t col) { return t.z[row * t.x.size() + col]; }

} // namespace

class TestTableGenerator : public QObject {
    Q_OBJECT

private slots:
    void veDefaultsWithAxes()
    {
        GeneratorParameters p = generatorParameters(GeneratorKind::Ve, {{"generateAxes", true}});
        const GeneratedTable t = generateTable(GeneratorKind::Ve, p, target8x8());
        QCOMPARE(t.error, QString());
        QCOMPARE(t.x.front(), 800.0);
        // Eight points make seven equal steps from 800 to 7000, so the second one is 800 + 6200 /
        // 7, about 1685.7.
        QCOMPARE(t.x[1], 1 * 6200.0 / 7 + 800);
        QCOMPARE(t.x.back(), 7000.0);
        QCOMPARE(t.y[1], 80.0 / 7 + 20);
        QCOMPARE(t.y.back(), 100.0);
        QCOMPARE(cell(t, 0, 0), 38.5);
        QCOMPARE(cell(t, 7, 7), 80.0);
    }

    void values_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("load");
        QTest::addColumn<double>("value");
        QTest::newRow("VE at peak, full load") << "veTableGenerator" << 4000.0 << 100.0 << 95.0;
        // 5500 is halfway from the peak at 4000 to the end at 7000, so the value is midway between
        // 95 and 80.
        QTest::newRow("VE above peak falls") << "veTableGenerator" << 5500.0 << 100.0 << 87.5;
        QTest::newRow("VE below idle holds idle") << "veTableGenerator" << 0.0 << 20.0 << 38.5;
        QTest::newRow("AFR idle at light load") << "afrTableGenerator" << 800.0 << 20.0 << 14.0;
        QTest::newRow("AFR cruise at light load") << "afrTableGenerator" << 6000.0 << 20.0 << 14.7;
        QTest::newRow("AFR full load") << "afrTableGenerator" << 2000.0 << 100.0 << 12.8;
        // Load 64 is (64 - 20) / 80 = 0.55 of the load range. Enrichment starts at 0.45 and
        // spreads the 1.9 between 14.7 and 12.8 over the remaining 0.55, giving about 14.35.
        QTest::newRow("AFR enrichment begins") << "afrTableGenerator" << 4000.0 << 64.0
                                               << 14.7 - (0.55 - 0.45) / 0.55 * 1.9;
    }

    void values()
    {
        QFETCH(QString, kind);
        QFETCH(double, rpm);
        QFETCH(double, load);
        QFETCH(double, value);
        // The result is dereferenced unchecked, so each data row must use a name generatorKind
        // knows.
        const GeneratorKind k = *generatorKind(kind);
        const GeneratedTable t = generateTable(k, generatorParameters(k, {}), {1, 1, {rpm}, {load}, -1e100, 1e100});
        QCOMPARE(t.error, QString());
        QCOMPARE(t.z.front(), value);
    }

    void refusals_data()
    {
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<std::vector<double>>("xBins");
        QTest::addColumn<double>("high");
        QTest::addColumn<QString>("error");
        const std::vector<double> rising{1000, 2000};
        // Only idleRpm is overridden; 4000 is also the default peak, so the two breakpoints
        // coincide.
        QTest::newRow("idle equals peak") << QVariantMap{{"idleRpm", 4000}} << rising << 1e100
                                          << "RPM and load breakpoints must increase";
        QTest::newRow("negative idle") << QVariantMap{{"idleRpm", -1}} << rising << 1e100
                                       << "RPM and load breakpoints must increase";
        QTest::newRow("equal loads") << QVariantMap{{"loadMin", 100}} << rising << 1e100
                                     << "RPM and load breakpoints must increase";
        QTest::newRow("NaN parameter") << QVariantMap{{"peakValue", std::nan("")}} << rising << 1e100
                                       << "Enter finite numeric parameters";
        QTest::newRow("repeated breakpoint") << QVariantMap{} << std::vector<double>{1000, 1000} << 1e100
                                             << "Set increasing table breakpoints or enable Generate axes";
        // The target has two columns, so a single breakpoint cannot cover it.
        QTest::newRow("short breakpoint list") << QVariantMap{} << std::vector<double>{1000} << 1e100
                                               << "Set increasing table breakpoints or enable Generate axes";
        QTest::newRow("over the high limit") << QVariantMap{} << rising << 40.0
                                             << "Generated values exceed the target table's INI limits";
        // The same falling breakpoints are no obstacle here, because the generated axes take their
        // place.
        QTest::newRow("falling axis generates with axes") << QVariantMap{{"generateAxes", true}}
                                                          << std::vector<double>{2000, 1000} << 1e100 << QString();
    }

    void refusals()
    {
        QFETCH(QVariantMap, parameters);
        QFETCH(std::vector<double>, xBins);
        QFETCH(double, high);
        QFETCH(QString, error);
        const GeneratorParameters p = generatorParameters(GeneratorKind::Ve, parameters);
        // One row by two columns, so xBins needs two entries while the single load is fixed at 50.
        const GeneratedTable t = generateTable(GeneratorKind::Ve, p, {1, 2, xBins, {50}, -1e100, high});
        QCOMPARE(t.error, error);
        // A refusal must not leave a partly filled table behind.
        if (!error.isEmpty())
            QVERIFY(t.z.empty());
    }

    // Names match by exact case: this one differs from the accepted "veTableGenerator" only in its
    // first letter.
    void unknownKind() { QVERIFY(!generatorKind(QStringLiteral("VeTableGenerator"))); }
};

QTEST_GUILESS_MAIN(TestTableGenerator)
#include "tst_tablegenerator.moc"
