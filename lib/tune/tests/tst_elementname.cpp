// A table's cell or a curve's point named in a sentence as the tuner reads
// it: by the title of the table or curve, the row counted from the top and
// the column from the left as the table is drawn (the user may draw high
// values on top, reverse X or swap the axes), and the numbers of the axes
// it lies at by the table's labels as they read, with their units. Where
// another side (the ECU) holds other axes, the cell is named by both.

#include "tune/ElementName.h"

#include "DefinitionBuilder.h"

#include <QTest>

#include <algorithm>

using namespace vl;

namespace {

// Builds an array value with its shape. Nothing checks that cols times rows equals the count of
// numbers, so the caller has to keep them in step; elements run row by row, with index = row *
// cols + column.
tune::TuneValue values(const QString &name, QList<double> numbers, int cols, int rows)
{
    tune::TuneValue value;
    value.name = name;
    value.arrayValues = std::move(numbers);
    value.cols = cols;
    value.rows = rows;
    return value;
}

// Sets what the tests need of an axis: its name, its length and its units. The axis numbers
// themselves come from the tune, not from the field.
ini::IniField axisField(const QString &name, const QString &units, int count)
{
    ini::IniField field;
    field.Name = name;
    field.Type = ini::IniFieldKind::Array;
    field.Shape = {count};
    field.Units = units;
    return field;
}

// A "VE Table" of 3 columns (RPM 1000, 2000, 3000) by 4 rows (load 30, 60,
// 90, 120 kPa), a "Warmup Enrichment" curve over coolant (°C) and a
// one-row "Idle Steps" table over coolant, both on one axis (cltBins); a
// "Cranking" curve over crankBins, which no table shows; wueBins is shown
// by no table or curve.
struct Fixture {
    // Both members are handed to CellNames by the tests, which keep the fixture alive in a local
    // variable while names are asked for.
    ini::IniFile definition;
    tune::Tune tune;

    // The defaults already carry two special cases: the load label ends in a colon and a blank,
    // which must not show in a name, and the RPM units repeat the label, so names read "RPM 1000"
    // and not "RPM 1000 RPM".
    Fixture(const QString &xLabel = QStringLiteral("RPM"), const QString &yLabel = QStringLiteral("Fuel Load: "),
            const QString &rpmUnits = QStringLiteral("RPM"), const QString &loadUnits = QStringLiteral("kPa"))
    {
        // Each entry is filled before the next one is inserted, so no reference into the map is
        // used after an insertion that might move its contents.
        ini::IniTable &table = definition.Tables.findOrInsert(QStringLiteral("veTable1Tbl"));
        table.Title = QStringLiteral("VE Table");
        table.ZBinVariable = QStringLiteral("veTable");
        table.XBinVariable = QStringLiteral("rpmBins");
        table.YBinVariable = QStringLiteral("loadBins");
        table.XyLabels = {xLabel, yLabel};
        // This table has no Y axis and one label, so its cells are named by a column alone. It
        // stands after the VE table, yet it is the first table that uses cltBins.
        ini::IniTable &idle = definition.Tables.findOrInsert(QStringLiteral("idleTbl"));
        idle.Title = QStringLiteral("Idle Steps");
        idle.ZBinVariable = QStringLiteral("idleSteps");
        idle.XBinVariable = QStringLiteral("cltBins");
        idle.XyLabels = {QStringLiteral("Coolant")};
        // Shares cltBins with the idle table, which makes the owner of that axis a matter of
        // choice; the menu tests depend on this overlap.
        ini::IniCurve &curve = definition.Curves.findOrInsert(QStringLiteral("wueCurve"));
        curve.Title = QStringLiteral("Warmup Enrichment");
        curve.XBinVariable = QStringLiteral("cltBins");
        curve.YBinVariable = QStringLiteral("wueRates");
        curve.ColumnLabels = {QStringLiteral("Coolant"), QStringLiteral("WUE %")};
        ini::IniCurve &cranking = definition.Curves.findOrInsert(QStringLiteral("crankCurve"));
        cranking.Title = QStringLiteral("Cranking");
        cranking.XBinVariable = QStringLiteral("crankBins");
        cranking.YBinVariable = QStringLiteral("crankRates");
        cranking.ColumnLabels = {QStringLiteral("Temperature: "), QStringLiteral("%")};
        ini::IniPage &page = definition.Pages[1];
        // loadBins must stay second, since unitsOfEachSide changes Fields[1]. The crank and wue
        // arrays get no field here and are known from the tune, and from the curves where one uses
        // them.
        page.Fields = {axisField(QStringLiteral("rpmBins"), rpmUnits, 3),
                       axisField(QStringLiteral("loadBins"), loadUnits, 4),
                       axisField(QStringLiteral("cltBins"), QStringLiteral("\u00b0C"), 4)};
        // Twelve equal numbers fill 3 columns by 4 rows. Names are built from positions and axis
        // numbers, so the cell values play no part.
        tune.fields.findOrInsert(QStringLiteral("veTable")) = values(QStringLiteral("veTable"), QList<double>(12, 50), 3, 4);
        tune.fields.findOrInsert(QStringLiteral("rpmBins")) = values(QStringLiteral("rpmBins"), {1000, 2000, 3000}, 3, 1);
        tune.fields.findOrInsert(QStringLiteral("loadBins")) = values(QStringLiteral("loadBins"), {30, 60, 90, 120}, 4, 1);
        // Four points serve both users of this axis: element 1 is 10 °C for column 2 of the idle
        // table and for point 2 of the warmup curve.
        tune.fields.findOrInsert(QStringLiteral("cltBins")) = values(QStringLiteral("cltBins"), {-10, 10, 30, 40}, 4, 1);
        tune.fields.findOrInsert(QStringLiteral("wueRates")) = values(QStringLiteral("wueRates"), {180, 150, 120, 100}, 4, 1);
        tune.fields.findOrInsert(QStringLiteral("idleSteps")) = values(QStringLiteral("idleSteps"), {40, 30, 20, 10}, 4, 1);
        tune.fields.findOrInsert(QStringLiteral("wueBins")) = values(QStringLiteral("wueBins"), {1, 2, 3, 4}, 4, 1);
        tune.fields.findOrInsert(QStringLiteral("crankBins")) = values(QStringLiteral("crankBins"), {-20, 0, 20}, 3, 1);
        tune.fields.findOrInsert(QStringLiteral("crankRates")) = values(QStringLiteral("crankRates"), {300, 200, 150}, 3, 1);
    }

    // A menu entry that opens `target` (a table, curve or dialog).
    void showInMenu(const QString &menu, const QString &target)
    {
        ini::IniMenuItem item;
        item.Label = target;
        item.Action = target;
        // A menu that exists already is extended, so entries keep the order of the calls, and the
        // menus keep the order in which they were first named. The tests of shared axes rely on
        // both orders.
        auto found = std::find_if(definition.Menus.begin(), definition.Menus.end(),
                                  [&](const ini::IniMenu &each) { return each.Name == menu; });
        if (found == definition.Menus.end()) {
            definition.Menus.push_back({menu, {}});
            // The insertion may move the list's storage and found was the old end, so the iterator
            // is taken anew and now points at the menu just added.
            found = definition.Menus.end() - 1;
        }
        found->Items.push_back(item);
    }
    // A dialog that shows `panel` (a table, curve or dialog) as a panel.
    void showAsPanel(const QString &dialog, const QString &panel)
    {
        // Calling this again for the same dialog adds another panel after the earlier ones. The
        // dialog still has to be put in a menu through showInMenu before a menu leads to it.
        ini::IniDialog &shown = definition.Dialogs.findOrInsert(dialog);
        shown.Name = dialog;
        ini::IniDialogItem item;
        item.Type = QStringLiteral("Panel");
        item.Action = panel;
        shown.Items.push_back(item);
    }
};

} // namespace

// The tests come in pairs, a _data slot that lists the rows and a slot that runs once for each
// row. Each run builds its own Fixture, so menus or units changed in one cannot reach another.
class TestElementName : public QObject
{
    Q_OBJECT

private slots:
    // Element 4 of the VE Table is its second row (load 60) and second
    // column (RPM 2000); element 3 the second row's first column.
    void cellsAsDrawn_data()
    {
        QTest::addColumn<bool>("flipXy");
        QTest::addColumn<bool>("invertX");
        QTest::addColumn<bool>("invertY");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        // Index 3 is 1 * 3 + 0, the second stored row and the first column. With no option set,
        // the drawn position is the stored one counted from 1.
        QTest::newRow("low values on top") << false << false << false << "veTable" << 3
                                           << "VE Table, row 2 from the top, column 1 at RPM 1000, Fuel Load 60 kPa";
        // Reversing Y turns stored row 1 of 4 into 4 - 1 = 3 from the top. The axis numbers stay
        // at load 60, because the cell is the same and only its place in the drawing moves.
        QTest::newRow("high values on top") << false << false << true << "veTable" << 3
                                            << "VE Table, row 3 from the top, column 1 at RPM 1000, Fuel Load 60 kPa";
        QTest::newRow("high values on top, first row") << false << false << true << "veTable" << 0
                                                       << "VE Table, row 4 from the top, column 1 at RPM 1000, Fuel Load 30 kPa";
        // Reversing X moves stored column 0 of 3 to 3 - 0 = 3, while the row is left alone.
        QTest::newRow("X reversed") << false << true << false << "veTable" << 3
                                    << "VE Table, row 2 from the top, column 3 at RPM 1000, Fuel Load 60 kPa";
        // A cell with equal row and column looks the same when swapped, so this row pins down the
        // order of the axis numbers: RPM still comes first.
        QTest::newRow("axes swapped") << true << false << false << "veTable" << 4
                                      << "VE Table, row 2 from the top, column 2 at RPM 2000, Fuel Load 60 kPa";
        // Index 11 is stored row 3, column 2. Swapped, the RPM position becomes row 3 from the top
        // and the load position becomes column 4, which a table of 3 columns could not have
        // unswapped.
        QTest::newRow("axes swapped, last column") << true << false << false << "veTable" << 11
                                                   << "VE Table, row 3 from the top, column 4 at RPM 3000, Fuel Load 120 kPa";
        // A curve's point is counted along its X axis, and high values on top does not change the
        // count.
        QTest::newRow("a curve's point") << false << false << true << "wueRates" << 3
                                         << "Warmup Enrichment, point 4 at Coolant 40 \u00b0C";
        QTest::newRow("a one-row table") << false << false << true << "idleSteps" << 1
                                         << "Idle Steps, column 2 at Coolant 10 \u00b0C";
        // Swapping turns the single row into a column, so the same element is counted from the top
        // and still has no second position.
        QTest::newRow("a one-row table drawn as a column") << true << false << false << "idleSteps" << 1
                                                           << "Idle Steps, row 2 from the top at Coolant 10 \u00b0C";
        // The fallback gives the array's own name with the index as passed, counted from 0, unlike
        // the drawn positions, which count from 1.
        QTest::newRow("an array no table shows") << false << false << true << "wueBins" << 2 << "wueBins[2]";
    }
    void cellsAsDrawn()
    {
        QFETCH(bool, flipXy);
        QFETCH(bool, invertX);
        QFETCH(bool, invertY);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(QString, name);
        const Fixture fixture;
        // The drawing options go in by position as swapped axes, reversed X, reversed Y; changing
        // their order here would mix up the rows of the data slot.
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune, {flipXy, invertX, invertY}).of(field, index), name);
    }

    // An axis's own element is named by its table's title, the axis by its
    // label and its point as the axis is drawn: across the top counted from
    // the left, down the side counted from the top, either one reversed as
    // the table is drawn reversed.
    void axesAsDrawn_data()
    {
        QTest::addColumn<bool>("flipXy");
        QTest::addColumn<bool>("invertX");
        QTest::addColumn<bool>("invertY");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("X across the top") << false << false << false << "rpmBins" << 1
                                          << "VE Table, RPM axis, point 2 from the left";
        // Reversing Y must leave an axis across the top alone; the row "Y, X reversed" checks the
        // opposite pairing.
        QTest::newRow("X across the top, high values on top") << false << false << true << "rpmBins" << 1
                                                              << "VE Table, RPM axis, point 2 from the left";
        // Element 0 of 3 is drawn last when reversed, at 3 - 0 = 3 from the left.
        QTest::newRow("X reversed") << false << true << false << "rpmBins" << 0
                                    << "VE Table, RPM axis, point 3 from the left";
        QTest::newRow("Y down the side") << false << false << false << "loadBins" << 0
                                         << "VE Table, Fuel Load axis, point 1 from the top";
        QTest::newRow("Y down the side, high values on top") << false << false << true << "loadBins" << 0
                                                             << "VE Table, Fuel Load axis, point 4 from the top";
        QTest::newRow("Y, X reversed") << false << true << false << "loadBins" << 1
                                       << "VE Table, Fuel Load axis, point 2 from the top";
        QTest::newRow("axes swapped: X down the side") << true << false << false << "rpmBins" << 0
                                                       << "VE Table, RPM axis, point 1 from the top";
        // The reversal belongs to the drawn direction and not to the variable: once RPM runs down
        // the side, high values on top reverses it, and element 0 becomes point 3 from the top.
        QTest::newRow("axes swapped, high values on top") << true << false << true << "rpmBins" << 0
                                                          << "VE Table, RPM axis, point 3 from the top";
        QTest::newRow("axes swapped: Y across the top") << true << false << false << "loadBins" << 1
                                                        << "VE Table, Fuel Load axis, point 2 from the left";
        // Here the X option reverses load, as load now runs across the top: element 0 of 4 becomes
        // point 4 from the left.
        QTest::newRow("axes swapped, Y reversed") << true << true << false << "loadBins" << 0
                                                  << "VE Table, Fuel Load axis, point 4 from the left";
        // Curves are named without "from the left" or "from the top", and the next row shows that
        // no drawing option changes their count. The label "Temperature: " loses its colon and
        // blank.
        QTest::newRow("a curve's X axis") << false << false << true << "crankBins" << 2
                                          << "Cranking, Temperature axis, point 3";
        QTest::newRow("a curve's X axis, axes swapped") << true << true << true << "crankBins" << 0
                                                        << "Cranking, Temperature axis, point 1";
        // cltBins belongs to the idle table and to the warmup curve. No menu is set up here, so
        // the table is the one that names it.
        QTest::newRow("a one-row table's axis") << false << false << false << "cltBins" << 1
                                                << "Idle Steps, Coolant axis, point 2 from the left";
        QTest::newRow("a one-row table's axis drawn down the side")
            << true << false << false << "cltBins" << 1 << "Idle Steps, Coolant axis, point 2 from the top";
        QTest::newRow("an array no table shows") << true << true << true << "wueBins" << 2 << "wueBins[2]";
        // The axis has elements 0 to 2, so index 3 lies one past the end and must give the plain
        // form instead of a point 4 that is not drawn.
        QTest::newRow("past the axis's end") << false << false << false << "rpmBins" << 3 << "rpmBins[3]";
    }
    void axesAsDrawn()
    {
        QFETCH(bool, flipXy);
        QFETCH(bool, invertX);
        QFETCH(bool, invertY);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(QString, name);
        const Fixture fixture;
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune, {flipXy, invertX, invertY}).of(field, index), name);
    }

    // An axis without a label is named X or Y, its point still as drawn.
    void axesWithoutLabels_data()
    {
        QTest::addColumn<bool>("flipXy");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("X") << false << "rpmBins" << "VE Table, X axis, point 2 from the left";
        QTest::newRow("Y") << false << "loadBins" << "VE Table, Y axis, point 2 from the top";
        // The letter follows the variable, not the direction: swapped RPM is still the X axis,
        // though it is now counted from the top.
        QTest::newRow("X, axes swapped") << true << "rpmBins" << "VE Table, X axis, point 2 from the top";
    }
    void axesWithoutLabels()
    {
        QFETCH(bool, flipXy);
        QFETCH(QString, field);
        QFETCH(QString, name);
        // A blank and a lone colon are both cut down to nothing, so they count as no label. In a
        // cell's name the same case falls back to the axis field's name instead, as
        // cellsAtTheirAxes shows.
        const Fixture fixture(QStringLiteral(" "), QStringLiteral(":"));
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune, {flipXy, false, false}).of(field, 1), name);
    }

    // An axis several tables and curves share is named by the first of
    // them the menus show, panels of a dialog followed in their order; by
    // the first table, else curve, of the definition where no menu shows
    // one. A field a table shows as its values is named as that table's
    // cell before any axis it is of another's.
    void sharedAxisByTheMenus_data()
    {
        QTest::addColumn<QStringList>("menus"); // "menu/target" or "menu/dialog>panel"
        QTest::addColumn<QString>("name");
        // The VE table comes first in the definition but does not use cltBins, so the choice falls
        // on the idle table, ahead of the curve.
        QTest::newRow("no menu: the first table") << QStringList{} << "Idle Steps, Coolant axis, point 2 from the left";
        QTest::newRow("the curve first") << QStringList{"Fuel/wueCurve", "Idle/idleTbl"}
                                         << "Warmup Enrichment, Coolant axis, point 2";
        QTest::newRow("the table first") << QStringList{"Fuel/idleTbl", "Fuel/wueCurve"}
                                         << "Idle Steps, Coolant axis, point 2 from the left";
        QTest::newRow("the table in a dialog's panel first") << QStringList{"Fuel/idle>idleTbl", "Fuel/wueCurve"}
                                                             << "Idle Steps, Coolant axis, point 2 from the left";
        // The first entry leads to a table without this axis and must be passed over. The curve is
        // then reached through its dialog before the Idle menu's table.
        QTest::newRow("the curve in a dialog's panel")
            << QStringList{"Fuel/veTable1Tbl", "Fuel/warmup>wueCurve", "Idle/idleTbl"}
            << "Warmup Enrichment, Coolant axis, point 2";
        // A curve that a menu shows goes before a table that no menu shows, although tables go
        // first when no menu decides.
        QTest::newRow("only the curve in a menu") << QStringList{"Fuel/wueCurve"}
                                                  << "Warmup Enrichment, Coolant axis, point 2";
        // The dialog's panel names nothing in the definition, so the search through the menus
        // finds no owner and the order of the definition decides.
        QTest::newRow("a menu entry of no table or curve") << QStringList{"Tools/settings>nothing"}
                                                           << "Idle Steps, Coolant axis, point 2 from the left";
    }
    void sharedAxisByTheMenus()
    {
        QFETCH(QStringList, menus);
        QFETCH(QString, name);
        Fixture fixture;
        for (const QString &entry : menus) {
            const QString menu = entry.section(QLatin1Char('/'), 0, 0);
            // Takes the rest after the first slash, so "Fuel/idle>idleTbl" splits into the menu
            // "Fuel" and the target "idle>idleTbl".
            const QString target = entry.section(QLatin1Char('/'), 1);
            // Without a ">" the first section is the whole target, so this then holds the name of
            // a table or curve, and the call to showInMenu below serves both cases.
            const QString dialog = target.section(QLatin1Char('>'), 0, 0);
            if (target.contains(QLatin1Char('>')))
                fixture.showAsPanel(dialog, target.section(QLatin1Char('>'), 1));
            fixture.showInMenu(menu, dialog);
        }
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune).of(QStringLiteral("cltBins"), 1), name);
        // The curve's own values stay the curve's points whatever the menus.
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune).of(QStringLiteral("wueRates"), 1),
                 QStringLiteral("Warmup Enrichment, point 2 at Coolant 10 \u00b0C"));
    }

    void valuesBeforeAnotherTablesAxis()
    {
        Fixture fixture;
        // Makes idleSteps two things at once: the values of the idle table and the X axis of this
        // new curve.
        ini::IniCurve &curve = fixture.definition.Curves.findOrInsert(QStringLiteral("stepsCurve"));
        curve.Title = QStringLiteral("Steps");
        curve.XBinVariable = QStringLiteral("idleSteps");
        curve.YBinVariable = QStringLiteral("wueBins");
        // The curve is put into the menu ahead of the table on purpose. If the menus alone
        // decided, element 1 would be named as a point on the axis of "Steps".
        fixture.showInMenu(QStringLiteral("Idle"), QStringLiteral("stepsCurve"));
        fixture.showInMenu(QStringLiteral("Idle"), QStringLiteral("idleTbl"));
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune).of(QStringLiteral("idleSteps"), 1),
                 QStringLiteral("Idle Steps, column 2 at Coolant 10 \u00b0C"));
    }

    // Tables drawn as they are by default: the first row on top.
    void cellsAtTheirAxes_data()
    {
        QTest::addColumn<QString>("xLabel");
        QTest::addColumn<QString>("yLabel");
        QTest::addColumn<QString>("rpmUnits");
        QTest::addColumn<QString>("loadUnits");
        QTest::addColumn<QString>("name");
        // Case does not matter when a label is checked for its unit: "rpm" is left out after
        // "RPM", while "Load" does not say kPa and so keeps it.
        QTest::newRow("units the label says") << "RPM" << "Load" << "rpm" << "kPa"
                                              << "VE Table, row 2 from the top, column 3 at RPM 3000, Load 60 kPa";
        QTest::newRow("a label with its colon and a blank")
            << "RPM" << "Fuel Load: " << "RPM" << "kPa" << "VE Table, row 2 from the top, column 3 at RPM 3000, Fuel Load 60 kPa";
        // Blanks in front and several colons at the end are cut as well. An empty unit leaves no
        // trailing blank after 3000.
        QTest::newRow("colons and blanks on both") << " RPM :" << "Fuel Load :: " << "" << "%"
                                                   << "VE Table, row 2 from the top, column 3 at RPM 3000, Fuel Load 60 %";
        // "Engine speed" does not name its unit, so rpm is written after the number, in the
        // spelling of the field.
        QTest::newRow("units on both") << "Engine speed" << "MAP" << "rpm" << "kPa"
                                       << "VE Table, row 2 from the top, column 3 at Engine speed 3000 rpm, MAP 60 kPa";
        QTest::newRow("no units") << "RPM" << "Load" << "" << ""
                                  << "VE Table, row 2 from the top, column 3 at RPM 3000, Load 60";
        // An empty label and a lone colon both lead to the names of the axis arrays, so the
        // numbers do not stand without a name.
        QTest::newRow("no labels: the axes' fields") << "" << ":" << "" << "kPa"
                                                     << "VE Table, row 2 from the top, column 3 at rpmBins 3000, loadBins 60 kPa";
    }
    void cellsAtTheirAxes()
    {
        QFETCH(QString, xLabel);
        QFETCH(QString, yLabel);
        QFETCH(QString, rpmUnits);
        QFETCH(QString, loadUnits);
        QFETCH(QString, name);
        const Fixture fixture(xLabel, yLabel, rpmUnits, loadUnits);
        // Index 5 is 1 * 3 + 2, hence row 2, column 3, RPM 3000 and load 60 in each row of the
        // data.
        QCOMPARE(tune::elementNameAt(fixture.definition, fixture.tune, QStringLiteral("veTable"), 5), name);
    }

    // The ECU's side holds its own axes: a cell whose axes read otherwise
    // there is named by both; where they read the same, or the ECU's side
    // does not hold them, once.
    void cellsByEachSidesAxes_data()
    {
        // An empty list means that the ECU's side has no such axis at all, not that it holds one
        // without points.
        QTest::addColumn<QList<double>>("ecuRpm");
        QTest::addColumn<QList<double>>("ecuLoad");
        QTest::addColumn<QString>("name");
        QTest::newRow("the same axes") << QList<double>{1000, 2000, 3000} << QList<double>{30, 60, 90, 120}
                                       << "VE Table, row 2 from the top, column 3 at RPM 3000, Fuel Load 60 kPa";
        QTest::newRow("the ECU holds no axes") << QList<double>{} << QList<double>{}
                                               << "VE Table, row 2 from the top, column 3 at RPM 3000, Fuel Load 60 kPa";
        // Both axes are named again for the ECU even though only RPM differs. Its load is not held
        // there, so 60 is taken from the project.
        QTest::newRow("other RPM on the ECU")
            << QList<double>{1000, 2000, 3500} << QList<double>{}
            << "VE Table, row 2 from the top, column 3 at RPM 3000, Fuel Load 60 kPa in the project and RPM 3500, "
               "Fuel Load 60 kPa on the ECU";
        // The row and column are given once because both sides share the table's layout; only the
        // numbers differ, with 100 as the second load point on the ECU.
        QTest::newRow("other load on the ECU")
            << QList<double>{} << QList<double>{40, 100, 160, 200}
            << "VE Table, row 2 from the top, column 3 at RPM 3000, Fuel Load 60 kPa in the project and RPM 3000, "
               "Fuel Load 100 kPa on the ECU";
    }
    void cellsByEachSidesAxes()
    {
        QFETCH(QList<double>, ecuRpm);
        QFETCH(QList<double>, ecuLoad);
        QFETCH(QString, name);
        const Fixture fixture;
        ini::OrderedMap<QString, tune::TuneValue> ecu;
        // The cells hold 0 here and 50 in the project. That difference must not affect the name,
        // which looks at the axes alone.
        ecu.insertOrAssign(QStringLiteral("veTable"), values(QStringLiteral("veTable"), QList<double>(12, 0), 3, 4));
        if (!ecuRpm.isEmpty())
            ecu.insertOrAssign(QStringLiteral("rpmBins"), values(QStringLiteral("rpmBins"), ecuRpm, 3, 1));
        if (!ecuLoad.isEmpty())
            ecu.insertOrAssign(QStringLiteral("loadBins"), values(QStringLiteral("loadBins"), ecuLoad, 4, 1));
        // The ECU's values are passed by address, so the map has to live until the name has been
        // made. The empty braces before it leave the drawing at its defaults.
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune, {}, {&ecu}).of(QStringLiteral("veTable"), 5), name);
    }

    // A unit formula reads each side's own settings: the load axis reads
    // in kPa in the project and in % on the ECU.
    void unitsOfEachSide()
    {
        Fixture fixture;
        ini::IniField &load = fixture.definition.Pages[1].Fields[1];
        // The fixed kPa is removed so that the unit can come from the expression alone; otherwise
        // both sides might read the same text.
        load.Units.clear();
        // The raw value of algorithm picks one of the option texts of loadUnits: 0 gives kPa and 1
        // gives %.
        load.UnitsExpression = QStringLiteral("{ bitStringValue(loadUnits, algorithm) }");
        // This insertion may move the page's fields, so the reference load must not be used from
        // here on.
        fixture.definition.Pages[1].Fields.push_back(testdef::bits(QStringLiteral("algorithm"), "U08", 40, 0, 1));
        // Neither side is given a value for loadUnits; the field is here for its list of option
        // texts.
        fixture.definition.Pages[0].Fields.push_back(
            testdef::bits(QStringLiteral("loadUnits"), "U08", 0, 0, 1, {QStringLiteral("kPa"), QStringLiteral("%")}));
        tune::TuneValue algorithm;
        algorithm.name = QStringLiteral("algorithm");
        algorithm.bitsRawValue = 0;
        fixture.tune.fields.findOrInsert(QStringLiteral("algorithm")) = algorithm;
        ini::OrderedMap<QString, tune::TuneValue> ecu;
        // The project received its copy with 0 before this line, so changing the local value to 1
        // affects the ECU's entry alone.
        algorithm.bitsRawValue = 1;
        ecu.insertOrAssign(QStringLiteral("algorithm"), algorithm);
        // The ECU's map holds no axes, so 3000 and 60 come from the project on both sides. A
        // different unit alone is enough for the cell to be named twice.
        QCOMPARE(tune::CellNames(fixture.definition, fixture.tune, {}, {&ecu}).of(QStringLiteral("veTable"), 5),
                 QStringLiteral("VE Table, row 2 from the top, column 3 at RPM 3000, Fuel Load 60 kPa in the project "
                                "and RPM 3000, Fuel Load 60 % on the ECU"));
    }
};

// Runs the tests without a GUI application object; names are plain text, so no window system is
// needed. The moc file is included after it because the class with Q_OBJECT is declared in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestElementName)
#include "tst_elementname.moc"
