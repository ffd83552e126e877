/*
 * Drives a live dashboard to show that a counter-clockwise gauge and bar draw mirrored. One object
 * runs the steps in order, and they share widget ids and the window: the reversed gauge made first
 * gives the id that later finds the window, and the bar and a plain gauge join only after the
 * layout reload. Values are then written straight into the visual items, and the geometry on
 * screen is compared with worked numbers. The first failed step reports its reason and ends the
 * run.
 */
#include "selftest/widgets/WidgetReversedSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>

namespace {

const QString kChannel = QStringLiteral("TPSdot");
constexpr double kLiveValue = 25;

// 20 ms slices with 5 ms sleeps, settling for 100 ms, lines with the
// scenario's prefix.
HelperSet reversedHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 100;
    set.failurePrefix = "widget reversed: ";
    return set;
}

// Both gauges share this geometry so that only direction can make their needles differ. The sweep
// is 330 - 30 = 300 degrees, and the expected needle angles further down depend on it. With x at
// 40 and 980, the gauges cover 40..460 and 1400 at the far right, leaving room for the bar at
// 520..920.
QVariantMap gaugeGeometry(int x)
{
    return {{QStringLiteral("x"), x},
            {QStringLiteral("y"), 40},
            {QStringLiteral("width"), 420},
            {QStringLiteral("height"), 420},
            {QStringLiteral("gaugeStartAngle"), 30},
            {QStringLiteral("gaugeEndAngle"), 330}};
}

class WidgetReversed
{
public:
    explicit WidgetReversed(SmokeContext &context)
        : m_app(context.app), m_dashboard(*context.app.dashboard()), m_driver(reversedHelpers())
    {
    }

    // The || chain stops at the first false, so its order is a dependency order: each step may
    // rely on ids, items or the window set by the ones before it.
    bool run()
    {
        m_app.setWorkOffline(true);
        m_driver.settle();
        if (!presetSwapsLimits() || !flagSurvivesReload() || !addComparisons() || !findWindow() || !setLiveValues()
            || !needlesMirrored() || !barFillsFromRight())
            return false;
        // The picture is taken before the next preset replaces the mirrored look.
        UiDriver::grabPng(evidenceFolder(), m_window, QStringLiteral("reversed-gauge"));
        // Applied to the widget that already carries the flag, so this checks that an ordinary
        // preset clears it, not merely that it never sets it.
        if (!m_dashboard.applyPredefinedGauge(m_reversedId, QStringLiteral("rpmGauge"))
            || m_dashboard.widgetById(m_reversedId).value(QStringLiteral("counterClockwise")).toBool())
            return fail(QStringLiteral("normal preset kept the counter-clockwise flag"));
        std::fprintf(stderr,
                     "widget reversed: ini min > max swap, flag persistence, mirrored needle and bar fill passed\n");
        return true;
    }

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    static QString evidenceFolder()
    {
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!folder.isEmpty())
            QDir().mkpath(folder);
        return folder;
    }

    // An empty id means failure that has already been reported, so callers just return false
    // without a second message.
    QString addFixture(const QString &type, const QVariantMap &properties)
    {
        const QString id = m_dashboard.addWidget(type, kChannel);
        if (id.isEmpty() || !m_dashboard.applyWidgetProperties(id, properties)) {
            fail(QStringLiteral("%1 fixture was refused").arg(type));
            return {};
        }
        return id;
    }

    // Gives null until findWindow() has set the window, and again if that window is destroyed, so
    // callers test the result.
    QQuickItem *find(const QString &name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    bool presetSwapsLimits()
    {
        m_dashboard.addPage(QStringLiteral("Reversed gauges"));
        m_reversedId = addFixture(QStringLiteral("Gauge"), gaugeGeometry(40));
        if (m_reversedId.isEmpty())
            return false;
        if (!m_dashboard.applyPredefinedGauge(m_reversedId, QStringLiteral("reversedGauge")))
            return fail(QStringLiteral("reversed preset did not apply"));
        const QVariantMap gauge = m_dashboard.widgetById(m_reversedId);
        // The limits must come out ascending, 0 to 100, with the direction held solely in the
        // flag.
        if (gauge.value(QStringLiteral("min")).toDouble() != 0 || gauge.value(QStringLiteral("max")).toDouble() != 100
            || !gauge.value(QStringLiteral("counterClockwise")).toBool())
            return fail(QStringLiteral("min > max was not swapped and flagged"));
        return true;
    }

    // Reading the flag back after loadProject() shows it is part of the stored layout and not just
    // of the widget in memory. The widget must keep its id across the reload, as later steps look
    // it up by the same one.
    bool flagSurvivesReload()
    {
        m_dashboard.loadProject();
        m_driver.settle();
        if (!m_dashboard.widgetById(m_reversedId).value(QStringLiteral("counterClockwise")).toBool())
            return fail(QStringLiteral("counter-clockwise flag did not survive the layout reload"));
        return true;
    }

    bool addComparisons()
    {
        // The bar receives the flag directly with limits already ascending, so it tests drawing
        // independently of the preset's swap.
        m_barId = addFixture(QStringLiteral("Bar"), {{QStringLiteral("x"), 520},
                                                      {QStringLiteral("y"), 200},
                                                      {QStringLiteral("width"), 400},
                                                      {QStringLiteral("height"), 60},
                                                      {QStringLiteral("barDirection"), 0},
                                                      {QStringLiteral("min"), 0},
                                                      {QStringLiteral("max"), 100},
                                                      {QStringLiteral("counterClockwise"), true}});
        if (m_barId.isEmpty())
            return false;
        QVariantMap plain = gaugeGeometry(980);
        plain.insert(QStringLiteral("min"), 0);
        plain.insert(QStringLiteral("max"), 100);
        m_plainId = addFixture(QStringLiteral("Gauge"), plain);
        if (m_plainId.isEmpty())
            return false;
        m_driver.settle();
        return true;
    }

    bool findWindow()
    {
        // The window is recognised by containing the reversed gauge's item, so other top-level
        // windows are passed over.
        const QString name = QStringLiteral("dashboardWidget:") + m_reversedId;
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && m_driver.findItem(quick->contentItem(), name)) {
                m_window = quick;
                break;
            }
        }
        if (!m_window)
            return fail(QStringLiteral("dashboard missing"));
        m_window->showNormal();
        m_window->resize(1600, 1000);
        m_driver.settle();
        return true;
    }

    bool setLiveValues()
    {
        for (const QString &id : {m_reversedId, m_barId, m_plainId}) {
            QQuickItem *item = find(QStringLiteral("dashboardWidget:") + id);
            if (!item)
                return fail(QStringLiteral("widget item missing"));
            item->setProperty("liveValue", kLiveValue);
        }
        m_driver.waitMs(400);
        return true;
    }

    bool needlesMirrored()
    {
        QQuickItem *reversed = find(QStringLiteral("gaugeNativeNeedle:") + m_reversedId);
        QQuickItem *plain = find(QStringLiteral("gaugeNativeNeedle:") + m_plainId);
        if (!reversed || !plain)
            return fail(QStringLiteral("native needles missing"));
        const double reversedAngle = reversed->rotation();
        const double plainAngle = plain->rotation();
        // Value 25 on 0..100 is a quarter of the 300 degree sweep, 75 degrees. Plain: 30 + 75 =
        // 105; reversed: 330 - 75 = 255. The item rotations expected are 90 more, 195 and 345,
        // within half a degree.
        if (std::abs(reversedAngle - 345) > 0.5 || std::abs(plainAngle - 195) > 0.5) {
            std::fprintf(stderr, "widget reversed: needle %g (want 345), plain %g (want 195)\n", reversedAngle,
                         plainAngle);
            return fail(QStringLiteral("needle angle wrong"));
        }
        return true;
    }

    bool barFillsFromRight()
    {
        QQuickItem *fill = find(QStringLiteral("barFill:") + m_barId);
        QQuickItem *track = find(QStringLiteral("barTrack:") + m_barId);
        // Two conditions, each within one unit: the fill is a quarter of the track, and its right
        // edge meets the track's right edge. On a track 400 wide that means width 100 at x 300; a
        // fill from the left would end at 100 and fail.
        if (!fill || !track || std::abs(fill->width() - 0.25 * track->width()) > 1
            || std::abs(fill->x() + fill->width() - track->width()) > 1)
            return fail(QStringLiteral("counter-clockwise bar did not fill from the right"));
        return true;
    }

    AppController &m_app;
    DashboardController &m_dashboard;
    UiDriver m_driver;
    // A QPointer becomes null when the window is destroyed, which find() relies on.
    QPointer<QQuickWindow> m_window;
    QString m_reversedId;
    QString m_barId;
    QString m_plainId;
};

} // namespace

bool widgetReversedSmoke(SmokeContext &context)
{
    WidgetReversed scenario(context);
    return scenario.run();
}
