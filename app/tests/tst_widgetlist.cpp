// Dashboard list widgets: the catalogue of rows (kinds, keys, display
// names, the stable locale-aware sort) and the value of an expression or
// lookup row (clamped ends, falling and broken axes, counts that do not
// match, missing inputs).

#include "DataServicesProject.h"

#include <limits>

namespace {

// Fills a fixture project with small axes and value tables, then checks which rows the application
// offers for list widgets and what number a row shows. widgetListSources() gives the catalogue, of
// scalars for true and of channels, tables and curves for false, while widgetListValue() works out
// the number for a row map such as lookup() builds. store() writes the inputs into the project, so
// a lookup reads what was stored just before it. The fixture is made anew for each test, and app()
// may be used only between init() and cleanup().
QVariantMap rowWithKey(const QVariantList &rows, const QString &key)
{
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("key")).toString() == key)
            return row.toMap();
    }
    return {};
}

// An empty channel means that the row names no input of its own, and the input that the table or
// curve defines is used instead.
QVariantMap lookup(const QString &id, const QString &channel = QString())
{
    return {{QStringLiteral("tableOrCurveId"), id}, {QStringLiteral("channelName"), channel}};
}

} // namespace

class TestWidgetList : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    AppController &app() { return *fixture->app; }
    // Writes the values to elements 0, 1, 2 and so on of the field. Elements past the end of the
    // list keep what they held, so a shorter list does not clear a longer one.
    void store(const char *field, const QList<double> &values)
    {
        for (qsizetype i = 0; i < values.size(); ++i)
            app().projectManager().setValue(QLatin1String(field), int(i), values.at(i));
    }

private slots:
    void init()
    {
        fixture = std::make_unique<AppFixture>();
        // The project has to be open before store() can write to its fields.
        QVERIFY(createFixtureProject(*fixture, QStringLiteral("widgetlist-ecu.ini")));
        store("xs", {1000, 2000, 3000, 4000});
        store("ys", {20, 40, 60});
        // Twelve values for four X and three Y breakpoints, row by row: 10 to 40 belong to Y = 20,
        // 50 to 80 to Y = 40 and 90 to 120 to Y = 60.
        store("zs", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
        // A falling axis is still usable; the next one rises, falls and rises again, so a position
        // on it is not unique.
        store("fallBins", {4000, 3000, 2000, 1000});
        store("bumpBins", {1000, 3000, 2000, 4000});
        // The curves share these values: 5 belongs to the first breakpoint, 20 to the last.
        store("curveVals", {5, 10, 15, 20});
    }
    void cleanup() { fixture.reset(); }

    void noProject()
    {
        // The controller outlives the project, so its queries have to answer with an empty list or
        // a null value here.
        app().closeProject();
        QCOMPARE(app().widgetListSources(true), QVariantList());
        QCOMPARE(app().widgetListSources(false), QVariantList());
        QVERIFY(app().widgetListValue(lookup(QStringLiteral("table:boostTbl"), QStringLiteral("1500"))).isNull());
    }

    void scalarCatalogue()
    {
        const QVariantList rows = app().widgetListSources(true);
        QStringList keys;
        for (const QVariant &row : rows)
            keys << row.toMap().value(QStringLiteral("key")).toString();
        // Compared as sets, because this test is about which keys are offered; the order is
        // checked in channelCatalogue().
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 QSet<QString>({"xInput", "yInput", "idleTarget", "launchMode", "tuneLabel"}));
        const QVariantMap idle = rowWithKey(rows, QStringLiteral("idleTarget"));
        QCOMPARE(idle.value(QStringLiteral("displayName")).toString(), QStringLiteral("Idle speed"));
        QCOMPARE(idle.value(QStringLiteral("kind")).toString(), QStringLiteral("Scalar"));
        QCOMPARE(idle.value(QStringLiteral("units")).toString(), QStringLiteral("rpm"));
        QCOMPARE(idle.value(QStringLiteral("isBitfield")).toBool(), false);
        const QVariantMap launch = rowWithKey(rows, QStringLiteral("launchMode"));
        QCOMPARE(launch.value(QStringLiteral("kind")).toString(), QStringLiteral("Bitfield"));
        QCOMPARE(launch.value(QStringLiteral("isBitfield")).toBool(), true);
        const QVariantMap label = rowWithKey(rows, QStringLiteral("tuneLabel"));
        QCOMPARE(label.value(QStringLiteral("kind")).toString(), QStringLiteral("String"));
        QCOMPARE(label.value(QStringLiteral("isBitfield")).toBool(), false);
        // The key has to be absent, not merely empty.
        QVERIFY(!label.contains(QStringLiteral("tableOrCurveId")));
    }

    void channelCatalogue()
    {
        const QVariantList rows = app().widgetListSources(false);
        QStringList names;
        for (const QVariant &row : rows)
            names << row.toMap().value(QStringLiteral("displayName")).toString();
        // Kinds are not grouped; the "Boost" channel and the "Boost" table
        // compare equal and keep build order (channels first).
        QCOMPARE(names, QStringList({"Boost", "Boost", "Bump", "Double RPM", "Engine speed", "Fall", "Gauge fed",
                                     "No input", "Rise", "Short", "Time", "Without Y"}));
        // Both rows are called "Boost", so their keys are what shows that the channel stayed ahead
        // of the table.
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("key")).toString(), QStringLiteral("channel:map"));
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("key")).toString(), QStringLiteral("table:boostTbl"));

        const QVariantMap rpm = rowWithKey(rows, QStringLiteral("channel:rpm"));
        QCOMPARE(rpm.value(QStringLiteral("kind")).toString(), QStringLiteral("Channel"));
        QCOMPARE(rpm.value(QStringLiteral("channelName")).toString(), QStringLiteral("rpm"));
        QCOMPARE(rpm.value(QStringLiteral("fieldName")).toString(), QStringLiteral("rpm"));
        QVERIFY(!rpm.contains(QStringLiteral("tableOrCurveId")));
        // A channel without warning limits gets the widest range of a double, which no finite
        // value leaves. lowest() is the most negative double; min() would be the smallest positive
        // one.
        QCOMPARE(rpm.value(QStringLiteral("warningLow")).toDouble(), std::numeric_limits<double>::lowest());
        QCOMPARE(rpm.value(QStringLiteral("warningHigh")).toDouble(), std::numeric_limits<double>::max());

        const QVariantMap table = rowWithKey(rows, QStringLiteral("table:boostTbl"));
        QCOMPARE(table.value(QStringLiteral("tableOrCurveId")).toString(), QStringLiteral("table:boostTbl"));
        QCOMPARE(table.value(QStringLiteral("kind")).toString(), QStringLiteral("Table"));
        // The row of a table carries the table's X input as its channel.
        QCOMPARE(table.value(QStringLiteral("channelName")).toString(), QStringLiteral("xInput"));
        QCOMPARE(table.value(QStringLiteral("units")).toString(), QStringLiteral("%"));
        QCOMPARE(table.value(QStringLiteral("decimalPlaces")).toInt(), 1);
        QCOMPARE(table.value(QStringLiteral("digits")).toInt(), 1);

        // This curve takes its input from a gauge, and the catalogue already reports the channel
        // found that way.
        QCOMPARE(rowWithKey(rows, QStringLiteral("curve:gaugeCurve")).value(QStringLiteral("channelName")).toString(),
                 QStringLiteral("xInput"));
        QCOMPARE(rowWithKey(rows, QStringLiteral("curve:noInputCurve")).value(QStringLiteral("channelName")).toString(),
                 QString());
        QCOMPARE(rowWithKey(rows, QStringLiteral("curve:riseCurve")).value(QStringLiteral("decimalPlaces")).toInt(), 2);
    }

    void lookupValues_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QVariant>("expected");
        const QVariant null;
        // 1500 lies halfway between 1000 and 2000, so the result is halfway between 5 and 10.
        // Outside the axis the end values 5 and 20 are held, not extrapolated.
        QTest::newRow("curve between breakpoints") << "curve:riseCurve" << "" << 1500.0 << 0.0 << QVariant(7.5);
        QTest::newRow("curve below the first") << "curve:riseCurve" << "" << -500.0 << 0.0 << QVariant(5.0);
        QTest::newRow("curve above the last") << "curve:riseCurve" << "" << 9000.0 << 0.0 << QVariant(20.0);
        // The axis starts 4000, 3000 with the values 5 and 10, so 3500 gives 7.5.
        QTest::newRow("falling axis") << "curve:fallCurve" << "" << 3500.0 << 0.0 << QVariant(7.5);
        QTest::newRow("rises then falls") << "curve:bumpCurve" << "" << 1500.0 << 0.0 << null;
        QTest::newRow("value list one short") << "curve:shortCurve" << "" << 1500.0 << 0.0 << null;
        QTest::newRow("input from the gauge") << "curve:gaugeCurve" << "" << 2000.0 << 0.0 << QVariant(10.0);
        QTest::newRow("no input at all") << "curve:noInputCurve" << "" << 2000.0 << 0.0 << null;
        // The row's own channel supplies the input that the curve lacks, and 2000 hits the second
        // breakpoint exactly.
        QTest::newRow("row's own input, blanks trimmed") << "curve:noInputCurve" << " xInput " << 2000.0 << 0.0 << QVariant(10.0);
        // At X = 1500 the row for Y = 20 gives 15 and the row for Y = 40 gives 55; Y = 30 is
        // midway, so 35.
        QTest::newRow("table at both inputs") << "table:boostTbl" << "" << 1500.0 << 30.0 << QVariant(35.0);
        // X is held at 4000 and Y at 20, which selects the last value of the first row, 40.
        QTest::newRow("table clamped") << "table:boostTbl" << "" << 30000.0 << -50.0 << QVariant(40.0);
        // An id without a prefix is looked up as a table. "Table:" is not recognised as a prefix,
        // so the next row finds nothing.
        QTest::newRow("table without prefix") << "boostTbl" << "" << 1000.0 << 20.0 << QVariant(10.0);
        QTest::newRow("capital prefix is no prefix") << "Table:boostTbl" << "" << 1000.0 << 20.0 << null;
        QTest::newRow("unknown id") << "curve:nothing" << "" << 1000.0 << 20.0 << null;
        QTest::newRow("table without Y input") << "table:withoutYTbl" << "" << 1000.0 << 20.0 << null;
    }
    void lookupValues()
    {
        QFETCH(QString, id);
        QFETCH(QString, channel);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QVariant, expected);
        store("xInput", {x});
        store("yInput", {y});
        const QVariant value = app().widgetListValue(lookup(id, channel), 1);
        QCOMPARE(value.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(value.toDouble(), expected.toDouble());
        // The same row asked with another second argument has to give the same answer, null
        // included.
        QCOMPARE(app().widgetListValue(lookup(id, channel), 2), value);
    }

    void nonFiniteAxisOrInput()
    {
        store("xInput", {1500});
        // The square root of -1 is not a number and has no place on the axis, so the row has no
        // value instead of one held at an end.
        QVariantMap row = lookup(QStringLiteral("curve:riseCurve"), QStringLiteral("sqrt(0 - 1)"));
        QVERIFY(app().widgetListValue(row).isNull());
        // The same curve with a usable input gives 7.5, so the null above came from the input
        // alone.
        row = lookup(QStringLiteral("curve:riseCurve"), QStringLiteral("xInput"));
        QCOMPARE(app().widgetListValue(row).toDouble(), 7.5);
    }

    void expressionRows()
    {
        store("xInput", {1200});
        // Without a table or curve id the channel text itself is evaluated as an expression: 1200
        // / 2 = 600.
        QVariantMap row{{QStringLiteral("channelName"), QStringLiteral("xInput / 2")}};
        QCOMPARE(app().widgetListValue(row).toDouble(), 600.0);
        // insert replaces the expression; 1200 - 5000 is negative, so its root is not a number and
        // the row reports null.
        row.insert(QStringLiteral("channelName"), QStringLiteral("sqrt(xInput - 5000)"));
        QVERIFY(app().widgetListValue(row).isNull());
    }
};

QTEST_MAIN(TestWidgetList)
#include "tst_widgetlist.moc"
