/*
 * Drives the running application through one chain of checks and compares the texts it renders
 * with labels worked out here. The chain starts by finding the dashboard's sync indicator, whose
 * id and window later checks use to look up rendered items and to host extra views. The checks
 * share one open project, so their order matters: the save and reopen check records the project
 * path and widget position that the migration check reads. The first mismatch prints one line and
 * ends the run. A forced sync state is lifted when the scenario object goes, whichever way the run
 * ended.
 */
#include "selftest/widgets/WidgetTextSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "selftest/DialogToolkit.h"
#include "session/CommsController.h"
#include "startup/ThemeController.h"
#include "viewdata/DisplayText.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// Time given to the application after a change before the result is read.
constexpr int kStepMs = 160;

// Set as both the on and the off text of an indicator, so the shown text depends on the list entry
// for the state and not on which side of the condition is drawn.
const QString kSync = QStringLiteral("{ bitStringValue(triggerSyncCodeList, triggerSyncState) }");

// The expected text for a sync state, 0 to 2. A state outside the list gives an empty string,
// because QStringList::value does not fail on a bad index.
QString label(int state)
{
    static const QStringList labels{QStringLiteral("No sync"), QStringLiteral("Half-sync"), QStringLiteral("Full sync")};
    return labels.value(state);
}

// The background the dashboard draws for an indicator colour: the theme's
// own colours stand for the plain red, yellow and greens when on, and for
// white when off.
QColor expectedBackground(const QString &text, bool on, const ThemeController &theme)
{
    // QColor reads colour names as well as hex values. The name "green" is (0, 0x80, 0) and "lime"
    // is (0, 0xFF, 0), which is why two greens are matched below. rgb() gives an opaque value, so
    // the comparisons with qRgb ignore alpha.
    const QColor colour(text);
    const QRgb rgb = colour.rgb();
    if (on) {
        if (rgb == qRgb(0xFF, 0, 0))
            return theme.error();
        if (rgb == qRgb(0xFF, 0xFF, 0))
            return theme.warning();
        if (rgb == qRgb(0, 0xFF, 0) || rgb == qRgb(0, 0x80, 0))
            return theme.success();
    } else if (rgb == qRgb(0xFF, 0xFF, 0xFF)) {
        // White is the one colour replaced in the off state; an off colour of red, for instance,
        // comes back unchanged.
        return theme.surfaceBackground();
    }
    return colour;
}

// A view made from the program's own QML file with initial properties,
// owned by the scenario and deleted at once when it goes.
struct Fixture {
    std::unique_ptr<QObject> object;
    // Null when nothing was created or when the root object is not a visual item, so callers test
    // this and not the pointer.
    QQuickItem *item() const { return qobject_cast<QQuickItem *>(object.get()); }
};

class WidgetText
{
public:
    // The dashboard pointer is dereferenced here, so the context's application must already have a
    // dashboard. The prefix is what the toolkit puts before the reason lines.
    explicit WidgetText(SmokeContext &context)
        : m_tools(context.app, "dialog types: "), m_app(context.app), m_dashboard(*context.app.dashboard()),
          m_theme(context.theme)
    {
    }

    // Runs after a failed check too, so an early return does not leave the sync state forced.
    ~WidgetText()
    {
        if (m_overridden)
            m_tools.clearOverrides();
    }

    bool run()
    {
        m_app.setWorkOffline(true);
        wait(kStepMs);
        if (!findSyncIndicator())
            return false;
        // The chain stops at the first false. reopen() must come before legacyMigration(), which
        // uses the m_path and m_before it fills in.
        if (!indicatorFollowsSync() || !displayTextRules() || !tuneStrings() || !runtimePanel() || !tuneDrivenTexts()
            || !reopen() || !legacyMigration() || !namedListFallback())
            return false;
        std::fprintf(stderr, "widget text: live 0/1/2, panel, prefix/conditional, missing values, tune strings, "
                             "save/reopen passed\n");
        return true;
    }

private:
    // Returns false so that a check can report and leave in one statement.
    bool fail(const QString &reason) const
    {
        m_tools.line(reason);
        return false;
    }

    void wait(int ms) { m_tools.driver().waitMs(ms); }

    QQuickItem *find(QQuickItem *root, const QString &name) const { return m_tools.driver().findItem(root, name); }
    // Null when the window has been destroyed or holds no item of that name, so callers handle
    // both cases with one test.
    QQuickItem *inWindow(const QString &name) const { return m_window ? find(m_window->contentItem(), name) : nullptr; }

    void sync(int state)
    {
        m_overridden = true;
        m_tools.setTriggerSyncOverride(state);
    }

    // Picks the first widget whose on text mentions the sync code list, then the window that holds
    // its rendered item. The widget is known by its expression because its id is not fixed here.
    bool findSyncIndicator()
    {
        const QVariantList widgets = m_dashboard.widgets();
        for (const QVariant &entry : widgets) {
            const QVariantMap widget = entry.toMap();
            if (widget.value(QStringLiteral("onText")).toString().contains(QLatin1String("triggerSyncCodeList"))) {
                // This copy is taken before the texts are replaced below. The indicator check
                // later reads the on and off colours from it.
                m_widget = widget;
                break;
            }
        }
        if (m_widget.isEmpty())
            return fail(QStringLiteral("default sync indicator lost its parsed string expression"));
        m_id = m_widget.value(QStringLiteral("id")).toString();
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && find(quick->contentItem(), QStringLiteral("dashboardWidget:") + m_id)) {
                m_window = quick;
                break;
            }
        }
        if (!m_window)
            return fail(QStringLiteral("sync indicator is not on the dashboard"));
        m_overridden = true;
        if (!m_dashboard.applyWidgetProperties(m_id, {{QStringLiteral("onText"), kSync}, {QStringLiteral("offText"), kSync}}))
            return fail(QStringLiteral("sync indicator texts were refused"));
        wait(kStepMs);
        return true;
    }

    bool indicatorFollowsSync()
    {
        // The closing 0 checks the way back from on to off, for the text as well as the
        // background.
        for (const int state : {0, 1, 2, 0}) {
            sync(state);
            const QQuickItem *text = inWindow(QStringLiteral("widgetIndicatorText:") + m_id);
            const QQuickItem *background = inWindow(QStringLiteral("widgetBackground:") + m_id);
            if (!text || text->property("text").toString() != label(state))
                return fail(QStringLiteral("rendered sync indicator did not follow live state"));
            // Half-sync counts as on: state 1 expects the on colour although its label differs
            // from that of state 2.
            const bool on = state != 0;
            const QString colour = m_widget.value(on ? QStringLiteral("onColor") : QStringLiteral("offColor")).toString();
            const QColor expected = expectedBackground(colour, on, m_theme);
            if (!background || background->property("color").value<QColor>().rgba() != expected.rgba())
                return fail(QStringLiteral("sync indicator color no longer follows its on/off condition"));
            // Plain text, a list lookup and a conditional in one source. For state 1 the expected
            // result is "Sync: Half-sync / running", for state 0 "Sync: No sync / stopped".
            const QString source = QStringLiteral("Sync: ") + kSync
                                   + QStringLiteral(" / {triggerSyncState ? \"running\" : \"stopped\"}");
            const QString expectedText = QStringLiteral("Sync: ") + label(state)
                                         + (on ? QStringLiteral(" / running") : QStringLiteral(" / stopped"));
            if (!m_tools.expectDisplayText(source, expectedText))
                return false;
        }
        return true;
    }

    bool displayTextRules()
    {
        // The live state is held at 2, so the rows with a constant index of 0 or 1 would show
        // "Full sync" if the live value were used in place of the constant.
        sync(2);
        const QString &dash = missingValueText();
        // The rows cover a word before the call, a call without braces, then an index past the
        // list, an unknown list and an unknown channel, which must give the missing-value text. In
        // the last row state 2 selects the inner conditional and 1 selects its first string, whose
        // colon and question mark must not be taken for operators.
        const std::pair<QString, QString> checks[] = {
            {QStringLiteral("{ Prefix bitStringValue(triggerSyncCodeList, triggerSyncState) }"),
             QStringLiteral("Prefix Full sync")},
            {QStringLiteral("{bitStringValue(triggerSyncCodeList, 0)}"), QStringLiteral("No sync")},
            {QStringLiteral("bitStringValue (triggerSyncCodeList, 1)"), QStringLiteral("Half-sync")},
            {QStringLiteral("{bitStringValue(triggerSyncCodeList, 300)}"), dash},
            {QStringLiteral("{bitStringValue(missing_list, 0)}"), dash},
            {QStringLiteral("{bitStringValue(triggerSyncCodeList, missing_channel)}"), dash},
            {QStringLiteral("{triggerSyncState ? 1 ? \"yes: really?\" : \"no\" : \"off\"}"), QStringLiteral("yes: really?")},
        };
        for (const auto &[source, expected] : checks) {
            if (!m_tools.expectDisplayText(source, expected))
                return false;
        }
        return true;
    }

    bool tuneStrings()
    {
        // The empty value comes last and must leave the bare "Curve: ", so a constant that exists
        // but is empty differs from one that is missing.
        for (const QString &value : {QStringLiteral("Boost"), QStringLiteral("Fuel"), QString()}) {
            m_app.projectManager().setValueText(QStringLiteral("scriptCurveName1"), value, 0);
            wait(kStepMs);
            if (!m_tools.expectDisplayText(QStringLiteral("Curve: {stringValue(scriptCurveName1)}"),
                                           QStringLiteral("Curve: ") + value))
                return false;
        }
        return true;
    }

    // A view of the program's QML module made with the dashboard's engine
    // and hung into the window.
    Fixture create(const char *file, const QVariantMap &properties)
    {
        // Stays empty on failure. A load error is printed here, and the caller then adds its own
        // reason.
        Fixture fixture;
        // The engine is taken from the rendered indicator, so the new view shares the engine the
        // dashboard runs in.
        QQmlEngine *engine = qmlEngine(inWindow(QStringLiteral("dashboardWidget:") + m_id));
        if (!engine)
            return fixture;
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/%1").arg(QLatin1String(file))));
        // The component returns an object the caller must delete; the fixture takes it over at
        // once, before the check that may reject it.
        fixture.object.reset(component.createWithInitialProperties(properties));
        if (!fixture.item()) {
            m_tools.line(component.errorString().trimmed());
            fixture.object.reset();
            return fixture;
        }
        // Sets the visual parent, which makes the item part of the window's scene. It does not
        // transfer ownership, so the fixture still deletes it.
        fixture.item()->setParentItem(m_window->contentItem());
        return fixture;
    }

    // Builds a one-entry indicator panel outside any dialog and checks that its text follows the
    // sync state after creation. Both labels are the same expression, as on the dashboard.
    bool runtimePanel()
    {
        const QVariantMap entry{{QStringLiteral("condition"), QStringLiteral("triggerSyncState")},
                                {QStringLiteral("onLabel"), kSync},
                                {QStringLiteral("offLabel"), kSync},
                                {QStringLiteral("onBackground"), QStringLiteral("green")},
                                {QStringLiteral("offBackground"), QStringLiteral("red")},
                                {QStringLiteral("onForeground"), QStringLiteral("white")},
                                {QStringLiteral("offForeground"), QStringLiteral("white")}};
        const QVariantMap itemData{{QStringLiteral("panelType"), QStringLiteral("indicators")},
                                   {QStringLiteral("entries"), QVariantList{entry}}};
        const Fixture panel = create("dialogs/RuntimePanel.qml", {{QStringLiteral("width"), 400},
                                                          {QStringLiteral("height"), 100},
                                                          {QStringLiteral("itemData"), itemData}});
        if (!panel.item())
            return fail(QStringLiteral("runtime panel fixture did not load"));
        // displayTextRules() leaves the state at 2, so the sequence 2, 1, 2, 0 changes it at each
        // step and a text that did not refresh would be caught.
        for (const int state : {1, 2, 0}) {
            sync(state);
            const QQuickItem *text = find(panel.item(), QStringLiteral("runtimeIndicatorText"));
            if (!text || text->property("text").toString() != label(state))
                return fail(QStringLiteral("runtime panel string replacement did not refresh"));
        }
        return true;
    }

    // The id of a table whose first X label refers to userTables1_xAxis, or an empty string. A
    // table without X labels is passed over, since value(0) then gives an empty string.
    QString dynamicAxisTable() const
    {
        for (const auto &[id, table] : m_app.projectManager().definition->Tables) {
            if (table.XyLabels.value(0).contains(QLatin1String("userTables1_xAxis")))
                return id;
        }
        return {};
    }

    // Opens a table view and adds a readout, then edits two tune constants and expects both texts
    // to follow. The expected labels are looked up in the definition's lists, so no label text is
    // fixed here.
    bool tuneDrivenTexts()
    {
        const QString tableId = dynamicAxisTable();
        if (tableId.isEmpty())
            return fail(QStringLiteral("simulator dynamic-axis table missing"));
        QObject *editor = m_app.createTableEditor(tableId);
        Fixture view = create("editors/TableEditorView.qml", {{QStringLiteral("width"), 850},
                                                      {QStringLiteral("height"), 600},
                                                      {QStringLiteral("editor"), QVariant::fromValue(editor)}});
        if (!view.item())
            return fail(QStringLiteral("dynamic-axis table view did not load"));
        const QString readout = m_dashboard.addWidget(QStringLiteral("Readout"), QStringLiteral("RPMValue"));
        vl::project::ProjectManager &project = m_app.projectManager();
        const vl::ini::IniField *loadBins = project.findField(QStringLiteral("veLoadBins")).field;
        if (!loadBins)
            return fail(QStringLiteral("simulator dynamic load units missing"));
        // The units expression is preferred and the plain units text is the fallback, so the
        // readout gets the definition's own source for its units.
        if (!m_dashboard.applyWidgetProperties(readout, {{QStringLiteral("units"),
                                                          loadBins->UnitsExpression.value_or(loadBins->Units)}}))
            return fail(QStringLiteral("readout units were refused"));
        for (const int v : {0, 1, 2}) {
            // One value drives both constants: with v = 1 the axis must show entry 1 of
            // outputChannelLabels and the readout entry 1 of fuelUnits.
            project.setValue(QStringLiteral("userTables1_xAxis"), 0, v);
            project.setValue(QStringLiteral("fuelAlgorithm"), 0, v);
            wait(kStepMs);
            const DisplayTextContext context(&project, [this](const QString &name) { return m_app.dialogExpression(name); });
            const std::optional<QString> axisLabel = context.bitStringLabel(QStringLiteral("outputChannelLabels"), v);
            const QQuickItem *axis = find(view.item(), QStringLiteral("tableAxisLabels"));
            // The axis item may hold more than this label, so containing it is enough; the units
            // below must match exactly.
            if (!axisLabel || !axis || !axis->property("text").toString().contains(*axisLabel))
                return fail(QStringLiteral("table axis did not refresh after tune edit"));
            const std::optional<QString> units = context.bitStringLabel(QStringLiteral("fuelUnits"), v);
            const QQuickItem *unitsItem = inWindow(QStringLiteral("readoutUnits:") + readout);
            if (!units || !unitsItem || unitsItem->property("text").toString() != *units) {
                m_tools.line(QStringLiteral("units state %1 source=%2 actual=%3 expected=%4")
                                 .arg(v)
                                 .arg(loadBins->Units,
                                      unitsItem ? unitsItem->property("text").toString() : QStringLiteral("<missing>"),
                                      units.value_or(QStringLiteral("<missing>"))));
                return fail(QStringLiteral("readout dynamic units did not refresh after tune edit"));
            }
        }
        // The view goes first because it was given the editor as a property and must not outlive
        // it. The readout is removed so that the save in reopen() does not include it.
        view.object.reset();
        m_app.releaseEditor(editor);
        m_dashboard.removeWidget(readout);
        return true;
    }

    // Saves, closes and opens the project at m_path, which reopen() must have set. Offline work is
    // requested again for the project just opened.
    bool reopenProject(const char *failure)
    {
        m_app.saveProject();
        m_app.closeProject();
        if (!m_app.openProject(m_path))
            return fail(QLatin1String(failure));
        m_app.setWorkOffline(true);
        wait(kStepMs);
        return true;
    }

    // Compares position with the state recorded in reopen(); size is not part of it.
    bool samePlace(const QVariantMap &widget) const
    {
        return widget.value(QStringLiteral("x")) == m_before.value(QStringLiteral("x"))
               && widget.value(QStringLiteral("y")) == m_before.value(QStringLiteral("y"));
    }

    bool reopen()
    {
        // Path and widget are recorded while the project is still open, as the values to return to
        // and compare with.
        m_path = m_app.projectManager().projectPath;
        m_before = m_dashboard.widgetById(m_id);
        if (!reopenProject("string replacement project reopen failed"))
            return false;
        const QVariantMap after = m_dashboard.widgetById(m_id);
        // The stored text must equal kSync character for character. A layout saved with the
        // resolved label, such as "No sync", would fail here.
        if (after.value(QStringLiteral("onText")) != QVariant(kSync) || !samePlace(after))
            return fail(QStringLiteral("saving string replacement rewrote its expression or moved the widget"));
        sync(1);
        if (m_app.indicatorText(after, 0) != label(1))
            return fail(QStringLiteral("reopened indicator stopped resolving text"));
        return true;
    }

    // Gives the widget the definition's unprocessed labels and reopens the project, after which
    // the text must resolve again. With the state at 2 that means "Full sync", at the position
    // recorded before the first reopen.
    bool legacyMigration()
    {
        for (const vl::ini::IniIndicator &indicator : m_app.projectManager().definition->FrontPage.Indicators) {
            if (indicator.OnBitStringList != QLatin1String("triggerSyncCodeList"))
                continue;
            if (!m_dashboard.applyWidgetProperties(m_id, {{QStringLiteral("channel"), QStringLiteral("triggerSyncState")},
                                                          {QStringLiteral("onText"), indicator.OnLabel},
                                                          {QStringLiteral("offText"), indicator.OffLabel}}))
                return fail(QStringLiteral("raw indicator labels were refused"));
            break;
        }
        if (!reopenProject("legacy widget layout reopen failed"))
            return false;
        sync(2);
        const QVariantMap migrated = m_dashboard.widgetById(m_id);
        if (m_app.indicatorText(migrated, 0) != label(2) || !samePlace(migrated))
            return fail(QStringLiteral("legacy indicator migration lost text or geometry"));
        return true;
    }

    // Works on copies of the definition and tune in a separate project manager, so the added lists
    // do not reach the open project.
    bool namedListFallback()
    {
        vl::project::ProjectManager &project = m_app.projectManager();
        vl::ini::IniFile definition = *project.definition;
        definition.Lists.insertOrAssign(QStringLiteral("named"), {QStringLiteral("zero"), QStringLiteral("one")});
        // Entry 0 exists but is empty. Its lookup must give an empty string, not the missing-value
        // text.
        definition.BitValueLists.insertOrAssign(QStringLiteral("bits"), {QString(), QStringLiteral("enabled")});
        vl::tune::Tune tune = *project.tune;
        vl::project::ProjectManager standalone;
        standalone.openRemoteSession(std::move(definition), std::move(tune));
        // The checks use literal indexes, so parsing the name as a number is enough: "1" gives
        // 1.0, and a name that is not a number gives 0.
        const DisplayTextContext context(&standalone, [](const QString &name) {
            bool ok = false;
            const double value = name.toDouble(&ok);
            return ok ? value : 0.0;
        });
        const std::pair<const char *, const char *> checks[] = {
            {"{bitStringValue(named, 0)}", "zero"}, {"{bitStringValue(bits, 0)}", ""}, {"{bitStringValue(bits, 1)}", "enabled"}};
        for (const auto &[source, expected] : checks) {
            // Expanded directly with this context, because the toolkit's display-text check works
            // on the application and not on the separate project.
            if (expandStringCalls(context, QLatin1String(source)) != QLatin1String(expected))
                return fail(QStringLiteral("named list fallback failed"));
        }
        return true;
    }

    DialogToolkit m_tools;
    AppController &m_app;
    DashboardController &m_dashboard;
    const ThemeController &m_theme;
    // The indicator as found, before its texts were replaced; it is not refreshed later.
    QVariantMap m_widget;
    QString m_id;
    // Becomes null by itself if the window is destroyed.
    QPointer<QQuickWindow> m_window;
    QString m_path;
    QVariantMap m_before;
    // Set before an override is requested, so the destructor knows there may be one to clear.
    bool m_overridden = false;
};

} // namespace

bool widgetTextSmoke(SmokeContext &context)
{
    // The temporary is destroyed as this statement ends, so overrides are cleared before the
    // caller goes on.
    return WidgetText(context).run();
}
