#pragma once

// Every kind of dialog content of the test definition turned into working
// views: dialogs and menu targets resolve, the option drop-downs keep their
// order and values, the programmable-output editor writes the right array
// elements and survives a reopen, the trigger wizard shows a live advance
// and drives its timing lock on the simulated ECU, the runtime panels open,
// the dialog components (radio, array inputs, channel and logging
// selectors, CAN devices, help) edit the tune, each table generator
// previews, applies and undoes, and a table colour theme reaches every
// editor, persists and is chosen from the preferences window by key.
// Offline and with pop-outs only, pictures into VL_TYPES_EVIDENCE_DIR when
// set. Ends with "dialog types: ... PASS" or one "dialog types: <reason>"
// line.

#include "selftest/SmokeScenario.h"

bool dialogTypesSmoke(SmokeContext &context);
