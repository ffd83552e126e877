#pragma once

#include <QString>
#include <QStringList>

namespace vl::cli {

// ecu-detect [serial|tcp|j2534] [ip]: scans for ECUs and lists what
// answered. 0 when a device was found, 1 when none was, 2 for an unknown mode.
int ecuDetect(const QStringList &args);

// A text from a device made safe for a terminal: control characters and
// bytes outside printable ASCII become escapes (\n, \r, \t, \xNN).
QString escapeDeviceText(const QString &text);

} // namespace vl::cli
