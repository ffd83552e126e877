/*
 * Drives the real main window through a chain of stages that stops at the first failure. Each
 * stage finds items by object name, sets their properties or sends mouse clicks, waits a fixed
 * time and then checks the window or the application state. The stages depend on each other: the
 * window, the definition path and the temporary folder are set up first, and projects created by
 * one stage are listed or reopened by later ones. Screenshots are taken on the way, and the
 * destructor closes a project that still lies in the temporary folder.
 */
#include "selftest/shell/StartupSmoke.h"

#include "appcontroller/AppController.h"
#include "selftest/shell/StartupRun.h"
#include "startup/ThemeController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>

namespace {

constexpr int kWideWidth = 1360;
constexpr int kWideHeight = 900;
constexpr int kCompactWidth = 960;
constexpr int kCompactHeight = 600;
constexpr double kCompactScale = 1.5;
constexpr int kStepMs = 100;
constexpr int kGrabWaitMs = 150;
constexpr int kMissingIniWaitMs = 500;
constexpr int kIniWaitMs = 600;
constexpr int kSimulatorWaitMs = 500;
constexpr double kMinRecentListHeight = 70;
// The two indexes are positions in the wizard's protocol selector. They must follow its order, or
// the wizard steps would pick another protocol.
constexpr int kTcpIndex = 1;
constexpr int kSimulatorIndex = 2;
// Measured from the top left corner of the recent list and mapped to the scene before the click.
const QPointF kRecentClick(100, 35);

const QString kTrackSession = QStringLiteral("Track Session");
// Lies in a range reserved for documentation. The project that stores it is created offline.
const QString kTrackHost = QStringLiteral("192.0.2.42");
constexpr int kTrackPort = 29001;

// Working offline keeps the five fixture projects from opening a link as they are created.
QVariantMap fixtureConnection()
{
    return {{QStringLiteral("protocol"), QStringLiteral("Mock")}, {QStringLiteral("workOffline"), true}};
}

// Looks at the stored type and not at convertibility: a port that came back as the text "29001"
// would pass toInt() but is refused here.
bool isIntegral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The number of elements of an array field (1 for a scalar).
int elementCount(const vl::ini::IniField &field)
{
    int count = 1;
    for (const qint32 extent : field.Shape)
        count *= std::max(extent, 1);
    return count;
}

} // namespace

// shot() relies on the settle time and clickAt() on the time after a click; the other waits are
// passed explicitly at each call.
HelperSet startupHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 3;
    set.settleMs = kGrabWaitMs;
    set.pressHoldMs = 0;
    set.afterClickMs = kStepMs;
    set.failurePrefix = "startup: FAIL ";
    return set;
}

StartupRun::StartupRun(SmokeContext &context)
    : m_app(context.app), m_theme(context.theme), m_driver(startupHelpers())
{
}

// The folder goes when the run returns; a project still open in it is
// closed first, so that the close does not save into a removed folder.
StartupRun::~StartupRun()
{
    // Members are destroyed after this body, so the temporary folder still exists while the
    // project closes.
    if (projectInFolder())
        m_app.closeProject();
}

// The added slash limits the match to the folder itself: with a folder "/tmp/ab", a project in
// "/tmp/abc" does not count.
bool StartupRun::projectInFolder() const
{
    const QString path = m_app.projectManager().projectPath;
    return m_app.hasProject() && !path.isEmpty()
           && QFileInfo(path).absoluteFilePath().startsWith(QDir(m_folder.path()).absolutePath() + QLatin1Char('/'));
}

// Returns false so that a stage can report and leave in one statement.
bool StartupRun::fail(const QString &message) const
{
    m_driver.reportFailure(message);
    return false;
}

// Searches anew at each call and gives null once the window is gone. Fetch an item again after a
// page change, since its page may have been replaced.
QQuickItem *StartupRun::find(const QString &name) const
{
    return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
}

bool StartupRun::set(const QString &name, const char *property, const QVariant &value) const
{
    QQuickItem *item = find(name);
    if (!item)
        return false;
    item->setProperty(property, value);
    m_driver.waitMs(kStepMs);
    return true;
}

bool StartupRun::click(const QString &name)
{
    QQuickItem *item = find(name);
    if (!item || !item->isEnabled())
        return false;
    // An item of 80 x 30 at scene position (200, 100) is clicked at (240, 115). An item scrolled
    // out of the window is refused, so the click cannot land on nothing.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (centre.x() < 0 || centre.y() < 0 || centre.x() > m_window->width() || centre.y() > m_window->height())
        return false;
    clickAt(centre);
    return true;
}

void StartupRun::clickAt(const QPointF &scenePos)
{
    const QPointF point(std::round(scenePos.x()), std::round(scenePos.y()));
    const qint64 stamp = m_driver.advanceClickCounter();
    // As in Qt's own events, the held buttons describe the state after the event: left for the
    // press, none for the release.
    m_driver.sendMouse(m_window, point, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, stamp);
    m_driver.sendMouse(m_window, point, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                       stamp + m_driver.set().releaseStampOffset);
    m_driver.waitMs(m_driver.set().afterClickMs);
}

bool StartupRun::enabled(const QString &name) const
{
    const QQuickItem *item = find(name);
    return item && item->isEnabled();
}

// Not the opposite of enabled(): for a missing item both are false. A check that Next is disabled
// therefore also proves that Next exists.
bool StartupRun::disabled(const QString &name) const
{
    const QQuickItem *item = find(name);
    return item && !item->isEnabled();
}

void StartupRun::shot(const QString &name) const
{
    m_driver.settle();
    UiDriver::grabPng(m_evidence, m_window, name);
}

void StartupRun::resizeMain(int width, int height) const
{
    m_window->resize(width, height);
}

bool StartupRun::setUp()
{
    if (!m_folder.isValid())
        return fail(QStringLiteral("temporary folder"));
    m_evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    if (!m_evidence.isEmpty())
        QDir().mkpath(m_evidence);
    // Has to be read before closeProject() below, because later stages create their projects from
    // this definition. It stays empty when no project is open.
    if (m_app.projectManager().project)
        m_fixture = QFileInfo(m_app.projectManager().project->iniFilePath).absoluteFilePath();
    // The first visible Quick window is taken as the main window, so no other one may be showing
    // at this point.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible()) {
            m_window = quick;
            break;
        }
    }
    if (!m_window)
        return fail(QStringLiteral("main window"));
    m_window->showNormal();
    resizeMain(kWideWidth, kWideHeight);
    // The application is started again without a project, which is what the routing check in
    // firstRun() builds on.
    m_app.closeProject();
    m_app.start();
    m_driver.waitMs(kStepMs);
    return true;
}

// Visits the setup twice. The first pass jumps between pages through the "step" property to read
// the defaults and then skips; the second goes through page by page with Next, as a user would.
bool StartupRun::firstRun()
{
    QQuickItem *view = find(QStringLiteral("firstRunView"));
    if (m_app.viewKind() != QLatin1String("firstrun") || !view)
        return fail(QStringLiteral("first-start routing"));
    view->setProperty("step", 1);
    m_driver.waitMs(kStepMs);
    m_driver.waitMs(kStepMs);
    const QQuickItem *reverseY = find(QStringLiteral("setupReverseY"));
    if (!reverseY || !reverseY->property("checked").toBool())
        return fail(QStringLiteral("first setup does not default to Reverse Y"));
    const QQuickItem *binsBottom = find(QStringLiteral("setupXBinsBottom"));
    if (!binsBottom || !binsBottom->property("checked").toBool())
        return fail(QStringLiteral("first setup does not default to X axis bins at the bottom"));
    view->setProperty("step", 0);
    m_driver.waitMs(kStepMs);
    m_driver.waitMs(kStepMs);
    shot(QStringLiteral("setup-appearance"));
    // Gives Skip something to discard: Light is chosen but not confirmed, so the theme must still
    // be Dark afterwards.
    view->setProperty("chosenTheme", QStringLiteral("Light"));
    m_driver.waitMs(kStepMs);
    if (!click(QStringLiteral("setupSkip")) || m_theme.themeName() != QLatin1String("Dark")
        || m_app.viewKind() != QLatin1String("welcome"))
        return fail(QStringLiteral("skip changed preferences"));

    // Skip has led to the welcome page, so the setup is opened again by hand for the second pass.
    m_app.showView(QStringLiteral("firstrun"));
    m_driver.waitMs(kStepMs);
    if (!click(QStringLiteral("setupNext")))
        return fail(QStringLiteral("setup appearance next"));
    shot(QStringLiteral("setup-tables"));
    if (!click(QStringLiteral("setupNext")))
        return fail(QStringLiteral("setup tables next"));
    shot(QStringLiteral("setup-startup"));
    if (!click(QStringLiteral("setupNext")))
        return fail(QStringLiteral("setup startup next"));
    // The plugin page is optional. Without it the third Next has already finished the setup, and
    // this block is passed over.
    if (m_app.viewKind() != QLatin1String("welcome")) {
        const QString primecal = QStringLiteral("setupPlugin:org.velmora.primecal");
        if (find(primecal) && !click(primecal))
            return fail(QStringLiteral("untick bundled plugin"));
        shot(QStringLiteral("setup-plugins"));
        if (!click(QStringLiteral("setupNext")))
            return fail(QStringLiteral("setup plugins finish"));
    }
    if (m_app.viewKind() != QLatin1String("welcome"))
        return fail(QStringLiteral("finish setup"));
    return true;
}

// A VE table that is not flat, so that the welcome page previews it. The
// values follow the field shapes of the definition: 24 bins and 24 x 24
// cells give the table the scenario is written for; another shape gets the
// same surface sampled on its own grid instead of cells out of place.
bool StartupRun::writeVeFixture()
{
    vl::project::ProjectManager &project = m_app.projectManager();
    const auto table = project.findField(QStringLiteral("veTable"));
    const auto rpm = project.findField(QStringLiteral("veRpmBins"));
    const auto load = project.findField(QStringLiteral("veLoadBins"));
    // A definition without these fields is no failure; the project is then left as it is.
    if (!table.field || !rpm.field || !load.field)
        return true;
    // The first extent is the number of columns and the second the number of rows. Cells are
    // stored row by row, so with 24 columns the cell at row 2, column 3 has index 2 * 24 + 3 = 51.
    const int columns = table.field->Shape.empty() ? 1 : std::max(table.field->Shape[0], 1);
    const int rows = table.field->Shape.size() < 2 ? 1 : std::max(table.field->Shape[1], 1);
    project.beginEditGroup();
    // With 24 bins the speed axis runs from 650 to 650 + 233 * 23 = 6009 and the load axis from 15
    // to 100.1.
    for (int i = 0; i < elementCount(*rpm.field); ++i)
        project.setValue(QStringLiteral("veRpmBins"), i, 650 + 233 * i);
    for (int i = 0; i < elementCount(*load.field); ++i)
        project.setValue(QStringLiteral("veLoadBins"), i, 15 + 3.7 * i);
    for (int r = 0; r < rows; ++r) {
        // A single row or column would divide by zero, so it sits at position 0.
        const double y = rows > 1 ? double(r) / (rows - 1) : 0.0;
        for (int c = 0; c < columns; ++c) {
            const double x = columns > 1 ? double(c) / (columns - 1) : 0.0;
            // The load term rises from 28 to 90. The sine factor moves between 0.82 and 1, peaking
            // near x = 0.43; the min() stops the sine at zero from about x = 0.87, so it cannot
            // turn negative. The corner at x = 0, y = 0 gets 0.82 * 28 = 22.96, and the one at x =
            // 1, y = 1 gets 0.82 * 90 + 4 = 77.8.
            const double cell = (0.82 + 0.18 * std::sin(std::numbers::pi * std::min(1.15 * x, 1.0)))
                                    * (28 + 62 * std::pow(y, 0.8))
                                + 4 * x;
            project.setValue(QStringLiteral("veTable"), r * columns + c, cell);
        }
    }
    project.endEditGroup();
    m_app.saveProject();
    return true;
}

// Fills the recent list with five projects, then looks at the welcome page in three themes and in
// a small window with enlarged text.
bool StartupRun::recentProjects()
{
    for (const char *name : {"350Z Track", "Engine bench", "Street calibration", "Cold start", "Baseline"}) {
        if (!m_app.createProject(QString::fromLatin1(name), m_folder.path(), QStringLiteral("Startup UI fixture"),
                                 m_fixture, fixtureConnection(), {}))
            return fail(QStringLiteral("recent fixture"));
    }
    // Runs after the loop, so the table goes into the project created last. It must come before
    // the close, as it edits the open project.
    writeVeFixture();
    m_app.closeProject();
    // Maximizing is turned off and the window restored before the resize, so that the screenshots
    // get the intended size.
    m_app.setMaximizeOnLaunch(false);
    m_window->showNormal();
    resizeMain(kWideWidth, kWideHeight);
    m_driver.waitMs(kStepMs);
    for (const char *theme : {"Dark", "Light", "DarkOrange"}) {
        m_theme.setThemeName(QString::fromLatin1(theme));
        shot(QStringLiteral("welcome-") + QLatin1String(theme));
    }
    m_theme.setThemeName(QStringLiteral("Dark"));
    resizeMain(kCompactWidth, kCompactHeight);
    m_theme.setUiScale(kCompactScale);
    shot(QStringLiteral("welcome-small-150"));
    // Measured while the window is small and the scale is 1.5, where the list has the least room.
    const QQuickItem *list = find(QStringLiteral("recentProjectsList"));
    if (!list || list->height() < kMinRecentListHeight)
        return fail(QStringLiteral("recent list collapsed"));
    // The list must react within the wait inside set(). The filter is cleared right after, so the
    // list is full again.
    if (!set(QStringLiteral("recentSearch"), "text", QStringLiteral("does-not-exist"))
        || list->property("count").toInt() != 0)
        return fail(QStringLiteral("recent filtering"));
    set(QStringLiteral("recentSearch"), "text", QString());
    m_theme.setUiScale(1.0);
    resizeMain(kWideWidth, kWideHeight);
    m_driver.waitMs(kStepMs);
    return true;
}

// Goes through details, connection, definition, settings and review with the same Next button. Bad
// input is entered first and must leave Next disabled; only then is the good value set and the
// page left.
bool StartupRun::newProjectWizard()
{
    const QString next = QStringLiteral("projectNext");
    if (!click(QStringLiteral("welcomeNew")))
        return fail(QStringLiteral("new project action"));
    if (!disabled(next))
        return fail(QStringLiteral("empty name accepted"));
    // This name would lead out of the chosen folder. The directory is valid already, so only the
    // name can be what holds Next back.
    if (!set(QStringLiteral("projectName"), "text", QStringLiteral("../escape"))
        || !set(QStringLiteral("projectDirectory"), "text", m_folder.path()) || !disabled(next))
        return fail(QStringLiteral("unsafe project name accepted"));
    // The result is kept and judged after the screenshot, so that a failed step leaves a picture
    // too. Later steps do the same.
    const bool named = set(QStringLiteral("projectName"), "text", kTrackSession);
    shot(QStringLiteral("project-details"));
    if (!named || !click(next))
        return fail(QStringLiteral("project details next"));
    // The protocol selector must be there and the definition field must not, which proves the
    // order of the pages.
    if (!find(QStringLiteral("projectProtocol")) || find(QStringLiteral("projectIni")))
        return fail(QStringLiteral("connection must precede definition"));
    // A port cannot exceed 65535. Offline mode is switched off here because the next check
    // concerns an online connection.
    if (!set(QStringLiteral("projectProtocol"), "currentIndex", kTcpIndex)
        || !set(QStringLiteral("projectOffline"), "checked", false)
        || !set(QStringLiteral("projectTcpPort"), "text", QStringLiteral("99999")) || !disabled(next))
        return fail(QStringLiteral("invalid TCP port accepted"));
    // With a valid port the only way on is to identify the ECU: Next stays disabled while Identify
    // is enabled.
    if (!set(QStringLiteral("projectTcpPort"), "text", QString::number(kTrackPort)) || !disabled(next) || !enabled(QStringLiteral("projectIdentify")))
        return fail(QStringLiteral("online TCP must identify before definition"));
    // Working offline lifts that demand, so Next must work without any ECU being reached.
    const bool offline = set(QStringLiteral("projectHost"), "text", kTrackHost)
                         && set(QStringLiteral("projectOffline"), "checked", true);
    shot(QStringLiteral("project-connection"));
    if (!offline || !click(next))
        return fail(QStringLiteral("connection next"));
    const bool typed =
        set(QStringLiteral("projectIni"), "text", QDir(m_folder.path()).filePath(QStringLiteral("missing.ini")));
    // Gives the wizard time to react to the typed path before the state of Next is read.
    m_driver.waitMs(kMissingIniWaitMs);
    if (!typed || !disabled(next))
        return fail(QStringLiteral("missing INI accepted"));
    if (!click(QStringLiteral("projectBack")))
        return fail(QStringLiteral("connection settings lost on back"));
    const QQuickItem *host = find(QStringLiteral("projectHost"));
    // The text is copied before Next is clicked, because the field belongs to the page being left.
    const QString hostText = host ? host->property("text").toString() : QString();
    if (!click(next) || hostText != kTrackHost)
        return fail(QStringLiteral("connection settings lost on back"));
    const bool chosen = set(QStringLiteral("projectIni"), "text", m_fixture);
    m_driver.waitMs(kIniWaitMs);
    shot(QStringLiteral("project-definition"));
    if (!chosen || !click(next))
        return fail(QStringLiteral("definition next"));
    shot(QStringLiteral("project-wizard-settings"));
    if (!find(QStringLiteral("projectConfiguration")))
        return fail(QStringLiteral("settings step"));
    if (!click(next))
        return fail(QStringLiteral("settings next"));
    shot(QStringLiteral("project-review"));
    resizeMain(kCompactWidth, kCompactHeight);
    m_theme.setUiScale(kCompactScale);
    shot(QStringLiteral("project-review-small-150"));
    // Next on the review page creates the project, which has to take over the offline choice from
    // the connection page.
    if (!click(next) || !m_app.hasProject() || !m_app.workOffline())
        return fail(QStringLiteral("offline create"));
    return offlineProject();
}

// Closes the new project and opens it again from its file, so the settings compared here are the
// stored ones and not those still in memory.
bool StartupRun::offlineProject()
{
    const QString projectFile = m_app.projectManager().projectPath;
    if (projectFile.isEmpty() || !QFileInfo(projectFile).isFile())
        return fail(QStringLiteral("project not saved"));
    // The folder of this name exists by now, so an empty error text would mean that it could be
    // used a second time.
    if (m_app.projectSetupError(kTrackSession, m_folder.path()).isEmpty())
        return fail(QStringLiteral("existing folder overwrite allowed"));
    m_app.closeProject();
    const bool reopened = m_app.openProject(projectFile);
    const QVariantMap connection = m_app.connectionSettings();
    const QVariant port = connection.value(QStringLiteral("tcpPort"));
    if (!reopened || !m_app.workOffline() || connection.value(QStringLiteral("host")).toString() != kTrackHost
        || !isIntegral(port) || port.toInt() != kTrackPort)
        return fail(QStringLiteral("offline TCP project reopen"));
    m_app.closeProject();
    // Checked ahead of simulatorProject(), which types no definition path, so a missing file is
    // reported by name and not as a wizard step that failed.
    if (m_app.demoDefinitionPath().isEmpty())
        return fail(QStringLiteral("demo definition missing: expected ") + QCoreApplication::applicationDirPath()
                    + QStringLiteral("/demo/rusefi_simulator_windows.ini"));
    return true;
}

// Creates a project on the simulator connection without typing a definition, then closes it and
// opens a project by a click in the recent list.
bool StartupRun::simulatorProject()
{
    const QString next = QStringLiteral("projectNext");
    // The review screenshot left the window small and the scale at 1.5; both are reset before the
    // wizard is used again.
    m_theme.setUiScale(1.0);
    resizeMain(kWideWidth, kWideHeight);
    m_app.showView(QStringLiteral("newproject"));
    m_driver.waitMs(kStepMs);
    set(QStringLiteral("projectName"), "text", QStringLiteral("Simulator"));
    set(QStringLiteral("projectDirectory"), "text", m_folder.path());
    if (!click(next) || !set(QStringLiteral("projectProtocol"), "currentIndex", kSimulatorIndex) || !click(next))
        return fail(QStringLiteral("simulator connection before definition"));
    m_driver.waitMs(kSimulatorWaitMs);
    // The three clicks leave the definition, settings and review pages; the last one creates the
    // project.
    for (int page = 0; page < 3; ++page) {
        if (!click(next))
            return fail(QStringLiteral("demo create"));
    }
    if (m_app.connectionSettings().value(QStringLiteral("protocol")).toString() != QLatin1String("Mock")
        || m_app.workOffline())
        return fail(QStringLiteral("demo connection settings"));
    // Switches the simulator link off before the project is closed.
    m_app.setWorkOffline(true);
    m_app.closeProject();
    m_driver.waitMs(kStepMs);
    const QQuickItem *list = find(QStringLiteral("recentProjectsList"));
    if (!list)
        return fail(QStringLiteral("welcome after close"));
    // The click has to open the project within the wait that clickAt() ends with.
    clickAt(list->mapToScene(kRecentClick));
    if (!m_app.hasProject())
        return fail(QStringLiteral("recent project click"));
    return true;
}

bool StartupRun::run()
{
    // The order matters: newProjectWizard() starts from the welcome page that recentProjects()
    // leaves, and the click in simulatorProject() needs projects in the recent list.
    if (!setUp() || !firstRun() || !recentProjects() || !newProjectWizard() || !simulatorProject()
        || !tuningViews() || !identifyAndDownload())
        return false;
    std::fprintf(stderr, "startup: PASS first-run/preferences, wizard order/validation, manual INI cache/reuse, TCP "
                         "identify/download/review, offline connection persistence, simulator, recents and "
                         "existing-folder protection\n");
    return true;
}

bool startupSmoke(SmokeContext &context)
{
    // A local object, so its clean-up runs on success and on failure alike, after the result has
    // been determined.
    StartupRun run(context);
    return run.run();
}
