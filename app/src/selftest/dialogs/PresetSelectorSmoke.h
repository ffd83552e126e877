#pragma once

// A sensor preset picked in a definition dialog's setting selector reaches
// the tune and the simulated ECU: the Burn button turns red after the
// acknowledged writes and clears after a verified burn; a burn whose page
// CRC answer disagrees fails with the CRC text and keeps Burn red, and the
// next good burn recovers; the preset still shows after navigating away and
// back; going offline and online again finds project and ECU in sync; and a
// page image refreshed from the ECU updates the tune and the open dialog.
// Ends with "preset selector: apply + navigation + reconnect in sync + ECU
// page refresh OK" or "offline dialog edits: <reason>" (the failure format
// it shares with the offline dialog edits scenario).

#include "selftest/SmokeScenario.h"

bool presetSelectorSmoke(SmokeContext &context);
