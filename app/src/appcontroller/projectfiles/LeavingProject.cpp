// The save a step makes before it leaves the project (Close, opening or
// creating another, closing the window): the tune's changes not saved are
// never dropped unasked. Where the save fails the window asks what to do
// with them and stays; at a quit from outside, where nobody can be asked,
// they go to a file of their own.

#include "appcontroller/AppController.h"

#include "autotune/AutoTuneController.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <utility>

namespace {

QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Why the project file is not there to be saved; empty when it is.
QString missingProjectFile(const QString &path)
{
    const QFileInfo entry(path);
    if (entry.exists())
        return {};
    if (entry.isSymLink())
        return QStringLiteral("The project file %1 is a link to nothing, so the project could not be saved.").arg(path);
    return QStringLiteral("The project file %1 is no longer there (removed or renamed), so the project could not "
                          "be saved.")
        .arg(path);
}

} // namespace

QString AppController::saveForLeaving()
{
    const QString missing = missingProjectFile(m_project.projectPath);
    if (!missing.isEmpty())
        return missing;
    QString failure;
    try {
        m_autoTune->save();
        m_project.save();
    } catch (const vl::project::ChangedOnDiskError &changed) {
        // Another program's change stays; what was not saved is kept beside.
        if (!keepUnsavedTuneAside(exceptionText(changed)))
            failure = m_statusLine.text();
    } catch (const std::exception &error) {
        failure = QStringLiteral("Failed to save project: %1").arg(exceptionText(error));
    }
    autoRestorePoint(m_settings.settings.RestorePointOnClose, QStringLiteral("Close"));
    return failure;
}

bool AppController::saveBeforeLeaving(std::function<void()> resume, const QString &held)
{
    m_leaveNote.clear();
    if (!hasProject() || m_leaveAnswered)
        return true;
    if (std::exchange(m_reopeningForTheirs, false))
        return true;
    // One question at a time: the step waiting for it goes first.
    if (!m_unsavedAtClose.isEmpty())
        return false;
    const QString failure = saveForLeaving();
    if (failure.isEmpty())
        return true;
    if (!m_project.hasUnsavedTuneChanges()) {
        // Nothing of the tune is lost; the user is still told.
        m_leaveNote = failure;
        emit errorOccurred(QStringLiteral("Project not saved at close"), failure);
        return true;
    }
    m_unsavedAtClose = failure;
    m_leaveStep = std::move(resume);
    emit unsavedAtCloseChanged();
    setStatusMessage(QStringLiteral("%1: %2").arg(held, failure));
    return false;
}

bool AppController::saveBeforeQuit()
{
    // The close that the answer asked for goes on as answered (the close
    // event may come after the answer's step is over, or again once the
    // plug-ins have stopped), until the tune is edited again.
    if (m_quitSettled || (m_quitSaved && !m_project.hasUnsavedTuneChanges()))
        return true;
    m_keptAside.clear();
    if (!saveBeforeLeaving(
            [this] {
                m_quitSettled = true;
                emit quitResumed();
            },
            QStringLiteral("Velmora not closed")))
        return false;
    // The save went on without saving all (the tune kept beside another
    // program's change, or a file not saved where the tune lost nothing):
    // the window stays once, so that the dialog that tells it is seen; the
    // next close goes.
    if (m_keptAside.isEmpty() && m_leaveNote.isEmpty()) {
        m_quitSaved = true;
        return true;
    }
    m_quitSettled = true;
    return false;
}

void AppController::answerUnsavedAtClose(int choice, const QString &pathOrUrl)
{
    if (m_unsavedAtClose.isEmpty())
        return;
    QString kept;
    if (choice == 0) {
        if (pathOrUrl.isEmpty() || !exportMsqFile(pathOrUrl))
            return; // the question stays; the export told why
        kept = localFilePath(pathOrUrl);
    }
    std::function<void()> step = std::exchange(m_leaveStep, {});
    m_unsavedAtClose.clear();
    emit unsavedAtCloseChanged();
    if (choice != 0 && choice != 1) {
        setStatusMessage(QStringLiteral("Project left open: its changes are not saved yet"));
        return;
    }
    if (!step)
        return;
    const QString left = m_project.projectPath;
    m_leaveAnswered = true;
    step();
    m_leaveAnswered = false;
    if (!kept.isEmpty() && m_project.projectPath != left)
        setStatusMessage(QStringLiteral("%1; the changes not saved were kept in %2").arg(m_statusLine.text(), kept));
}

void AppController::saveOnClose()
{
    const QString cause = m_endCause;
    const QString ended = cause.isEmpty() ? QStringLiteral("At the last quit")
                                          : QStringLiteral("The last run was %1").arg(cause);
    // The end from outside is told by this save alone: the session may go
    // on after its save, and a later quit is told as a quit.
    m_endCause.clear();
    if (!hasProject() || std::exchange(m_reopeningForTheirs, false)) {
        if (!cause.isEmpty())
            keepForNextStart(QStringLiteral("%1; no project was open.").arg(ended));
        return;
    }
    // The window's close already saved (and nothing changed since), or the
    // user answered for what it could not save: the quit that follows
    // neither saves again, keeps another copy nor tells it again.
    if (cause.isEmpty() && (m_quitSettled || (m_quitSaved && !m_project.hasUnsavedTuneChanges())))
        return;
    m_leaveNote.clear();
    m_keptAside.clear();
    const QString name = m_project.project ? m_project.project->name : QFileInfo(m_project.projectPath).completeBaseName();
    const QString failure = saveForLeaving();
    QString told;
    bool kept = true; // the tune's changes are in the project or in a file the user is told of
    if (failure.isEmpty()) {
        // The program ends before the step is over: what the save could
        // not keep, and where it kept what another program's change left
        // unsaved, is told now.
        QStringList sentences;
        for (const QString &sentence : {std::exchange(m_keptAside, {}), m_project.takeNotKeptNote()})
            if (!sentence.isEmpty())
                sentences.append(sentence);
        told = sentences.join(QLatin1Char(' '));
    } else {
        told = failure;
        if (m_project.hasUnsavedTuneChanges()) {
            QString besideFailure;
            QString copy = putTuneAside(QFileInfo(m_project.projectPath).absolutePath(), &besideFailure);
            QString dataFailure;
            if (copy.isEmpty() && QDir().mkpath(m_dataDir))
                copy = putTuneAside(m_dataDir, &dataFailure);
            kept = !copy.isEmpty();
            told += copy.isEmpty() ? QStringLiteral(" The changes not saved could not be kept: %1").arg(besideFailure)
                                   : QStringLiteral(" The changes not saved were kept in %1; Import Tune takes them "
                                                    "up again.")
                                         .arg(copy);
        }
    }
    if (!told.isEmpty()) {
        setStatusMessage(told);
        std::fprintf(stderr, "Velmora: %s\n", told.toLocal8Bit().constData());
        std::fflush(stderr);
        keepForNextStart(QStringLiteral("%1, project %2: %3").arg(ended, name, told));
    } else if (!cause.isEmpty()) {
        keepForNextStart(QStringLiteral("%1; project %2 was saved.").arg(ended, name));
    }
    // A quit that follows the session's save keeps and tells nothing more
    // unless the tune is edited again.
    if (!cause.isEmpty() && kept)
        m_quitSettled = true;
}

void AppController::noteEndCause(const QString &cause)
{
    m_endCause = cause;
}
