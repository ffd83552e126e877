#pragma once

// The one line the program writes to the worker's standard input, checked
// against the plug-in's manifest before the worker connects anywhere.

#include "plugins/PluginManifest.h"

#include <QByteArray>
#include <QString>

namespace vl::plugins {

struct Bootstrap {
    QString server;
    QString session;
    QString token;
    qint64 parentPid = 0;
    PluginManifest manifest;
};

inline constexpr qsizetype kMaxBootstrapLine = 65537;

// Checks the line (newline included) and reads the manifest it names; false
// for any broken rule.
bool parseBootstrap(const QByteArray &line, Bootstrap *out);

} // namespace vl::plugins
