#pragma once

// The firmware server's list of downloadable bundles, turned into the board
// bundles the firmware window offers: one entry per source and board, the
// newest dated one, sorted by board.

#include <QByteArray>
#include <QVariantList>

namespace vl::firmware {

// Entries {board, source, path, date, label}. Throws std::runtime_error
// "Firmware server did not return a bundle list." unless the body is a
// JSON array.
QVariantList parseBundleList(const QByteArray &body);

} // namespace vl::firmware
