// What a save does when another program changed the project's files since
// the project read them: the user's own save asks what to keep, a save the
// program makes by itself leaves their change and tells it.

#include "appcontroller/AppController.h"

#include "autotune/AutoTuneController.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <exception>

void AppController::askAboutChangedFiles(const QString &reason)
{
    m_saveConflict = reason;
    emit saveConflictChanged();
    setStatusMessage(QStringLiteral("Project not saved: %1").arg(reason));
}

void AppController::resolveSaveConflict(int choice)
{
    if (m_saveConflict.isEmpty())
        return;
    m_saveConflict.clear();
    emit saveConflictChanged();
    if (!hasProject())
        return;
    if (choice == 0) {
        // Theirs: the files as the other program left them, read again.
        const QString path = m_project.projectPath;
        m_reopeningForTheirs = true;
        const bool opened = openProject(path);
        m_reopeningForTheirs = false;
        if (opened)
            setStatusMessage(QStringLiteral("Project read again from its files; the changes not saved were given "
                                            "up. %1")
                                 .arg(m_statusLine.text()));
        return;
    }
    if (choice == 1) {
        try {
            m_autoTune->save();
            m_project.saveOverwriting();
            setStatusMessage(QStringLiteral("Project saved over the other program's change"));
        } catch (const std::exception &error) {
            emit errorOccurred(QStringLiteral("Failed to save project"), QString::fromUtf8(error.what()));
        }
        return;
    }
    setStatusMessage(QStringLiteral("Project not saved: its files stay as the other program wrote them, and the "
                                    "changes not saved are still open here"));
}

// A save the user did not start found a file another program changed: the
// files stay as that program left them, and what this window had not
// saved goes to a tune file of its own beside them.
void AppController::keepUnsavedTuneAside(const QString &reason)
{
    if (!m_project.hasUnsavedTuneChanges()) {
        setStatusMessage(QStringLiteral("Not saved at close: %1").arg(reason));
        return;
    }
    const QFileInfo project(m_project.projectPath);
    const QString copy = project.absoluteDir().filePath(
        QStringLiteral("%1 unsaved %2.msq")
            .arg(project.completeBaseName(),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));
    if (exportMsqFile(copy))
        emit errorOccurred(QStringLiteral("Project not saved at close"),
                           QStringLiteral("%1 The changes not saved were kept in %2; Import Tune takes them up again.")
                               .arg(reason, copy));
    else
        emit errorOccurred(QStringLiteral("Project not saved at close"),
                           QStringLiteral("%1 The changes not saved could not be kept: %2")
                               .arg(reason, m_statusLine.text()));
}
