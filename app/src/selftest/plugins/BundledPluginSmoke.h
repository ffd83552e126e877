#pragma once

// How the primecal plug-in that ships with the program reaches a new user:
// its signed package in the shipped plug-ins folder verifies without a trust
// store, the shipped install takes plug-in ids only, the first-start setup
// wizard offers it ticked on its Plugins step, Finish installs and starts
// it, its wizard menu entry appears, the plug-in list shows it signed by the
// built-in publisher, the shipped list reports it installed and its worker
// stops cleanly. Needs a fresh settings and data folder. Lines "primecal:
// PASS <check>" / "primecal: FAIL <check>" on standard error; the Plugins
// step goes to VL_PRIMECAL_EVIDENCE as "first-start-plugins.png". A failing
// run stops the workers it started.

#include "selftest/SmokeScenario.h"

bool bundledPluginSmoke(SmokeContext &context);
