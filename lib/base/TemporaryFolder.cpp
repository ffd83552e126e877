#include "base/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vl {

QString systemTemporaryFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    const QFileInfo entry(folder);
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
    return folder;
}

} // namespace vl
