// Opening, creating, saving, closing and reloading the project, the first
// view at start and the automatic restore points.

#include "appcontroller/AppController.h"

#include "autotune/AutoTuneController.h"
#include "editors/CurveEditorController.h"
#include "dashboard/DashboardController.h"
#include "datalog/DatalogController.h"
#include "dialogs/DialogController.h"
#include "dyno/DynoController.h"
#include "firmware/FirmwareController.h"
#include "editors/TableEditorController.h"
#include "toothlogger/ToothLoggerController.h"

#include "project/SettingGroups.h"
#include "project/RestorePoints.h"
#include "project/TuneCompareModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <exception>
#include <utility>

namespace {

// The notes of how the definition's text was read, for the status line
// after the open's own words.
QString definitionTextNote(const vl::ini::IniParser &parser)
{
    // The separator comes only with a note, so the caller can append the result without testing
    // it.
    const QString note = parser.textNote();
    return note.isEmpty() ? note : QStringLiteral(". ") + note;
}

QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Tells whether two paths mean the same file. Canonical paths see through symbolic links but are
// empty for a missing file, so two different missing files would compare equal. When either is
// missing, the cleaned absolute paths are compared instead: "a/../b.ini" then equals "b.ini".
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.exists() || !second.exists())
        return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
    return first.canonicalFilePath() == second.canonicalFilePath();
}

} // namespace

bool AppController::firmwareBusy() const
{
    return m_firmware->operationActive();
}

void AppController::clearFeatureProjects()
{
    m_autoTune->clearProject();
    m_dyno->clearProject();
}

// Chooses the first view: the first-run page, the newest recent project if it is to be opened by
// itself, or the welcome page when there is none or its open fails.
void AppController::start()
{
    takeLastEndNote();
    // The guard runs on every return, after the view is chosen. m_started has to be set before
    // tellSetAside(), which keeps the notes of unsaved settings back until then.
    const auto started = qScopeGuard([this] {
        m_started = true;
        tellSetAside();
    });
    if (!m_settings.settings.FirstRunComplete) {
        setView(QStringLiteral("firstrun"), {});
        return;
    }
    if (autoOpenLastProject() && !m_recentProjects.isEmpty()) {
        const QString path = m_recentProjects.first().toMap().value(QStringLiteral("path")).toString();
        if (!path.isEmpty() && QFileInfo::exists(path) && openProject(path))
            return;
    }
    setView(QStringLiteral("welcome"), {});
}

// Outside an open the note is told at once. While openProject() holds the notes it is only
// collected, and the guard there tells it with the others.
void AppController::reportSetAside(const QString &note)
{
    m_setAsideNotes.append(note);
    setStatusMessage(note);
    if (!m_holdNotes)
        tellSetAside();
}

// Only collects the note; the end of start() tells it, or an openProject() that start() runs
// before.
void AppController::reportSetAsideAtStart(const QString &note)
{
    m_setAsideNotes.append(note);
}

// The status line shows the note at once, but the message waits until start() is over and no open
// is holding notes.
void AppController::reportSettingsNotSaved(const QString &note)
{
    m_unsavedNotes.append(note);
    setStatusMessage(note);
    if (m_started && !m_holdNotes)
        tellSetAside();
}

// One message for all that was kept aside or not saved: a second message
// would replace the first one in the view.
void AppController::tellSetAside()
{
    // Taking the note out with exchange makes sure that it is told once.
    const QString lastEnd = std::exchange(m_lastEndNote, {});
    if (m_setAsideNotes.isEmpty() && (m_unsavedNotes.isEmpty() || !m_started)) {
        if (!lastEnd.isEmpty()) {
            setStatusMessage(lastEnd);
            emit errorOccurred(QStringLiteral("How the last run ended"), lastEnd);
        }
        return;
    }
    // Before the start is over, notes of unsaved settings stay in their list and do not affect the
    // title. Afterwards, one file set aside and one failed save give the title "Settings kept
    // aside and not saved" and a text with both notes, parted by a blank line.
    const bool unsaved = m_started && !m_unsavedNotes.isEmpty();
    const QString title = m_setAsideNotes.isEmpty() ? QStringLiteral("Settings not saved")
                          : unsaved                 ? QStringLiteral("Settings kept aside and not saved")
                                                    : QStringLiteral("Unreadable settings kept aside");
    // The lists are emptied before the signal goes out, so a call made from a connected slot does
    // not tell the same notes again.
    QStringList notes = std::exchange(m_setAsideNotes, {});
    if (!lastEnd.isEmpty())
        notes.prepend(lastEnd);
    if (unsaved)
        notes += std::exchange(m_unsavedNotes, {});
    emit errorOccurred(title, notes.join(QStringLiteral("\n\n")));
}

// Returns true only when the project is open at the end. False means that firmware work is
// running, that leaving the present project was not cleared, or that the load failed.
bool AppController::openProject(const QString &pathOrUrl)
{
    if (firmwareBusy())
        return false;
    // The callback repeats the whole call, for when leaving is cleared later. It copies the path
    // because the caller's reference may be gone by then.
    if (!saveBeforeLeaving([this, pathOrUrl] { openProject(pathOrUrl); }))
        return false;
    // From here on notes are gathered, and the guard tells them in one message on whichever return
    // is taken.
    m_holdNotes = true;
    const auto opened = qScopeGuard([this] {
        m_holdNotes = false;
        tellSetAside();
    });
    clearSignatureMismatch();
    clearFeatureProjects();
    // Has to be read before the load: afterwards hasProject() would speak of the new project.
    const bool replacing = hasProject();
    const QString path = localFilePath(pathOrUrl);
    stopComms();
    setStatusMessage(QStringLiteral("Opening project %1...").arg(QFileInfo(path).fileName()));
    try {
        m_project.openProject(path);
    } catch (const std::exception &error) {
        emit errorOccurred(QStringLiteral("Failed to open project"), exceptionText(error));
        setStatusMessage(QStringLiteral("Failed to open project"));
        return false;
    }
    if (!m_project.project)
        return false;
    // The views of the former project are reset only once the new one has loaded, and before
    // projectOpened() fills them again.
    if (replacing)
        projectClosed();

    const QString local = QFileInfo(path).absoluteDir().filePath(QStringLiteral("mainController.ini"));
    const QString iniPath = QDir(QFileInfo(path).absolutePath()).absoluteFilePath(m_project.project->iniFilePath);
    // Brings the definition into the project folder as "mainController.ini". QFile::copy does not
    // overwrite, so when a different file of that name is there the copy fails and the project
    // keeps the path it had. A relative iniFilePath was resolved against the project folder above.
    if (!sameFile(iniPath, local) && QFile::copy(iniPath, local)) {
        m_project.project->iniFilePath = local;
        try {
            m_project.save();
        } catch (const std::exception &error) {
            // The open goes on with the local copy in memory; only the changed path did not reach
            // the project file.
            setStatusMessage(QStringLiteral("Could not save project: %1").arg(exceptionText(error)));
        }
    }
    if (!m_project.settingsSetAside().isEmpty())
        reportSetAside(m_project.settingsSetAside());
    keepUnreadableStoredObjects();
    // Comes before the closing status line is put together: an unreadable recent list adds a note
    // of its own, and the text below mentions it.
    saveRecentProjects(path);
    projectOpened();
    setView(QStringLiteral("dashboard"), {});
    // Shown after the steps above because they set status messages too, and a later message
    // replaces the earlier one. Each note brings its own separator and adds nothing when it is
    // empty.
    setStatusMessage(QStringLiteral("Project loaded: %1").arg(projectName())
                     + sharedBytesNote(m_project.reconciledFields())
                     + (m_setAsideNotes.isEmpty() ? QString() : QStringLiteral("; unreadable settings kept aside"))
                     + (m_project.storageHoldNote.isEmpty() ? QString()
                                                            : QStringLiteral(". ") + m_project.storageHoldNote)
                     + (m_project.optionsReadNote.isEmpty() ? QString()
                                                            : QStringLiteral(". ") + m_project.optionsReadNote)
                     + (m_project.ecuRecordNote.isEmpty() ? QString()
                                                          : QStringLiteral(". ") + m_project.ecuRecordNote)
                     + (m_project.chosenRecordNote.isEmpty() ? QString()
                                                             : QStringLiteral(". ") + m_project.chosenRecordNote)
                     + (m_project.tuneMembersNote.isEmpty() ? QString()
                                                            : QStringLiteral(". ") + m_project.tuneMembersNote)
                     + (m_project.mathChannelsNote.isEmpty() ? QString()
                                                             : QStringLiteral(". ") + m_project.mathChannelsNote)
                     + definitionTextNote(m_project.parser));
    // The open tells what it found in one dialog: a tune's marker that is
    // not understood, and page bytes of the tune that were not read or
    // disagree with its fields, join the notes of files kept aside, when
    // there are.
    QStringList tuneNotes;
    for (const QString &note : {m_project.tuneFormNote, m_project.tunePagesNote}) {
        if (!note.isEmpty())
            tuneNotes.append(note);
    }
    // With other notes waiting, these join them and the guard tells all together. Otherwise they
    // are told here, and the form note decides the title when both are present.
    if (!tuneNotes.isEmpty()) {
        if (m_setAsideNotes.isEmpty())
            emit errorOccurred(m_project.tuneFormNote.isEmpty() ? QStringLiteral("Tune bytes not as saved")
                                                                : QStringLiteral("Tune read as written"),
                               tuneNotes.join(QStringLiteral("\n\n")));
        else
            m_setAsideNotes.append(tuneNotes);
    }
    return true;
}

bool AppController::createProject(const QString &name, const QString &dirOrUrl, const QString &description,
                                  const QString &iniPathOrUrl, const QVariantMap &connection)
{
    // An empty configuration leaves the definition's setting groups unresolved, and the project is
    // made with default-constructed settings.
    return createProject(name, dirOrUrl, description, iniPathOrUrl, connection, {});
}

bool AppController::createProject(const QString &name, const QString &dirOrUrl, const QString &description,
                                  const QString &iniPathOrUrl, const QVariantMap &connection,
                                  const QVariantMap &configuration)
{
    if (firmwareBusy())
        return false;
    // Checked before anything is saved or stopped, so a refused name leaves the open project as it
    // is.
    const QString rejection = projectSetupError(name, dirOrUrl);
    if (!rejection.isEmpty()) {
        emit errorOccurred(QStringLiteral("Cannot create project"), rejection);
        return false;
    }
    // All arguments are captured by value, since the callback may run after the caller's
    // references have ended.
    if (!saveBeforeLeaving([=, this] { createProject(name, dirOrUrl, description, iniPathOrUrl, connection,
                                                     configuration); }))
        return false;
    clearSignatureMismatch();
    const bool replacing = hasProject();
    const QString dir = localFilePath(dirOrUrl);
    const QString ini = localFilePath(iniPathOrUrl);
    const QString folder = QDir(dir).filePath(name);
    clearFeatureProjects();
    stopComms();
    try {
        setStatusMessage(QStringLiteral("Creating project %1...").arg(name));
        vl::project::IniSettings chosen;
        vl::ini::OrderedMap<QString, QString> pairs;
        for (auto it = configuration.cbegin(); it != configuration.cend(); ++it)
            pairs.insertOrAssign(it.key(), it.value().toString());
        // The chosen options are resolved against the setting groups of the new project's
        // definition, not those of the project open now. An exception here is handled like a
        // failed creation.
        if (!configuration.isEmpty())
            chosen = vl::project::resolveSettingGroupSelections(m_project.settingGroupsForDefinition(ini), pairs, {});
        m_project.createProject(name, ini, folder, chosen);
    } catch (const std::exception &error) {
        // The project open before is gone where the new one was made but
        // not written: it is closed as Close Project closes it.
        if (replacing && !hasProject()) {
            projectClosed();
            setView(QStringLiteral("welcome"), {});
        }
        emit errorOccurred(QStringLiteral("Failed to create project"), exceptionText(error));
        setStatusMessage(QStringLiteral("Failed to create project"));
        return false;
    }
    // The project open before is closed as Close Project closes it, so the
    // new one opens as on a program with none open.
    if (replacing)
        projectClosed();
    if (m_project.project) {
        try {
            m_project.project->description = description;
            // Works on a copy and hands it back once. A key missing from the map keeps the
            // project's value: with only "port" given, protocol, baud rate and the rest stay as
            // they were.
            vl::project::ConnectionSettings settings = m_project.project->connection;
            if (connection.contains(QStringLiteral("protocol")))
                settings.protocol = connection.value(QStringLiteral("protocol")).toString();
            if (connection.contains(QStringLiteral("port")))
                settings.port = connection.value(QStringLiteral("port")).toString();
            if (connection.contains(QStringLiteral("baudRate")))
                settings.baudRate = connection.value(QStringLiteral("baudRate")).toInt();
            if (connection.contains(QStringLiteral("host")))
                settings.host = connection.value(QStringLiteral("host")).toString();
            if (connection.contains(QStringLiteral("tcpPort")))
                settings.tcpPort = connection.value(QStringLiteral("tcpPort")).toInt();
            if (connection.contains(QStringLiteral("j2534Device")))
                settings.j2534Device = connection.value(QStringLiteral("j2534Device")).toString();
            m_project.setConnectionSettings(settings);
            // Must be set before projectOpened() below starts the connection.
            if (connection.contains(QStringLiteral("workOffline")))
                m_project.setWorkOffline(connection.value(QStringLiteral("workOffline")).toBool());
            m_project.save();
        } catch (const std::exception &error) {
            // The project exists by now, so a failed save is reported but the project still opens
            // and the result is true.
            emit errorOccurred(QStringLiteral("Failed to save project"), exceptionText(error));
        }
    }
    saveRecentProjects(m_project.projectPath);
    projectOpened();
    setView(QStringLiteral("dashboard"), {});
    setStatusMessage(QStringLiteral("Project created: %1").arg(name) + definitionTextNote(m_project.parser));
    return true;
}

// Arranges for tellNotKept() to run once the present step is over. Further calls before then
// return at once, so several writes in one step lead to one sentence.
void AppController::tellNotKeptAfterStep()
{
    if (std::exchange(m_notKeptTellWaiting, true))
        return;
    // Remembers how many messages had been shown, so that tellNotKept() can see whether the step
    // has shown one since.
    m_shownBeforeWrite = m_statusLine.shownCount();
    // Two turns of the event loop: what the step's later work posted (the
    // session's report as a close stops the link) is shown first, and the
    // sentence then goes with it instead of being replaced by it.
    QMetaObject::invokeMethod(
        this, [this] { QMetaObject::invokeMethod(this, [this] { tellNotKept(); }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

void AppController::tellNotKept()
{
    m_notKeptTellWaiting = false;
    const QString notKept = m_project.takeNotKeptNote();
    if (notKept.isEmpty())
        return;
    // A message counts as told only if the line has not gone back to its idle text. With a count
    // of 7 at the write and 8 now, the note is added to what is shown; with 7 still, it becomes
    // the message itself.
    const bool toldSince = m_statusLine.shownCount() != m_shownBeforeWrite
                           && m_statusLine.text() != StatusLine::idleText();
    if (!toldSince)
        setStatusMessage(notKept);
    else if (m_statusLine.add(notKept))
        emit statusMessageChanged();
}

void AppController::saveProject()
{
    emit featureUsed(QStringLiteral("project-save"));
    if (!hasProject())
        return;
    try {
        // Saved ahead of the project; if this throws, the project save is skipped and the handlers
        // below report it.
        m_autoTune->save();
        m_project.save();
        setStatusMessage(QStringLiteral("Project saved"));
    } catch (const vl::project::ChangedOnDiskError &changed) {
        // This handler has to stand before the one for std::exception, which would catch
        // ChangedOnDiskError as well. Here the user is asked instead of being told of a failure.
        askAboutChangedFiles(exceptionText(changed), changed.changedFiles);
    } catch (const std::exception &error) {
        // The status line tells this save, never the one before it.
        setStatusMessage(QStringLiteral("Project not saved: %1").arg(exceptionText(error)));
        emit errorOccurred(QStringLiteral("Failed to save project"), exceptionText(error));
    }
}

void AppController::closeProject()
{
    emit featureUsed(QStringLiteral("project-close"));
    if (firmwareBusy())
        return;
    clearSignatureMismatch();
    if (!hasProject())
        return;
    // As in openProject(), the callback starts the close over, for when leaving is cleared later.
    if (!saveBeforeLeaving([this] { closeProject(); }))
        return;
    // Taken out and emptied, so the note goes with this close and not with a later one.
    const QString note = std::exchange(m_leaveNote, QString());
    clearFeatureProjects();
    stopComms();
    // Communication is stopped while the project is still there; projectClosed() resets the views
    // after it is gone.
    m_project.close();
    projectClosed();
    setView(QStringLiteral("welcome"), {});
    setStatusMessage(note.isEmpty() ? QStringLiteral("Project closed") : QStringLiteral("Project closed. ") + note);
}

// Does nothing unless the caller's option is on, the restore points exist and the project has a
// file on disk.
void AppController::autoRestorePoint(bool enabled, const QString &reason)
{
    if (!enabled || !m_restorePoints || !QFileInfo::exists(m_project.projectPath))
        return;
    m_restorePoints->create(reason);
}

// Runs a step that changes the project while communication is stopped and the editors are empty,
// then sets everything up again through projectOpened(). That happens whatever text the step
// returns, so a step should report failure in its text: an exception would skip the set-up.
QString AppController::reloadProject(const std::function<QString()> &step)
{
    clearFeatureProjects();
    stopComms(true);
    unloadEditors();
    m_tableEditor->unload();
    m_curveEditor->unload();
    const QString result = step();
    projectOpened();
    return result;
}

// Brings the views and the connection in line with the project now in m_project. openProject(),
// createProject() and reloadProject() call it, once the project is in place.
void AppController::projectOpened()
{
    // What was settled about quitting belonged to the project before and must not count for this
    // one.
    m_quitSettled = false;
    m_quitSaved = false;
    m_syncCompare->clear();
    m_importCompare->clear();
    m_tuneCompare->clear();
    emit featureUsed(QStringLiteral("project-open"));
    m_autoTune->loadProject();
    m_dyno->loadProject();
    // The logger gets a plain pointer into the project, so it has to be given anew whenever the
    // definition is replaced; projectClosed() takes it away.
    m_toothLogger->setDefinition(m_project.definition.get());
    m_datalog->resetLiveTab();
    m_configError.clear();
    m_syncPending = false;
    unloadEditors();
    emit ecuStateChanged();
    emit syncStateChanged();
    m_dashboard->loadProject();
    startConnection();
    // The offline flag comes with the project (and a new project may have
    // set it after it opened): the views read it afresh.
    emit connectionChanged();

    const QString last = m_project.setting(QStringLiteral("lastTuningView"));
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (last.isEmpty() || !definition)
        return;
    // The stored name may be a table, a curve or a dialog. A name that this definition does not
    // know is passed over, and a dialog is built only when the name is neither of the first two.
    if (definition->Tables.contains(last) || definition->Curves.contains(last) || !m_dialogs->buildDialog(last).isEmpty())
        navigate(last);
}

// Resets what the views show of a project. When one project replaces another, m_project already
// holds the new one here, so this must not change the project itself.
void AppController::projectClosed()
{
    m_quitSettled = false;
    m_quitSaved = false;
    m_toothLogger->setDefinition(nullptr);
    m_configError.clear();
    m_syncPending = false;
    m_ecuVersion = QStringLiteral("Not connected");
    unloadEditors();
    emit connectionChanged();
    emit ecuStateChanged();
    emit syncStateChanged();
    m_dashboard->clearLayout();
    m_tableEditor->unload();
    m_curveEditor->unload();
}
