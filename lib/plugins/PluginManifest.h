#pragma once

// The manifest of one native plug-in: a development manifest beside its
// library, or the runtime.json of an installed version. One format, one
// reader; the worker reads the same file again on its own.

#include <QString>
#include <QStringList>

namespace vl::plugins {

struct PluginManifest {
    QString id;
    QString name;        // as written
    QString version;
    QString entryPath;   // canonical absolute path of the library
    quint64 capabilities = 0;
    quint32 abiMinMinor = 0;
    QStringList features; // known required, then known optional words
};

inline constexpr qint64 kMaxManifestBytes = 65536;

// Reads and checks the manifest at path. On failure out stays cleared and
// error holds one fixed message.
bool readRuntimeManifest(const QString &path, PluginManifest *out, QString *error);

} // namespace vl::plugins
