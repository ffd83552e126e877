// The project explorer's tree model: rows built from the definition's menus,
// the filter box, and rebuilds merged into the shown rows without a reset.

#include "appcontroller/menus/ProjectTreeModel.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniFile.h"

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using vl::ini::IniMenu;
using vl::ini::IniMenuItem;

namespace {

// Symbol values that the menu conditions read, set by each test.
class ConditionHost : public vl::expr::ExpressionHost
{
public:
    // A name that has no entry reads as 0.0, the default of QHash::value, so a condition on a
    // symbol that the test has not set is false. "tpsOn" starts out that way.
    double value(const QString &name) const override { return values.value(name); }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return false; }

    // Tests write here between rebuilds. The evaluator was given a pointer to this host, so a new
    // value counts from the next rebuild() on, with no need to hand over the definition again.
    QHash<QString, double> values;
};

// Type and PageNumber keep their defaults. An empty condition means none: such an entry is shown
// and enabled whatever the host holds.
IniMenuItem entry(const QString &label, const QString &target, const QString &condition = {},
                  const QString &visibility = {})
{
    IniMenuItem item;
    item.Label = label;
    item.Action = target;
    item.Condition = condition;
    item.VisibilityCondition = visibility;
    return item;
}

// Has neither label nor action. The model makes no row of it, which is why Fuel and Warmup stand
// next to each other in kFullShape.
IniMenuItem separator()
{
    IniMenuItem item;
    item.Type = QStringLiteral("Separator");
    return item;
}

// Type "Menu" is what gives the row children of its own. Action stays empty, so a group's part of
// a node key ends in "0:".
IniMenuItem group(const QString &label, std::vector<IniMenuItem> entries)
{
    IniMenuItem item;
    item.Label = label;
    item.Type = QStringLiteral("Menu");
    item.SubItems = std::move(entries);
    return item;
}

// The target serves as label too. Page 0 counts as a page, while -1 stands for an entry without
// one.
IniMenuItem builtIn(const QString &target, int page)
{
    IniMenuItem item = entry(target, target);
    item.PageNumber = page;
    return item;
}

// A definition with one table ("veTable"), one curve ("cltCurve") and the
// menus "&Tuning", "Sensors" and "Tools".
vl::ini::IniFile tuningDefinition()
{
    vl::ini::IniFile ini;
    // Having the name in Tables or Curves is enough for an entry to be typed "table" or "curve",
    // so both are inserted without content.
    ini.Tables.findOrInsert(QStringLiteral("veTable"));
    ini.Curves.findOrInsert(QStringLiteral("cltCurve"));
    // The order of the menus matters: tests reach "Tuning" as Menus[0] or row 0 and "Sensors" as
    // Menus[1].
    ini.Menus.push_back(IniMenu{QStringLiteral("&Tuning"),
                                {entry(QStringLiteral("Fuel"), QStringLiteral("veTable")), separator(),
                                 entry(QStringLiteral("&Warmup"), QStringLiteral("cltCurve")),
                                 group(QStringLiteral("Injection"),
                                       {entry(QStringLiteral("Injectors"), QStringLiteral("injectorDialog"))})}});
    ini.Menus.push_back(IniMenu{QStringLiteral("Sensors"), {entry(QStringLiteral("MAP"), QStringLiteral("mapDialog"))}});
    ini.Menus.push_back(IniMenu{QStringLiteral("Tools"), {}});
    return ini;
}

// Looks through the direct children of parent only and returns the first match, or an invalid
// index. An invalid index given as parent means the root, so a failed inner lookup in a nested
// call would go on to search the top-level menus.
QModelIndex childNamed(const QAbstractItemModel &model, const QString &name, const QModelIndex &parent = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

// The shown rows as "Menu[Child,Child[Grandchild]],Menu".
QString shape(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = index.data().toString();
        // Brackets appear only around children, so an empty menu and a menu shown without its
        // entries both print as the bare name. A model with no rows gives an empty string.
        if (model.rowCount(index) > 0)
            text += QLatin1Char('[') + shape(model, index) + QLatin1Char(']');
        rows << text;
    }
    return rows.join(QLatin1Char(','));
}

// Must be kept in step with tuningDefinition(): the ampersands are gone, the separator has no row,
// and the empty Tools menu has no brackets.
const QString kFullShape = QStringLiteral("Tuning[Fuel,Warmup,Injection[Injectors]],Sensors[MAP],Tools");

} // namespace

// No state is shared between the slots: each builds its own definition and model. A slot ending in
// _data fills the table from which the slot of the same name is run once per row.
class ProjectTreeModelTest : public QObject
{
    Q_OBJECT

private slots:
    void modelStaysConsistentAndIsNeverReset();
    void emptyWithoutDefinition();
    void labelsLoseMnemonics_data();
    void labelsLoseMnemonics();
    void leavesByTarget_data();
    void leavesByTarget();
    void nodeKeyNamesThePath();
    void filterMatches_data();
    void filterMatches();
    void filterWaitsForThreeCharacters();
    void changedEnableConditionIsOneDataChange();
    void visibilityConditionLeavesEntryOutUntilTrue();
    void identicalEntriesMatchByPosition();
    void targetsWithoutAScreenAreGreyedWithTheirReason();
    void roleNames();
};

// The tester checks every notification against the rows it announces while
// the tree is rebuilt through each kind of change.
void ProjectTreeModelTest::modelStaysConsistentAndIsNeverReset()
{
    // The host, evaluator and definition are declared before the model, so they are destroyed
    // after it. The model goes on using the pointers from setDefinition() at each rebuild().
    ConditionHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    vl::ini::IniFile ini = tuningDefinition();
    // With no symbols set, Idle starts hidden, while TPS starts as a visible but disabled row.
    ini.Menus[0].Items.push_back(entry(QStringLiteral("Idle"), QStringLiteral("idleDialog"), {}, QStringLiteral("idleShown")));
    ini.Menus[1].Items.push_back(entry(QStringLiteral("TPS"), QStringLiteral("tpsDialog"), QStringLiteral("tpsOn")));

    ProjectTreeModel model;
    // Attached while the model is still empty, so that the very first insertion is checked too. In
    // QtTest mode a broken rule is reported as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);

    model.setDefinition(&ini, &evaluator);
    // The two filters share no menu: "inj" finds entries under Tuning and "map" one under Sensors.
    // Going from one to the other therefore takes rows away and brings others in within one
    // rebuild.
    model.setFilterText(QStringLiteral("inj"));
    model.setFilterText(QStringLiteral("map"));
    model.setFilterText(QString());
    // Both symbols change before one rebuild, so that it has to insert the Idle row and update the
    // TPS row together. The rebuild after it removes Idle again.
    host.values[QStringLiteral("idleShown")] = 1;
    host.values[QStringLiteral("tpsOn")] = 1;
    model.rebuild();
    host.values[QStringLiteral("idleShown")] = 0;
    model.rebuild();
    model.setFilterText(QStringLiteral("sensors"));
    // The definition is taken away while a filter is active, and the filter is cleared while there
    // is no definition. Neither order may leave rows behind or disturb the next setDefinition().
    model.setDefinition(nullptr, nullptr);
    QCOMPARE(model.rowCount(), 0);
    model.setFilterText(QString());
    model.setDefinition(&ini, &evaluator);
    // Idle is missing because idleShown went back to 0. TPS is listed whatever tpsOn holds, since
    // an enable condition never hides a row.
    QCOMPARE(shape(model), QStringLiteral("Tuning[Fuel,Warmup,Injection[Injectors]],Sensors[MAP,TPS],Tools"));

    QCOMPARE(resets.count(), 0);
}

void ProjectTreeModelTest::emptyWithoutDefinition()
{
    ProjectTreeModel model;
    QSignalSpy rebuilt(&model, &ProjectTreeModel::treeRebuilt);
    model.setDefinition(nullptr, nullptr);
    // The signal comes even though the model was empty before and stays empty, so a listener can
    // rely on it after setDefinition().
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 1);
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QVERIFY(!model.index(0, 0).isValid());

    const vl::ini::IniFile ini = tuningDefinition();
    model.setDefinition(&ini, nullptr);
    const QModelIndex tuning = model.index(0, 0);
    QCOMPARE(model.columnCount(tuning), 1);
    // One step outside the grid on each side: the second column, the row before the first and the
    // row after the last.
    QVERIFY(!model.index(0, 1).isValid());
    QVERIFY(!model.index(-1, 0).isValid());
    QVERIFY(!model.index(model.rowCount(), 0).isValid());
    // The model's own roles end at Qt::UserRole + 7, so this is the first number without a
    // meaning.
    QVERIFY(!model.data(tuning, Qt::UserRole + 8).isValid());
}

void ProjectTreeModelTest::labelsLoseMnemonics_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");

    QTest::newRow("mnemonic before a letter") << QStringLiteral("&Tuning") << QStringLiteral("Tuning");
    QTest::newRow("doubled ampersand") << QStringLiteral("Fuel && Air") << QStringLiteral("Fuel & Air");
    QTest::newRow("final ampersand") << QStringLiteral("Spark&") << QStringLiteral("Spark");
    // Read from the left, the first two ampersands make one literal "&" and the third marks the B
    // and is dropped, which gives "A&B".
    QTest::newRow("mnemonic inside and doubled") << QStringLiteral("A&&&B") << QStringLiteral("A&B");
}

// Menu titles and entry labels lose their mnemonics alike.
void ProjectTreeModelTest::labelsLoseMnemonics()
{
    QFETCH(QString, label);
    QFETCH(QString, shown);
    vl::ini::IniFile ini;
    ini.Menus.push_back(IniMenu{label, {entry(label, QStringLiteral("someDialog"))}});
    ProjectTreeModel model;
    model.setDefinition(&ini, nullptr);

    const QModelIndex menu = model.index(0, 0);
    QCOMPARE(menu.data(ProjectTreeModel::NameRole).toString(), shown);
    // The menu was read through NameRole and the entry is read through DisplayRole; both roles
    // give the cleaned label.
    QCOMPARE(model.index(0, 0, menu).data(Qt::DisplayRole).toString(), shown);
}

void ProjectTreeModelTest::leavesByTarget_data()
{
    QTest::addColumn<IniMenuItem>("item");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("nodeType");

    QTest::newRow("table") << entry(QStringLiteral("Fuel"), QStringLiteral("veTable")) << QStringLiteral("veTable")
                           << QStringLiteral("table");
    QTest::newRow("curve") << entry(QStringLiteral("Warmup"), QStringLiteral("cltCurve"))
                           << QStringLiteral("cltCurve") << QStringLiteral("curve");
    QTest::newRow("anything else is a dialog") << entry(QStringLiteral("Injectors"), QStringLiteral("injectorDialog"))
                                               << QStringLiteral("injectorDialog") << QStringLiteral("dialog");
    QTest::newRow("built-in screen with a page") << builtIn(QStringLiteral("std_x"), 2) << QStringLiteral("std_x#2")
                                                 << QStringLiteral("dialog");
    // Guards the limit between page 0 and no page: 0 must still add "#0", and only the -1 of the
    // next row leaves the suffix out.
    QTest::newRow("built-in screen with page 0") << builtIn(QStringLiteral("std_x"), 0) << QStringLiteral("std_x#0")
                                                 << QStringLiteral("dialog");
    QTest::newRow("built-in screen without a page") << builtIn(QStringLiteral("std_x"), -1) << QStringLiteral("std_x")
                                                    << QStringLiteral("dialog");
    // The prefix is compared with regard to case, so "Std_x" is an ordinary dialog target and its
    // page 2 is dropped.
    QTest::newRow("page ignored without the std_ prefix") << builtIn(QStringLiteral("Std_x"), 2)
                                                          << QStringLiteral("Std_x") << QStringLiteral("dialog");
    QTest::newRow("table with a page stays a table") << builtIn(QStringLiteral("veTable"), 2)
                                                     << QStringLiteral("veTable") << QStringLiteral("table");
}

void ProjectTreeModelTest::leavesByTarget()
{
    QFETCH(IniMenuItem, item);
    QFETCH(QString, action);
    QFETCH(QString, nodeType);
    vl::ini::IniFile ini = tuningDefinition();
    // Put in front so that the case is found at row 0, while the table and curve of
    // tuningDefinition() remain there to be looked up.
    ini.Menus.insert(ini.Menus.begin(), IniMenu{QStringLiteral("Case"), {item}});
    ProjectTreeModel model;
    model.setDefinition(&ini, nullptr);

    const QModelIndex menu = model.index(0, 0);
    QCOMPARE(menu.data(ProjectTreeModel::IconNameRole).toString(), QStringLiteral("folder"));
    QCOMPARE(menu.data(ProjectTreeModel::NodeTypeRole).toString(), QStringLiteral("category"));
    QCOMPARE(menu.data(ProjectTreeModel::ActionRole).toString(), QString());
    const QModelIndex leaf = model.index(0, 0, menu);
    QCOMPARE(leaf.data(ProjectTreeModel::ActionRole).toString(), action);
    QCOMPARE(leaf.data(ProjectTreeModel::NodeTypeRole).toString(), nodeType);
    // For these enabled leaves the icon name equals the node type, so one expected value serves
    // both roles.
    QCOMPARE(leaf.data(ProjectTreeModel::IconNameRole).toString(), nodeType);
    QCOMPARE(leaf.data(ProjectTreeModel::NodeEnabledRole).toBool(), true);
    QCOMPARE(model.parent(leaf), menu);
}

void ProjectTreeModelTest::nodeKeyNamesThePath()
{
    const vl::ini::IniFile ini = tuningDefinition();
    ProjectTreeModel model;
    model.setDefinition(&ini, nullptr);

    const QModelIndex tuning = childNamed(model, QStringLiteral("Tuning"));
    // Each level is written as length:name followed by length:action, and the levels are joined by
    // "/". Tuning has six characters and no action, hence "6:Tuning0:". With the lengths given, a
    // "/" or ":" inside a name cannot be taken for a boundary. The name is the shown one, without
    // its ampersand.
    QCOMPARE(tuning.data(ProjectTreeModel::NodeKeyRole).toString(), QStringLiteral("6:Tuning0:"));
    QCOMPARE(childNamed(model, QStringLiteral("Fuel"), tuning).data(ProjectTreeModel::NodeKeyRole).toString(),
             QStringLiteral("6:Tuning0:/4:Fuel7:veTable"));
    const QModelIndex injection = childNamed(model, QStringLiteral("Injection"), tuning);
    QCOMPARE(model.index(0, 0, injection).data(ProjectTreeModel::NodeKeyRole).toString(),
             QStringLiteral("6:Tuning0:/9:Injection0:/9:Injectors14:injectorDialog"));
    // The parent of a nested leaf is its group and not the top-level menu.
    QCOMPARE(model.parent(model.index(0, 0, injection)), injection);
}

void ProjectTreeModelTest::filterMatches_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("shown");

    QTest::newRow("entry name narrows to its menu") << QStringLiteral("fue") << QStringLiteral("Tuning[Fuel]");
    // The label "Fuel" does not contain "veta", so this row passes only if the action "veTable" is
    // searched as well, and without regard to case.
    QTest::newRow("capitals find a lower-case action")
        << QStringLiteral("VETA") << QStringLiteral("Tuning[Fuel]");
    // "Injection" does not contain "injectors"; the group stays only because a row below it
    // matches.
    QTest::newRow("entry inside a group keeps the group")
        << QStringLiteral("injectors") << QStringLiteral("Tuning[Injection[Injectors]]");
    // A match on the menu does not bring its entries along: neither "MAP" nor "mapDialog" contains
    // "sens", so Sensors is left without children.
    QTest::newRow("matching menu with no matching entry shows bare")
        << QStringLiteral("sens") << QStringLiteral("Sensors");
    QTest::newRow("matching group with no matching entry shows bare")
        << QStringLiteral("injection") << QStringLiteral("Tuning[Injection]");
    QTest::newRow("matching empty menu") << QStringLiteral("tool") << QStringLiteral("Tools");
    QTest::newRow("nothing matches") << QStringLiteral("xyz") << QString();
}

void ProjectTreeModelTest::filterMatches()
{
    QFETCH(QString, filter);
    QFETCH(QString, shown);
    const vl::ini::IniFile ini = tuningDefinition();
    ProjectTreeModel model;
    model.setDefinition(&ini, nullptr);

    model.setFilterText(filter);
    QCOMPARE(shape(model), shown);
    // Empty text is exempt from the three-character minimum and brings back all rows at once.
    model.setFilterText(QString());
    QCOMPARE(shape(model), kFullShape);
}

// One and two characters announce the text but leave the rows as they are,
// full or filtered; the third character filters.
void ProjectTreeModelTest::filterWaitsForThreeCharacters()
{
    const vl::ini::IniFile ini = tuningDefinition();
    ProjectTreeModel model;
    model.setDefinition(&ini, nullptr);
    QSignalSpy filterChanged(&model, &ProjectTreeModel::filterTextChanged);
    QSignalSpy rebuilt(&model, &ProjectTreeModel::treeRebuilt);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.setFilterText(QStringLiteral("m"));
    model.setFilterText(QStringLiteral("ma"));
    QCOMPARE(filterChanged.count(), 2);
    QCOMPARE(rebuilt.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(shape(model), kFullShape);

    model.setFilterText(QStringLiteral("map"));
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(shape(model), QStringLiteral("Sensors[MAP]"));

    // Going back to two characters does not undo the filter: the rows found for "map" stay until
    // the text is empty or long enough again.
    model.setFilterText(QStringLiteral("ma"));
    QCOMPARE(shape(model), QStringLiteral("Sensors[MAP]"));
    model.setFilterText(QStringLiteral("ma"));
    // The four announcements are "m", "ma", "map" and "ma". Setting "ma" a second time changes
    // nothing and is not announced.
    QCOMPARE(filterChanged.count(), 4);
    QCOMPARE(model.filterText(), QStringLiteral("ma"));

    model.setFilterText(QString());
    // Only "map" and the empty text rebuilt the tree; the shorter texts did not.
    QCOMPARE(rebuilt.count(), 2);
    QCOMPARE(shape(model), kFullShape);
}

// A tune edit that flips an enable condition changes that row's data only:
// no rows come or go, and indexes held by a view stay where they were.
void ProjectTreeModelTest::changedEnableConditionIsOneDataChange()
{
    ConditionHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    vl::ini::IniFile ini = tuningDefinition();
    ini.Menus[1].Items.push_back(entry(QStringLiteral("TPS"), QStringLiteral("tpsDialog"), QStringLiteral("tpsOn")));
    ProjectTreeModel model;
    model.setDefinition(&ini, &evaluator);

    const QModelIndex sensors = childNamed(model, QStringLiteral("Sensors"));
    const QPersistentModelIndex tps = childNamed(model, QStringLiteral("TPS"), sensors);
    // This row lies in another menu than the one that changes. A persistent index becomes invalid
    // when its row is removed or the model is reset, so reading its name at the end shows that
    // unrelated rows were left in place.
    const QPersistentModelIndex injectors = model.index(0, 0, childNamed(model, QStringLiteral("Injection"), model.index(0, 0)));
    QCOMPARE(tps.data(ProjectTreeModel::NodeEnabledRole).toBool(), false);

    // The spies are created after setDefinition(), so the rows inserted by the first build are not
    // counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    host.values[QStringLiteral("tpsOn")] = 1;
    model.rebuild();

    QCOMPARE(changed.count(), 1);
    // The first and last index of the signal are the same, so the announced range is the TPS row
    // alone.
    QCOMPARE(changed[0][0].value<QModelIndex>(), QModelIndex(tps));
    QCOMPARE(changed[0][1].value<QModelIndex>(), QModelIndex(tps));
    const auto roles = changed[0][2].value<QList<int>>();
    QVERIFY(roles.contains(ProjectTreeModel::NodeEnabledRole));
    // The icon name is announced together with the enabled state, so a view that draws the icon
    // refreshes it as well.
    QVERIFY(roles.contains(ProjectTreeModel::IconNameRole));
    QCOMPARE(tps.data(ProjectTreeModel::NodeEnabledRole).toBool(), true);
    // Counts cannot be negative, so a sum of 0 means that none of the three signals came.
    QCOMPARE(inserted.count() + removed.count() + moved.count(), 0);
    QCOMPARE(injectors.data().toString(), QStringLiteral("Injectors"));

    // With no symbol changed, a rebuild compares equal everywhere and sends no further
    // dataChanged.
    model.rebuild();
    QCOMPARE(changed.count(), 1);
}

void ProjectTreeModelTest::visibilityConditionLeavesEntryOutUntilTrue()
{
    ConditionHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    vl::ini::IniFile ini = tuningDefinition();
    // Placed before MAP, so that the new row has to be inserted at its place in the definition;
    // appending it would give Sensors[MAP,Knock].
    ini.Menus[1].Items.insert(ini.Menus[1].Items.begin(),
                              entry(QStringLiteral("Knock"), QStringLiteral("knockDialog"), {}, QStringLiteral("knockFitted")));
    ProjectTreeModel model;
    model.setDefinition(&ini, &evaluator);
    QCOMPARE(shape(model), kFullShape);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    host.values[QStringLiteral("knockFitted")] = 1;
    model.rebuild();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(shape(model), QStringLiteral("Tuning[Fuel,Warmup,Injection[Injectors]],Sensors[Knock,MAP],Tools"));

    // Without an evaluator no condition is evaluated: every entry shows, enabled.
    model.setDefinition(&ini, nullptr);
    // This 0 would hide Knock if it were read. The row stays because the model was given no
    // evaluator in the call above.
    host.values[QStringLiteral("knockFitted")] = 0;
    model.rebuild();
    QVERIFY(childNamed(model, QStringLiteral("Knock"), childNamed(model, QStringLiteral("Sensors"))).isValid());
}

// Two rows alike in name, action and type are told apart by their order.
void ProjectTreeModelTest::identicalEntriesMatchByPosition()
{
    ConditionHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    vl::ini::IniFile ini;
    // The condition is the one difference between the two entries, and it is not part of what rows
    // are matched by.
    ini.Menus.push_back(IniMenu{QStringLiteral("Menu"),
                                {entry(QStringLiteral("Same"), QStringLiteral("sameDialog")),
                                 entry(QStringLiteral("Same"), QStringLiteral("sameDialog"), QStringLiteral("second"))}});
    ProjectTreeModel model;
    model.setDefinition(&ini, &evaluator);
    const QModelIndex menu = model.index(0, 0);
    QCOMPARE(model.index(1, 0, menu).data(ProjectTreeModel::NodeEnabledRole).toBool(), false);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    host.values[QStringLiteral("second")] = 1;
    model.rebuild();
    QCOMPARE(changed.count(), 1);
    // If the second entry were matched with the first row, the change would be reported for row 0
    // or the rows would be moved about.
    QCOMPARE(changed[0][0].value<QModelIndex>().row(), 1);
    QCOMPARE(model.index(1, 0, menu).data(ProjectTreeModel::NodeEnabledRole).toBool(), true);
}

// The controller tells which targets open no screen; those rows are greyed
// with its sentence, page suffix included in what it is asked, and follow a
// change of its answer as one data change.
void ProjectTreeModelTest::targetsWithoutAScreenAreGreyedWithTheirReason()
{
    ConditionHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    vl::ini::IniFile ini;
    ini.Menus.push_back(IniMenu{QStringLiteral("Tools"),
                                {builtIn(QStringLiteral("std_ms2gentherm"), 0), builtIn(QStringLiteral("std_realtime"), -1),
                                 entry(QStringLiteral("Rev limits"), QStringLiteral("limitsDialog"))}});
    QStringList asked;
    // The callback captures this by reference, so clearing it later changes the answer without
    // installing a new callback. An empty answer means that the target does open a screen.
    QString reason = QStringLiteral("This calibration screen is not part of this version");
    ProjectTreeModel model;
    // Has to be set before setDefinition(), which builds the rows and asks about their targets at
    // once.
    model.noScreenReason = [&](const QString &target) {
        asked << target;
        return target.startsWith(QLatin1String("std_ms2gentherm")) ? reason : QString();
    };
    model.setDefinition(&ini, &evaluator);
    QVERIFY(asked.contains(QStringLiteral("std_ms2gentherm#0")));
    const QModelIndex menu = model.index(0, 0);
    const auto row = [&](int r) { return model.index(r, 0, menu); };
    QCOMPARE(row(0).data(ProjectTreeModel::NodeEnabledRole).toBool(), false);
    QCOMPARE(row(0).data(ProjectTreeModel::NodeTipRole).toString(), reason);
    for (int r : {1, 2}) {
        QCOMPARE(row(r).data(ProjectTreeModel::NodeEnabledRole).toBool(), true);
        QCOMPARE(row(r).data(ProjectTreeModel::NodeTipRole).toString(), QString());
    }

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    reason.clear();
    model.rebuild();
    // The enabled state and the tip both change, yet they arrive in one signal for the row.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(row(0).data(ProjectTreeModel::NodeEnabledRole).toBool(), true);
}

void ProjectTreeModelTest::roleNames()
{
    const QHash<int, QByteArray> expected{{Qt::UserRole + 1, "name"},     {Qt::UserRole + 2, "iconName"},
                                          {Qt::UserRole + 3, "action"},   {Qt::UserRole + 4, "nodeEnabled"},
                                          {Qt::UserRole + 5, "nodeType"}, {Qt::UserRole + 6, "nodeKey"},
                                          {Qt::UserRole + 7, "nodeTip"}};
    ProjectTreeModel model;
    // The whole hash is compared, so a role added to the model, or a default name such as
    // "display" kept from the base class, fails here until the list above is extended.
    QCOMPARE(model.roleNames(), expected);
}

// Runs with a QCoreApplication only, so tests added here cannot use anything that needs a
// QGuiApplication.
QTEST_GUILESS_MAIN(ProjectTreeModelTest)
#include "tst_projecttreemodel.moc"
