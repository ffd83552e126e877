/*
 * Decides by file name what counts as a datalog and builds names fit for an archive or a project.
 * The checks only read the name, while logEntryName also updates the caller's set, so one set has
 * to serve all logs of a package.
 */
#include "viewdata/SharedPackage.h"

#include <QFileInfo>

namespace sharedpackage {

QString lowerSuffix(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool isDatalogFile(const QString &fileName)
{
    const QString suffix = lowerSuffix(fileName);
    return suffix == QLatin1String("mlg") || suffix == QLatin1String("msl") || suffix == QLatin1String("csv");
}

QString logEntryName(const QString &fileName, QSet<QString> &taken)
{
    QString name = fileName;
    if (taken.contains(name.toLower())) {
        // completeBaseName() stops at the last period: a taken "run.1.csv" becomes "run.1
        // (2).csv", then "run.1 (3).csv".
        const QFileInfo info(fileName);
        const QString base = info.completeBaseName();
        const QString suffix = info.suffix();
        for (int counter = 2;; ++counter) {
            name = base + QStringLiteral(" (%1).").arg(counter) + suffix;
            if (!taken.contains(name.toLower()))
                break;
        }
    }
    taken.insert(name.toLower());
    return name;
}

bool isUnsafeEntryName(const QString &name)
{
    return name.contains(QLatin1String("..")) || name.startsWith(u'/') || name.contains(u'\\')
        || name.contains(u':');
}

QString sanitizedName(const QString &name)
{
    QString result = name;
    for (QChar &c : result) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = u'_';
    }
    // Trimming last lets a name of only spaces become empty, which importedProjectName relies on
    // for its fallback.
    return result.trimmed();
}

QString importedProjectName(const QString &tuneBaseName)
{
    const QString name = sanitizedName(tuneBaseName);
    if (name.isEmpty() || name == QLatin1String("tune"))
        return QStringLiteral("Shared Project");
    return name;
}

} // namespace sharedpackage
