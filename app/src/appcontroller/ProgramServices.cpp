#include "appcontroller/ProgramServices.h"

#include "autotune/AutoTuneController.h"
#include "datalog/DatalogController.h"

#include "base/Version.h"
#include "startup/PlainToolTip.h"
#include "startup/ViewNetworkAccess.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>

namespace {

QString dataFile(const ProgramOptions &options, const char *name)
{
    return QDir(options.dataDir).filePath(QString::fromLatin1(name));
}

QString bundledPluginsDir(const ProgramOptions &options)
{
    if (qEnvironmentVariableIsSet("VL_BUNDLED_PLUGINS_DIR"))
        return qEnvironmentVariable("VL_BUNDLED_PLUGINS_DIR");
    return QDir(options.applicationDir).filePath(QStringLiteral("bundled-plugins"));
}

void updatePresence(AppController &app, DiscordPresence &presence)
{
    const bool online = app.connectionStatus() == QLatin1String("Connected") && !app.workOffline();
    presence.update(app.hasProject() ? app.projectName() : QString(), online);
}

} // namespace

ProgramServices::ProgramServices(const ProgramOptions &programOptions)
    : options(programOptions)
    , app(options.dataDir)
    , projectSetup(dataFile(options, "inis"), nullptr, {}, QString())
    , updates(options.dataDir, &app.controllerHost(), &app)
    , telemetry(options.dataDir, nullptr, options.telemetryEndpoint)
    , presence(options.dataDir, nullptr, QString())
    , plugins(QDir(options.applicationDir).filePath(QStringLiteral("velmora-plugin-host")), options.pluginDevelopment,
              options.safeMode, nullptr, options.dataDir)
    , registry(&plugins, options.dataDir, vl::versionString(), nullptr)
    , pluginUi(&plugins, dataFile(options, "plugin-panels.ini"), nullptr)
    , readHost(&plugins, dataFile(options, "plugin-settings.ini"), nullptr)
    , pluginRead(app.controllerHost(), readHost)
    , pluginTune(app.controllerHost(), readHost)
    , theme(&app.settingsStore(), options.dataDir, nullptr)
{
    app.setDevMode(options.selfTest || options.devMode);
    if (options.selfTest)
        app.setMaximizeOnLaunch(false);
    plugins.setBundledPluginsDir(bundledPluginsDir(options));
    connectTelemetry();
    connectPresence();
    connectPlugins();
    reportFilesSetAside();
}

// The files the services read at construction and write back whole; one
// that did not read was kept aside, and the user is told once the start ends.
// A save of one that fails is told the same way, once; one saved without
// all its old file carried is told in the status line.
void ProgramServices::reportFilesSetAside()
{
    for (const QString &note : {updates.setAsideNote(), telemetry.setAsideNote(), presence.setAsideNote(),
                                pluginUi.stateSetAside(), readHost.settingsSetAside(), theme.setAsideNote()}) {
        if (!note.isEmpty())
            app.reportSetAsideAtStart(note);
    }
    QObject::connect(&plugins, &vl::plugins::PluginManager::registrySetAside, &app, &AppController::reportSetAside);
    const auto tell = [this](const QString &note) { app.reportSettingsNotSaved(note); };
    const auto tellNotKept = [this](const QString &note) { app.setStatusMessage(note); };
    updates.setSaveTeller(tell, tellNotKept);
    telemetry.setSaveTeller(tell, tellNotKept);
    presence.setSaveTeller(tell, tellNotKept);
    theme.setSaveTeller(tell, tellNotKept);
}

void ProgramServices::exposeTo(QQmlContext *context)
{
    refuseViewNetworkRequests(*context->engine());
    installPlainToolTip(*context->engine());
    context->setContextProperty(QStringLiteral("App"), &app);
    context->setContextProperty(QStringLiteral("ProjectSetup"), &projectSetup);
    context->setContextProperty(QStringLiteral("Updates"), &updates);
    context->setContextProperty(QStringLiteral("Telemetry"), &telemetry);
    context->setContextProperty(QStringLiteral("Discord"), &presence);
    context->setContextProperty(QStringLiteral("Plugins"), &plugins);
    context->setContextProperty(QStringLiteral("Registry"), &registry);
    context->setContextProperty(QStringLiteral("PluginUi"), &pluginUi);
    context->setContextProperty(QStringLiteral("PluginTune"), &pluginTune);
    context->setContextProperty(QStringLiteral("Theme"), &theme);
}

void ProgramServices::connectTelemetry()
{
    QObject::connect(&app, &AppController::featureUsed, &telemetry, &TelemetryController::recordFeature);
    QObject::connect(&app, &AppController::telemetryEcu, &telemetry, &TelemetryController::recordEcu);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, &telemetry,
                         [this](Qt::ApplicationState state) { telemetry.setActive(state == Qt::ApplicationActive); });
    }
    QObject::connect(app.autoTune(), &AutoTuneController::changed, &telemetry, [this] {
        const bool active = app.autoTune()->active();
        if (active && !autoTuneWasActive)
            telemetry.recordFeature(QStringLiteral("autotune"));
        autoTuneWasActive = active;
    });
    QObject::connect(app.datalog(), &DatalogController::recordingChanged, &telemetry, [this] {
        const bool active = app.datalog()->recording();
        if (active && !recordingWasActive)
            telemetry.recordFeature(QStringLiteral("recording"));
        recordingWasActive = active;
    });
}

void ProgramServices::connectPresence()
{
    QObject::connect(&app, &AppController::projectChanged, &presence, [this] { updatePresence(app, presence); });
    QObject::connect(&app, &AppController::connectionChanged, &presence, [this] { updatePresence(app, presence); });
}

void ProgramServices::connectPlugins()
{
    QObject::connect(&plugins, &vl::plugins::PluginManager::activationRequested, &app,
                     [this](const QString &) { app.runCommand(QStringLiteral("plugins")); });
    QObject::connect(&app, &AppController::projectContextChanged, &pluginUi,
                     [this](const QString &identity) { pluginUi.setProject(identity, true); });
    QObject::connect(&app, &AppController::settingsChanged, &pluginUi,
                     [this] { pluginUi.setPreferFloating(app.navigationMode() == 1); });
    pluginUi.setPreferFloating(app.navigationMode() == 1);
}
