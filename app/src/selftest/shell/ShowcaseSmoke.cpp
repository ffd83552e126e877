/*
 * Builds a throwaway project with a generated tune and log, connects it to the mock ECU and
 * records the main window, either as PNG stills or as a film piped frame by frame into an encoder
 * process. ShowcaseRun holds all state, and its run() takes the steps in a fixed order: settings,
 * definition, project, log, then the live connection, then one of the two recordings. A step that
 * fails prints its reason and returns false, which ends the run; the destructor then undoes
 * whatever had been started.
 */
#include "selftest/shell/ShowcaseSmoke.h"

#include "selftest/shell/ShowcaseFrames.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "datalog/DatalogController.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "ini/IniField.h"
#include "ini/IniFile.h"
#include "mlg/MlgWriter.h"
#include "project/ProjectManager.h"
#include "startup/ThemeController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr int kStillWaitMs = 1200;
constexpr int kRiseLimitMs = 44999;
constexpr int kRisePollMs = 100;
constexpr int kConnectLimitMs = 29999;
constexpr int kConnectPollMs = 50;
// Together with the 20 ms poll this gives a log about 4 seconds to load.
constexpr int kLoadPolls = 200;
constexpr int kLoadPollMs = 20;
constexpr int kDashboardRunMs = 30000;
constexpr int kLogRecords = 6000;
constexpr int kLogFields = 8;
constexpr int kDefaultVeSize = 16;
constexpr int kWarmupPoints = 12;
constexpr double kPi = 3.14159;
constexpr int kEncoderStartMs = 5000;
constexpr int kEncoderStallMs = 15000;
constexpr int kEncoderFinishMs = 60000;
// Three frames of 1600 x 900 x 4 = 5,760,000 bytes, so 17,280,000 bytes may wait in memory before
// sendFrame holds the film back.
constexpr qsizetype kEncoderQueueBytes = 3 * showcase::kFrameBytes;

// The result is always false, so callers can write "return fail(...)" or "capture || fail(...)"
// and have the reason printed only when the step went wrong.
bool fail(const char *reason)
{
    std::fprintf(stderr, "showcase: %s\n", reason);
    return false;
}

int firstDimension(vl::project::ProjectManager &project, const QString &name, int missing)
{
    // The caller's fallback stands in for an unknown field or one without a shape. A fallback of 0
    // makes the caller's loop skip the field altogether.
    const auto entry = project.findField(name);
    if (!entry.field || entry.field->Shape.empty())
        return missing;
    return entry.field->Shape.front();
}

// The generated tune: a VE table with a load slope and an rpm hump, its
// axes, the warm-up enrichment and the coolant correction.
void writeSyntheticTune(vl::project::ProjectManager &project)
{
    // One size serves both axes and the table, which is therefore filled as a square, with load
    // along i and rpm along j.
    const int n = firstDimension(project, QStringLiteral("veTable"), kDefaultVeSize);
    for (int i = 0; i < n; ++i) {
        // Runs from 0 to 1 over the bins, so the rpm axis spans 800 to 7400 and the load axis 20
        // to 200. A single bin gets 0 instead of a division by zero.
        const double step = n > 1 ? double(i) / (n - 1) : 0.0;
        project.setValue(QStringLiteral("veRpmBins"), i, std::round(800 + 6600 * step));
        project.setValue(QStringLiteral("veLoadBins"), i, std::round(20 + 180 * step));
        for (int j = 0; j < n; ++j) {
            const double across = n > 1 ? double(j) / (n - 1) : 0.0;
            const double tilt = n > 1 ? double(5 * j) / (n - 1) : 0.0;
            // Cells are addressed row by row: with n = 16, row 2 and column 3 is index 35. The
            // value grows from 42 in the first cell to about 42 + 40 + 5 = 87 in the last, with
            // the sine adding up to 22 in the middle columns.
            project.setValue(QStringLiteral("veTable"), i * n + j,
                             42 + 40 * step + 22 * std::sin(kPi * across) + tilt);
        }
    }
    for (int i = 0; i < kWarmupPoints; ++i) {
        // Bins run from -20 to 90 in steps of 10, while the enrichment decays from 195 towards
        // 100, reaching about 102 at the last point.
        project.setValue(QStringLiteral("warmupBins"), i, 10.0 * i - 20);
        project.setValue(QStringLiteral("warmupValues"), i, 100 + 95 * std::exp(-i / 3.0));
    }
    const int m = firstDimension(project, QStringLiteral("cltFuelCorrBins"), 0);
    for (int i = 0; i < m; ++i) {
        const double step = m > 1 ? double(i) / (m - 1) : 0.0;
        project.setValue(QStringLiteral("cltFuelCorrBins"), i, 160 * step - 40);
        project.setValue(QStringLiteral("cltFuelCorr"), i, 1 + 0.95 * std::exp(-i / 3.0));
    }
}

// The generated drive: a slow throttle sweep over 60 s at 100 records per
// second.
void writeSyntheticLog(const QString &path)
{
    // The order matters outside this function: loadSyntheticLog picks its graph channels by
    // position in this list, and the values given to appendRecord follow it too.
    const char *names[kLogFields] = {"Time", "RPMValue", "MAPValue", "TPSValue",
                                     "coolant", "afr", "VBatt", "ignitionAdvance"};
    const char *units[kLogFields] = {"s", "RPM", "kPa", "%", "C", "AFR", "V", "deg"};
    QList<vl::mlg::MlgField> fields;
    for (int f = 0; f < kLogFields; ++f) {
        vl::mlg::MlgField field;
        field.dataType = 7;
        field.name = QString::fromLatin1(names[f]);
        field.units = QString::fromLatin1(units[f]);
        field.digits = f == 1 ? 0 : 2;
        fields.append(field);
    }
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(0, QString());
    for (int k = 0; k < kLogRecords; ++k) {
        const double t = k / 100.0;
        // Swings between 0 and 1 once every 4 pi, or about 12.6 seconds. The engine channels are
        // all derived from it and so move together: at 0 the record shows 1300 rpm and 35 kPa, at
        // 1 it shows 6200 rpm and 155 kPa.
        const double a = (1 - std::cos(0.5 * t)) / 2;
        // The record's time stamp wraps at 65536: record 65 carries 65000 and record 66 carries
        // 66000 - 65536 = 464. The Time field holds the unwrapped seconds.
        writer.appendRecord((qint64(k) * 1000) % 65536,
                            {t, 1300 + 4900 * a, 35 + 120 * a, 8 + 87 * a, 84 + 2 * std::sin(0.15 * t),
                             14.7 - 2.6 * a + 0.12 * std::sin(3 * t), 14.1 + 0.08 * std::sin(t), 32 - 13 * a});
    }
    writer.save(path);
}

// One dashboard widget as plain data, with its place kept apart from the other properties;
// addWidgetAt merges the two.
struct DemoWidget {
    const char *type;
    const char *channel;
    int x, y, width, height;
    QVariantMap properties;
};

QList<DemoWidget> demoDashboard()
{
    const auto gauge = [](const char *title, int min, int max) {
        return QVariantMap{{QStringLiteral("title"), QString::fromLatin1(title)},
                           {QStringLiteral("min"), min},
                           {QStringLiteral("max"), max}};
    };
    QVariantMap rpm = gauge("RPM", 0, 8000);
    rpm.insert(QStringLiteral("highWarning"), 6500);
    QVariantMap coolant = gauge("Coolant", -40, 140);
    coolant.insert(QStringLiteral("highWarning"), 105);
    coolant.insert(QStringLiteral("highCritical"), 115);
    const auto title = [](const char *text) {
        return QVariantMap{{QStringLiteral("title"), QString::fromLatin1(text)}};
    };
    // The gauges are 430 wide at a pitch of 470, so the fourth ends at 1450 + 430 = 1880, the same
    // right edge as the graph at 520 + 1360. This leaves a margin of 40 in the 1920-pixel window
    // that stills() sets up.
    return {
        {"Gauge", "RPMValue", 40, 40, 430, 430, rpm},
        {"Gauge", "MAPValue", 510, 40, 430, 430, gauge("MAP", 0, 250)},
        {"Gauge", "coolant", 980, 40, 430, 430, coolant},
        {"Gauge", "AFRValue", 1450, 40, 430, 430, gauge("AFR", 10, 20)},
        {"Readout", "TPSValue", 40, 520, 440, 140, title("Throttle")},
        {"Readout", "VBatt", 40, 680, 440, 140, title("Battery")},
        {"Readout", "ignitionAdvanceCyl1", 40, 840, 440, 140, title("Ignition timing")},
        {"LiveGraph", "RPMValue", 520, 520, 1360, 460,
         {{QStringLiteral("graphChannels"),
           QStringList{QStringLiteral("RPMValue"), QStringLiteral("MAPValue"), QStringLiteral("TPSValue")}}}},
    };
}

void addWidgetAt(DashboardController &dashboard, const DemoWidget &widget)
{
    // addWidget takes only a type and a channel, so position and size go in afterwards through the
    // id it returns. The copy leaves the description itself unchanged.
    QVariantMap properties = widget.properties;
    properties.insert(QStringLiteral("x"), widget.x);
    properties.insert(QStringLiteral("y"), widget.y);
    properties.insert(QStringLiteral("width"), widget.width);
    properties.insert(QStringLiteral("height"), widget.height);
    const QString id =
        dashboard.addWidget(QString::fromLatin1(widget.type), QString::fromLatin1(widget.channel));
    dashboard.applyWidgetProperties(id, properties);
}

int findFuelTabPage(const DashboardController &dashboard)
{
    // Matches the exact title and returns the first hit; -1 tells the caller that the definition
    // brought no such page.
    const QVariantList pages = dashboard.pages();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).toMap().value(QStringLiteral("title")).toString() == QLatin1String("Fuel Tab"))
            return i;
    }
    return -1;
}

// One complete recording, used once. The application and theme are borrowed and must outlive it,
// while the temporary folder, the encoder process and the open demo project are its own to clean
// up. Copying is disabled because a second destructor would close and restore the same things
// again.
class ShowcaseRun
{
public:
    explicit ShowcaseRun(SmokeContext &context)
        : m_app(context.app), m_theme(context.theme), m_definition(context.iniPath), m_driver(showcaseHelpers())
    {
    }
    ShowcaseRun(const ShowcaseRun &) = delete;
    ShowcaseRun &operator=(const ShowcaseRun &) = delete;
    // From the live state on, every exit puts the table editor's smart
    // tuning and trail back.
    // A demo project left open by a failure is closed before its folder
    // goes, so that no later save writes outside the folder.
    ~ShowcaseRun()
    {
        // The encoder goes first, since it may still be waiting for frames that will not come.
        // This body runs before the members are destroyed, so the temporary folder still exists
        // while the project is being closed.
        stopEncoder();
        if (m_restoreEditor) {
            m_app.tableEditor()->setSmartTune(false);
            m_app.tableEditor()->setTrailSeconds(m_trailSeconds);
        }
        // An exception leaving a destructor would end the whole process, so it is reported here
        // and goes no further.
        try {
            if (m_projectOpen && m_app.hasProject())
                m_app.closeProject();
        } catch (...) {
            std::fprintf(stderr, "showcase: closing the demo project failed\n");
        }
    }

    bool run();

private:
    bool preconditions();
    bool combineViews();
    bool openDemo();
    bool loadSyntheticLog();
    void prepareTableAndDashboard() const;
    bool connect();
    bool stills();
    bool tableStills();
    bool tuningViewStill();
    bool dashboardStill();
    bool datalogStill();
    bool video();
    bool startEncoder();
    bool enterScene(int scene);
    void frameActions(int frame) const;
    bool sendFrame(const QImage &frame);
    bool finishEncoder();
    void stopEncoder();

    // Searches below the main window's content, so it can be used only after openDemo() has found
    // that window.
    QQuickItem *item(const QString &name) const { return m_driver.findItem(m_window->contentItem(), name); }
    bool waitRpmRise(double threshold) const;
    bool captureStill(const QString &name) const;

    AppController &m_app;
    ThemeController &m_theme;
    QString m_definition;
    UiDriver m_driver;
    // A folder for the PNG files in stills mode, otherwise the path of the film file.
    QString m_output;
    QString m_views;
    QString m_ffmpeg;
    bool m_stillsMode = false;
    QTemporaryDir m_folder;
    QQuickWindow *m_window = nullptr;
    // Set once connect() has stored the trail length, so the destructor never writes back a value
    // that was not read.
    bool m_restoreEditor = false;
    bool m_projectOpen = false;
    double m_trailSeconds = 0;
    // The film: the encoder child, the surface of the 3-D scene, the curve
    // of the curve scene, the dashboard page to return to, and the clock
    // time that scene 2's engine wait took, which the film does not count.
    std::unique_ptr<QProcess> m_encoder;
    // Turns null by itself if the view destroys the item, which is why frameActions tests it on
    // each frame.
    QPointer<QQuickItem> m_surface;
    QString m_curve;
    int m_pageBefore = 0;
    qint64 m_pausedMs = 0;
    int m_frame = 0;
    QElapsedTimer m_filmClock;
};

bool ShowcaseRun::preconditions()
{
    m_output = qEnvironmentVariable("VL_SHOWCASE_OUTPUT");
    m_ffmpeg = qEnvironmentVariable("VL_SHOWCASE_FFMPEG");
    m_stillsMode = qEnvironmentVariableIsSet("VL_SHOWCASE_STILLS");
    m_views = qEnvironmentVariable("VL_SHOWCASE_VIEWS");
    // A file, a folder or a dangling link at the video path is never
    // replaced.
    const QFileInfo output(m_output);
    // Stills need only an output path, which may be an existing folder. The film also needs an
    // encoder and an unused path; the separate link test is there because exists() is false for a
    // link whose target is gone.
    if (m_output.isEmpty()
        || !(m_stillsMode || (!m_ffmpeg.isEmpty() && !output.exists() && !output.isSymLink())))
        return fail("provide a new output path and ffmpeg executable");
    return true;
}

bool ShowcaseRun::combineViews()
{
    // The extra views are optional: without them the definition is used as it is.
    if (m_views.isEmpty())
        return true;
    QFile definition(m_definition);
    QFile views(m_views);
    if (!definition.open(QIODevice::ReadOnly) || !views.open(QIODevice::ReadOnly))
        return fail("VL_SHOWCASE_VIEWS unreadable");
    const QByteArray viewBytes = views.readAll();
    const qsizetype section = viewBytes.indexOf("[TuningViews]");
    if (section < 0)
        return fail("VL_SHOWCASE_VIEWS has no [TuningViews]");
    const QString combinedPath = m_folder.filePath(QStringLiteral("demo-with-views.ini"));
    QFile combined(combinedPath);
    if (!combined.open(QIODevice::WriteOnly))
        return fail("combined INI");
    // Everything from the section header to the end of the views file is appended. The newline
    // keeps the header on a line of its own when the definition doesn't end with one.
    const QByteArray bytes = definition.readAll() + '\n' + viewBytes.mid(section);
    // Writes are buffered, so a full disk may show up only at the flush. Both results are checked
    // before m_definition is switched to the new file.
    if (combined.write(bytes) != bytes.size() || !combined.flush())
        return fail("combined INI");
    m_definition = combinedPath;
    return true;
}

bool ShowcaseRun::openDemo()
{
    m_app.setWorkOffline(true);
    if (!m_app.createProject(QStringLiteral("Velmora demo"), m_folder.filePath(QStringLiteral("project")),
                             QStringLiteral("Synthetic product demonstration"), m_definition,
                             {{QStringLiteral("protocol"), QStringLiteral("Mock")}}, {}))
        return fail("project creation");
    // Set as soon as the project exists, so that a later failure, such as a missing main window,
    // still gets it closed by the destructor.
    m_projectOpen = true;
    m_app.setWorkOffline(true);
    m_app.setMaximizeOnLaunch(false);
    m_app.setUsePopoutsOnly(false);
    m_theme.setThemeName(QStringLiteral("Dark"));
    m_theme.setUiScale(1.0);
    for (QWindow *window : QGuiApplication::allWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->objectName() == QLatin1String("velmoraMainWindow"))
            m_window = quick;
    }
    if (!m_window)
        return fail("main window missing");
    m_window->showNormal();
    // Exactly the area that composeFrame leaves under the caption, 900 - 80 = 820 high, so a grab
    // at a device pixel ratio of 1 isn't rescaled. stills() chooses a larger size later.
    m_window->resize(1600, 820);
    m_driver.waitMs(300);
    writeSyntheticTune(m_app.projectManager());
    return true;
}

// The log is opened by its absolute path: the working folder stays as it is.
bool ShowcaseRun::loadSyntheticLog()
{
    const QString path = m_folder.filePath(QStringLiteral("Demo-drive.mlg"));
    try {
        writeSyntheticLog(path);
    } catch (const std::exception &) {
        return fail("synthetic log load");
    }
    DatalogController &datalog = *m_app.datalog();
    datalog.openLog(path);
    // Loading goes on in the background, and waitMs lets it advance between the polls. The test
    // below covers both a load that ran out of time and one that ended with the wrong number of
    // records.
    for (int i = 0; i < kLoadPolls && datalog.busy(); ++i)
        m_driver.waitMs(kLoadPollMs);
    if (datalog.busy() || !datalog.hasLog() || datalog.recordCount() != kLogRecords)
        return fail("synthetic log load");
    for (int field = 0; field < kLogFields; ++field)
        datalog.assignField(field, -1);
    // The last argument is a position in writeSyntheticLog's list: 1, 2 and 3 are rpm, MAP and
    // throttle, 5 and 7 are AFR and ignition advance.
    datalog.setGraphSlot(0, 0, 1);
    datalog.setGraphSlot(0, 1, 2);
    datalog.setGraphSlot(0, 2, 3);
    datalog.setGraphSlot(1, 0, 5);
    datalog.setGraphSlot(1, 1, 7);
    datalog.fit();
    return true;
}

void ShowcaseRun::prepareTableAndDashboard() const
{
    m_app.navigate(QStringLiteral("veTableTbl"));
    m_driver.waitMs(300);
    DashboardController &dashboard = *m_app.dashboard();
    dashboard.setTextViewArea(10, 105, 1600, 950);
    // The loop walks a list taken beforehand, so removing widgets doesn't disturb it.
    const QVariantList widgets = dashboard.widgets();
    for (const QVariant &widget : widgets) {
        const QVariantMap map = widget.toMap();
        const int type = map.value(QStringLiteral("widgetType")).toInt();
        if (type == 4 || type == 5 || type == 7)
            dashboard.removeWidget(map.value(QStringLiteral("id")).toString());
    }
    m_driver.waitMs(200);
}

bool ShowcaseRun::connect()
{
    m_app.setWorkOffline(false);
    QElapsedTimer timer;
    timer.start();
    // Being connected isn't enough to leave early, because messages must also be flowing. A
    // pending sync question is answered on the way, since nobody is there to do it.
    while (timer.elapsed() <= kConnectLimitMs) {
        if (m_app.connectionStatus() == QLatin1String("Connected") && m_app.messagesPerSecond() > 0)
            break;
        if (m_app.syncPending())
            m_app.resolveSync(1);
        m_driver.waitMs(kConnectPollMs);
    }
    // After the time limit the status alone decides. If no live values arrive, the next
    // waitRpmRise() is where the run fails.
    if (m_app.connectionStatus() != QLatin1String("Connected"))
        return fail("demo ECU never connected");
    m_app.datalog()->resumeRealtime();
    // Read before any still or scene sets its own trail length, then flagged for the destructor.
    m_trailSeconds = m_app.tableEditor()->trailSeconds();
    m_restoreEditor = true;
    return true;
}

bool ShowcaseRun::waitRpmRise(double threshold) const
{
    QElapsedTimer timer;
    timer.start();
    double previous = m_app.liveValue(QStringLiteral("RPMValue"));
    while (timer.elapsed() <= kRiseLimitMs) {
        m_driver.waitMs(kRisePollMs);
        const double current = m_app.liveValue(QStringLiteral("RPMValue"));
        // Only an upward crossing between two polls counts. With a threshold of 1500, going from
        // 1400 to 1520 ends the wait, but 1600 to 1700 doesn't: an engine already above must first
        // drop and climb again. Captures therefore begin on a rising engine.
        if (previous < threshold && current >= threshold)
            return true;
        previous = current;
    }
    return false;
}

bool ShowcaseRun::captureStill(const QString &name) const
{
    // The pause lets the last change reach the screen before the grab. Saving fails if the output
    // folder is missing, so stills() creates it first.
    m_driver.waitMs(kStillWaitMs);
    return m_window->grabWindow().save(QDir(m_output).filePath(name + QStringLiteral(".png")));
}

bool ShowcaseRun::tableStills()
{
    m_app.navigate(QStringLiteral("veTableTbl"));
    m_driver.waitMs(300);
    QQuickItem *view = item(QStringLiteral("tableEditorView"));
    if (!view)
        return fail("table view missing");
    TableEditorController &editor = *m_app.tableEditor();
    // The first call sets one corner of a block and the second, with true, extends it to the
    // opposite corner; the change then applies to the whole block.
    editor.selectCell(6, 8, false);
    editor.selectCell(8, 11, true);
    editor.addToSelected(4.0);
    editor.selectCell(18, 4, false);
    editor.selectCell(20, 8, true);
    editor.addToSelected(-3.0);
    editor.setTrailSeconds(8.0);
    editor.setSmartTune(true);
    // Smart tuning and the trail are already on here, so the picture taken as the engine passes
    // 5200 rpm has them at work.
    if (!waitRpmRise(5200))
        return fail("demo engine never climbed");
    if (!captureStill(QStringLiteral("table-editor")))
        return fail("table capture");
    view->setProperty("show3D", true);
    m_driver.waitMs(300);
    // The surface is looked up only after show3D has had time to take effect. Zoom and yaw are set
    // before the reload so that it draws with them.
    if (QQuickItem *surface = item(QStringLiteral("tableSurface"))) {
        surface->setProperty("zoom", 2.3);
        surface->setProperty("yaw", 0.75);
        UiDriver::invokeNamed(surface, "reload");
    }
    if (!captureStill(QStringLiteral("3d-view")))
        return fail("3D capture");
    // Puts the flat table back and stops the tuning, so the later stills don't keep changing the
    // table.
    view->setProperty("show3D", false);
    editor.setSmartTune(false);
    return true;
}

bool ShowcaseRun::tuningViewStill()
{
    // Without a views file this still is left out and the run goes on.
    if (m_views.isEmpty())
        return true;
    m_app.clearTextView();
    m_app.showView(QStringLiteral("dashboard"));
    m_driver.waitMs(300);
    const int page = findFuelTabPage(*m_app.dashboard());
    if (page < 0)
        return fail("Fuel Tab tuning view missing");
    m_app.dashboard()->setActivePageIndex(page);
    if (!waitRpmRise(1000))
        return fail("demo engine never climbed");
    return captureStill(QStringLiteral("tuning-view")) || fail("tuning view capture");
}

bool ShowcaseRun::dashboardStill()
{
    m_app.clearTextView();
    m_app.showView(QStringLiteral("dash"));
    m_driver.waitMs(300);
    DashboardController &dashboard = *m_app.dashboard();
    dashboard.addPage(QStringLiteral("Engine"));
    // The widgets are added after the new page. The 30 seconds that follow give the live graph
    // some history to draw.
    for (const DemoWidget &widget : demoDashboard())
        addWidgetAt(dashboard, widget);
    m_driver.waitMs(kDashboardRunMs);
    return captureStill(QStringLiteral("dashboard")) || fail("dashboard capture");
}

bool ShowcaseRun::datalogStill()
{
    m_app.showView(QStringLiteral("datalog"));
    DatalogController &datalog = *m_app.datalog();
    // The generated log covers 0 to 59.99 seconds, so the range and the cursor at 31 lie well
    // inside it.
    datalog.setRange(20, 45);
    datalog.seek(31, true);
    m_driver.waitMs(300);
    if (QQuickItem *view = item(QStringLiteral("datalogView")))
        view->setProperty("graphCount", 2);
    return captureStill(QStringLiteral("datalog")) || fail("datalog capture");
}

bool ShowcaseRun::stills()
{
    m_window->resize(1920, 1080);
    m_driver.waitMs(1500);
    QDir().mkpath(m_output);
    // The chain stops at the first failure, with the project left open for the destructor to
    // close. On success it is closed here and the flag is cleared so that this doesn't happen
    // twice.
    if (!tableStills() || !tuningViewStill() || !dashboardStill() || !datalogStill())
        return false;
    m_app.setWorkOffline(true);
    m_driver.waitMs(300);
    m_app.closeProject();
    m_projectOpen = false;
    std::fprintf(stderr, "showcase: stills saved to %s\n", m_output.toLocal8Bit().constData());
    return true;
}

// ---- the film ---------------------------------------------------------------

bool ShowcaseRun::startEncoder()
{
    m_encoder = std::make_unique<QProcess>();
    // The encoder's own warnings go straight to this process's error output, next to the messages
    // of the showcase.
    m_encoder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_encoder->start(m_ffmpeg, showcase::encoderArguments(m_output), QIODevice::ReadWrite);
    if (!m_encoder->waitForStarted(kEncoderStartMs))
        return fail("encoder did not start");
    return true;
}

// A child still running when the scenario returns is killed; whatever it
// wrote stays at the output path.
void ShowcaseRun::stopEncoder()
{
    // Nothing to do in stills mode, where no encoder was made, or after finishEncoder() has seen
    // it exit.
    if (!m_encoder || m_encoder->state() == QProcess::NotRunning)
        return;
    m_encoder->kill();
    m_encoder->waitForFinished(kEncoderStartMs);
}

bool ShowcaseRun::enterScene(int scene)
{
    TableEditorController &editor = *m_app.tableEditor();
    DashboardController &dashboard = *m_app.dashboard();
    // Dropped first, so that a scene without a surface can't go on turning the one from an earlier
    // scene.
    m_surface = nullptr;
    // The first four scenes share the table editor, and only scene 3 switches it to 3-D. Smart
    // tuning starts in scene 2 and stays on through scene 3 until scene 4 turns it off.
    if (scene <= 3) {
        m_app.navigate(QStringLiteral("veTableTbl"));
        m_driver.waitMs(150);
        QQuickItem *view = item(QStringLiteral("tableEditorView"));
        if (!view)
            return fail("table view missing");
        view->setProperty("show3D", scene == 3);
        m_driver.waitMs(150);
        m_surface = item(QStringLiteral("tableSurface"));
        if (scene == 2) {
            editor.setTrailSeconds(8.0);
            editor.setSmartTune(true);
            // The wait for the engine may take many seconds. If it takes 9000 ms, these are added
            // to m_pausedMs and subtracted again in video(), so frame 360 is still due at 15000 ms
            // of film time. The short waits in the other branches do count as film time.
            const qint64 before = m_filmClock.elapsed();
            if (!waitRpmRise(1500))
                return fail("demo engine never climbed");
            m_pausedMs += m_filmClock.elapsed() - before;
        }
    } else if (scene == 4) {
        editor.setSmartTune(false);
        m_app.clearTextView();
        m_app.showView(QStringLiteral("dashboard"));
        m_driver.waitMs(150);
        // Unlike the stills, the film can't skip this scene, so the definition must contain the
        // page, either by itself or through the views file.
        const int page = findFuelTabPage(dashboard);
        if (page < 0)
            return fail("Fuel Tab tuning view missing");
        dashboard.setActivePageIndex(page);
        m_driver.waitMs(150);
    } else if (scene == 5) {
        // Undoes the page change of scene 4 before the curve is opened.
        dashboard.setActivePageIndex(m_pageBefore);
        m_app.navigate(m_curve);
        m_driver.waitMs(250);
        if (!item(QStringLiteral("curveEditorView")))
            return fail("curve view missing");
    } else {
        m_app.showView(QStringLiteral("datalog"));
        m_app.datalog()->setRange(0, 60);
        m_driver.waitMs(300);
        QQuickItem *view = item(QStringLiteral("datalogView"));
        if (!view)
            return fail("datalog view missing");
        view->setProperty("graphCount", 2);
        m_driver.waitMs(150);
    }
    std::fprintf(stderr, "showcase: scene %d at frame %d\n", scene, m_frame);
    return true;
}

// What happens on the application before frame n is taken: the table edits
// of scene 1, the turning 3-D view, the curve edit and its undo, and the
// datalog cursors.
void ShowcaseRun::frameActions(int frame) const
{
    TableEditorController &editor = *m_app.tableEditor();
    CurveEditorController &curve = *m_app.curveEditor();
    DatalogController &datalog = *m_app.datalog();
    const double t = showcase::frameSeconds(frame);
    const int scene = showcase::sceneOfFrame(frame);
    // The three steps fall at 9, 11 and 13 seconds, all within scene 1 (7 to 15). The undo takes
    // back the + 3.0 before smart tuning begins in scene 2.
    if (frame == 216) {
        editor.selectCell(5, 5, false);
        editor.selectCell(9, 9, true);
    } else if (frame == 264) {
        editor.addToSelected(3.0);
    } else if (frame == 312) {
        editor.undo();
    }
    if (scene == 3 && m_surface) {
        m_surface->setProperty("zoom", 2.3);
        // The yaw follows film time, not the clock, so late frames don't make the turn jerk: it is
        // 0.4 at 24 s and 0.84 at 28 s.
        m_surface->setProperty("yaw", (t - 24) * 0.11 + 0.4);
        UiDriver::invokeNamed(m_surface, "reload");
    }
    if (frame == 1008) {
        // The edit raises the fifth point by a quarter at 42 s and is undone at 44 s. A curve with
        // fewer than five points is left alone.
        const QVariantList values = curve.yValues();
        if (values.size() > 4)
            curve.setYValue(4, values.at(4).toDouble() * 1.25);
    } else if (frame == 1056) {
        curve.undo();
    } else if (frame == 1176) {
        datalog.setRange(25, 42);
        datalog.seek(30, true);
    }
    // From 49 s the cursor moves at 0.85 log seconds per film second, from 30 to about 34.2 at the
    // last frame, which stays inside the range of 25 to 42 set above.
    if (scene == 6 && t >= 49)
        datalog.seek((t - 49) * 0.85 + 30, false);
}

// One frame into the encoder's input, at most three frames queued.
bool ShowcaseRun::sendFrame(const QImage &frame)
{
    const auto *bytes = reinterpret_cast<const char *>(frame.constBits());
    // Raw video has no frame marks, so one frame of a different size would shift every later
    // picture. Hence the image must have exactly the agreed number of bytes.
    if (frame.sizeInBytes() != showcase::kFrameBytes
        || m_encoder->write(bytes, showcase::kFrameBytes) != showcase::kFrameBytes)
        return fail("encoder write failed");
    // write() only queues the data. Waiting here until the queue has shrunk keeps memory bounded
    // when the encoder is slower than the film.
    while (m_encoder->bytesToWrite() > kEncoderQueueBytes) {
        if (!m_encoder->waitForBytesWritten(kEncoderStallMs))
            return fail("encoder stalled");
    }
    return true;
}

bool ShowcaseRun::finishEncoder()
{
    // End of input is the encoder's signal to complete the file. The exit code means something
    // only after a normal exit, so both are checked.
    m_encoder->closeWriteChannel();
    if (!m_encoder->waitForFinished(kEncoderFinishMs) || m_encoder->exitStatus() != QProcess::NormalExit
        || m_encoder->exitCode() != 0)
        return fail("encoding failed");
    return true;
}

bool ShowcaseRun::video()
{
    DashboardController &dashboard = *m_app.dashboard();
    m_pageBefore = dashboard.activePageIndex();
    const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
    // The generated tune fills both curves' values, so either one has something to show in scene
    // 5.
    m_curve = definition && definition->Curves.find(QStringLiteral("warmupCurve"))
                  ? QStringLiteral("warmupCurve")
                  : QStringLiteral("cltFuelCorrCurve");
    const QString folder = QFileInfo(m_output).absolutePath();
    QDir().mkpath(folder);
    // Started before the wait for the engine, so a wrong encoder path shows up at once and not
    // after up to 45 seconds.
    if (!startEncoder())
        return false;
    if (!waitRpmRise(1000))
        return fail("demo engine never climbed");

    const QString version = QCoreApplication::applicationVersion();
    m_filmClock.start();
    m_pausedMs = 0;
    // Matches no scene, which makes frame 0 enter scene 0.
    int current = -1;
    for (m_frame = 0; m_frame < showcase::kFilmFrames; ++m_frame) {
        const int scene = showcase::sceneOfFrame(m_frame);
        if (scene != current) {
            if (!enterScene(scene))
                return false;
            current = scene;
        }
        // The actions come before the wait, so the interface has at least that time to redraw
        // before the window is grabbed. No frame is dropped when the run falls behind: the waits
        // shrink to 1 ms until film time has caught up.
        frameActions(m_frame);
        m_driver.waitMs(int(showcase::frameWaitMs(m_frame, m_filmClock.elapsed() - m_pausedMs)));
        const QImage window = m_window->grabWindow();
        if (window.isNull())
            return fail("empty application capture");
        const QImage frame = showcase::composeFrame(window, m_frame, version);
        const int second = showcase::sampleFrameSecond(m_frame);
        if (second >= 0)
            frame.save(folder + QStringLiteral("/showcase-%1.png").arg(second));
        if (!sendFrame(frame))
            return false;
    }
    if (!finishEncoder())
        return false;
    m_app.closeProject();
    m_projectOpen = false;
    std::fprintf(stderr, "showcase: PASS, %d frames, 54 seconds, isolated synthetic data\n", showcase::kFilmFrames);
    return true;
}

bool ShowcaseRun::run()
{
    if (!preconditions())
        return false;
    // The combined definition, the project and the log are all written into this folder, so it has
    // to exist before the first of them.
    if (!m_folder.isValid())
        return fail("temporary folder");
    if (!combineViews() || !openDemo() || !loadSyntheticLog())
        return false;
    // The table and dashboard are arranged while still offline; connect() then starts the live
    // data that both recordings depend on.
    prepareTableAndDashboard();
    if (!connect())
        return false;
    return m_stillsMode ? stills() : video();
}

} // namespace

HelperSet showcaseHelpers()
{
    HelperSet set;
    // Frames are due about every 41 ms, so the waits run in small slices and nothing is added for
    // settling.
    set.waitSliceMs = 5;
    set.waitSleepMs = 1;
    set.settleMs = 0;
    set.failurePrefix = "showcase: ";
    return set;
}

bool showcaseSmoke(SmokeContext &context)
{
    // The local object is destroyed before control returns to the caller, so the clean-up is
    // complete by then, whatever the result.
    ShowcaseRun run(context);
    return run.run();
}
