// The command ids of the menus, shortcuts and views: what the controller
// does itself, which views it shows and which ids it hands back to the main
// window through uiCommandRequested (dialogs and tool windows).

#include "appcontroller/AppController.h"

#include "datalog/DatalogController.h"
#include "editors/TableEditorController.h"
#include "startup/DataDirectory.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

namespace {

// What a handed-back command needs before it is handed back.
enum class Needs { Nothing, Project, ProjectInDevMode, ProjectElseUnknown };

const QHash<QString, Needs> &handedBackCommands()
{
    static const QHash<QString, Needs> commands{
        {QStringLiteral("start-logging"), Needs::Nothing},
        {QStringLiteral("exit"), Needs::Nothing},
        {QStringLiteral("open-project"), Needs::Nothing},
        {QStringLiteral("app-settings"), Needs::Nothing},
        {QStringLiteral("plugins"), Needs::Nothing},
        {QStringLiteral("about"), Needs::Nothing},
        {QStringLiteral("import-msq"), Needs::Nothing},
        {QStringLiteral("export-msq"), Needs::Nothing},
        {QStringLiteral("import-shared-project"), Needs::Nothing},
        {QStringLiteral("firmware-update"), Needs::Nothing},
        {QStringLiteral("export-discord"), Needs::ProjectElseUnknown},
        {QStringLiteral("math-channels"), Needs::Project},
        {QStringLiteral("math-wizard"), Needs::Project},
        {QStringLiteral("console"), Needs::Project},
        {QStringLiteral("packet-sniffer"), Needs::Project},
        {QStringLiteral("lua-editor"), Needs::Project},
        {QStringLiteral("compare-tunes"), Needs::Project},
        {QStringLiteral("memory-address-report"), Needs::ProjectInDevMode},
        {QStringLiteral("tuning-view-editor"), Needs::ProjectInDevMode},
    };
    return commands;
}

// Commands that show a main view, by the view kind they show.
const QHash<QString, QString> &viewCommands()
{
    static const QHash<QString, QString> commands{
        {QStringLiteral("open-datalog-viewer"), QStringLiteral("datalog")},
        {QStringLiteral("new-project"), QStringLiteral("newproject")},
        {QStringLiteral("restore-points"), QStringLiteral("restorepoints")},
        {QStringLiteral("project-settings"), QStringLiteral("projectsettings")},
        {QStringLiteral("comms-settings"), QStringLiteral("commssettings")},
        {QStringLiteral("notes"), QStringLiteral("notes")},
    };
    return commands;
}

// Commands that exist in the menus but whose feature is not offered yet.
const QHash<QString, QString> &deferredCommands()
{
    static const QHash<QString, QString> commands{
        {QStringLiteral("engine-sniffer"), QStringLiteral("Engine Sniffer is deferred")},
    };
    return commands;
}

// The desktop the session names, as Qt's own desktop services read it to
// choose a program that opens a document.
QByteArray sessionDesktop()
{
    const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP");
    if (!current.isEmpty())
        return current.toUpper();
    if (!qEnvironmentVariableIsEmpty("KDE_FULL_SESSION"))
        return QByteArrayLiteral("KDE");
    if (!qEnvironmentVariableIsEmpty("GNOME_DESKTOP_SESSION_ID"))
        return QByteArrayLiteral("GNOME");
    QByteArray session = qgetenv("DESKTOP_SESSION");
    session = session.mid(session.lastIndexOf('/') + 1);
    if (session == "gnome")
        return QByteArrayLiteral("GNOME");
    if (session == "kde")
        return QByteArrayLiteral("KDE");
    return {};
}

bool onPath(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Whether Qt's desktop services have a way to open a folder here: a sandbox
// portal, xdg-open, the desktop's own opener (kde-open5 or kfmclient on KDE,
// gnome-open on GNOME) or one of the browsers they fall back on. These are
// the programs they look for, and no other: without one of them they only
// complain on the console ("Unable to detect a launcher") and open nothing.
bool canOpenFolders()
{
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        return true;
    if (onPath("xdg-open"))
        return true;
    const QByteArray desktop = sessionDesktop();
    if (desktop == "KDE" && (onPath("kde-open5") || onPath("kfmclient")))
        return true;
    if (desktop == "GNOME" && onPath("gnome-open"))
        return true;
    for (const char *browser : {"google-chrome", "firefox", "mozilla", "opera"}) {
        if (onPath(browser))
            return true;
    }
    return false;
}

// Opens the crash folder where the desktop can, and says in the status line
// where the reports are in either case.
void openCrashFolder(AppController &app)
{
    const QString folder = crashDirectory(false);
    QDir().mkpath(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (canOpenFolders() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        app.setStatusMessage(QStringLiteral("Crash reports are kept in %1").arg(shown));
    else
        app.setStatusMessage(QStringLiteral("Crash reports are kept in %1 (no program to open the folder was "
                                            "found)").arg(shown));
}

} // namespace

void AppController::runCommand(const QString &command)
{
    emit featureUsed(command);

    static const QHash<QString, std::function<void(AppController &)>> ownCommands{
        {QStringLiteral("stop-logging"), [](AppController &app) { emit app.m_datalog->stopRequested(); }},
        {QStringLiteral("crash-reports"), [](AppController &app) { openCrashFolder(app); }},
        {QStringLiteral("save-project"),
         [](AppController &app) {
             app.saveProject();
             app.autoRestorePoint(app.m_settings.settings.RestorePointOnTuneSave, QStringLiteral("Save"));
         }},
        {QStringLiteral("close-project"), [](AppController &app) { app.closeProject(); }},
        {QStringLiteral("toggle-offline"), [](AppController &app) { app.setWorkOffline(!app.workOffline()); }},
        {QStringLiteral("toggle-autohide"),
         [](AppController &app) { app.setAutoHideProjectExplorer(!app.autoHideProjectExplorer()); }},
        {QStringLiteral("undo"),
         [](AppController &app) {
             TableEditorController *editor = app.activeTableEditor();
             if (editor->hasTable() && editor->canUndo())
                 editor->undo();
             else
                 app.setStatusMessage(QStringLiteral("Nothing to undo"));
         }},
        {QStringLiteral("redo"),
         [](AppController &app) {
             TableEditorController *editor = app.activeTableEditor();
             if (editor->hasTable() && editor->canRedo())
                 editor->redo();
             else
                 app.setStatusMessage(QStringLiteral("Nothing to redo"));
         }},
    };

    if (const auto own = ownCommands.constFind(command); own != ownCommands.cend()) {
        own.value()(*this);
        return;
    }
    if (const auto view = viewCommands().constFind(command); view != viewCommands().cend()) {
        setView(view.value(), {});
        return;
    }
    if (const auto handed = handedBackCommands().constFind(command); handed != handedBackCommands().cend()) {
        const Needs needs = handed.value();
        const bool allowed = needs == Needs::Nothing || (hasProject() && (needs != Needs::ProjectInDevMode || m_devMode));
        if (allowed) {
            emit uiCommandRequested(command);
            return;
        }
        if (needs != Needs::ProjectElseUnknown)
            return;
    }
    const auto deferred = deferredCommands().constFind(command);
    setStatusMessage(deferred != deferredCommands().cend() ? deferred.value()
                                                           : QStringLiteral("Unknown command: %1").arg(command));
}
