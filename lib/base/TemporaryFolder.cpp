/*
 * Makes private folders below TMPDIR or /tmp and removes at exit those still standing.
 * makeTemporaryFolder gets its template by way of temporaryTemplate and systemTemporaryFolder,
 * then has removeAtExit enter the folder in a list guarded by one mutex. removeFoldersAtExit walks
 * that list as an atexit handler, a fallback for folders whose QTemporaryDir was not destroyed.
 */
#include "base/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include <cstdlib>
#include <mutex>

#include <unistd.h>

namespace vl {

namespace {

std::mutex g_atExitMutex;

// The folders to remove as the process ends, each with the process that
// made it (a child made by fork leaves its parent's folders alone); those
// already gone are dropped as another is added, so the list stays as long
// as the folders that stand.
struct FolderAtExit {
    QString path;
    pid_t owner;
};

QList<FolderAtExit> &foldersAtExit()
{
    static auto *folders = new QList<FolderAtExit>; // outlives every static object
    return *folders;
}

void removeFoldersAtExit()
{
    const std::lock_guard lock(g_atExitMutex);
    // A forked child inherits the list and the handler, but its own process number matches none of
    // the inherited entries.
    const pid_t self = ::getpid();
    for (const FolderAtExit &folder : std::as_const(foldersAtExit())) {
        if (folder.owner == self && QFileInfo(folder.path).isDir())
            QDir(folder.path).removeRecursively();
    }
    foldersAtExit().clear();
}

} // namespace

void removeAtExit(const QTemporaryDir &folder)
{
    if (!folder.isValid())
        return;
    static std::once_flag installed;
    // One handler serves the whole list, so it is registered once, however many folders follow.
    std::call_once(installed, [] { std::atexit(removeFoldersAtExit); });
    const std::lock_guard lock(g_atExitMutex);
    QList<FolderAtExit> &folders = foldersAtExit();
    folders.removeIf([](const FolderAtExit &made) { return !QFileInfo::exists(made.path); });
    folders.append({folder.path(), ::getpid()});
}

QString systemTemporaryFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    const QFileInfo entry(folder);
    // A relative or missing TMPDIR gives an empty result; /tmp stands in only when the variable is
    // unset or empty.
    if (!entry.isAbsolute() || !entry.isDir())
        return {};
    return QDir::cleanPath(entry.absoluteFilePath());
}

QString temporaryTemplate(const QString &pattern)
{
    const QString folder = systemTemporaryFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(pattern);
}

std::unique_ptr<QTemporaryDir> makeTemporaryFolder(QString *error)
{
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("velmora")
                                                                          : QCoreApplication::applicationName();
    // A slash in the name would point into a subfolder: "a/b" becomes "a_b-XXXXXX", and
    // QTemporaryDir fills in the X's.
    const QString pattern = temporaryTemplate(QString(name).replace(u'/', u'_') + QStringLiteral("-XXXXXX"));
    if (pattern.isEmpty()) {
        if (error)
            *error = QStringLiteral("No temporary folder can be made: the system's temporary folder (TMPDIR=\"%1\") "
                                    "is not a folder.")
                         .arg(qEnvironmentVariable("TMPDIR"));
        return nullptr;
    }
    auto folder = std::make_unique<QTemporaryDir>(pattern);
    if (!folder->isValid()) {
        if (error)
            *error = QStringLiteral("No temporary folder can be made in %1: %2")
                         .arg(QFileInfo(pattern).absolutePath(), folder->errorString());
        return nullptr;
    }
    // Only a valid folder is entered; the caller owns the object, and destroying it earlier is
    // fine, as the handler passes over missing folders.
    removeAtExit(*folder);
    return folder;
}

} // namespace vl
