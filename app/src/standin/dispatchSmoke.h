#pragma once

// Stand-in until the UI self-test is built: every run fails loudly with one
// "smoke:" line and exit code 1.

#include <QString>

class AppController;
class DiscordPresence;
class PluginTuneAdapter;
class TelemetryController;
class ThemeController;
class UpdateController;
namespace vl::plugins {
class PluginManager;
class ReadHost;
class RegistryClient;
class UiHost;
}

void dispatchSmoke(int &result, AppController &app, TelemetryController &telemetry, DiscordPresence &presence,
                   int &qmlWarningCount, ThemeController &theme, const QString &iniPath,
                   vl::plugins::PluginManager &plugins, vl::plugins::ReadHost &readHost, vl::plugins::UiHost &pluginUi,
                   vl::plugins::RegistryClient &registry, PluginTuneAdapter &pluginTune, UpdateController &updates);
