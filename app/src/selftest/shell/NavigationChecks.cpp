/*
 * Drives the application controller through a fixed series of interface settings and reads the
 * results back from signal counters, menu entry lists and the dashboard. Three checks with a
 * verdict come first and stop at the first failure; the search and theme passes after them return
 * nothing and just exercise the interface. Every step works on the same live AppController, so a
 * step that changes a setting puts it back before the next one starts. Calls to eventPass separate
 * the changes.
 */
#include "selftest/shell/NavigationChecks.h"

#include "appcontroller/AppController.h"
#include "appcontroller/menus/ProjectTreeModel.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/UiDriver.h"
#include "startup/ThemeController.h"

#include <vector>

namespace {

bool popoutsOnlyNavigation(AppController &app)
{
    const QStringList tables = app.tableIds();
    if (tables.isEmpty())
        return failWith(QStringLiteral("popouts-only navigation needs a table"));
    // Declared outside the block because the counters end with it; the number has to be copied out
    // first.
    int popouts = 0;
    {
        const AppSignalCounters counters(app);
        app.setUsePopoutsOnly(true);
        app.navigate(tables.first());
        eventPass();
        // The mode goes off before the count is judged, so a failed check doesn't leave it on.
        app.setUsePopoutsOnly(false);
        popouts = counters.popoutRequests();
    }
    eventPass();
    // Exactly one is required: 0 means the table raised no pop-out request, 2 means one navigation
    // asked twice.
    if (popouts != 1)
        return failWith(QStringLiteral("popouts-only navigation produced %1 popouts").arg(popouts));
    return true;
}

// Builds a menu row by hand, so the filter is tested without relying on the menus of the loaded
// definition. The condition is text: "0" is expected to disable the row, "1" to enable it, and an
// empty one leaves it without a condition.
vl::ini::IniMenuItem dialogItem(const char *label, const char *target, const char *condition)
{
    vl::ini::IniMenuItem item;
    item.Label = QString::fromLatin1(label);
    item.Action = QString::fromLatin1(target);
    item.Type = QStringLiteral("Dialog");
    item.Condition = QString::fromLatin1(condition);
    item.PageNumber = -1;
    return item;
}

// An index past the end gives an empty map, not a crash, because QList::value falls back to a
// default value.
QVariantMap entryAt(const QVariantList &entries, int index)
{
    return entries.value(index).toMap();
}

// Runs one list of three rows through the modes in turn. The modes build on each other: tooltips
// are still on when disabled rows are hidden, so the order matters, and the first check expects
// the default settings on entry.
bool menuEnableFilter(AppController &app)
{
    const std::vector<vl::ini::IniMenuItem> items{dialogItem("Off", "offDialog", "0"),
                                                  dialogItem("Plain", "plainDialog", ""),
                                                  dialogItem("On", "onDialog", "1")};
    const QString tip = QStringLiteral("conditionTip");
    const QString enabled = QStringLiteral("enabled");
    const QString label = QStringLiteral("label");
    AppSignalCounters counters(app);

    QVariantList entries = app.menuEntries(items);
    if (entries.size() != 3 || entryAt(entries, 0).value(enabled).toBool() || entryAt(entries, 0).contains(tip)
        || !entryAt(entries, 2).value(enabled).toBool()) {
        reportMenuFilterFailure(app, counters, QStringLiteral("default should grey the disabled entry without a tip"));
        return false;
    }
    app.setShowEnableConditionTooltips(true);
    entries = app.menuEntries(items);
    if (entries.size() != 3 || entryAt(entries, 0).value(tip).toString() != QLatin1String("0")
        || entryAt(entries, 1).contains(tip)) {
        reportMenuFilterFailure(app, counters,
                                QStringLiteral("tooltip option should put the condition on the disabled entry only"));
        return false;
    }
    app.setShowDisabledMenus(false);
    entries = app.menuEntries(items);
    // With "Off" dropped the other rows move up, "Plain" from index 1 to 0 and "On" from 2 to 1.
    // Checking the labels shows which row went and that the order held.
    if (entries.size() != 2 || entryAt(entries, 0).value(label).toString() != QLatin1String("Plain")
        || entryAt(entries, 1).value(label).toString() != QLatin1String("On")) {
        reportMenuFilterFailure(app, counters, QStringLiteral("hidden mode should drop the disabled entry"));
        return false;
    }
    // Two settings have changed since the counters were made, so at least two rebuilds are due;
    // more are accepted.
    if (counters.menuRebuilds() < 2) {
        reportMenuFilterFailure(app, counters, QStringLiteral("setting changes should rebuild the menus"));
        return false;
    }
    // Counting ends here because the two changes below merely restore the defaults.
    counters.stopCountingMenus();
    app.setShowDisabledMenus(true);
    app.setShowEnableConditionTooltips(false);
    eventPass();
    smokeLine(QStringLiteral("menu enable filter OK"));
    return true;
}

bool textViewAreaRoundTrip(AppController &app)
{
    DashboardController &dashboard = *app.dashboard();
    dashboard.setTextViewArea(220, 130, 900, 520);
    const QVariantMap area = dashboard.textViewArea();
    const double x = area.value(QStringLiteral("x")).toDouble();
    const double width = area.value(QStringLiteral("width")).toDouble();
    // Exact comparison works because 220 and 900 are whole numbers that a double holds without
    // rounding.
    if (x != 220.0 || width != 900.0)
        return failWith(QStringLiteral("textViewArea round trip failed (x=%1 w=%2)")
                            .arg(x, 0, 'f', 6)
                            .arg(width, 0, 'f', 6));
    eventPass();
    return true;
}

// Each text is set and then cleared, so the explorer isn't left filtered for later steps.
void searchAndFilter(AppController &app)
{
    app.setSearchText(QStringLiteral("fuel"));
    eventPass();
    app.setSearchText(QString());
    app.projectTree()->setFilterText(QStringLiteral("fuel"));
    eventPass();
    app.projectTree()->setFilterText(QString());
    eventPass();
}

void everyTheme(ThemeController &theme)
{
    for (const QString &name : theme.availableThemes()) {
        theme.setThemeName(name);
        eventPass();
    }
    // Ends on a fixed theme, whatever the order of the list.
    theme.setThemeName(QStringLiteral("Dark"));
    eventPass();
}

} // namespace

bool navigationChecks(SmokeContext &context)
{
    AppController &app = context.app;
    if (!popoutsOnlyNavigation(app) || !menuEnableFilter(app) || !textViewAreaRoundTrip(app))
        return false;
    searchAndFilter(app);
    everyTheme(context.theme);
    return true;
}
