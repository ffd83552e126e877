/*
 * Compares what the app shows with what the loaded definition says, and fails with a message at
 * the first difference. The readout check stands alone and reads the dashboard's widgets. The tour
 * check opens views and definition screens in turn, then tests routing, the composition of a table
 * dialog and field widths, in that order. The order matters: routing is judged on the screen the
 * tour ends on, and the width check relies on the composition check having found a menu table.
 * Expected values are worked out here from the definition, apart from the code that builds the
 * dialogs.
 */
#include "selftest/shell/ViewChecks.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "dialogs/DialogController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/MenuTableEntries.h"
#include "selftest/UiDriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// The `widgetType` value by which readouts are picked out of the dashboard's widgets.
constexpr int kReadoutType = 1;
constexpr int kTourCount = 3;
constexpr double kLeastFieldWidth = 250.0;

// Both channel and title must match, as several gauges may show one channel. References that name
// no gauge are passed over, and null means that no front-page gauge fits.
const vl::ini::IniGauge *frontPageGauge(const vl::ini::IniFile &definition, const QString &channel,
                                        const QString &title)
{
    for (const QString &name : definition.FrontPage.GaugeRefs) {
        const vl::ini::IniGauge *gauge = definition.Gauges.find(name);
        if (gauge && gauge->Channel == channel && gauge->Title == title)
            return gauge;
    }
    return nullptr;
}

// `mid` stops at the end of the list, so two names give two and an empty list gives none.
QStringList firstOf(const QStringList &names)
{
    return names.mid(0, kTourCount);
}

QStringList dialogNames(const vl::ini::IniFile &definition)
{
    QStringList names;
    for (const auto &[name, dialog] : definition.Dialogs)
        names.append(name);
    return names;
}

// Dialogs are toured last on purpose, because `textViewRouting` expects the final screen to be a
// dialog. The event pass after each step lets the app handle that screen before the next replaces
// it.
void tourViews(AppController &app, const vl::ini::IniFile &definition)
{
    static const std::array<const char *, 9> kinds{"dashboard",  "dash",     "notes", "projectsettings",
                                                   "commssettings", "datalog", "autotune", "dyno",
                                                   "toothlogger"};
    for (const char *kind : kinds) {
        app.showView(QString::fromLatin1(kind));
        eventPass();
    }
    for (const QStringList &targets : {firstOf(app.tableIds()), firstOf(app.curveIds()),
                                       firstOf(dialogNames(definition))}) {
        for (const QString &target : targets) {
            app.navigate(target);
            eventPass();
        }
    }
}

bool textViewRouting(AppController &app)
{
    if (app.viewKind() == QLatin1String("dashboard") && app.textViewKind() == QLatin1String("dialog"))
        return true;
    return failWith(
        QStringLiteral("textview routing failed (view=%1, textView=%2)").arg(app.viewKind(), app.textViewKind()));
}

// The placement written on the panel line that holds the table, depth
// first below the dialog; empty when no line holds it.
QString writtenPlacement(const vl::ini::IniFile &definition, const QString &dialogName, const QString &table,
                         QSet<QString> &seen)
{
    const vl::ini::IniDialog *dialog = definition.Dialogs.find(dialogName);
    // A panel can name something other than a dialog, such as a table, and the search ends there.
    // `seen` stops dialogs that hold each other from recursing forever.
    if (!dialog || seen.contains(dialogName))
        return {};
    seen.insert(dialogName);
    for (const vl::ini::IniDialogItem &item : dialog->Items) {
        if (item.Type != QLatin1String("Panel"))
            continue;
        // The placement may itself be blank, so an empty result means either an unplaced table or
        // none found; the caller tells them apart by the built node.
        if (item.Action == table)
            return item.LayoutPlacement;
        const QString below = writtenPlacement(definition, item.Action, table, seen);
        if (!below.isEmpty())
            return below;
    }
    return {};
}

// The built node of the table, depth first.
QVariantMap builtTable(const QVariantMap &node, const QString &table)
{
    // No guard against loops is needed here, as a tree of nested map values cannot contain itself.
    for (const QVariant &entry : node.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = entry.toMap();
        if (item.value(QStringLiteral("kind")).toString() == QLatin1String("table")
            && item.value(QStringLiteral("id")).toString() == table)
            return item;
        const QVariantMap below = builtTable(item, table);
        if (!below.isEmpty())
            return below;
    }
    return {};
}

// Case is ignored and whatever is not listed, blank included, counts as the default: "XAxis" gives
// "xaxis" and "" gives "yaxis".
QString expectedLayout(const QString &written)
{
    const QString word = written.toLower();
    for (const char *known : {"xaxis", "border", "card", "indexcard"}) {
        if (word == QLatin1String(known))
            return word;
    }
    return QStringLiteral("yaxis");
}

// The first menu dialog that holds a table is built with the layout its
// definition writes, its table at the placement of the line that holds
// it, and each of its own panel lines' placements.
bool tableDialogComposition(AppController &app, const vl::ini::IniFile &definition)
{
    const std::vector<MenuTableEntry> entries = menuTableEntries(definition, 1);
    // An entry can also open a table directly. Its target then names no dialog, and the check
    // fails below just as it does with no entries.
    const vl::ini::IniDialog *dialog = entries.empty() ? nullptr : definition.Dialogs.find(entries.front().target);
    if (!dialog)
        return failWith(QStringLiteral("no menu dialog holds a table"));
    const QString name = dialog->Name;
    const QVariantMap built = app.dialogs()->buildDialog(name);
    const QString layout = built.value(QStringLiteral("layout")).toString();
    if (layout != expectedLayout(dialog->LayoutType))
        return failWith(QStringLiteral("%1 layout '%2' != %3").arg(name, layout, expectedLayout(dialog->LayoutType)));
    QSet<QString> seen;
    const QString placement = writtenPlacement(definition, name, entries.front().table, seen);
    const QVariantMap table = builtTable(built, entries.front().table);
    // A missing table fails even when no placement is written, where two empty strings would
    // otherwise compare equal.
    const bool tablePlaced = !table.isEmpty() && table.value(QStringLiteral("placement")).toString() == placement;
    // Table nodes are collected along with panels, because a panel line may name a table and be
    // built as one.
    QStringList builtPlacements;
    for (const QVariant &entry : built.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = entry.toMap();
        if (item.value(QStringLiteral("isPanel")).toBool() || item.value(QStringLiteral("kind")) == QLatin1String("table"))
            builtPlacements << item.value(QStringLiteral("placement")).toString();
    }
    bool panelsPlaced = true;
    for (const vl::ini::IniDialogItem &item : dialog->Items) {
        // Each written placement uses up one built placement, so repeats have to be matched too.
        // With North, North, South written and only North, South built, the second North finds
        // nothing and the check fails. Built placements left over are not counted against the
        // dialog.
        if (item.Type == QLatin1String("Panel"))
            panelsPlaced = panelsPlaced && builtPlacements.removeOne(item.LayoutPlacement);
    }
    if (tablePlaced && panelsPlaced)
        return true;
    return failWith(QStringLiteral("%1 composition wrong (table=%2, panels=%3)")
                        .arg(name)
                        .arg(int(tablePlaced))
                        .arg(int(panelsPlaced)));
}

// The first always-offered menu dialog that stacks fields of its own.
QString fieldDialog(const vl::ini::IniFile &definition)
{
    for (const vl::ini::IniMenu &menu : definition.Menus) {
        for (const vl::ini::IniMenuItem &entry : menu.Items) {
            const vl::ini::IniDialog *dialog = definition.Dialogs.find(entry.Action);
            // Entries with a condition are skipped because their dialog might be unavailable in
            // the current state. Only the stacked layout will do, since side-by-side columns would
            // narrow the fields for a legitimate reason.
            if (!dialog || !entry.Condition.trimmed().isEmpty() || !entry.VisibilityCondition.trimmed().isEmpty()
                || expectedLayout(dialog->LayoutType) != QLatin1String("yaxis"))
                continue;
            for (const vl::ini::IniDialogItem &item : dialog->Items) {
                if (item.Type == QLatin1String("Field") && !item.FieldName.isEmpty()
                    && item.Condition.trimmed().isEmpty() && item.VisibilityCondition.trimmed().isEmpty())
                    return dialog->Name;
            }
        }
    }
    return {};
}

// Shows the same dialog at two window sizes and requires its field to be at least 250 wide and
// horizontally within the text view: 250.0 passes, 249.9 does not.
bool fieldWidths(AppController &app, const vl::ini::IniFile &definition)
{
    const QString fields = fieldDialog(definition);
    if (fields.isEmpty())
        return failWith(QStringLiteral("no menu dialog of fields"));
    QQuickWindow *window = firstQuickWindow();
    if (!window)
        return checkFailed(QStringLiteral("main window"));
    const UiDriver driver(mainHelpers(true, "smoke: "));
    // Another screen is shown first, so that the fields dialog is reached by a real change of
    // screen. `front()` needs at least one entry, which `tableDialogComposition` has established
    // by the time this runs.
    app.navigate(menuTableEntries(definition, 1).front().target);
    eventPass();
    eventPass();
    // Taken out of any maximised or full-screen state first, as the window system may otherwise
    // not honour the sizes asked for.
    window->setVisibility(QWindow::Windowed);
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        window->resize(size);
        app.navigate(fields);
        settleRun();
        QQuickItem *field = driver.findItem(window->contentItem(), QStringLiteral("dialogField"));
        QQuickItem *host = driver.findItem(window->contentItem(), QStringLiteral("textViewHost"));
        if (!field || field->width() < kLeastFieldWidth || !UiDriver::isHorizontallyInside(field, host))
            return failWith(QStringLiteral("%1 fields collapsed (width %2)")
                                .arg(fields)
                                .arg(field ? field->width() : -1.0, 0, 'f', 1));
        UiDriver::grabPng(layoutEvidenceDir(), window, QStringLiteral("%1-%2").arg(fields).arg(size.width()));
    }
    return true;
}

} // namespace

bool readoutPrecisionCheck(SmokeContext &context)
{
    const vl::ini::IniFile *definition = context.app.projectManager().definition.get();
    if (!definition)
        return checkFailed(QStringLiteral("readout precision (no definition)"));
    int matched = 0;
    for (const QVariant &entry : context.app.dashboard()->widgets()) {
        const QVariantMap widget = entry.toMap();
        if (widget.value(QStringLiteral("widgetType")).toInt() != kReadoutType)
            continue;
        const vl::ini::IniGauge *gauge = frontPageGauge(*definition, widget.value(QStringLiteral("channel")).toString(),
                                                        widget.value(QStringLiteral("title")).toString());
        // A readout with no front-page counterpart has no written precision to be compared with.
        if (!gauge)
            continue;
        // Negative digits in the definition count as zero, so -1 expects 0 decimal places.
        if (widget.value(QStringLiteral("decimalPlaces")).toInt() != std::max(0, int(gauge->ValueDigits)))
            return failWith(QStringLiteral("default Readout ignored INI precision"));
        ++matched;
    }
    // A dashboard on which nothing matched would otherwise pass without a single comparison.
    if (matched == 0)
        return checkFailed(QStringLiteral("readout precision (no readout matches a front-page gauge)"));
    return true;
}

bool viewTourChecks(SmokeContext &context)
{
    AppController &app = context.app;
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    if (!definition)
        return checkFailed(QStringLiteral("view tour (no definition)"));
    tourViews(app, *definition);
    // Evaluated left to right and stopped at the first failure, which keeps the later checks from
    // running on a state the earlier ones rejected.
    return textViewRouting(app) && tableDialogComposition(app, *definition) && fieldWidths(app, *definition);
}
