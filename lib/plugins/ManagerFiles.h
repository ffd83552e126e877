#pragma once

// The small file and text helpers of the plug-in manager and the registry
// client: bounded JSON object files written through a save-file, paths that
// come from the views, the settings group of a plug-in, the manager's version
// order and digests.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vl::plugins {

inline constexpr qint64 kMaxManagerJsonBytes = 65536;

// The file's top-level object; empty when it cannot be opened, is no
// regular file (a pipe is never waited on), is larger than 65536 bytes, does
// not parse or is not an object.
QJsonObject readJsonObject(const QString &path);
// Writes the object as compact JSON through a save-file committed by rename.
bool writeJsonObject(const QString &path, const QJsonObject &object);
// A file URL becomes its local path; anything else is taken as a path. The
// result is absolute.
QString localAbsolutePath(const QString &pathOrUrl);
// The group of a plug-in in plugin-settings.ini: its id's UTF-8 bytes as
// lower-case hexadecimal digits.
QString settingsGroupName(const QString &id);

// Every "."-separated part of a version as a number (a part that is not a
// number, or is empty, counts as 0).
QList<quint64> versionParts(const QString &version);
// True when candidate's parts are greater than current's (the longer list
// wins when the shared parts are equal).
bool isNewerVersion(const QString &candidate, const QString &current);

// The SHA-256 of the bytes (32 bytes).
QByteArray sha256(const QByteArray &bytes);

} // namespace vl::plugins
