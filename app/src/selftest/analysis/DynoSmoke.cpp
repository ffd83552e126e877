/*
 * Drives the dyno feature end to end against known answers. It synthesises constant-power pulls
 * for the controller's own vehicle, writes them to a temporary log, and checks that the analysis
 * gives those powers back. A further pull is then fed in as live samples, and the view is worked
 * with synthetic mouse input. The phases run in a fixed order and share one controller, so later
 * phases work on the pulls the earlier ones loaded, and most checks put back the setting they
 * changed. The first failing check prints its reason and ends the scenario. Screenshots and the
 * analysis of supplied logs depend on environment variables.
 */
#include "selftest/analysis/DynoSmoke.h"

#include "appcontroller/AppController.h"
#include "dyno/DynoController.h"
#include "dyno/RunPower.h"
#include "mlg/MlgWriter.h"
#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

using vl::dyno::VehicleParameters;

// The synthetic pulls start at 2000 rpm and stop before the first sample above 6800, with samples
// 0.03 s apart.
constexpr double kStartRpm = 2000;
constexpr double kRedlineRpm = 6800;
constexpr double kSampleStep = 0.03;
constexpr qint64 kLoadBoundMs = 10000;

// Lookups match visible items, so a control that exists but is hidden counts as missing. Fields
// not set here keep the defaults of HelperSet.
HelperSet dynoHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.findVisibleOnly = true;
    set.failurePrefix = "dyno: ";
    return set;
}

// Six significant digits for failure messages, for example 179.98765 becomes 179.988.
QString general(double value)
{
    return QString::number(value, 'g', 6);
}

// The tolerance is relative and exclusive: within(x, 180, 0.03) accepts values between 174.6 and
// 185.4. The expected value must not be zero. A NaN compares false and so counts as outside.
bool within(double value, double expected, double tolerance)
{
    return std::abs(value / expected - 1) < tolerance;
}

// An index outside the list gives an empty map, whose values read as 0, false or an empty string.
// A missing run therefore fails the power checks instead of indexing past the end.
QVariantMap runAt(const DynoController &dyno, int index)
{
    const QVariantList runs = dyno.runs();
    return index >= 0 && index < runs.size() ? runs.at(index).toMap() : QVariantMap();
}

// Holds the state the phases hand on: the vehicle used for synthesis, the log path, and the page
// and window found by dynoView. The application must have a dyno controller, because the
// constructor dereferences it.
class Dyno
{
public:
    explicit Dyno(AppController &app) : m_app(app), m_dyno(*app.dyno()), m_driver(dynoHelpers()) {}

    // The scenario prints nothing when it passes. What its phases left
    // behind is measured here, after each phase and apart from its own
    // checks, and recorded for the test that judges the run: a phase that
    // did nothing leaves another record.
    bool run()
    {
        // The order matters: settings fills m_car, syntheticLog builds the file from it, and
        // pullAnalysis loads that file.
        if (!settings() || !syntheticLog() || !pullAnalysis())
            return false;
        smokeRecord(QStringLiteral("%1 pulls found in the synthetic log").arg(m_dyno.runs().size()));
        if (!livePulls())
            return false;
        smokeRecord(QStringLiteral("%1 pulls after the live pull").arg(m_dyno.runs().size()));
        if (!dynoView())
            return false;
        smokeRecord(m_window ? QStringLiteral("view shown at %1\u00d7%2").arg(m_window->width()).arg(m_window->height())
                             : QStringLiteral("view not shown"));
        if (!evidence() || !finish())
            return false;
        smokeRecord(QStringLiteral("%1 pulls left at the end").arg(m_dyno.runs().size()));
        return true;
    }

private:
    // Returns false so that a check can print its reason and leave in one statement.
    bool fail(const QString &message) const
    {
        m_driver.reportFailure(message);
        return false;
    }

    QVariantMap runMap(int index) const { return runAt(m_dyno, index); }

    // ---- settings, synthetic log and pull analysis ---------------------------

    bool settings()
    {
        // The synthetic pulls come from mass and acceleration alone, so correction and drag are
        // switched off before powers are compared. Gear 0 leaves the gear to be found from vehicle
        // speed, which pullAnalysis checks.
        m_dyno.resetSettings();
        if (!m_dyno.setSetting(QStringLiteral("sae"), false) || !m_dyno.setSetting(QStringLiteral("includeDrag"), false)
            || !m_dyno.setSetting(QStringLiteral("gear"), 0))
            return fail(QStringLiteral("settings refused"));
        // Here success means refusal: setSetting has to return false for a zero tire diameter and
        // for a drivetrain loss of 80.
        if (m_dyno.setSetting(QStringLiteral("tireDiameterIn"), 0)
            || m_dyno.setSetting(QStringLiteral("drivetrainLossPct"), 80))
            return fail(QStringLiteral("out-of-range setting accepted"));
        // Taken after the settings are in place, so synthesis and analysis use the same vehicle.
        // Gear 3 is set in this copy alone; the controller stays at 0 and has to work out the 3
        // itself.
        m_car = m_dyno.vehicleParameters();
        m_car.gear = 3;
        return true;
    }

    // Writes the samples as a three-channel log in the temporary folder. Exceptions from the
    // writer become an ordinary failure here, so they do not leave the scenario.
    bool syntheticLog()
    {
        if (!m_folder.isValid())
            return fail(QStringLiteral("writing the log failed: no temporary folder"));
        m_logPath = m_folder.filePath(QStringLiteral("dyno-smoke.mlg"));
        try {
            vl::mlg::MlgField rpm;
            rpm.dataType = 2;
            rpm.name = QStringLiteral("RPM");
            rpm.units = QStringLiteral("rpm");
            vl::mlg::MlgField tps;
            tps.dataType = 2;
            tps.name = QStringLiteral("TPS");
            tps.units = QStringLiteral("%");
            // Pairs with the factor 10 applied when records are appended: full throttle is stored
            // as 1000 and reads back as 1000 * 0.1 = 100, the value graphChannels expects.
            tps.scale = 0.1f;
            vl::mlg::MlgField speed;
            speed.dataType = 7;
            speed.name = QStringLiteral("Vehicle Speed");
            speed.units = QStringLiteral("kph");
            vl::mlg::MlgWriter writer({rpm, tps, speed}, 2);
            writer.writeHeader(0, QString());
            const QList<DynoSample> samples = dynoSmokeSamples(m_car);
            // The values of a record follow the order in which the fields were given to the
            // writer: rpm, throttle, speed.
            for (const DynoSample &sample : samples)
                writer.appendRecord(dynoSmokeStamp(sample.time), {sample.rpm, sample.throttle * 10, sample.speedKph});
            writer.save(m_logPath);
        } catch (const std::exception &error) {
            return fail(QStringLiteral("writing the log failed: ") + QString::fromLocal8Bit(error.what()));
        }
        return true;
    }

    // Loads the log in the background and checks what was found. The closed-throttle stretch
    // between the two pulls has to split them, and they must come in log order, 180 hp before 220
    // hp. The checks called at the end reuse these two runs.
    bool pullAnalysis()
    {
        m_dyno.clearRuns();
        m_dyno.openLog(m_logPath);
        QElapsedTimer timer;
        timer.start();
        // The load is polled through waitMs because events have to be processed while it runs; the
        // time bound turns a stuck load into a failure.
        while (m_dyno.busy()) {
            if (timer.elapsed() >= kLoadBoundMs)
                return fail(QStringLiteral("log load did not finish"));
            m_driver.waitMs(20);
        }
        const QVariantList runs = m_dyno.runs();
        if (runs.size() != 2)
            return fail(QStringLiteral("expected 2 pulls, got %1: %2").arg(runs.size()).arg(m_dyno.status()));
        if (runMap(0).value(QStringLiteral("gear")).toInt() != 3
            || !runMap(0).value(QStringLiteral("gearDetected")).toBool())
            return fail(QStringLiteral("gear was not found from vehicle speed"));
        const double peakA = runMap(0).value(QStringLiteral("peakPower")).toDouble();
        const double peakB = runMap(1).value(QStringLiteral("peakPower")).toDouble();
        if (!within(peakA, 180, 0.03) || !within(peakB, 220, 0.03))
            return fail(QStringLiteral("peaks %1 and %2 hp, expected 180 and 220").arg(general(peakA), general(peakB)));
        return runRange() && factorsAndUnits() && graphChannels();
    }

    // Limits the second pull to 3000 to 4000 rpm and checks that both the peak and the curve
    // points respect it. Afterwards the full range is restored, since the following checks expect
    // the 220 hp peak again.
    bool runRange()
    {
        m_dyno.setRunRange(1, 3000.0, 4000.0);
        QVariantMap pull = runMap(1);
        const double peakRpm = pull.value(QStringLiteral("peakPowerRpm")).toDouble();
        if (peakRpm < 3000 || peakRpm > 4000 || pull.value(QStringLiteral("rangeLo")).toDouble() != 3000
            || pull.value(QStringLiteral("rangeHi")).toDouble() != 4000)
            return fail(QStringLiteral("run RPM range did not limit the peaks"));
        const QVariantList points = pull.value(QStringLiteral("points")).toList();
        for (const QVariant &point : points) {
            const double rpm = point.toMap().value(QStringLiteral("rpm")).toDouble();
            if (rpm < 3000 || rpm > 4000)
                return fail(QStringLiteral("run RPM range did not limit the curve"));
        }
        // A range of 0 to 0 means no limit: the reported range must then equal the pull's own
        // lowest and highest rpm.
        m_dyno.setRunRange(1, 0, 0);
        pull = runMap(1);
        if (pull.value(QStringLiteral("rangeLo")) != pull.value(QStringLiteral("rpmMin"))
            || pull.value(QStringLiteral("rangeHi")) != pull.value(QStringLiteral("rpmMax")))
            return fail(QStringLiteral("clearing the RPM range did not restore the pull"));
        return true;
    }

    bool factorsAndUnits()
    {
        // The run is hidden before the dyno type changes, to show that a reanalysis keeps per-run
        // visibility. The expected peak is the 220 hp pull times 1.09, which is 239.8.
        m_dyno.setRunVisible(0, false);
        m_dyno.setSetting(QStringLiteral("dynoType"), QStringLiteral("Dynojet"));
        if (runMap(0).value(QStringLiteral("visible")).toBool()
            || !within(runMap(1).value(QStringLiteral("peakPower")).toDouble(), 239.8, 0.03))
            return fail(QStringLiteral("dyno factor or visibility lost on reanalysis"));
        m_dyno.setRunVisible(0, true);
        m_dyno.setSetting(QStringLiteral("dynoType"), QStringLiteral("None"));
        // In metric mode the same pull reads 220 * 0.7457 = 164.054 kW.
        m_dyno.setSetting(QStringLiteral("metric"), true);
        if (m_dyno.powerUnit() != QLatin1String("kW")
            || !within(runMap(1).value(QStringLiteral("peakPower")).toDouble(), 164.054, 0.03))
            return fail(QStringLiteral("metric power wrong"));
        // The setting is read back in centimetres although its key stays the same: 26 in * 2.54 =
        // 66.04.
        if (std::abs(m_dyno.settings().value(QStringLiteral("tireDiameterIn")).toDouble() - 66.04) > 1e-9)
            return fail(QStringLiteral("metric tire diameter wrong"));
        // Back to horsepower, which the live pull's expected 200 relies on.
        m_dyno.setSetting(QStringLiteral("metric"), false);
        return true;
    }

    bool graphChannels()
    {
        m_dyno.setSetting(QStringLiteral("graphChannelA"), QStringLiteral("TPS"));
        m_dyno.setSetting(QStringLiteral("graphChannelB"), QStringLiteral("Vehicle Speed"));
        if (!m_dyno.channels().contains(QStringLiteral("Vehicle Speed")))
            return fail(QStringLiteral("log channels missing from the second graph list"));
        // The sixth point lies inside the full-throttle pull, so channel A must read about 100 and
        // channel B a positive speed. With fewer than six points the empty map reads as 0 and the
        // check fails.
        const QVariantList points = runMap(0).value(QStringLiteral("points")).toList();
        const QVariantMap sixth = points.size() > 5 ? points.at(5).toMap() : QVariantMap();
        if (std::abs(sixth.value(QStringLiteral("a")).toDouble() - 100) > 0.5
            || !(sixth.value(QStringLiteral("b")).toDouble() > 0))
            return fail(QStringLiteral("second graph channel values missing"));
        return true;
    }

    // ---- live pulls ------------------------------------------------------------

    bool livePulls()
    {
        m_dyno.setConnected(true);
        if (!m_dyno.liveCaptureActive())
            return fail(QStringLiteral("live was not armed on connect: ") + m_dyno.status());
        // The count before the pull is also the index of the run that the pull should append.
        const qsizetype before = m_dyno.runs().size();
        const auto sample = [this](double rpm, double throttle, double time) {
            m_dyno.liveSample(dynoLiveSample(rpm, throttle), time);
        };
        const QList<DynoSample> pull = syntheticPull(m_car, 200.0, 5000.0);
        for (const DynoSample &point : pull)
            sample(point.rpm, 100.0, point.time);
        // Closing the throttle is what ends the pull. The count is read straight afterwards with
        // no wait, so the controller has to add the run within this call.
        sample(6700.0, 0.0, 5100.0);
        if (m_dyno.runs().size() != before + 1)
            return fail(QStringLiteral("live pull was not added: ") + m_dyno.status());
        if (!within(runMap(int(before)).value(QStringLiteral("peakPower")).toDouble(), 200, 0.03))
            return fail(QStringLiteral("live pull power wrong"));
        // Switched off while still connected, so disarming can be put down to the setting and not
        // to a lost connection. The setting is then turned on again before disconnecting.
        m_dyno.setSetting(QStringLiteral("liveCapture"), false);
        if (m_dyno.liveCaptureActive())
            return fail(QStringLiteral("live stayed armed after switching it off"));
        m_dyno.setSetting(QStringLiteral("liveCapture"), true);
        m_dyno.setConnected(false);
        return true;
    }

    // ---- the dyno view -----------------------------------------------------------

    void sendMouseAt(const QPointF &scene, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type,
                     qint64 stamp) const
    {
        m_driver.sendMouse(m_window, scene, held, button, type, stamp);
        m_driver.waitMs(30);
    }

    // The release is stamped 20 ms after the press in event time, independent of the real 30 ms
    // wait between them.
    void clickAt(const QPointF &scene, Qt::MouseButton button, qint64 stamp) const
    {
        m_driver.sendMouse(m_window, scene, button, button, QEvent::MouseButtonPress, stamp);
        m_driver.waitMs(30);
        m_driver.sendMouse(m_window, scene, Qt::NoButton, button, QEvent::MouseButtonRelease, stamp + 20);
        m_driver.waitMs(60);
    }

    // Finds the page and fixes the window size before any mouse work, because the later positions
    // are fractions of item sizes. The 300 ms wait gives the layout time to follow the resize.
    bool dynoView()
    {
        m_app.showView(QStringLiteral("dyno"));
        m_driver.waitMs(100);
        m_page = m_driver.findItemInWindows(QStringLiteral("dynoView"));
        if (m_page)
            m_window = m_page->window();
        if (!m_page)
            return fail(QStringLiteral("view missing"));
        m_window->resize(1440, 900);
        m_driver.waitMs(300);
        // Confirms the controls are present before they are used; rangeDrag and selection look up
        // the slider and the graph again and work on them directly.
        for (const char *name : {"dynoGraph", "dynoRuns", "dynoOpenLog", "dynoLive", "dynoSettingsButton", "dynoRun:0",
                                 "dynoRange:0"}) {
            if (!m_driver.findItem(m_page, QLatin1String(name)))
                return fail(QStringLiteral("%1 missing").arg(QLatin1String(name)));
        }
        return rangeDrag() && selection() && scaling();
    }

    // Drags the lower handle of the first run's range slider a third of the way to the right. The
    // lower limit must rise by more than 100 rpm while the upper one stays exactly at the pull's
    // maximum, which shows that the right handle moved.
    bool rangeDrag()
    {
        QQuickItem *slider = m_driver.findItem(m_page, QStringLiteral("dynoRange:0"));
        const QVariantMap before = runMap(0);
        const double left = slider->property("leftPadding").toDouble();
        const double available = slider->property("availableWidth").toDouble();
        const double middle = slider->height() * 0.5;
        const QPointF start = slider->mapToScene(QPointF(left + 6, middle));
        const QPointF end = slider->mapToScene(QPointF(left + 6 + available / 3, middle));
        sendMouseAt(start, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, 5000);
        // The drag is split into five moves stamped 5020 to 5100, so the slider sees gradual
        // movement between the press at 5000 and the release at 5200.
        for (int k = 1; k <= 5; ++k)
            sendMouseAt(start + k * (end - start) / 5, Qt::LeftButton, Qt::LeftButton, QEvent::MouseMove, 5000 + 20 * k);
        sendMouseAt(end, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, 5200);
        m_driver.waitMs(200);
        const QVariantMap after = runMap(0);
        const double lo = after.value(QStringLiteral("rangeLo")).toDouble();
        const double hi = after.value(QStringLiteral("rangeHi")).toDouble();
        if (!(lo > before.value(QStringLiteral("rpmMin")).toDouble() + 100)
            || hi != before.value(QStringLiteral("rpmMax")).toDouble())
            return fail(QStringLiteral("dragging the RPM slider did not set the range (%1 to %2)")
                            .arg(general(lo), general(hi)));
        // Removes the limit again, so the graph shows the whole first pull for the selection
        // check.
        m_dyno.setRunRange(0, 0, 0);
        m_driver.waitMs(100);
        return true;
    }

    // A left click on the graph selects an rpm on the page, and a right click clears it. A
    // negative selectedRpm stands for no selection.
    bool selection()
    {
        QQuickItem *graph = m_driver.findItem(m_page, QStringLiteral("dynoGraph"));
        const QPointF point = graph->mapToScene(QPointF(graph->width() * 0.6, graph->height() * 0.5));
        clickAt(point, Qt::LeftButton, 6000);
        const double selected = m_page->property("selectedRpm").toDouble();
        if (selected < 2000 || selected > 7000)
            return fail(QStringLiteral("click did not select an rpm (%1)").arg(general(selected)));
        // The channel graph is compared when a visible one is found; its absence is not a failure.
        if (QQuickItem *channels = m_driver.findItem(m_page, QStringLiteral("dynoChannelGraph"))) {
            if (channels->property("selectedRpm").toDouble() != selected)
                return fail(QStringLiteral("selection not shared with the channel graph"));
        }
        clickAt(point, Qt::RightButton, 6100);
        if (!(m_page->property("selectedRpm").toDouble() < 0))
            return fail(QStringLiteral("right click did not clear the selection"));
        if (!m_driver.findItem(m_page, QStringLiteral("dynoSmoothing"))
            || m_dyno.settings().value(QStringLiteral("smoothing")).toInt() != 5)
            return fail(QStringLiteral("smoothing slider missing or not 5 by default"));
        // Puts back the selection the right click removed, so it is present when evidence grabs
        // the page.
        m_page->setProperty("selectedRpm", selected);
        return true;
    }

    bool scaling()
    {
        QQuickItem *graph = m_driver.findItem(m_page, QStringLiteral("dynoGraph"));
        if (!graph)
            return fail(QStringLiteral("dynoGraph missing"));
        // The setting and the graph property are opposites: freeScale true must give shareScale
        // false. Both directions are checked, and scaling ends up shared.
        m_dyno.setSetting(QStringLiteral("freeScale"), true);
        m_driver.waitMs(100);
        if (graph->property("shareScale").toBool())
            return fail(QStringLiteral("separate scaling did not reach the graph"));
        m_dyno.setSetting(QStringLiteral("freeScale"), false);
        m_driver.waitMs(100);
        if (!graph->property("shareScale").toBool())
            return fail(QStringLiteral("shared scaling did not come back"));
        return true;
    }

    // ---- evidence ------------------------------------------------------------------

    void save(const QString &folder, const char *name) const
    {
        m_window->grabWindow().save(QDir(folder).filePath(QLatin1String(name)));
    }

    bool evidence()
    {
        // Without an evidence folder the whole phase passes at once, including the analysis of
        // supplied logs.
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (folder.isEmpty())
            return true;
        QDir().mkpath(folder);
        if (!m_window->grabWindow().save(QDir(folder).filePath(QStringLiteral("dyno.png"))))
            return fail(QStringLiteral("screenshot failed"));
        // The settings window is looked up in the object tree, because findItem walks visual items
        // and gives only those.
        QObject *dialog = m_page->findChild<QObject *>(QStringLiteral("dynoSettings"));
        if (!dialog)
            return fail(QStringLiteral("settings window missing"));
        UiDriver::invokeNamed(dialog, "open");
        m_driver.waitMs(300);
        save(folder, "dyno-settings-car.png");
        dialog->setProperty("settingsTab", 1);
        m_driver.waitMs(300);
        save(folder, "dyno-correction.png");
        UiDriver::invokeNamed(dialog, "close");
        m_driver.waitMs(200);
        return analyseTesterLogs(folder);
    }

    // Analyses the logs listed in VL_DYNO_LOG, separated by semicolons, starting from default
    // settings and no runs. A log that cannot be opened ends the scenario with the controller's
    // own message.
    bool analyseTesterLogs(const QString &folder)
    {
        const QString logs = qEnvironmentVariable("VL_DYNO_LOG");
        if (logs.isEmpty())
            return true;
        m_dyno.resetSettings();
        m_dyno.clearRuns();
        m_dyno.setSetting(QStringLiteral("graphChannelA"), QStringLiteral("AFR"));
        m_dyno.setSetting(QStringLiteral("graphChannelB"), QStringLiteral("MAP"));
        // An unset variable or invalid JSON gives an empty object and changes nothing. The entries
        // are applied after the two channel defaults above, so they can replace them.
        const QJsonObject settings = QJsonDocument::fromJson(qgetenv("VL_DYNO_SETTINGS")).object();
        for (const QString &key : settings.keys()) {
            if (!m_dyno.setSetting(key, settings.value(key).toVariant()))
                return fail(QStringLiteral("VL_DYNO_SETTINGS: ") + key + QStringLiteral(" refused"));
        }
        const QStringList paths = logs.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &path : paths) {
            QString error;
            if (!m_dyno.openLogSync(path, &error))
                return fail(error);
        }
        m_driver.waitMs(300);
        QStringList names;
        const QVariantList runs = m_dyno.runs();
        for (const QVariant &run : runs)
            names << run.toMap().value(QStringLiteral("name")).toString();
        // Duplicate names are detected by size: three names of which two match shrink to two
        // entries, which differs from the count taken before.
        const qsizetype all = names.size();
        names.removeDuplicates();
        if (names.size() != all)
            return fail(QStringLiteral("two runs share a name: ") + names.join(QStringLiteral(", ")));
        save(folder, "dyno-log.png");
        return true;
    }

    // Resets the controller for whatever runs next. This is reached once the earlier phases have
    // passed; run records the number of pulls left afterwards.
    bool finish()
    {
        m_dyno.resetSettings();
        m_dyno.clearRuns();
        return true;
    }

    AppController &m_app;
    DynoController &m_dyno;
    UiDriver m_driver;
    VehicleParameters m_car;
    // Deleted together with the scenario object, so the log file exists for as long as the phases
    // may read it.
    QTemporaryDir m_folder;
    QString m_logPath;
    // Guarded pointers that become null if the view or its window is destroyed; run checks the
    // window before recording its size.
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_page;
};

} // namespace

// Constant power adds kinetic energy evenly, so v squared grows linearly: v² = 2 * P * 550 * t / m
// + v0², with v in ft/s, P in hp and m in slugs. The power must be positive, since the loop ends
// only when the speed has carried the rpm past the redline.
QList<DynoSample> syntheticPull(const VehicleParameters &p, double powerHp, double startTime)
{
    const double rpmPerMph = vl::dyno::gearRpmPerMph(p, p.gear);
    // 60 mph is 88 ft/s, hence the factors here and their inverse in the loop.
    const double vStart = ((kStartRpm / rpmPerMph) * 88) / 60;
    const double slugs = (p.weightLb + p.occupantLb) / 32.17;
    QList<DynoSample> samples;
    // With a ratio of zero, below zero or NaN the rpm would never pass the redline and the loop
    // would not end. The start speed computed above is unused in that case.
    if (!(rpmPerMph > 0))
        return samples;
    for (double t = 0;; t += kSampleStep) {
        const double vSquared = (((powerHp + powerHp) * 550) * t) / slugs + vStart * vStart;
        const double mph = (std::sqrt(vSquared) * 60) / 88;
        const double rpm = rpmPerMph * mph;
        if (rpm > kRedlineRpm)
            break;
        // The rpm is rounded to whole numbers, while the speed comes from the unrounded value and
        // is converted from mph to km/h.
        samples.append({t + startTime, std::round(rpm), 100.0, mph * 1.609344});
    }
    return samples;
}

// Joins a 180 hp pull, a coast with closed throttle and a 220 hp pull into one continuous time
// line. An unusable gear ratio gives an empty list.
QList<DynoSample> dynoSmokeSamples(const VehicleParameters &p)
{
    QList<DynoSample> samples = syntheticPull(p, 180.0, 1.0);
    if (samples.isEmpty())
        return samples;
    const double endOfPull = samples.constLast().time;
    // The rpm falls from 6680 to 3200 over 30 samples, or 0.9 s, with the speed held at its last
    // value. The second pull starts 1.0 s after the first ended, so time keeps increasing with a
    // gap of 0.1 s.
    for (int i = 1; i <= 30; ++i)
        samples.append({endOfPull + i * kSampleStep, kRedlineRpm - 120.0 * i, 0.0, samples.constLast().speedKph});
    samples.append(syntheticPull(p, 220.0, endOfPull + 1.0));
    return samples;
}

// Counts hundred-thousandths of a second and keeps the low 16 bits, so the stamp wraps every
// 0.65536 s: 1.0 s gives 100000 - 65536 = 34464. The largest gap between samples is about 0.1 s,
// or 10000 counts, well below one wrap, so elapsed time can be recovered from differences.
quint16 dynoSmokeStamp(double time)
{
    return quint16(qint64(std::round(time * 100000)) & 0xFFFF);
}

// Gives the same reading under the plain channel name and under the name with the Value suffix, so
// a lookup by either finds it.
QHash<QString, double> dynoLiveSample(double rpm, double throttle)
{
    return {{QStringLiteral("RPM"), rpm},
            {QStringLiteral("RPMValue"), rpm},
            {QStringLiteral("TPS"), throttle},
            {QStringLiteral("TPSValue"), throttle}};
}

// The scenario object lives for this call alone, so its temporary folder is gone when the result
// is returned.
bool dynoSmoke(SmokeContext &context)
{
    Dyno scenario(context.app);
    return scenario.run();
}
