/*
 * Copies a project's whole folder, then reopens the copy through ProjectManager to store the
 * offline setting in it, and returns a path only when each step succeeded.
 */
#include "selftest/SmokeProjectCopy.h"

#include "project/ProjectManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <exception>

QString offlineProjectCopy(const QString &projectFile, const QString &intoFolder)
{
    const QFileInfo original(projectFile);
    if (!original.isFile())
        return {};
    const QDir source = original.absoluteDir();
    const QDir target(intoFolder);
    QDirIterator files(source.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = source.relativeFilePath(path);
        // For a file at the top, path() gives ".", so mkpath succeeds without adding a folder.
        if (!target.mkpath(QFileInfo(relative).path()) || !QFile::copy(path, target.filePath(relative)))
            return {};
    }
    const QString copy = target.filePath(original.fileName());
    try {
        vl::project::ProjectManager manager;
        manager.openProject(copy);
        if (!manager.project)
            return {};
        manager.project->workOffline = true;
        manager.save();
    } catch (const std::exception &) {
        // Errors thrown while opening or saving become the same empty result as a failed copy.
        return {};
    }
    return copy;
}
