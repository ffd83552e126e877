/*
 * Assigns every pin of the generated pinout report and then opens the report embedded and as a
 * pop-out, checking opening time, live updates, tune edits and scrolling in both. Two
 * DialogSnapshot objects, created once before the passes, refresh from the same dialog controller
 * and must report a change exactly when the tree differs. Controls exist only for rows near the
 * visible part, so the checks count constructed controls and look items up again after every step
 * that may rebuild rows. Each pass leaves the main relay pin assigned, which the next one
 * requires.
 */
#include "selftest/dialogs/PinoutReportSmoke.h"

#include "appcontroller/AppController.h"
#include "dialogs/DialogController.h"
#include "dialogs/DialogSnapshot.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QString kReport = QStringLiteral("generatedPinout");
// The pin the checks near the top of the report follow; it must be within the rows built on
// opening.
const QString kMainRelay = QStringLiteral("mainRelayPin");
const QString kComboPrefix = QStringLiteral("dialogCombo:");
constexpr int kWaitMs = 200;
constexpr int kSnapshotRefreshes = 20;
constexpr qint64 kOpenLimitMs = 1000;
// Upper bound for constructed rows and for constructed drop-downs. A report with more pins than
// this can pass only if rows out of view are left unbuilt.
constexpr int kMaxRows = 79;
constexpr int kFeedMs = 20;
constexpr int kHeartbeatMs = 10;
constexpr int kFeedWindowMs = 1200;
// In a window of 1200 ms, a 20 ms feed fires about 60 times and a 10 ms heartbeat about 120 times.
// The floors of 35 and 50 leave room for a slow machine but still catch an event loop that is
// blocked for much of the time.
constexpr int kMinUpdates = 35;
constexpr int kMinHeartbeats = 50;
constexpr qint64 kMaxGapMs = 250;

// Runs a local event loop for ms, ended by a precise timer, so that timers,
// bindings and rendering queued meanwhile all run.
void waitInEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every item of the subtree (the item itself included), visible or not,
// whose objectName starts with "dialogCombo:".
int countDialogCombos(const QQuickItem *item)
{
    if (!item)
        return 0;
    // Invisible items count as well, because the aim is to find controls that were built, whether
    // or not they can be seen.
    int count = item->objectName().startsWith(kComboPrefix) ? 1 : 0;
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children)
        count += countDialogCombos(child);
    return count;
}

// The field name of the last read-only pin of a report tree in depth-first
// order, or empty.
QString lastReportPin(const QVariantMap &node)
{
    // The node's own pin is only the starting value: a pin found in a later child replaces it. For
    // a node without a pin whose children hold A, then a panel with B, the result is B.
    QString result = node.value(QStringLiteral("readOnlyBits")).toBool()
                         ? node.value(QStringLiteral("fieldName")).toString()
                         : QString();
    const QVariantList items = node.value(QStringLiteral("items")).toList();
    for (const QVariant &item : items) {
        const QString deeper = lastReportPin(item.toMap());
        if (!deeper.isEmpty())
            result = deeper;
    }
    return result;
}

} // namespace

HelperSet pinoutReportHelpers()
{
    HelperSet set;
    set.settleMs = kWaitMs;
    set.findVisibleOnly = true;
    set.failurePrefix = "pinout report: FAIL ";
    return set;
}

namespace {

class PinoutReport
{
public:
    explicit PinoutReport(AppController &app) : m_app(app), m_driver(pinoutReportHelpers()) {}

    bool run()
    {
        const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
        if (!definition || !definition->Dialogs.find(kReport))
            return fail(QStringLiteral("no \"%1\" dialog in the definition").arg(kReport));
        collectPins(*definition);
        // Unassigned pins are hidden from the report, so each gets option 1 first; this gives the
        // report its full length for the timing and scrolling checks.
        for (const QString &pin : std::as_const(m_pins)) {
            if (!m_app.setTuneFieldValue(pin, 1.0))
                return fail(QStringLiteral("pin %1 could not be assigned").arg(pin));
        }
        QElapsedTimer timer;
        timer.start();
        // Built after the assignments, so that the model contains every pin. It is kept because
        // scrolling takes the name of the last pin from it.
        m_model = m_app.dialogs()->buildDialog(kReport);
        std::fprintf(stderr, "pinout report: %lld pins, model %lld ms\n", static_cast<long long>(m_pins.size()),
                     static_cast<long long>(timer.elapsed()));
        std::fflush(stderr);
        if (m_model.isEmpty())
            return fail(QStringLiteral("empty report model"));
        if (!snapshotsNotifyOnce())
            return false;
        // Embedded first, then pop-out, with the same snapshots and tune carried over.
        for (const bool popout : {false, true}) {
            if (!pass(popout))
                return false;
        }
        // Refreshing with an unknown name must clear the snapshot; otherwise a view would go on
        // showing the dialog it displayed before.
        m_a->refresh(m_app.dialogs(), QStringLiteral("missing-report"), false);
        if (!m_a->node().isEmpty())
            return fail(QStringLiteral("unknown dialog retained previous tree"));
        std::fprintf(stderr, "pinout report: open, live refresh, pin labels, edit visibility, scroll, close/reopen PASS\n");
        return true;
    }

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    // The distinct pins shown by the read-only items of every dialog whose
    // name starts with the report's name.
    void collectPins(const vl::ini::IniFile &definition)
    {
        // The prefix match also takes in the panels the report is made of, and the set keeps a pin
        // shown in several of them from being counted twice.
        for (const auto &[name, dialog] : definition.Dialogs) {
            if (!name.startsWith(kReport))
                continue;
            for (const vl::ini::IniDialogItem &item : dialog.Items) {
                if (item.Type == QLatin1String("DisplayOnlyField") && !item.FieldName.isEmpty())
                    m_pins.insert(item.FieldName);
            }
        }
    }

    void refreshBoth()
    {
        m_a->refresh(m_app.dialogs(), kReport, false);
        m_b->refresh(m_app.dialogs(), kReport, false);
    }

    // Creates both snapshots and refreshes them 20 times with nothing changed in between. Only the
    // first refresh, from empty to the report, may notify; the other 19 meet an equal tree. A
    // notification for an equal tree would make views rebuild their rows for nothing.
    bool snapshotsNotifyOnce()
    {
        m_a = std::make_unique<DialogSnapshot>();
        m_b = std::make_unique<DialogSnapshot>();
        QObject::connect(m_a.get(), &DialogSnapshot::nodeChanged, [this] { ++m_notificationsA; });
        QObject::connect(m_b.get(), &DialogSnapshot::nodeChanged, [this] { ++m_notificationsB; });
        for (int i = 0; i < kSnapshotRefreshes; ++i)
            refreshBoth();
        if (m_notificationsA != 1 || m_notificationsB != 1)
            return fail(QStringLiteral("unchanged tree notified views"));
        return true;
    }

    // The last visible Qt Quick window that hosts the report in this pass.
    QQuickWindow *reportWindow(bool popout) const
    {
        QQuickWindow *found = nullptr;
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible())
                continue;
            // A pop-out is recognised by its object name, which carries the dialog's name, and the
            // embedded report by the window that contains the text-view host.
            if (popout ? quick->objectName() == QStringLiteral("tuningPopout:") + kReport
                       : m_driver.findItem(quick->contentItem(), QStringLiteral("textViewHost")) != nullptr)
                found = quick;
        }
        return found;
    }

    QQuickItem *combo(const QString &pin) const
    {
        // Null covers a closed window, a hidden pin and a row that is not built at the moment, so
        // callers must know which of these they expect.
        return m_window ? m_driver.findItem(m_window->contentItem(), kComboPrefix + pin) : nullptr;
    }

    QString displayValue(const QString &pin) const
    {
        return m_app.tuneFieldInfo(pin, false).value(QStringLiteral("displayValue")).toString();
    }

    void evidence(const QString &stem) const
    {
        UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), m_window, stem);
    }

    // Runs all window checks for one display mode. The order matters: opening is timed and counted
    // before anything scrolls or edits, firstPin stores the combo that liveFeed compares, and
    // close comes last because it takes the window away.
    bool pass(bool popout)
    {
        const QString mode = popout ? QStringLiteral("popout") : QStringLiteral("embedded");
        m_app.setUsePopoutsOnly(popout);
        // Lets the mode switch finish first, so that its cost is not counted as opening time.
        waitInEventLoop(kWaitMs);
        QElapsedTimer stopwatch;
        stopwatch.start();
        std::fprintf(stderr, "pinout report: opening %s\n", qPrintable(mode));
        std::fflush(stderr);
        m_app.navigate(kReport);
        std::fprintf(stderr, "pinout report: navigation returned in %lld ms\n",
                     static_cast<long long>(stopwatch.elapsed()));
        waitInEventLoop(kWaitMs);
        // The figure includes the fixed wait of 200 ms, so navigation and building have about 800
        // ms left of the one-second limit. An event loop that is still busy when the wait should
        // end makes the figure grow.
        const qint64 opened = stopwatch.elapsed();
        std::fprintf(stderr, "pinout report: opened in %lld ms\n", static_cast<long long>(opened));
        std::fflush(stderr);
        m_window = reportWindow(popout);
        if (!m_window)
            return fail(QStringLiteral("report window missing"));
        const int dropdowns = countDialogCombos(m_window->contentItem());
        std::fprintf(stderr, "pinout report: %d constructed dropdowns for %lld pins\n", dropdowns,
                     static_cast<long long>(m_pins.size()));
        QQuickItem *view = m_driver.findItem(m_window->contentItem(), QStringLiteral("dialogRegion:") + kReport);
        if (!view)
            return fail(QStringLiteral("report viewport missing"));
        const int rows = view->property("constructedRows").toInt();
        std::fprintf(stderr, "pinout report: %d rows constructed during opening\n", rows);
        // The limits are tested after all figures have been printed, so a failing run still shows
        // the time, rows and drop-downs together.
        if (opened > kOpenLimitMs)
            return fail(QStringLiteral("report took more than one second to open"));
        if (rows > kMaxRows)
            return fail(QStringLiteral("opening constructed offscreen rows"));
        if (dropdowns > kMaxRows)
            return fail(QStringLiteral("offscreen report controls were eagerly constructed"));
        return firstPin() && liveFeed() && tuneEdits() && scrolling(mode) && close(popout);
    }

    bool firstPin()
    {
        m_combo = combo(kMainRelay);
        // A report row offers just its assigned pin, which keeps the combo's list to one entry,
        // and it is disabled because the report only displays.
        if (!m_combo || m_combo->property("count").toInt() != 1 || m_combo->isEnabled())
            return fail(QStringLiteral("report dropdown must contain only the assigned pin and remain read-only"));
        // The short list must belong to the report alone: the field description used by editable
        // dialogs still has to offer the other pins.
        if (m_app.tuneFieldInfo(kMainRelay, false).value(QStringLiteral("options")).toList().size() <= 1)
            return fail(QStringLiteral("editable pin catalog was restricted"));
        if (m_combo->property("currentText").toString() != displayValue(kMainRelay))
            return fail(QStringLiteral("pin label differs from selected pin"));
        return true;
    }

    // Emits live-data changes at a steady rate while a heartbeat measures how long the event loop
    // stays blocked. Both timers run on the interface thread, so slow handling of an update delays
    // the heartbeat and shows up as a gap.
    bool liveFeed()
    {
        int updates = 0;
        int heartbeats = 0;
        qint64 last = 0;
        qint64 maxGap = 0;
        QElapsedTimer stopwatch;
        QTimer heartbeat;
        QTimer feed;
        heartbeat.setTimerType(Qt::PreciseTimer);
        feed.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = stopwatch.elapsed();
            // The gap runs from the previous beat, or from the start for the first one. Beats at
            // 10, 20 and 180 ms give a largest gap of 160 ms, which is within the limit of 250.
            maxGap = std::max(maxGap, now - last);
            last = now;
            ++heartbeats;
        });
        QObject::connect(&feed, &QTimer::timeout, [&] {
            ++updates;
            emit m_app.liveDataChanged();
        });
        stopwatch.start();
        heartbeat.start(kHeartbeatMs);
        feed.start(kFeedMs);
        // The lambdas refer to local variables, so both timers are stopped and destroyed before
        // this method returns.
        waitInEventLoop(kFeedWindowMs);
        heartbeat.stop();
        feed.stop();
        std::fprintf(stderr, "pinout report: 50 Hz live feed: %d updates, %d heartbeats, max UI gap %lld ms\n", updates,
                     heartbeats, static_cast<long long>(maxGap));
        if (updates < kMinUpdates || heartbeats < kMinHeartbeats || maxGap > kMaxGapMs)
            return fail(QStringLiteral("UI starved during telemetry"));
        // The guarded pointer from firstPin must be alive and still be the item found by name.
        // Live data changes no assignment, so a different item would mean that rows are rebuilt on
        // every update.
        if (!m_combo || combo(kMainRelay) != m_combo.data())
            return fail(QStringLiteral("unchanged rows recreated on telemetry"));
        return true;
    }

    // Moves the pin from option 1 to 2, clears it and assigns it again, checking the label, the
    // hiding and the return of the row.
    bool tuneEdits()
    {
        m_app.setTuneFieldValue(kMainRelay, 2.0);
        waitInEventLoop(kWaitMs);
        // Looked up again, since a changed value may replace the row, unlike the live updates
        // before.
        m_combo = combo(kMainRelay);
        if (!m_combo || m_combo->property("count").toInt() != 1
            || m_combo->property("currentText").toString() != displayValue(kMainRelay))
            return fail(QStringLiteral("pin value did not update after tune edit"));
        m_app.setTuneFieldValue(kMainRelay, 0.0);
        waitInEventLoop(kWaitMs);
        if (combo(kMainRelay))
            return fail(QStringLiteral("unassigned pin stayed visible"));
        // Each snapshot notifies exactly once for the change, counted from
        // here: the counts carry over from the first pass into the second.
        const int beforeA = m_notificationsA;
        const int beforeB = m_notificationsB;
        // The two edits since the last refresh reach the snapshots as one difference, so one
        // notification each is right. Both must see it: a change flag shared between them would be
        // used up by the first and leave the second out of date.
        refreshBoth();
        if (!DialogSnapshot::sameValue(m_a->node(), m_b->node()) || m_notificationsA != beforeA + 1
            || m_notificationsB != beforeB + 1)
            return fail(QStringLiteral("independent snapshots missed tune visibility change"));
        m_app.setTuneFieldValue(kMainRelay, 1.0);
        waitInEventLoop(kWaitMs);
        // Brings the snapshots back to the tree with the pin shown, so that hiding it in the
        // second pass is a difference again.
        refreshBoth();
        if (!combo(kMainRelay))
            return fail(QStringLiteral("reassigned pin did not reappear"));
        return true;
    }

    bool scrolling(const QString &mode)
    {
        // A fixed size, small enough that the report has to scroll, and the same for both modes so
        // that their evidence images can be compared.
        m_window->resize(1280, 720);
        waitInEventLoop(kWaitMs);
        QQuickItem *view = m_driver.findItem(m_window->contentItem(), QStringLiteral("dialogRegion:") + kReport);
        if (!view || view->property("contentHeight").toDouble() <= view->height())
            return fail(QStringLiteral("large report cannot scroll"));
        evidence(QStringLiteral("pinout-") + mode);
        // The view's count covers the data rows, built or not, so it must reach the number of pins
        // even though few rows have controls.
        if (view->property("count").toInt() < m_pins.size())
            return fail(QStringLiteral("virtual report lost data rows"));
        UiDriver::invokeNamed(view, "positionViewAtEnd");
        waitInEventLoop(kWaitMs);
        if (view->property("contentY").toDouble() <= 0)
            return fail(QStringLiteral("scrolling did not move"));
        // The name comes from the model built at the start, which lists the pins in tree order;
        // the set of pins has no order and could not tell which is last.
        const QString lastPin = lastReportPin(m_model);
        const QQuickItem *last = lastPin.isEmpty() ? nullptr : combo(lastPin);
        if (!last || last->property("count").toInt() != 1)
            return fail(QStringLiteral("last pin missing after scrolling to end"));
        // Checked at the end of the report, where controls left over from the top would add to
        // those now in view and exceed the limit.
        if (countDialogCombos(m_window->contentItem()) > kMaxRows)
            return fail(QStringLiteral("scrolling retained offscreen controls"));
        // Edits a pin whose row was built by scrolling, to show that such rows follow the tune
        // like those built on opening.
        m_app.setTuneFieldValue(lastPin, 2.0);
        waitInEventLoop(kWaitMs);
        last = combo(lastPin);
        if (!last || last->property("currentText").toString() != displayValue(lastPin))
            return fail(QStringLiteral("last pin did not refresh"));
        evidence(QStringLiteral("pinout-") + mode + QStringLiteral("-bottom"));
        UiDriver::invokeNamed(view, "positionViewAtBeginning");
        waitInEventLoop(kWaitMs);
        // The first row was dropped or reused on the way down and has to be built again for its
        // old pin.
        if (!combo(kMainRelay))
            return fail(QStringLiteral("first pin missing on return to top"));
        return true;
    }

    bool close(bool popout)
    {
        // A pop-out is a window of its own and is closed; the embedded report shares the main
        // window, so only the text view is cleared. The wait lets pending deletions finish before
        // the next pass searches for windows.
        if (popout)
            m_window->close();
        else
            m_app.clearTextView();
        waitInEventLoop(kWaitMs);
        return true;
    }

    AppController &m_app;
    UiDriver m_driver;
    // Filled once by collectPins; its size is the least number of data rows the view must report.
    QSet<QString> m_pins;
    QVariantMap m_model;
    std::unique_ptr<DialogSnapshot> m_a;
    std::unique_ptr<DialogSnapshot> m_b;
    int m_notificationsA = 0;
    int m_notificationsB = 0;
    // Guarded, because closing a pop-out or rebuilding a row may delete these objects while the
    // scenario still holds the pointer; they then read as null instead of dangling.
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_combo;
};

} // namespace

bool pinoutReportSmoke(SmokeContext &context)
{
    return PinoutReport(context.app).run();
}
