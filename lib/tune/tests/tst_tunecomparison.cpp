/*
 * Checks how compareTunes turns two tunes into a list of changed fields and how groupByMenus sorts
 * such a list under the menus that lead to each field. Templated builders put the same menus,
 * dialogs, tables and curves into whichever model type they are given, and checkGrouping holds the
 * result to one set of expectations, so the small structs here and the definition model must
 * behave alike. The grouping checks start from bare field names, while the later tests start from
 * two tunes and a definition without menus.
 */
#include "DefinitionBuilder.h"
#include "TestTuneValues.h"

#include "tune/MenuGrouping.h"
#include "tune/TuneComparison.h"

#include <QTest>

using namespace vl::tune;
using namespace testdef;

namespace {

// A definition model with the menu, table, curve and dialog records of the
// comparison, by the member names the comparison reads.
struct TestMenuItem {
    QString Label;
    QString Action;
    QString Type = QStringLiteral("Dialog");
    // A vector of the type still being defined is allowed as a member since C++17; it gives menus
    // their nesting.
    std::vector<TestMenuItem> SubItems;
};
struct TestMenu {
    QString Name;
    std::vector<TestMenuItem> Items;
};
struct TestTable {
    // Id and Map3dId are two names for one table, and a menu action may use either of them.
    QString Id, Map3dId, XBinVariable, YBinVariable, ZBinVariable;
};
struct TestCurveYBin {
    QString Variable;
};
struct TestCurve {
    QString Id, XBinVariable, YBinVariable;
    // May repeat YBinVariable, as wueCurve does with wueRates; the field list of the curve still
    // holds that name once.
    std::vector<TestCurveYBin> AdditionalYBins;
};
struct TestDialogItem {
    QString Type = QStringLiteral("Field");
    QString FieldName;
    QString Action;
};
struct TestDialog {
    QString Name;
    std::vector<TestDialogItem> Items;
};
struct TestMenuModel {
    std::vector<TestMenu> Menus;
    vl::ini::OrderedMap<QString, TestTable> Tables;
    vl::ini::OrderedMap<QString, TestCurve> Curves;
    vl::ini::OrderedMap<QString, TestDialog> Dialogs;
};
// Stops the build here, with a short message, when the structs no longer satisfy the concept that
// the grouping functions ask for.
static_assert(MenuModel<TestMenuModel>);

// Builders written against the member names, usable with any menu model.
template <typename Items>
auto &addItem(Items &items, const QString &label, const QString &action, const QString &type = QStringLiteral("Dialog"))
{
    auto &item = items.emplace_back();
    item.Label = label;
    item.Action = action;
    item.Type = type;
    // The reference points into the container, so it must not be used after another item has been
    // added there: growth can move the elements.
    return item;
}

template <typename Model>
void addTable(Model &model, const QString &id, const QString &map3d, const QString &x, const QString &y,
              const QString &z)
{
    auto &table = model.Tables.findOrInsert(id);
    table.Id = id;
    table.Map3dId = map3d;
    table.XBinVariable = x;
    table.YBinVariable = y;
    table.ZBinVariable = z;
}

template <typename Model>
void addCurve(Model &model, const QString &id, const QString &x, const QString &y, const QStringList &lines)
{
    auto &curve = model.Curves.findOrInsert(id);
    curve.Id = id;
    curve.XBinVariable = x;
    curve.YBinVariable = y;
    for (const QString &line : lines)
        curve.AdditionalYBins.emplace_back().Variable = line;
}

// Items: a name is a field; "panel:<name>" embeds a panel.
template <typename Model>
void addDialog(Model &model, const QString &name, const QStringList &items)
{
    auto &dialog = model.Dialogs.findOrInsert(name);
    dialog.Name = name;
    for (const QString &entry : items) {
        auto &item = dialog.Items.emplace_back();
        if (entry.startsWith(u"panel:")) {
            item.Type = QStringLiteral("Panel");
            // Drops the six characters of "panel:", so "panel:wueCurve" leaves "wueCurve". Whether
            // that names a dialog, a table or a curve is settled only when the comparison looks it
            // up.
            item.Action = entry.mid(6);
        } else {
            item.Type = QStringLiteral("Field");
            item.FieldName = entry;
        }
    }
}

// Builds the one model all grouping checks share. Its odd entries are deliberate cases: panels in
// a circle, a name used twice, empty and built-in actions, so a change here shifts the expected
// lists in checkGrouping.
template <typename Model>
Model groupingModel()
{
    Model model;
    addTable(model, "veTable1Tbl", "veTable1Map", "rpmBins", "fuelLoadBins", "veTable");
    addCurve(model, "wueCurve", "wueBins", "wueRates", {"wueRates", "wueRates2"});
    addDialog(model, "engineConstants", {"reqFuel", "nCylinders", "panel:injectorPanel"});
    // Embeds its parent engineConstants and also itself, so a walk over the panels that did not
    // remember where it had been would never end.
    addDialog(model, "injectorPanel", {"injOpen", "reqFuel", "panel:engineConstants", "panel:injectorPanel"});
    addDialog(model, "veDialog", {"panel:veTable1Tbl", "veTable", "panel:wueCurve"});
    // Has the same name as the table above. The table must win, both as a panel of veDialog and as
    // a menu target, so "notTheTable" must not turn up in the results.
    addDialog(model, "veTable1Tbl", {"notTheTable"});
    addDialog(model, "idleDialog", {"idleRpm"});

    // Each menu is filled completely before the next one is appended, because the reference into
    // model.Menus may not survive that.
    auto &fuel = model.Menus.emplace_back();
    fuel.Name = QStringLiteral(" &Fuel ");
    addItem(fuel.Items, "&Engine Constants ", "engineConstants");
    // A separator is not listed even though its action names a dialog that reaches changed fields.
    addItem(fuel.Items, "", "veDialog", "Separator");
    // The entry that opens a submenu carries an action too, yet only its sub items are listed.
    // They are added before fuel.Items grows again, while the reference is still good.
    auto &setup = addItem(fuel.Items, "Fuel &Setup", "veDialog", "Menu");
    addItem(setup.SubItems, "&Injectors", "injectorPanel");
    addItem(setup.SubItems, "VE Table", "veTable1Map");
    addItem(setup.SubItems, "Warm-up", "wueCurve");
    // This action and the empty one below match no record of the model, so neither gives an entry.
    addItem(setup.SubItems, "Realtime", "std_realtime");
    addItem(setup.SubItems, "Nothing", "");
    addItem(fuel.Items, "Engine Constants again", "engineConstants");

    auto &tables = model.Menus.emplace_back();
    tables.Name = QStringLiteral("Tables");
    addItem(tables.Items, "VE", "veTable1Tbl");
    addItem(tables.Items, "Idle", "idleDialog");

    auto &tools = model.Menus.emplace_back();
    tools.Name = QStringLiteral("&Tools");
    // The only item of this menu leads to no field, so the whole menu is left out of the result.
    addItem(tools.Items, "Screen", "std_x");

    auto &other = model.Menus.emplace_back();
    other.Name = QStringLiteral("Other");
    addItem(other.Items, "Engine", "engineConstants");
    return model;
}

// Makes a comparison that holds names and no values, which is enough for grouping. The order of
// the names matters, since the outside fields are expected in that order.
TuneComparison changed(const QStringList &names)
{
    TuneComparison comparison;
    for (const QString &name : names)
        comparison.fields.findOrInsert(name).name = name;
    return comparison;
}

// Flattens a group to one line per item, path|target|kind|count, so a single comparison covers the
// order and the content of the group.
QString targets(const TuneComparison::MenuGroup &group)
{
    QStringList lines;
    for (const auto &item : group.items)
        lines.append(QStringLiteral("%1|%2|%3|%4").arg(item.path, item.target, item.kind).arg(item.changeCount));
    return lines.join(u'\n');
}

// Runs every grouping expectation on one model type. A failed check returns from this function
// only, so the test slots call it as their last statement.
template <typename Model>
void checkGrouping()
{
    const Model model = groupingModel<Model>();
    TuneComparison comparison =
        changed({"reqFuel", "injOpen", "veTable", "outsider", "wueRates2", "rpmBins", "screenOnly"});
    groupByMenus(comparison, model);

    QCOMPARE(comparison.menus.size(), 3);
    // The name was " &Fuel ": the shortcut mark and the outer blanks are gone from titles, and
    // likewise from the item paths below.
    QCOMPARE(comparison.menus[0].title, QStringLiteral("Fuel"));
    // The count is the number of changed fields a target reaches, panels included. For
    // engineConstants these are reqFuel and injOpen, the second through injectorPanel; for the
    // table they are veTable and rpmBins. A second item with the same target gets its own line.
    QCOMPARE(targets(comparison.menus[0]),
             QStringLiteral("Engine Constants|engineConstants|dialog|2\n"
                            "Fuel Setup \u203a Injectors|injectorPanel|dialog|2\n"
                            "Fuel Setup \u203a VE Table|veTable1Map|table|2\n"
                            "Fuel Setup \u203a Warm-up|wueCurve|curve|1\n"
                            "Engine Constants again|engineConstants|dialog|2"));
    QCOMPARE(comparison.menus[1].title, QStringLiteral("Tables"));
    // "Idle" is missing because idleRpm, its one field, did not change.
    QCOMPARE(targets(comparison.menus[1]), QStringLiteral("VE|veTable1Tbl|table|2"));
    QCOMPARE(comparison.menus[2].title, QStringLiteral("Other"));
    QCOMPARE(targets(comparison.menus[2]), QStringLiteral("Engine|engineConstants|dialog|2"));
    // The three groups hold 5 + 1 + 1 = 7 lines, but engineConstants is the target of three of
    // them, which leaves five distinct targets.
    QCOMPARE(comparison.itemCount, 5);
    // Changed fields that no menu item reaches, in the order of the comparison.
    QCOMPARE(comparison.outsideFields, (QStringList{"outsider", "screenOnly"}));

    // Fields come in the order of the walk, with a panel's fields at the place of the panel and
    // each name kept at its first appearance only.
    QCOMPARE(dialogFieldNames(model, "engineConstants"), (QStringList{"reqFuel", "nCylinders", "injOpen"}));
    QCOMPARE(dialogFieldNames(model, "injectorPanel"), (QStringList{"injOpen", "reqFuel", "nCylinders"}));
    // A table gives its values first and then the x and y bins; a curve gives its lines first and
    // then its x bins.
    QCOMPARE(dialogFieldNames(model, "veDialog"),
             (QStringList{"veTable", "rpmBins", "fuelLoadBins", "wueRates", "wueRates2", "wueBins"}));
    QCOMPARE(dialogFieldNames(model, "veTable1Map"), (QStringList{"veTable", "rpmBins", "fuelLoadBins"}));
    QCOMPARE(dialogFieldNames(model, "nothing"), QStringList());
    QCOMPARE(dialogFieldNames(model, ""), QStringList());
    QCOMPARE(findTable(model, "veTable1Map")->Id, QStringLiteral("veTable1Tbl"));
    QVERIFY(!findTable(model, ""));
    QVERIFY(!findTable(model, "engineConstants"));

    // Without changes nothing is listed.
    TuneComparison none;
    groupByMenus(none, model);
    QVERIFY(none.menus.isEmpty() && none.outsideFields.isEmpty());
    QCOMPARE(none.itemCount, 0);
}

} // namespace

class TuneComparisonTest : public QObject
{
    Q_OBJECT

private slots:
    void groupingOnATestModel() { checkGrouping<TestMenuModel>(); }

    void groupingOnTheDefinitionModel()
    {
        // The branch not taken is discarded, so the body of checkGrouping is not instantiated for
        // a definition type that lacks the members it reads.
        if constexpr (MenuModel<vl::ini::IniFile>)
            checkGrouping<vl::ini::IniFile>();
        else
            QSKIP("The definition model carries no menu, dialog, table and curve members yet.");
    }

    void equalTunes()
    {
        IniFile definition;
        addPage(definition, 1, 4, {scalar("a", "U08", 0)});
        Tune tune;
        tune.fields.findOrInsert("a") = number(3);
        const TuneComparison comparison = compareTunes(tune, tune, definition);
        QVERIFY(comparison.fields.isEmpty() && comparison.menus.isEmpty() && comparison.outsideFields.isEmpty());
        QCOMPARE(comparison.arrayCount, 0);
        QCOMPARE(comparison.itemCount, 0);
    }

    void fieldChanges()
    {
        IniFile definition;
        // Page 2 is added before page 1, and the expected order below follows this order, not the
        // page numbers. "again" has two elements here and three on page 1.
        addPage(definition, 2, 16,
                {scalar("twice", "U08", 0), array("grid", "U08", 1, {2, 2}), bits("mode", "U08", 5, 0, 1, {"Off", "On"}),
                 string("note", 6, {4}), array("again", "U08", 10, {2})});
        addPage(definition, 1, 16, {array("again", "U08", 0, {3}), scalar("twice", "U08", 4), scalar("last", "U08", 5)});
        Tune a;
        Tune b;
        a.fields.findOrInsert("twice") = number(5);
        b.fields.findOrInsert("twice") = number(7);
        TuneValue grid;
        grid.arrayValues = QList<double>{1, 2, 3, 4};
        a.fields.findOrInsert("grid") = grid;
        TuneValue mode;
        mode.bitsRawValue = 1;
        b.fields.findOrInsert("mode") = mode;
        TuneValue note;
        note.stringValue = QStringLiteral("abc");
        a.fields.findOrInsert("note") = note;
        TuneValue again;
        again.arrayValues = QList<double>{9, 9, 9};
        a.fields.findOrInsert("again") = again;
        b.fields.findOrInsert("last") = number(1);

        const TuneComparison comparison = compareTunes(a, b, definition);
        // "twice" and "again" differ on both pages: one entry each, at the
        // first place, holding the later difference.
        QCOMPARE(comparison.fields.keys(), (QStringList{"twice", "grid", "mode", "note", "again", "last"}));
        // Counts array differences and not entries: grid once and again twice, once for each page.
        QCOMPARE(comparison.arrayCount, 3);
        // The definition has no menus, so every changed field lies outside them.
        QCOMPARE(comparison.outsideFields, comparison.fields.keys());
        QVERIFY(comparison.menus.isEmpty());
        QCOMPARE(comparison.itemCount, 0);

        const auto &twice = *comparison.fields.find("twice");
        QVERIFY(twice.isScalar && !twice.isArray);
        QCOMPARE(twice.aText, QStringLiteral("5"));
        QCOMPARE(twice.bText, QStringLiteral("7"));
        QCOMPARE(twice.aValue, 5.0);
        QCOMPARE(twice.bValue, 7.0);

        const auto &gridChange = *comparison.fields.find("grid");
        QVERIFY(gridChange.isArray && !gridChange.isScalar);
        QVERIFY(gridChange.aText.isEmpty() && gridChange.bText.isEmpty());
        QCOMPARE(gridChange.rows, 2);
        QCOMPARE(gridChange.cols, 2);
        QCOMPARE(gridChange.aValues, (std::vector<double>{1, 2, 3, 4}));
        // Tune b has no grid. The missing side is filled with zeros in the declared shape, so all
        // four cells count as changed.
        QCOMPARE(gridChange.bValues, (std::vector<double>{0, 0, 0, 0}));
        QCOMPARE(gridChange.changedCells, 4);

        const auto &modeChange = *comparison.fields.find("mode");
        QVERIFY(!modeChange.isScalar && !modeChange.isArray);
        // Tune a has no mode, which reads as "0" and not as the option label "Off".
        QCOMPARE(modeChange.aText, QStringLiteral("0"));
        QCOMPARE(modeChange.bText, QStringLiteral("On"));
        QCOMPARE(modeChange.aValue, 0.0);
        QVERIFY(!comparison.fields.find("note")->isScalar);

        const auto &againChange = *comparison.fields.find("again");
        // One row of three is the shape on page 1, which shows that the later record replaced the
        // one with two elements from page 2.
        QCOMPARE(againChange.rows, 1);
        QCOMPARE(againChange.cols, 3);
        QCOMPARE(againChange.aValues, (std::vector<double>{9, 9, 9}));
    }
};

// Runs without a GUI application, so no display is needed. The class with Q_OBJECT lives in a
// source file, hence the moc output is included after it.
QTEST_GUILESS_MAIN(TuneComparisonTest)
#include "tst_tunecomparison.moc"
