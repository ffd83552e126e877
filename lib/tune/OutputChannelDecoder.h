#pragma once

// Decoding of one output channel from the ECU's live-data block. Shared by
// the live-data service, the simulated ECU and the command-line dumps.

#include "ini/IniField.h"

#include <QByteArray>

namespace vl::comms {

// The channel's user value, (raw + translate) × scale. 0 for an empty
// block, a negative offset or bytes that run past the block end.
double decodeOutputChannelValue(const QByteArray &block, const ini::IniField &field, bool bigEndian);

} // namespace vl::comms
