// The plug-in workspace of the main view offscreen: the bar of workspace
// panels, one page per open workspace panel kept across updates and dropped
// when its panel closes, the page of the active panel shown in place of the
// main split, and every way back to the tuning workspace. Panels are handed
// to the program's plug-in UI host as its runtime would open them.

#include "QmlViewFixture.h"

#include <QJSValue>

namespace {

struct Shell {
    Shell() { view = fixture.show("MainView { }", QSize(1280, 800)); }

    vl::plugins::UiHost &host() { return fixture.services.pluginUi; }

    QObject *panel(const QString &key, const QString &title, int placement)
    {
        QObject *object = fixture.create(QStringLiteral("QtObject { property string key: \"%1\"; "
                                                        "property string title: \"%2\"; property int placement: %3; "
                                                        "property string error: \"\"; property bool closing: false; "
                                                        "property bool available: true; property var roots: []; "
                                                        "property string focusNode: \"\"; signal focusRequested(); "
                                                        "property var geometry: ({minWidth: 200, minHeight: 120, "
                                                        "width: 400, height: 300}) }")
                                             .arg(key, title)
                                             .arg(placement)
                                             .toUtf8());
        return object;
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
        QTest::newRow("floating panels only") << QList<int>{0, 2} << QStringList{};
        QTest::newRow("workspace panels among floating ones") << QList<int>{1, 0, 1} << QStringList{"p0", "p2"};
    }

    void barListsTheWorkspacePanels()
    {
        QFETCH(QList<int>, placements);
        QFETCH(QStringList, tabs);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        QList<QObject *> panels;
        for (int i = 0; i < placements.size(); ++i)
            panels << shell.panel(QStringLiteral("p%1").arg(i), QStringLiteral("Panel <b>%1</b>").arg(i), placements[i]);
        shell.host().setPanels(panels);

        QQuickItem *bar = shell.item(QStringLiteral("tuningWorkspaceTab"))->parentItem()->parentItem();
        QCOMPARE(bar->isVisible(), !tabs.isEmpty());
        QCOMPARE(shell.tabs(), tabs);
        QCOMPARE(QStringList(shell.pages().keys()), tabs);
        for (const QString &key : tabs) {
            const QString title = QStringLiteral("Panel <b>%1</b>").arg(key.mid(1));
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
        QObject *boost = shell.panel(QStringLiteral("boost"), QStringLiteral("Boost"), 1);
        QObject *fuel = shell.panel(QStringLiteral("fuel"), QStringLiteral("Fuel"), 1);
        shell.host().setPanels({boost, fuel});
        QQuickItem *split = shell.item(QStringLiteral("mainSplit"));
        QQuickItem *workspace = shell.item(QStringLiteral("pluginWorkspace"));

        QVERIFY(shell.click(QStringLiteral("pluginTab:fuel")));
        QCOMPARE(shell.host().activeWorkspace(), QStringLiteral("fuel"));
        QVERIFY(workspace->isVisible());
        QVERIFY(!split->isVisible());
        const auto pages = shell.pages();
        QVERIFY(pages.value(QStringLiteral("fuel"))->isVisible());
        QVERIFY(!pages.value(QStringLiteral("boost"))->isVisible());
        QCOMPARE(pages.value(QStringLiteral("fuel"))->property("panel").value<QObject *>(), fuel);
        QCOMPARE(pages.value(QStringLiteral("fuel"))->size(), workspace->size());

        QVERIFY(shell.click(QStringLiteral("pluginTab:boost")));
        QVERIFY(pages.value(QStringLiteral("boost"))->isVisible());
        QVERIFY(!pages.value(QStringLiteral("fuel"))->isVisible());

        QVERIFY(shell.click(QStringLiteral("tuningWorkspaceTab")));
        QCOMPARE(shell.host().activeWorkspace(), QString());
        QVERIFY(split->isVisible());
        QVERIFY(!workspace->isVisible());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void pagesFollowTheOpenPanels()
    {
        Shell shell;
        QObject *boost = shell.panel(QStringLiteral("boost"), QStringLiteral("Boost"), 1);
        QObject *fuel = shell.panel(QStringLiteral("fuel"), QStringLiteral("Fuel"), 1);
        QObject *floating = shell.panel(QStringLiteral("scope"), QStringLiteral("Scope"), 0);
        shell.host().setPanels({boost, fuel});
        QPointer<QQuickItem> boostPage = shell.pages().value(QStringLiteral("boost"));
        QPointer<QQuickItem> fuelPage = shell.pages().value(QStringLiteral("fuel"));
        QVERIFY(boostPage && fuelPage);

        // An update keeps the page of a panel that stays open.
        shell.host().setPanels({fuel, floating});
        QCOMPARE(shell.pages().keys(), QList<QString>{QStringLiteral("fuel")});
        QCOMPARE(shell.pages().value(QStringLiteral("fuel")), fuelPage.data());
        QTRY_VERIFY(boostPage.isNull());

        // A panel closed while shown: the main split comes back.
        shell.host().focusPanel(fuel);
        QVERIFY(!shell.item(QStringLiteral("mainSplit"))->isVisible());
        shell.host().setPanels({floating});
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
        shell.host().setPanels({fuel});
        shell.host().focusPanel(fuel);
        QCOMPARE(shell.host().activeWorkspace(), QStringLiteral("fuel"));
        app.showView(kind.isEmpty() ? app.viewKind() : kind);
        QCOMPARE(shell.host().activeWorkspace(), QString());
        QVERIFY(shell.item(QStringLiteral("mainSplit"))->isVisible());
        // The page stays for the next visit.
        QVERIFY(shell.pages().contains(QStringLiteral("fuel")));
    }
};

QTEST_MAIN(TestPluginWorkspace)
#include "tst_pluginworkspace.moc"
