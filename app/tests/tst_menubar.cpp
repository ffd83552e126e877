// The menu bar offscreen with the real application controller: mnemonic
// labels, entry keys and what an entry runs, the rows built from the
// application's menus, the enable-condition tooltip, the right-click request
// for a shortcut and the shortcut capture dialog.

#include "ViewProject.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {

#define VERIFY_NO_WARNINGS(fixture) QVERIFY2((fixture).warnings.isEmpty(), qPrintable((fixture).warnings.join(QLatin1Char('\n'))))

QVariantMap entryFrom(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).toVariant().toMap();
}

QQuickItem *menuBarIn(QmlViewFixture &fixture)
{
    return fixture.show("Item { AppMenuBar { objectName: \"bar\"; width: parent.width } }", QSize(1000, 700));
}

} // namespace

class TestMenuBar : public QObject
{
    Q_OBJECT

private slots:
    void menuLabelMarkup_data()
    {
        QTest::addColumn<QString>("menuText");
        QTest::addColumn<QString>("markup");

        QTest::newRow("mnemonic underlined") << "Velm&ora" << "Velm<u>o</u>ra";
        QTest::newRow("doubled ampersand is literal") << "&&Save" << "&amp;Save";
        QTest::newRow("only the first mnemonic") << "A&b&c" << "A<u>b</u>c";
        QTest::newRow("trailing ampersand dropped") << "Trailing&" << "Trailing";
        QTest::newRow("angle brackets literal") << "<b>x</b>" << "&lt;b&gt;x&lt;/b&gt;";
        QTest::newRow("marked angle bracket") << "&<img>" << "<u>&lt;</u>img&gt;";
        QTest::newRow("no marks") << "Plain" << "Plain";
        QTest::newRow("empty") << "" << "";
    }

    void menuLabelMarkup()
    {
        QFETCH(QString, menuText);
        QFETCH(QString, markup);
        QmlViewFixture fixture;
        QObject *label = fixture.create("MenuLabel {}");
        QVERIFY2(label, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        label->setProperty("menuText", menuText);
        QCOMPARE(label->property("text").toString(), markup);
        QCOMPARE(label->property("textFormat").toInt(), 4); // Text.StyledText
        VERIFY_NO_WARNINGS(fixture);
    }

    void entryKeys_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("key");

        QTest::newRow("navigation target wins over command")
            << QByteArray(R"({"label": "VE", "navigate": "veTable1Tbl", "command": "burn"})") << "nav:veTable1Tbl";
        QTest::newRow("plug-in panel always")
            << QByteArray(R"({"label": "P", "pluginPanel": "gauges", "navigate": "x", "command": "y"})") << "plugin:gauges";
        QTest::newRow("command") << QByteArray(R"({"label": "Open", "command": "open-project"})") << "cmd:open-project";
        QTest::newRow("empty navigation target falls to command")
            << QByteArray(R"({"label": "Open", "navigate": "", "command": "open-project"})") << "cmd:open-project";
        QTest::newRow("nothing to run") << QByteArray(R"({"label": "Nothing", "command": "", "submenu": []})") << "";
    }

    void entryKeys()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, key);
        QmlViewFixture fixture;
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        QVariant result;
        QVERIFY(QMetaObject::invokeMethod(bar, "entryKey", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, entryFrom(entry))));
        QCOMPARE(result.toString(), key);
        VERIFY_NO_WARNINGS(fixture);
    }

    void dispatchRunsTheEntrysTarget()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        AppController &app = fixture.services.app;
        QSignalSpy commands(&app, &AppController::featureUsed);

        const auto dispatch = [&](const QByteArray &entry) {
            return QMetaObject::invokeMethod(bar, "dispatch", Q_ARG(QVariant, entryFrom(entry)));
        };
        QVERIFY(dispatch(R"({"label": "VE", "navigate": "veTable1Tbl", "command": "burn"})"));
        QCOMPARE(app.textViewKind(), QStringLiteral("table"));
        QCOMPARE(app.textViewParam().value(QStringLiteral("id")).toString(), QStringLiteral("veTable1Tbl"));
        for (const QList<QVariant> &used : commands)
            QVERIFY(used.at(0).toString() != QLatin1String("burn"));

        commands.clear();
        QVERIFY(dispatch(R"({"label": "About", "command": "about"})"));
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("about"));

        commands.clear();
        QVERIFY(dispatch(R"({"label": "Nothing", "submenu": []})"));
        QCOMPARE(commands.count(), 0);
        QCOMPARE(app.textViewKind(), QStringLiteral("table"));
        VERIFY_NO_WARNINGS(fixture);
    }

    void barBuildsRowsFromTheApplicationMenus()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        const QVariantList mainMenu = fixture.services.app.mainMenu();
        QCOMPARE(bar->property("count").toInt(), mainMenu.size());

        // Top-level menus in bar order, each with its button.
        for (int i = 0; i < mainMenu.size(); ++i) {
            QObject *menu = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:%1").arg(i));
            QVERIFY2(menu, qPrintable(QString::number(i)));
            QCOMPARE(menu->property("title").toString(), mainMenu.at(i).toMap().value(QStringLiteral("label")).toString());
        }
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("appMenuButton:&File")));
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Velm&ora")));
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Plugins")));

        // Rows of the definition's menus, a submenu among them, and a row
        // whose enable condition fails.
        QObject *ve = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl"));
        QVERIFY(ve);
        QCOMPARE(ve->property("text").toString(), QStringLiteral("&VE Table"));
        QCOMPARE(ve->property("shortcutKey").toString(), QStringLiteral("nav:veTable1Tbl"));
        QCOMPARE(ve->property("checkable").toBool(), false);
        QObject *launch = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:launchDialog"));
        QVERIFY(launch);
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project")));

        // Triggering a row runs its entry.
        QMetaObject::invokeMethod(ve, "triggered");
        QCOMPARE(fixture.services.app.textViewKind(), QStringLiteral("table"));

        // A rebuild replaces every menu.
        QPointer<QObject> oldRow = ve;
        fixture.services.app.closeProject();
        QTRY_VERIFY(oldRow.isNull());
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl")));
        QCOMPARE(bar->property("count").toInt(), fixture.services.app.mainMenu().size());
        VERIFY_NO_WARNINGS(fixture);
    }

    void rightClickAsksForAShortcut()
    {
        QmlViewFixture fixture;
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        QSignalSpy requests(bar, SIGNAL(shortcutRequested(QString, QString)));

        auto *button = QmlViewFixture::find<QQuickItem>(bar, QStringLiteral("appMenuButton:&File"));
        QVERIFY(button);
        QTest::mouseClick(fixture.window.get(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QObject *menu = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:0"));
        QCOMPARE(menu->property("title").toString(), QStringLiteral("&File"));
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *row = QmlViewFixture::find<QQuickItem>(bar, QStringLiteral("menuEntry:cmd:open-project"));
        QVERIFY(row && row->isVisible());
        QVERIFY(fixture.nextFrame()); // the menu takes its place when it is polished

        QTest::mouseClick(fixture.window.get(), Qt::RightButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("cmd:open-project"));
        QCOMPARE(requests.at(0).at(1).toString(), row->property("text").toString());
        QTRY_VERIFY(!menu->property("visible").toBool());
        VERIFY_NO_WARNINGS(fixture);
    }

    void rightClickNeedsAShortcutKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("requests");
        QTest::newRow("row with a key") << "nav:limitsDialog" << 1;
        QTest::newRow("row without a key") << "" << 0;
    }

    void rightClickNeedsAShortcutKey()
    {
        QFETCH(QString, key);
        QFETCH(int, requests);
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show("Item { StyledMenuItem { objectName: \"row\"; text: \"&Limits\"; width: 220 } }");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *row = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("row"));
        row->setProperty("shortcutKey", key);
        QSignalSpy spy(row, SIGNAL(shortcutRequested(QString, QString)));
        QTest::mouseClick(fixture.window.get(), Qt::RightButton, {}, QPoint(20, 10));
        QTest::qWait(20);
        QCOMPARE(spy.count(), requests);
        if (requests)
            QCOMPARE(spy.at(0), (QList<QVariant>{key, QStringLiteral("&Limits")}));
        VERIFY_NO_WARNINGS(fixture);
    }

    void conditionTooltip_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("shown");

        QTest::newRow("disabled with a condition") << false << "rpmLimit > 9000" << true;
        QTest::newRow("disabled without a condition") << false << "" << false;
        QTest::newRow("enabled with a condition") << true << "rpmLimit > 9000" << false;
    }

    void conditionTooltip()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        QFETCH(bool, shown);
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show("Item { StyledMenuItem { objectName: \"row\"; text: \"&Launch\"; width: 220 } }");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *row = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("row"));
        row->setProperty("enabled", enabled);
        row->setProperty("conditionTip", tip);
        QObject *toolTip = QmlViewFixture::find(row, QStringLiteral("conditionTip"));
        QVERIFY(toolTip);
        QTest::mouseMove(fixture.window.get(), QPoint(300, 300));
        QTest::mouseMove(fixture.window.get(), QPoint(20, 10));
        if (shown) {
            QTRY_VERIFY(toolTip->property("visible").toBool());
            QCOMPARE(toolTip->property("text").toString(), QStringLiteral("Enable condition: ") + tip);
        } else {
            QTest::qWait(50);
            QVERIFY(!toolTip->property("visible").toBool());
        }
        QTest::mouseMove(fixture.window.get(), QPoint(300, 300));
        QTRY_VERIFY(!toolTip->property("visible").toBool());
        VERIFY_NO_WARNINGS(fixture);
    }
};

QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
