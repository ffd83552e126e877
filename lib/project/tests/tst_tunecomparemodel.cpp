/*
 * Checks how two tunes are turned into a list of differences grouped by menu item, using a project
 * built once from a fixture ini file. The tests copy the shared base tune, write chosen fields
 * straight into the copies, and pass both sides to compare(). They then read back the summary
 * counts, the menu entries and the rows or grids that item() returns as variant maps for a target
 * name. The base tune and the project manager are shared by the tests, so edits go to copies and
 * the base stays as loaded.
 */
#include "project/ProjectManager.h"
#include "project/TuneCompareModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::project;

namespace {

// Writes the values into the tune without checking their count against the field's shape, which
// lets gridShapes build short and empty arrays. QVERIFY2 returns from this helper only: an unknown
// name is recorded as a failure, the tune stays unchanged, and the calling test carries on.
void setArray(vl::tune::Tune &tune, const QString &name, const QList<double> &values)
{
    vl::tune::TuneValue *value = tune.fields.find(name);
    QVERIFY2(value, qPrintable(name));
    value->arrayValues = values;
}

// Scalar counterpart of setArray, with the same behaviour for an unknown name. The number is
// stored as given, so a test sees exactly the value it wrote.
void setScalar(vl::tune::Tune &tune, const QString &name, double number)
{
    vl::tune::TuneValue *value = tune.fields.find(name);
    QVERIFY2(value, qPrintable(name));
    value->scalarValue = number;
}

// Unpacks a variant list so it can be compared with plain numbers. An element that can't be
// converted becomes 0 and isn't dropped, so the size of the result still equals the size of the
// list.
QList<double> doubles(const QVariant &list)
{
    QList<double> result;
    for (const QVariant &element : list.toList())
        result.append(element.toDouble());
    return result;
}

QList<double> filled(int count, double value)
{
    // The parentheses matter: braces would pick the initializer list constructor and give two
    // elements, the count and the value. A count of 0 gives an empty list, which gridShapes uses
    // for a side without values.
    return QList<double>(count, value);
}

} // namespace

// Qt Test runs the private slots as tests, feeding a slot from the function of the same name
// ending in _data where there is one. Members are destroyed in reverse order, so the manager goes
// before the temporary folder that holds its project.
class TuneCompareModelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    ProjectManager manager;
    // Reference side for the comparisons. Tests take it by copy; editing it in place would leak
    // changes into the tests that run later.
    vl::tune::Tune base;

private slots:
    // Qt Test calls this once before the first test. The fixed clock is set before createProject
    // so that any time the manager takes from it while creating the project is the same on each
    // run. The base tune is copied afterwards because it exists only once the project does.
    void initTestCase()
    {
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("Compare", VL_FIXTURE_DIR "/compare-menus.ini", dir.path(), IniSettings());
        base = *manager.tune;
    }

    void emptyBeforeFirstComparison()
    {
        // A model that has compared nothing must answer queries with empty results, including
        // item() for a real target and for the special "__outside__" target. The last check reads
        // "ready" through the meta-object, the route QML bindings use, in addition to the getter.
        TuneCompareModel model(&manager, nullptr);
        QVERIFY(!model.ready());
        QCOMPARE(model.fieldCount(), 0);
        QCOMPARE(model.arrayCount(), 0);
        QCOMPARE(model.itemCount(), 0);
        QCOMPARE(model.outsideCount(), 0);
        QVERIFY(model.menus().isEmpty());
        QVERIFY(model.changedFields().isEmpty());
        QVERIFY(model.item("engine").isEmpty());
        QVERIFY(model.item("__outside__").isEmpty());
        QCOMPARE(model.property("ready").toBool(), false);
    }

    void summaryAndMenus()
    {
        // Three fields change: two scalars and one array, so fieldCount is 3 and arrayCount 1.
        // "trim" is the one that no menu reaches, so outsideCount is 1 and it adds no entry to the
        // menu group.
        vl::tune::Tune b = base;
        setScalar(b, "reqFuel", 12.5);
        setScalar(b, "trim", 7);
        setArray(b, "veTable", filled(16, 80));
        TuneCompareModel model(&manager, nullptr);
        QSignalSpy spy(&model, &TuneCompareModel::changed);
        model.compare(base, b, "Project", "ECU");
        // One compare() must give exactly one signal, however many fields differ, so listeners
        // refresh once with the result complete.
        QCOMPARE(spy.count(), 1);
        QVERIFY(model.ready());
        QCOMPARE(model.aLabel(), QString("Project"));
        QCOMPARE(model.bLabel(), QString("ECU"));
        QCOMPARE(model.changedFields(), QStringList({"reqFuel", "trim", "veTable"}));
        QCOMPARE(model.fieldCount(), 3);
        QCOMPARE(model.arrayCount(), 1);
        QCOMPARE(model.outsideCount(), 1);
        QCOMPARE(model.property("itemCount").toInt(), model.itemCount());

        const QVariantList menus = model.menus();
        QCOMPARE(menus.size(), 1);
        const QVariantMap group = menus.first().toMap();
        const QVariantList items = group.value("items").toList();
        // Only the two menu entries holding a change are listed: "engine" for reqFuel and "veTbl"
        // for veTable. item("second") also has a row for reqFuel, as anotherDialogGivesItsOwnLabel
        // shows, yet it isn't an entry here.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap().value("target").toString(), QString("engine"));
        QCOMPARE(items.at(0).toMap().value("kind").toString(), QString("dialog"));
        QCOMPARE(items.at(0).toMap().value("changes").toInt(), 1);
        QCOMPARE(items.at(1).toMap().value("target").toString(), QString("veTbl"));
        QCOMPARE(items.at(1).toMap().value("kind").toString(), QString("table"));
        // Only the end of the title is compared, so the menu may put other text in front of it.
        QVERIFY(items.at(1).toMap().value("title").toString().endsWith("VE Table"));
    }

    void clearAndNoProjectKeepCaptions()
    {
        vl::tune::Tune b = base;
        setScalar(b, "reqFuel", 3);
        TuneCompareModel model(&manager, nullptr);
        QSignalSpy spy(&model, &TuneCompareModel::changed);
        model.compare(base, b, "A side", "B side");
        model.clear();
        // The count is 2 because compare() and clear() each signal once. Clearing drops the
        // results but keeps the two captions from the last comparison.
        QCOMPARE(spy.count(), 2);
        QVERIFY(!model.ready());
        QCOMPARE(model.fieldCount(), 0);
        QVERIFY(model.item("engine").isEmpty());
        QCOMPARE(model.aLabel(), QString("A side"));
        QCOMPARE(model.bLabel(), QString("B side"));

        // Without an open project there is nothing to describe the fields with. compare() still
        // signals once, but the model stays not ready and doesn't take the new captions: aLabel
        // remains empty and doesn't become "X".
        ProjectManager closed;
        TuneCompareModel orphan(&closed, nullptr);
        QSignalSpy orphanSpy(&orphan, &TuneCompareModel::changed);
        orphan.compare(base, b, "X", "Y");
        QCOMPARE(orphanSpy.count(), 1);
        QVERIFY(!orphan.ready());
        QCOMPARE(orphan.aLabel(), QString());
        QVERIFY(orphan.item("engine").isEmpty());
    }

    void dialogRowsTakeFirstLabelReached()
    {
        // All three changes are reached through the "engine" dialog: two scalars that become
        // parameter rows and one array that becomes a grid.
        vl::tune::Tune b = base;
        setScalar(b, "reqFuel", 12.5);
        setScalar(b, "limit", 6000);
        setArray(b, "loose", filled(8, 9));
        TuneCompareModel model(&manager, nullptr);
        model.compare(base, b, "A", "B");
        const QVariantMap detail = model.item("engine");
        QCOMPARE(detail.value("title").toString(), QString("Engine Setup"));
        const QVariantList rows = detail.value("parameters").toList();
        QCOMPARE(rows.size(), 2);
        const QVariantMap fuel = rows.at(0).toMap();
        QCOMPARE(fuel.value("field").toString(), QString("reqFuel"));
        QCOMPARE(fuel.value("label").toString(), QString("Required fuel"));
        QCOMPARE(fuel.value("section").toString(), QString("Engine Setup"));
        QCOMPARE(fuel.value("numeric").toBool(), true);
        QCOMPARE(fuel.value("b").toDouble(), 12.5);
        QCOMPARE(fuel.value("units").toString(), QString("ms"));
        // One digit goes with a step of 0.1, the smallest change that is visible at that
        // precision.
        QCOMPARE(fuel.value("digits").toInt(), 1);
        QCOMPARE(fuel.value("step").toDouble(), 0.1);
        // Pins the number of keys in a row, so adding or removing one fails here until the count
        // is updated. The grid's size check of 26 further down does the same for grids.
        QCOMPARE(fuel.size(), 12);
        // The embedded panel stands before the second "limit" item.
        const QVariantMap limit = rows.at(1).toMap();
        QCOMPARE(limit.value("label").toString(), QString("Rev limit"));
        QCOMPARE(limit.value("section").toString(), QString("Extras"));

        const QVariantList grids = detail.value("grids").toList();
        QCOMPARE(grids.size(), 1);
        const QVariantMap loose = grids.first().toMap();
        // This array belongs to no table or curve, so it is shown as a plain "array" titled by its
        // field name, in a single row: 8 values give 8 columns by 1 row. It has no axes, hence
        // axesDiffer is false and the axes list is empty.
        QCOMPARE(loose.value("kind").toString(), QString("array"));
        QCOMPARE(loose.value("title").toString(), QString("loose"));
        QCOMPARE(loose.value("cols").toInt(), 8);
        QCOMPARE(loose.value("rows").toInt(), 1);
        QCOMPARE(loose.value("changedCells").toInt(), 8);
        QCOMPARE(loose.value("axesDiffer").toBool(), false);
        QCOMPARE(loose.value("changed").toList(), QVariantList(8, true));
        QVERIFY(loose.contains("step"));
        QCOMPARE(loose.value("axes").toList(), QVariantList());
        QCOMPARE(loose.size(), 26);
    }

    void tableWithChangedAxisIsOneGrid()
    {
        // Both the values and the x axis of the same table change. They must come out as one grid
        // whose "fields" names the values first and then the axis, not as two separate grids.
        vl::tune::Tune b = base;
        setArray(b, "veTable", filled(16, 80));
        setArray(b, "rpmBins", {1000, 2000, 3000, 4000});
        TuneCompareModel model(&manager, nullptr);
        model.compare(base, b, "A", "B");
        const QVariantMap detail = model.item("veTbl");
        QCOMPARE(detail.value("title").toString(), QString("VE Table"));
        QVERIFY(detail.value("parameters").toList().isEmpty());
        const QVariantList grids = detail.value("grids").toList();
        QCOMPARE(grids.size(), 1);
        const QVariantMap grid = grids.first().toMap();
        QCOMPARE(grid.value("kind").toString(), QString("table"));
        QCOMPARE(grid.value("field").toString(), QString("veTable"));
        QCOMPARE(grid.value("fields").toStringList(), QStringList({"veTable", "rpmBins"}));
        QCOMPARE(grid.value("axesDiffer").toBool(), true);
        QCOMPARE(grid.value("cols").toInt(), 4);
        QCOMPARE(grid.value("rows").toInt(), 4);
        QCOMPARE(grid.value("xLabel").toString(), QString("RPM"));
        QCOMPARE(grid.value("yLabel").toString(), QString("MAP"));
        QCOMPARE(grid.value("units").toString(), QString("%"));
        // Only value cells are counted: the 4 x 4 table gives 16, and the changed RPM bins don't
        // raise it to 20.
        QCOMPARE(grid.value("changedCells").toInt(), 16);
        QCOMPARE(doubles(grid.value("xB")), QList<double>({1000, 2000, 3000, 4000}));
        // The y axis is supplied even though it is equal on both sides, so the grid can be drawn
        // with full headings.
        QCOMPARE(doubles(grid.value("yA")).size(), 4);
        QCOMPARE(grid.value("sameShape").toBool(), true);
    }

    // The cells and values A's record names as the user's own changes are
    // marked; the others that differ are not.
    void theUsersChoicesAreMarked()
    {
        vl::tune::Tune a = base;
        vl::tune::Tune b = base;
        setArray(b, "veTable", filled(16, 80));
        setScalar(b, "reqFuel", 12.5);
        // The numbers are cell indexes into the flat array, so cells 1 and 6 of the 16 are
        // recorded as chosen. A scalar has a single cell, index 0.
        a.chosen.giveBack(QStringLiteral("veTable"), {1, 6});
        a.chosen.giveBack(QStringLiteral("reqFuel"), {0});
        TuneCompareModel model(&manager, nullptr);
        model.compare(a, b, "Project", "ECU");
        const QVariantMap grid = model.item("veTbl").value("grids").toList().first().toMap();
        QVariantList expected(16, false);
        expected[1] = true;
        expected[6] = true;
        QCOMPARE(grid.value("chosen").toList(), expected);
        const QVariantList parameters = model.item("engine").value("parameters").toList();
        QCOMPARE(parameters.size(), 1);
        QCOMPARE(parameters.first().toMap().value("chosen").toBool(), true);

        // The same model is used again with a side A that has no record. The grid's "chosen" list
        // is then empty, not sixteen false values, while a parameter row reports plain false. The
        // marks from the first comparison must not survive.
        model.compare(base, b, "Project", "ECU");
        QVERIFY(model.item("veTbl").value("grids").toList().first().toMap().value("chosen").toList().isEmpty());
        QCOMPARE(model.item("engine").value("parameters").toList().first().toMap().value("chosen").toBool(), false);
    }

    // A cell the record names that the other side holds too is no change
    // to mark: only a cell that differs is marked, counted or not.
    void aChoiceTheOtherSideHoldsIsNotMarked()
    {
        vl::tune::Tune a = base;
        vl::tune::Tune b = base;
        QList<double> cells = a.fields.find(QStringLiteral("veTable"))->arrayValues.value();
        cells[3] += 7; // another tool's, unchosen
        setArray(b, "veTable", cells);
        // The record names cells 1 and 3, but side B differs only in cell 3. The mark is the
        // overlap of the two sets, {1, 3} and {3}, so just cell 3 is expected, in "chosen" and
        // "changed" alike.
        a.chosen.giveBack(QStringLiteral("veTable"), {1, 3});
        TuneCompareModel model(&manager, nullptr);
        model.compare(a, b, "Project", "ECU");
        const QVariantMap grid = model.item("veTbl").value("grids").toList().first().toMap();
        QVariantList expected(16, false);
        expected[3] = true;
        QCOMPARE(grid.value("changed").toList(), expected);
        QCOMPARE(grid.value("chosen").toList(), expected);
        QCOMPARE(grid.value("changedCells").toInt(), 1);
    }

    // A table's box writes its changed axes too: each is listed under the
    // grid with both sides' numbers and the other tables that show it.
    void changedAxesAreListed_data()
    {
        // An empty list means that axis is left as it is in the base tune. A filled "rpm" column
        // also makes the test change the table's values, so the two always go together in these
        // rows.
        QTest::addColumn<QList<double>>("rpm");
        QTest::addColumn<QList<double>>("map");
        QTest::addColumn<QStringList>("axes");
        QTest::addColumn<QStringList>("fields");
        const QList<double> rpm{1000, 2000, 3000, 4000};
        const QList<double> map{30, 60, 90, 120};
        QTest::newRow("the RPM axis alone") << rpm << QList<double>() << QStringList{"rpmBins"}
                                            << QStringList{"veTable", "rpmBins"};
        QTest::newRow("both axes, the load axis shared")
            << rpm << map << QStringList{"rpmBins", "mapBins"} << QStringList{"veTable", "rpmBins", "mapBins"};
        // With "rpm" empty, neither veTable nor rpmBins is written. The table still gets a grid
        // because its load axis differs, but "fields" lists mapBins alone, as the values are
        // equal.
        QTest::newRow("an axis without the values") << QList<double>() << map << QStringList{"mapBins"}
                                                      << QStringList{"mapBins"};
    }

    void changedAxesAreListed()
    {
        QFETCH(QList<double>, rpm);
        QFETCH(QList<double>, map);
        QFETCH(QStringList, axes);
        vl::tune::Tune b = base;
        if (!rpm.isEmpty())
            setArray(b, "veTable", filled(16, 80));
        if (!rpm.isEmpty())
            setArray(b, "rpmBins", rpm);
        if (!map.isEmpty())
            setArray(b, "mapBins", map);
        TuneCompareModel model(&manager, nullptr);
        model.compare(base, b, "A", "B");
        const QVariantList grids = model.item("veTbl").value("grids").toList();
        QCOMPARE(grids.size(), 1);
        const QVariantMap grid = grids.first().toMap();
        // QTEST compares with the data column of that name, which also fixes the order: values
        // first, then the x axis, then the y axis.
        QTEST(grid.value("fields").toStringList(), "fields");
        const QVariantList listed = grid.value("axes").toList();
        QStringList names;
        for (const QVariant &entry : listed)
            names.append(entry.toMap().value("field").toString());
        QCOMPARE(names, axes);
        // The expected values are picked by field name, so the same loop serves rows with one or
        // two axes. Side "a" must hold the base tune's numbers and side "b" the ones written
        // above.
        for (const QVariant &entry : listed) {
            const QVariantMap axis = entry.toMap();
            const bool isRpm = axis.value("field").toString() == QLatin1String("rpmBins");
            QCOMPARE(axis.value("axis").toString(), QString(isRpm ? "x" : "y"));
            QCOMPARE(axis.value("label").toString(), QString(isRpm ? "RPM" : "MAP"));
            QCOMPARE(axis.value("units").toString(), QString(isRpm ? "rpm" : "kPa"));
            QCOMPARE(doubles(axis.value("a")), *base.fields.find(axis.value("field").toString())->arrayValues);
            QCOMPARE(doubles(axis.value("b")), isRpm ? rpm : map);
            QCOMPARE(axis.value("changed").toList(), QVariantList(4, true));
            // The RPM bins are used by no other table, so their list is empty. The load bins also
            // serve "AFR Table", which a reader must know about because writing the axis changes
            // that table too.
            QCOMPARE(axis.value("sharedWith").toStringList(), isRpm ? QStringList() : QStringList{"AFR Table"});
        }
        // The other table lists the same axis as shared with this one.
        if (!map.isEmpty()) {
            // Sharing works in both directions. The second table gets a grid although none of its
            // own values changed, and it names "VE Table" as the other user of the axis.
            const QVariantList other = model.item("afrTbl").value("grids").toList();
            QCOMPARE(other.size(), 1);
            const QVariantMap afr = other.first().toMap();
            QCOMPARE(afr.value("fields").toStringList(), QStringList{"mapBins"});
            const QVariantList afrAxes = afr.value("axes").toList();
            QCOMPARE(afrAxes.size(), 1);
            QCOMPARE(afrAxes.first().toMap().value("sharedWith").toStringList(), QStringList{"VE Table"});
        }
    }

    void curveToleranceFollowsDigits()
    {
        vl::tune::Tune a = base;
        vl::tune::Tune b = base;
        // The three cell pairs are 0 against 0.005, 0 against 0.006 and 0 against 0. Just one is
        // expected to count as changed, so a gap of exactly 0.005 isn't enough here.
        setArray(a, "wueRates", {0, 0, 0});
        setArray(b, "wueRates", {0.005, 0.006, 0});
        setArray(a, "wueRates2", {1, 1, 1});
        setArray(b, "wueRates2", {2, 2, 2});
        TuneCompareModel model(&manager, nullptr);
        model.compare(a, b, "A", "B");
        const QVariantMap detail = model.item("wue");
        QCOMPARE(detail.value("title").toString(), QString("Warmup Enrichment"));
        const QVariantList grids = detail.value("grids").toList();
        // Both wueRates and wueRates2 differ, yet this curve yields a single grid, and its field
        // is wueRates.
        QCOMPARE(grids.size(), 1);
        const QVariantMap grid = grids.first().toMap();
        QCOMPARE(grid.value("kind").toString(), QString("curve"));
        QCOMPARE(grid.value("field").toString(), QString("wueRates"));
        QCOMPARE(grid.value("digits").toInt(), 2);
        // Half of the last shown digit: two digits mean steps of 0.01, and half of that is 0.005.
        QCOMPARE(grid.value("tolerance").toDouble(), 0.005);
        QCOMPARE(grid.value("changedCells").toInt(), 1);
        QCOMPARE(grid.value("xLabel").toString(), QString("Coolant"));
        QCOMPARE(grid.value("yLabel").toString(), QString("WUE"));
        // A curve has one axis of bins, so the y side is an empty list with 0 digits, while yLabel
        // still carries the caption of the plotted values.
        QVERIFY(grid.value("yA").toList().isEmpty());
        QCOMPARE(grid.value("yDigits").toInt(), 0);
    }

    // A cell is changed exactly when its bytes are: one step finer than the
    // digits shows, a number that stores the same byte does not.
    void cellsChangeByBytes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<double>>("a");
        QTest::addColumn<QList<double>>("b");
        QTest::addColumn<QVariantList>("changed");
        // 64 steps are about 0.4354, only 0.0046 from 0.44 and so below 0.005. But 0.44 divided by
        // the step is about 64.68, which rounds to 65, so the stored numbers are 64 and 65 and the
        // cell counts as changed.
        const double step = 0.0068027211;
        QTest::newRow("one step within half the last digit")
            << "lambdaCells" << QList<double>{64 * step, 0.5, 0.5, 0.5} << QList<double>{0.44, 0.5, 0.5, 0.5}
            << QVariantList{true, false, false, false};
        QVariantList firstOnly(16, false);
        firstOnly[0] = true;
        // 80.4 and 80 store the same byte, so fifteen cells count as equal although their numbers
        // differ. Cell 0 holds 81 and is the only one expected to be marked.
        QList<double> sameBytes(16, 80.4);
        sameBytes[0] = 81;
        QTest::newRow("numbers of the same byte") << "veTable" << filled(16, 80) << sameBytes << firstOnly;
    }

    void cellsChangeByBytes()
    {
        QFETCH(QString, field);
        QFETCH(QList<double>, a);
        QFETCH(QList<double>, b);
        QFETCH(QVariantList, changed);
        vl::tune::Tune first = base;
        vl::tune::Tune second = base;
        setArray(first, field, a);
        setArray(second, field, b);
        TuneCompareModel model(&manager, nullptr);
        model.compare(first, second, "A", "B");
        // The field as a whole must be listed as changed before its single cells are looked at,
        // since one differing cell is enough.
        QVERIFY(model.changedFields().contains(field));
        QVariantMap grid;
        // The data rows name fields that are shown in different places, so both targets are
        // searched and the grid is picked by its field name. A target without that field adds
        // nothing, and the check after the loop fails if neither has it.
        for (const QString target : {"__outside__", "veTbl"}) {
            for (const QVariant &entry : model.item(target).value("grids").toList()) {
                if (entry.toMap().value("field").toString() == field)
                    grid = entry.toMap();
            }
        }
        QVERIFY(!grid.isEmpty());
        QCOMPARE(grid.value("changed").toList(), changed);
        // The expected count is derived from the expected flags, so the number and the marks can't
        // drift apart.
        QCOMPARE(grid.value("changedCells").toInt(), int(std::count(changed.begin(), changed.end(), true)));
    }

    void gridShapes_data()
    {
        QTest::addColumn<int>("aCount");
        QTest::addColumn<int>("bCount");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("sameShape");
        QTest::addColumn<int>("changedCells");
        // The full 256 values give the table's 16 x 16 shape.
        QTest::newRow("full shape") << 256 << 256 << 16 << 16 << true << 256;
        // Twelve values are too few for that shape, so they are laid out as one row of 12. Both
        // sides are equally long, so the cells can still be compared.
        QTest::newRow("short values") << 12 << 12 << 12 << 1 << true << 12;
        // With different lengths no cell is matched to another, so sameShape is false and the
        // count is 0 even though the field differs. The width follows side A, 16 here.
        QTest::newRow("lengths differ") << 16 << 12 << 16 << 1 << false << 0;
        // Side A sets the width even when it is empty: 0 columns, still with 1 row, and not the 16
        // of side B.
        QTest::newRow("no values on side A") << 0 << 16 << 0 << 1 << false << 0;
    }

    void gridShapes()
    {
        QFETCH(int, aCount);
        QFETCH(int, bCount);
        vl::tune::Tune a = base;
        vl::tune::Tune b = base;
        // Side A is all 1 and side B all 2, so each cell that can be compared differs. The change
        // count therefore equals the cell count when the lengths agree, and a grid is still
        // returned when they don't.
        setArray(a, "big", filled(aCount, 1));
        setArray(b, "big", filled(bCount, 2));
        TuneCompareModel model(&manager, nullptr);
        model.compare(a, b, "A", "B");
        const QVariantList grids = model.item("bigTbl").value("grids").toList();
        QCOMPARE(grids.size(), 1);
        const QVariantMap grid = grids.first().toMap();
        QTEST(grid.value("cols").toInt(), "cols");
        QTEST(grid.value("rows").toInt(), "rows");
        QTEST(grid.value("sameShape").toBool(), "sameShape");
        QTEST(grid.value("changedCells").toInt(), "changedCells");
    }

    void outsideTheMenus()
    {
        // One scalar and one array that no menu reaches, so the special target must return both a
        // parameter row and a grid. The row's section is empty, as there is no dialog to take a
        // heading from.
        vl::tune::Tune b = base;
        setScalar(b, "trim", -5);
        setArray(b, "hidden", {1, 2, 3, 4});
        TuneCompareModel model(&manager, nullptr);
        model.compare(base, b, "A", "B");
        QCOMPARE(model.outsideCount(), 2);
        const QVariantMap detail = model.item("__outside__");
        QCOMPARE(detail.value("title").toString(), QString("Settings outside the menus"));
        const QVariantList rows = detail.value("parameters").toList();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toMap().value("label").toString(), QString("trim"));
        QCOMPARE(rows.first().toMap().value("section").toString(), QString());
        const QVariantList grids = detail.value("grids").toList();
        QCOMPARE(grids.size(), 1);
        // Being off the menus doesn't reduce this array to a plain list: it keeps its table kind,
        // its title and its 2 columns for 4 values.
        QCOMPARE(grids.first().toMap().value("kind").toString(), QString("table"));
        QCOMPARE(grids.first().toMap().value("title").toString(), QString("Hidden"));
        QCOMPARE(grids.first().toMap().value("cols").toInt(), 2);

        // An unknown target borrows the title of the outside group but not its content, so the row
        // for "trim" doesn't show up under it.
        const QVariantMap unknown = model.item("noSuchTarget");
        QCOMPARE(unknown.value("title").toString(), QString("Settings outside the menus"));
        QVERIFY(unknown.value("parameters").toList().isEmpty());
        // The title falls back in steps: a target with no label anywhere is titled by its own
        // name, while a dialog without a title takes the one from its menu entry.
        QCOMPARE(model.item("unlabelled").value("title").toString(), QString("unlabelled"));
        QCOMPARE(model.item("untitled").value("title").toString(), QString("Menu Title"));
    }

    // A setting outside the menus reads by the title the program shows it
    // by elsewhere (an off-menu dialog's label, a built-in screen's title),
    // its name only where nothing titles it.
    void outsideTheMenusByTitle()
    {
        // A separate project is needed because a different ini file is loaded. The folder is
        // declared before the manager so that it is removed after the manager is gone.
        QTemporaryDir folder;
        ProjectManager outside;
        outside.clock = manager.clock;
        outside.createProject("Outside", VL_FIXTURE_DIR "/compare-outside.ini", folder.path(), IniSettings());
        // Stops the test here if the project gave no tune, before the pointer is dereferenced on
        // the next line.
        QVERIFY(outside.tune);
        vl::tune::Tune b = *outside.tune;
        setScalar(b, "reqFuel", 12.5);
        setScalar(b, "idleTarget", 900);
        setScalar(b, "spare", 7);
        TuneCompareModel model(&outside, nullptr);
        model.compare(*outside.tune, b, "A", "B");
        QCOMPARE(model.outsideCount(), 3);
        // Keyed by field name, so the comparison doesn't depend on the order of the rows.
        QMap<QString, QString> labels;
        for (const QVariant &row : model.item("__outside__").value("parameters").toList())
            labels.insert(row.toMap().value("field").toString(), row.toMap().value("label").toString());
        QCOMPARE(labels, (QMap<QString, QString>{{"idleTarget", "Idle target"},
                                                 {"reqFuel", "Required fuel"},
                                                 {"spare", "spare"}}));
    }

    void anotherDialogGivesItsOwnLabel()
    {
        // The same changed field appears in two dialogs. Each one labels it with its own text:
        // "Fuel elsewhere" here, but "Required fuel" under "engine", so a label found for one
        // target can't be reused for another.
        vl::tune::Tune b = base;
        setScalar(b, "reqFuel", 12.5);
        TuneCompareModel model(&manager, nullptr);
        model.compare(base, b, "A", "B");
        QCOMPARE(model.item("second").value("parameters").toList().size(), 1);
        QCOMPARE(model.item("second").value("parameters").toList().first().toMap().value("label").toString(),
                 QString("Fuel elsewhere"));
    }
};

// Runs the tests with a core application only, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file, and it must come after the
// class definition.
QTEST_GUILESS_MAIN(TuneCompareModelTest)
#include "tst_tunecomparemodel.moc"
