#pragma once

// The definition-recovery scenario (VL_DEFINITION_RECOVERY_ONLY): a project
// whose definition no longer matches its ECU, the mismatch dialog's
// choices, the offline pause, a refused and an accepted replacement with
// its backup and tune migration, the definition cache, a download from a
// loopback server and the definition change of Project Settings. The ECU
// is the simulated one behind a loopback bridge that counts what reaches it.

#include "selftest/SmokeScenario.h"

bool definitionRecoverySmoke(SmokeContext &context);
