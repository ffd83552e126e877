/*
 * Creates the throw-away project, then hands control either to one selected scenario or to the
 * ordered list of steps. The steps share one context and one project, so what an earlier step
 * leaves behind is there for the later ones. A step that passes can end the run through its stop
 * switch; otherwise the run reaches the final close, where the connection state and the collected
 * QML warnings decide the verdict. The temporary folder and the closer are locals of the run, and
 * their order of declaration decides the order of the clean-up.
 */
#include "selftest/FullRun.h"

#include "appcontroller/AppController.h"
#include "selftest/autotune/AutoTuneLiveSmoke.h"
#include "selftest/autotune/AutoTuneSmoke.h"
#include "selftest/editors/BulkEditSmoke.h"
#include "selftest/shell/CommsSettingsSmoke.h"
#include "selftest/editors/CrosshairChecks.h"
#include "selftest/editors/CurveLayoutSmoke.h"
#include "selftest/project/CustomChannelsSmoke.h"
#include "selftest/dashboard/DashImportSmoke.h"
#include "selftest/dashboard/DashboardSelectionSmoke.h"
#include "selftest/datalog/DatalogSmoke.h"
#include "selftest/project/DefinitionRecoverySmoke.h"
#include "selftest/firmware/DiagnosticsSmoke.h"
#include "selftest/dialogs/DialogLayoutSmoke.h"
#include "selftest/dialogs/DialogTypesSmoke.h"
#include "selftest/dialogs/DialogWalkSmoke.h"
#include "selftest/dialogs/DropdownDump.h"
#include "selftest/analysis/DynoSmoke.h"
#include "selftest/editors/EditPerfSmoke.h"
#include "selftest/editors/EditorChecks.h"
#include "selftest/dialogs/EmbeddedLayoutChecks.h"
#include "selftest/firmware/FirmwareSmoke.h"
#include "selftest/shell/GettingStartedShots.h"
#include "selftest/shell/InterfaceSizeSmoke.h"
#include "selftest/shell/ReadsWholeSmoke.h"
#include "selftest/shell/NormalDaySmoke.h"
#include "selftest/shell/PreferencesWalkSmoke.h"
#include "selftest/firmware/LuaSmoke.h"
#include "selftest/firmware/MemoryMapSmoke.h"
#include "selftest/project/MsqImportSmoke.h"
#include "selftest/shell/NavigationChecks.h"
#include "selftest/dialogs/OfflineDialogEditsSmoke.h"
#include "selftest/shell/PersistenceChecks.h"
#include "selftest/dialogs/PinoutReportSmoke.h"
#include "selftest/dialogs/PresetSelectorSmoke.h"
#include "selftest/editors/RebinRestoreSmoke.h"
#include "selftest/ScreenshotModes.h"
#include "selftest/shell/ShellInteractionSmoke.h"
#include "selftest/shell/SimEcuChecks.h"
#include "selftest/shell/StartupSmoke.h"
#include "selftest/dialogs/StdTargetsSmoke.h"
#include "selftest/editors/TableEditingChecks.h"
#include "selftest/analysis/ToothLoggerSmoke.h"
#include "selftest/editors/TraceHeatSmoke.h"
#include "selftest/editors/TuningReadabilitySmoke.h"
#include "selftest/project/TuneDiffSmoke.h"
#include "selftest/dashboard/UiPerfSmoke.h"
#include "selftest/shell/ViewChecks.h"
#include "selftest/widgets/WidgetAudioSmoke.h"
#include "selftest/widgets/WidgetAuthoringSmoke.h"
#include "selftest/widgets/WidgetDesignerSmoke.h"
#include "selftest/widgets/WidgetEditorsSmoke.h"
#include "selftest/widgets/WidgetIndicatorsSmoke.h"
#include "selftest/widgets/WidgetPackagesSmoke.h"
#include "selftest/widgets/WidgetLayoutsSmoke.h"
#include "selftest/widgets/WidgetListsSmoke.h"
#include "selftest/widgets/WidgetReversedSmoke.h"
#include "selftest/widgets/WidgetTextSmoke.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <optional>

namespace {

// An upper bound for one pass over pending events, not a fixed delay: the call returns earlier
// when nothing is left to process.
constexpr int kEventPassMs = 50;

// Builds a step without a check. Such a step can stand in the list, but runSteps fails when it
// gets there. The literals become strings here, so an empty one means no failure line or no stop
// switch.
FullRunStep step(int number, const char *failureLine = "", const char *stopSwitch = "")
{
    return {number, {}, QString::fromUtf8(failureLine), QString::fromLatin1(stopSwitch)};
}

// Chosen when the second argument is a function, as in step(4, customChannelsSmoke); a text in
// that place selects the overload above. Text and switch are filled in by that overload, so both
// kinds of step treat them alike.
FullRunStep step(int number, Scenario check, const char *failureLine = "", const char *stopSwitch = "")
{
    FullRunStep built = step(number, failureLine, stopSwitch);
    // The check was taken by value, so it can be moved into the step without a further copy.
    built.check = std::move(check);
    return built;
}

// Closes the self-test project when the run leaves, before the temporary
// folder that holds it is removed: the close saves into the folder and ends
// the ECU session.
class ProjectCloser
{
public:
    explicit ProjectCloser(AppController &app) : m_app(app) {}
    // Not copyable, since a second closer for the same application would close the project when
    // the first of the two goes out of scope.
    ProjectCloser(const ProjectCloser &) = delete;
    ProjectCloser &operator=(const ProjectCloser &) = delete;
    // Runs on each return from runSmoke after the closer is built, including the early ones after
    // a failed creation or a failed step.
    ~ProjectCloser()
    {
        // A destructor is noexcept by default, so an exception that left it would end the process
        // before the folder is removed. It is caught and reported as a line instead; the exit code
        // has already been decided by then.
        try {
            // After a complete run the final close has been made already, and a failed creation
            // may have left no project, so there may be nothing to close.
            if (m_app.hasProject())
                m_app.closeProject();
        } catch (...) {
            smokeLine(QStringLiteral("closing the project failed"));
        }
    }

private:
    // Held by reference: the application must outlive the closer.
    AppController &m_app;
};

// Runs the steps in order. An empty result means the run goes on to the
// final close; otherwise it is the exit code. A step without its check
// fails the run: no run passes with a step missing.
std::optional<int> runSteps(SmokeContext &context, const std::vector<FullRunStep> &steps)
{
    for (const FullRunStep &current : steps) {
        // Tested before the call because an empty std::function throws when it is called.
        if (!current.check) {
            smokeLine(QStringLiteral("step %1 not built yet").arg(current.number));
            return 1;
        }
        // A failed check ends the run at once, before the stop switch is looked at, so a switch
        // cannot turn a failure into a pass.
        if (!current.check(context)) {
            if (!current.failureLine.isEmpty())
                smokeLine(current.failureLine);
            return 1;
        }
        // Reached only after the step has passed. With VL_COMMS_ONLY set, for example, the run
        // does steps 1 and 2 and leaves here; steps 3 to 13 and the final verdict are not reached,
        // and the closer shuts the project. The exit code is worked out from the QML warnings
        // counted so far.
        if (!current.stopSwitch.isEmpty() && isSet(current.stopSwitch))
            return exitCodeAfterPass(PassCode::WarningRule, context.qmlWarnings);
    }
    // No value is different from the value 0: 0 would tell the caller to leave with success, while
    // no value tells it to go on to the final close.
    return std::nullopt;
}

// The last check of a full run: closing the project has to end the ECU session too. It is reached
// only when no step failed and no stop switch took effect.
int finalCloseAndVerdict(SmokeContext &context)
{
    context.app.saveProject();
    context.app.closeProject();
    // Lets the events caused by the close be handled before the status is read; without this pass
    // a disconnect still waiting in the queue could look like a live connection.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kEventPassMs);
    if (context.app.connectionStatus() == QLatin1String("Connected")) {
        smokeLine(QStringLiteral("still connected after project close"));
        return 1;
    }
    // Looked at after the close, so warnings raised while the views are torn down count as well.
    // One warning is enough to fail a run whose steps have all passed.
    if (context.qmlWarnings > 0) {
        smokeLine(QStringLiteral("%1 QML warning(s) \u2014 failing").arg(context.qmlWarnings));
        return 1;
    }
    smokeLine(QStringLiteral("PASS"));
    return 0;
}

} // namespace

// Maps environment variables to single scenarios. An entry that names no PassCode takes the
// default of Selector; the live, performance, screenshot and dump entries name PassCode::Zero. The
// dashboard import is the one entry that lists two variables.
const std::vector<Selector> &fullRunSelectors()
{
    // Built on the first call and kept until the program ends, so the returned reference and
    // pointers to its entries stay valid.
    static const std::vector<Selector> table{
        {{QStringLiteral("VL_EDIT_PERF")}, editPerfSmoke, PassCode::Zero}, // editPerfSmoke
        {{QStringLiteral("VL_UI_PERF_ONLY")}, uiPerfSmoke},          // uiPerfSmoke
        {{QStringLiteral("VL_PINOUT_REPORT_ONLY")}, pinoutReportSmoke}, // pinoutReportSmoke
        {{QStringLiteral("VL_TUNING_READABILITY_ONLY")}, tuningReadabilitySmoke}, // tuningReadabilitySmoke
        {{QStringLiteral("VL_OFFLINE_DIALOG_EDITS_ONLY")}, offlineDialogEditsSmoke}, // offlineDialogEditsSmoke
        {{QStringLiteral("VL_PRESET_SELECTOR_ONLY")}, presetSelectorSmoke}, // presetSelectorSmoke
        {{QStringLiteral("VL_CURVE_LAYOUT_ONLY")}, curveLayoutSmoke}, // curveLayoutSmoke
        {{QStringLiteral("VL_AUTOTUNE_LIVE")}, autotuneLiveSmoke, PassCode::Zero}, // autotuneLiveSmoke
        {{QStringLiteral("VL_STREAM_RATE_LIVE")}, streamRateSmoke, PassCode::Zero}, // streamRateSmoke
        {{QStringLiteral("VL_AUTOTUNE_ONLY")}, autotuneSmoke},       // autotuneSmoke
        {{QStringLiteral("VL_BULK_EDIT_ONLY")}, bulkEditSmoke},      // bulkEditSmoke
        {{QStringLiteral("VL_TRACE_HEAT_ONLY")}, traceHeatSmoke},    // traceHeatSmoke
        {{QStringLiteral("VL_DATALOG_ONLY")}, datalogSmoke},         // datalogSmoke
        {{QStringLiteral("VL_TUNE_DIFF_ONLY")}, tuneDiffSmoke},       // tuneDiffSmoke
        {{QStringLiteral("VL_MSQ_IMPORT_FILE")}, msqImportSmoke},     // msqImportSmoke
        {{QStringLiteral("VL_DASH_IMPORT_FILE"), QStringLiteral("VL_DASH_IMPORT_MODE")}, dashImportSmoke}, // dashImportSmoke
        {{QStringLiteral("VL_TOOTH_ONLY")}, toothLoggerSmoke},       // toothLoggerSmoke
        {{QStringLiteral("VL_DYNO_ONLY")}, dynoSmoke},               // dynoSmoke
        {{QStringLiteral("VL_DIAGNOSTICS_ONLY")}, diagnosticsSmoke}, // diagnosticsSmoke
        {{QStringLiteral("VL_LUA_ONLY")}, luaSmoke},                 // luaSmoke
        {{QStringLiteral("VL_VIEW_SHOTS")}, viewShots, PassCode::Zero}, // viewShots
        {{QStringLiteral("VL_WIDGET_PROPS_SHOTS")}, widgetPropertyShots, PassCode::Zero}, // widgetPropertyShots
        {{QStringLiteral("VL_DIALOG_SHOTS")}, dialogShots, PassCode::Zero}, // dialogShots
        {{QStringLiteral("VL_DROPDOWN_DUMP")}, dropdownDump, PassCode::Zero}, // dropdownDump
        {{QStringLiteral("VL_MEMORY_MAP_ONLY")}, memoryMapSmoke},    // memoryMapSmoke
        {{QStringLiteral("VL_FIRMWARE_ONLY")}, firmwareSmoke},       // firmwareSmoke
        {{QStringLiteral("VL_STARTUP_ONLY")}, startupSmoke},         // startupSmoke
        {{QStringLiteral("VL_GETTING_STARTED_SHOTS")}, gettingStartedShots, PassCode::Zero}, // gettingStartedShots
        {{QStringLiteral("VL_DEFINITION_RECOVERY_ONLY")}, definitionRecoverySmoke}, // definitionRecoverySmoke
        {{QStringLiteral("VL_WIDGET_PACKAGES_ONLY")}, widgetPackagesSmoke}, // widgetPackagesSmoke
        {{QStringLiteral("VL_WIDGET_LAYOUTS_ONLY")}, widgetLayoutsSmoke}, // widgetLayoutsSmoke
        {{QStringLiteral("VL_WIDGET_REVERSED_ONLY")}, widgetReversedSmoke}, // widgetReversedSmoke
        {{QStringLiteral("VL_WIDGET_DESIGNER_ONLY")}, widgetDesignerSmoke}, // widgetDesignerSmoke
        {{QStringLiteral("VL_WIDGET_LISTS_ONLY")}, widgetListsSmoke}, // widgetListsSmoke
        {{QStringLiteral("VL_WIDGET_INDICATORS_ONLY")}, widgetIndicatorsSmoke}, // widgetIndicatorsSmoke
        {{QStringLiteral("VL_WIDGET_AUDIO_ONLY")}, widgetAudioSmoke}, // widgetAudioSmoke
        {{QStringLiteral("VL_WIDGET_EDITORS_ONLY")}, widgetEditorsSmoke}, // widgetEditorsSmoke
        {{QStringLiteral("VL_WIDGET_AUTHORING_ONLY")}, widgetAuthoringSmoke}, // widgetAuthoringSmoke
        {{QStringLiteral("VL_WIDGET_TEXT_ONLY")}, widgetTextSmoke},  // widgetTextSmoke
        {{QStringLiteral("VL_REBIN_RESTORE_ONLY")}, rebinRestoreSmoke}, // rebinRestoreSmoke
        {{QStringLiteral("VL_DIALOG_TYPES_ONLY")}, dialogTypesSmoke}, // dialogTypesSmoke
        {{QStringLiteral("VL_STD_TARGETS_ONLY")}, stdTargetsSmoke},  // stdTargetsSmoke
        {{QStringLiteral("VL_DIALOG_LAYOUT_ONLY")}, dialogLayoutSmoke}, // dialogLayoutSmoke
        {{QStringLiteral("VL_DIALOG_WALK_ONLY")}, dialogWalkSmoke}, // dialogWalkSmoke
        {{QStringLiteral("VL_INTERFACE_SIZE_ONLY")}, interfaceSizeAfterPropertiesSmoke}, // interfaceSizeAfterPropertiesSmoke
        {{QStringLiteral("VL_INTERFACE_REACH_ONLY")}, interfaceReachSmoke}, // interfaceReachSmoke
        {{QStringLiteral("VL_READS_WHOLE_ONLY")}, readsWholeSmoke}, // readsWholeSmoke
        {{QStringLiteral("VL_NORMAL_DAY_ONLY")}, normalDaySmoke}, // normalDaySmoke
        {{QStringLiteral("VL_PREFERENCES_WALK_ONLY")}, preferencesWalkSmoke}, // preferencesWalkSmoke
    };
    return table;
}

// The order is part of the test, because the steps work one after another on the same project. The
// numbers are written by hand and not taken from the position, so inserting a step means
// renumbering those after it.
const std::vector<FullRunStep> &fullRunSteps()
{
    // A step with an empty text before its switch, such as step 5, prints its own failure; the
    // empty text only fills the place so that the switch can follow.
    static const std::vector<FullRunStep> steps{
        step(1, readoutPrecisionCheck), // default dashboard readouts take the definition's precision
        step(2, commsSettingsSmoke, "communication request rate UI/persistence failed", "VL_COMMS_ONLY"),
        step(3, shellInteractionSmoke, "shell interaction regression failed", "VL_SHELL_ONLY"),
        step(4, customChannelsSmoke), // custom channels
        step(5, dashboardSelectionSmoke, "", "VL_DASHBOARD_ONLY"), // dashboard selection
        step(6, viewTourChecks), // tour of the views, text-view routing, dialog composition
        step(7, tableEditingChecks), // table selection and table editing
        step(8, crosshairChecks), // live crosshair
        step(9, embeddedLayoutChecks, "", "VL_LAYOUT_ONLY"), // text-view bounds and embedded tables
        step(10, navigationChecks), // navigation, menu filter, search, themes
        step(11, simEcuChecks), // simulated ECU, live custom channel, burn, tune sync
        step(12, persistenceChecks), // MSQ, restore points, dashboard layouts
        step(13, editorChecks), // widget data, table, curve and dialog editors
    };
    return steps;
}

// The form for a normal run, with the built-in tables; the other overload takes the tables from
// its caller.
int runSmoke(SmokeContext &context)
{
    return runSmoke(context, fullRunSelectors(), fullRunSteps());
}

// Returns the process exit code. The order is fixed: folder, closer, project, then the choice
// between one scenario and the steps, so that a scenario also starts with an open project.
int runSmoke(SmokeContext &context, const std::vector<Selector> &selectors, const std::vector<FullRunStep> &steps)
{
    // Declared before the closer on purpose. Locals are destroyed in reverse order, so the project
    // is closed while its folder still exists; swapped, the close would save into a folder already
    // removed.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        smokeLine(QStringLiteral("temp dir failed"));
        return 1;
    }
    // Built before the project is created, so that a creation that fails halfway is cleaned up
    // too.
    const ProjectCloser closer(context.app);
    if (!context.app.createProject(QStringLiteral("SmokeProject"), folder.path(), QString(), context.iniPath, {},
                                   {})) {
        smokeLine(QStringLiteral("createProject failed"));
        return 1;
    }
    // A successful return alone is not enough: the application must also report an open project
    // before anything runs on it.
    if (!context.app.hasProject()) {
        smokeLine(QStringLiteral("no project after create"));
        return 1;
    }
    // Chosen once, before the first step. A selected scenario replaces the steps and the final
    // verdict completely, and its result is the exit code.
    const Selection selection = firstSelected(selectors);
    if (selection.selector)
        return runSelected(selection, context);
    // Tests whether there is a value, not whether it is zero, so an exit code of 0 from a stop
    // switch also ends the run here.
    if (const std::optional<int> stopped = runSteps(context, steps))
        return *stopped;
    return finalCloseAndVerdict(context);
}
