#pragma once

// The plug-in runtime end to end with two development plug-ins from the
// fixture folder (VL_PLUGIN_FIXTURES): a background plug-in whose job result
// comes back through the worker protocol, and a fault plug-in that hangs on
// request. Checks that both workers start without the GUI libraries, that a
// hung worker is ended while the GUI and the other worker stay responsive,
// that the plug-ins window's restart and disable buttons act on a fresh
// session, that every worker drains, that the window reopens and that File >
// Exit drains the workers before the main window closes. In safe mode, or
// without development plug-ins, it checks instead that loading is blocked
// and passes silently. A screenshot of the plug-ins window goes to
// VL_PLUGIN_SMOKE_CAPTURE when set. Lines: "plugin smoke: FAIL <label>" or
// the one PASS line.

#include "selftest/SmokeScenario.h"

#include <QString>

class QTemporaryDir;

bool pluginSmoke(SmokeContext &context);

// Copies <fixtures>/<library>.so into the folder and writes the development
// manifest <folder>/<id>.json beside it; the manifest's path, or an empty
// string when the copy (also onto an existing file) or the write fails.
QString writeFixtureManifest(const QString &fixtures, const QString &folder, const QString &library,
                             const QString &pluginId, bool withJobs);
