#pragma once

// Custom math channels as a user makes them: the channel manager, the
// two-step wizard typed into, an edit kept and one cancelled, the
// validation of drafts, saving with a gauge template, the channel in the
// project file on disk, and deletion. Full run step 4.

#include "selftest/SmokeScenario.h"

bool customChannelsSmoke(SmokeContext &context);
