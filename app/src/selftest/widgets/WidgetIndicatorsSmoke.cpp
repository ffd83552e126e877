/*
 * Drives the live dashboard through a fixed sequence of indicator, gauge and button checks and
 * stops at the first failure. One WidgetIndicators object lives for a single run; a step that
 * fails reports its reason through fail() and returns false, which run() passes on. The order
 * matters, because setUpCheckPage provides the widget id and window, presetsThroughMenu provides
 * the preset list and the two preset positions, and later steps build on what earlier ones left on
 * the same widget. Live values are replaced by overrides, and the text and colours actually drawn
 * are compared with the expected ones.
 */
#include "selftest/widgets/WidgetIndicatorsSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "selftest/IndicatorToolkit.h"
#include "selftest/widgets/PresetMenuCheck.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"
#include "startup/ThemeController.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

// Expected colours for exact comparison. kCustomFace is the same colour as the "#123456" text set
// in gaugeFaces, so the two must change together.
const QColor kBlack(0, 0, 0);
const QColor kDarkFace(0x3A, 0x3A, 0x3A);
const QColor kCustomFace(0x12, 0x34, 0x56);
// The short hold has to count as a click and the long one as a long press; buttonActions depends
// on that difference.
constexpr int kClickHoldMs = 30;
constexpr int kLongHoldMs = 1100;
constexpr int kWaitMs = 120;
// Limit for polling waits on the dialog and on drawn colours, in milliseconds.
constexpr qint64 kStateMs = 10000;
// Compared with the integer "widgetType" of a widget, so both must match the numbers the dashboard
// reports.
constexpr int kTextIndicator = 5;
constexpr int kIndicator = 4;

// Gives the label expected for sync states 0 to 2, so 1 gives "Half-sync". Any other state gives
// an empty string, because value() does not fail on a bad index.
QString syncText(int state)
{
    static const QStringList texts{QStringLiteral("No sync"), QStringLiteral("Half-sync"), QStringLiteral("Full sync")};
    return texts.value(state);
}

class WidgetIndicators
{
public:
    // Holds references into the context, so the application and theme must outlive this object,
    // and dashboard() must not be null because it is dereferenced here.
    explicit WidgetIndicators(SmokeContext &context)
        : m_app(context.app), m_dashboard(*context.app.dashboard()), m_theme(context.theme),
          m_driver(widgetIndicatorHelpers())
    {
    }

    // Runs on success and on every early return, so overridden live values do not leak out of this
    // check.
    ~WidgetIndicators()
    {
        if (m_overridden)
            m_app.commsController()->liveData().clearValueOverrides();
    }

    bool run()
    {
        m_app.setWorkOffline(true);
        m_driver.settle();
        if (!generatedIndicatorsAreBlack())
            return false;
        // Set before the first step that can override a value, so a failure halfway through still
        // leads to the clean-up in the destructor.
        m_overridden = true;
        if (!setUpCheckPage() || !gaugeFaces() || !buttonActions())
            return false;
        // Each step relies on the one before: syncStates tests the preset applied last by
        // presetsThroughMenu, reopen expects the properties entered by authoring, and
        // invalidPreset uses the widget made by lamp.
        if (!presetsThroughMenu() || !syncStates() || !shiftTemplate() || !authoring() || !reopen()
            || !legacyColours() || !lamp() || !invalidPreset())
            return false;
        // The evidence folder is made when missing, so that a first run
        // keeps its picture.
        UiDriver::grabPng(qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR"), m_window, QStringLiteral("indicator-contrast"));
        std::fprintf(stderr, "widget indicators: native menu input, front-page/templates, raw expressions, bit-string "
                             "authoring, contrast, light states and persistence passed\n");
        return true;
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    // Compares parsed colours rather than strings, so "black" and "#000000" both match. Missing or
    // unreadable text gives an invalid colour, which does not equal black.
    static bool isBlack(const QVariant &text) { return QColor::fromString(text.toString()) == kBlack; }

    // Runs before the check page is added, so it sees only widgets that were already there. A
    // dashboard without text indicators passes.
    bool generatedIndicatorsAreBlack() const
    {
        const QVariantList widgets = m_dashboard.widgets();
        for (const QVariant &entry : widgets) {
            const QVariantMap widget = entry.toMap();
            if (widget.value(QStringLiteral("widgetType")).toInt() == kTextIndicator
                && !isBlack(widget.value(QStringLiteral("foregroundColor"))))
                return fail("generated text indicator does not default to black");
        }
        return true;
    }

    bool setUpCheckPage()
    {
        m_dashboard.addPage(QStringLiteral("Indicator checks"));
        m_id = m_dashboard.addWidget(QStringLiteral("TextIndicator"), QString());
        if (!isBlack(m_dashboard.widgetById(m_id).value(QStringLiteral("foregroundColor"))))
            return fail("new text indicator does not default to black");
        // The "stale" values are planted on purpose: presetsThroughMenu later expects
        // bitStringList to be empty, which shows that a preset replaces an old binding instead of
        // merging with it.
        if (!m_dashboard.applyWidgetProperties(m_id, {{QStringLiteral("x"), 40},
                                                      {QStringLiteral("y"), 40},
                                                      {QStringLiteral("width"), 450},
                                                      {QStringLiteral("height"), 75},
                                                      {QStringLiteral("bitStringList"), QStringLiteral("stale")},
                                                      {QStringLiteral("bitStringChannel"), QStringLiteral("stale")}}))
            return fail("text indicator properties were refused");
        // Taken after the geometry is applied, so that the position 40, 40 and size 450 by 75 can
        // be compared once a preset has been applied.
        m_before = m_dashboard.widgetById(m_id);
        m_driver.settle();
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        // The right window is the one whose scene contains the item of the new widget. Windows
        // that are not Qt Quick windows give null from the cast and are skipped.
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && m_driver.findItem(quick->contentItem(), QStringLiteral("dashboardWidget:") + m_id)) {
                m_window = quick;
                break;
            }
        }
        if (!m_window)
            return fail("dashboard window missing");
        // Back to the normal state first, so that the fixed size applies to a window that is
        // neither maximised nor full screen.
        m_window->showNormal();
        m_window->resize(1440, 900);
        m_driver.settle();
        return true;
    }

    QString faceName(const QString &id) const { return gaugeFaceColorOf(m_driver, m_window, id).name(); }

    // Expects the dark theme to be active on entry. The result is kept in a variable so that the
    // theme and both gauges are put back even when the comparison fails.
    bool gaugeFaces()
    {
        const QString plain = m_dashboard.addWidget(QStringLiteral("Gauge"), QString());
        const QString custom = m_dashboard.addWidget(QStringLiteral("Gauge"), QString());
        const bool applied =
            m_dashboard.applyWidgetProperties(custom, {{QStringLiteral("gaugeFaceColor"), QStringLiteral("#123456")}});
        m_driver.settle();
        const bool passed = applied ? compareFaces(plain, custom) : fail("custom gauge face was refused");
        m_theme.setThemeName(QStringLiteral("Dark"));
        m_dashboard.removeWidget(plain);
        m_dashboard.removeWidget(custom);
        m_driver.waitMs(kWaitMs);
        return passed;
    }

    // The plain gauge has to change with the theme, while the gauge with its own colour has to
    // keep it in both themes.
    bool compareFaces(const QString &plain, const QString &custom)
    {
        std::fprintf(stderr, "widget indicators: dark face plain=%s custom=%s\n", qPrintable(faceName(plain)),
                     qPrintable(faceName(custom)));
        if (gaugeFaceColorOf(m_driver, m_window, plain) != kDarkFace
            || gaugeFaceColorOf(m_driver, m_window, custom) != kCustomFace)
            return fail("dark gauge colors wrong");
        m_theme.setThemeName(QStringLiteral("Light"));
        m_driver.settle();
        std::fprintf(stderr, "widget indicators: light face plain=%s custom=%s\n", qPrintable(faceName(plain)),
                     qPrintable(faceName(custom)));
        const QColor lightFace = gaugeFaceColorOf(m_driver, m_window, plain);
        // An invalid colour also differs from the dark face, so without the validity test a face
        // that could not be read would pass as a theme change.
        if (!lightFace.isValid() || lightFace == kDarkFace)
            return fail("default gauge face did not follow the light theme");
        if (gaugeFaceColorOf(m_driver, m_window, custom) != kCustomFace)
            return fail("custom gauge face changed in light theme");
        return true;
    }

    bool buttonActions()
    {
        const int page = m_dashboard.activePageIndex();
        // The actions are judged by arriving at page - 1, so page 0 would leave nowhere to go.
        if (page < 1)
            return fail("action smoke needs a page to the left");
        const QString button = m_dashboard.addWidget(QStringLiteral("Button"), QString());
        if (!m_dashboard.applyWidgetProperties(button, {{QStringLiteral("x"), 600},
                                                        {QStringLiteral("y"), 40},
                                                        {QStringLiteral("clickAction"), QStringLiteral("previousDash?")},
                                                        {QStringLiteral("longClickAction"), QString()}}))
            return fail("button actions were refused");
        m_driver.settle();
        if (!holdDashboardButton(m_driver, m_window, button, kClickHoldMs) || m_dashboard.activePageIndex() != page - 1)
            return fail("button click action did not run");
        m_dashboard.setActivePageIndex(page);
        m_driver.settle();
        // Click and long press now carry different actions, so landing anywhere but page - 1 after
        // the long hold counts as the wrong action.
        if (!m_dashboard.applyWidgetProperties(button, {{QStringLiteral("clickAction"), QStringLiteral("nextDash?")},
                                                        {QStringLiteral("longClickAction"), QStringLiteral("previousDash?")}}))
            return fail("button actions were refused");
        m_driver.settle();
        if (!holdDashboardButton(m_driver, m_window, button, kLongHoldMs) || m_dashboard.activePageIndex() != page - 1)
            return fail("long press ran the wrong action");
        // The check page must be active again, since the following steps find and operate its
        // widgets in the scene.
        m_dashboard.setActivePageIndex(page);
        m_driver.settle();
        if (m_app.runDashAction(QStringLiteral("noSuchAction?")))
            return fail("unknown action was accepted");
        m_dashboard.removeWidget(button);
        m_driver.settle();
        return true;
    }

    // The index is a position in m_presets, so presetsThroughMenu must have filled that list
    // first.
    bool throughMenu(const QString &widgetId, int index)
    {
        const PresetMenuTarget target{m_window, widgetId, &m_dashboard, m_presets};
        return applyPresetThroughMenu(m_driver, target, index);
    }

    bool presetsThroughMenu()
    {
        // May be null here; authoring tests it before use.
        m_dialog = m_window->findChild<QObject *>(QStringLiteral("widgetPropertiesDialog"));
        m_presets = m_dashboard.predefinedIndicators();
        const vl::ini::IniFrontPage &frontPage = m_app.projectManager().definition->FrontPage;
        // Every front-page indicator and template must be offered exactly once in number: 12
        // indicators and 3 templates need 15 entries.
        if (m_presets.size() != qsizetype(frontPage.Indicators.size() + frontPage.IndicatorTemplates.size()))
            return fail("menu inventory lost indicators/templates");
        int lastFrontPage = -1;
        // There is no break, so for each of the three positions the last match wins. Inside the
        // loop the local map hides the preset() method.
        for (int i = 0; i < m_presets.size(); ++i) {
            const QVariantMap preset = m_presets.at(i).toMap();
            if (preset.value(QStringLiteral("onText")).toString().contains(QLatin1String("triggerSyncCodeList")))
                m_sync = i;
            if (preset.value(QStringLiteral("id")).toString().startsWith(QLatin1String("template:"))
                && preset.value(QStringLiteral("channel")).toString().contains(QLatin1String("tcu_isShifting")))
                m_shift = i;
            if (preset.value(QStringLiteral("source")).toString() == QLatin1String("Front Page"))
                lastFrontPage = i;
        }
        if (m_sync < 0 || m_shift < 0)
            return fail("simulator indicator fixtures missing");
        // The last front-page entry is tried first to prove that scrolling reaches it. The sync
        // preset follows and stays on the widget for syncStates.
        if (lastFrontPage < 0 || !throughMenu(m_id, lastFrontPage))
            return fail("last front-page indicator is not reachable by scrolling");
        if (!throughMenu(m_id, m_sync))
            return fail("front-page preset menu input failed");
        const QVariantMap after = m_dashboard.widgetById(m_id);
        if (!isBlack(after.value(QStringLiteral("foregroundColor"))))
            return fail("preset text does not default to black");
        if (after.value(QStringLiteral("onText")) != preset(m_sync).value(QStringLiteral("onText"))
            || !after.value(QStringLiteral("bitStringList")).toString().isEmpty())
            return fail("preset retained stale binding or lost raw expression");
        for (const char *key : {"x", "y", "width", "height"}) {
            if (m_before.value(QLatin1String(key)) != after.value(QLatin1String(key)))
                return fail("preset moved/resized widget");
        }
        return true;
    }

    // An index outside the list, such as -1, gives an empty map rather than an error.
    QVariantMap preset(int index) const { return m_presets.value(index).toMap(); }

    QColor presetColour(int index, bool on) const
    {
        return QColor::fromString(preset(index).value(on ? QStringLiteral("onColor") : QStringLiteral("offColor")).toString());
    }

    void syncShift(int sync, int shifting) { setSyncShiftOverride(m_app, m_driver, sync, shifting); }

    bool syncStates()
    {
        // States 1 and 2 both count as on. Ending with 0 also checks the way back from on to off.
        for (const int state : {0, 1, 2, 0}) {
            syncShift(state, 0);
            // The preset colour is passed through the theme first, since the drawn colour is
            // expected to be the themed one and not the raw value.
            const QColor expected = themedIndicatorColor(m_theme, presetColour(m_sync, state != 0), state != 0);
            if (!checkIndicatorState(m_driver, m_window, m_id, syncText(state), expected))
                return fail("preset string/color/contrast failed");
        }
        return true;
    }

    // Replaces the sync preset on the same widget, so syncStates has to be finished by now.
    bool shiftTemplate()
    {
        if (!throughMenu(m_id, m_shift))
            return fail("indicatorTemplate menu input failed");
        for (const int shifting : {0, 1, 0}) {
            syncShift(0, shifting);
            const QColor expected = themedIndicatorColor(m_theme, presetColour(m_shift, shifting != 0), shifting != 0);
            const QString text = shifting != 0 ? QStringLiteral("Shifting") : QStringLiteral("In Gear");
            if (!checkIndicatorState(m_driver, m_window, m_id, text, expected))
                return fail("template state text/color/contrast failed");
        }
        return true;
    }

    // Enters a binding through the properties dialog as a user would. Once a step fails, ok stays
    // false and the remaining input is skipped, ending in a single failure message.
    bool authoring()
    {
        bool ok = m_dialog && UiDriver::invokeNamed(m_dialog, "openFor", QVariant(m_id));
        if (ok) {
            QElapsedTimer timer;
            timer.start();
            ok = UiDriver::waitUntil(timer, [this] { return m_dialog->property("visible").toBool(); }, kStateMs);
        }
        // These values are repeated in authoredStates, where "Sync" becomes the prefix in "Sync:
        // Full sync" and black and white are the on and off colours.
        const std::pair<const char *, const char *> entries[] = {{"bitStringList", "triggerSyncCodeList"},
                                                                 {"bitStringChannel", "triggerSyncState"},
                                                                 {"onText", "Sync"},
                                                                 {"onColor", "#000000"},
                                                                 {"offColor", "#ffffff"}};
        for (const auto &[key, value] : entries) {
            ok = ok && enterWidgetProperty(m_driver, m_window, QLatin1String(key), QLatin1String(value));
        }
        QQuickItem *apply = ok ? m_driver.findItem(m_window->contentItem(), QStringLiteral("applyWidgetProperties")) : nullptr;
        if (!apply || !m_driver.clickItemAt(apply, Qt::LeftButton, 0.5, 0.5))
            return fail("bit-string form authoring failed");
        return authoredStates("edited explicit bit-string binding/contrast failed");
    }

    // Shared by authoring and reopen; the failure text tells which of them went wrong.
    bool authoredStates(const char *failure)
    {
        for (const int state : {0, 1, 2}) {
            syncShift(state, 0);
            const QColor colour = state != 0 ? kBlack : QColor(0xFF, 0xFF, 0xFF);
            const QColor expected = themedIndicatorColor(m_theme, colour, state != 0);
            if (!checkIndicatorState(m_driver, m_window, m_id, QStringLiteral("Sync: ") + syncText(state), expected))
                return fail(failure);
        }
        return true;
    }

    bool reopen()
    {
        // Copied before the project is closed, because the same path is needed to open it again.
        const QString path = m_app.projectManager().projectPath;
        m_app.saveProject();
        m_app.closeProject();
        if (!m_app.openProject(path))
            return fail("indicator save/reopen failed");
        m_app.setWorkOffline(true);
        if (!authoredStates("reopened indicator states failed"))
            return false;
        // Looks at the stored binding as well, since matching text on screen alone does not show
        // which channel was saved.
        if (m_dashboard.widgetById(m_id).value(QStringLiteral("bitStringChannel")).toString()
            != QLatin1String("triggerSyncState"))
            return fail("indicator binding did not survive reopen");
        return true;
    }

    // Sets white text on the same light grey for both states. The drawn text must turn black in
    // state 0 and in state 1, although the requested colour is white.
    bool legacyColours()
    {
        m_dashboard.applyWidgetProperties(m_id, {{QStringLiteral("foregroundColor"), QStringLiteral("#FFFFFF")},
                                                 {QStringLiteral("onColor"), QStringLiteral("#F2F2F2")},
                                                 {QStringLiteral("offColor"), QStringLiteral("#F2F2F2")}});
        for (const int state : {0, 1}) {
            syncShift(state, 0);
            // The colour follows at the next frame, which a busy machine delays.
            QElapsedTimer timer;
            timer.start();
            // Looks the item up again on each poll; an item not found counts as not black yet,
            // rather than as an immediate failure.
            const bool black = UiDriver::waitUntil(timer, [this] {
                const QQuickItem *text =
                    m_driver.findItem(m_window->contentItem(), QStringLiteral("widgetIndicatorText:") + m_id);
                return text && text->property("color").value<QColor>() == kBlack;
            }, kStateMs);
            if (!black)
                return fail("legacy white text remains unreadable on light grey");
        }
        return true;
    }

    bool lamp()
    {
        m_lamp = m_dashboard.addWidget(QStringLiteral("Indicator"), QString());
        // Placed below the text indicator, which covers y 40 to 115, so the two do not overlap.
        m_dashboard.applyWidgetProperties(m_lamp, {{QStringLiteral("x"), 40},
                                                   {QStringLiteral("y"), 160},
                                                   {QStringLiteral("width"), 450},
                                                   {QStringLiteral("height"), 75}});
        m_driver.settle();
        // The type is checked too, because applying a preset must leave a light as a light and not
        // turn it into a text indicator.
        if (!throughMenu(m_lamp, m_shift)
            || m_dashboard.widgetById(m_lamp).value(QStringLiteral("widgetType")).toInt() != kIndicator)
            return fail("light preset did not apply");
        for (const int shifting : {0, 1, 0}) {
            syncShift(0, shifting);
            const QQuickItem *light =
                m_driver.findItem(m_window->contentItem(), QStringLiteral("widgetIndicatorLight:") + m_lamp);
            // Unlike the text indicator, the light is compared with the raw preset colour, without
            // theme adjustment.
            if (!light || light->property("color").value<QColor>() != presetColour(m_shift, shifting != 0))
                return fail("preset light did not change colors");
        }
        return true;
    }

    // An unknown preset id must be refused and must also leave every property as it was, hence the
    // comparison of the whole map. Needs m_lamp from lamp().
    bool invalidPreset()
    {
        const QVariantMap snapshot = m_dashboard.widgetById(m_lamp);
        if (m_dashboard.applyPredefinedIndicator(m_lamp, QStringLiteral("missing"))
            || m_dashboard.widgetById(m_lamp) != snapshot)
            return fail("invalid preset altered widget");
        return true;
    }

    AppController &m_app;
    DashboardController &m_dashboard;
    ThemeController &m_theme;
    UiDriver m_driver;
    // Both objects belong to the user interface, not to this class; QPointer turns null if they
    // are destroyed.
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_dialog;
    QString m_id;
    QString m_lamp;
    QVariantMap m_before;
    QVariantList m_presets;
    // -1 means not found; presetsThroughMenu stops the run if either position is still negative.
    int m_sync = -1;
    int m_shift = -1;
    bool m_overridden = false;
};

} // namespace

bool widgetIndicatorsSmoke(SmokeContext &context)
{
    // The temporary object is destroyed at the end of this statement, so the overrides are cleared
    // before the caller gets the result.
    return WidgetIndicators(context).run();
}
