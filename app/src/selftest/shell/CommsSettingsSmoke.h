#pragma once

// The request rate on the communication settings page: each of the seven
// rates is chosen with the keyboard, saved, found in the controller's
// connection settings and in the project file, and selected again when the
// page reopens; the last one is "Max (ECU limited)", stored as 0. Prints
// "smoke: " lines; false at the first failed check.

#include "selftest/SmokeScenario.h"

bool commsSettingsSmoke(SmokeContext &context);
