// What a save does when another program changed the project's files since
// the project read them: the user's own save asks what to keep, a save the
// program makes by itself leaves their change and tells it.

#include "appcontroller/AppController.h"

#include "autotune/AutoTuneController.h"

#include "base/FileIo.h"
#include "base/NewFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <utility>

void AppController::askAboutChangedFiles(const QString &reason, const QStringList &files)
{
    m_saveConflict = reason;
    m_saveConflictFiles = files;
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
        // Mine over the change the question named, and only that: a file
        // changed since is asked about again.
        try {
            m_autoTune->save();
            m_project.saveOverwriting(std::exchange(m_saveConflictFiles, {}));
            setStatusMessage(QStringLiteral("Project saved over the other program's change"));
        } catch (const vl::project::ChangedOnDiskError &changed) {
            askAboutChangedFiles(QString::fromUtf8(changed.what()), changed.changedFiles);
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
bool AppController::keepUnsavedTuneAside(const QString &reason)
{
    if (!m_project.hasUnsavedTuneChanges()) {
        setStatusMessage(QStringLiteral("Not saved at close: %1").arg(reason));
        return true;
    }
    QString failure;
    const QString copy = putTuneAside(QFileInfo(m_project.projectPath).absolutePath(), &failure);
    if (copy.isEmpty()) {
        setStatusMessage(QStringLiteral("Not saved at close: %1 The changes not saved could not be kept beside the "
                                        "project: %2")
                             .arg(reason, failure));
        return false;
    }
    // Told in the status line as well as in the dialog: at quit the
    // dialog never shows, and the save at quit tells it on.
    m_keptAside = QStringLiteral("%1 The changes not saved were kept in %2; Import Tune takes them up again.")
                      .arg(reason, copy);
    setStatusMessage(m_keptAside);
    emit errorOccurred(QStringLiteral("Project not saved at close"), m_keptAside);
    return true;
}

namespace {

// An MSQ document without the time it was written.
QByteArray withoutWriteTime(const QByteArray &document)
{
    static const QRegularExpression writeDate(QStringLiteral(" writeDate=\"[^\"]*\""));
    return QString::fromLatin1(document).remove(writeDate).toLatin1();
}

} // namespace

// Each close that puts a tune aside gets a file of its own, also two in
// the same second: a kept file is never replaced.
QString AppController::putTuneAside(const QString &folder, QString *error)
{
    const QByteArray text = msqExportText(error);
    if (text.isEmpty())
        return {};
    // The same values kept a moment ago (the session's end, then the quit
    // that follows) are not kept twice: the file that holds them is named.
    // The documents differ only in the time they were written.
    if (!m_lastKeptPath.isEmpty() && withoutWriteTime(text) == withoutWriteTime(m_lastKeptText)
        && QFileInfo(m_lastKeptPath).absolutePath() == QDir(folder).absolutePath()
        && vl::readFileLimited(m_lastKeptPath, m_lastKeptText.size() + 1).bytes == m_lastKeptText)
        return m_lastKeptPath;
    const QString name = QStringLiteral("%1 unsaved %2.msq")
                             .arg(QFileInfo(m_project.projectPath).completeBaseName(),
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    const vl::NewFileResult written = vl::writeNewFile(
        QDir(folder).filePath(name), text, vl::project::changeSuffix(m_project.projectPath, QStringLiteral(".vltune")));
    if (written.path.isEmpty()) {
        *error = written.error;
    } else {
        m_lastKeptText = text;
        m_lastKeptPath = written.path;
    }
    return written.path;
}
