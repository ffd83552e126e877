/*
 * Reads a folder into a flat list model and replaces all rows at each reading. The setters return
 * early on an unchanged value and otherwise end in refresh(), as does the watcher's signal. Only
 * refresh() writes the entries, which the model's methods then read.
 */
#include "FolderListing.h"

#include <QDateTime>
#include <QDir>

FolderListing::FolderListing(QObject *parent) : QAbstractListModel(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderListing::refresh);
}

void FolderListing::setFolder(const QUrl &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    // Watching starts before the reading, so a change made in between still leads to another
    // refresh. A folder that is not local passes an empty path, which just ends the old watch.
    watch(folder.isLocalFile() ? folder.toLocalFile() : QString());
    emit folderChanged();
    refresh();
}

void FolderListing::setNameFilters(const QStringList &filters)
{
    if (filters == m_nameFilters)
        return;
    m_nameFilters = filters;
    emit nameFiltersChanged();
    refresh();
}

void FolderListing::setFoldersOnly(bool only)
{
    if (only == m_foldersOnly)
        return;
    m_foldersOnly = only;
    refresh();
}

void FolderListing::watch(const QString &path)
{
    // QFileSystemWatcher warns when asked to remove an empty list.
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (!path.isEmpty() && QFileInfo(path).isDir())
        m_watcher.addPath(path);
}

void FolderListing::refresh()
{
    QFileInfoList entries;
    if (m_folder.isLocalFile()) {
        // The folders whatever the filters, as the chooser must open them.
        const QDir dir(m_folder.toLocalFile());
        const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
        // Two separate readings keep folders ahead of files: a folder "zeta" comes before a file
        // "Alpha.ini".
        entries = dir.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot, order);
        if (!m_foldersOnly)
            entries += dir.entryInfoList(m_nameFilters, QDir::Files, order);
    }
    // Compared before m_entries is overwritten, but signalled after the reset, so that a handler
    // reads the new count.
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = entries;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

int FolderListing::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FolderListing::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QFileInfo &entry = m_entries.at(index.row());
    switch (role) {
    case FileName:
        return entry.fileName();
    case FilePath:
        return entry.absoluteFilePath();
    case FileUrl:
        // fromLocalFile() escapes "#" and "%", which would otherwise be read as URL syntax.
        return QUrl::fromLocalFile(entry.absoluteFilePath());
    case FileSize:
        return entry.size();
    case FileModified:
        return entry.lastModified();
    case FileIsDir:
        return entry.isDir();
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderListing::roleNames() const
{
    return {{FileName, "fileName"}, {FilePath, "filePath"},         {FileUrl, "fileUrl"},
            {FileSize, "fileSize"}, {FileModified, "fileModified"}, {FileIsDir, "fileIsDir"}};
}
