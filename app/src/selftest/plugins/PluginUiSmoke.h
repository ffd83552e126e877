#pragma once

// The plug-in panel self-test (VL_PLUGIN_UI_SMOKE): the hello-panels example
// plug-in, loaded as a development plug-in from the fixture folder
// (VL_PLUGIN_FIXTURES), from a ready manifest (VL_PLUGIN_UI_MANIFEST) or from
// the signed test catalog (VL_PLUGIN_SIGNED_CATALOG), driven through the
// Plugins menu, its native panel controls and the panel host: text and
// number editing with refusal and roll-back, clipboard and keyboard, value
// bindings, a worker's patch that keeps the controls, eight theme, size and
// scale cases, tabs, a switch, a tree and the panel's scroll bar; then two
// floating instances, geometry clamping, a window-modal dialog, close and
// reopen with persisted values and focus, and recovery from a hung and a
// crashed worker with a modal dialog open (skipped with
// VL_PLUGIN_UI_NO_FAULT). VL_PLUGIN_UI_RESTORE_ONLY checks instead what a
// fresh process finds restored in the data folder an earlier run left.
// Images go to VL_PLUGIN_UI_CAPTURE_DIR when set. Lines on standard error:
// "plugin UI smoke: FAIL <label>" or one PASS line.

#include "selftest/SmokeScenario.h"

#include <QJsonObject>
#include <QString>

bool pluginUiSmoke(SmokeContext &context);

// The development manifest the scenario writes beside a fixture library:
// schema 1, ABI 1.1, the host platform, the library as entry, the given
// required features and capabilities, no optional features.
QJsonObject uiFixtureManifest(const QString &pluginId, const QString &name, const QString &version,
                              const QString &library, const QStringList &features, const QStringList &capabilities);
