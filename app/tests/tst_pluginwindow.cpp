// The plug-in window and its catalog page offscreen, over stand-ins for the
// plug-in manager and the registry client that record what the views call:
// cards and their enablement, the tabs, the package review and removal
// dialogs, the catalog's search, facts, stars and install confirmation, and
// plug-in texts shown literally. The window is grabbed at 1280×800 in the
// Dark and Light themes into <build>/test-artifacts/pluginwindow/.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include <QPointer>
#include <QQmlContext>
#include <QTcpServer>

namespace {

// Forty-four characters holding a bold tag and an image on the loopback interface. Shown literally
// the string is long; interpreted as markup it would shrink to one bold letter. The width checks
// in pluginTextsArePlain rest on that difference.
const QString kMarkup = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:9/i.png\">");

// What the views use of the plug-in manager.
class FakePlugins : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList plugins MEMBER plugins NOTIFY changed)
    Q_PROPERTY(bool safeMode MEMBER safeMode NOTIFY changed)
    Q_PROPERTY(bool developmentEnabled MEMBER developmentEnabled NOTIFY changed)
    Q_PROPERTY(QString error MEMBER error NOTIFY changed)
    Q_PROPERTY(QVariantMap inspected MEMBER inspected NOTIFY changed)

public:
    // The fields are public so a test can set them directly. A plain C++ assignment emits nothing,
    // so a test that changes one while the window is open must emit changed() itself; values set
    // before open() are simply read when the window loads.
    QVariantList plugins;
    bool safeMode = false;
    bool developmentEnabled = false;
    QString error;
    QVariantMap inspected;
    // Calls in the order the views made them, one string per call: the verb, a space, then its
    // arguments. It is not a property, and it outlives a single test, so init() empties it.
    QStringList calls;

    Q_INVOKABLE bool restart(const QString &id) { return record("restart " + id); }
    Q_INVOKABLE void disable(const QString &id) { record("disable " + id); }
    Q_INVOKABLE bool enable(const QString &id) { return record("enable " + id); }
    Q_INVOKABLE bool rollback(const QString &id) { return record("rollback " + id); }
    // The checkbox choice becomes the last word of the record: removing com.example.signed with
    // keep false is logged as "remove com.example.signed drop".
    Q_INVOKABLE bool remove(const QString &id, bool keep)
    {
        return record("remove " + id + (keep ? " keep" : " drop"));
    }
    Q_INVOKABLE bool inspectPackage(const QString &path)
    {
        // Nothing is read from path. The test fills inspected beforehand, and this signal makes
        // the views read it again before the call returns.
        emit changed();
        return record("inspect " + path);
    }
    Q_INVOKABLE bool installInspected() { return record("installInspected"); }
    Q_INVOKABLE bool loadDevelopment(const QString &path) { return record("load " + path); }
    Q_INVOKABLE bool trustPublisher(const QString &path) { return record("trust " + path); }

signals:
    void changed();

private:
    bool record(const QString &call)
    {
        calls << call;
        return true;
    }
};

// What the views use of the registry client.
class FakeRegistry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state MEMBER state NOTIFY changed)
    Q_PROPERTY(QString error MEMBER error NOTIFY changed)
    Q_PROPERTY(QString offlineText MEMBER offlineText NOTIFY changed)
    Q_PROPERTY(QVariantList plugins MEMBER plugins NOTIFY changed)
    Q_PROPERTY(QString busy MEMBER busy NOTIFY changed)
    Q_PROPERTY(int updates MEMBER updates NOTIFY changed)

public:
    // "ready" keeps the catalog page from asking for a refresh when it is opened. tabsAndStorePage
    // sets "offline" to get the opposite.
    QString state = QStringLiteral("ready");
    QString error;
    QString offlineText;
    QVariantList plugins;
    QString busy;
    int updates = 0;
    QStringList calls;

    // Records the request and leaves state alone, so after a refresh the page still shows the
    // offline message that tabsAndStorePage then compares.
    Q_INVOKABLE void refresh() { calls << QStringLiteral("refresh"); }
    Q_INVOKABLE void install(const QString &id) { calls << "install " + id; }
    Q_INVOKABLE void rate(const QString &id, int stars) { calls << QStringLiteral("rate %1 %2").arg(id).arg(stars); }

signals:
    void changed();
};

// Builds one row of the installed list. An unsigned row is shown as a development plug-in, an
// empty previous leaves nothing to roll back to, and enabled decides the state, the log and both
// can… flags together. The name takes the last part of the id: com.example.off becomes "Plug-in
// off".
QVariantMap plugin(const QString &id, bool isSigned, bool enabled, const QString &previous = {})
{
    return {{"id", id},
            {"name", "Plug-in " + id.section('.', -1)},
            {"signed", isSigned},
            {"version", "1.2.0"},
            {"publisher", "com.example"},
            {"previous", previous},
            {"enabled", enabled},
            {"state", enabled ? "Ready" : "Disabled"},
            {"error", QString()},
            {"logs", enabled ? "[info] started\n" : ""},
            {"canRestart", enabled},
            {"canDisable", enabled}};
}

// Builds one catalog row whose dependent fields follow from action: "installed" and "update" carry
// an installed version, "needsApp" a minimum program version, and "installed" alone a rating of
// the user's own. A bundled row has zero downloads, ratings and bytes, which is why its facts line
// comes out shorter. The capability made.up stands for one the views have no wording for.
QVariantMap entry(const QString &id, const QString &action, bool bundled = false)
{
    return {{"id", id},
            {"name", "Entry " + id.section('.', -1)},
            {"description", "Shapes the idle map"},
            {"publisher", "Example Tools"},
            {"version", "2.0.0"},
            {"installedVersion", action == "update" || action == "installed" ? "1.0.0" : ""},
            {"action", action},
            {"minimumApp", action == "needsApp" ? "0.11.0" : ""},
            {"featured", false},
            {"downloads", bundled ? 0 : 1500},
            {"rating", 4.25},
            {"ratings", bundled ? 0 : 8},
            {"myRating", action == "installed" ? 3 : 0},
            {"capabilities", QStringList{"ui", "tune.read", "made.up"}},
            {"bytes", bundled ? 0 : 1048576},
            {"bundled", bundled}};
}

} // namespace

class PluginWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    FakePlugins plugins;
    FakeRegistry registry;
    // Null until open() succeeds. cleanup() clears it before the fixture goes, so the next test
    // never starts with a pointer to a window that is gone.
    QQuickWindow *window = nullptr;

    // A tab's rows are made by its list once laid out, which may take a few
    // event-loop turns after the tab is chosen: a missing item is looked for
    // again for up to a second before it counts as missing.
    QQuickItem *at(const QString &name)
    {
        // Null is returned if the item does not turn up in time, so asserting that something is
        // absent with !at() takes the full second. An item that is found may still be hidden;
        // visibleAt() tells the two apart.
        QQuickItem *item = nullptr;
        QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            item = QmlViewFixture::findItem(window->contentItem(), name);
            return item != nullptr;
        }, 1000);
        return item;
    }
    // Dialogs live in the window's overlay, which the content item holds.
    QQuickItem *overlayAt(const QString &name) { return at(name); }
    // A missing item yields a readable placeholder such as "<missing pluginTab:1>", so the failed
    // comparison names the item where a null pointer would crash the test.
    QString textOf(const QString &name)
    {
        QQuickItem *item = at(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Looks once and does not wait, unlike at(). Absent and hidden both count as not visible, and
    // a hidden ancestor hides the item too. Anything that appears or goes after an animation or a
    // layout pass has to be polled with QTRY_VERIFY or qWaitFor.
    bool visibleAt(const QString &name)
    {
        QCoreApplication::processEvents();
        QQuickItem *item = QmlViewFixture::findItem(window->contentItem(), name);
        return item && item->isVisible();
    }

    bool open()
    {
        window = qobject_cast<QQuickWindow *>(fixture->load(QStringLiteral("PluginWindow")));
        if (!window)
            return false;
        window->resize(1280, 800);
        window->show();
        return QTest::qWaitForWindowExposed(window);
    }

    // Index 0 is the list of installed plug-ins, index 1 the catalog page. The page is built after
    // the click, so callers look for its items with at().
    void selectTab(int index)
    {
        click(window, at(QStringLiteral("pluginTab:%1").arg(index)));
        QCoreApplication::processEvents();
    }

    // Saves one picture per theme, for example installed-Dark.png and installed-Light.png, and
    // then returns to Dark so that the rest of the test runs in the theme it began with. A failed
    // check here leaves this helper and marks the test as failed.
    void grab(const QString &name)
    {
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture->services.theme.setThemeName(theme);
            QVERIFY(QTest::qWaitFor([&] {
                // The spy is made before update(), so the frame it asks for cannot be missed.
                // Without a frame drawn after the theme change the picture could still show the
                // previous theme.
                QSignalSpy frames(window, &QQuickWindow::frameSwapped);
                window->update();
                return frames.wait(2000);
            }));
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/pluginwindow");
            QDir().mkpath(folder);
            QVERIFY(image.save(folder + QLatin1Char('/') + name + QLatin1Char('-') + theme + QStringLiteral(".png")));
        }
        fixture->services.theme.setThemeName(QStringLiteral("Dark"));
    }

private slots:
    // Tests hide and close windows again and again. With Qt's default, closing the last one would
    // ask the application to quit and disturb the event loops of the tests that follow.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        // One row for each kind of card: a running development plug-in, a signed one with a
        // version to return to, and a signed one that is disabled. hiddenWindowBuildsNoCards
        // changes the second row by its index, so the order matters.
        plugins.plugins = {plugin("dev.velmora.tool", false, true), plugin("com.example.signed", true, true, "1.1.0"),
                           plugin("com.example.off", true, false)};
        plugins.safeMode = false;
        plugins.developmentEnabled = false;
        plugins.error.clear();
        plugins.inspected.clear();
        plugins.calls.clear();
        registry.state = QStringLiteral("ready");
        registry.error.clear();
        registry.offlineText.clear();
        registry.busy.clear();
        registry.updates = 0;
        // One row for each of the five actions the catalog buttons know here. storeSearch expects
        // five rows when everything matches, so a row added here changes its numbers.
        registry.plugins = {entry("com.example.rated", "installed"), entry("com.example.older", "update"),
                            entry("org.velmora.primecal", "installBundled", true), entry("com.example.new", "install"),
                            entry("com.example.later", "needsApp")};
        registry.calls.clear();
        fixture = std::make_unique<QmlViewFixture>();
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("Plugins"), &plugins);
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("Registry"), &registry);
    }
    void cleanup()
    {
        if (window)
            window->hide();
        // Any QML warning collected during the test fails it, even when all of its own checks
        // passed.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        window = nullptr;
        fixture.reset();
    }

    void cardsFollowThePlugins()
    {
        QVERIFY(open());
        // An unsigned row shows "Development" in place of its version and publisher, although
        // plugin() fills in both.
        QCOMPARE(textOf("pluginIdentity:dev.velmora.tool"), QStringLiteral("dev.velmora.tool  · Development"));
        QCOMPARE(textOf("pluginIdentity:com.example.signed"),
                 QStringLiteral("com.example.signed  · 1.2.0  · com.example"));
        // A development plug-in: no rollback row, never "Enable".
        QVERIFY(!visibleAt("pluginRollback:dev.velmora.tool"));
        QVERIFY(!visibleAt("pluginEnable:dev.velmora.tool"));
        // Enable only on a signed, disabled plug-in; rollback needs a previous version.
        QVERIFY(!visibleAt("pluginEnable:com.example.signed"));
        QVERIFY(visibleAt("pluginEnable:com.example.off"));
        QVERIFY(at("pluginRollback:com.example.signed")->isEnabled());
        QVERIFY(!at("pluginRollback:com.example.off")->isEnabled());
        QVERIFY(!at("pluginRestart:com.example.off")->isEnabled());
        QVERIFY(!at("pluginDiagnostics:com.example.off")->isEnabled());
        QVERIFY(at("pluginDiagnostics:com.example.signed")->isEnabled());
        // Loading a plug-in folder needs developmentEnabled, which init() leaves off; installing a
        // package does not need it.
        QVERIFY(!at("pluginLoad")->isEnabled());
        QVERIFY(at("pluginInstallPackage")->isEnabled());
        QVERIFY(!visibleAt("pluginError"));

        click(window, at("pluginEnable:com.example.off"));
        click(window, at("pluginRestart:com.example.signed"));
        QCOMPARE(plugins.calls, (QStringList{"enable com.example.off", "restart com.example.signed"}));

        // The assignment alone would go unnoticed by the open window; the signal on the next line
        // makes the error text appear.
        plugins.error = QStringLiteral("Publisher key is not trusted");
        emit plugins.changed();
        QVERIFY(visibleAt("pluginError"));
        grab(QStringLiteral("installed"));
    }

    // The window is made hidden at start and stays while the workers start
    // and stop, each change of a state notified: a hidden window builds no
    // card for those (the stop of every worker at Exit among them), and
    // shows the plug-ins as they are once it is shown again.
    void hiddenWindowBuildsNoCards()
    {
        QVERIFY(open());
        // The guarded pointer turns null when the card is destroyed, which is how the check after
        // the loop finds out that the cards were built again.
        QPointer<QQuickItem> card = at("pluginCard:com.example.signed");
        QVERIFY(card);
        window->hide();
        QVERIFY(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
        for (const char *state : {"Stopping", "Stopped"}) {
            // toMap() gives a copy, so the changed row has to be written back into the list before
            // the signal.
            QVariantMap changed = plugins.plugins[1].toMap();
            changed["state"] = QString::fromLatin1(state);
            changed["canDisable"] = false;
            plugins.plugins[1] = changed;
            emit plugins.changed();
            QCoreApplication::processEvents();
            // Items dropped with deleteLater() are not reliably destroyed by processEvents() here.
            // Sending those events explicitly makes a replaced card go at once, so the guarded
            // pointer cannot stay set by accident.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY2(card, "a change of a worker's state built the cards of the hidden window again");

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Only the last of the two states has to appear once the window is back, and the row that
        // did not change still reads "Ready".
        QTRY_COMPARE(textOf("pluginState:com.example.signed"), QStringLiteral("Stopped"));
        QCOMPARE(textOf("pluginState:dev.velmora.tool"), QStringLiteral("Ready"));
    }

    // Escape closes the window, as the other tool windows; with the
    // removal dialog open it closes only the dialog.
    void escapeClosesTheWindow()
    {
        QVERIFY(open());
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        click(window, at("pluginRemove:com.example.signed"));
        QQuickItem *keep = nullptr;
        // The lookup sits inside the retried expression because the dialog's items may not exist,
        // or not be visible, right after the click.
        QTRY_VERIFY((keep = overlayAt("pluginKeepSettings")) && keep->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!visibleAt(QStringLiteral("pluginKeepSettings")));
        QVERIFY(window->isVisible());
        // Takes the focus away from whatever held it when the dialog closed, so the second Escape
        // starts from the window's own content.
        window->contentItem()->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
        // Neither Escape may count as a confirmation: no removal was recorded.
        QVERIFY(plugins.calls.isEmpty());
    }

    // However narrow the window, the wrapped help above the buttons ends
    // before they begin.
    void helpTextClearsTheButtons_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest") << 640;
        QTest::newRow("as opened") << 820;
        QTest::newRow("1280") << 1280;
    }
    void helpTextClearsTheButtons()
    {
        QFETCH(int, width);
        QVERIFY(open());
        window->resize(width, 620);
        QVERIFY(QTest::qWaitFor([&] {
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            return frames.wait(2000);
        }));
        QQuickItem *info = at(QStringLiteral("pluginInfo"));
        QQuickItem *button = at(QStringLiteral("pluginTrustKey"));
        QVERIFY(info && button);
        // Both positions are declared outside the lambda so that a failure message can give the
        // last values measured.
        double textEnd = 0;
        double buttonTop = 0;
        // The layout may take a few frames to settle after the resize.
        const bool clear = QTest::qWaitFor([&] {
            // contentHeight is the height of the wrapped lines themselves, which can be more than
            // the item's own height when the layout gives it too little room. Both ends are taken
            // in scene coordinates, as the two items may have different parents.
            textEnd = info->mapToScene(QPointF(0, 0)).y() + info->property("contentHeight").toDouble();
            buttonTop = button->mapToScene(QPointF(0, 0)).y();
            // Half a pixel is allowed for fractional layout: with buttons at 300, text ending at
            // 300.4 passes and text ending at 300.6 does not.
            return textEnd <= buttonTop + 0.5;
        }, 1000);
        QVERIFY2(clear, qPrintable(QStringLiteral("text ends at %1, buttons begin at %2").arg(textEnd).arg(buttonTop)));
    }

    void safeModeAndDevelopment_data()
    {
        QTest::addColumn<bool>("safeMode");
        QTest::addColumn<bool>("development");
        QTest::addColumn<bool>("loadEnabled");
        QTest::addColumn<bool>("installEnabled");
        QTest::newRow("normal") << false << false << false << true;
        QTest::newRow("development") << false << true << true << true;
        // Development is switched on in this row as well, to show that safe mode wins: loading
        // stays disabled all the same.
        QTest::newRow("safe mode") << true << true << false << false;
    }

    void safeModeAndDevelopment()
    {
        QFETCH(bool, safeMode);
        QFETCH(bool, development);
        QFETCH(bool, loadEnabled);
        QFETCH(bool, installEnabled);
        // Set before open(), so no signal is needed.
        plugins.safeMode = safeMode;
        plugins.developmentEnabled = development;
        QVERIFY(open());
        QCOMPARE(at("pluginLoad")->isEnabled(), loadEnabled);
        QCOMPARE(at("pluginInstallPackage")->isEnabled(), installEnabled);
        QCOMPARE(at("pluginTrustKey")->isEnabled(), installEnabled);
        // Compared as a boolean, so the check works both ways: the notice has to be there in safe
        // mode and must not be there otherwise.
        QCOMPARE(textOf("pluginInfo").startsWith(QStringLiteral("Safe mode — all plugins are disabled")), safeMode);
    }

    void tabsAndStorePage()
    {
        QVERIFY(open());
        QCOMPARE(textOf("pluginTab:1"), QStringLiteral("Get plugins"));
        // One update and two updates are both tried because the label changes from singular to
        // plural, and with none the brackets are left out.
        registry.updates = 1;
        emit registry.changed();
        QCOMPARE(textOf("pluginTab:1"), QStringLiteral("Get plugins (1 update)"));
        registry.updates = 2;
        emit registry.changed();
        QCOMPARE(textOf("pluginTab:1"), QStringLiteral("Get plugins (2 updates)"));
        // The catalog page does not exist until its tab is chosen, and it is destroyed again when
        // the tab is left further down. Its checks for a needed refresh therefore run on each
        // visit.
        QVERIFY(!at("pluginStore"));
        selectTab(1);
        QVERIFY(at("pluginStore"));
        QVERIFY(!visibleAt("pluginList"));
        // A catalog that is ready is not fetched again.
        QVERIFY(registry.calls.isEmpty());
        grab(QStringLiteral("store"));
        selectTab(0);
        QTRY_VERIFY(!at("pluginStore"));
        // No signal is sent, because no page is there to hear it; the page built by the next tab
        // click reads the new state and asks for one refresh.
        registry.state = QStringLiteral("offline");
        registry.offlineText = QStringLiteral("The plugin registry could not be reached.");
        selectTab(1);
        QCOMPARE(registry.calls, QStringList{"refresh"});
        QCOMPARE(textOf("pluginStoreMessage"),
                 QStringLiteral("The plugin registry could not be reached. Plugins that came with Velmora are "
                                "listed below."));
    }

    // The page over the program's own registry client says why the registry
    // is offline: a build that names none says so; a registry that was asked
    // and did not answer (a closed port on 127.0.0.1) could not be reached.
    void storeSaysWhyOffline_data()
    {
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no registry set up")
            << false
            << "The plugin registry is offline. No plugin registry is set up in this build. Plugins that came with "
               "Velmora are listed below.";
        QTest::newRow("closed port")
            << true << "The plugin registry could not be reached. Plugins that came with Velmora are listed below.";
    }

    void storeSaysWhyOffline()
    {
        QFETCH(bool, closedPort);
        QFETCH(QString, shown);
        // The fixture made by init() has to go first, since the registry address is taken from the
        // environment while a new fixture is being built.
        fixture.reset();
        if (closedPort) {
            // Listening lets the system pick a free port, and closing it again leaves a port where
            // nothing answers, so the connection is refused quickly and no outside network is
            // involved.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            qputenv("VL_PLUGIN_REGISTRY_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        }
        fixture = std::make_unique<QmlViewFixture>();
        // Removed as soon as the fixture is built, so that later tests do not inherit the address.
        qunsetenv("VL_PLUGIN_REGISTRY_URL");
        // Only the plug-in manager is replaced this time. Registry is left alone, so the page
        // talks to the fixture's own client.
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("Plugins"), &plugins);
        QVERIFY(open());
        selectTab(1);
        QVERIFY(at("pluginStore"));
        // Retried because a refused connection is reported through the event loop some time after
        // the page asks.
        QTRY_COMPARE(fixture->services.registry.state(), QStringLiteral("offline"));
        QTRY_COMPARE(textOf("pluginStoreMessage"), shown);
        QVERIFY(visibleAt("pluginStoreMessage"));
        grab(closedPort ? QStringLiteral("store-unreachable") : QStringLiteral("store-no-registry"));
    }

    // A first start in a new data folder, left through "Skip for now" (which
    // installs nothing), with the program's shipped package folder and no
    // plug-in registry in this build: the catalog page still lists the
    // shipped primecal plug-in, ready to install.
    void shippedPluginListedAfterSkip()
    {
        fixture.reset();
        qputenv("VL_BUNDLED_PLUGINS_DIR", QByteArrayLiteral(VL_BINARY_DIR "/bin/bundled-plugins"));
        fixture = std::make_unique<QmlViewFixture>();
        qunsetenv("VL_BUNDLED_PLUGINS_DIR");
        QVERIFY(!fixture->services.app.firstRunComplete());
        QQuickItem *wizard = fixture->show("FirstRunWizardView { }", QSize(1280, 800));
        QVERIFY(wizard);
        click(fixture->window.get(), QmlViewFixture::findItem(wizard, QStringLiteral("setupSkip")));
        QTRY_VERIFY(fixture->services.app.firstRunComplete());
        // Skipping must leave nothing installed; otherwise the catalog would not offer the shipped
        // plug-in with an "Install" button below.
        QVERIFY(fixture->services.plugins.plugins().isEmpty());
        // The wizard is shown in the fixture's own window, which is not the one open() loads; it
        // is put away before the plug-in window appears.
        fixture->window->hide();

        QVERIFY(open());
        selectTab(1);
        QVERIFY(at("pluginStore"));
        QTRY_COMPARE(fixture->services.registry.state(), QStringLiteral("offline"));
        QVERIFY(QTest::qWaitFor([&] { return visibleAt("pluginStoreAction:org.velmora.primecal"); }, 5000));
        QCOMPARE(textOf("pluginStoreAction:org.velmora.primecal"), QStringLiteral("Install"));
        QVERIFY(at("pluginStoreAction:org.velmora.primecal")->isEnabled());
        QVERIFY(textOf("pluginStoreFacts:org.velmora.primecal").contains(QStringLiteral("Comes with Velmora")));
        QVERIFY(!visibleAt("pluginStoreEmpty"));
        grab(QStringLiteral("store-shipped"));
    }

    void packageReviewAndRemoval()
    {
        QVERIFY(open());
        plugins.inspected = {{"name", "Idle helper"}, {"version", "1.0.0"}, {"publisher", "com.example"},
                             {"keyId", "com.example.2026"}, {"capabilities", QStringList{"ui", "tune.read"}}};
        // Calls the window's own QML function directly, so no file dialog is needed. Its untyped
        // parameter is passed as a QVariant, which the lookup by signature requires.
        QVERIFY(QMetaObject::invokeMethod(window, "inspect", Q_ARG(QVariant, QStringLiteral("file:///tmp/a.vlplugin"))));
        QQuickItem *review = nullptr;
        QTRY_VERIFY((review = overlayAt("pluginReviewText")) && review->isVisible());
        QCOMPARE(review->property("text").toString(),
                 QStringLiteral("Idle helper 1.0.0\nPublisher: com.example (com.example.2026)\n"
                                "Capabilities: ui, tune.read\nNew grants: "));
        QVERIFY(overlayAt("pluginReviewRights")->property("text").toString().contains("your account's rights"));
        click(window, overlayAt("pluginReviewCancel"));
        QTRY_VERIFY(!visibleAt("pluginReviewText"));
        QCOMPARE(plugins.calls, QStringList{"inspect file:///tmp/a.vlplugin"}); // cancelled: nothing installed

        // The removal dialog keeps the last choice of "Keep plugin settings".
        click(window, at("pluginRemove:com.example.signed"));
        QQuickItem *keep = nullptr;
        QTRY_VERIFY((keep = overlayAt("pluginKeepSettings")) && keep->isVisible());
        QVERIFY(keep->property("checked").toBool());
        click(window, keep);
        click(window, overlayAt("pluginRemoveDialogOk"));
        // Until the removal is recorded the last entry is still the inspection, so the comparison
        // is retried.
        QTRY_COMPARE(plugins.calls.last(), QStringLiteral("remove com.example.signed drop"));
        QTRY_VERIFY(!visibleAt("pluginKeepSettings"));
        click(window, at("pluginRemove:com.example.signed"));
        QTRY_VERIFY(visibleAt("pluginKeepSettings"));
        // The box was unticked in the first round, and the dialog opened again still shows it so.
        QVERIFY(!overlayAt("pluginKeepSettings")->property("checked").toBool());
        click(window, overlayAt("pluginRemoveDialogCancel"));
        QTRY_VERIFY(!visibleAt("pluginKeepSettings"));
        // The inspection and the one confirmed removal; the second dialog was cancelled and adds
        // nothing.
        QCOMPARE(plugins.calls.size(), 2);
    }

    void storeRowsAndStars()
    {
        QVERIFY(open());
        selectTab(1);
        // The figures come from entry(): a rating of 4.25 is shown as 4.3, and 1048576 bytes as
        // 1.0 MB. This row has an installed version too, but "you have" appears only on the row
        // that offers an update.
        QCOMPARE(textOf("pluginStoreFacts:com.example.rated"),
                 QStringLiteral("2.0.0  ·  4.3 stars from 8  ·  1500 downloads  ·  1.0 MB"));
        QCOMPARE(textOf("pluginStoreFacts:com.example.older"),
                 QStringLiteral("2.0.0  ·  4.3 stars from 8  ·  1500 downloads  ·  1.0 MB  ·  you have 1.0.0"));
        // With no ratings, downloads or size, those parts are left out and the origin is named in
        // their place.
        QCOMPARE(textOf("pluginStoreFacts:org.velmora.primecal"), QStringLiteral("2.0.0  ·  Comes with Velmora"));
        // Buttons by action.
        QCOMPARE(textOf("pluginStoreAction:org.velmora.primecal"), QStringLiteral("Install"));
        QVERIFY(at("pluginStoreAction:org.velmora.primecal")->isEnabled());
        QCOMPARE(textOf("pluginStoreAction:com.example.later"), QStringLiteral("Needs 0.11.0"));
        QVERIFY(!at("pluginStoreAction:com.example.later")->isEnabled());
        QCOMPARE(textOf("pluginStoreAction:com.example.rated"), QStringLiteral("Installed"));
        QVERIFY(!at("pluginStoreAction:com.example.rated")->isEnabled());
        QCOMPARE(textOf("pluginStoreAction:com.example.older"), QStringLiteral("Update"));
        // Ratings only for installed catalog plug-ins.
        QVERIFY(visibleAt("pluginStoreRating:com.example.rated"));
        QVERIFY(visibleAt("pluginStoreRating:com.example.older"));
        QVERIFY(!visibleAt("pluginStoreRating:org.velmora.primecal"));
        QVERIFY(!visibleAt("pluginStoreRating:com.example.new"));
        QVERIFY(!visibleAt("pluginStoreRating:com.example.later"));
        // The row's own rating of 3 gives three filled stars and two empty ones, read one by one
        // from left to right. The average of 4.25 plays no part in them.
        QString stars;
        for (int n = 1; n <= 5; ++n)
            stars += textOf(QStringLiteral("pluginStoreStar:com.example.rated:%1").arg(n));
        QCOMPARE(stars, QStringLiteral("★★★☆☆"));
        // The number of the star clicked is the rating sent, whatever was given before.
        click(window, at("pluginStoreStar:com.example.rated:5"));
        QCOMPARE(registry.calls, QStringList{"rate com.example.rated 5"});

        // While an install runs, every action is disabled and its entry says so.
        registry.busy = QStringLiteral("com.example.new");
        // The busy id was assigned directly, so the open page learns of it through this signal.
        emit registry.changed();
        QCOMPARE(textOf("pluginStoreAction:com.example.new"), QStringLiteral("Installing"));
        QVERIFY(!at("pluginStoreAction:org.velmora.primecal")->isEnabled());
    }

    void storeSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rows");
        QTest::newRow("blanks show all") << "   " << 5;
        // The words are found in different fields: "tools" in the publisher and "idle" in the
        // description, which all five rows share.
        QTest::newRow("two words, mixed case, any order") << "TOOLS  idle" << 5;
        // "example" is in the publisher of all the rows, so it is "primecal" that narrows the
        // result to one.
        QTest::newRow("name and publisher") << "primecal example" << 1;
        QTest::newRow("no match") << "turbo" << 0;
    }

    void storeSearch()
    {
        QFETCH(QString, query);
        QFETCH(int, rows);
        QVERIFY(open());
        selectTab(1);
        typeText(window, at("pluginStoreSearch"), query);
        QTRY_COMPARE(at("pluginStoreList")->property("count").toInt(), rows);
        // The note about no matches has to be absent whenever at least one row is left.
        QCOMPARE(visibleAt("pluginStoreEmpty"), rows == 0);
        if (rows == 0)
            QCOMPARE(textOf("pluginStoreEmpty"), QStringLiteral("No plugins match"));
    }

    void storeConfirmation()
    {
        QVERIFY(open());
        selectTab(1);
        click(window, at("pluginStoreAction:com.example.new"));
        QQuickItem *what = nullptr;
        QTRY_VERIFY((what = overlayAt("pluginStoreConfirmWhat")) && what->isVisible());
        // Known capabilities are put into words, ui as "show panels" and tune.read as "read the
        // tune", while made.up is shown by its id so that it is not silently dropped.
        QCOMPARE(what->property("text").toString(),
                 QStringLiteral("It will be able to show panels, read the tune, made.up."));
        QCOMPARE(overlayAt("pluginStoreConfirmWho")->property("text").toString(),
                 QStringLiteral("Entry new 2.0.0 from Example Tools"));
        QVERIFY(overlayAt("pluginStoreConfirmRights")->property("text").toString().startsWith("Native plugins run"));
        grab(QStringLiteral("store-confirm"));
        click(window, overlayAt("pluginStoreConfirmCancel"));
        QTRY_VERIFY(!visibleAt("pluginStoreConfirmWhat"));
        QVERIFY(registry.calls.isEmpty()); // cancelled: nothing installed

        // A plug-in that ships with the program passes through the same confirmation as one from
        // the registry; nothing is recorded until OK is clicked.
        click(window, at("pluginStoreAction:org.velmora.primecal"));
        QTRY_VERIFY(visibleAt("pluginStoreConfirmWhat"));
        click(window, overlayAt("pluginStoreConfirmOk"));
        QCOMPARE(registry.calls, QStringList{"install org.velmora.primecal"});
    }

    // Names, descriptions, states and logs of plug-ins and catalog entries
    // are shown as typed: markup is not interpreted and nothing is fetched.
    void pluginTextsArePlain()
    {
        QVariantMap marked = plugin("com.example.marked", true, true);
        marked.insert("name", kMarkup);
        marked.insert("logs", kMarkup);
        // Replaces the rows from init() before the window opens, so the marked plug-in is the only
        // card.
        plugins.plugins = {marked};
        QVariantMap listed = entry("com.example.marked", "install");
        listed.insert("name", kMarkup);
        listed.insert("description", kMarkup);
        registry.plugins = {listed};
        QVERIFY(open());
        for (const QString name : {"pluginName:com.example.marked", "pluginLogs:com.example.marked"}) {
            QQuickItem *item = at(name);
            QVERIFY2(item, qPrintable(name));
            // The text property returns the source string even when it is drawn as rich text, so
            // this comparison alone would not notice interpreted markup; the width check after it
            // does.
            QCOMPARE(item->property("text").toString(), kMarkup);
            // Drawn as its characters: far wider than a bold "x" would be.
            QVERIFY2(item->property("contentWidth").toReal() > 100 || item->property("implicitWidth").toReal() > 100,
                     qPrintable(name));
        }
        selectTab(1);
        for (const QString name : {"pluginStoreName:com.example.marked", "pluginStoreDescription:com.example.marked"}) {
            QQuickItem *item = at(name);
            QVERIFY2(item, qPrintable(name));
            QCOMPARE(item->property("text").toString(), kMarkup);
            QVERIFY2(item->property("contentWidth").toReal() > 100, qPrintable(name));
        }
    }
};

// Starts a GUI application, which the windows need, and runs the private slots, with init() and
// cleanup() around each test and each data row.
QTEST_MAIN(PluginWindowTest)
#include "tst_pluginwindow.moc"
