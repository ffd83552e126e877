#pragma once

// Full run step 12, on the project connected to the simulated ECU: an MSQ
// export, preview and selective import restore a changed field; a restore
// point brings a changed field back; the dashboard layout engine stores,
// reloads and removes widget geometry, widget properties and pages.

#include "selftest/SmokeScenario.h"

bool persistenceChecks(SmokeContext &context);
