#pragma once

// The files of one folder as the built-in file and folder choosers list
// them: the folders first, then (unless only folders are shown) the files
// that match the name filters, each by name regardless of case. The folder is read at once whenever the folder or the
// filters change and on refresh(), and again when the folder changes on
// disk while it is listed, so the list is the folder as it is when the
// chooser opens. It takes any folder name, also one holding "#" or "%".
//
// Its roles are those the chooser's rows read: fileName, filePath, fileUrl,
// fileSize, fileModified and fileIsDir. GUI thread only.

#include <QAbstractListModel>
#include <QFileInfoList>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QUrl>

class FolderListing : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { FileName = Qt::UserRole + 1, FilePath, FileUrl, FileSize, FileModified, FileIsDir };

    explicit FolderListing(QObject *parent = nullptr);

    QUrl folder() const { return m_folder; }
    QStringList nameFilters() const { return m_nameFilters; }
    int count() const { return int(m_entries.size()); }
    // Lists the folders alone, as a folder chooser does.
    void setFoldersOnly(bool only);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void setFolder(const QUrl &folder);
    void setNameFilters(const QStringList &filters);
    // Reads the folder again.
    void refresh();

signals:
    void folderChanged();
    void nameFiltersChanged();
    void countChanged();

private:
    void watch(const QString &path);

    QUrl m_folder;
    QStringList m_nameFilters;
    bool m_foldersOnly = false;
    QFileInfoList m_entries;
    QFileSystemWatcher m_watcher;
};
