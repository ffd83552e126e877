// Start-up and shut-down of the graphical program: arguments, crash
// reporting, installer hooks, the data directory, the root objects in their
// fixed order, the view engine last, then the normal start or the self-test.
// The root objects are destroyed in reverse order when main returns.

#include "appcontroller/AppController.h"
#include "standin/AutoTuneController.h"
#include "standin/DatalogController.h"
#include "standin/DiscordPresence.h"
#include "standin/PluginManager.h"
#include "standin/PluginReadAdapter.h"
#include "standin/PluginTuneAdapter.h"
#include "session/ProjectSetupController.h"
#include "standin/ReadHost.h"
#include "standin/RegistryClient.h"
#include "standin/TelemetryController.h"
#include "standin/UiHost.h"
#include "standin/UpdateController.h"
#include "standin/dispatchSmoke.h"
#include "startup/CrashReporter.h"
#include "startup/DataDirectory.h"
#include "startup/ThemeController.h"
#include "startup/VelopackStartup.h"

#include "base/Version.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The maker's telemetry service; its host is a build setting.
#ifndef VL_TELEMETRY_HOST
#define VL_TELEMETRY_HOST "telemetry.velmora.invalid"
#endif

const QUrl kMainComponent(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Main.qml"));

struct Arguments {
    bool selfTest = false;
    QString smokeIniPath;
};

Arguments scanSmokeArguments(int argc, char **argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") != 0)
            continue;
        if (i + 1 >= argc)
            break;
        arguments.smokeIniPath = QString::fromLocal8Bit(argv[i + 1]);
        arguments.selfTest = true;
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    return arguments;
}

void forceOffscreenPlatform()
{
    if (qEnvironmentVariableIsSet("VL_SMOKE_NATIVE"))
        return;
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QUrl telemetryEndpoint(bool selfTest)
{
    const QString smokeUrl = qEnvironmentVariable("VL_TELEMETRY_SMOKE_URL");
    if (selfTest && !smokeUrl.isEmpty())
        return QUrl(smokeUrl, QUrl::TolerantMode);
    return QUrl(QStringLiteral("https://" VL_TELEMETRY_HOST "/api/velmora/telemetry"), QUrl::TolerantMode);
}

void updatePresence(AppController &app, DiscordPresence &presence)
{
    const bool online = app.connectionStatus() == QLatin1String("Connected") && !app.workOffline();
    presence.update(app.hasProject() ? app.projectName() : QString(), online);
}

void reportQmlWarnings(const QList<QQmlError> &warnings, int &count)
{
    count += int(warnings.size());
    for (const QQmlError &warning : warnings)
        std::fprintf(stderr, "QML: %s\n", warning.toString().toLocal8Bit().constData());
}

void loadDevelopmentManifests(const QStringList &arguments, vl::plugins::PluginManager &plugins)
{
    for (qsizetype i = 1; i + 1 < arguments.size();) {
        if (arguments.at(i) == QLatin1String("--plugin-manifest")) {
            plugins.loadDevelopment(arguments.at(i + 1));
            i += 2;
        } else {
            ++i;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const Arguments start = scanSmokeArguments(argc, argv);
    installCrashReporting(start.selfTest);
    if (qEnvironmentVariableIsSet("VL_CRASH_TEST"))
        runCrashTest(qgetenv("VL_CRASH_TEST"));
    if (!handleVelopackStartup(argc, argv))
        return 0;
    if (start.selfTest)
        forceOffscreenPlatform();

    QGuiApplication application(argc, argv);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/branding/VLIcon.ico")));
    QGuiApplication::setApplicationName(QStringLiteral("Velmora V2"));
    QGuiApplication::setOrganizationName(QStringLiteral("Brisolt"));
    QGuiApplication::setApplicationVersion(vl::versionString());
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QStringList arguments = QCoreApplication::arguments();
    QString dataDir = dataDirectory();
    QTemporaryDir temporaryData;
    if (start.selfTest) {
        dataDir = temporaryData.path();
        const QString settingsDir = qEnvironmentVariable("VL_SMOKE_SETTINGS_DIR");
        if (!settingsDir.isEmpty()) {
            dataDir = settingsDir;
            QDir().mkpath(dataDir);
        }
    }

    int qmlWarningCount = 0;
    bool autoTuneWasActive = false;
    bool recordingWasActive = false;
    int selfTestResult = 1;
    int exitCode = 0;

    AppController app(dataDir);
    app.setDevMode(start.selfTest || arguments.contains(QStringLiteral("--dev")));
    ProjectSetupController projectSetup(QDir(dataDir).filePath(QStringLiteral("inis")), nullptr, {}, QString());
    if (start.selfTest)
        app.setMaximizeOnLaunch(false);
    UpdateController updates(dataDir, &app);
    TelemetryController telemetry(dataDir, nullptr, telemetryEndpoint(start.selfTest));
    DiscordPresence presence(dataDir, nullptr, QString());

    QObject::connect(&app, &AppController::featureUsed, &telemetry, &TelemetryController::recordFeature);
    QObject::connect(&app, &AppController::telemetryEcu, &telemetry, &TelemetryController::recordEcu);
    QObject::connect(&app, &AppController::projectChanged, &presence, [&] { updatePresence(app, presence); });
    QObject::connect(&app, &AppController::connectionChanged, &presence, [&] { updatePresence(app, presence); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &telemetry,
                     [&](Qt::ApplicationState state) { telemetry.setActive(state == Qt::ApplicationActive); });
    QObject::connect(app.autoTune(), &AutoTuneController::changed, &telemetry, [&] {
        const bool active = app.autoTune()->active();
        if (active && !autoTuneWasActive)
            telemetry.recordFeature(QStringLiteral("autotune"));
        autoTuneWasActive = active;
    });
    QObject::connect(app.datalog(), &DatalogController::recordingChanged, &telemetry, [&] {
        const bool active = app.datalog()->recording();
        if (active && !recordingWasActive)
            telemetry.recordFeature(QStringLiteral("recording"));
        recordingWasActive = active;
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &telemetry, &TelemetryController::endSession);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app, &AppController::saveOnClose);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &presence, &DiscordPresence::shutdown);

    const QString applicationDir = QCoreApplication::applicationDirPath();
    const bool safeMode = arguments.contains(QStringLiteral("--safe-mode"));
    const bool pluginDevelopment = arguments.contains(QStringLiteral("--plugin-development"));
    vl::plugins::PluginManager plugins(QDir(applicationDir).filePath(QStringLiteral("velmora-plugin-host")),
                                       pluginDevelopment, safeMode, nullptr, dataDir);
    plugins.bundledPluginsDir = qEnvironmentVariableIsSet("VL_BUNDLED_PLUGINS_DIR")
                                    ? qEnvironmentVariable("VL_BUNDLED_PLUGINS_DIR")
                                    : QDir(applicationDir).filePath(QStringLiteral("bundled-plugins"));
    vl::plugins::RegistryClient registry(&plugins, dataDir, vl::versionString(), nullptr);
    QObject::connect(&plugins, &vl::plugins::PluginManager::activationRequested, &app,
                     [&](const QString &) { app.runCommand(QStringLiteral("plugins")); });

    vl::plugins::UiHost pluginUi(&plugins, QDir(dataDir).filePath(QStringLiteral("plugin-panels.ini")), nullptr);
    vl::plugins::ReadHost readHost(&plugins, QDir(dataDir).filePath(QStringLiteral("plugin-settings.ini")), nullptr);
    PluginReadAdapter pluginRead(app, readHost);
    PluginTuneAdapter pluginTune(app, readHost);
    QObject::connect(&app, &AppController::projectContextChanged, &pluginUi,
                     [&](const QString &identity) { pluginUi.setProject(identity, true); });
    QObject::connect(&app, &AppController::settingsChanged, &pluginUi,
                     [&] { pluginUi.setPreferFloating(app.navigationMode() == 1); });
    pluginUi.setPreferFloating(app.navigationMode() == 1);

    ThemeController theme(&app.settingsStore(), dataDir, nullptr);

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlEngine::warnings, &application,
                     [&](const QList<QQmlError> &warnings) { reportQmlWarnings(warnings, qmlWarningCount); });
    QQmlContext *root = engine.rootContext();
    root->setContextProperty(QStringLiteral("App"), &app);
    root->setContextProperty(QStringLiteral("ProjectSetup"), &projectSetup);
    root->setContextProperty(QStringLiteral("Updates"), &updates);
    root->setContextProperty(QStringLiteral("Telemetry"), &telemetry);
    root->setContextProperty(QStringLiteral("Discord"), &presence);
    root->setContextProperty(QStringLiteral("Plugins"), &plugins);
    root->setContextProperty(QStringLiteral("Registry"), &registry);
    root->setContextProperty(QStringLiteral("PluginUi"), &pluginUi);
    root->setContextProperty(QStringLiteral("PluginTune"), &pluginTune);
    root->setContextProperty(QStringLiteral("Theme"), &theme);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &application, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);

    // Qt 6.4 neither loads a component by module name nor searches the
    // resource prefix of the module for its imports.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(kMainComponent);
    if (engine.rootObjects().isEmpty())
        return 1;

    if (start.selfTest) {
        QTimer::singleShot(0, &application, [&] {
            dispatchSmoke(selfTestResult, app, telemetry, presence, qmlWarningCount, theme, start.smokeIniPath,
                          plugins, readHost, pluginUi, registry, pluginTune, updates);
        });
        exitCode = QCoreApplication::exec();
        if (exitCode == 0)
            exitCode = selfTestResult;
    } else {
        telemetry.startSession();
        telemetry.setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
        presence.start();
        app.start();
        loadDevelopmentManifests(arguments, plugins);
        if (pluginDevelopment || safeMode)
            app.runCommand(QStringLiteral("plugins"));
        exitCode = QCoreApplication::exec();
    }
    return exitCode;
}
