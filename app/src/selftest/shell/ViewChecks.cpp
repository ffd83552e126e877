#include "selftest/shell/ViewChecks.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "dialogs/DialogController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/UiDriver.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <array>

namespace {

constexpr int kReadoutType = 1;
constexpr int kTourCount = 3;
constexpr double kLeastFieldWidth = 250.0;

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

bool veDialogComposition(AppController &app)
{
    const QVariantMap built = app.dialogs()->buildDialog(QStringLiteral("veTableDialog"));
    const QString layout = built.value(QStringLiteral("layout")).toString();
    if (layout != QLatin1String("border"))
        return failWith(QStringLiteral("veTableDialog layout '%1' != border").arg(layout));
    bool table = false;
    bool northPanel = false;
    for (const QVariant &entry : built.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = entry.toMap();
        const QString kind = item.value(QStringLiteral("kind")).toString();
        const QString placement = item.value(QStringLiteral("placement")).toString();
        table = table
            || (kind == QLatin1String("table") && item.value(QStringLiteral("id")).toString() == QLatin1String("veTableTbl")
                && placement == QLatin1String("Center"));
        northPanel = northPanel || (kind == QLatin1String("panel") && placement == QLatin1String("North"));
    }
    if (table && northPanel)
        return true;
    return failWith(QStringLiteral("veTableDialog composition wrong (table=%1, northPanel=%2)")
                        .arg(int(table))
                        .arg(int(northPanel)));
}

bool fieldWidths(AppController &app)
{
    QQuickWindow *window = firstQuickWindow();
    if (!window)
        return checkFailed(QStringLiteral("main window"));
    const UiDriver driver(mainHelpers(true, "smoke: "));
    app.navigate(QStringLiteral("veTableDialog"));
    eventPass();
    eventPass();
    window->setVisibility(QWindow::Windowed);
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        window->resize(size);
        app.navigate(QStringLiteral("limitsAndFallback"));
        settleRun();
        QQuickItem *field = driver.findItem(window->contentItem(), QStringLiteral("dialogField"));
        QQuickItem *host = driver.findItem(window->contentItem(), QStringLiteral("textViewHost"));
        if (!field || field->width() < kLeastFieldWidth || !UiDriver::isHorizontallyInside(field, host))
            return failWith(QStringLiteral("Limits and fallbacks fields collapsed (width %1)")
                                .arg(field ? field->width() : -1.0, 0, 'f', 1));
        UiDriver::grabPng(layoutEvidenceDir(), window, QStringLiteral("limits-and-fallbacks-%1").arg(size.width()));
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
        if (!gauge)
            continue;
        if (widget.value(QStringLiteral("decimalPlaces")).toInt() != std::max(0, int(gauge->ValueDigits)))
            return failWith(QStringLiteral("default Readout ignored INI precision"));
        ++matched;
    }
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
    return textViewRouting(app) && veDialogComposition(app) && fieldWidths(app);
}
