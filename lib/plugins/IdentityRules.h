#pragma once

// The small rules for untrusted plug-in input: identifiers, versions, whole
// numbers, string arrays, member sets, package-relative paths, library
// headers and the canonical JSON text that signatures cover. Each answers yes
// or no (or a converted value); the calling check words the failure.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <initializer_list>

namespace vl::plugins {

bool isValidPluginId(const QString &text);
bool isValidVersion(const QString &text);
// Three numbers of a version that passed isValidVersion; a piece that does
// not convert gives 0.
std::array<quint64, 3> versionNumbers(const QString &version);
// Compares two valid versions number by number: <0, 0 or >0.
int compareVersions(const QString &a, const QString &b);

// A JSON number in 0..maximum that is whole and fits a signed 32-bit integer.
bool isBoundedWholeNumber(const QJsonValue &value, qint64 maximum);
// An array of at most maximumCount distinct, non-empty strings of at most 128
// units; plug-in identifiers when identifiers is true.
bool isDistinctStringArray(const QJsonValue &value, int maximumCount, bool identifiers);
// Every required name is present and every member is required or optional.
bool hasOnlyKnownKeys(const QJsonObject &object, std::initializer_list<const char *> required,
                      std::initializer_list<const char *> optional);
// A "/"-separated path inside a package that cannot escape or name a device.
bool isSafeRelativePath(const QString &path);
// The library's header names the platform ("linux-x64", "linux-arm64", "windows-x64").
bool libraryMatchesPlatform(const QByteArray &library, const QString &platform);
// Compact JSON with sorted keys, as signers and verifiers produce it.
QByteArray canonicalJson(const QJsonObject &object);

} // namespace vl::plugins
