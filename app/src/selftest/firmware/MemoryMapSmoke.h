#pragma once

// The memory-map scenario (VL_MEMORY_MAP_ONLY): the gap and usage summary
// of every block of the memory map, a check that every byte's owner covers
// it, the memory address window driven through hover, overview zoom, waste
// view, search and selection, and a range of tune bytes overwritten with
// zeros through the window's overwrite dialog. A project named by
// VL_MEMORY_MAP_PROJECT is opened as an offline copy.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool memoryMapSmoke(SmokeContext &context);

// The scenario's helpers: 20/3 ms waits, lookups by name alone, failure
// lines "memory map: FAIL <reason>".
HelperSet memoryMapHelpers();
