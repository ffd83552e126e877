// The dialog scenarios' helpers that work without a view: the rebin
// fixture, the walk over a built dialog's nodes and the walk over the
// definition's menu entries, on the rebin self-test's own definition.

#include "selftest/DialogToolkit.h"

#include "AppFixture.h"
#include "StderrCapture.h"

#include "ini/IniMenu.h"
#include "project/ProjectManager.h"

#include <QTest>

namespace {

// Makes a node with the three keys these walks are tested on. A leaf carries an empty list of
// items, not a missing one.
QVariantMap node(const char *kind, const char *action, const QVariantList &items = {})
{
    return {{QStringLiteral("kind"), QLatin1String(kind)},
            {QStringLiteral("action"), QLatin1String(action)},
            {QStringLiteral("items"), items}};
}

// Takes the children by value and moves them in, so nested braces can describe a whole submenu. An
// empty action makes an entry without a target.
vl::ini::IniMenuItem entry(const char *action, std::vector<vl::ini::IniMenuItem> children = {})
{
    vl::ini::IniMenuItem item;
    item.Action = QLatin1String(action);
    item.SubItems = std::move(children);
    return item;
}

} // namespace

// Shares one application and one project between all tests, opened once in initTestCase().
// rebinFixture() seeds its arrays anew in each row, so its rows do not depend on their order.
class TestDialogToolkit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The source folder is joined to the path at compile time, so the definition is found
        // whatever the working directory is.
        QVERIFY(m_fixture.app->createProject(QStringLiteral("Toolkit"), m_fixture.projects.path(), QString(),
                                             QStringLiteral(VL_SOURCE_DIR "/tests/smoke/rebin-restore.ini"), {}));
        m_fixture.app->setWorkOffline(true);
    }

    void rebinFixture_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QList<double>>("axis");
        QTest::addColumn<QList<double>>("corners"); // zs[0], zs[3], zs[12], zs[15]
        // Each cell is its x value plus twice its y value on a 4 x 4 table. Ascending, zs[3] is 30
        // + 2 * 0 = 30 and zs[12] is 0 + 2 * 30 = 60; descending, zs[0] is 30 + 2 * 30 = 90.
        QTest::newRow("ascending") << false << QList<double>{0, 10, 20, 30} << QList<double>{0, 30, 60, 90};
        QTest::newRow("descending") << true << QList<double>{30, 20, 10, 0} << QList<double>{90, 60, 30, 0};
    }

    void rebinFixture()
    {
        QFETCH(bool, descending);
        QFETCH(QList<double>, axis);
        QFETCH(QList<double>, corners);
        vl::project::ProjectManager &project = m_fixture.app->projectManager();
        seedRebinTable(project, descending);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(project.value(QStringLiteral("xs"), i), axis.at(i));
            QCOMPARE(project.value(QStringLiteral("ys"), i), axis.at(i));
        }
        const int cornerIndex[] = {0, 3, 12, 15};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(project.value(QStringLiteral("zs"), cornerIndex[i]), corners.at(i));
        // Row 1, column 2: xs[2] + 2 * ys[1].
        QCOMPARE(project.value(QStringLiteral("zs"), 6), axis.at(2) + 2 * axis.at(1));
    }

    // Every "unsupported" and "panelLink" node counts, the children of a
    // counted node included, and each is named on its own line.
    void unresolvedNodesAreAllCounted()
    {
        const DialogToolkit tools(*m_fixture.app, "smoke: dialog types: "); // the capture keeps "smoke: " lines
        const QVariantMap tree = node("dialog", "root",
                                      {node("unsupported", "gauge1", {node("panelLink", "inner")}),
                                       node("field", "reqFuel"), node("panel", "box", {node("panelLink", "deep")})});
        StderrCapture capture;
        // gauge1, the link below it and the link inside the panel make three. The panel and the
        // field are not counted, but the walk still goes down through the panel. The expected
        // lines also fix the order: a node comes before its children.
        QCOMPARE(tools.countUnresolvedNodes(tree), 3);
        QCOMPARE(capture.lines(), (QStringList{"dialog types: unresolved: gauge1", "dialog types: unresolved: inner",
                                               "dialog types: unresolved: deep"}));
        QCOMPARE(tools.countUnresolvedNodes(node("field", "x")), 0);
    }

    void menuEntriesResolve_data()
    {
        // The number is a position in the list built in menuEntriesResolve(), so a new entry there
        // must be added at the end or the rows here renumbered.
        QTest::addColumn<QVariant>("menuEntry"); // index into entries()
        QTest::addColumn<bool>("resolved");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("table without building a dialog") << QVariant(0) << true << QStringList{};
        QTest::newRow("curve") << QVariant(1) << true << QStringList{};
        QTest::newRow("dialog") << QVariant(2) << true << QStringList{};
        QTest::newRow("separator and group visit their children") << QVariant(3) << true << QStringList{};
        QTest::newRow("unknown target") << QVariant(4) << false << QStringList{"dialog types: unresolved menu: nope"};
        // The group's first child resolves, `missing` does not, and `later_missing` is never
        // reported: the walk stops at the first child that fails.
        QTest::newRow("unknown child under a group") << QVariant(5) << false
                                                     << QStringList{"dialog types: unresolved menu: missing"};
        QTest::newRow("an unresolved entry's children are not visited")
            << QVariant(6) << false << QStringList{"dialog types: unresolved menu: outer"};
    }

    void menuEntriesResolve()
    {
        QFETCH(QVariant, menuEntry);
        QFETCH(bool, resolved);
        QFETCH(QStringList, lines);
        // An entry with an empty action is not looked up itself, so entry 3 passes on its children
        // alone and entry 5 fails only through one of them.
        const std::vector<vl::ini::IniMenuItem> entries{
            entry("pwm_duties_Tbl_a"),
            entry("pwm_curve_a"),
            entry("all_components"),
            entry("std_separator", {entry(""), entry("all_components")}),
            entry("nope"),
            entry("", {entry("pwm_curve_a"), entry("missing"), entry("later_missing")}),
            entry("outer", {entry("inner")}),
        };
        const DialogToolkit tools(*m_fixture.app, "smoke: dialog types: "); // the capture keeps "smoke: " lines
        // Starts right before the call, so the compared lines are those of this one entry.
        StderrCapture capture;
        QCOMPARE(tools.checkDefinitionMenuItem(entries.at(std::size_t(menuEntry.toInt()))), resolved);
        QCOMPARE(capture.lines(), lines);
    }

private:
    AppFixture m_fixture;
};

QTEST_MAIN(TestDialogToolkit)
#include "tst_dialogtoolkit.moc"
