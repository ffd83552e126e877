#include "startup/DataDirectory.h"

#include <QDir>
#include <QStandardPaths>

QString dataDirectory()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("Velmora"));
}

QString crashDirectory(bool selfTest)
{
    const QString overridden = qEnvironmentVariable("VL_CRASH_DIR");
    if (!overridden.isEmpty())
        return overridden;
    if (selfTest)
        return QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-crashes"));
    return QDir(dataDirectory()).filePath(QStringLiteral("crashes"));
}
