#pragma once

// The cascading-selects mode of the plug-in panel self-test
// (VL_PLUGIN_UI_SMOKE with VL_PLUGIN_CASCADE_SMOKE): the cascading-selects
// example, loaded as a development plug-in from the fixture folder, fills
// its Make, Model and Tune selects one after the other. Checks that the
// empty dependent selects are disabled, that the Make list opens inside the
// window, that each choice fills the next select, that a 2 x 12 preview is
// drawn, that a new make resets what follows, that a single model is chosen
// by itself and that the worker drains. Prints one diagnostic line of the
// list's position, then "plugin UI smoke: FAIL <label>" or the PASS line.

namespace vl::plugins {
class PluginManager;
class UiHost;
}

bool pluginCascadeSmoke(vl::plugins::PluginManager &manager, vl::plugins::UiHost &host);
