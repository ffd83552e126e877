// The menu bar offscreen with the real application controller: mnemonic
// labels, entry keys and what an entry runs, the rows built from the
// application's menus, the enable-condition tooltip, the right-click request
// for a shortcut and the shortcut capture dialog.

#include "ViewProject.h"

#include <QDir>
#include <functional>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>

namespace {

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here that
// is the test itself, and the failure is reported at the test's own line. It stands at the end of
// a test, when the warnings of all its steps have been collected.
#define VERIFY_NO_WARNINGS(fixture) QVERIFY2((fixture).warnings.isEmpty(), qPrintable((fixture).warnings.join(QLatin1Char('\n'))))

// Gives the bar an entry in the form of a variant map, as the application's menus have it. Text
// that is not valid JSON becomes an empty map without any message, which looks like an entry with
// nothing to run.
QVariantMap entryFrom(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).toVariant().toMap();
}

// The returned item is the outer one; tests look up the bar in it by the name "bar". Since
// rowsWhenOpened is not set, this bar makes its rows at once and they can be found without opening
// a menu. Callers check for null before they go on.
QQuickItem *menuBarIn(QmlViewFixture &fixture)
{
    return fixture.show("Item { AppMenuBar { objectName: \"bar\"; width: parent.width } }", QSize(1000, 700));
}

// The window's one shared tip while it shows by `row`, else null.
QObject *tipShownBy(QmlViewFixture &fixture, const QQuickItem *row)
{
    // The tip is a QML singleton of the engine, so it is fetched by its type id and not searched
    // for below the row.
    QObject *tips = fixture.engine.singletonInstance<QObject *>(qmlTypeId("Velmora.App", 1, 0, "WholeTextTip"));
    QObject *tip = tips ? tips->property("tip").value<QObject *>() : nullptr;
    // Being visible is not enough, as the same tip serves other rows too; its parent tells which
    // row it is showing for.
    if (!tip || !tip->property("visible").toBool() || tip->property("parent").value<QQuickItem *>() != row)
        return nullptr;
    return tip;
}

// The centre of an item in scene coordinates, which are the window coordinates QTest's mouse
// functions take. The item must already have been laid out, or the point is that of its earlier
// place.
QPoint sceneCentreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The capture dialog in a window, opened for the "Rev limits" entry.
QObject *openDialog(QmlViewFixture &fixture, const QString &label = QStringLiteral("&Rev limits"))
{
    QQuickItem *root = fixture.show("Item { ShortcutDialog {} }", QSize(600, 400));
    QObject *dialog = root ? QmlViewFixture::find(root, QStringLiteral("shortcutDialog")) : nullptr;
    if (!dialog)
        return nullptr;
    // openFor is a QML function with untyped parameters. Such parameters are QVariant to the
    // meta-object system, so the arguments are wrapped; with plain strings the call would find no
    // matching method.
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("nav:limitsDialog")), Q_ARG(QVariant, label));
    // Keys sent before the popup is fully open could miss its capture field, so the dialog is
    // handed out only once it reports being opened, and null is returned if that does not happen
    // in time.
    if (!QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }))
        return nullptr;
    return dialog;
}

// Clicks the middle of the button with that object name inside the dialog. The name has to exist,
// and the dialog has to be laid out, which is why callers wait for a frame first.
void clickButton(QmlViewFixture &fixture, QObject *dialog, const char *name)
{
    auto *button = QmlViewFixture::find<QQuickItem>(dialog, QString::fromLatin1(name));
    QTest::mouseClick(fixture.window.get(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
}

// The plug-in UI host as far as the bar reads it: its panel menus and the
// panels it was asked to open.
class PluginMenus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList menus MEMBER menus NOTIFY menusChanged)

public:
    // Records the call as definition, slash, instance. An empty instance therefore leaves a
    // trailing slash, as in "gauges/".
    Q_INVOKABLE void openPanel(const QString &definition, const QString &instance)
    {
        opened << definition + QLatin1Char('/') + instance;
    }

    // Assigning this member from C++ does not send the notify signal, so the tests change it first
    // and then emit menusChanged themselves.
    QVariantList menus;
    QStringList opened;

signals:
    void menusChanged();
};

// The bar's top-level menu `index` in bar order, whether its title stands
// in the bar or in the overflow menu.
QObject *topMenuOf(QObject *bar, int index)
{
    // Reads the bar's own list of menus instead of asking for the menu at a position, because
    // titles in the overflow menu have no position in the bar. An index past the end gives null.
    const QVariantList menus = bar->property("allMenus").toList();
    return index < menus.size() ? menus.at(index).value<QObject *>() : nullptr;
}

// What a menu shows, row by row, its submenus' rows within.
QStringList rowsOf(QObject *menu, const QString &indent = QString())
{
    QStringList rows;
    // A null menu counts as one without rows, so the result is an empty list; callers that compare
    // two lists have to rule that out themselves.
    const int count = menu ? menu->property("count").toInt() : 0;
    for (int i = 0; i < count; ++i) {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
        if (!row) {
            // A position without an item is written down rather than skipped, so a gap in one menu
            // cannot compare equal to a shorter menu.
            rows << indent + QStringLiteral("(none)");
            continue;
        }
        // Items without this property, such as separators, are told by their type alone. QML class
        // names can carry a generated ending after an underscore, which is cut off so that it
        // plays no part in the comparison.
        if (row->metaObject()->indexOfProperty("shortcutText") < 0) {
            rows << indent + QString::fromLatin1(row->metaObject()->className()).section(QLatin1Char('_'), 0, 0);
            continue;
        }
        QStringList fields;
        // The properties a user can notice, put into one line per row. A failed comparison then
        // shows the whole row and the value that differs.
        for (const char *name : {"objectName", "text", "shortcutText", "shortcutKey", "iconText", "conditionTip",
                                 "unavailableTip", "enabled", "checkable", "checked"})
            fields << QString::fromLatin1(name) + QLatin1Char('=') + row->property(name).toString();
        rows << indent + fields.join(QLatin1Char(' '));
        // The rows of a submenu follow their own row, indented by two more spaces, so two menus
        // are equal only if they nest the same way.
        if (auto *submenu = row->property("subMenu").value<QObject *>())
            rows << rowsOf(submenu, indent + QStringLiteral("  "));
    }
    return rows;
}

} // namespace

// Tests of the QML side against a real controller. Those that need a definition's menus open a
// project first and create the bar afterwards, and tests that replace the plug-in host set the
// context property before the bar exists, so that its first bindings already see it.
class TestMenuBar : public QObject
{
    Q_OBJECT

private slots:
    // The pointer hovers controls as on a desktop, where the menu bar's
    // titles follow it.
    void initTestCase() { qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1"); }

    void menuLabelMarkup_data()
    {
        // The left column is a menu text with ampersand marks, the right one the markup the label
        // must produce from it. A marked letter is underlined, a doubled ampersand stands for one,
        // and characters special to markup are escaped.
        QTest::addColumn<QString>("menuText");
        QTest::addColumn<QString>("markup");

        QTest::newRow("mnemonic underlined") << "Velm&ora" << "Velm<u>o</u>ra";
        QTest::newRow("doubled ampersand is literal") << "&&Save" << "&amp;Save";
        // The first mark underlines b; the second is taken out of the text without underlining c.
        QTest::newRow("only the first mnemonic") << "A&b&c" << "A<u>b</u>c";
        QTest::newRow("trailing ampersand dropped") << "Trailing&" << "Trailing";
        QTest::newRow("angle brackets literal") << "<b>x</b>" << "&lt;b&gt;x&lt;/b&gt;";
        // The marked character itself needs escaping. If the whole text were escaped before the
        // mark was looked for, the underline would fall on the first character of the escape and
        // break it.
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
        // The text is set after creation, so the markup has to follow a change and not just an
        // initial value.
        label->setProperty("menuText", menuText);
        QCOMPARE(label->property("text").toString(), markup);
        // The format must be fixed: with automatic detection the label would decide from its
        // content whether escapes are resolved.
        QCOMPARE(label->property("textFormat").toInt(), 4); // Text.StyledText
        VERIFY_NO_WARNINGS(fixture);
    }

    void entryKeys_data()
    {
        // The key names what an entry runs, with a prefix for its kind. The rows fix the
        // precedence: a plug-in panel comes before a navigation target, and that before a command.
        // An empty text counts as not given.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("key");

        QTest::newRow("navigation target wins over command")
            << QByteArray(R"({"label": "VE", "navigate": "veTable1Tbl", "command": "burn"})") << "nav:veTable1Tbl";
        QTest::newRow("plug-in panel always")
            << QByteArray(R"({"label": "P", "pluginPanel": "gauges", "navigate": "x", "command": "y"})") << "plugin:gauges";
        QTest::newRow("command") << QByteArray(R"({"label": "Open", "command": "open-project"})") << "cmd:open-project";
        QTest::newRow("empty navigation target falls to command")
            << QByteArray(R"({"label": "Open", "navigate": "", "command": "open-project"})") << "cmd:open-project";
        // An entry with neither target nor command gets an empty key, and for an empty key a row
        // asks for no shortcut.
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
        // The result is taken as a QVariant, because that is the return type of an untyped QML
        // function.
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
        // The signal's first argument is the id of the command that ran, which makes it possible
        // to see commands without looking at their effects.
        QSignalSpy commands(&app, &AppController::featureUsed);

        // Calls the bar's dispatch directly with an entry made up for the test; the result only
        // says that the call was made, not that the entry ran anything.
        const auto dispatch = [&](const QByteArray &entry) {
            return QMetaObject::invokeMethod(bar, "dispatch", Q_ARG(QVariant, entryFrom(entry)));
        };
        QVERIFY(dispatch(R"({"label": "VE", "navigate": "veTable1Tbl", "command": "burn"})"));
        // The navigation shows in the controller's view state: the kind of the view and, in its
        // parameters, the id of the table.
        QCOMPARE(app.textViewKind(), QStringLiteral("table"));
        QCOMPARE(app.textViewParam().value(QStringLiteral("id")).toString(), QStringLiteral("veTable1Tbl"));
        // The entry has both a target and the command "burn". The recorded signals are searched
        // for that id rather than counted, so opening the table may report a use of its own.
        for (const QList<QVariant> &used : commands)
            QVERIFY(used.at(0).toString() != QLatin1String("burn"));

        // Forgets what the first entry caused, so that the count below belongs to this entry
        // alone.
        commands.clear();
        QVERIFY(dispatch(R"({"label": "About", "command": "about"})"));
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("about"));

        commands.clear();
        QVERIFY(dispatch(R"({"label": "Nothing", "submenu": []})"));
        QCOMPARE(commands.count(), 0);
        // The view is still the table from the first entry: an entry with nothing to run must
        // neither report a command nor leave the current view.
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
        // No plug-in menus are set here and the window is 1000 wide, so the bar has exactly the
        // application's menus, without an extra title for plug-ins or overflow.
        QCOMPARE(bar->property("count").toInt(), mainMenu.size());

        // Top-level menus in bar order, each with its button.
        for (int i = 0; i < mainMenu.size(); ++i) {
            // The object names number the menus from 0 in bar order, and the title must equal the
            // label at the same index, mnemonic mark included.
            QObject *menu = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:%1").arg(i));
            QVERIFY2(menu, qPrintable(QString::number(i)));
            QCOMPARE(menu->property("title").toString(), mainMenu.at(i).toMap().value(QStringLiteral("label")).toString());
        }
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("appMenuButton:&File")));
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Velm&ora")));
        // Without any plug-in panel there must be no "Plugins" title, not even an empty one.
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Plugins")));

        // Rows of the definition's menus, a submenu among them, and a row
        // whose enable condition fails.
        QObject *ve = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl"));
        QVERIFY(ve);
        QCOMPARE(ve->property("text").toString(), QStringLiteral("&VE Table"));
        // The key a row hands on for shortcuts is the same text as in its object name after
        // "menuEntry:".
        QCOMPARE(ve->property("shortcutKey").toString(), QStringLiteral("nav:veTable1Tbl"));
        QCOMPARE(ve->property("checkable").toBool(), false);
        // This is the row whose enable condition fails: it must still be present in the menu and
        // not be left out.
        QObject *launch = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:launchDialog"));
        QVERIFY(launch);
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project")));

        // Triggering a row runs its entry.
        QMetaObject::invokeMethod(ve, "triggered");
        QCOMPARE(fixture.services.app.textViewKind(), QStringLiteral("table"));

        // A rebuild replaces every menu.
        QPointer<QObject> oldRow = ve;
        // Closing the project takes away the definition's menus, which forces new ones.
        fixture.services.app.closeProject();
        // The guarded pointer turns null when the row is deleted. That happens in a later pass of
        // the event loop, so the check has to wait for it.
        QTRY_VERIFY(oldRow.isNull());
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl")));
        // The rebuilt bar is compared with the menus as they are now, without a project, and not
        // with the earlier list.
        QCOMPARE(bar->property("count").toInt(), fixture.services.app.mainMenu().size());
        VERIFY_NO_WARNINGS(fixture);
    }

    // A tune change that only enables or disables entries reaches the rows
    // in place: the bar is not made anew (a setting of a dialog changes in
    // a blink), and a change of what the menus hold still makes it anew.
    void enableChangesReachTheRowsInPlace()
    {
        QmlViewFixture fixture;
        // The project gets its own temporary folder, removed when the test ends.
        QTemporaryDir projects;
        AppController &app = fixture.services.app;
        QVERIFY(app.createProject(QStringLiteral("Bounds"), projects.path(), QString(),
                                  fixturePath(QStringLiteral("moving-bounds.ini")),
                                  {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                   {QStringLiteral("workOffline"), true}}));
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        // Guarded pointers tell a row that was changed from one that was replaced: a replaced row
        // leaves a null pointer behind, even if a new one carries the same name.
        QPointer<QObject> closedLoop = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:boostBaseDialog"));
        QPointer<QObject> ve = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veDialog"));
        QVERIFY(closedLoop && ve);
        // The entry starts out disabled while boostType is 0; the steps below set it to 1 and
        // back.
        QVERIFY(!closedLoop->property("enabled").toBool());
        QSignalSpy menus(&app, &AppController::menusChanged);

        QVERIFY(app.setTuneFieldValue(QStringLiteral("boostType"), 1));
        // One changed value sends the signal once, however many entries depend on it.
        QCOMPARE(menus.count(), 1);
        QVERIFY(closedLoop);
        // Checked without waiting: the row follows within the call that sets the value.
        QVERIFY(closedLoop->property("enabled").toBool());
        // The search must return the very object found at the start. A new row of the same name
        // would be a rebuild.
        QCOMPARE(QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veDialog")), ve.data());
        QVERIFY(app.setTuneFieldValue(QStringLiteral("boostType"), 0));
        QVERIFY(closedLoop && !closedLoop->property("enabled").toBool());

        // A binding of the user's changes what a row shows: a new bar.
        QCOMPARE(app.setMenuShortcut(QStringLiteral("nav:veDialog"), QStringLiteral("Ctrl+Alt+V")), QString());
        // The shortcut text is part of what a row shows, so here the opposite is expected: the old
        // row is deleted, once the event loop gets to it.
        QTRY_VERIFY(ve.isNull());
        QObject *bound = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veDialog"));
        QVERIFY(bound);
        QCOMPARE(bound->property("shortcutText").toString(), QStringLiteral("Ctrl+Alt+V"));
        VERIFY_NO_WARNINGS(fixture);
    }

    // The main window's bar is built once the event loop runs, for the menus
    // as they are then, and a menu makes its rows the first time it opens:
    // neither the window's frames nor a later build make rows of a menu
    // that was never opened.
    void rowsWaitUntilTheirMenuOpens()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        PluginMenus plugins;
        // Set before the bar is created, so that its bindings find the plug-in host from the
        // start.
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), &plugins);
        // The item is created without being shown, because showing would let the event loop run,
        // and the state before the first pass is what the next checks are about.
        auto *root = qobject_cast<QQuickItem *>(
            fixture.create("Item { AppMenuBar { objectName: \"bar\"; width: 1000; rowsWhenOpened: true } }"));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        // The window is made by hand and stays hidden for now; the bar only needs a place in its
        // scene.
        fixture.window = std::make_unique<QQuickWindow>();
        fixture.window->resize(1000, 700);
        root->setParentItem(fixture.window->contentItem());
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        // No event loop pass has happened yet, so the bar must still be without menus.
        QCOMPARE(bar->property("count").toInt(), 0);

        // Changes before the build leave it to the build.
        plugins.menus = {QVariantMap{{"id", "gauges"}, {"label", "Gauges"}, {"enabled", true}}};
        // Both sources of menus report a change before the first build. Neither may trigger a
        // build of its own.
        emit plugins.menusChanged();
        emit fixture.services.app.menusChanged();
        QCOMPARE(bar->property("count").toInt(), 0);
        // The application's menus and one more for the plug-in panels, which are set by now.
        const int menus = fixture.services.app.mainMenu().size() + 1;
        // Waiting runs the event loop and with it the put-off build. It must take the menus as
        // they are at that moment, the panel set above among them.
        QTRY_COMPARE(bar->property("count").toInt(), menus);
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Plugins")));

        // The rows wait, until their menu opens.
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project")));
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("pluginMenu:gauges")));
        QObject *file = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:0"));
        // The rows are looked for right after this call, without waiting: they have to be made as
        // part of opening, or the menu would come up empty.
        QMetaObject::invokeMethod(file, "open");
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project")));
        // Opening one menu must not make the rows of the others.
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl")));
        QMetaObject::invokeMethod(file, "close");

        // A rebuild makes the menus anew, their rows waiting again.
        QCOMPARE(fixture.services.app.setMenuShortcut(QStringLiteral("cmd:open-project"), QStringLiteral("Ctrl+Alt+O")),
                 QString());
        QCOMPARE(bar->property("count").toInt(), menus);
        // The old row is deleted late, so the search may still find it for a moment.
        QTRY_VERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project")));

        // The window's frames make no rows either.
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        // Two whole frames and the events left after them, so that work done on showing or drawing
        // has had its chance to make rows by mistake.
        QVERIFY(fixture.nextFrame());
        QVERIFY(fixture.nextFrame());
        QCoreApplication::processEvents();
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl")));
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project")));
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("pluginMenu:gauges")));

        // The plug-in panels' menu made anew waits too, and makes its rows
        // as it opens; the other menus keep theirs waiting.
        plugins.menus = {QVariantMap{{"id", "scope"}, {"label", "Scope"}, {"enabled", true}}};
        emit plugins.menusChanged();
        // The change replaces the plug-in menu at once and in its place, so the number of menus is
        // the same directly after the signal.
        QCOMPARE(bar->property("count").toInt(), menus);
        // The plug-in menu is the last one, so its index is the number of menus less one.
        QObject *pluginsMenu = topMenuOf(bar, menus - 1);
        QVERIFY(pluginsMenu);
        // Its rows wait again although the earlier plug-in menu was part of the same bar.
        QCOMPARE(pluginsMenu->property("count").toInt(), 0);
        QMetaObject::invokeMethod(pluginsMenu, "open");
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("pluginMenu:scope")));
        QMetaObject::invokeMethod(pluginsMenu, "close");
        // The other menus are untouched by the plug-in menu opening and still have no rows.
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl")));
        plugins.menus = {};
        emit plugins.menusChanged();
        // Without panels the menu goes altogether, which leaves the application's own menus.
        QCOMPARE(bar->property("count").toInt(), menus - 1);
        VERIFY_NO_WARNINGS(fixture);
    }

    // A menu that makes its rows as it first opens shows the same rows as a
    // bar that made them at once: labels, keys, shortcut texts, greyed rows
    // and why, check marks, separators and submenus, also after a change
    // that came while the rows waited.
    void lateRowsMatchRowsMadeAtOnce_data()
    {
        // "change" names the branch of the test that is applied while the rows still wait; an
        // empty text applies none. The names are compared as text in the test, so a new one needs
        // its branch there.
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("change");
        QTest::newRow("as built") << "moving-bounds.ini" << "";
        QTest::newRow("entries enabled in place") << "moving-bounds.ini" << "enable";
        QTest::newRow("toggles set") << "moving-bounds.ini" << "toggle";
        QTest::newRow("user binding") << "moving-bounds.ini" << "binding";
        QTest::newRow("plug-in menu") << "moving-bounds.ini" << "plugin";
        QTest::newRow("condition tips off") << "moving-bounds.ini" << "tips";
        QTest::newRow("groups and a condition") << "menus-ecu.ini" << "";
        QTest::newRow("a screen this version lacks") << "no-screen-ecu.ini" << "";
    }
    void lateRowsMatchRowsMadeAtOnce()
    {
        QFETCH(QString, definition);
        QFETCH(QString, change);
        // Only this definition's rows use boostType and veDialog; for the others the late change
        // has to be one that any project has.
        const bool bounds = definition == QLatin1String("moving-bounds.ini");
        QmlViewFixture fixture;
        QTemporaryDir projects;
        AppController &app = fixture.services.app;
        QVERIFY(app.createProject(QStringLiteral("Rows"), projects.path(), QString(), fixturePath(definition),
                                  {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                   {QStringLiteral("workOffline"), true}}));
        // A known start for the toggle row, which switches this on: a setting that was on already
        // would make that step change nothing.
        app.setAutoHideProjectExplorer(false);
        PluginMenus plugins;
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), &plugins);
        // Both bars stand in one scene and use the same controller and plug-in host, so a change
        // reaches both and any difference comes from when the rows were made. At 1600 wide neither
        // should need an overflow menu.
        QQuickItem *root = fixture.show("Column { AppMenuBar { objectName: \"atOnce\"; width: 1600 }"
                                        " AppMenuBar { objectName: \"late\"; width: 1600; rowsWhenOpened: true } }",
                                        QSize(1600, 900));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *atOnce = QmlViewFixture::find(root, QStringLiteral("atOnce"));
        auto *late = QmlViewFixture::find(root, QStringLiteral("late"));
        // The bar with waiting rows is built in a later event loop pass than the other, so the
        // counts agree only after a while.
        QTRY_COMPARE(late->property("count").toInt(), atOnce->property("count").toInt());

        if (change == QLatin1String("enable")) {
            QVERIFY(app.setTuneFieldValue(QStringLiteral("boostType"), 1));
        } else if (change == QLatin1String("toggle")) {
            // The project was created working offline, so turning it off is a real change, as is
            // turning on the setting that was cleared above.
            app.setWorkOffline(false);
            app.setAutoHideProjectExplorer(true);
        } else if (change == QLatin1String("binding")) {
            QCOMPARE(app.setMenuShortcut(QStringLiteral("nav:veDialog"), QStringLiteral("Ctrl+Alt+V")), QString());
        } else if (change == QLatin1String("plugin")) {
            // One panel is disabled and one enabled, so that the greyed state is compared too.
            plugins.menus = {QVariantMap{{"id", "gauges"}, {"label", "Gauges"}, {"enabled", false}},
                             QVariantMap{{"id", "scope"}, {"label", "Scope"}, {"enabled", true}}};
            emit plugins.menusChanged();
        } else if (change == QLatin1String("tips")) {
            app.setShowEnableConditionTooltips(false);
        }
        const int menus = atOnce->property("count").toInt();
        QVERIFY(menus > 0);
        // Some of the changes make the bar anew, so the late bar may need another event loop pass
        // to catch up.
        QTRY_COMPARE(late->property("count").toInt(), menus);

        for (int i = 0; i < menus; ++i) {
            QObject *made = topMenuOf(atOnce, i);
            QObject *waiting = topMenuOf(late, i);
            QVERIFY(made && waiting);
            // Shows that the rows really were still waiting. Without this the test could compare
            // two menus that were both made early.
            QCOMPARE(waiting->property("count").toInt(), 0);
            QVERIFY(QMetaObject::invokeMethod(waiting, "open"));
            QTRY_VERIFY(waiting->property("opened").toBool());
            // The rows are noted while the menu is open; the comparison follows after it has
            // closed, so a menu left open cannot get in the way of the next one.
            const QStringList lateRows = rowsOf(waiting);
            QVERIFY(QMetaObject::invokeMethod(waiting, "close"));
            QTRY_VERIFY(!waiting->property("visible").toBool());
            // Two empty lists would compare equal, so an empty one is refused first.
            QVERIFY2(!lateRows.isEmpty(), qPrintable(made->property("title").toString()));
            QCOMPARE(lateRows, rowsOf(made));
        }

        // Once made, the rows follow a later change in place as before.
        if (bounds)
            QVERIFY(app.setTuneFieldValue(QStringLiteral("boostType"), change == QLatin1String("enable") ? 0 : 1));
        else
            app.setWorkOffline(!app.workOffline());
        // The late change is chosen to differ from the present state: boostType goes back to 0
        // where the row had set it to 1, and to 1 otherwise. Both bars are read at once
        // afterwards, since rows already made follow in place.
        for (int i = 0; i < menus; ++i)
            QCOMPARE(rowsOf(topMenuOf(late, i)), rowsOf(topMenuOf(atOnce, i)));
        VERIFY_NO_WARNINGS(fixture);
    }

    // The keyboard walks menus whose rows wait: Alt and a title's letter
    // open it with its rows, the arrows move to the next title's menu, made
    // as it opens, and into its rows.
    void keysWalkMenusWhoseRowsWait()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        QQuickItem *root = fixture.show("Item { AppMenuBar { objectName: \"bar\"; width: parent.width; rowsWhenOpened: true } }",
                                        QSize(1280, 800));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        // At least two menus are needed to walk from one title to the next, and this bar is built
        // only once the event loop runs.
        QTRY_VERIFY(bar->property("count").toInt() > 1);
        QObject *file = topMenuOf(bar, 0);
        QObject *next = topMenuOf(bar, 1);
        // Neither menu has rows yet, so rows found later were made by the keys.
        QCOMPARE(file->property("count").toInt(), 0);
        QCOMPARE(next->property("count").toInt(), 0);
        QQuickWindow *window = fixture.window.get();
        // Key events go to the active window, so the test waits for it to be active before the
        // first key.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // F is the marked letter of the first title, &File.
        QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->property("opened").toBool());
        QVERIFY(file->property("count").toInt() > 0);
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project")));

        // The right arrow has to open the next menu and close this one; the next menu makes its
        // rows although it was not opened by a click or letter.
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_VERIFY(next->property("opened").toBool());
        QTRY_VERIFY(!file->property("visible").toBool());
        QVERIFY(next->property("count").toInt() > 0);
        QTest::keyClick(window, Qt::Key_Down);
        // Before a row is chosen the index is -1. A value of 0 or more shows that the arrow
        // reached the rows that were made just now.
        QTRY_VERIFY(next->property("currentIndex").toInt() >= 0);
        // From a row the left arrow leads back to the File menu, which opens a second time with
        // the rows it has.
        QTest::keyClick(window, Qt::Key_Left);
        QTRY_VERIFY(file->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!file->property("visible").toBool());
        VERIFY_NO_WARNINGS(fixture);
    }

    void pluginMenuComesLast()
    {
        QmlViewFixture fixture;
        PluginMenus plugins;
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), &plugins);
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        // No project is open here, so this is the shorter list of menus; the test compares with it
        // instead of a fixed number.
        const int appMenus = fixture.services.app.mainMenu().size();
        QCOMPARE(bar->property("count").toInt(), appMenus);
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Plugins")));

        // One enabled and one disabled panel; both get a row, and the row takes over the state.
        plugins.menus = {QVariantMap{{"id", "gauges"}, {"label", "Gauges"}, {"enabled", true}},
                         QVariantMap{{"id", "log"}, {"label", "Log"}, {"enabled", false}}};
        emit plugins.menusChanged();
        QCOMPARE(bar->property("count").toInt(), appMenus + 1);
        // The application's menus use the indices 0 to appMenus - 1, so the index appMenus is the
        // first one after them.
        QObject *menu = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:%1").arg(appMenus));
        QCOMPARE(menu->property("title").toString(), QStringLiteral("Plugins"));
        QVERIFY(QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Plugins")));
        QObject *gauges = QmlViewFixture::find(bar, QStringLiteral("pluginMenu:gauges"));
        QObject *log = QmlViewFixture::find(bar, QStringLiteral("pluginMenu:log"));
        QVERIFY(gauges && log);
        QCOMPARE(gauges->property("shortcutKey").toString(), QStringLiteral("plugin:gauges"));
        QVERIFY(gauges->property("enabled").toBool());
        QVERIFY(!log->property("enabled").toBool());
        // Sending the row's own signal stands for choosing it. The host must be asked for the
        // panel's id with no instance, which the test host notes as "gauges/".
        QMetaObject::invokeMethod(gauges, "triggered");
        QCOMPARE(plugins.opened, QStringList{QStringLiteral("gauges/")});
        VERIFY_NO_WARNINGS(fixture);
    }

    // The plug-in panels' menus coming, changing and going make only the
    // "Plugins" menu anew: the application's menus and their rows stay,
    // whether their titles stand in the bar or in the overflow menu; a
    // change that changes nothing makes nothing.
    void pluginMenusRemakeOnlyTheirOwnMenu_data()
    {
        // At 1280 every title fits into the bar. At 380 some move into the overflow menu, where
        // replacing a menu takes another path than in the bar itself.
        QTest::addColumn<int>("width");
        QTest::newRow("every title in the bar") << 1280;
        QTest::newRow("titles in the overflow") << 380;
    }
    void pluginMenusRemakeOnlyTheirOwnMenu()
    {
        QFETCH(int, width);
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        PluginMenus plugins;
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), &plugins);
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        // The window and the outer item are narrowed together, and the bar follows the item
        // through its width binding.
        fixture.window->resize(width, 700);
        root->setWidth(width);
        QTRY_COMPARE(bar->width(), double(width));
        const int appMenus = int(fixture.services.app.mainMenu().size());
        // Counts how often the bar was made as a whole. It must stay at this value through all the
        // steps below.
        const int builds = bar->property("wholeBuilds").toInt();
        // Guarded pointers to a menu, a command row and a row from the definition. They stay valid
        // only if none of the application's menus is replaced.
        QPointer<QObject> file = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:0"));
        QPointer<QObject> open = QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project"));
        QPointer<QObject> ve = QmlViewFixture::find(bar, QStringLiteral("menuEntry:nav:veTable1Tbl"));
        QVERIFY(file && open && ve);
        // Every title the bar reaches, in order, the overflow's among them.
        QQmlExpression reachableTitles(qmlContext(bar), bar, QStringLiteral(
            "(function() { const titles = []\n"
            "  for (let i = 0; i < count; ++i) {\n"
            "    const menu = menuAt(i)\n"
            "    if (menu.objectName !== 'appMenuOverflow') { titles.push(menu.title); continue }\n"
            "    for (let j = 0; j < menu.count; ++j) titles.push(menu.menuAt(j).title)\n"
            "  }\n"
            "  return titles })()"));
        // The titles expected in front of "Plugins" in every step, taken from the controller.
        QStringList titles;
        for (const QVariant &menu : fixture.services.app.mainMenu())
            titles << menu.toMap().value(QStringLiteral("label")).toString();

        const QVariantMap gauges{{"id", "gauges"}, {"label", "Gauges"}, {"enabled", true}};
        const QVariantMap log{{"id", "log"}, {"label", "Log"}, {"enabled", true}};
        // One change of the plug-in menus: a text for failure messages, the menus to set and the
        // ids of the rows expected after it.
        struct Step {
            const char *what;
            QVariantList menus;
            QStringList rows;
        };
        // The steps build on one another, each starting from the menus the last one left. Repeated
        // menus test that nothing is made anew, both with panels and without.
        const std::vector<Step> steps{
            {"a plug-in's menus come", {gauges, log}, {"gauges", "log"}},
            {"nothing changes", {gauges, log}, {"gauges", "log"}},
            {"one entry goes", {gauges}, {"gauges"}},
            {"an entry is disabled", {QVariantMap{{"id", "gauges"}, {"label", "Gauges"}, {"enabled", false}}}, {"gauges"}},
            {"the plug-in's menus go", {}, {}},
            {"nothing changes", {}, {}},
            {"they come again", {log}, {"log"}},
        };
        QPointer<QObject> lastRow;
        for (const Step &step : steps) {
            // Compared before the new menus are assigned; afterwards the two would be equal in any
            // step.
            const bool same = plugins.menus == step.menus;
            const QPointer<QObject> before = lastRow;
            plugins.menus = step.menus;
            emit plugins.menusChanged();
            // "Plugins" must be the last title when there are rows and must be missing when there
            // are none, whether the bar or the overflow menu holds it.
            QTRY_COMPARE(reachableTitles.evaluate().toStringList(),
                         titles + (step.rows.isEmpty() ? QStringList() : QStringList{QStringLiteral("Plugins")}));
            QVERIFY2(file && open && ve, step.what);
            QCOMPARE(bar->property("wholeBuilds").toInt(), builds);
            // The menu it replaced goes once the event that replaced it is over.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The title's button is found only while the title stands in the bar. In the narrow
            // row it is in the overflow menu, so there the button must be missing even when the
            // menu exists.
            QCOMPARE(QmlViewFixture::find(bar, QStringLiteral("appMenuButton:Plugins")) != nullptr,
                     !step.rows.isEmpty() && width > 1000);
            for (const QString &row : step.rows) {
                QObject *made = QmlViewFixture::find(bar, QStringLiteral("pluginMenu:") + row);
                QVERIFY2(made, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step.what), row)));
                // The enabled state is looked up in the step's own menus at the same index as the
                // row id, so the two lists of a step have to be in the same order.
                QCOMPARE(made->property("enabled").toBool(),
                         step.menus.at(step.rows.indexOf(row)).toMap().value("enabled").toBool());
            }
            // A change that changes nothing keeps even the plug-ins' rows.
            if (same && !step.rows.isEmpty())
                QVERIFY2(before, step.what);
            // Keeps the first row for the next step. If that step repeats the same menus, this
            // pointer must still be valid, which it would not be after the menu was made anew.
            lastRow = step.rows.isEmpty() ? nullptr : QmlViewFixture::find(bar, QStringLiteral("pluginMenu:") + step.rows.first());
        }
        QCOMPARE(int(titles.size()), appMenus);
        // The last step brought back only "log", so no row of an earlier plug-in menu may be left.
        QVERIFY(!QmlViewFixture::find(bar, QStringLiteral("pluginMenu:gauges")));
        VERIFY_NO_WARNINGS(fixture);
    }

    // While the window goes away the menus are not built again; a close
    // that does not happen after all builds the last change.
    void heldBuildsWaitUntilTheWindowStays()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        PluginMenus plugins;
        // Set before the bar is created, so the plug-in menu belongs to the first build and needs
        // no signal.
        plugins.menus = {QVariantMap{{"id", "gauges"}, {"label", "Gauges"}, {"enabled", true}}};
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), &plugins);
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        const int appMenus = int(fixture.services.app.mainMenu().size());
        QCOMPARE(bar->property("count").toInt(), appMenus + 1);
        QPointer<QObject> gauges = QmlViewFixture::find(bar, QStringLiteral("pluginMenu:gauges"));
        QPointer<QObject> open = QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:open-project"));
        // Two rows to watch: the plug-in row must go in the end, the application's row must stay.
        QVERIFY(gauges && open);
        const int builds = bar->property("wholeBuilds").toInt();

        // From here on the bar may only note that something changed.
        bar->setProperty("holdBuilds", true);
        // The plug-in menus go and both signals are sent, so there is something to build once the
        // hold ends.
        plugins.menus = {};
        emit plugins.menusChanged();
        emit fixture.services.app.menusChanged();
        // A whole frame passes with the event loop running; a bar that was not holding back would
        // have dropped the plug-in menu by then.
        QVERIFY(fixture.nextFrame());
        QVERIFY(gauges && open);
        QCOMPARE(bar->property("count").toInt(), appMenus + 1);

        bar->setProperty("holdBuilds", false);
        // Releasing the hold must build by itself, without another signal, or the last change
        // would be lost.
        QTRY_COMPARE(bar->property("count").toInt(), appMenus);
        QTRY_VERIFY(!gauges);
        QVERIFY(open);
        // The application's menus were reported as changed but are the same as before, so only the
        // plug-in menu is dropped and the count of whole builds does not move.
        QCOMPARE(bar->property("wholeBuilds").toInt(), builds);
        VERIFY_NO_WARNINGS(fixture);
    }

    // A menu closed with Escape while the pointer rests on its title leaves
    // the bar ready: the next click on a title opens its menu, and moving
    // over another title opens nothing by itself.
    void firstClickOpensAfterEscape_data()
    {
        // "next" is the title clicked after Escape, given as the text on its button, mnemonic mark
        // included.
        QTest::addColumn<QString>("next");
        QTest::newRow("same title") << "&File";
        QTest::newRow("another title") << "&Edit";
    }
    void firstClickOpensAfterEscape()
    {
        QFETCH(QString, next);
        QmlViewFixture fixture;
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QQuickWindow *window = fixture.window.get();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        // Works out a title's centre at the time of the call, so a title that moved in between is
        // still hit.
        const auto centre = [bar](const QString &title) {
            auto *item = QmlViewFixture::find<QQuickItem>(bar, QStringLiteral("appMenuButton:") + title);
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };
        QObject *file = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:0"));
        // The menu the second click must open: number 0 for File, number 1 for Edit.
        QObject *menu = QmlViewFixture::find(bar, next == QLatin1String("&File") ? QStringLiteral("appTopMenu:0")
                                                                                 : QStringLiteral("appTopMenu:1"));
        // The pointer is moved there first, so that the title is hovered and remains so while
        // Escape closes the menu.
        QTest::mouseMove(window, centre(QStringLiteral("&File")));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(QStringLiteral("&File")));
        QTRY_VERIFY(file->property("opened").toBool());
        QVERIFY(fixture.nextFrame());
        // Closes the menu without moving the pointer, which leaves the title hovered while nothing
        // is open.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!file->property("visible").toBool());
        QVERIFY(fixture.nextFrame());

        QTest::mouseMove(window, centre(next));
        QVERIFY(fixture.nextFrame());
        // While a menu is open, hovering another title would switch to it. After Escape the bar
        // must have left that mode, so hovering alone opens nothing.
        QVERIFY(!menu->property("visible").toBool());
        // One click must be enough. If the bar still believed a menu was open, this click would be
        // spent on closing it.
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(next));
        QTRY_VERIFY(menu->property("opened").toBool());
        VERIFY_NO_WARNINGS(fixture);
    }

    void rightClickAsksForAShortcut()
    {
        QmlViewFixture fixture;
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        // The signal is declared in QML and has no C++ member to point to, so the spy names it by
        // text.
        QSignalSpy requests(bar, SIGNAL(shortcutRequested(QString, QString)));

        auto *button = QmlViewFixture::find<QQuickItem>(bar, QStringLiteral("appMenuButton:&File"));
        QVERIFY(button);
        // The menu is opened by a real click, since its rows can be clicked only while it is
        // shown.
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
        // The request carries the entry's key first and then the row's text as it stands, mnemonic
        // mark included; the dialog takes out the marks.
        QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("cmd:open-project"));
        QCOMPARE(requests.at(0).at(1).toString(), row->property("text").toString());
        // Asking for a shortcut also closes the menu, so that it does not stay open over what
        // follows.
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
        // A single row outside any menu, which shows that the row itself decides whether to ask.
        QQuickItem *root = fixture.show("Item { StyledMenuItem { objectName: \"row\"; text: \"&Limits\"; width: 220 } }");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *row = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("row"));
        row->setProperty("shortcutKey", key);
        QSignalSpy spy(row, SIGNAL(shortcutRequested(QString, QString)));
        // The row lies at the top left and is 220 wide, so this point is inside it.
        QTest::mouseClick(fixture.window.get(), Qt::RightButton, {}, QPoint(20, 10));
        // In the row without a key no signal is expected, so there is nothing to wait for; a short
        // fixed wait gives a wrong one time to arrive.
        QTest::qWait(20);
        QCOMPARE(spy.count(), requests);
        if (requests)
            QCOMPARE(spy.at(0), (QList<QVariant>{key, QStringLiteral("&Limits")}));
        VERIFY_NO_WARNINGS(fixture);
    }

    void userBindingReplacesTheBuiltInShortcutText()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        // Looks the row up again on every call, as a changed binding replaces it and a kept
        // pointer would dangle.
        const auto shortcutText = [&] {
            return QmlViewFixture::find(bar, QStringLiteral("menuEntry:cmd:import-msq"))->property("shortcutText").toString();
        };
        QCOMPARE(shortcutText(), QStringLiteral("Ctrl+O"));
        // The setter answers with an error text, so an empty one means the binding was accepted.
        QCOMPARE(fixture.services.app.setMenuShortcut(QStringLiteral("cmd:import-msq"), QStringLiteral("Ctrl+Shift+I")), QString());
        QTRY_COMPARE(shortcutText(), QStringLiteral("Ctrl+Shift+I")); // the old rows go with the next event loop pass
        // An empty sequence takes the user's binding away, and the built-in text has to come back
        // rather than an empty one.
        QCOMPARE(fixture.services.app.setMenuShortcut(QStringLiteral("cmd:import-msq"), QString()), QString());
        QTRY_COMPARE(shortcutText(), QStringLiteral("Ctrl+O"));
        VERIFY_NO_WARNINGS(fixture);
    }

    void dialogOpensWithTheEntrysBinding()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        // The binding is stored before the dialog exists, so what it shows must come from the
        // controller.
        QCOMPARE(fixture.services.app.setMenuShortcut(QStringLiteral("nav:limitsDialog"), QStringLiteral("Ctrl+L")), QString());
        // The label holds all the kinds of mark at once: the one before R and the one at the end
        // go, and the doubled one becomes a single ampersand.
        QObject *dialog = openDialog(fixture, QStringLiteral("&Rev && limits&"));
        QVERIFY2(dialog, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(dialog->property("entryKey").toString(), QStringLiteral("nav:limitsDialog"));
        QCOMPARE(dialog->property("label").toString(), QStringLiteral("Rev & limits"));
        QCOMPARE(dialog->property("captured").toString(), QStringLiteral("Ctrl+L"));
        // The capture field has the focus from the start, so the first key pressed is already
        // captured.
        QVERIFY(QmlViewFixture::find<QQuickItem>(dialog, QStringLiteral("shortcutCapture"))->hasActiveFocus());
        // Remove is offered because the entry has a binding; dialogCapturesAndSaves checks the
        // case without one.
        QVERIFY(QmlViewFixture::find(dialog, QStringLiteral("shortcutRemove"))->property("enabled").toBool());

        // Holding Ctrl alone keeps the capture; Escape closes without saving.
        QTest::keyPress(fixture.window.get(), Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(dialog->property("captured").toString(), QStringLiteral("Ctrl+L"));
        QTest::keyRelease(fixture.window.get(), Qt::Key_Control, Qt::ControlModifier);
        // Changes only what the dialog shows. The stored binding is still Ctrl+L when Escape
        // closes it, as checked below.
        QTest::keyClick(fixture.window.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(dialog->property("captured").toString(), QStringLiteral("Ctrl+K"));
        QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(fixture.services.app.menuShortcuts().value(QStringLiteral("nav:limitsDialog")).toString(), QStringLiteral("Ctrl+L"));

        // Remove deletes the binding.
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("nav:limitsDialog")), Q_ARG(QVariant, QStringLiteral("Rev")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The reopened dialog gets a frame to take its place before a button in it is clicked by
        // position.
        QVERIFY(fixture.nextFrame());
        clickButton(fixture, dialog, "shortcutRemove");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The entry's key must be gone from the map, not kept with an empty text.
        QVERIFY(!fixture.services.app.menuShortcuts().contains(QStringLiteral("nav:limitsDialog")));
        VERIFY_NO_WARNINGS(fixture);
    }

    void dialogCapturesAndSaves_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QString>("error");

        // The same message is expected for a plain letter and for F1, which falls outside the
        // range the text names.
        const QString plainKeys = QStringLiteral("Use Ctrl, Alt or an F-key (F2-F35); plain keys edit tables.");
        QTest::newRow("plain letter captured, refused") << int(Qt::Key_A) << 0 << "A" << plainKeys;
        QTest::newRow("F1 refused") << int(Qt::Key_F1) << 0 << "F1" << plainKeys;
        // Shift alone does not make a letter usable, but with an F-key the combination is
        // accepted, captured and stored under this spelling.
        QTest::newRow("Shift+F5 saved") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << "Shift+F5" << "";
        // A combination with Ctrl has a valid form, so it passes the first rule and is refused
        // because the application uses it.
        QTest::newRow("application's own key refused")
            << int(Qt::Key_S) << int(Qt::ControlModifier) << "Ctrl+S" << "Ctrl+S is already used by Velmora.";
    }

    void dialogCapturesAndSaves()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, captured);
        QFETCH(QString, error);

        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        QObject *dialog = openDialog(fixture);
        QVERIFY2(dialog, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(dialog->property("captured").toString(), QString());
        // With nothing captured and no binding stored there is nothing to save or remove, so both
        // buttons start disabled.
        QVERIFY(!QmlViewFixture::find(dialog, QStringLiteral("shortcutSave"))->property("enabled").toBool());
        QVERIFY(!QmlViewFixture::find(dialog, QStringLiteral("shortcutRemove"))->property("enabled").toBool());

        // The data columns are plain numbers, which avoids registering the key types with the test
        // framework, and are turned back into them here.
        QTest::keyClick(fixture.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The key is shown even where it will be refused: the rules are applied on saving, not
        // while capturing.
        QCOMPARE(dialog->property("captured").toString(), captured);
        QVERIFY(fixture.nextFrame());
        clickButton(fixture, dialog, "shortcutSave");
        QCOMPARE(dialog->property("error").toString(), error);
        const auto *errorLine = QmlViewFixture::find<QQuickItem>(dialog, QStringLiteral("shortcutError"));
        QCOMPARE(errorLine->isVisible(), !error.isEmpty());
        // An accepted key closes the dialog; a refused one leaves it open, with the error line
        // visible, so another key can be tried.
        QTRY_COMPARE(dialog->property("visible").toBool(), !error.isEmpty());
        // After a refusal nothing may have been stored, so the entry has no binding at all.
        QCOMPARE(fixture.services.app.menuShortcuts().value(QStringLiteral("nav:limitsDialog")).toString(),
                 error.isEmpty() ? captured : QString());
        VERIFY_NO_WARNINGS(fixture);
    }

    // A menu is as wide as its widest row (label, shortcut and 40 px) within
    // the window: its labels show whole, and only where the window is too
    // narrow are they elided inside their rows. Grabbed at 1280 x 800 in the
    // Dark and Light themes into <build>/test-artifacts/menus/.
    void menuWidensToItsLongestRow_data()
    {
        // "elided" says whether the window is too narrow for the long labels. At 260 wide the
        // three long ones cannot fit.
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("elided");
        QTest::newRow("laptop, dark") << 1280 << "Dark" << false;
        QTest::newRow("laptop, light") << 1280 << "Light" << false;
        QTest::newRow("narrow window") << 260 << "Dark" << true;
    }
    void menuWidensToItsLongestRow()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, theme);
        QFETCH(bool, elided);
        // The same texts in the same order as the rows created below. The index into this list is
        // also the row's index in the menu, so the two have to be changed together.
        const QStringList labels{QStringLiteral("Secondary serial and CAN bus input and output settings"),
                                 QStringLiteral("&External auxiliary input channel configuration"),
                                 QStringLiteral("Checked row with a long label to the right of its mark"),
                                 QStringLiteral("Short")};
        QmlViewFixture fixture;
        // Set before the menu is created, so the first frame already has the colours for the
        // picture.
        fixture.services.theme.setThemeName(theme);
        // One row each for a plain label, a shortcut beside the label, a check mark and an icon,
        // since all of these take room from the label.
        QQuickItem *root = fixture.show("Item { StyledMenu { objectName: \"menu\"\n"
                                        "  StyledMenuItem { text: \"Secondary serial and CAN bus input and output settings\" }\n"
                                        "  StyledMenuItem { text: \"&External auxiliary input channel configuration\";"
                                        " shortcutText: \"Ctrl+Shift+F12\" }\n"
                                        "  StyledMenuItem { text: \"Checked row with a long label to the right of its mark\";"
                                        " checkable: true; checked: true }\n"
                                        "  StyledMenuItem { text: \"Short\"; iconText: \"\u2699\" } } }",
                                        QSize(windowWidth, 800));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QObject *menu = QmlViewFixture::find(root, QStringLiteral("menu"));
        QVERIFY(QMetaObject::invokeMethod(menu, "open"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(fixture.nextFrame());
        const double menuWidth = menu->property("width").toDouble();
        const double menuX = menu->property("x").toDouble();
        // The menu has to lie inside the window on both sides. Half a pixel is allowed for, as
        // widths can be fractions.
        QVERIFY2(menuX >= 0 && menuX + menuWidth <= windowWidth + 0.5,
                 qPrintable(QStringLiteral("menu at %1, %2 wide").arg(menuX).arg(menuWidth)));
        for (int i = 0; i < labels.size(); ++i) {
            QQuickItem *row = nullptr;
            QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i)));
            QVERIFY(row);
            // The row's label: the text item that draws its words.
            QQuickItem *label = nullptr;
            // Searches the row and everything inside it for the item whose menuText is the label,
            // so the test does not depend on how the row is put together. It is a std::function
            // because the lambda calls itself.
            const std::function<void(QQuickItem *)> look = [&](QQuickItem *at) {
                if (at->property("menuText").toString() == labels.at(i))
                    label = at;
                for (QQuickItem *child : at->childItems())
                    look(child);
            };
            look(row);
            QVERIFY2(label, qPrintable(labels.at(i)));
            const QRectF rowRect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            const QRectF labelRect = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
            // The words end at the smaller of the item's width and its natural width: a short
            // label in a wide item does not reach the item's edge, and an elided one is cut off
            // there.
            const double labelRight = labelRect.left() + std::min(label->width(), label->implicitWidth());
            const double natural = label->implicitWidth();
            // Drawn within its row, clear of the shortcut and arrow room.
            QVERIFY2(labelRight <= rowRect.right() - row->property("rightPadding").toDouble() + 0.5
                         && labelRect.left() + label->width() <= rowRect.right() + 0.5,
                     qPrintable(QStringLiteral("%1: label to %2, row to %3").arg(labels.at(i)).arg(labelRight)
                                    .arg(rowRect.right())));
            if (!elided) {
                // The menu must be at least as wide as the width this row asks for; checked for
                // all four rows, that makes it as wide as the widest.
                QVERIFY2(menuWidth + 0.5 >= row->implicitWidth(),
                         qPrintable(QStringLiteral("%1: row %2 in a menu of %3").arg(labels.at(i))
                                        .arg(row->implicitWidth()).arg(menuWidth)));
                QVERIFY2(!label->property("truncated").toBool() && label->width() + 0.5 >= natural,
                         qPrintable(labels.at(i)));
            } else if (i < 3) {
                // Applies to the three long labels; "Short" fits even in the narrow window, so it
                // is left out of this check.
                QVERIFY2(label->property("truncated").toBool(), qPrintable(labels.at(i)));
                QCOMPARE(label->property("elide").toInt(), int(Qt::ElideRight));
            }
        }
        // Pictures are taken only at the laptop width, one per theme. The folder is created first,
        // since saving does not create it.
        if (windowWidth == 1280) {
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/menus");
            QDir().mkpath(folder);
            QVERIFY(fixture.window->grabWindow().save(folder + QStringLiteral("/long-rows-%1.png").arg(theme.toLower())));
        }
        VERIFY_NO_WARNINGS(fixture);
    }

    // Titles that do not fit the bar move, in their order, into the overflow
    // menu at its end, which opens each of them; the titles in the bar lie
    // inside it. A wider bar or a smaller interface size brings them back.
    void titlesThatDoNotFitMoveIntoTheOverflow_data()
    {
        // A larger scale has the same effect as a narrower bar: 560 at 150 % leaves about as much
        // room as 560 / 1.5 = 373 at 100 %, close to the second row's 380.
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("wide, 100 %") << 1280 << 1.0 << false;
        QTest::newRow("narrow, 100 %") << 380 << 1.0 << true;
        QTest::newRow("wide, 150 %") << 560 << 1.5 << true;
    }
    void titlesThatDoNotFitMoveIntoTheOverflow()
    {
        QFETCH(int, width);
        QFETCH(double, scale);
        QFETCH(bool, overflows);
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        // The titles in the application's order are the yardstick for every width: a title may
        // change its place, but not its order or go missing.
        QStringList titles;
        for (const QVariant &menu : fixture.services.app.mainMenu())
            titles << menu.toMap().value(QStringLiteral("label")).toString();

        // Every title, in the bar's order: those in the bar, then those the
        // overflow menu opens; the overflow menu stands last.
        QQmlExpression reachableTitles(qmlContext(bar), bar, QStringLiteral(
            "(function() { const titles = []\n"
            "  for (let i = 0; i < count; ++i) {\n"
            "    const menu = menuAt(i)\n"
            "    if (menu.objectName !== 'appMenuOverflow') { titles.push(menu.title); continue }\n"
            "    if (i !== count - 1) return ['overflow not last']\n"
            "    for (let j = 0; j < menu.count; ++j) titles.push(menu.menuAt(j).title)\n"
            "  }\n"
            "  return titles })()"));
        // Evaluates the expression anew on each call, so it can be used in a check that waits.
        const auto reachable = [&] { return reachableTitles.evaluate().toStringList(); };
        // Compares right edges in scene coordinates, for the overflow title too, as it is one of
        // the bar's items. A failed check in here leaves the lambda but still marks the test as
        // failed.
        const auto titlesInsideTheBar = [&] {
            const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
            for (int i = 0; i < bar->property("count").toInt(); ++i) {
                QQuickItem *title = nullptr;
                QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, i));
                QVERIFY(title);
                const QRectF rect = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
                QVERIFY2(rect.right() <= barRect.right() + 0.5,
                         qPrintable(QStringLiteral("%1 ends at %2 in a bar of %3")
                                        .arg(title->property("text").toString()).arg(rect.right()).arg(barRect.right())));
            }
        };

        // Scale and width both change the room for titles, so both are set before the result is
        // looked at.
        fixture.services.theme.setUiScale(scale);
        fixture.window->resize(width, 700);
        root->setWidth(width);
        QTRY_COMPARE(bar->width(), double(width));
        // Both signs have to agree with the row: an overflow menu exists, and fewer titles are
        // shown in the bar than there are.
        QTRY_COMPARE(QmlViewFixture::find(bar, QStringLiteral("appMenuOverflow")) != nullptr
                         && bar->property("shownCount").toInt() < titles.size(),
                     overflows);
        // Also holds while titles are moved out, since the expression follows them into the
        // overflow menu.
        QTRY_COMPARE(reachable(), titles);
        QVERIFY(fixture.nextFrame());
        titlesInsideTheBar();
        if (overflows) {
            QVERIFY(bar->property("shownCount").toInt() < titles.size());
            // The bar's count includes the overflow menu's own title, hence one more than the
            // titles shown.
            QCOMPARE(bar->property("count").toInt(), bar->property("shownCount").toInt() + 1);
        } else {
            QCOMPARE(bar->property("count").toInt(), titles.size());
        }

        // Back to a wide bar at 100 %: every title in the bar again.
        fixture.services.theme.setUiScale(1.0);
        // The way back matters as much: the titles have to return to the bar from the overflow
        // menu, in order, and the extra title has to go.
        fixture.window->resize(1280, 700);
        root->setWidth(1280);
        QTRY_COMPARE(bar->property("shownCount").toInt(), titles.size());
        QCOMPARE(bar->property("count").toInt(), titles.size());
        QCOMPARE(reachable(), titles);
        VERIFY_NO_WARNINGS(fixture);
    }

    // The bar goes while titles stand in the overflow menu (a window closed
    // at a larger interface size): every menu goes with it, none while the
    // overflow menu still holds it.
    void barGoesWithTitlesInTheOverflow()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        QQuickItem *root = menuBarIn(fixture);
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        const int titles = int(fixture.services.app.mainMenu().size());
        // A large scale and a narrow window together make sure that titles stand in the overflow
        // menu when the bar is destroyed.
        fixture.services.theme.setUiScale(1.5);
        fixture.window->resize(380, 700);
        root->setWidth(380);
        QTRY_VERIFY(QmlViewFixture::find(bar, QStringLiteral("appMenuOverflow")) != nullptr
                    && bar->property("shownCount").toInt() < titles);
        QPointer<QObject> overflow = QmlViewFixture::find(bar, QStringLiteral("appMenuOverflow"));
        // Titles move out from the end, so the last of the application's menus is one that the
        // overflow menu holds.
        QPointer<QObject> last = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:%1").arg(titles - 1));
        QVERIFY(overflow && last);
        // Destroys the objects the fixture created, and the bar with them. No event loop pass
        // follows before the next checks, so both menus have to be gone at once.
        fixture.objects.clear();
        QVERIFY(!overflow);
        QVERIFY(!last);
        fixture.services.theme.setUiScale(1.0);
        VERIFY_NO_WARNINGS(fixture);
    }

    // File → Work Offline and View → Auto-Hide Project Explorer carry a
    // check mark that follows their state, set from the menu or elsewhere.
    void togglesShowTheirState_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void togglesShowTheirState()
    {
        QFETCH(QString, theme);
        QmlViewFixture fixture;
        fixture.services.theme.setThemeName(theme);
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        AppController &app = fixture.services.app;
        // Both settings start from a known state, so that the first check mark is expected to be
        // off and the click switches it on.
        app.setWorkOffline(false);
        app.setAutoHideProjectExplorer(false);
        QQuickItem *root = fixture.show("Item { AppMenuBar { objectName: \"bar\"; width: parent.width } }",
                                        QSize(1280, 800));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        auto *offline = QmlViewFixture::find<QQuickItem>(bar, QStringLiteral("menuEntry:cmd:toggle-offline"));
        auto *autoHide = QmlViewFixture::find<QQuickItem>(bar, QStringLiteral("menuEntry:cmd:toggle-autohide"));
        QVERIFY(offline && autoHide);
        // A toggle entry must be checkable, unlike the navigation row checked in
        // barBuildsRowsFromTheApplicationMenus.
        QVERIFY(offline->property("checkable").toBool());
        QVERIFY(!offline->property("checked").toBool());

        // Chosen from the menu.
        QObject *file = QmlViewFixture::find(bar, QStringLiteral("appTopMenu:0"));
        QVERIFY(QMetaObject::invokeMethod(file, "open"));
        QTRY_VERIFY(file->property("opened").toBool());
        // The menu may still be moving into place after it reports being opened, and a click at an
        // early position could miss the row.
        QVERIFY(QmlViewFixture::waitUntilClickable(fixture.window.get(), offline));
        QTest::mouseClick(fixture.window.get(), Qt::LeftButton, {},
                          offline->mapToScene(QPointF(offline->width() / 2, offline->height() / 2)).toPoint());
        // The click must reach the controller, and the mark must then agree with the controller's
        // state.
        QTRY_VERIFY(app.workOffline());
        QVERIFY(offline->property("checked").toBool());
        QTRY_VERIFY(!file->property("visible").toBool());

        // Set elsewhere (the toolbar's box, Ctrl+W), twice over.
        app.setWorkOffline(false);
        // A click on a checkable row switches its mark by itself. These steps show that the mark
        // still follows the controller afterwards, in both directions and without waiting.
        QVERIFY(!offline->property("checked").toBool());
        app.setWorkOffline(true);
        QVERIFY(offline->property("checked").toBool());
        app.setAutoHideProjectExplorer(true);
        QVERIFY(autoHide->property("checked").toBool());
        app.setAutoHideProjectExplorer(false);
        QVERIFY(!autoHide->property("checked").toBool());

        // Opened again for the picture, with Work Offline checked and the rows drawn in the row's
        // theme.
        QVERIFY(QMetaObject::invokeMethod(file, "open"));
        QTRY_VERIFY(file->property("opened").toBool());
        QVERIFY(fixture.nextFrame());
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/menus");
        QDir().mkpath(folder);
        QVERIFY(fixture.window->grabWindow().save(folder + QStringLiteral("/file-offline-%1.png").arg(theme.toLower())));
        VERIFY_NO_WARNINGS(fixture);
    }

    // An entry whose screen this version lacks is greyed and says so on
    // hover, in words, whatever the condition tooltip setting.
    void entryWithoutAScreenSaysSo()
    {
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("no-screen-ecu.ini")));
        QQuickItem *root = fixture.show("Item { AppMenuBar { objectName: \"bar\"; width: parent.width } }",
                                        QSize(1280, 800));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find(root, QStringLiteral("bar"));
        auto *row = QmlViewFixture::find<QQuickItem>(bar, QStringLiteral("menuEntry:nav:std_ms2gentherm#0"));
        QVERIFY(row);
        // The row is disabled but still in the menu, so the user can find it and read why it does
        // not open.
        QVERIFY(!row->isEnabled());
        QCOMPARE(row->property("unavailableTip").toString(),
                 QStringLiteral("This calibration screen is not part of this version"));
        // The row holds no tip of its own: the window's one tip tells it.
        QVERIFY(!QmlViewFixture::find(row, QStringLiteral("conditionTip")));
        // The menu that holds the row is taken from the row itself, so the test does not rely on
        // its place in the bar.
        QObject *menu = row->property("menu").value<QObject *>();
        QVERIFY(menu);
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(fixture.nextFrame());
        // Moves the pointer to a corner first, so that the next move really enters the row.
        QTest::mouseMove(fixture.window.get(), QPoint(1, 1));
        QTest::mouseMove(fixture.window.get(), sceneCentreOf(row));
        QObject *toolTip = nullptr;
        // The assignment inside the check keeps the tip that ended the wait; the text is then read
        // from that same object.
        QTRY_VERIFY((toolTip = tipShownBy(fixture, row)));
        QCOMPARE(toolTip->property("text").toString(),
                 QStringLiteral("This calibration screen is not part of this version"));
        VERIFY_NO_WARNINGS(fixture);
    }

    void conditionTooltip_data()
    {
        // A tip is expected only for a disabled row that has a condition to show. An enabled row
        // keeps quiet about its condition.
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
        // The row holds no tip of its own: the window's one tip tells it.
        QVERIFY(!QmlViewFixture::find(row, QStringLiteral("conditionTip")));
        // The row is 220 wide and starts at the left edge, so x = 300 is outside it and the second
        // move enters the row.
        QTest::mouseMove(fixture.window.get(), QPoint(300, 300));
        QTest::mouseMove(fixture.window.get(), QPoint(20, 10));
        if (shown) {
            QObject *toolTip = nullptr;
            QTRY_VERIFY((toolTip = tipShownBy(fixture, row)));
            // The condition is shown as it is written, after a fixed introduction: "Enable
            // condition: rpmLimit > 9000".
            QCOMPARE(toolTip->property("text").toString(), QStringLiteral("Enable condition: ") + tip);
        } else {
            // A tip that must not come gives no signal to wait for, so a fixed time is given
            // before looking.
            QTest::qWait(50);
            QVERIFY(!tipShownBy(fixture, row));
        }
        QTest::mouseMove(fixture.window.get(), QPoint(300, 300));
        // Leaving the row must take the tip away again, or it would stay over other parts of the
        // window. Where no tip was shown this holds at once.
        QTRY_VERIFY(!tipShownBy(fixture, row));
        VERIFY_NO_WARNINGS(fixture);
    }
};

// The tests open windows and send mouse and key events, so the main function has to create an
// application object with a GUI. The moc file included after it serves both PluginMenus and
// TestMenuBar, as both are declared in this source file.
QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
