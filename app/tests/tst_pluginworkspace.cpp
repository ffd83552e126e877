// The plug-in workspace of the main view offscreen: the bar of workspace
// panels, one page per open workspace panel kept across updates and dropped
// when its panel closes, the page of the active panel shown in place of the
// main split, and every way back to the tuning workspace. Panels are defined
// and opened through the program's plug-in UI host by a worker-less session.

#include "DetachedSession.h"
#include "GridBarsClear.h"
#include "GridStripMeets.h"
#include "QmlViewFixture.h"
#include "ViewProject.h"

#include "dashboard/DashboardController.h"

#include <QJSValue>

namespace {

struct Shell {
    Shell()
    {
        view = fixture.show("MainView { }", QSize(1280, 800));
        host().attachSession(&plugin.session);
    }

    vl::plugins::UiHost &host() { return fixture.services.pluginUi; }

    // Defines and opens a panel (placement 1 docked, 2 a window of its own);
    // the main area stays as it was. Its key is the name and "/".
    QObject *panel(const QString &name, const QString &title, int placement)
    {
        const QString id = QStringLiteral("dev.test.ws.") + name;
        const QJsonObject definition{
            {"id", id},           {"title", title},     {"menu", QString()}, {"flags", 0},
            {"placements", placement}, {"schema", 1},   {"width", 400},      {"height", 300},
            {"minWidth", 200},    {"minHeight", 150},
            {"nodes", QJsonArray{QJsonObject{{"id", "a"}, {"parent", ""}, {"type", 8}, {"props", QJsonObject{}}}}}};
        host().handleUiRequest(&plugin.session, ++requests, {{"op", "define"}, {"panel", definition}});
        const QString active = host().activeWorkspace();
        QObject *opened = host().openPanel(id, QString(), placement);
        host().setActiveWorkspace(active);
        return opened;
    }

    static QString key(const QString &name) { return QStringLiteral("dev.test.ws.") + name + QLatin1Char('/'); }

    // Closes the open panels that are not listed.
    void keepOnly(const QList<QObject *> &keep)
    {
        for (const QVariant &panel : host().panels()) {
            if (!keep.contains(panel.value<QObject *>()))
                host().closePanel(panel.value<QObject *>());
        }
    }

    QQuickItem *item(const QString &name) const
    {
        return QmlViewFixture::findItem(fixture.window->contentItem(), name);
    }

    // The workspace's pages by panel key.
    QMap<QString, QQuickItem *> pages() const
    {
        QVariant map = item(QStringLiteral("pluginWorkspace"))->property("pages");
        if (map.canConvert<QJSValue>())
            map = map.value<QJSValue>().toVariant();
        QMap<QString, QQuickItem *> result;
        const QVariantMap pages = map.toMap();
        for (auto it = pages.cbegin(); it != pages.cend(); ++it)
            result.insert(it.key(), it.value().value<QQuickItem *>());
        return result;
    }

    // The keys of the workspace buttons, in bar order.
    QStringList tabs() const
    {
        QStringList keys;
        QQuickItem *bar = item(QStringLiteral("tuningWorkspaceTab"))->parentItem();
        for (QQuickItem *child : bar->childItems()) {
            if (child->objectName().startsWith(QLatin1String("pluginTab:")))
                keys << child->objectName().mid(10);
        }
        return keys;
    }

    bool click(const QString &name)
    {
        // The last click's layout and positioning take effect first.
        if (!fixture.nextFrame())
            return false;
        QQuickItem *target = item(name);
        if (!target || !target->isVisible())
            return false;
        QTest::mouseClick(fixture.window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return true;
    }

    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    DetachedSession plugin{QStringLiteral("dev.test.ws"), VL_CAP_UI};
    quint32 requests = 0;
    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
};

} // namespace

class TestPluginWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void barListsTheWorkspacePanels_data()
    {
        QTest::addColumn<QList<int>>("placements");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("no panel") << QList<int>{} << QStringList{};
        QTest::newRow("floating panels only") << QList<int>{2, 2} << QStringList{};
        QTest::newRow("workspace panels among floating ones") << QList<int>{1, 2, 1}
                                                              << QStringList{Shell::key("p0"), Shell::key("p2")};
    }

    void barListsTheWorkspacePanels()
    {
        QFETCH(QList<int>, placements);
        QFETCH(QStringList, tabs);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        for (int i = 0; i < placements.size(); ++i)
            QVERIFY(shell.panel(QStringLiteral("p%1").arg(i), QStringLiteral("Panel <b>%1</b>").arg(i), placements[i]));

        QQuickItem *bar = shell.item(QStringLiteral("tuningWorkspaceTab"))->parentItem()->parentItem();
        QCOMPARE(bar->isVisible(), !tabs.isEmpty());
        QCOMPARE(shell.tabs(), tabs);
        QCOMPARE(QStringList(shell.pages().keys()), tabs);
        for (const QString &key : tabs) {
            const QString title = QStringLiteral("Panel <b>%1</b>").arg(key.mid(13, 1));
            QCOMPARE(shell.item(QStringLiteral("pluginTab:") + key)->property("text").toString(), title);
        }
        // Nothing shows in place of the main split until a panel is chosen.
        QVERIFY(shell.item(QStringLiteral("mainSplit"))->isVisible());
        QVERIFY(!shell.item(QStringLiteral("pluginWorkspace"))->isVisible());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void chosenPanelTakesTheMainArea()
    {
        Shell shell;
        shell.panel(QStringLiteral("boost"), QStringLiteral("Boost"), 1);
        QObject *fuel = shell.panel(QStringLiteral("fuel"), QStringLiteral("Fuel"), 1);
        const QString boostKey = Shell::key(QStringLiteral("boost"));
        const QString fuelKey = Shell::key(QStringLiteral("fuel"));
        QQuickItem *split = shell.item(QStringLiteral("mainSplit"));
        QQuickItem *workspace = shell.item(QStringLiteral("pluginWorkspace"));

        QVERIFY(shell.click(QStringLiteral("pluginTab:") + fuelKey));
        QCOMPARE(shell.host().activeWorkspace(), fuelKey);
        QVERIFY(workspace->isVisible());
        QVERIFY(!split->isVisible());
        const auto pages = shell.pages();
        QVERIFY(pages.value(fuelKey)->isVisible());
        QVERIFY(!pages.value(boostKey)->isVisible());
        QCOMPARE(pages.value(fuelKey)->property("panel").value<QObject *>(), fuel);
        QCOMPARE(pages.value(fuelKey)->size(), workspace->size());

        QVERIFY(shell.click(QStringLiteral("pluginTab:") + boostKey));
        QVERIFY(pages.value(boostKey)->isVisible());
        QVERIFY(!pages.value(fuelKey)->isVisible());

        QVERIFY(shell.click(QStringLiteral("tuningWorkspaceTab")));
        QCOMPARE(shell.host().activeWorkspace(), QString());
        QVERIFY(split->isVisible());
        QVERIFY(!workspace->isVisible());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // A table on the tuning workspace at 1280 x 800 keeps its last column
    // clear of a scroll bar when a workspace panel opens and its row of
    // tabs appears above the main area, and after a visit to the panel,
    // with the breakpoints over the grid and under it: no scroll bar shows
    // while every row has room, and none lies over a cell; the breakpoints
    // under the grid follow its last row.
    void tableKeepsItsLastColumnUnderTheTabRow_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("binsBottom");
        QTest::newRow("dark") << "Dark" << false;
        QTest::newRow("light") << "Light" << false;
        QTest::newRow("dark, bins below") << "Dark" << true;
        QTest::newRow("light, bins below") << "Light" << true;
    }
    void tableKeepsItsLastColumnUnderTheTabRow()
    {
        QFETCH(QString, theme);
        QFETCH(bool, binsBottom);
        Shell shell;
        shell.fixture.services.theme.setThemeName(theme);
        QVERIFY(openViewProject(shell.fixture, QStringLiteral("tables-ecu.ini")));
        AppController &app = shell.fixture.services.app;
        app.setXBinsBottom(binsBottom);
        app.dashboard()->setActivePageIndex(1); // the dashboard's Tuning page
        app.navigate(QStringLiteral("veTbl"));
        QTRY_VERIFY(shell.item(QStringLiteral("tableGrid")) && shell.item(QStringLiteral("tableGrid"))->isVisible());
        QVERIFY(shell.fixture.nextFrame());
        const auto clear = [&](const QString &when, bool save = true) {
            QTest::qWait(50);
            QVERIFY(shell.fixture.nextFrame());
            QVERIFY(shell.fixture.nextFrame());
            QList<QQuickItem *> grids = QmlViewFixture::findAll(shell.fixture.window->contentItem(), QStringLiteral("tableGrid"));
            int shown = 0;
            for (QQuickItem *grid : std::as_const(grids)) {
                if (!grid->isVisible())
                    continue;
                ++shown;
                const QString at = QStringLiteral("%1: grid %2 x %3, content %4 x %5")
                                       .arg(when)
                                       .arg(grid->width())
                                       .arg(grid->height())
                                       .arg(grid->property("contentWidth").toDouble())
                                       .arg(grid->property("contentHeight").toDouble());
                const GridBarsClear bars = gridBarsClear(grid);
                QVERIFY2(bars.cells > 0, qPrintable(at));
                QVERIFY2(bars.clear(), qPrintable(at + QStringLiteral(": ") + bars.text()));
                for (QQuickItem *child : grid->childItems())
                    if (child->inherits("QQuickScrollBar"))
                        QVERIFY2(!child->isVisible(), qPrintable(at));
                QVERIFY2(grid->property("contentHeight").toDouble() <= grid->height() + 0.5, qPrintable(at));
                const GridStripMeets strip = gridStripMeets(grid);
                QCOMPARE(strip.shown, binsBottom);
                QVERIFY2(!binsBottom || strip.meets(), qPrintable(at + QStringLiteral(": ") + strip.text()));
            }
            QVERIFY(shown > 0);
            if (save)
                shell.fixture.window->grabWindow().save(
                    QDir(QCoreApplication::applicationDirPath())
                        .filePath(QStringLiteral("pluginworkspace-table-%1%2-%3.png")
                                      .arg(theme, binsBottom ? QStringLiteral("-bins-below") : QString(), when)));
        };
        clear(QStringLiteral("alone"));
        shell.panel(QStringLiteral("boost"), QStringLiteral("Boost"), 1);
        QTRY_VERIFY(shell.item(QStringLiteral("tuningWorkspaceTab"))->isVisible());
        clear(QStringLiteral("under-the-tabs"));
        // The tab row and the chrome around the page differ in height with
        // fonts and titles: the window's heights down a whole row step of the
        // grid are checked too.
        for (int height = 799; height >= 780; --height) {
            shell.fixture.window->resize(1280, height);
            shell.view->setHeight(height);
            clear(QStringLiteral("under-the-tabs-%1").arg(height), false);
            if (QTest::currentTestFailed())
                return;
        }
        shell.fixture.window->resize(1280, 800);
        shell.view->setHeight(800);
        QVERIFY(shell.click(QStringLiteral("pluginTab:") + Shell::key(QStringLiteral("boost"))));
        QVERIFY(shell.click(QStringLiteral("tuningWorkspaceTab")));
        clear(QStringLiteral("back-from-the-panel"));
        // A table opened while the panel holds the main area.
        QVERIFY(shell.click(QStringLiteral("pluginTab:") + Shell::key(QStringLiteral("boost"))));
        app.navigate(QStringLiteral("loadCurve"));
        QVERIFY(shell.fixture.nextFrame());
        app.navigate(QStringLiteral("veTbl"));
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.click(QStringLiteral("tuningWorkspaceTab")));
        clear(QStringLiteral("opened-behind-the-panel"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void pagesFollowTheOpenPanels()
    {
        Shell shell;
        shell.panel(QStringLiteral("boost"), QStringLiteral("Boost"), 1);
        QObject *fuel = shell.panel(QStringLiteral("fuel"), QStringLiteral("Fuel"), 1);
        const QString fuelKey = Shell::key(QStringLiteral("fuel"));
        QPointer<QQuickItem> boostPage = shell.pages().value(Shell::key(QStringLiteral("boost")));
        QPointer<QQuickItem> fuelPage = shell.pages().value(fuelKey);
        QVERIFY(boostPage && fuelPage);

        // An update keeps the page of a panel that stays open.
        QObject *floating = shell.panel(QStringLiteral("scope"), QStringLiteral("Scope"), 2);
        shell.keepOnly({fuel, floating});
        QCOMPARE(shell.pages().keys(), QList<QString>{fuelKey});
        QCOMPARE(shell.pages().value(fuelKey), fuelPage.data());
        QTRY_VERIFY(boostPage.isNull());

        // A panel closed while shown: the main split comes back.
        shell.host().focusPanel(fuel);
        QVERIFY(!shell.item(QStringLiteral("mainSplit"))->isVisible());
        shell.keepOnly({floating});
        QVERIFY(shell.pages().isEmpty());
        QTRY_VERIFY(fuelPage.isNull());
        QCOMPARE(shell.host().activeWorkspace(), QString());
        QVERIFY(shell.item(QStringLiteral("mainSplit"))->isVisible());

        // A floating panel never becomes the workspace; its window belongs
        // to the main window.
        shell.host().focusPanel(floating);
        QCOMPARE(shell.host().activeWorkspace(), QString());
        QObject *floatingPanels = shell.item(QStringLiteral("floatingPluginPanels"));
        QVERIFY(floatingPanels);
        QCOMPARE(floatingPanels->property("parentWindow").value<QObject *>(), shell.fixture.window.get());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void anyViewSwitchLeavesTheWorkspace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the kind already shown") << "";
        QTest::newRow("another kind") << "welcome";
    }

    void anyViewSwitchLeavesTheWorkspace()
    {
        QFETCH(QString, kind);
        Shell shell;
        AppController &app = shell.fixture.services.app;
        QObject *fuel = shell.panel(QStringLiteral("fuel"), QStringLiteral("Fuel"), 1);
        shell.host().focusPanel(fuel);
        QCOMPARE(shell.host().activeWorkspace(), Shell::key(QStringLiteral("fuel")));
        app.showView(kind.isEmpty() ? app.viewKind() : kind);
        QCOMPARE(shell.host().activeWorkspace(), QString());
        QVERIFY(shell.item(QStringLiteral("mainSplit"))->isVisible());
        // The page stays for the next visit.
        QVERIFY(shell.pages().contains(Shell::key(QStringLiteral("fuel"))));
    }
};

QTEST_MAIN(TestPluginWorkspace)
#include "tst_pluginworkspace.moc"
