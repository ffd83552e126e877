// The primecal plug-in in the program with its real worker, offscreen:
// loaded as a development plug-in it offers its wizard in the Plugins menu,
// and the menu entry opens the wizard panel, which is grabbed at 1280×800
// in the Dark and Light themes into <build>/test-artifacts/primecal/. The
// package that ships with the program installs on a fresh data directory,
// as the first-run wizard installs it, and the plug-in window lists it
// Ready. Any QML warning fails.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include "plugins/PluginManager.h"
#include "plugins/UiHost.h"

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
struct PluginShell {
    explicit PluginShell(bool development)
        : manager(kWorker, development, false, nullptr, QDir(fixture.home.path()).filePath("Velmora"))
        , ui(&manager, QDir(fixture.home.path()).filePath("plugin-panels.ini"))
    {
        manager.bundledPluginsDir = kBundled;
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

        QObject *entry = nullptr;
        QTRY_VERIFY((entry = QmlViewFixture::find(view, "pluginMenu:" + kWizard)));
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
