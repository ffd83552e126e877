/*
 * Opens the standard tuning screens one after another as pop-outs while the application works
 * offline, and checks that each shows its controls. Edits go in through the application controller
 * or through clicks, and their effect is read back from the project's tune, not from the call that
 * made them. The stages share that one tune and run in a fixed order, and the first failure prints
 * a line and ends the run. A stage that succeeds closes its window before the next one opens.
 */
#include "selftest/dialogs/StdTargetsSmoke.h"

#include "appcontroller/AppController.h"
#include "dialogs/DialogController.h"
#include "project/ProjectManager.h"
#include "selftest/DialogToolkit.h"

#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace {

constexpr int kStepMs = 160;
// Longer than the normal step, used around the real-time display before its picture is taken and
// its tiles are looked up.
constexpr int kRealtimeMs = 400;
constexpr double kClosedCount = 12;
constexpr double kFullCount = 200;
constexpr double kEqualCount = 50;
// Absolute tolerance for the whole-engine required fuel figure when only the squirt count changes.
constexpr double kDriftLimit = 0.15;
constexpr double kCalculatorTarget = 7.6;
constexpr double kCalculatorLimit = 0.2;
constexpr double kTriggerStep = 5;
constexpr double kFixedAngle = 10;

QString shortest(double value)
{
    // Prints the fewest digits that still read back as the same double, so two different values
    // never look equal in a failure line.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The first item of a standard screen as the dialog engine builds it.
QVariantMap firstItem(AppController &app, const QString &screen)
{
    // Each lookup falls back to an empty value, so a screen without items gives an empty map.
    // Callers then see 0 or an empty list and not an invalid access.
    return app.dialogs()->buildDialog(screen).value(QStringLiteral("items")).toList().value(0).toMap();
}

// Holds the toolkit that finds, clicks and prints, and the application whose tune is checked.
class StdTargets
{
public:
    explicit StdTargets(AppController &app) : m_tools(app, "std targets: "), m_app(app) {}

    bool run()
    {
        // Must come before the first stage, which expects the calibration's Save button to be
        // disabled while offline.
        m_app.setWorkOffline(true);
        m_tools.driver().waitMs(kStepMs);
        m_app.setUsePopoutsOnly(true);
        if (!throttleCalibration() || !injection() || !constants() || !triggerWizard() || !realtime())
            return false;
        m_tools.line(QStringLiteral("PASS TPS calibration, injection, constants and page 2, trigger wizard on "
                                    "TrigAng, real-time display"));
        return true;
    }

private:
    // Returns false so that a check can print its reason and leave its stage in one statement.
    bool fail(const QString &reason) const
    {
        m_tools.line(reason);
        return false;
    }

    double tune(const char *field) { return m_app.projectManager().value(QLatin1String(field), 0); }

    bool has(QQuickWindow *window, const char *name) const
    {
        return m_tools.find(window, QLatin1String(name)) != nullptr;
    }

    void wait(int ms) { m_tools.driver().waitMs(ms); }

    // Evidence (when asked for), then the window goes.
    void finish(QQuickWindow *window, const char *evidence)
    {
        // An empty name means that no picture is wanted, as for the second constants page.
        if (*evidence)
            m_tools.grabTypesEvidence(window, QLatin1String(evidence));
        window->close();
        wait(kStepMs);
    }

    bool throttleCalibration()
    {
        QQuickWindow *window = m_tools.openTuningPopout(QStringLiteral("std_tpscal"));
        if (!window || !has(window, "stdTpsCal"))
            return fail(QStringLiteral("TPS calibration missing"));
        const QQuickItem *save = m_tools.find(window, QStringLiteral("stdTpsSave"));
        // The offline rule is checked on the button alone. The controller call below is made
        // directly and is expected to write the tune even though Save is disabled.
        if (!save || save->isEnabled())
            return fail(QStringLiteral("TPS calibration editable while offline"));
        // Taken from the screen's own data, so the call uses the same ADC limit as the dialog.
        const double maxAdc = firstItem(m_app, QStringLiteral("std_tpscal")).value(QStringLiteral("maxAdc")).toDouble();
        const QString error = m_app.setStdTpsCalibration(kClosedCount, kFullCount, maxAdc);
        // An empty string means the calibration was accepted. The tune is compared as well, so an
        // accepted call that wrote nothing still fails.
        if (!error.isEmpty() || tune("tpsMin") != kClosedCount || tune("tpsMax") != kFullCount)
            return fail(QStringLiteral("TPS calibration did not write tpsMin and tpsMax"));
        // Here the meaning is reversed: 50 and 50 leave no span between closed and full, so an
        // empty answer is the failure.
        if (m_app.setStdTpsCalibration(kEqualCount, kEqualCount, maxAdc).isEmpty())
            return fail(QStringLiteral("equal TPS counts accepted"));
        wait(kStepMs);
        finish(window, "std-tpscal");
        return true;
    }

    double engineReqFuel() { return m_app.stdInjectionState(QString()).value(QStringLiteral("engineReqFuel")).toDouble(); }

    bool injection()
    {
        QQuickWindow *window = m_tools.openTuningPopout(QStringLiteral("std_injection"));
        if (!window || !has(window, "stdReqFuel") || !has(window, "stdSquirts"))
            return fail(QStringLiteral("injection screen missing"));
        vl::project::ProjectManager &project = m_app.projectManager();
        // Gives the stage known inputs, written as one edit group. The divider starts at 2 so that
        // the later change to 4 is visible.
        project.beginEditGroup();
        project.setValue(QStringLiteral("nCylinders"), 0, 4);
        project.setValue(QStringLiteral("nInjectors"), 0, 4);
        project.setValue(QStringLiteral("divider"), 0, 2);
        project.setValue(QStringLiteral("reqFuel"), 0, 10);
        project.endEditGroup();
        wait(kStepMs);

        const QVariantMap before = m_app.stdInjectionState(QString());
        // Read back from the screen's state and not assumed to be 4, because the checks below are
        // worked out from this count. It must be at least 1.
        const int cylinders = before.value(QStringLiteral("nCylinders")).toInt();
        if (cylinders < 1)
            return fail(QStringLiteral("no cylinder count"));
        // One squirt must make the divider equal to the cylinder count: with 4 cylinders it goes
        // from 2 to 4.
        if (!m_app.setStdSquirts(QString(), 1, false).isEmpty() || tune("divider") != cylinders)
            return fail(QStringLiteral("one squirt did not set divider to the cylinder count"));
        const double figureBefore = before.value(QStringLiteral("engineReqFuel")).toDouble();
        const double figureAfter = engineReqFuel();
        // Changing the squirts must leave the whole-engine figure where it was. A figure of 10
        // could move to 10.1, but not to 10.2.
        if (std::abs(figureAfter - figureBefore) > kDriftLimit)
            return fail(QStringLiteral("whole-engine required fuel moved from %1 to %2")
                            .arg(shortest(figureBefore), shortest(figureAfter)));
        if (cylinders != 1) {
            // Looks for a count that must be refused. With 4 cylinders it tries 5, and 4 % 5 is 4,
            // so acceptance is a failure. From 8 cylinders on it tries 7, which does divide 14,
            // and in that case either answer passes. One cylinder is left out of this check.
            const int squirts = cylinders < 8 ? cylinders + 1 : 7;
            const bool divides = cylinders % squirts == 0;
            if (m_app.setStdSquirts(QString(), squirts, false).isEmpty() && !divides)
                return fail(QStringLiteral("a squirt count that does not divide the cylinders was accepted"));
        }
        const QVariantMap input{{QStringLiteral("displacement"), 2000.0}, {QStringLiteral("cc"), true},
                                {QStringLiteral("cylinders"), cylinders},  {QStringLiteral("flow"), 440.0},
                                {QStringLiteral("ccPerMin"), true},        {QStringLiteral("afr"), 14.7}};
        if (const QString error = m_app.applyStdCalculator(QString(), input, false); !error.isEmpty())
            return fail(QStringLiteral("required fuel calculator: ") + error);
        // For 2000 cc, 4 cylinders, 440 cc/min and an air-fuel ratio of 14.7, the figure must be
        // about 7.6 ms, so 7.5 passes and 7.9 fails.
        if (const double figure = engineReqFuel(); std::abs(figure - kCalculatorTarget) > kCalculatorLimit)
            return fail(QStringLiteral("calculator gave %1 ms").arg(shortest(figure)));
        wait(kStepMs);
        finish(window, "std-injection");
        return true;
    }

    bool constants()
    {
        QQuickWindow *window = m_tools.openTuningPopout(QStringLiteral("std_constants"));
        if (!window || !has(window, "stdReqFuel"))
            return fail(QStringLiteral("constants screen missing"));
        finish(window, "std-constants");
        window = m_tools.openTuningPopout(QStringLiteral("std_constants#2"));
        // A window that did not open is treated like a missing message, so both end in the same
        // failure line.
        const QQuickItem *missing = window ? m_tools.find(window, QStringLiteral("stdMissing")) : nullptr;
        if (!missing || !missing->property("text").toString().contains(QLatin1String("reqFuel2")))
            return fail(QStringLiteral("page 2 did not name its missing fields"));
        finish(window, "");
        return true;
    }

    // Clicks a control the wizard always shows; a missing one fails with a
    // line instead of an empty click.
    bool click(QQuickWindow *window, const char *name)
    {
        if (!m_tools.clickButton(window, QLatin1String(name)))
            return false;
        wait(kStepMs);
        return true;
    }

    bool triggerWizard()
    {
        QQuickWindow *window = m_tools.openTuningPopout(QStringLiteral("std_trigwiz"));
        if (!window || !has(window, "stdTrigWiz") || !has(window, "stdTrigWizAdvance"))
            return fail(QStringLiteral("trigger wizard missing"));
        // Steps are measured from whatever angle the tune holds. Starting at 50, for example, plus
        // must give 55 and minus must bring back exactly 50.
        const double start = tune("TrigAng");
        if (!click(window, "stdTrigWizPlus"))
            return false;
        if (const double now = tune("TrigAng"); now != start + kTriggerStep)
            return fail(QStringLiteral("+5 moved TrigAng from %1 to %2").arg(shortest(start), shortest(now)));
        if (!click(window, "stdTrigWizMinus"))
            return false;
        if (tune("TrigAng") != start)
            return fail(QStringLiteral("-5 did not undo +5"));
        // The same item is kept across the click, because its label is read again after locking.
        const QQuickItem *lock = m_tools.find(window, QStringLiteral("stdTrigWizLock"));
        if (!has(window, "stdTrigWizFixedAmount") || !lock)
            return fail(QStringLiteral("lock timing controls missing"));
        // Sets the angle before the lock is switched on, and a refused write ends the stage.
        if (!m_app.setTuneFieldValue(QStringLiteral("FixAng"), kFixedAngle))
            return fail(QStringLiteral("fixed angle not written"));
        if (!click(window, "stdTrigWizLock"))
            return false;
        // Checks both sides of the lock: the flag in the tune, and the button, which must now
        // offer the opposite action.
        if (tune("fixAngEnable") != 1 || lock->property("text").toString() != QLatin1String("Unlock timing"))
            return fail(QStringLiteral("lock timing did not set fixAngEnable"));
        m_tools.grabTypesEvidence(window, QStringLiteral("std-trigwiz-locked"));
        // The same button works as a toggle, so the second click must bring the flag back to 0.
        if (!click(window, "stdTrigWizLock"))
            return false;
        if (tune("fixAngEnable") != 0)
            return fail(QStringLiteral("unlock did not clear fixAngEnable"));
        finish(window, "std-trigwiz");
        return true;
    }

    bool realtime()
    {
        // Checks the dialog data before any window opens, so an empty summary is reported as such
        // and not as a missing item.
        if (firstItem(m_app, QStringLiteral("std_realtime")).value(QStringLiteral("summary")).toList().isEmpty())
            return fail(QStringLiteral("real-time summary empty"));
        QQuickWindow *window = m_tools.openTuningPopout(QStringLiteral("std_realtime"));
        if (!window || !has(window, "stdRealtime"))
            return fail(QStringLiteral("real-time display missing"));
        wait(kRealtimeMs);
        m_tools.grabTypesEvidence(window, QStringLiteral("std-realtime"));
        if (!m_tools.clickButton(window, QStringLiteral("stdRealtimeTab:1")))
            return false;
        wait(kRealtimeMs);
        // Looked up after the switch to the other tab and a further wait. The part after the colon
        // names the channel.
        if (!has(window, "stdRealtimeChannel:rpm"))
            return fail(QStringLiteral("rpm tile missing"));
        finish(window, "std-realtime-all");
        return true;
    }

    // Declared first and therefore initialised before m_app, which is why the constructor passes
    // its own parameter to the toolkit.
    DialogToolkit m_tools;
    AppController &m_app;
};

} // namespace

bool stdTargetsSmoke(SmokeContext &context)
{
    return StdTargets(context.app).run();
}
