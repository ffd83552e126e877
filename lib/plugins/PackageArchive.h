#pragma once

// Reading a .vlplugin package: the whole file is read once within bounds,
// its ZIP directory is checked before anything is inflated, the files are
// extracted into memory from those same bytes, and the manifest and the
// signature checks run on them. Only a package that passes all of it comes
// back, with every file in PackageInfo::files.

#include "plugins/PackageInfo.h"

#include <QByteArray>
#include <QString>

namespace vl::plugins {

inline constexpr qint64 kMaxPackageBytes = 134217728;

// Reads the package file at most once (kMaxPackageBytes + 1 bytes) into
// bytes. False with the reader's message when the file cannot be opened or
// its size is out of bounds.
bool readPackageBytes(const QString &packagePath, QByteArray *bytes, QString *error);

// Checks and extracts package bytes already read. On entry out is reset;
// error is set to empty on success, else to the first failing step's message.
bool readPackageData(const QByteArray &bytes, const QString &trustStorePath, const QString &platform,
                     PackageInfo *out, QString *error);

// readPackageBytes followed by readPackageData.
bool readPackageArchive(const QString &packagePath, const QString &trustStorePath, const QString &platform,
                        PackageInfo *out, QString *error);

// readPackageArchive for this host's platform.
bool verifyPackageFile(const QString &packagePath, const QString &trustStorePath, PackageInfo *out, QString *error);

} // namespace vl::plugins
