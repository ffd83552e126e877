#pragma once

// Brings an example plug-in into the running program the way a user would:
// from a signed package of the signed test catalog (the folder named by
// VL_PLUGIN_SIGNED_CATALOG), after trusting the catalog's test publisher
// once per catalog folder and process. The manager's dynamic property
// "releaseSmokePublisher" remembers the folder whose publisher is trusted.
//
// True when the plug-in is registered already (nothing is read) or was
// installed and activated now; its worker is then starting and the caller
// waits for Ready itself. False after one line on standard error:
// "test publisher: <error>" or "test package: <error>" with the manager's
// error text. GUI thread only.

#include <QString>

namespace vl::plugins {
class PluginManager;
}

bool installSignedSmokePlugin(vl::plugins::PluginManager &manager, const QString &packageStem,
                              const QString &pluginId);
