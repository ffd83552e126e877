#pragma once

#include <QStringList>

namespace vl::cli {

// dump-ecucmd <out.json>: the command layer's trace vectors against the
// scripted connection.
int dumpEcuCommands(const QStringList &args);

} // namespace vl::cli
