#pragma once

// The program's root objects in their fixed order of construction, the
// wiring between them and what the views see of them. The program builds one
// set; the view tests build theirs the same way. Members are destroyed in
// reverse order.

#include "appcontroller/AppController.h"
#include "plugins/PluginManager.h"
#include "plugins/RegistryClient.h"
#include "services/DiscordPresence.h"
#include "plugins/PluginReadAdapter.h"
#include "plugins/PluginTuneAdapter.h"
#include "session/ProjectSetupController.h"
#include "plugins/ReadHost.h"
#include "services/TelemetryController.h"
#include "plugins/UiHost.h"
#include "services/UpdateController.h"
#include "startup/ThemeController.h"

#include <QString>
#include <QUrl>

class QQmlContext;

struct ProgramOptions {
    QString dataDir;
    QString applicationDir;
    QUrl telemetryEndpoint;
    bool selfTest = false;
    bool devMode = false;
    bool safeMode = false;
    bool pluginDevelopment = false;
};

class ProgramServices
{
public:
    explicit ProgramServices(const ProgramOptions &options);
    ProgramServices(const ProgramServices &) = delete;
    ProgramServices &operator=(const ProgramServices &) = delete;

    // Readies the view engine of the context as the program's: its network
    // access refuses every request that would leave the machine, its tool
    // tip is plain, and it sets the context properties the views read: App,
    // ProjectSetup, Updates, Telemetry, Discord, Plugins, Registry, PluginUi,
    // PluginTune, Theme. Call before the engine loads a view.
    void exposeTo(QQmlContext *context);

    const ProgramOptions options;
    AppController app;
    ProjectSetupController projectSetup;
    UpdateController updates;
    TelemetryController telemetry;
    DiscordPresence presence;
    vl::plugins::PluginManager plugins;
    vl::plugins::RegistryClient registry;
    vl::plugins::UiHost pluginUi;
    vl::plugins::ReadHost readHost;
    PluginReadAdapter pluginRead;
    PluginTuneAdapter pluginTune;
    ThemeController theme;

private:
    void connectTelemetry();
    void connectPresence();
    void connectPlugins();
    void reportFilesSetAside();

    bool autoTuneWasActive = false;
    bool recordingWasActive = false;
};
