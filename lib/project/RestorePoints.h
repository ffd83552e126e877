#pragma once

// Restore points: complete snapshots of the open project's tune as MSQ files
// in the folder "restorepoints" beside the project file, kept within the
// application's RestorePointMaxCount. Every outcome is a return value.

#include "tune/MsqReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vl::project {

class AppSettingsService;
class ProjectManager;

struct RestorePointInfo {
    QString filePath;
    QString fileName;
    QString projectName;
    QDateTime timestamp;
    QString signature;
    QString notes;
    QString reason;
};

class RestorePointService
{
public:
    RestorePointService(ProjectManager &projectManager, AppSettingsService &settings);

    // The folder, created when missing; empty without an open project file.
    QString folder() const;
    // The time in the file name, else the file system's birth or change time.
    static QDateTime timestampOf(const QFileInfo &file);
    // True when a new restore point file was written completely.
    bool create(const QString &reason);
    // Newest first.
    std::vector<RestorePointInfo> list() const;
    std::optional<tune::MsqDocument> load(const QString &filePath) const;
    // Deletes a restore point; refuses anything outside the folder and
    // anything in a linked folder.
    bool remove(const QString &filePath) const;
    // Keeps the RestorePointMaxCount newest restore points.
    void prune() const;

    std::function<QDateTime()> clock;

private:
    // The folder when it is a folder of its own: a "restorepoints" that is a
    // symbolic link is neither written nor pruned, so nothing outside the
    // project folder is replaced or deleted. Empty otherwise.
    QString writableFolder() const;
    QString stateKey(const QString &folderPath) const;
    QFileInfoList sortedFiles(const QString &folderPath) const;

    ProjectManager &m_projectManager;
    AppSettingsService &m_settings;
    QString m_lastStateKey;
};

} // namespace vl::project
