/*
 * Drives the running program through dialogs, widget property forms and main views and saves a
 * window image at each stop. Each mode builds a ShotSession, which reads the environment, opens a
 * copy of the project if one is named, and supplies the waits and the image saves. The theme and
 * interface size are applied after that setup and before the first image. Windows are found among
 * the top-level windows, and fixed waits after each action give the interface time to settle
 * before the grab. A refused or missing dialog target is skipped with a notice, while an image
 * that cannot be written ends the mode with false.
 */
#include "selftest/ScreenshotModes.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "selftest/UiDriver.h"
#include "startup/ThemeController.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Each name serves both as the type given to addWidget and as the stem of its images, so Gauge
// gives Gauge-top.png and, if the form's scroll content is found, Gauge-end.png.
const QString kWidgetTypes[] = {
    QStringLiteral("Gauge"),       QStringLiteral("Readout"),       QStringLiteral("Numeric"),
    QStringLiteral("Bar"),         QStringLiteral("Indicator"),     QStringLiteral("TextIndicator"),
    QStringLiteral("LiveGraph"),   QStringLiteral("Button"),        QStringLiteral("ChannelList"),
    QStringLiteral("ScalarList"),  QStringLiteral("Table"),         QStringLiteral("Curve"),
    QStringLiteral("Image"),       QStringLiteral("Text"),
};
constexpr int kConnectTimeoutMs = 30000;
// A project copied for review holds a definition, a tune and its assets;
// anything far larger is not a project.
constexpr qint64 kMaxProjectCopyBytes = 256LL * 1024 * 1024;

// For notices about something skipped; unlike ShotSession::fail it does not go through the
// driver's failure report.
void line(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Copies the regular files below source into target, keeping the folders;
// links and anything else are left out. False when a copy fails or the
// whole grows beyond the limit.
bool copyProjectFolder(const QString &source, const QString &target)
{
    qint64 total = 0;
    const QDir from(source);
    QDirIterator files(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        total += info.size();
        // Checked before the copy, so the file that crosses the limit is not written; a total of
        // exactly 256 MiB still passes.
        if (total > kMaxProjectCopyBytes)
            return false;
        const QString destination = QDir(target).filePath(from.relativeFilePath(info.filePath()));
        // QFile::copy neither creates folders nor overwrites, so the parent folder is made first
        // and the target has to start without these files.
        if (!QDir().mkpath(QFileInfo(destination).absolutePath()) || !QFile::copy(info.filePath(), destination))
            return false;
    }
    return true;
}

// The mode's common frame: the evidence folder, the optional project (as a
// temporary copy, closed again when the mode ends), the waits and the
// checked image saves.
class ShotSession
{
public:
    ShotSession(AppController &app, const char *mode) : m_app(app), m_mode(QString::fromLatin1(mode)), m_driver(dialogLayoutHelpers()) {}
    ShotSession(const ShotSession &) = delete;
    ShotSession &operator=(const ShotSession &) = delete;
    // The body runs before the members are destroyed, so the project is closed while its temporary
    // folder still exists.
    ~ShotSession()
    {
        if (m_copy && m_app.hasProject())
            m_app.closeProject();
    }

    bool setUp()
    {
        m_evidence = qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR");
        const QString project = qEnvironmentVariable("VL_DIALOG_SHOTS_PROJECT");
        // The evidence folder is tested first: without one no project is opened. An empty project
        // variable is no error, and the mode then works on what the program already has open.
        if (m_evidence.isEmpty() || (!project.isEmpty() && !openCopy(project)))
            return fail(m_mode + QStringLiteral(" setup"));
        QDir().mkpath(m_evidence);
        return true;
    }

    // Goes online and waits for the connection, answering every tune-sync
    // question with the first choice on the way.
    bool connect(int settleMs)
    {
        m_app.setWorkOffline(false);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kConnectTimeoutMs) {
            // A pending question is answered before the status is looked at; the loop then polls
            // again after 100 ms until connected or 30 s have passed.
            if (m_app.syncPending()) {
                m_app.resolveSync(0);
            } else if (m_app.connectionStatus() == QLatin1String("Connected")) {
                // Asked once more because a question may have come up between the first check and
                // the status query.
                if (m_app.syncPending())
                    m_app.resolveSync(0);
                break;
            }
            wait(100);
        }
        // The loop ends by connecting or by timing out, so the status is read again to tell the
        // two apart.
        if (m_app.connectionStatus() != QLatin1String("Connected"))
            return fail(m_mode + QStringLiteral(": not connected"));
        wait(settleMs);
        return true;
    }

    void wait(int ms) const { m_driver.waitMs(ms); }

    // Saves a grab of the window as <evidence>/<stem>.png; false, with its
    // line, when the image cannot be written.
    bool save(QQuickWindow *window, const QString &stem) const
    {
        const QString path = QDir(m_evidence).filePath(stem + QStringLiteral(".png"));
        if (window->grabWindow().save(path))
            return true;
        return fail(m_mode + QStringLiteral(": %1 not written").arg(path));
    }

    // Returns false in each case, so that a caller can report and leave in one statement.
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    const UiDriver &driver() const { return m_driver; }

private:
    bool openCopy(const QString &project)
    {
        const QFileInfo file(project);
        m_copy = std::make_unique<QTemporaryDir>();
        if (!file.isFile() || !m_copy->isValid() || !copyProjectFolder(file.absolutePath(), m_copy->path()))
            return false;
        // The copied folder is the one holding the project file, so the file sits at the top of
        // the copy under its own name.
        return m_app.openProject(QDir(m_copy->path()).filePath(file.fileName()));
    }

    AppController &m_app;
    QString m_mode;
    UiDriver m_driver;
    QString m_evidence;
    // Null unless a project was named, which is how the destructor knows whether there is a
    // project to close. Destroying it removes the temporary folder.
    std::unique_ptr<QTemporaryDir> m_copy;
};

// The visible Qt Quick window with the largest area; the earlier one on a tie.
QQuickWindow *largestWindow()
{
    QQuickWindow *largest = nullptr;
    // Starting at -1 lets even a visible window of zero area be chosen over none.
    qint64 largestArea = -1;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        const qint64 area = qint64(window->width()) * window->height();
        if (quick && quick->isVisible() && area > largestArea) {
            largest = quick;
            largestArea = area;
        }
    }
    return largest;
}

// Matches the full object name, so target "a" looks for "tuningPopout:a"; gives null when no Qt
// Quick window carries it.
QQuickWindow *popoutFor(const QString &target)
{
    QQuickWindow *found = nullptr;
    const QString name = QStringLiteral("tuningPopout:") + target;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == name)
            found = qobject_cast<QQuickWindow *>(window);
    }
    return found;
}

// Empty parts are dropped but spaces stay: "a,,b" gives a and b, while "a, b" gives a second name
// that starts with a space. An unset variable gives an empty list, so the caller's loop does
// nothing.
QStringList listFrom(const char *variable)
{
    return qEnvironmentVariable(variable).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void openDropDown(const ShotSession &session, QQuickWindow *window, const QString &field)
{
    QQuickItem *combo = session.driver().findItem(window->contentItem(), QStringLiteral("dialogCombo:") + field);
    QObject *popup = combo ? combo->property("popup").value<QObject *>() : nullptr;
    // Covers both a missing combo and one without a popup. Only a notice is printed, and the
    // caller still takes its image with the list closed.
    if (!popup) {
        line(QStringLiteral("dialog shots: no drop-down for %1").arg(field));
        return;
    }
    UiDriver::invokeNamed(popup, "open");
    session.wait(600);
    if (!qEnvironmentVariableIsSet("VL_DIALOG_SHOTS_OPEN_ROW"))
        return;
    // Scrolls the open list to the requested row so that entries far down can be pictured; a value
    // that is not a number counts as row 0.
    if (QObject *list = popup->property("contentItem").value<QObject *>()) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex",
                                  Q_ARG(int, qEnvironmentVariableIntValue("VL_DIALOG_SHOTS_OPEN_ROW")),
                                  Q_ARG(int, 0));
        session.wait(300);
    }
}

// The theme VL_SHOTS_THEME names ("Dark", "Light" or "DarkOrange") and the
// interface size VL_SHOTS_SCALE gives (1.5 for 150 %), for a review of each;
// left as they are when unset.
void applyShotTheme(SmokeContext &context)
{
    if (qEnvironmentVariableIsSet("VL_SHOTS_THEME"))
        context.theme.setThemeName(qEnvironmentVariable("VL_SHOTS_THEME"));
    bool scaleOk = false;
    const double scale = qEnvironmentVariable("VL_SHOTS_SCALE").toDouble(&scaleOk);
    // An unset or unreadable value leaves scaleOk false, so the current size is kept rather than
    // set to 0.
    if (scaleOk)
        context.theme.setUiScale(scale);
}

} // namespace

std::optional<QSize> parseShotSize(const QString &text)
{
    // "1366x768" splits into two parts and gives that size; "1366X768" stays one part, and "1366x"
    // has an empty second part that toInt rejects.
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool widthOk = false;
    bool heightOk = false;
    const int width = parts.at(0).toInt(&widthOk, 10);
    const int height = parts.at(1).toInt(&heightOk, 10);
    if (!widthOk || !heightOk || width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

bool isPlainShotName(const QString &name)
{
    // Names become part of a file path, so both separators are refused on every platform, and ".."
    // is refused anywhere, even in "a..b".
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String(".."));
}

bool dialogShots(SmokeContext &context)
{
    AppController &app = context.app;
    ShotSession session(app, "dialog shots");
    if (!session.setUp())
        return false;
    applyShotTheme(context);
    if (qEnvironmentVariableIsSet("VL_DIALOG_SHOTS_FONT_LIMIT"))
        app.setTableFontLimit(qEnvironmentVariableIntValue("VL_DIALOG_SHOTS_FONT_LIMIT"));
    // A connection is attempted only when the variable is set; failing to connect then ends the
    // mode before any dialog opens.
    if (qEnvironmentVariableIsSet("VL_DIALOG_SHOTS_ONLINE") && !session.connect(1000))
        return false;
    // Set before the first navigate, because the loop looks for each target in a pop-out window.
    // From here on the function leaves through its end, where the setting is switched off again.
    app.setUsePopoutsOnly(true);
    const std::optional<QSize> size = parseShotSize(qEnvironmentVariable("VL_DIALOG_SHOTS_SIZE"));
    const QString dropDown = qEnvironmentVariable("VL_DIALOG_SHOTS_OPEN");
    bool written = true;
    for (const QString &target : listFrom("VL_DIALOG_SHOTS")) {
        if (!isPlainShotName(target)) {
            line(QStringLiteral("dialog shots: %1 refused, not a plain file name").arg(target));
            continue;
        }
        app.navigate(target);
        session.wait(400);
        QQuickWindow *window = popoutFor(target);
        if (!window) {
            line(QStringLiteral("dialog shots: %1 did not open").arg(target));
            continue;
        }
        session.wait(600);
        // Without a valid size the pop-out keeps its own; after a resize a second wait lets the
        // layout follow.
        if (size) {
            window->resize(*size);
            session.wait(600);
        }
        if (!dropDown.isEmpty())
            openDropDown(session, window, dropDown);
        written = session.save(window, target);
        // The window is closed before the result is tested, so a failed save leaves no pop-out
        // open. The break then leads to the common end instead of returning here.
        window->close();
        session.wait(100);
        if (!written)
            break;
    }
    app.setUsePopoutsOnly(false);
    return written;
}

bool widgetPropertyShots(SmokeContext &context)
{
    AppController &app = context.app;
    ShotSession session(app, "widget property shots");
    if (!session.setUp())
        return false;
    applyShotTheme(context);
    app.setWorkOffline(true);
    app.showView(QStringLiteral("dashboard"));
    session.wait(500);
    QQuickWindow *window = largestWindow();
    if (!window)
        return session.fail(QStringLiteral("widget property shots: no window"));
    window->resize(1366, 768);
    session.wait(300);
    // The dialog is looked up once and reused for all types, so it has to be closed again before
    // the next openFor.
    QObject *dialog = window->findChild<QObject *>(QStringLiteral("widgetPropertiesDialog"));
    if (!dialog)
        return session.fail(QStringLiteral("widget property shots: dialog missing"));
    for (const QString &type : kWidgetTypes) {
        const QString id = app.dashboard()->addWidget(type, QStringLiteral("RPMValue"));
        session.wait(200);
        UiDriver::invokeNamed(dialog, "openFor", QVariant(id));
        session.wait(600);
        if (!session.save(window, type + QStringLiteral("-top")))
            return false;
        QQuickItem *scroll = session.driver().findItem(window->contentItem(), QStringLiteral("widgetPropertiesScroll"));
        auto *content = scroll ? scroll->property("contentItem").value<QQuickItem *>() : nullptr;
        if (content) {
            // The furthest scroll position is the content height less the visible height: 1200
            // less 700 gives 500. A form shorter than its view gives a negative number and stays
            // at 0.
            const double end = content->property("contentHeight").toDouble() - content->height();
            content->setProperty("contentY", end > 0 ? end : 0.0);
            session.wait(300);
            if (!session.save(window, type + QStringLiteral("-end")))
                return false;
        }
        UiDriver::invokeNamed(dialog, "close");
        session.wait(200);
    }
    return true;
}

bool viewShots(SmokeContext &context)
{
    AppController &app = context.app;
    ShotSession session(app, "view shots");
    if (!session.setUp())
        return false;
    applyShotTheme(context);
    if (qEnvironmentVariableIsSet("VL_VIEW_SHOTS_ONLINE")) {
        // The longer settling time, 3000 ms against 1000 for the dialogs, passes before the window
        // is even looked up.
        if (!session.connect(3000))
            return false;
    } else {
        app.setWorkOffline(true);
    }
    QQuickWindow *window = largestWindow();
    if (!window)
        return session.fail(QStringLiteral("view shots: no window"));
    // An unset or malformed size falls back to 1360 by 900, so this window is resized in each run.
    window->resize(parseShotSize(qEnvironmentVariable("VL_VIEW_SHOTS_SIZE")).value_or(QSize(1360, 900)));
    for (const QString &kind : listFrom("VL_VIEW_SHOTS")) {
        if (!isPlainShotName(kind)) {
            line(QStringLiteral("view shots: %1 refused, not a plain file name").arg(kind));
            continue;
        }
        app.showView(kind);
        session.wait(700);
        // The "view-" prefix here and "nav-" below keep a view and a menu target of the same name
        // from overwriting each other's image.
        if (!session.save(window, QStringLiteral("view-") + kind))
            return false;
    }
    // Menu targets opened where the main window shows them.
    for (const QString &target : listFrom("VL_VIEW_SHOTS_NAVIGATE")) {
        if (!isPlainShotName(target)) {
            line(QStringLiteral("view shots: %1 refused, not a plain file name").arg(target));
            continue;
        }
        app.navigate(target);
        session.wait(900);
        if (!session.save(window, QStringLiteral("nav-") + target))
            return false;
    }
    return true;
}
