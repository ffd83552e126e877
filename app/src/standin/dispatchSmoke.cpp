/*
 * Reports failure for each self-test run: it prints one line with the path it was given, then
 * hands back code 1.
 */
#include "standin/dispatchSmoke.h"

#include <QCoreApplication>

#include <cstdio>

void dispatchSmoke(int &result, AppController &, TelemetryController &, DiscordPresence &, int &, ThemeController &,
                   const QString &iniPath, vl::plugins::PluginManager &, vl::plugins::ReadHost &,
                   vl::plugins::UiHost &, vl::plugins::RegistryClient &, PluginTuneAdapter &, UpdateController &)
{
    std::fprintf(stderr, "smoke: FAIL self-test not built (%s)\n", iniPath.toLocal8Bit().constData());
    result = 1;
    // exit() has an effect just while the event loop runs, so the code is also left in result for
    // the caller.
    QCoreApplication::exit(result);
}
