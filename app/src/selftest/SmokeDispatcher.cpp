/*
 * Picks the self-test scenario from the environment, runs it and turns the result into the
 * program's exit code. dispatchSmoke passes the selector table to runSelfTest, which runs the
 * first selected row or the full run and converts exceptions into a failure. dispatchSmoke then
 * stores the code and ends the event loop, unless a passed scenario is marked as ending the
 * program itself.
 */
#include "selftest/SmokeDispatcher.h"

#include "selftest/plugins/BundledPluginSmoke.h"
#include "selftest/shell/EndSmoke.h"
#include "selftest/shell/ExitSmoke.h"
#include "selftest/FullRun.h"
#include "selftest/plugins/PluginReadSmoke.h"
#include "selftest/plugins/PluginReleaseSmoke.h"
#include "selftest/plugins/PluginStartSmoke.h"
#include "selftest/plugins/PluginTuneSmoke.h"
#include "selftest/plugins/PluginUiSmoke.h"
#include "selftest/plugins/PluginWindowSmoke.h"
#include "selftest/plugins/RegistrySmoke.h"
#include "selftest/plugins/PrimecalSmoke.h"
#include "selftest/shell/ShowcaseSmoke.h"
#include "selftest/firmware/TelemetrySmoke.h"
#include "selftest/firmware/UpdateSmoke.h"

#include <QCoreApplication>

#include <exception>

const std::vector<Selector> &dispatcherSelectors()
{
    // Row order is priority: with two variables set, the earlier row runs and the later is
    // ignored. The table is static because a Selection points into it.
    static const std::vector<Selector> table{
        {{QStringLiteral("VL_TELEMETRY_SMOKE")}, telemetrySmoke}, // telemetrySmoke
        {{QStringLiteral("VL_SHOWCASE_OUTPUT")}, showcaseSmoke}, // showcaseSmoke
        {{QStringLiteral("VL_PLUGIN_M7_SMOKE")}, pluginReleaseSmoke}, // pluginReleaseSmoke
        {{QStringLiteral("VL_PLUGIN_WINDOW_SMOKE")}, pluginWindowSmoke}, // pluginWindowSmoke
        {{QStringLiteral("VL_REGISTRY_SMOKE")}, registrySmoke}, // registrySmoke
        {{QStringLiteral("VL_PLUGIN_TUNE_SMOKE")}, pluginTuneSmoke}, // pluginTuneSmoke
        {{QStringLiteral("VL_BUNDLED_SMOKE")}, bundledPluginSmoke}, // bundledPluginSmoke
        {{QStringLiteral("VL_PRIMECAL_SMOKE")}, primecalSmoke}, // primecalSmoke
        {{QStringLiteral("VL_PLUGIN_READ_SMOKE")}, pluginReadSmoke}, // pluginReadSmoke
        {{QStringLiteral("VL_PLUGIN_UI_SMOKE")}, pluginUiSmoke}, // pluginUiSmoke
        {{QStringLiteral("VL_PLUGIN_SMOKE")}, pluginSmoke}, // pluginSmoke
        {{QStringLiteral("VL_UPDATE_SMOKE_FEED")}, updateSmoke}, // updateSmoke
        {{QStringLiteral("VL_EXIT_SMOKE")}, exitSmoke, PassCode::WarningRule, true}, // exitSmoke
        {{QStringLiteral("VL_END_SMOKE")}, endSmoke, PassCode::WarningRule, true}, // endSmoke
    };
    return table;
}

int runSelfTest(SmokeContext &context, const std::vector<Selector> &selectors,
                const std::function<int(SmokeContext &)> &fullRun)
{
    // Covers the selection, the scenario and the full run alike, so an exception from any of them
    // becomes exit code 1 instead of leaving through the event loop.
    try {
        const Selection selection = firstSelected(selectors);
        return selection.selector ? runSelected(selection, context) : fullRun(context);
    } catch (const std::exception &error) {
        smokeLine(QStringLiteral("FAIL stopped by an error: %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        smokeLine(QStringLiteral("FAIL stopped by an unknown error"));
    }
    return 1;
}

void dispatchSmoke(int &result, SmokeContext &context)
{
    result = runSelfTest(context, dispatcherSelectors(), [](SmokeContext &c) { return runSmoke(c); });
    const Selection selection = firstSelected(dispatcherSelectors());
    // A failed scenario still reaches the exit call below, since it may not have got as far as
    // ending the program.
    if (result == 0 && selection.selector && selection.selector->programEndsItself)
        return;
    QCoreApplication::exit(result);
}
