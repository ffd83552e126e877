/*
 * Plays a new user's way from the first start to a connected project and saves a numbered picture
 * at each stage. GettingStartedTour drives the pages by the object names of their controls;
 * prepare() must succeed first, since it finds the window and the setup controller the later steps
 * use. Each step begins on the page where the previous one ended, so the order is fixed. A failed
 * step ends the tour, and the pictures taken until then stay in the folder.
 */
#include "selftest/shell/GettingStartedShots.h"

#include "appcontroller/AppController.h"
#include "session/ProjectSetupController.h"
#include "startup/ThemeController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <functional>

namespace {

// Times are in milliseconds. The Limit values bound the polling loops and the Poll values space
// their checks; the others are fixed pauses that run in full.
constexpr int kShotWaitMs = 300;
constexpr int kSetWaitMs = 100;
constexpr int kSetupPollMs = 20;
constexpr int kSetupLimitMs = 15000;
constexpr int kSetupAfterMs = 400;
constexpr int kDefinitionCheckMs = 800;
constexpr int kConnectLimitMs = 90000;
constexpr int kConnectPollMs = 100;
constexpr int kSyncPromptMs = 500;
constexpr int kConnectedMs = 3000;
constexpr int kSettingsViewMs = 500;
constexpr int kProtocolSwitchMs = 300;
// The first-run flow has a handful of pages; a flow that never ends is a
// failure, not a hang.
constexpr int kFirstRunClickLimit = 20;
// Rows of the connection type list, used for the new project page; the USB row also serves the
// settings view, so both lists must begin with it.
constexpr int kUsbIndex = 0;
constexpr int kTcpIndex = 1;

// Also the text by which the settings view's connection type box is recognised, so it must match
// the entry in that list exactly.
const QString kUsbChoice = QStringLiteral("USB / serial");
const QString kUsbPort = QStringLiteral("COM3");

QQuickWindow *visibleQuickWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Hidden windows and those not made with Qt Quick are passed over, since the tour has to
        // click in the window and grab it.
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

// A "model" property as a list of texts: a script array arrives as a
// script value.
QStringList modelTexts(const QObject *object)
{
    const QVariant model = object->property("model");
    if (model.metaType() == QMetaType::fromType<QJSValue>())
        return model.value<QJSValue>().toVariant().toStringList();
    // An object without a "model" property gives an empty list here, the same as one with an empty
    // model. A caller looking for an empty list therefore has to test other properties too.
    return model.toStringList();
}

// Depth-first over the object tree below root, Qt Quick items only.
QQuickItem *firstItemBelow(QObject *root, const std::function<bool(QQuickItem *)> &wanted)
{
    // A child is tested before its own descendants, and root itself is not tested. Children that
    // are not Quick items are still searched, because items can hang below them.
    for (QObject *child : root->children()) {
        auto *item = qobject_cast<QQuickItem *>(child);
        if (item && wanted(item))
            return item;
        if (QQuickItem *found = firstItemBelow(child, wanted))
            return found;
    }
    return nullptr;
}

// Holds the state of one tour: the window and controller found by prepare(), the output settings
// and the picture counter. The window and controller are not owned and must outlive the tour.
class GettingStartedTour
{
public:
    explicit GettingStartedTour(SmokeContext &context)
        : m_app(context.app), m_theme(context.theme), m_driver(gettingStartedHelpers())
    {
    }

    bool run();

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }
    bool prepare();
    bool findSetup();
    void freshStart();
    bool firstStart();
    bool projectDetails();
    bool identifyOverTcp();
    bool chooseDefinition();
    bool createProject();
    bool awaitConnection();
    void communicationSettings();

    // Looks the item up on each call, so no pointer is kept across a page change. The window must
    // have been found before.
    QQuickItem *item(const QString &name) const { return m_driver.findItem(m_window->contentItem(), name); }
    bool click(const QString &name);
    void setProperty(const QString &name, const char *property, const QVariant &value, bool wait = true) const;
    void selectTcp() const;
    // Idle alone is not enough, because the controller is also idle before an attempt; the
    // signature shows that an ECU answered.
    bool identified() const { return !m_setup->busy() && !m_setup->signature().isEmpty(); }
    void waitForSetup() const;
    void shot(const QString &stage);

    AppController &m_app;
    ThemeController &m_theme;
    UiDriver m_driver;
    QString m_folder;
    QString m_definition;
    QString m_port;
    QQuickWindow *m_window = nullptr;
    ProjectSetupController *m_setup = nullptr;
    int m_shots = 0;
};

// A missing or disabled control gives false instead of a click without effect. A Next button that
// stays disabled thus fails the step that needed it.
bool GettingStartedTour::click(const QString &name)
{
    QQuickItem *target = item(name);
    if (!target || !target->isEnabled())
        return false;
    m_driver.clickItemAt(target, Qt::LeftButton, 0.5, 0.5);
    return true;
}

void GettingStartedTour::setProperty(const QString &name, const char *property, const QVariant &value,
                                     bool wait) const
{
    // A missing item is skipped without a message, so a wrong name shows up only in a later click,
    // check or picture.
    QQuickItem *target = item(name);
    if (!target)
        return;
    target->setProperty(property, value);
    if (wait)
        m_driver.waitMs(kSetWaitMs);
}

void GettingStartedTour::selectTcp() const
{
    // Leaves the offline switch alone, since identifyOverTcp() has already cleared it by the time
    // this is used.
    setProperty(QStringLiteral("projectProtocol"), "currentIndex", kTcpIndex);
    setProperty(QStringLiteral("projectHost"), "text", QStringLiteral("localhost"));
    setProperty(QStringLiteral("projectTcpPort"), "text", m_port);
}

void GettingStartedTour::waitForSetup() const
{
    QElapsedTimer timer;
    timer.start();
    // The loop gives up after 15000 ms without reporting it, so callers must test busy() or
    // identified() afterwards. The pause behind the loop runs in either case and gives the page
    // time to show the result.
    while (m_setup->busy() && timer.elapsed() < kSetupLimitMs)
        m_driver.waitMs(kSetupPollMs);
    m_driver.waitMs(kSetupAfterMs);
}

void GettingStartedTour::shot(const QString &stage)
{
    m_driver.waitMs(kShotWaitMs);
    ++m_shots;
    // The counter is padded to two digits so that the files sort in tour order: the first picture
    // of a first run is "01-first-start". If that page does not appear, the welcome page becomes
    // "01-welcome" and the later numbers move down by one.
    const QString stem = QStringLiteral("%1-%2").arg(m_shots, 2, 10, QLatin1Char('0')).arg(stage);
    UiDriver::grabPng(m_folder, m_window, stem);
    std::fprintf(stderr, "getting-started: %s\n",
                 QDir(m_folder).filePath(stem + QStringLiteral(".png")).toLocal8Bit().constData());
}

bool GettingStartedTour::prepare()
{
    m_folder = qEnvironmentVariable("VL_GETTING_STARTED_SHOTS");
    m_definition = qEnvironmentVariable("VL_GETTING_STARTED_INI");
    m_port = qEnvironmentVariable("VL_GETTING_STARTED_PORT", QStringLiteral("29001"));
    // An unset definition path also fails here, since an empty path is not a file. Only the port
    // has a default.
    if (m_folder.isEmpty() || !QFileInfo(m_definition).isFile())
        return fail(QStringLiteral("set VL_GETTING_STARTED_SHOTS and VL_GETTING_STARTED_INI"));
    QDir().mkpath(m_folder);
    m_window = visibleQuickWindow();
    if (!m_window)
        return fail(QStringLiteral("main window"));
    // Theme, scale and window size are fixed before the first picture, so the pictures do not
    // depend on the settings the program started with.
    m_theme.setThemeName(QStringLiteral("Dark"));
    m_theme.setUiScale(1.0);
    m_window->showNormal();
    m_window->resize(1280, 800);
    return findSetup();
}

bool GettingStartedTour::findSetup()
{
    QQmlEngine *engine = qmlEngine(m_window);
    // The window itself may have no QML engine attached, so its content item is asked next. With
    // neither, the setup stays null and the step fails below.
    if (!engine)
        engine = qmlEngine(m_window->contentItem());
    QObject *setup = engine ? engine->rootContext()->contextProperty(QStringLiteral("ProjectSetup")).value<QObject *>()
                            : nullptr;
    m_setup = qobject_cast<ProjectSetupController *>(setup);
    if (!m_setup)
        return fail(QStringLiteral("ProjectSetup"));
    // The tour never looks a definition up online.
    m_setup->setDownloadUrlProvider([](const QString &) { return QStringList(); });
    return true;
}

void GettingStartedTour::freshStart()
{
    m_app.closeProject();
    // The file goes before the list is loaded again; the other way round, the old projects would
    // still be in memory when start() picks the first page. A file that does not exist is no
    // failure.
    QFile::remove(m_app.recentProjectsPath());
    m_app.loadRecentProjects();
    m_app.start();
    m_driver.waitMs(kShotWaitMs);
}

bool GettingStartedTour::firstStart()
{
    if (m_app.viewKind() == QLatin1String("firstrun"))
        shot(QStringLiteral("first-start"));
    // The loop is skipped when the program opens on another page. Otherwise up to 20 clicks are
    // made, and a flow still in first run after the twentieth fails.
    for (int clicks = 0; m_app.viewKind() == QLatin1String("firstrun"); ++clicks) {
        if (clicks == kFirstRunClickLimit || !click(QStringLiteral("setupNext")))
            return fail(QStringLiteral("first start"));
    }
    m_driver.waitMs(kShotWaitMs);
    shot(QStringLiteral("welcome"));
    return click(QStringLiteral("welcomeNew")) || fail(QStringLiteral("New project"));
}

bool GettingStartedTour::projectDetails()
{
    setProperty(QStringLiteral("projectName"), "text", QStringLiteral("My Dralvex car"));
    shot(QStringLiteral("new-project-details"));
    return click(QStringLiteral("projectNext")) || fail(QStringLiteral("details next"));
}

bool GettingStartedTour::identifyOverTcp()
{
    setProperty(QStringLiteral("projectProtocol"), "currentIndex", kTcpIndex);
    setProperty(QStringLiteral("projectOffline"), "checked", false);
    setProperty(QStringLiteral("projectHost"), "text", QStringLiteral("localhost"));
    setProperty(QStringLiteral("projectTcpPort"), "text", m_port);
    shot(QStringLiteral("connection-network"));
    // The click result is kept and tested after the wait together with identified(), so a
    // signature already present cannot pass for a successful click.
    bool clicked = click(QStringLiteral("projectIdentify"));
    waitForSetup();
    if (!clicked || !identified())
        return fail(QStringLiteral("identify: ") + m_setup->status());
    shot(QStringLiteral("connection-identified"));

    // The USB page for the guide, then back to TCP: a new connection type
    // drops the identification, so the ECU is identified once more.
    setProperty(QStringLiteral("projectProtocol"), "currentIndex", kUsbIndex);
    // Set without the usual pause, because shot() waits before it grabs the window.
    setProperty(QStringLiteral("projectSerialPort"), "editText", kUsbPort, false);
    shot(QStringLiteral("connection-usb"));
    selectTcp();
    clicked = click(QStringLiteral("projectIdentify"));
    waitForSetup();
    if (!clicked || !identified())
        return fail(QStringLiteral("identify again: ") + m_setup->status());
    return true;
}

bool GettingStartedTour::chooseDefinition()
{
    const bool clicked = click(QStringLiteral("projectNext"));
    // Leaving the connection page can keep the controller busy, so the picture waits until that
    // work has ended. With the provider set in findSetup() there is no download address to try.
    waitForSetup();
    if (!clicked || m_setup->busy())
        return fail(QStringLiteral("connection next"));
    shot(QStringLiteral("definition-not-found"));
    setProperty(QStringLiteral("projectIni"), "text", m_definition);
    m_driver.waitMs(kDefinitionCheckMs);
    // Whether the definition was accepted is read from the Next button, which must be enabled once
    // the pause for the check is over.
    QQuickItem *next = item(QStringLiteral("projectNext"));
    if (!next || !next->isEnabled())
        return fail(QStringLiteral("definition not accepted: ") + m_setup->status());
    shot(QStringLiteral("definition-selected"));
    return true;
}

bool GettingStartedTour::createProject()
{
    if (!click(QStringLiteral("projectNext")))
        return fail(QStringLiteral("definition next"));
    shot(QStringLiteral("settings"));
    if (!click(QStringLiteral("projectNext")))
        return fail(QStringLiteral("settings next"));
    shot(QStringLiteral("review"));
    // This third Next creates the project. It must exist as soon as the click returns, as no
    // further wait is made for it.
    if (!click(QStringLiteral("projectNext")) || !m_app.hasProject())
        return fail(QStringLiteral("create"));
    return true;
}

bool GettingStartedTour::awaitConnection()
{
    const QString connected = QStringLiteral("Connected");
    QString lastLine;
    // The sync prompt is pictured and answered once. The message may still stand at the next poll,
    // and without this flag the picture would be taken and the decision sent again.
    bool syncDecided = false;
    QElapsedTimer timer;
    timer.start();
    while (m_app.connectionStatus() != connected && timer.elapsed() < kConnectLimitMs) {
        m_driver.waitMs(kConnectPollMs);
        const QString line = m_app.connectionStatus() + QStringLiteral(" | ") + m_app.connectMessage();
        // The state is polled about every 100 ms but written only when its text changes, so the
        // log shows the steps of the connection with their times.
        if (line != lastLine) {
            std::fprintf(stderr, "getting-started: %lld ms %s\n", static_cast<long long>(timer.elapsed()),
                         line.toLocal8Bit().constData());
            lastLine = line;
        }
        if (!syncDecided && m_app.connectMessage().contains(QStringLiteral("choose sync"))) {
            m_driver.waitMs(kSyncPromptMs);
            shot(QStringLiteral("tune-differs"));
            m_app.resolveSync(0);
            syncDecided = true;
        }
    }
    // The loop also ends at the 90000 ms limit, so the status is tested once more to tell the two
    // endings apart.
    if (m_app.connectionStatus() != connected)
        return fail(QStringLiteral("not connected: ") + m_app.connectionStatus());
    return true;
}

void GettingStartedTour::communicationSettings()
{
    m_driver.waitMs(kConnectedMs);
    shot(QStringLiteral("connected"));
    m_app.showView(QStringLiteral("commssettings"));
    m_driver.waitMs(kSettingsViewMs);
    shot(QStringLiteral("connection-settings-network"));
    // Missing controls do not fail the tour here: the box is left as it is and the picture is
    // taken all the same.
    if (QQuickItem *view = item(QStringLiteral("commsSettingsView"))) {
        if (QQuickItem *type = firstItemBelow(view, [](QQuickItem *candidate) {
                return modelTexts(candidate).contains(kUsbChoice);
            }))
            type->setProperty("currentIndex", kUsbIndex);
        m_driver.waitMs(kProtocolSwitchMs);
        // The port box when no serial port is present: editable, no list.
        if (QQuickItem *port = firstItemBelow(view, [](QQuickItem *candidate) {
                // The four tests belong together: an empty list alone would also match items
                // without a model, and the visibility test leaves out boxes of the connection
                // types not shown.
                return candidate->property("editable").toBool()
                       && candidate->metaObject()->indexOfProperty("editText") >= 0
                       && modelTexts(candidate).isEmpty() && candidate->isVisible();
            }))
            port->setProperty("editText", kUsbPort);
    }
    shot(QStringLiteral("connection-settings-usb"));
}

bool GettingStartedTour::run()
{
    if (!prepare())
        return false;
    freshStart();
    // The chain stops at the first step that returns false, and that step has already reported its
    // reason. The settings pictures that follow cannot fail the tour.
    if (!firstStart() || !projectDetails() || !identifyOverTcp() || !chooseDefinition() || !createProject()
        || !awaitConnection())
        return false;
    communicationSettings();
    m_app.showView(QStringLiteral("dashboard"));
    m_driver.waitMs(kProtocolSwitchMs);
    std::fprintf(stderr, "getting-started: PASS %d screenshots in %s\n", m_shots, m_folder.toLocal8Bit().constData());
    return true;
}

} // namespace

// The tour pauses explicitly after its own actions, so the settle and scroll pauses are zero here.
// The failure prefix begins like the progress lines, which lets one search find both.
HelperSet gettingStartedHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.afterScrollMs = 0;
    set.pressHoldMs = 0;
    set.afterClickMs = 60;
    set.releaseStampOffset = 1;
    set.failurePrefix = "getting-started: FAIL ";
    return set;
}

bool gettingStartedShots(SmokeContext &context)
{
    // The tour lives only for this call, so the references it takes from the context stay valid
    // throughout.
    GettingStartedTour tour(context);
    return tour.run();
}
