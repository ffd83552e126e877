#pragma once

#include <QStringList>

namespace vl::cli {

// dump-ini <file.ini> <out.json> [--sections <preset>]: the parsed
// definition as canonical JSON.
int dumpIni(const QStringList &args);

} // namespace vl::cli
