/*
 * Prints one FAIL line and returns false, ignoring the context.
 */
#include "selftest/plugins/PluginWindowSmoke.h"

#include <cstdio>

bool pluginWindowSmoke(SmokeContext &)
{
    std::fprintf(stderr, "plugin window smoke: FAIL empty stub\n");
    return false;
}
