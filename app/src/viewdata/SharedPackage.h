#pragma once

// The naming rules of the shared-project package: which files are datalogs,
// the entry names of the chosen logs, which entry names an archive may hold,
// and the project name made from the tune's name.

#include <QSet>
#include <QString>

namespace sharedpackage {

// Largest sum of declared unpacked sizes an imported package may have.
inline constexpr qint64 kMaxUnpackedSize = 512LL * 1024 * 1024;
// Entries and packages reach this size only as ZIP64, which is not written.
inline constexpr qint64 kMaxZipSize = 4LL * 1024 * 1024 * 1024;

// The suffix after the last period is "mlg", "msl" or "csv" (any case).
bool isDatalogFile(const QString &fileName);
// The suffix after the last period, in lower case; empty without one.
QString lowerSuffix(const QString &fileName);
// The entry name under "logs/" for a file name, unique without regard to
// case among taken (lower-case names), which it is added to.
QString logEntryName(const QString &fileName, QSet<QString> &taken);
// ".." anywhere, a leading "/", a backslash or a colon.
bool isUnsafeEntryName(const QString &name);
// Characters that cannot stand in a file name replaced by "_", trimmed.
QString sanitizedName(const QString &name);
// The base name of an imported project: the sanitized tune name, or
// "Shared Project" when that is empty or exactly "tune".
QString importedProjectName(const QString &tuneBaseName);

} // namespace sharedpackage
