#pragma once

// The contents of an installed version directory: writing the files of a
// verified package into a new directory, and verifying an existing one again
// from scratch (metadata, inventory, no stray or linked entry, manifest and
// signature checks).

#include "plugins/PackageInfo.h"

#include <QString>

namespace vl::plugins {

// On success out->files holds the inventory files (without plugin.json and
// signature.json) and error is empty; on failure error holds the message.
bool verifyInstalledVersion(const QString &versionDir, const QString &trustStorePath, PackageInfo *out,
                            QString *error);

// Writes every file of info.files into versionDir, which must not exist yet.
// Files written before a failure stay; cleaning up is the caller's.
bool writePackagePayload(const PackageInfo &info, const QString &versionDir, QString *error);

} // namespace vl::plugins
