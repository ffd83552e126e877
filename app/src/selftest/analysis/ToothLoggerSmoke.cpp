/*
 * Runs the trigger logger through a fixed sequence of steps, from outside through the view's
 * buttons and from inside through the controller, and stops at the first check that fails. Live
 * steps use the application's own controller on the Mock link; bounded history and built-in
 * loggers use throwaway controllers fed with frames built at the end of the code. The steps share
 * state and depend on their order: the view found early serves the later clicks, the frame count
 * kept after the first stop is compared again after style changes and a file reload, and the
 * temporary folder lives across three file steps. The csv step comes last because it replaces the
 * application logger's definition.
 */
#include "selftest/analysis/ToothLoggerSmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "selftest/UiDriver.h"
#include "toothlog/SyntheticStreams.h"
#include "toothlogger/ToothLoggerController.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Default time limit for waitFor; the connection step passes its own bound instead.
constexpr qint64 kLoggerBoundMs = 10000;
constexpr qint64 kCaptureFileLimit = 64 * 1024 * 1024;
// Indexed by style number. Entry 0 is a filler, since style 0 is the composite view and has no
// interval bars; style 1 must show 104 bars, style 4 must show 11.
constexpr int kIntervalCounts[] = {0, 104, 2, 5, 11};
// Also indexed by style. Entries 0 and 1 are not compared: style 1 contains a long gap, so its
// largest interval is tested against kGapThresholdUs instead of its mean.
constexpr double kExpectedMeans[] = {0, 0, 20000.0, 10000.0, 5000.0};
constexpr double kGapThresholdUs = 1111.0;

HelperSet toothHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.pressHoldMs = 10;
    set.afterClickMs = 100;
    set.releaseStampOffset = 20;
    set.stamps = MouseStamps::ClickCounter;
    // The checks rely on this: a hidden item counts as not found, which is how viewControls sees
    // that a channel was switched off and how csvLogger sees that the interval graph is gone.
    set.findVisibleOnly = true;
    set.failurePrefix = "tooth logger: ";
    return set;
}

// Writes the high byte first, as the MS3 frames below need: 1111 is 0x0457 and becomes 04 57. Bits
// above the low 16 are dropped.
void appendBigEndian16(QByteArray &bytes, int value)
{
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
}

// Joins the style labels in list order, so that one string comparison checks the number, the names
// and the order of the styles, and a failure can print what was found.
QString modeLabels(const ToothLoggerController &logger)
{
    QStringList labels;
    const QVariantList modes = logger.modes();
    for (const QVariant &mode : modes)
        labels << mode.toMap().value(QStringLiteral("label")).toString();
    return labels.join(QStringLiteral(", "));
}

// The read error is not passed on; callers notice a failed read because the text then lacks the
// expected "#Firmware: " start.
QString readText(const QString &path)
{
    const vl::FileReadResult file = vl::readFileLimited(path, kCaptureFileLimit);
    return QString::fromUtf8(file.bytes);
}

class ToothLogger
{
public:
    // Works on the application's own logger by reference, so whatever a step leaves behind (style,
    // history, definition) is what the next step starts from.
    explicit ToothLogger(AppController &app)
        : m_app(app), m_logger(*app.toothLogger()), m_driver(toothHelpers()),
          m_fixture(vl::toothlog::synthesizeCompositeLog(0))
    {
    }

    bool run()
    {
        if (m_logger.modes().size() != 5)
            return fail("simulator INI logger styles missing");
        // Short-circuit evaluation keeps the order and ends the run at the first failing step,
        // which has already printed its reason. Moving a step can break later ones: m_view,
        // m_countAfterStop and m_files are set by one step and read by others.
        if (!boundedHistory() || !offlineStart() || !connect() || !viewAndControls() || !liveCapture()
            || !intervalStyles() || !perStyleHistory() || !compositeFile() || !toothFile() || !captureToFile()
            || !builtInLoggers() || !clearRestartDisconnect() || !csvLogger())
            return false;
        std::fprintf(stderr, "tooth logger: PASS five INI styles, eight composite channels, interval bars, per-style "
                             "history, live capture and controls, TS capture files, csv logger\n");
        return true;
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    // Polls the condition in 20 ms slices until it holds or the bound passed;
    // the condition's value at the end decides.
    bool waitFor(const std::function<bool()> &condition, qint64 bound = kLoggerBoundMs) const
    {
        // A condition may have side effects, as the one in connect() does, and it runs once more
        // after the loop. A state reached during the last slice therefore still counts as success.
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < bound)
            m_driver.waitMs(20);
        return condition();
    }
    // Counts the whole history of the current style, not the frames since the call. It proves that
    // new frames came only when the history was empty or shorter than n before.
    bool waitFrames(int n) const
    {
        return waitFor([this, n] { return m_logger.frameCount() >= n; });
    }
    bool waitNotPending() const
    {
        return waitFor([this] { return !m_logger.pending(); });
    }
    // Needs both flags down, because a stop request can be answered while the capture is still
    // winding up. The flags are read again after the wait, so a timeout returns false.
    bool waitIdle() const
    {
        waitFor([this] { return !m_logger.pending() && !m_logger.capturing(); });
        return !m_logger.pending() && !m_logger.capturing();
    }

    // Searches below m_view, so it is of use only after viewAndControls() has located the view.
    QQuickItem *find(const char *name) const { return m_driver.findItem(m_view, QLatin1String(name)); }
    QQuickItem *find(const QString &name) const { return m_driver.findItem(m_view, name); }
    // Clicks the centre of the item. Many steps ignore the result, since a click that went astray
    // shows up in the state check that follows it.
    bool click(const QString &name) { return m_driver.clickItemAt(find(name), Qt::LeftButton, 0.5, 0.5); }
    bool click(const char *name) { return click(QLatin1String(name)); }

    // Sends the key to the window and not to an item, so it reaches whatever has the focus, here
    // the style picker that was just clicked.
    void keyClick(int key) const
    {
        UiDriver::sendSystemKey(m_window, QEvent::KeyPress, key, Qt::NoModifier, QString());
        UiDriver::sendSystemKey(m_window, QEvent::KeyRelease, key, Qt::NoModifier, QString());
    }

    // Picks a style by keyboard as a user would. Home first makes the result independent of the
    // current choice: index 3 is always Home, three times Down, Return. The controller's own index
    // decides whether it worked.
    bool selectToothStyle(int index)
    {
        if (!click("toothStyle"))
            return false;
        keyClick(Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            keyClick(Qt::Key_Down);
        keyClick(Qt::Key_Return);
        m_driver.waitMs(100);
        return m_logger.modeIndex() == index;
    }

    // The name must start with a slash, because it is appended directly to the folder. Without an
    // evidence folder nothing is saved and the result is true, so screenshots cannot fail an
    // ordinary run.
    bool grab(const QString &name) const
    {
        return m_evidence.isEmpty() || m_window->grabWindow().save(m_evidence + name);
    }

    // ---- steps 1 to 5 ---------------------------------------------------------

    bool boundedHistory()
    {
        // A separate controller keeps the thousand frames out of the application's history, and
        // captureState() puts it into the capturing state without a link.
        ToothLoggerController history;
        history.captureState(true, QStringLiteral("fixture"));
        for (int i = 0; i < ToothLoggerController::kMaxFrames; ++i)
            history.receiveFrame(m_fixture);
        // With the history full, one more frame pushes out the oldest and every remaining frame
        // moves down by one. The reviewed frame at 500 must therefore be found at 499; an index
        // left at 500 would show the user a different frame.
        history.selectFrame(500);
        history.receiveFrame(m_fixture);
        if (history.frameCount() != 1000 || history.droppedFrames() != 1 || history.currentIndex() != 499)
            return fail("bounded history moved the reviewed frame");
        // Resets while frames may still be on their way: one that arrives without a new
        // captureState(true) must not fill the emptied history again.
        history.reset();
        history.receiveFrame(m_fixture);
        if (history.frameCount() != 0)
            return fail("late frame repopulated reset history");
        return true;
    }

    bool offlineStart()
    {
        m_app.setWorkOffline(true);
        m_driver.waitMs(1100);
        m_logger.start();
        // The result is not needed, because both flags are checked right after; a request still
        // pending at the bound fails there.
        waitNotPending();
        if (m_logger.pending() || m_logger.capturing())
            return fail("offline start was accepted");
        return true;
    }

    bool connect()
    {
        // The protocol is set while the application is still offline, so that going online opens
        // the simulated link and not one configured earlier.
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                       {QStringLiteral("requestRateHz"), 50}});
        m_app.setWorkOffline(false);
        // Polled by waitFor, and more than a test: a pending tune sync would hold up the
        // connection, so each poll answers it with choice 0 before reading the status.
        const auto connected = [this] {
            if (m_app.syncPending())
                m_app.resolveSync(0);
            return m_app.connectionStatus() == QLatin1String("Connected");
        };
        waitFor(connected, kSmokeConnectBoundMs);
        if (!connected())
            return fail("Mock connection failed");
        return true;
    }

    bool viewAndControls()
    {
        m_app.showView(QStringLiteral("toothlogger"));
        m_driver.waitMs(100);
        // Looks through all windows, since the view need not be in the main one. The window found
        // here receives the later keys and is the one that is grabbed.
        m_view = m_driver.findItemInWindows(QStringLiteral("toothLoggerView"));
        if (m_view)
            m_window = m_view->window();
        if (!m_view)
            return fail("view missing");
        // A fixed size keeps the controls in reach of the clicks and the screenshots comparable
        // between runs.
        m_window->resize(1440, 960);
        m_driver.waitMs(100);
        if (!find("toothStart") || !find("toothStop") || !find("toothZoomIn") || !find("toothPrevious"))
            return fail("controls missing");
        return true;
    }

    // ---- step 6: live composite capture ---------------------------------------

    bool liveCapture()
    {
        click("toothStart");
        if (!waitFrames(4) || !m_logger.capturing())
            return fail("capture failed");
        // Counts realtime updates from here until the stop, to prove that tooth reading does not
        // starve them. m_counterContext is the receiver, so the connection ends with this object
        // and the lambda cannot outlive the counter it writes to.
        QObject::connect(&m_app, &AppController::liveDataChanged, &m_counterContext, [this] { ++m_liveData; });
        const QVariantMap analysis = m_logger.analysis();
        if (analysis.value(QStringLiteral("primary")).toString() != QLatin1String("36-1")
            || analysis.value(QStringLiteral("rpm")).toDouble() != 3000.0)
            return fail("analysis mismatch");
        const QString secondary = analysis.value(QStringLiteral("secondary")).toString();
        if (!secondary.startsWith(QLatin1String("3 teeth")))
            return fail(QStringLiteral("rusEFI secondary changed: ") + secondary);
        // The composite view draws one wave per bit of the channel byte, numbered 0 to 7; all
        // eight must be visible at the start.
        for (int bit = 0; bit < 8; ++bit) {
            if (!find(QStringLiteral("toothWave:%1").arg(bit)))
                return fail("channel missing");
        }
        // A style change has to be refused while frames are coming in, or they would land in the
        // history of another logger.
        m_logger.selectMode(1);
        if (m_logger.modeIndex() != 0)
            return fail("style changed during active capture");

        // Stepping back during a capture must turn off following. The proof needs at least one
        // further frame: the history grows while the index stays where the user put it.
        click("toothPrevious");
        const int reviewed = m_logger.currentIndex();
        const int frames = m_logger.frameCount();
        const bool more = waitFor([this, frames] { return m_logger.frameCount() > frames; });
        if (!more || m_logger.currentIndex() != reviewed || m_logger.followLive())
            return fail("capture interrupted frame review");
        return viewControls() && stopLiveCapture();
    }

    // Runs while the capture is still going. Zoom comes before pan, because the scroll position
    // needs a range larger than the visible part before it can move rangeStart away from 0.
    bool viewControls()
    {
        click("toothZoomIn");
        if (!(m_view->property("zoom").toDouble() > 1.0))
            return fail("zoom button failed");
        m_view->setProperty("scroll", 0.6);
        m_driver.waitMs(100);
        if (!(m_view->property("rangeStart").toDouble() > 0))
            return fail("pan failed");
        if (m_logger.pulseAt(0, 100.0).isEmpty())
            return fail("pulse inspection missing");
        // The first click hides channel 5 and the second shows it again. The second click comes
        // before the verdict, so the channel is back in either case and the later screenshot has
        // all waves.
        click("toothChannel:5");
        const bool hidden = !find("toothWave:5");
        click("toothChannel:5");
        if (!hidden)
            return fail("channel visibility failed");
        return true;
    }

    bool stopLiveCapture()
    {
        click("toothStop");
        // At least two updates must have come since the counter was connected; a single one could
        // have been under way already.
        if (m_liveData < 2)
            return fail("tooth capture stalled realtime values");
        if (!waitNotPending() || m_logger.capturing())
            return fail("stop failed");
        // Kept as the size of the composite history. perStyleHistory() and compositeFile() compare
        // with it, so no step between them may add composite frames.
        m_countAfterStop = m_logger.frameCount();
        // Leaves time for a read that was in progress at the stop; a frame it delivered late would
        // change the count.
        m_driver.waitMs(350);
        if (m_logger.frameCount() != m_countAfterStop)
            return fail("frames arrived after stop");
        // Back to the full range, so that the screenshot shows the whole frame and the interval
        // styles start unzoomed.
        m_view->setProperty("zoom", 1.0);
        m_view->setProperty("scroll", 0.0);
        m_driver.waitMs(100);
        // Read only here, so a grab() before this step would save nothing.
        m_evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!m_evidence.isEmpty())
            QDir().mkpath(m_evidence);
        if (!grab(QStringLiteral("/tooth-logger.png")))
            return fail("screenshot failed");
        return true;
    }

    // ---- steps 7 and 8: interval styles and their histories -------------------

    bool intervalStyles()
    {
        // Visits each interval style for the first time, hence the check for an empty history: the
        // composite frames must not appear under another style.
        for (int style = 1; style <= 4; ++style) {
            if (!selectToothStyle(style))
                return fail("style picker failed");
            if (!m_logger.intervalMode() || m_logger.frameCount() != 0 || !find("toothIntervalGraph"))
                return fail("style history/chart mismatch");
            click("toothStart");
            if (!waitFrames(2))
                return fail("interval capture failed");
            click("toothStop");
            if (!waitNotPending())
                return fail("interval stop failed");
            // The number of bars depends on both the command sent and the record size used to cut
            // the reply, so one count exposes an error in either.
            if (m_logger.intervals().size() != kIntervalCounts[style])
                return fail("wrong logger command or record layout");
            const QVariantMap stats = m_logger.intervalStats();
            if (style == 1 && !(stats.value(QStringLiteral("max")).toDouble() >= kGapThresholdUs))
                return fail("missing-tooth gap absent from bars");
            // Compared exactly, without a tolerance: the simulated periods are constant, so the
            // mean must equal the period itself.
            if (style > 1 && stats.value(QStringLiteral("mean")).toDouble() != kExpectedMeans[style])
                return fail("wrong source channel periods");
            click("toothZoomIn");
            m_view->setProperty("scroll", 0.5);
            m_driver.waitMs(100);
            if (!(m_view->property("rangeStart").toDouble() > 0))
                return fail("interval zoom/pan failed");
            // Zoom and scroll belong to the view and not to the style, so they are put back before
            // the screenshot and the next style.
            m_view->setProperty("zoom", 1.0);
            m_view->setProperty("scroll", 0.0);
            m_driver.waitMs(100);
            if (!grab(QStringLiteral("/tooth-style-%1.png").arg(style)))
                return fail("interval screenshot failed");
        }
        return true;
    }

    // Comes back from style 4 to style 1, whose frames must still be there, then to the composite
    // style with the count taken after its stop.
    bool perStyleHistory()
    {
        if (!selectToothStyle(1) || m_logger.frameCount() <= 1 || m_logger.intervals().size() != kIntervalCounts[1])
            return fail("interval history lost on style change");
        const int frames = m_logger.frameCount();
        // The frame names the composite logger while style 1 is selected, and must not be added to
        // the interval history.
        m_logger.receiveLoggerFrame(QStringLiteral("compositeLogger"), m_fixture);
        if (m_logger.frameCount() != frames)
            return fail("wrong-style frame accepted");
        if (!selectToothStyle(0) || m_logger.frameCount() != m_countAfterStop || m_logger.intervalMode())
            return fail("composite history lost on style change");
        return true;
    }

    // ---- steps 9 to 11: capture files -------------------------------------------

    bool compositeFile()
    {
        // The folder is a member because toothFile() opens this composite file again and
        // captureToFile() writes beside it.
        m_files = std::make_unique<QTemporaryDir>();
        const QString composite = m_files->filePath(QStringLiteral("composite.csv"));
        // saveCapture() and openCapture() return an error text; empty means success.
        if (!m_files->isValid() || !m_logger.saveCapture(composite).isEmpty())
            return fail("composite save failed");
        const QString text = readText(composite);
        if (!text.startsWith(QLatin1String("#Firmware: ")) || !text.contains(QLatin1String("\nPriLevel,SecLevel,"))
            || !text.contains(QLatin1String(",Time,ToothTime\n")) || !text.contains(QLatin1String("\nMARK 000\n")))
            return fail("composite file is not in the TS layout");
        // Empties the history first, so that the frame count and the 36-1 pattern checked next can
        // come only from the file.
        click("toothClear");
        if (!m_logger.openCapture(composite).isEmpty() || m_logger.frameCount() != m_countAfterStop
            || m_logger.analysis().value(QStringLiteral("primary")).toString() != QLatin1String("36-1"))
            return fail("composite open did not restore the frames");
        return true;
    }

    bool toothFile()
    {
        if (!selectToothStyle(1))
            return fail("style picker failed");
        const int frames = m_logger.frameCount();
        const QString tooth = m_files->filePath(QStringLiteral("tooth.csv"));
        if (!m_logger.saveCapture(tooth).isEmpty())
            return fail("tooth save failed");
        m_logger.clear();
        if (!m_logger.openCapture(tooth).isEmpty() || m_logger.frameCount() != frames
            || m_logger.intervals().size() != kIntervalCounts[1])
            return fail("tooth open did not restore the intervals");
        // Here a non-empty answer is the wanted one: the composite file from the previous step
        // must be refused while the tooth style is selected.
        if (m_logger.openCapture(m_files->filePath(QStringLiteral("composite.csv"))).isEmpty())
            return fail("a composite file opened as a tooth capture");
        return true;
    }

    bool captureToFile()
    {
        if (!selectToothStyle(0))
            return fail("style picker failed");
        const QString live = m_files->filePath(QStringLiteral("live.csv"));
        m_logger.setCaptureFile(live);
        m_logger.setCaptureToFile(true);
        click("toothStart");
        const int before = m_logger.frameCount();
        if (!waitFor([this, before] { return m_logger.frameCount() > before + 2; }))
            return fail("capture to file: no frames");
        click("toothStop");
        // The file is read only after the capture has ended, because the number of MARK lines is
        // compared with the frame count and neither may still be changing.
        if (!waitIdle())
            return fail("capture to file: stop failed");
        const int captured = m_logger.frameCount() - before;
        const QString text = readText(live);
        const int marks = int(text.count(QLatin1String("\nMARK ")));
        if (!text.startsWith(QLatin1String("#Firmware: ")) || marks != captured
            || !m_logger.status().contains(QLatin1String("written to live.csv")))
            return fail(QStringLiteral("capture to file wrote %1 frames, %2 captured").arg(marks).arg(captured));
        m_logger.setCaptureToFile(false);
        // Deletes the folder and its files. Steps after this one must not use m_files; csvLogger()
        // makes a folder of its own.
        m_files.reset();
        return true;
    }

    // ---- step 12: built-in loggers ------------------------------------------------

    bool builtInLoggers()
    {
        const QString ms3Signature = QStringLiteral("MS3 Format 0435.14P");
        // The definitions are declared before the controllers that point to them, so they are
        // destroyed after them.
        const vl::ini::IniFile ms3 = builtInLoggerDefinition(ms3Signature, {});
        const vl::ini::IniFile ms2 = builtInLoggerDefinition(QStringLiteral("MS2Extra Rel 2.0.1"), {});
        const vl::ini::IniFile ms1 = builtInLoggerDefinition(QStringLiteral("MSnS-extra format 029y4"), {});
        // Same MS3 signature as above but with one stdLogger line. It must yield that one logger
        // and not the four that the signature alone gives.
        const vl::ini::IniFile standard = builtInLoggerDefinition(ms3Signature, {QStringLiteral("stdMS3Tooth")});
        ToothLoggerController ms3Logger;
        ToothLoggerController ms2Logger;
        ToothLoggerController ms1Logger;
        ToothLoggerController standardLogger;
        ms3Logger.setDefinition(&ms3);
        ms2Logger.setDefinition(&ms2);
        ms1Logger.setDefinition(&ms1);
        standardLogger.setDefinition(&standard);

        const QString ms3Labels = modeLabels(ms3Logger);
        if (ms3Labels != QLatin1String("Composite Logger, Sync Error Logger, Tooth Logger, Trigger Logger"))
            return fail(QStringLiteral("MS3 built-in loggers: ") + ms3Labels);
        const QString ms2Labels = modeLabels(ms2Logger);
        if (ms2Labels != QLatin1String("Tooth Logger, Trigger Logger"))
            return fail(QStringLiteral("MS2Extra 2.0 built-in loggers: ") + ms2Labels);
        if (modeLabels(ms1Logger) != QLatin1String("Tooth Logger, Trigger Logger") || !ms1Logger.currentMode()
            || !ms1Logger.currentMode()->DataReadyCondition.isEmpty())
            return fail("MS1 built-in loggers");
        if (modeLabels(standardLogger) != QLatin1String("Tooth Logger"))
            return fail("stdLogger lines not used as listed");

        ms3Logger.captureState(true, QStringLiteral("fixture"));
        ms3Logger.receiveFrame(ms3CompositeFrame());
        const QVariantMap analysis = ms3Logger.analysis();
        const QString primary = analysis.value(QStringLiteral("primary")).toString();
        const double rpm = analysis.value(QStringLiteral("rpm")).toDouble();
        // One turn in the frame is 34 gaps of 555 us and one of 1111 us, 19981 us together.
        // 60,000,000 / 19981 is 3002.9 rpm, which has to be reported as 3003.
        if (ms3Logger.frameCount() != 1 || primary != QLatin1String("36-1") || rpm != 3003.0)
            return fail(QStringLiteral("MS3 composite decoded as %1 at %2 rpm").arg(primary).arg(rpm));

        // The capture must end before the style changes, as a change is refused while capturing.
        // Index 1 is the Sync Error Logger in the label list checked above.
        ms3Logger.captureState(false, QString());
        ms3Logger.selectMode(1);
        ms3Logger.captureState(true, QStringLiteral("fixture"));
        ms3Logger.receiveFrame(ms3SyncErrorFrame());
        const QVariantList rows = ms3Logger.rows();
        const QVariantList first = rows.isEmpty() ? QVariantList() : rows.first().toList();
        // Record k of the frame holds 100 + k, so the value tells which record came first: 0.2
        // fits 200 thousandths, the record with k = 100, and not the record at the start of the
        // buffer.
        if (first.size() < 5 || std::abs(first.at(4).toDouble() - 0.2) > 1e-9)
            return fail("sync error ring not read oldest first");
        return true;
    }

    // ---- steps 13 and 14 --------------------------------------------------------------

    bool clearRestartDisconnect()
    {
        click("toothClear");
        if (m_logger.frameCount() != 0 || !m_logger.entries().isEmpty())
            return fail("clear failed");
        click("toothStart");
        // One frame is enough as proof of a restart, because the clear just before left the
        // history empty.
        if (!waitFrames(1))
            return fail("restart failed");
        // Cuts the link without pressing stop. The capture must end by itself, and what was
        // recorded must stay available.
        m_app.setWorkOffline(true);
        if (!waitFor([this] { return !m_logger.capturing(); }))
            return fail("disconnect did not stop capture");
        if (m_logger.frameCount() <= 0)
            return fail("disconnect lost captured frames");
        return true;
    }

    bool csvLogger()
    {
        // The logger keeps a pointer to its definition and is left with this
        // one: it lives as long as the program.
        static const vl::ini::IniFile oscilloscope = oscilloscopeDefinition();
        m_logger.setDefinition(&oscilloscope);
        m_driver.waitMs(100);
        const vl::ini::IniLoggerDefinition *mode = m_logger.currentMode();
        // The csv graph has to replace the interval graph; finding both would mean that the view
        // did not follow the new definition.
        if (!mode || mode->Type != QLatin1String("csv") || m_logger.columns().size() != 2 || !find("toothCsvGraph")
            || find("toothIntervalGraph"))
            return fail("csv logger view missing");
        m_logger.captureState(true, QStringLiteral("fixture"));
        m_logger.receiveFrame(oscilloscopeFrame());
        m_logger.captureState(false, QStringLiteral("Stopped"));
        m_driver.waitMs(100);
        const QVariantList rows = m_logger.rows();
        const auto value = [&rows](int row, int column) {
            const QVariantList cells = rows.value(row).toList();
            return cells.value(column).toDouble();
        };
        // Column 0 is the field at bit 0 and reads the second byte of a record: 0 gives 0.0 in row
        // 0, 255 gives 6.6 in row 1. Column 1 starts at bit 8 and reads the first byte: 128 * 6.6
        // / 255 = 3.3129.
        if (rows.size() != 200 || value(0, 0) != 0.0 || std::abs(value(1, 0) - 6.6) > 1e-9
            || std::abs(value(0, 1) - 3.3129411764705883) > 1e-9)
            return fail("csv records not scaled by their INI expressions");
        QTemporaryDir folder;
        const QString scope = folder.filePath(QStringLiteral("scope.csv"));
        if (!folder.isValid() || !m_logger.saveCapture(scope).isEmpty())
            return fail("csv save failed");
        m_logger.clear();
        if (!m_logger.openCapture(scope).isEmpty() || m_logger.rows().size() != 200)
            return fail("csv open failed");
        if (!grab(QStringLiteral("/tooth-csv.png")))
            return fail("csv screenshot failed");
        return true;
    }

    AppController &m_app;
    ToothLoggerController &m_logger;
    UiDriver m_driver;
    const QByteArray m_fixture;
    QObject m_counterContext;
    int m_liveData = 0;
    int m_countAfterStop = 0;
    QString m_evidence;
    // Guarded pointers: they become null if the view or its window is destroyed during the run.
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<QTemporaryDir> m_files;
};

} // namespace

// Builds a 36-1 wheel as 341 records of three bytes, a flag byte and a 16-bit gap, plus one
// closing byte: 1024 in all. Every 35th gap is about twice as long as the others and stands for
// the missing tooth.
QByteArray ms3CompositeFrame()
{
    QByteArray frame;
    for (int i = 0; i <= 340; ++i) {
        frame.append(char(0x10));
        appendBigEndian16(frame, i % 35 == 34 ? 1111 : 555);
    }
    frame.append(char(0x00));
    return frame;
}

// Fills the same 1024 bytes with a counter in place of gaps, so that each record can be recognised
// by its value after decoding.
QByteArray ms3SyncErrorFrame()
{
    QByteArray frame(1024, '\0');
    for (int k = 0; k <= 340; ++k) {
        frame[3 * k] = char(0x10);
        frame[3 * k + 1] = char(((100 + k) >> 8) & 0xFF);
        frame[3 * k + 2] = char((100 + k) & 0xFF);
    }
    // Replaces the last two bytes of record 340 with 0x0129, which is 297 or 3 * 99, the offset of
    // record 99. The check in builtInLoggers() expects the output to begin with the record after
    // it, k = 100.
    frame[1021] = char(0x01);
    frame[1022] = char(0x29);
    return frame;
}

// 200 records of two bytes. The sine stays between 28 and 228 and so fits a byte without wrapping;
// the second byte alternates between 0 and 255, the two ends of the scaled range.
QByteArray oscilloscopeFrame()
{
    QByteArray frame;
    for (int k = 0; k < 200; ++k) {
        frame.append(char(int(std::trunc(std::sin(k / 10.0) * 100 + 128)) & 0xFF));
        frame.append(char(k % 2 == 1 ? 0xFF : 0x00));
    }
    return frame;
}

vl::ini::IniFile builtInLoggerDefinition(const QString &signature, const QStringList &stdLoggers)
{
    vl::ini::IniFile definition;
    definition.Signature = signature;
    definition.StdLoggers = stdLoggers;
    return definition;
}

vl::ini::IniFile oscilloscopeDefinition()
{
    vl::ini::IniLoggerDefinition scope;
    scope.Name = QStringLiteral("triggerScope");
    scope.DisplayName = QStringLiteral("Trigger Oscilloscope");
    scope.Type = QStringLiteral("csv");
    // The doubled backslash keeps the escape as text, the way an INI file spells a command; it is
    // not the byte itself.
    scope.StartCommand = QStringLiteral("l\\x04");
    scope.StopCommand = QStringLiteral("l\\x05");
    scope.DataReadCommand = QStringLiteral("l\\x06");
    scope.HeaderLength = 0;
    scope.FooterLength = 0;
    scope.RecordLength = 2;
    scope.DataReadTimeout = -1;
    scope.ContinuousRead = true;
    for (int channel = 1; channel <= 2; ++channel) {
        vl::ini::IniLoggerField field;
        field.Name = QStringLiteral("channel%1").arg(channel);
        field.HeaderName = QStringLiteral("Channel %1").arg(channel);
        // Gives channel 1 bits 0 to 7 and channel 2 bits 8 to 15, which together fill the two-byte
        // record.
        field.StartBit = (channel - 1) * 8;
        field.BitCount = 8;
        field.Scale = QStringLiteral("{6.6 / 255}");
        field.Units = QStringLiteral("v");
        scope.RecordFields.push_back(field);
    }
    vl::ini::IniFile definition;
    // The map key must equal the logger's own name.
    definition.LoggerDefinitions[scope.Name] = scope;
    return definition;
}

bool toothLoggerSmoke(SmokeContext &context)
{
    ToothLogger scenario(context.app);
    return scenario.run();
}
