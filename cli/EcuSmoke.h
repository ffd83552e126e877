#pragma once

#include <QString>
#include <QStringList>

namespace vl::cli {

// ecu-smoke <file.ini> [port]: reads the whole tune of a live ECU, proves a
// chunk write on a scratch area (and restores it), then writes and burns the
// tune it read and checks the read-back. 0 when every check passed, else 1.
int ecuSmoke(const QStringList &args);

// Prints "  PASS  " or "  FAIL  " and the label; counts failures.
bool smokeCheck(bool ok, const QString &label);

} // namespace vl::cli
