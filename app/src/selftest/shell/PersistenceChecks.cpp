/*
 * Changes values in the open project, sends them through a file or a reload, and checks that the
 * expected state comes back. The tune checks export or save first, move a constant away, then
 * restore it; the dashboard checks edit widgets, call loadProject and look the widgets up again by
 * id. All share one project, one constant and one channel, chosen at the start from the loaded
 * definition. Each check undoes its change when it succeeds, which the next relies on, and the
 * first failure ends the run.
 */
#include "selftest/shell/PersistenceChecks.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "project/TuneCompareModel.h"
#include "selftest/FullRunHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Allows for rounding when a value is stored and read back, yet stays far below the moves of 9 and
// 4, so a value that wasn't restored can't pass.
constexpr double kTolerance = 0.01;
// The round trips move a constant by 9 and by 4, in whole steps.
constexpr double kStep = 1.0;
constexpr double kReach = 9.0;

// An unknown name or a missing value reads as 0, because an empty QVariant converts to 0.
double fieldValue(AppController &app, const QString &name)
{
    return app.tuneFieldInfo(name).value(QStringLiteral("value")).toDouble();
}

// Two steps up from the project file: for /run/Day/file the inner call gives /run/Day and the
// outer one /run. The exported file thus lands beside the project folder, not in it.
QString runFolder(AppController &app)
{
    return QFileInfo(QFileInfo(app.projectManager().projectPath).absolutePath()).absolutePath();
}

// The file is written while the field holds start, and then the field is moved, so the file and
// the tune differ in a known place. With start at 20 the tune holds 29 until the import brings
// back 20.
bool msqRoundTrip(AppController &app, const QString &field, double start)
{
    const QString file = runFolder(app) + QStringLiteral("/smoke.msq");
    if (!app.exportMsqFile(file))
        return failWith(QStringLiteral("msq export failed"));
    app.setTuneFieldValue(field, start + kReach);
    const QVariantMap preview = app.previewMsqImport(file);
    // The difference has to show in both places, the list returned by the preview and the compare
    // model.
    if (!preview.value(QStringLiteral("ok")).toBool()
        || !preview.value(QStringLiteral("fields")).toStringList().contains(field)
        || !app.importCompare()->changedFields().contains(field))
        return failWith(QStringLiteral("msq import preview found no diffs"));
    // Only the chosen field is named for import.
    if (!app.applyMsqImport(file, {field}, false))
        return failWith(QStringLiteral("msq import apply failed"));
    if (const double value = fieldValue(app, field); std::abs(value - start) > kTolerance)
        return failWith(QStringLiteral("msq import did not restore value (%1)").arg(value, 0, 'f', 6));
    smokeLine(QStringLiteral("msq export/import round trip OK"));
    return true;
}

bool restorePoints(AppController &app, const QString &field, double start)
{
    if (!app.createRestorePoint(QStringLiteral("Smoke")))
        return failWith(QStringLiteral("restore point create failed"));
    // A move of 4 stays inside the room of 9 that was asked for when the constant was chosen.
    app.setTuneFieldValue(field, start + 4.0);
    const QVariantList points = app.restorePoints();
    if (points.isEmpty())
        return failWith(QStringLiteral("restore point list empty"));
    // Uses the first point of the list; the value check below passes only if that point holds the
    // field at start.
    if (!app.restoreFromPoint(points.first().toMap().value(QStringLiteral("filePath")).toString()))
        return failWith(QStringLiteral("restore from point failed"));
    if (const double value = fieldValue(app, field); std::abs(value - start) > kTolerance)
        return failWith(QStringLiteral("restore point did not restore value (%1)").arg(value, 0, 'f', 6));
    smokeLine(QStringLiteral("restore points OK (%1 point(s))").arg(points.size()));
    return true;
}

qsizetype widgetCount(DashboardController &dashboard)
{
    return dashboard.widgets().size();
}

// Adds, moves and resizes a gauge, then reloads to prove that the edit was stored. With 8 widgets
// at the start the count must be 9 after the reload and 8 again after the removal.
bool layoutEngine(DashboardController &dashboard, const QString &channel)
{
    const qsizetype count = widgetCount(dashboard);
    if (count == 0)
        return failWith(QStringLiteral("default dashboard has no widgets"));
    const QString id = dashboard.addWidget(QStringLiteral("Gauge"), channel);
    dashboard.moveWidget(id, 500, 500);
    dashboard.resizeWidget(id, 320, 320);
    eventPass();
    QVariantMap widget = dashboard.widgetById(id);
    // Exact comparison is meant: 500 and 320 are whole numbers and should come back unchanged.
    if (widget.value(QStringLiteral("x")).toDouble() != 500.0 || widget.value(QStringLiteral("width")).toDouble() != 320.0)
        return failWith(QStringLiteral("dashboard geometry edit not applied"));
    // Reads the layout again, so the checks below see what was saved and not the objects just
    // edited. The widget must keep its id for the lookup to work.
    dashboard.loadProject();
    widget = dashboard.widgetById(id);
    if (widgetCount(dashboard) != count + 1 || widget.value(QStringLiteral("x")).toDouble() != 500.0)
        return failWith(QStringLiteral("dashboard layout did not persist"));
    dashboard.removeWidget(id);
    if (widgetCount(dashboard) != count)
        return failWith(QStringLiteral("dashboard widget removal failed"));
    dashboard.addPage(QStringLiteral("SmokePage"));
    // Removes whichever page is active after the add.
    dashboard.removePage(dashboard.activePageIndex());
    eventPass();
    smokeLine(QStringLiteral("dashboard layout engine OK (%1 widgets)").arg(count));
    return true;
}

// Sets two texts and a number, since each kind has to survive saving. 42.5 has an exact binary
// form, so it can be compared without a tolerance.
bool widgetPropertyRoundTrip(DashboardController &dashboard, const QString &channel)
{
    const QString id = dashboard.addWidget(QStringLiteral("Readout"), channel);
    dashboard.applyWidgetProperties(id, {{QStringLiteral("title"), QStringLiteral("PropTest")},
                                         {QStringLiteral("units"), QStringLiteral("xyz")},
                                         {QStringLiteral("highWarning"), 42.5}});
    dashboard.loadProject();
    const QVariantMap widget = dashboard.widgetById(id);
    if (widget.value(QStringLiteral("title")).toString() != QLatin1String("PropTest")
        || widget.value(QStringLiteral("units")).toString() != QLatin1String("xyz")
        || widget.value(QStringLiteral("highWarning")).toDouble() != 42.5)
        return failWith(QStringLiteral("widget property round trip failed"));
    dashboard.removeWidget(id);
    return true;
}

} // namespace

// Needs an open project with a definition. The checks are joined with &&, so a failure skips the
// rest.
bool persistenceChecks(SmokeContext &context)
{
    AppController &app = context.app;
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    if (!definition)
        return checkFailed(QStringLiteral("persistence (no definition)"));
    // Picks the constant by its current value, so that moving it up by kReach in steps of kStep
    // stays within its limits. An empty name means none was suitable.
    const QString field =
        roomyConstant(*definition, [&app](const QString &name) { return fieldValue(app, name); }, kStep, kReach);
    const QString channel = ecuChannel(*definition);
    if (field.isEmpty() || channel.isEmpty())
        return failWith(QStringLiteral("no constant with room for the round trips, or no ECU channel"));
    // Read once and used by both tune checks; that holds because the first one returns the field
    // to this value before the second begins.
    const double start = fieldValue(app, field);
    DashboardController &dashboard = *app.dashboard();
    return msqRoundTrip(app, field, start) && restorePoints(app, field, start) && layoutEngine(dashboard, channel)
        && widgetPropertyRoundTrip(dashboard, channel);
}
