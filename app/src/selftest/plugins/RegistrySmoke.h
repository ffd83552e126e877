#pragma once

// The plug-in store self-test (VL_REGISTRY_SMOKE): a private registry set
// up with the registry tool named by VL_REGISTRY_BIN (a publisher, its key,
// the signed primecal package of VL_REGISTRY_PACKAGE, a feature flag) in the
// folder VL_REGISTRY_ROOT, which that tool already serves on 127.0.0.1 at
// VL_PLUGIN_REGISTRY_URL (tests/smoke/with-registry starts it on a free
// port); its catalog verifies with the registry key of VL_REGISTRY_FIXTURES
// and with no other; then the "Get plugins" tab lists primecal as featured,
// installs it after a confirmation, runs it, shows it as installed and sends
// and shows a rating of four stars. The program must be started with
// VL_PLUGIN_REGISTRY_URL and VL_PLUGIN_REGISTRY_KEY naming that server and
// key. One line per check, "registry: PASS <label>" or
// "registry: FAIL <label>", on standard error; evidence in
// VL_REGISTRY_EVIDENCE when set.

#include "selftest/SmokeScenario.h"

#include <QByteArray>
#include <QJsonObject>

struct HelperSet;

bool registrySmoke(SmokeContext &context);

// The scenario's helper set: 25 ms wait slices, lines "registry: ...".
HelperSet registryHelpers();

// The key with the lowest bit of its first byte inverted: a key that must
// not verify what the given one signed.
QByteArray otherCatalogKey(const QByteArray &key);
