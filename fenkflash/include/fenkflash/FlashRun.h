#pragma once

// The complete flash run of a stand-alone flasher: find and load the image,
// enter DFU, connect, program, wait for the ECU and its identity, restart the
// TS shim. Blocks the calling thread; the caller owns the trace.

#include "fenkflash/ProgramSession.h"

#include <string>

namespace fenkflash {

FlashReport runFlash(const FlashOptions &options, const ProgressCallback &progress);
// The first default image in the folder or the program's folder; never the
// working folder. Empty when none is found.
std::string findFirmwareImage(const std::string &folder);

} // namespace fenkflash
