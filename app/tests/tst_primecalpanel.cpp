// The primecal plug-in in the program with its real worker, offscreen:
// loaded as a development plug-in it offers its wizard in the Plugins menu,
// and the menu entry opens the wizard panel, which is grabbed at 1280×800
// in the Dark and Light themes into <build>/test-artifacts/primecal/; its
// temperature page keeps its buttons in view above a log's playback bar.
// The package that ships with the program installs on a fresh data
// directory, as the first-run wizard installs it, and the plug-in window
// lists it Ready. Any QML warning fails.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include "datalog/DatalogController.h"
#include "datalog/tests/DatalogLogs.h"
#include "plugins/PluginManager.h"
#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"
#include "plugins/UiNode.h"

#include <QQmlContext>

using namespace vl::plugins;

namespace {

const QString kWorker = QStringLiteral(VL_BINARY_DIR "/bin/velmora-plugin-host");
const QString kManifest = QStringLiteral(VL_BINARY_DIR "/plugins/primecal/primecal.json");
const QString kBundled = QStringLiteral(VL_BINARY_DIR "/bin/bundled-plugins");
const QString kDefinition = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
const QString kPrimecal = QStringLiteral("org.velmora.primecal");
const QString kWizard = QStringLiteral("org.velmora.primecal.wizard");

QString stateOf(const PluginManager &manager)
{
    for (const QVariant &item : manager.plugins()) {
        if (item.toMap().value("id").toString() == kPrimecal)
            return item.toMap().value("state").toString();
    }
    return {};
}

// The program's views over a plug-in manager and UI host of their own,
// which run the real worker from the build.
// The first shown text item under item that reads text exactly.
QQuickItem *textItem(QQuickItem *item, const QString &text)
{
    if (item->isVisible() && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = textItem(child, text))
            return found;
    }
    return nullptr;
}

struct PluginShell {
    explicit PluginShell(bool development)
        : manager(kWorker, development, false, nullptr, QDir(fixture.home.path()).filePath("Velmora"))
        , ui(&manager, QDir(fixture.home.path()).filePath("plugin-panels.ini"))
    {
        manager.setBundledPluginsDir(kBundled);
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("Plugins"), &manager);
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), &ui);
        QObject::connect(&fixture.services.app, &AppController::projectContextChanged, &ui,
                         [this](const QString &identity) { ui.setProject(identity, true); });
    }
    ~PluginShell()
    {
        fixture.window.reset();
        fixture.objects.clear();
        if (!manager.requestShutdown()) {
            QSignalSpy done(&manager, &PluginManager::shutdownFinished);
            done.wait(8000);
        }
    }

    bool openDemoProject()
    {
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        AppController &app = fixture.services.app;
        if (!app.createProject(QStringLiteral("Demo"), folder, QString(), kDefinition,
                               {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        return QTest::qWaitFor([&] { return app.connectionStatus() == QLatin1String("Connected") || app.syncPending(); },
                               15000);
    }

    // A log held for review: the playback bar stands under the main area.
    bool openLog()
    {
        const QString file = QDir(fixture.home.path()).filePath(QStringLiteral("drive.mlg"));
        writeLog(file, {QStringLiteral("RPM"), QStringLiteral("MAP")}, evenTimes(100, 0.1));
        DatalogController &datalog = *fixture.services.app.datalog();
        datalog.openLog(file);
        return QTest::qWaitFor([&] { return !datalog.busy() && datalog.hasLog(); }, 10000);
    }

    // The wizard panel's input as the panel sends it: 1 click, 3 value, 9 row.
    bool send(QObject *panel, const QString &node, int type, const QVariant &value = {})
    {
        return ui.input(panel, node, type, value);
    }
    static QVariant nodeProperty(QObject *panel, const QString &node, const QString &name)
    {
        const auto *instance = qobject_cast<vl::plugins::UiInstance *>(panel);
        const vl::plugins::UiNode *found = instance ? instance->nodes.value(node) : nullptr;
        return found ? found->props().value(name) : QVariant();
    }
    bool next(QObject *panel, int step)
    {
        const QString title = QStringLiteral("Step %1 of 8").arg(step);
        return send(panel, QStringLiteral("next"), 1)
               && QTest::qWaitFor(
                   [&] { return nodeProperty(panel, QStringLiteral("step"), QStringLiteral("title")).toString().startsWith(title); },
                   6500);
    }
    bool shown(QObject *panel, const QString &node)
    {
        return QTest::qWaitFor([&] { return nodeProperty(panel, node, QStringLiteral("visible")).toBool(); }, 6500);
    }
    // The first six pages filled with custom parts, up to the temperature page.
    bool toTemperaturePage(QObject *p)
    {
        const auto value = [&](const char *node, const QVariant &v) { return send(p, QLatin1String(node), 3, v); };
        const auto row = [&](const char *node, int r) { return send(p, QLatin1String(node), 9, double(r)); };
        return row("t_engines", 0) && shown(p, QStringLiteral("p0custom")) && value("in_engine_cc", 5700.0)
               && value("in_engine_cr", 10.5) && value("in_engine_cylinders", 8.0)
               && value("in_engine_firing", QStringLiteral("1-8-4-3-6-5-7-2")) && next(p, 2)
               && row("in_air_aspiration", 0) && row("t_throttles", 0) && shown(p, QStringLiteral("p1custom"))
               && value("in_throttle_bore", 90.0) && next(p, 3)
               && row("t_mapSensors", 0) && shown(p, QStringLiteral("p2custom")) && value("in_map_lowV", 0.4)
               && value("in_map_lowKpa", 20.0) && value("in_map_highV", 4.65) && value("in_map_highKpa", 105.0)
               && next(p, 4)
               && row("in_fuel_regulator", 0) && value("in_fuel_basePressure", 400.0) && row("t_injectors", 0)
               && shown(p, QStringLiteral("p3custom")) && value("in_injector_flow", 420.0)
               && value("in_injector_rated", 300.0)
               && value("in_injector_deadTime", QStringLiteral("8:1.6, 12:0.9, 16:0.6")) && next(p, 5)
               && row("t_coils", 0) && shown(p, QStringLiteral("p4custom")) && row("in_coil_type", 0)
               && value("in_coil_dwell", QStringLiteral("8:5, 12:3.5, 16:2.5")) && next(p, 6)
               && row("t_triggers", 0) && shown(p, QStringLiteral("p5custom")) && value("in_trigger_total", 36.0)
               && value("in_trigger_missing", 1.0) && value("in_trigger_offset", 80.0) && next(p, 7);
    }

    // The main view at 1280×800 with the wizard loaded from its build and
    // its panel opened from the menu: the panel's frame once its first page
    // shows, or null.
    QQuickItem *openWizard(QObject *&panel)
    {
        if (!fixture.show("MainView { }", QSize(1280, 800)))
            return nullptr;
        if (!manager.loadDevelopment(kManifest)) {
            qWarning("%s", qPrintable(manager.error()));
            return nullptr;
        }
        if (!QTest::qWaitFor([&] { return stateOf(manager) == QLatin1String("Ready"); }, 15000)
            || !QTest::qWaitFor([&] { return wizardMenuEnabled(); }, 10000))
            return nullptr;
        panel = ui.openPanel(kWizard);
        if (!panel)
            return nullptr;
        const QString name = "pluginPanel:" + panel->property("key").toString();
        QQuickItem *frame = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                frame = QmlViewFixture::findItem(fixture.window->contentItem(), name);
                return frame && textItem(frame, QStringLiteral("Step 1 of 8"));
            },
            10000);
        return shown ? frame : nullptr;
    }

    bool wizardMenuEnabled() const
    {
        for (const QVariant &entry : ui.menus()) {
            const QVariantMap menu = entry.toMap();
            if (menu.value("id").toString() == kWizard)
                return menu.value("enabled").toBool();
        }
        return false;
    }

    void grab(QQuickWindow *window, const QString &name)
    {
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture.services.theme.setThemeName(theme);
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(frames.wait(3000));
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/primecal");
            QDir().mkpath(folder);
            QVERIFY(image.save(folder + QLatin1Char('/') + name + QLatin1Char('-') + theme + QStringLiteral(".png")));
        }
        fixture.services.theme.setThemeName(QStringLiteral("Dark"));
    }

    QmlViewFixture fixture;
    PluginManager manager;
    UiHost ui;
};

} // namespace

class PrimecalPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void wizardOpensFromThePluginsMenu()
    {
        PluginShell shell(true);
        QVERIFY(shell.openDemoProject());
        QQuickItem *view = shell.fixture.show("MainView { }", QSize(1280, 800));
        QVERIFY(view);
        QVERIFY2(shell.manager.loadDevelopment(kManifest), qPrintable(shell.manager.error()));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(shell.manager), QStringLiteral("Ready"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shell.wizardMenuEnabled(), 10000);

        // The Plugins menu makes its rows as it opens.
        QObject *bar = QmlViewFixture::find(view, QStringLiteral("appMenuBar"));
        QVERIFY(bar);
        const auto openedEntry = [&]() -> QObject * {
            for (const QVariant &each : bar->property("allMenus").toList()) {
                QObject *menu = each.value<QObject *>();
                if (menu && menu->property("title").toString() == QLatin1String("Plugins")) {
                    if (!menu->property("visible").toBool())
                        QMetaObject::invokeMethod(menu, "open");
                    return QmlViewFixture::find(menu, "pluginMenu:" + kWizard);
                }
            }
            return nullptr;
        };
        QObject *entry = nullptr;
        QTRY_VERIFY((entry = openedEntry()));
        QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
        QTRY_COMPARE(shell.ui.panels().size(), 1);
        QObject *panel = shell.ui.panels().at(0).value<QObject *>();
        const QString key = panel->property("key").toString();
        QTRY_VERIFY(QmlViewFixture::findItem(shell.fixture.window->contentItem(), "pluginPanel:" + key));
        QQuickItem *frame = QmlViewFixture::findItem(shell.fixture.window->contentItem(), "pluginPanel:" + key);
        QTRY_VERIFY(frame->isVisible());
        QCOMPARE(QmlViewFixture::findItem(frame, "pluginPanelTitle:" + key)->property("text").toString(),
                 QStringLiteral("Primecal wizard"));

        // The first page says which step it is, in the navigation row at the
        // panel's foot, and its part list takes the height the page leaves:
        // no band of empty panel below the navigation.
        QQuickItem *step = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((step = textItem(frame, QStringLiteral("Step 1 of 8"))), 10000);
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(step->isVisible());
        const QRectF window(QPointF(0, 0), shell.fixture.window->size());
        QVERIFY(window.contains(step->mapRectToScene(QRectF(0, 0, step->width(), step->height()))));
        QQuickItem *scroll = QmlViewFixture::findItem(frame, "pluginPanelScroll:" + key);
        QQuickItem *nav = QmlViewFixture::findItem(frame, QStringLiteral("pluginNode:nav"));
        QQuickItem *list = QmlViewFixture::findItem(frame, QStringLiteral("pluginNode:t_engines"));
        QVERIFY(scroll && nav && list);
        const double spare = scroll->mapToScene(QPointF(0, scroll->height())).y()
                             - nav->mapToScene(QPointF(0, nav->height())).y();
        QVERIFY2(spare >= 0 && spare <= 24, qPrintable(QStringLiteral("%1 px below the navigation").arg(spare)));
        QVERIFY2(list->height() > 300, qPrintable(QString::number(list->height())));
        shell.grab(shell.fixture.window.get(), QStringLiteral("wizard"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(failures(shell.fixture)));
    }

    // Picking the custom engine shows its fields after the form's: the
    // capacity and compression ratio fields stay where they stood, so a
    // click there and what is typed next land in them; fields that show
    // within a custom form leave the fields above them in place too.
    void customEntryKeepsTheFieldsInPlace()
    {
        PluginShell shell(true);
        QVERIFY(shell.openDemoProject());
        QObject *panel = nullptr;
        QQuickItem *frame = shell.openWizard(panel);
        QVERIFY(frame);
        QTRY_VERIFY(frame->property("built").toBool());
        QVERIFY(shell.fixture.nextFrame());
        const auto top = [&](const char *node) {
            QQuickItem *item = QmlViewFixture::findItem(frame, QStringLiteral("pluginInput:") + QLatin1String(node));
            return item && item->isVisible() ? item->mapToScene(QPointF(0, 0)).y() : -1.0;
        };
        const double cc = top("in_engine_cc");
        const double cr = top("in_engine_cr");
        QVERIFY(cc > 0 && cr > cc);

        QVERIFY(shell.send(panel, QStringLiteral("t_engines"), 9, 0.0));
        QVERIFY(shell.shown(panel, QStringLiteral("p0custom")));
        QTRY_VERIFY(top("in_engine_cylinders") > 0);
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.fixture.nextFrame());
        shell.grab(shell.fixture.window.get(), QStringLiteral("wizard-custom-engine"));
        QCOMPARE(top("in_engine_cc"), cc);
        QCOMPARE(top("in_engine_cr"), cr);
        QVERIFY(top("in_engine_cylinders") > cr);

        // A click where the capacity field stood lands in it.
        QQuickItem *capacity = QmlViewFixture::findItem(frame, QStringLiteral("pluginInput:in_engine_cc"));
        click(shell.fixture.window.get(), capacity);
        QTRY_VERIFY(capacity->hasActiveFocus());

        // On the air system page a drive-by-wire throttle adds its three
        // fields to the custom form: the throttle type under the pointer
        // and the bore stay where they stand.
        const auto value = [&](const char *node, const QVariant &v) { return shell.send(panel, QLatin1String(node), 3, v); };
        QVERIFY(value("in_engine_cc", 1998.0) && value("in_engine_cr", 10.5) && value("in_engine_cylinders", 4.0)
                && value("in_engine_firing", QStringLiteral("1-3-4-2")) && shell.next(panel, 2));
        QVERIFY(shell.send(panel, QStringLiteral("in_air_aspiration"), 9, 0.0));
        QVERIFY(shell.send(panel, QStringLiteral("t_throttles"), 9, 0.0) && shell.shown(panel, QStringLiteral("p1custom")));
        QTRY_VERIFY(top("in_throttle_bore") > 0);
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.fixture.nextFrame());
        const double type = top("in_throttle_type");
        const double bore = top("in_throttle_bore");
        QVERIFY(shell.send(panel, QStringLiteral("in_throttle_type"), 9, 1.0)
                && shell.shown(panel, QStringLiteral("in_throttle_etbP")));
        QTRY_VERIFY(top("in_throttle_etbD") > 0);
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.fixture.nextFrame());
        QCOMPARE(top("in_throttle_type"), type);
        QCOMPARE(top("in_throttle_bore"), bore);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(failures(shell.fixture)));
    }

    // A page refused by Next tells its problems where the user is: just
    // above Next, in view with it, also on a custom entry that made the
    // page taller than the panel's view and was scrolled to its foot.
    void problemsShowWhereTheUserIs()
    {
        PluginShell shell(true);
        QVERIFY(shell.openDemoProject());
        QVERIFY(shell.openLog());
        QObject *panel = nullptr;
        QQuickItem *frame = shell.openWizard(panel);
        QVERIFY(frame);
        const QString key = panel->property("key").toString();
        QVERIFY(shell.send(panel, QStringLiteral("t_engines"), 9, 0.0));
        QVERIFY(shell.shown(panel, QStringLiteral("p0custom")));
        QTRY_VERIFY(frame->property("built").toBool());
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.fixture.nextFrame());

        QQuickItem *scroll = QmlViewFixture::findItem(frame, "pluginPanelScroll:" + key);
        QVERIFY(scroll);
        auto *flick = scroll->property("contentItem").value<QQuickItem *>();
        QVERIFY(flick);
        const double room = flick->property("contentHeight").toDouble() - flick->height();
        if (room > 0)
            flick->setProperty("contentY", room);
        QVERIFY(shell.fixture.nextFrame());

        // Capacity and firing order are missing from the custom engine.
        QVERIFY(shell.send(panel, QStringLiteral("in_engine_cylinders"), 3, 4.0));
        QVERIFY(shell.send(panel, QStringLiteral("next"), 1));
        QVERIFY(shell.shown(panel, QStringLiteral("problems")));
        QQuickItem *problems = nullptr;
        QTRY_VERIFY((problems = QmlViewFixture::findItem(frame, QStringLiteral("pluginNode:problems")))
                    && problems->isVisible() && problems->height() > 0);
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.fixture.nextFrame());
        shell.grab(shell.fixture.window.get(), QStringLiteral("wizard-problems"));
        const double top = scroll->mapToScene(QPointF(0, 0)).y();
        const double bottom = scroll->mapToScene(QPointF(0, scroll->height())).y();
        QQuickItem *next = QmlViewFixture::findItem(frame, QStringLiteral("pluginNode:next"));
        QVERIFY(next);
        for (QQuickItem *item : {problems, next}) {
            const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(area.top() >= top - 0.5 && area.bottom() <= bottom + 0.5,
                     qPrintable(QStringLiteral("%1 at %2 … %3, the panel's view %4 … %5")
                                    .arg(item->objectName()).arg(area.top()).arg(area.bottom()).arg(top).arg(bottom)));
        }
        QVERIFY(problems->mapToScene(QPointF(0, 0)).y() < next->mapToScene(QPointF(0, 0)).y());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(failures(shell.fixture)));
    }

    // With a log held for review the playback bar stands under the panel.
    // On the temperature page with both custom sensors picked, their point
    // fields shown, Back and Review stay whole inside the panel's view
    // without scrolling.
    void temperaturePageKeepsItsButtonsInView()
    {
        PluginShell shell(true);
        QVERIFY(shell.openDemoProject());
        QVERIFY(shell.openLog());
        QObject *panel = nullptr;
        QQuickItem *frame = shell.openWizard(panel);
        QVERIFY(frame);
        const QString key = panel->property("key").toString();
        QVERIFY(shell.toTemperaturePage(panel));
        QVERIFY(shell.send(panel, QStringLiteral("t_clt"), 9, 0.0) && shell.shown(panel, QStringLiteral("in_clt_points")));
        QVERIFY(shell.send(panel, QStringLiteral("t_iat"), 9, 0.0) && shell.shown(panel, QStringLiteral("in_iat_points")));
        QTRY_VERIFY(textItem(frame, QStringLiteral("Review")));
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.fixture.nextFrame());

        shell.grab(shell.fixture.window.get(), QStringLiteral("wizard-temperatures"));
        QQuickItem *bar = QmlViewFixture::findItem(shell.fixture.window->contentItem(), QStringLiteral("dashboardLogPlaybackBar"));
        QVERIFY(bar && bar->isVisible());
        QQuickItem *scroll = QmlViewFixture::findItem(frame, "pluginPanelScroll:" + key);
        QVERIFY(scroll);
        const double viewBottom = scroll->mapToScene(QPointF(0, scroll->height())).y();
        QVERIFY(viewBottom <= bar->mapToScene(QPointF(0, 0)).y() + 0.5);
        for (const QString &node : {QStringLiteral("back"), QStringLiteral("next")}) {
            QQuickItem *button = QmlViewFixture::findItem(frame, "pluginNode:" + node);
            QVERIFY(button && button->isVisible());
            const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            QVERIFY2(area.bottom() <= viewBottom + 0.5,
                     qPrintable(QStringLiteral("%1 ends at %2, the panel's view at %3")
                                    .arg(node).arg(area.bottom()).arg(viewBottom)));
        }
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(failures(shell.fixture)));
    }

    void shippedPackageRunsOnAFreshDataDirectory()
    {
        PluginShell shell(false);
        QVERIFY(shell.manager.plugins().isEmpty());
        // As the first-run wizard installs what ships with the program.
        QVERIFY2(shell.manager.installBundled(kPrimecal), qPrintable(shell.manager.error()));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(shell.manager), QStringLiteral("Ready"), 15000);

        auto *window = qobject_cast<QQuickWindow *>(shell.fixture.load(QStringLiteral("PluginWindow")));
        QVERIFY(window);
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(QmlViewFixture::findItem(window->contentItem(), "pluginState:" + kPrimecal));
        QCOMPARE(QmlViewFixture::findItem(window->contentItem(), "pluginState:" + kPrimecal)->property("text").toString(),
                 QStringLiteral("Ready"));
        QCOMPARE(QmlViewFixture::findItem(window->contentItem(), "pluginIdentity:" + kPrimecal)
                     ->property("text")
                     .toString(),
                 QStringLiteral("org.velmora.primecal  · 1.0.0  · com.halvern"));
        shell.grab(window, QStringLiteral("plugin-window"));
        window->hide();
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(failures(shell.fixture)));
    }
};

QTEST_MAIN(PrimecalPanelTest)
#include "tst_primecalpanel.moc"
