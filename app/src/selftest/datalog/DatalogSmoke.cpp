/*
 * Drives the running application through its datalog features and stops at the first check that
 * does not hold, reporting it on stderr. Small logs with known contents are written to a temporary
 * folder, loaded through the datalog controller, and compared with what the controller, the QML
 * items and the dashboard then show. One scenario object carries the stages, which must run in
 * order because later ones use tabs, graph slots, channel names, widget ids and the connection set
 * up earlier. Clicks are synthesised on items found by object name, and their effect is read back
 * from the controllers. Later stages connect with the Mock protocol, record new logs, and parse
 * the files from disk again.
 */
#include "selftest/datalog/DatalogSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "datalog/DatalogController.h"
#include "mlg/MlgFile.h"
#include "mlg/MlgWriter.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

constexpr qint64 kLoadLimitMs = 10000;
constexpr qint64 kConnectLimitMs = 15000;
constexpr qint64 kRecordLimitMs = 3000;
// At 0.01 s per record the known log runs from 0 to 59.99 s.
constexpr int kKnownRecords = 6000;
// Must match the spike that writeKnownLog puts in record 3210: 3210 / 100 = 32.1 s. Change one and
// the other has to follow.
constexpr double kSpikeTime = 32.1;

// Both paths are relative, so these two files are found only when the process runs from the folder
// that holds them.
const QString kReferenceLog = QStringLiteral("Reference/velmora/Resources/Test.mlg");
const QString kReferenceCsv = QStringLiteral("golden/mlg/test.csv");

HelperSet datalogHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.findVisibleOnly = true;
    set.failurePrefix = "datalog: ";
    return set;
}

// Index 0 is the time column and index k is "Signal k", so field numbers used in the checks equal
// the signal numbers. A math channel added later lands at index 6.
QList<vl::mlg::MlgField> signalFields()
{
    QList<vl::mlg::MlgField> fields;
    for (int k = 0; k <= 5; ++k) {
        vl::mlg::MlgField field;
        field.dataType = 7;
        field.name = k == 0 ? QStringLiteral("Time") : QStringLiteral("Signal %1").arg(k);
        field.units = k == 0 ? QStringLiteral("s") : QStringLiteral("kPa");
        field.scale = 1.0f;
        field.digits = 2;
        fields.append(field);
    }
    return fields;
}

// Six thousand records with one spike. The writer can throw, so callers wrap this in a try block.
void writeKnownLog(const QString &path)
{
    vl::mlg::MlgWriter writer(signalFields(), 2);
    writer.writeHeader(0, QString());
    for (int n = 0; n < kKnownRecords; ++n) {
        QList<double> values{n / 100.0};
        // Signal k swings within 10 of 20 * k, so Signal 1 stays between 10 and 30 and Signal 5
        // never passes 110. Only record 3210 holds 900, in all five signals, which makes any loss
        // of that single record visible.
        for (int k = 1; k <= 5; ++k)
            values.append(n == 3210 ? 900.0 : 20.0 * k + 10.0 * std::sin(k + n / 60.0));
        // Multiplication binds tighter than &, so the product is cut to its low 16 bits. Record 65
        // gets 65000 and record 66 gets 66000 - 65536 = 464, so the stamp wraps about every 66
        // records. A step of 1000 goes with 0.01 s in the time column.
        writer.appendRecord(qint64(n) * 1000 & 0xFFFF, values);
    }
    writer.save(path);
}

void writeSparseLog(const QString &path)
{
    vl::mlg::MlgWriter writer(signalFields(), 2);
    writer.writeHeader(0, QString());
    // Twenty records 0.1 s apart, from 0 to 1.9 s. The stamp step of 10000 keeps the same ratio to
    // time as in the known log.
    for (int i = 0; i < 20; ++i)
        writer.appendRecord(qint64(i) * 10000 & 0xFFFF, {i / 10.0, 1, 2, 3, 4, 5});
    writer.save(path);
}

// Writes a log with a single field named after a dashboard channel, so that its values can feed
// that channel's gauge. There is no time column here, only the record stamps.
void writeReviewLog(const QString &path, const QString &channel)
{
    vl::mlg::MlgField field;
    field.dataType = 7;
    field.name = channel;
    field.scale = 1.0f;
    field.digits = 2;
    vl::mlg::MlgWriter writer({field}, 2);
    writer.writeHeader(0, QString());
    // The value climbs by one per record, from 40000 to 40999, so moving the cursor to another
    // record changes the reading.
    for (int i = 0; i < 1000; ++i)
        writer.appendRecord(qint64(i) * 1000 & 0xFFFF, {40000.0 + i});
    writer.save(path);
}

// An empty list gives an empty map, whose numbers read as 0. Checks that expect 900 or 1800
// therefore fail on an absent trace instead of crashing.
QVariantMap firstTrace(const QVariantList &traces)
{
    return traces.isEmpty() ? QVariantMap() : traces.first().toMap();
}

// Holds what the stages share: the controllers, the temporary folder with its fixtures, the window
// currently searched, and the names and ids chosen along the way. The window pointer is borrowed,
// never deleted here.
class DatalogScenario
{
public:
    // The datalog and dashboard pointers are dereferenced at once, so both controllers must
    // already exist in the application.
    explicit DatalogScenario(AppController &app)
        : m_app(app), m_log(*app.datalog()), m_dash(*app.dashboard()), m_driver(datalogHelpers()),
          m_evidence(qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR"))
    {
    }

    bool run()
    {
        if (!m_folder.isValid())
            return fail(QStringLiteral("fixture folder could not be made"));
        // The || chain stops at the first stage that returns false. The order matters:
        // controllerChecks fills the slots that viewChecks clicks on, files expects the known log
        // in tab 0, liveGraphWidget picks the channels that connectedReview and recording use, and
        // recording needs the connection made by connectedReview.
        if (!controllerChecks() || !viewChecks() || !files() || !liveGraphWidget() || !connectedReview()
            || !recording())
            return false;
        std::fprintf(stderr,
                     "datalog: playback/review controls, gauge switching, channel selectors across recording "
                     "starts, close-to-stop and final-file flush with ECU connected, whole-log extrema, CSV "
                     "values, decimation, math, axes, tabs, widgets, markers, rollover, disconnect and file "
                     "protection passed\n");
        return true;
    }

private:
    // Always returns false, so a check can report and leave in one statement.
    bool fail(const QString &message) const
    {
        m_driver.reportFailure(message);
        return false;
    }

    QString path(const char *name) const { return m_folder.filePath(QLatin1String(name)); }

    // Tests the condition before looking at the clock, so one that already holds returns at once.
    // The condition runs again on each poll, roughly every 20 ms, so any side effect in it is
    // repeated too.
    bool waitFor(const std::function<bool()> &condition, qint64 limitMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > limitMs)
                return false;
            m_driver.waitMs(20);
        }
        return true;
    }

    // True means only that the controller stopped being busy within the limit, not that the file
    // was accepted. Callers that need the log itself also check hasLog, the record count or
    // reviewed.
    bool loaded(const QString &file)
    {
        m_log.openLog(file);
        return waitFor([this] { return !m_log.busy(); }, kLoadLimitMs);
    }

    // Review mode in the sense of these checks: a log with records is open, it is being reviewed,
    // and its values are sent to the dashboard.
    bool reviewed() const { return m_log.reviewingLog() && m_log.recordCount() > 0 && m_log.playbackToDash(); }
    double width() const { return m_log.viewEnd() - m_log.viewStart(); }

    // Searches only the window in m_window and gives null until one is set. The stages repoint
    // m_window between the datalog and dashboard windows, so set it before looking up items of the
    // other view. findAnywhere has no such dependency.
    QQuickItem *findInWindow(const QString &name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    QQuickItem *findAnywhere(const QString &name) const { return m_driver.findItemInWindows(name); }

    // Does nothing unless VL_WIDGET_EVIDENCE_DIR is set, so an ordinary run leaves no screenshots.
    void grab(const char *stem) const
    {
        if (!m_evidence.isEmpty() && m_window)
            UiDriver::grabPng(m_evidence, m_window, QLatin1String(stem));
    }

    // A press at 60 % of the item's width and half its height, stamped 1000,
    // the release 10 ms later stamped 1020, then 100 ms.
    void clickItemOffCentre(QQuickItem *item, Qt::MouseButton button) const
    {
        // A null item, or one not in a window, makes the click a silent no-op. Callers test the
        // item first or notice that nothing changed.
        if (!item || !item->window())
            return;
        const QPointF scene = item->mapToScene(QPointF(item->width() * 0.6, item->height() * 0.5));
        m_driver.sendMouse(item->window(), scene, button, button, QEvent::MouseButtonPress, 1000);
        m_driver.waitMs(10);
        m_driver.sendMouse(item->window(), scene, Qt::NoButton, button, QEvent::MouseButtonRelease, 1020);
        m_driver.waitMs(100);
    }

    // ---- controller checks on the known log -----------------------------------

    bool controllerChecks()
    {
        m_app.setWorkOffline(true);
        m_driver.waitMs(100);
        try {
            writeKnownLog(path("known.mlg"));
            writeSparseLog(path("sparse.mlg"));
        } catch (const std::exception &error) {
            return fail(QStringLiteral("fixture log could not be written: ") + QString::fromLocal8Bit(error.what()));
        }
        if (!loaded(path("known.mlg")) || !m_log.hasLog() || m_log.recordCount() != kKnownRecords)
            return fail(QStringLiteral("known MLG load failed"));
        // A freshly opened log may show at most 20 s of its 59.99 s, which leaves something to
        // scroll. The extra 0.001 absorbs rounding.
        if (width() > 20.001)
            return fail(QStringLiteral("initial time window is not scrollable"));

        // Shows the whole log and takes every field off the graphs, so that field 1 is the only
        // trace in graph 0 and firstTrace is sure to return it.
        m_log.fit();
        for (int field = 0; field <= 5; ++field)
            m_log.assignField(field, -1);
        m_log.assignField(1, 0);
        QVariantMap trace = firstTrace(m_log.graphData(0, 80));
        // Asked for 80, the graph may return at most 160 points for 6000 records. The peak must
        // still be exactly 900 even though it lasts for one record.
        if (trace.value(QStringLiteral("points")).toList().size() > 160
            || trace.value(QStringLiteral("actualMax")).toDouble() != 900)
            return fail(QStringLiteral("decimation lost peak or exceeded point bound"));
        // Kept for the later comparisons: neither a narrower view nor a manual axis may change the
        // minimum of the whole log.
        m_logMin = trace.value(QStringLiteral("logMin")).toDouble();

        m_log.setRange(0, 5);
        trace = firstTrace(m_log.graphData(0, 80));
        // The first five seconds hold no spike, so the visible maximum must drop to 30 or less
        // while logMax stays 900. Writing it as !(x < 900) also rejects a NaN, which a plain x >=
        // 900 would let through.
        if (!(trace.value(QStringLiteral("actualMax")).toDouble() < 900)
            || trace.value(QStringLiteral("logMax")).toDouble() != 900
            || trace.value(QStringLiteral("logMin")).toDouble() != m_logMin)
            return fail(QStringLiteral("whole-log extrema changed with viewport"));

        m_log.fit();
        // Lands on record 3210. The field is declared with two digits, hence the text "900.00".
        m_log.seek(kSpikeTime);
        if (m_log.valueText(1, m_log.cursorA()) != QLatin1String("900.00"))
            return fail(QStringLiteral("cursor value mismatch"));
        // A factor of 0.5 must halve the visible span, about 59.99 s down to 30 s.
        const double before = width();
        m_log.zoom(0.5, 0.5);
        if (std::fabs(width() - 0.5 * before) > 1e-5)
            return fail(QStringLiteral("zoom failed"));
        // Far more than the log's length, so the view has to be held at the start instead of going
        // negative.
        m_log.pan(-10000);
        if (m_log.viewStart() < 0)
            return fail(QStringLiteral("pan escaped timeline"));

        m_log.fit();
        // Field 1 is still in graph 0, so these three bring it to four channels, the limit. The
        // next call must be refused.
        if (!m_log.assignField(2, 0) || !m_log.assignField(3, 0) || !m_log.assignField(4, 0))
            return fail(QStringLiteral("four channel assignment failed"));
        if (m_log.assignField(5, 0))
            return fail(QStringLiteral("fifth channel was accepted"));

        // Adding a math channel is asynchronous like a load, so wait for busy to end. The new
        // field is appended as index 6, making seven fields, and at the spike it must read 900 * 2
        // = 1800.
        m_log.addMathChannel(QStringLiteral("Double signal"), QStringLiteral("f1 * 2"), QStringLiteral("kPa"));
        if (!waitFor([this] { return !m_log.busy(); }, kLoadLimitMs) || m_log.fields().size() != 7
            || m_log.valueText(6, kSpikeTime) != QLatin1String("1800.00"))
            return fail(QStringLiteral("math overlay failed"));
        // Field 6 goes in before field 5 so that it is the first trace of graph 1; its maximum is
        // 1800, where field 5 would give 900.
        m_log.assignField(6, 1);
        m_log.assignField(5, 1);
        // The call without the second argument leaves cursor A at 15. viewChecks later compares
        // against exactly that value to tell whether a click on the plot moved it.
        m_log.seek(15);
        m_log.seek(kSpikeTime, true);
        if (firstTrace(m_log.graphData(1, 80)).value(QStringLiteral("logMax")).toDouble() != 1800)
            return fail(QStringLiteral("math whole-log extrema missing"));
        // The same field may sit in two graphs at once: setting it in graph 2 must not take it out
        // of graph 0. Slot 3 of graph 2 is also what files looks for after switching tabs.
        if (!m_log.setGraphSlot(2, 3, 1) || m_log.graphSlot(0, 0) != 1 || m_log.graphSlot(2, 3) != 1)
            return fail(QStringLiteral("independent graph slots failed"));

        if (!m_log.setAxisOptions(0, 0, {{QStringLiteral("manual"), true}, {QStringLiteral("min"), -100},
                                         {QStringLiteral("max"), 1000}, {QStringLiteral("gridStep"), 100}}))
            return fail(QStringLiteral("manual axis configuration failed"));
        trace = firstTrace(m_log.graphData(0, 80));
        if (trace.value(QStringLiteral("min")).toDouble() != -100 || trace.value(QStringLiteral("max")).toDouble() != 1000
            || trace.value(QStringLiteral("gridStep")).toDouble() != 100)
            return fail(QStringLiteral("manual axis ignored"));
        // An axis running from -100 to 1000 changes how the trace is drawn, not what the log
        // contains, so logMin and logMax must stay as measured before.
        if (trace.value(QStringLiteral("logMax")).toDouble() != 900
            || trace.value(QStringLiteral("logMin")).toDouble() != m_logMin)
            return fail(QStringLiteral("manual axis changed log extrema"));
        // A minimum of 100 above a maximum of 0 has to be refused through the return value.
        if (m_log.setAxisOptions(0, 0, {{QStringLiteral("manual"), true}, {QStringLiteral("min"), 100},
                                        {QStringLiteral("max"), 0}}))
            return fail(QStringLiteral("inverted manual range accepted"));
        // Puts the axis back to automatic so that the manual range does not carry over into the
        // view checks.
        m_log.setAxisOptions(0, 0, {{QStringLiteral("manual"), false}, {QStringLiteral("gauge"), false},
                                    {QStringLiteral("gridStep"), 0}});
        return true;
    }

    // ---- the datalog view -------------------------------------------------------

    bool findDatalogWindow()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && m_driver.findItem(quick->contentItem(), QStringLiteral("datalogView"))) {
                m_window = quick;
                return true;
            }
        }
        return false;
    }

    // Repeats some of the controller operations through real items, with the slots and cursor left
    // by controllerChecks.
    bool viewChecks()
    {
        m_app.showView(QStringLiteral("datalog"));
        m_driver.waitMs(400);
        if (!findDatalogWindow())
            return fail(QStringLiteral("datalog view did not load"));
        // A fixed size makes the position of each click, a fraction of the item's size, repeatable
        // between runs.
        m_window->showNormal();
        m_window->resize(1440, 960);
        m_driver.waitMs(300);

        QQuickItem *picker = findInWindow(QStringLiteral("datalogChannel:0:0"));
        if (!picker)
            return fail(QStringLiteral("per-graph channel selector missing"));
        clickItemOffCentre(picker, Qt::LeftButton);
        QQuickItem *option = nullptr;
        // The lambda stores the item it finds, so the null test below decides and the result of
        // waitFor is not needed. The search covers all windows because a popup need not belong to
        // m_window.
        waitFor([&] { return (option = findAnywhere(QStringLiteral("datalogChannel:0:0:option:6"))) != nullptr; }, 500);
        if (!option)
            return fail(QStringLiteral("searchable channel dropdown missing"));
        clickItemOffCentre(option, Qt::LeftButton);
        // Option 0 stands for an empty slot, so option 6 is field 5. Graph 0 holds fields 1 to 4
        // at this point, so field 5 can only have come from the click. The next step puts field 1
        // back.
        if (m_log.graphSlot(0, 0) != 5)
            return fail(QStringLiteral("channel selector did not replace its slot"));
        m_log.setGraphSlot(0, 0, 1);
        m_driver.waitMs(100);

        QQuickItem *plot = findInWindow(QStringLiteral("datalogPlot:0"));
        if (!plot || plot->height() < 60)
            return fail(QStringLiteral("graph has no usable area"));
        clickItemOffCentre(plot, Qt::LeftButton);
        if (m_log.cursorA() == 15)
            return fail(QStringLiteral("plot pointer did not move cursor"));
        clickItemOffCentre(plot, Qt::RightButton);
        // Both clicks hit the same spot, so the two cursors must agree to about one sample; 0.011
        // is just above the 0.01 s record spacing.
        if (std::fabs(m_log.cursorA() - m_log.cursorB()) > 0.011)
            return fail(QStringLiteral("second cursor pointer failed"));

        // Leaves a quarter of the log in view, about 15 s of 60, so the scrollbar has room to
        // move.
        m_log.zoom(0.25, 0);
        m_driver.waitMs(100);
        QQuickItem *scroll = findInWindow(QStringLiteral("datalogScroll"));
        if (!scroll)
            return fail(QStringLiteral("timeline scrollbar missing"));
        clickItemOffCentre(scroll, Qt::LeftButton);
        // On failure the scrollbar's state is printed and a picture is always taken, in the
        // current folder when no evidence folder is set.
        if (!(m_log.viewStart() > 0)) {
            std::fprintf(stderr, "scroll from=%g to=%g value=%g enabled=%d size=%gx%g\n",
                         scroll->property("from").toDouble(), scroll->property("to").toDouble(),
                         scroll->property("value").toDouble(), scroll->isEnabled() ? 1 : 0, scroll->width(),
                         scroll->height());
            UiDriver::grabPng(m_evidence.isEmpty() ? QStringLiteral(".") : m_evidence, m_window,
                              QStringLiteral("scroll-failure"));
            return fail(QStringLiteral("timeline scrollbar did not move the window"));
        }
        // The view has just been scrolled away from the start, so seeking to 0 must pull it back
        // until the cursor is visible.
        m_log.seek(0);
        if (m_log.viewStart() > 0.01)
            return fail(QStringLiteral("scrubbing did not bring cursor into view"));
        m_log.fit();
        grab("datalog-viewer");
        return true;
    }

    // ---- files, playback and tabs ---------------------------------------------------

    bool goldenRecords(int fieldCount, const vl::mlg::MlgFile &reference)
    {
        QFile csv(kReferenceCsv);
        if (csv.size() > 64 * 1024 * 1024 || !csv.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("golden CSV missing"));
        QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
        // Trimming drops the carriage return of Windows line ends, without which the exact match
        // on "[records]" would not be found.
        for (QString &line : lines)
            line = line.trimmed();
        const qsizetype records = lines.indexOf(QStringLiteral("[records]"));
        if (records < 0)
            return fail(QStringLiteral("golden records missing"));
        const qsizetype count = reference.records.size();
        // Samples the first, middle and last records. The data starts two lines below the marker,
        // so record 0 is at records + 2. A row past the end of the file becomes an empty string,
        // gives one column, and fails the count.
        for (const qsizetype position : {qsizetype(0), count / 2, count - 1}) {
            const qsizetype at = records + 2 + position;
            const QStringList columns = (at < lines.size() ? lines.at(at) : QString()).split(QLatin1Char(','));
            if (columns.size() != fieldCount + 3)
                return fail(QStringLiteral("golden field count mismatch"));
            const double t = columns.at(2).toDouble();
            m_log.seek(t);
            if (std::fabs(m_log.cursorA() - t) > 1e-8)
                return fail(QStringLiteral("golden cursor timestamp mismatch"));
            for (int f = 0; f < fieldCount; ++f) {
                const vl::mlg::MlgField &field = reference.fields.at(f);
                // The offset is added before scaling. A raw 50 with an offset of 10 and a scale of
                // 0.1 gives (50 + 10) * 0.1 = 6.
                const double expected = (columns.at(f + 3).toDouble() + field.transform) * field.scale;
                // Infinite or NaN results have no text to compare here and are skipped.
                if (!std::isfinite(expected))
                    continue;
                const int digits = std::clamp<int>(field.digits, 0, 9);
                if (m_log.valueText(f, t) != QString::number(expected, 'f', digits))
                    return fail(QStringLiteral("golden CSV cursor field value mismatch"));
            }
        }
        return true;
    }

    bool files()
    {
        // This name was never written to the folder. The load must end with an error while the log
        // that was open before stays open, so the return value of loaded says nothing useful.
        loaded(path("missing.mlg"));
        if (!m_log.hasLog() || m_log.error().isEmpty())
            return fail(QStringLiteral("invalid file replaced the current log"));

        vl::mlg::MlgFile reference;
        try {
            reference = vl::mlg::MlgFile::load(kReferenceLog);
        } catch (const std::exception &error) {
            return fail(QStringLiteral("legacy fixture load failed: ") + QString::fromLocal8Bit(error.what()));
        }
        if (!loaded(QFileInfo(kReferenceLog).absoluteFilePath()) || !m_log.hasLog())
            return fail(QStringLiteral("legacy fixture load failed"));
        if (!goldenRecords(int(reference.fields.size()), reference))
            return false;

        if (!loaded(path("sparse.mlg")))
            return fail(QStringLiteral("sparse log load timeout"));
        m_log.setSpeed(0.25);
        m_log.setPlaying(true);
        // 650 ms at quarter speed is 0.1625 s of log time, between one and two of the 0.1 s record
        // gaps. The allowed 0.1 to 0.3 leaves room for timer jitter but catches a cursor that
        // never leaves the first record.
        m_driver.waitMs(650);
        m_log.setPlaying(false);
        if (m_log.cursorA() < 0.1 || m_log.cursorA() > 0.3)
            return fail(QStringLiteral("slow playback stalled or ran too fast"));
        m_log.setSpeed(1.0);

        // Three files have been opened by now, the known, reference and sparse logs, so three tabs
        // are expected.
        if (m_log.tabs().size() <= 2)
            return fail(QStringLiteral("opening files replaced tabs"));
        // Tab 0 is the known log. Its records and the slot set in controllerChecks must come back
        // together.
        m_log.selectTab(0);
        if (m_log.recordCount() != kKnownRecords || m_log.graphSlot(2, 3) != 1)
            return fail(QStringLiteral("tab did not restore data and channel slots"));
        m_log.seek(kSpikeTime);
        // While offline, the dashboard value of a channel follows the log cursor. The exact
        // comparison works because 900 has an exact floating-point form.
        if (m_app.liveValue(QStringLiteral("Signal 1")) != 900)
            return fail(QStringLiteral("offline dashboard playback bridge failed"));

        QQuickItem *view = findInWindow(QStringLiteral("datalogView"));
        if (!view)
            return fail(QStringLiteral("datalog view did not load"));
        // Setting the count creates the panel, so its item is looked up only after a short wait.
        // It goes back to 0 at the end to leave the view as it was.
        view->setProperty("tablePanelCount", 1);
        m_driver.waitMs(100);
        QQuickItem *panel = findInWindow(QStringLiteral("datalogTablePanel:0"));
        if (!panel)
            return fail(QStringLiteral("table panel missing"));
        UiDriver::invokeNamed(panel, "choose", QVariant(1));
        m_driver.waitMs(100);
        if (!panel->property("editor").value<QObject *>())
            return fail(QStringLiteral("embedded table editor missing"));
        view->setProperty("tablePanelCount", 0);
        m_driver.waitMs(100);
        return true;
    }

    // ---- the live-graph widget on the dashboard ---------------------------------------

    bool chooseChannels()
    {
        m_app.showView(QStringLiteral("dashboard"));
        m_dash.addPage(QStringLiteral("Live graph check"));
        m_outputs = m_app.outputChannelNames();
        // Four channels are used, but a fifth name is needed to check that a widget refuses five.
        if (m_outputs.size() < 5)
            return fail(QStringLiteral("not enough channels"));
        for (const char *name : {"RPMValue", "TPSValue", "MAPValue", "coolant", "RPM", "TPS", "MAP", "rpm", "tps",
                                 "map", "CLT"}) {
            if (m_channels.size() < 4 && m_outputs.contains(QLatin1String(name)))
                m_channels.append(QLatin1String(name));
        }
        for (const QString &name : std::as_const(m_outputs)) {
            if (m_channels.size() < 4 && !m_channels.contains(name))
                m_channels.append(name);
        }
        return true;
    }

    // Reads the channels back from the dashboard's stored widget, so the form and the reopened
    // project are judged by saved state and not by what the dialog displays.
    QStringList graphChannels() const
    {
        return m_dash.widgetById(m_graphId).value(QStringLiteral("graphChannels")).toStringList();
    }

    bool liveGraphWidget()
    {
        if (!chooseChannels())
            return false;
        // The widget starts with one channel; the other three can only arrive through the
        // properties dialog.
        m_graphId = m_dash.addWidget(QStringLiteral("LiveGraph"), m_channels.first());
        m_dash.applyWidgetProperties(m_graphId, {{QStringLiteral("x"), 40}, {QStringLiteral("y"), 40},
                                                 {QStringLiteral("width"), 1200}, {QStringLiteral("height"), 600}});
        m_driver.waitMs(100);
        QQuickItem *dashboardView = findAnywhere(QStringLiteral("dashboardView"));
        QObject *dialog = dashboardView ? dashboardView->findChild<QObject *>(QStringLiteral("widgetPropertiesDialog"))
                                        : nullptr;
        if (!dialog)
            return fail(QStringLiteral("widget properties missing"));
        // From here findInWindow and grab work on the dashboard's window.
        m_window = dashboardView->window();
        UiDriver::invokeNamed(dialog, "openFor", QVariant(m_graphId));
        m_driver.waitMs(100);
        for (int slot = 0; slot < 4; ++slot) {
            QQuickItem *picker = findAnywhere(QStringLiteral("graphChannel:%1").arg(slot));
            if (!picker) {
                std::fprintf(stderr, "picker %d type=%d propertyType=%d visible=%d id=%s\n", slot,
                             m_dash.widgetById(m_graphId).value(QStringLiteral("widgetType")).toInt(),
                             dialog->property("wtype").toInt(), dialog->property("visible").toBool() ? 1 : 0,
                             qPrintable(m_graphId));
                grab("properties-failure");
                return fail(QStringLiteral("graph channel picker missing"));
            }
            // Typing into the picker is imitated by setting its text. Nothing is stored until
            // Apply is clicked below.
            picker->setProperty("editText", m_channels.at(slot));
            m_driver.waitMs(20);
        }
        QQuickItem *apply = findAnywhere(QStringLiteral("applyWidgetProperties"));
        if (!apply)
            return fail(QStringLiteral("widget Apply missing"));
        clickItemOffCentre(apply, Qt::LeftButton);
        if (graphChannels() != m_channels)
            return fail(QStringLiteral("four channel form did not apply"));
        if (m_dash.applyWidgetProperties(m_graphId, {{QStringLiteral("graphChannels"), m_outputs.mid(0, 5)}}))
            return fail(QStringLiteral("five widget channels accepted"));

        m_app.saveProject();
        // The path is read before the project closes, because it is needed to open the same
        // project again. The widget must keep its id across this, since m_graphId is used for the
        // check and again while recording.
        const QString project = m_app.projectManager().projectPath;
        m_app.closeProject();
        m_app.openProject(project);
        m_driver.waitMs(100);
        if (graphChannels() != m_channels)
            return fail(QStringLiteral("graph settings lost on reopen"));
        return true;
    }

    // ---- log review with a connected ECU ------------------------------------------------

    double liveDataValue(const QString &channel) const
    {
        CommsController *comms = m_app.commsController();
        return comms ? comms->liveData().value(channel) : std::nan("");
    }

    bool connectMock()
    {
        m_app.applyConnectionSettings(
            {{QStringLiteral("protocol"), QStringLiteral("Mock")}, {QStringLiteral("requestRateHz"), 50}});
        m_app.setWorkOffline(false);
        // Runs on every poll, and answers a pending sync question with choice 0 whenever one shows
        // up, since nobody is there to answer it.
        const auto connected = [this] {
            if (m_app.syncPending())
                m_app.resolveSync(0);
            return isConnected(m_app);
        };
        waitFor(connected, kConnectLimitMs);
        // Asks once more instead of using the result of waitFor, so a connection that completes
        // right at the limit still counts.
        if (!connected())
            return fail(QStringLiteral("Mock connection failed"));
        return true;
    }

    // Reports only that the control could not be found. Whether the click had any effect is for
    // the caller to check.
    bool clickNamed(const QString &name, const QString &missing)
    {
        QQuickItem *item = findAnywhere(name);
        if (!item)
            return fail(missing);
        clickItemOffCentre(item, Qt::LeftButton);
        return true;
    }

    // Checks that an open log can take over the gauges while the ECU stays connected, and that
    // each way out of review brings live values back. It ends with no log open and the connection
    // still up.
    bool connectedReview()
    {
        if (!connectMock())
            return false;
        const QString channel = m_channels.first();
        try {
            writeReviewLog(path("dashboard-review.mlg"), channel);
            writeReviewLog(path("background.mlg"), channel);
        } catch (const std::exception &error) {
            return fail(QStringLiteral("fixture log could not be written: ") + QString::fromLocal8Bit(error.what()));
        }
        loaded(path("dashboard-review.mlg"));
        if (!reviewed())
            return fail(QStringLiteral("connected log review did not activate"));

        m_readoutId = m_dash.addWidget(QStringLiteral("Readout"), channel);
        // The live graph covers y from 40 to 640, so placing the readout at 650 keeps the two from
        // overlapping.
        m_dash.applyWidgetProperties(m_readoutId, {{QStringLiteral("x"), 40}, {QStringLiteral("y"), 650},
                                                   {QStringLiteral("width"), 280}, {QStringLiteral("height"), 85}});
        m_driver.waitMs(100);
        QQuickItem *readout = findAnywhere(QStringLiteral("dashboardWidget:") + m_readoutId);
        QQuickItem *scrubber = findAnywhere(QStringLiteral("dashboardLogScrubber"));
        QQuickItem *play = findAnywhere(QStringLiteral("dashboardLogPlay"));
        if (!readout || !scrubber || !play)
            return fail(QStringLiteral("tuning-page review controls/readout missing"));
        m_window = readout->window();

        m_log.seek(0.2);
        m_driver.waitMs(100);
        // The cursor value must reach both the application's live value and the gauge item;
        // checking one alone would miss a break between them.
        if (m_app.liveValue(channel) != m_log.valueForChannel(channel)
            || readout->property("liveValue").toDouble() != m_app.liveValue(channel))
            return fail(QStringLiteral("connected readout ignored log cursor"));
        clickItemOffCentre(scrubber, Qt::LeftButton);
        if (!(m_log.cursorA() > 0.2) || readout->property("liveValue").toDouble() != m_log.valueForChannel(channel))
            return fail(QStringLiteral("main-page scrubber did not update gauge"));
        // The same button starts and pauses. The position is saved first so that the second click
        // can be shown to come after real progress.
        const double scrubbed = m_log.cursorA();
        clickItemOffCentre(play, Qt::LeftButton);
        if (!m_log.playing())
            return fail(QStringLiteral("main-page Play failed"));
        m_driver.waitMs(100);
        clickItemOffCentre(play, Qt::LeftButton);
        if (m_log.playing() || !(m_log.cursorA() > scrubbed))
            return fail(QStringLiteral("main-page playback/pause failed"));
        const double first = m_app.liveValue(channel);
        // At the requested rate of 50 per second, several live updates fall within 150 ms, and
        // none may overwrite the paused log value.
        m_driver.waitMs(150);
        if (m_app.liveValue(channel) != first || !isConnected(m_app))
            return fail(QStringLiteral("live ticks replaced paused log values"));
        grab("tuning-page-log-review");

        if (!clickNamed(QStringLiteral("dashboardReturnToRealtime"), QStringLiteral("return-to-realtime control missing")))
            return false;
        // Both sides are read back to back with no wait between them, so a new live sample cannot
        // slip in and make them differ.
        if (reviewed() || m_app.liveValue(channel) != liveDataValue(channel))
            return fail(QStringLiteral("return to realtime retained playback override"));

        if (!loaded(path("known.mlg")))
            return fail(QStringLiteral("second review log load failed"));
        if (!loaded(path("background.mlg")))
            return fail(QStringLiteral("background review log load failed"));
        // The steps below count on three tabs: the dashboard review log at 0, the known log at 1
        // and the background log at 2. Closing tab 2 must not disturb playback in tab 0.
        m_log.selectTab(0);
        m_log.seek(0);
        m_log.setPlaying(true);
        m_log.closeTab(2);
        if (!m_log.playing() || !reviewed())
            return fail(QStringLiteral("closing background tab interrupted playback"));
        m_log.setPlaying(false);
        m_log.selectTab(0);
        m_driver.waitMs(100);
        if (!clickNamed(QStringLiteral("dashboardCloseLog"), QStringLiteral("main-page close control missing")))
            return false;
        // One log is still open after this close, yet the gauges must show live data; the next tab
        // may not take over review by itself.
        if (!m_log.hasLog() || reviewed() || m_app.liveValue(channel) != liveDataValue(channel))
            return fail(QStringLiteral("close with another tab did not restore realtime"));
        // Moving the cursor in the remaining log is what turns review on again. The second close
        // then removes the last log.
        m_log.seek(1);
        if (!reviewed())
            return fail(QStringLiteral("scrubbing did not re-enter review"));
        if (!clickNamed(QStringLiteral("dashboardCloseLog"), QStringLiteral("main-page close control missing")))
            return false;
        if (m_log.hasLog())
            return fail(QStringLiteral("closing last log retained playback"));
        m_dash.removeWidget(m_readoutId);
        return true;
    }

    // ---- recording ---------------------------------------------------------------------------

    bool selectorsMatch() const
    {
        const QVariantList fields = m_log.fields();
        for (int g = 0; g < 4; ++g) {
            for (int s = 0; s < 4; ++s) {
                QQuickItem *picker = findInWindow(QStringLiteral("datalogChannel:%1:%2").arg(g).arg(s));
                const int slot = m_log.graphSlot(g, s);
                // Index 0 is the empty choice, so slot -1 gives index 0 and field 3 gives index 4.
                if (!picker || picker->property("currentIndex").toInt() != slot + 1)
                    return false;
                if (slot >= 0 && slot < fields.size()) {
                    const QString name = fields.at(slot).toMap().value(QStringLiteral("name")).toString();
                    // Only the start is compared, so the picker may show more text after the name.
                    if (!picker->property("currentText").toString().startsWith(name))
                        return false;
                }
            }
        }
        return true;
    }

    // The channels come from chooseChannels. A refused start shows up as a timeout, because only
    // the recording flag is watched.
    bool recordingStarts(const char *file, qint64 limitMs)
    {
        m_log.startRecording(path(file), 50, m_channels);
        return waitFor([this] { return m_log.recording(); }, limitMs);
    }

    bool liveGraphSamples()
    {
        QQuickItem *graph = findAnywhere(QStringLiteral("dashboardLiveGraphPlot:") + m_graphId);
        QVariant history;
        // The item's own method is called by name and must return a QVariant to match the return
        // argument. A failed call and an empty history are treated alike.
        if (!graph || !QMetaObject::invokeMethod(graph, "history", Q_RETURN_ARG(QVariant, history))
            || history.toList().isEmpty())
            return fail(QStringLiteral("live widget did not capture samples"));
        graph->setProperty("paused", true);
        const double end = graph->property("displayEnd").toDouble();
        m_driver.waitMs(250);
        // While paused, new samples must keep arriving, so latestTime moves on, but the displayed
        // end must not change. The result is stored so that the widget is resumed before a failure
        // is reported.
        const bool ok = graph->property("latestTime").toDouble() > end && graph->property("displayEnd").toDouble() == end;
        graph->setProperty("paused", false);
        if (!ok)
            return fail(QStringLiteral("live widget pause stopped ingesting or failed to freeze history"));
        return true;
    }

    // Looks at a log that is still being written: first paused at its start, then following the
    // newest sample.
    bool viewerWhileRecording()
    {
        m_app.showView(QStringLiteral("datalog"));
        m_driver.waitMs(250);
        // m_window still points at the dashboard's window from the earlier stage, so it is set
        // again before the datalog view is used.
        findDatalogWindow();
        if (!m_log.recording() || !m_log.liveLog() || m_log.recordCount() < 10)
            return fail(QStringLiteral("recording did not stream into viewer"));
        // A recording has five fields for four channels, so the channels sit at indices 1 to 4.
        for (int s = 0; s < 4; ++s)
            m_log.setGraphSlot(0, s, s + 1);
        const int count = m_log.recordCount();
        // Following is switched off before the seek; otherwise new samples could pull the cursor
        // back to the live end while its position is being checked.
        m_log.setFollowLive(false);
        m_log.seek(m_log.firstTime());
        const double cursor = m_log.cursorA();
        m_driver.waitMs(300);
        if (!(m_log.recordCount() > count) || m_log.cursorA() != cursor)
            return fail(QStringLiteral("paused live review stopped recording or moved cursor"));
        for (const QString &name : std::as_const(m_channels)) {
            if (!reviewed() || m_app.liveValue(name) != m_log.valueForChannel(name))
                return fail(QStringLiteral("live recording review did not drive gauges"));
        }
        m_log.setFollowLive(true);
        m_driver.waitMs(150);
        if (reviewed() || m_app.liveValue(m_channels.first()) != liveDataValue(m_channels.first()))
            return fail(QStringLiteral("Follow live did not restore realtime gauges"));
        // With following on, the cursor must sit exactly at the end of the log, and graph 0 must
        // return one trace for each of its four slots.
        const double lastTime = m_log.hasLog() ? m_log.duration() : 0;
        const QVariantList traces = m_log.graphData(0, 100);
        if (m_log.cursorA() != lastTime || traces.size() != 4)
            return fail(QStringLiteral("return to live edge failed"));
        for (const QVariant &entry : traces) {
            const QVariantMap trace = entry.toMap();
            // The visible range can be narrower than the whole log but never wider, so actualMin
            // may not go below logMin nor actualMax above logMax. This has to hold while records
            // are still being added.
            if (!trace.contains(QStringLiteral("logMin")) || !trace.contains(QStringLiteral("logMax"))
                || trace.value(QStringLiteral("actualMin")).toDouble() < trace.value(QStringLiteral("logMin")).toDouble()
                || trace.value(QStringLiteral("actualMax")).toDouble() > trace.value(QStringLiteral("logMax")).toDouble())
                return fail(QStringLiteral("live whole-log extrema missing"));
        }
        grab("recording-live");
        return true;
    }

    // Closes the log while it records and is being reviewed, then checks that writing stopped,
    // that the file reads back, and that it cannot be recorded over.
    bool closedRecording()
    {
        m_log.seek(m_log.firstTime());
        m_log.closeLog();
        if (!waitFor([this] { return !m_log.recording(); }, kRecordLimitMs))
            return fail(QStringLiteral("closing live log did not stop recording"));
        // Sample count and file size are taken once recording has stopped and compared after
        // another 250 ms, so a late write or a reopened log would show.
        const qlonglong samples = m_log.recordedSamples();
        const qint64 size = QFileInfo(path("recorded.mlg")).size();
        m_driver.waitMs(250);
        if (m_log.hasLog() || m_log.recordedSamples() != samples || QFileInfo(path("recorded.mlg")).size() != size
            || !isConnected(m_app))
            return fail(QStringLiteral("closed log reopened, kept writing or disconnected ECU"));

        vl::mlg::MlgFile recorded;
        try {
            recorded = vl::mlg::MlgFile::load(path("recorded.mlg"));
        } catch (const std::exception &error) {
            return fail(QStringLiteral("recorded log unreadable: ") + QString::fromLocal8Bit(error.what()));
        }
        // Four channels plus one more field make five, at least ten records are required, and the
        // single marker is the one that recording requested.
        if (recorded.fields.size() != 5 || recorded.records.size() <= 9 || recorded.markers.size() != 1)
            return fail(QStringLiteral("recording round trip/marker/channel limit failed"));
        const QList<double> times = recorded.times();
        // A 16-bit stamp wraps after 65536 counts, about 0.66 s at the fixtures' rate, and this
        // recording ran for longer than 1.1 s. Times that are not carried across the wrap would
        // jump backwards here.
        for (qsizetype i = 1; i < times.size(); ++i) {
            if (times.at(i) < times.at(i - 1))
                return fail(QStringLiteral("recorded timestamp rollover failed"));
        }

        const qint64 kept = QFileInfo(path("recorded.mlg")).size();
        // The file already exists, so the start must be refused with an error and leave its size
        // unchanged.
        m_log.startRecording(path("recorded.mlg"), 50, m_channels);
        m_driver.waitMs(100);
        if (QFileInfo(path("recorded.mlg")).size() != kept || m_log.error().isEmpty())
            return fail(QStringLiteral("existing log was overwritten"));
        if (!loaded(path("recorded.mlg")) || m_log.recordCount() != recorded.records.size())
            return fail(QStringLiteral("recorded log did not open in viewer"));
        return true;
    }

    // Checks that starting a recording keeps the channel pickers as they were, then stops it with
    // the dashboard's Close button. It relies on the log opened at the end of closedRecording and
    // on m_window being the datalog window.
    bool secondRecording()
    {
        for (int s = 0; s < 4; ++s)
            m_log.setGraphSlot(0, s, s + 1);
        m_driver.waitMs(100);
        // Comparing before the start as well shows that a later mismatch came from starting the
        // recording.
        if (!selectorsMatch())
            return fail(QStringLiteral("picker selection missing before starting second log"));
        m_log.startRecording(path("second-recording.mlg"), 50, m_channels);
        if (!waitFor([this] { return m_log.recording() && m_log.liveLog() && m_log.recordCount() > 10; }, 10000))
            return fail(QStringLiteral("second recording did not start"));
        m_driver.waitMs(100);
        if (!selectorsMatch())
            return fail(QStringLiteral("recording start reset picker labels to None"));
        grab("recording-channel-selectors");

        m_app.showView(QStringLiteral("dashboard"));
        m_driver.waitMs(100);
        if (!clickNamed(QStringLiteral("dashboardCloseLog"), QStringLiteral("main-page close recording control missing")))
            return false;
        waitFor([this] { return !m_log.recording(); }, kRecordLimitMs);
        // The flags are read again here, so a timeout in the wait above is reported by this check.
        if (m_log.recording() || reviewed() || !isConnected(m_app))
            return fail(QStringLiteral("main-page Close did not stop recording and restore realtime"));
        try {
            const vl::mlg::MlgFile second = vl::mlg::MlgFile::load(path("second-recording.mlg"));
            // The number of records in the file must equal the controller's own count, so samples
            // still buffered at the time of the close must have been written out.
            if (second.records.size() <= 9 || second.records.size() != m_log.recordedSamples())
                return fail(QStringLiteral("close did not flush all recorded samples"));
        } catch (const std::exception &error) {
            return fail(QStringLiteral("second recording unreadable: ") + QString::fromLocal8Bit(error.what()));
        }
        return true;
    }

    // Runs the recording stages and finishes by cutting the connection during a recording. The
    // application is left offline.
    bool recording()
    {
        if (!recordingStarts("recorded.mlg", kRecordLimitMs))
            return fail(QStringLiteral("recording did not start"));
        m_driver.waitMs(1100);
        // Raises the signal directly in place of a user action. It must happen during the first
        // recording, because closedRecording expects exactly one marker in that file.
        emit m_log.markerRequested(QStringLiteral("Test marker"));
        m_driver.waitMs(150);
        grab("live-graph-widget");
        if (!liveGraphSamples() || !viewerWhileRecording() || !closedRecording() || !secondRecording())
            return false;

        if (!recordingStarts("disconnect.mlg", kRecordLimitMs))
            return fail(QStringLiteral("disconnect fixture did not start"));
        // Going offline has to end the recording without a separate stop call.
        m_app.setWorkOffline(true);
        if (!waitFor([this] { return !m_log.recording(); }, kRecordLimitMs))
            return fail(QStringLiteral("recording did not stop on disconnect"));
        return true;
    }

    AppController &m_app;
    DatalogController &m_log;
    DashboardController &m_dash;
    UiDriver m_driver;
    QString m_evidence;
    // Removes the folder and its fixtures when the scenario is destroyed, so no check may use
    // those files afterwards.
    QTemporaryDir m_folder;
    QQuickWindow *m_window = nullptr;
    double m_logMin = 0;
    QStringList m_outputs;
    QStringList m_channels;
    QString m_graphId;
    QString m_readoutId;
};

} // namespace

// Turns the scenario into a single pass or fail result. Exceptions that the stages do not handle
// themselves end up here, are printed, and count as failure.
bool datalogSmoke(SmokeContext &context)
{
    try {
        // The scenario is a temporary, so it and its folder are gone before this function returns.
        return DatalogScenario(context.app).run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "datalog: stopped by an error: %s\n", error.what());
    }
    return false;
}
