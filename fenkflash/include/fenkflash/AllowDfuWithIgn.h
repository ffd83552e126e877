#pragma once

// Before asking a running ECU to reboot into DFU, the library sets its
// allowDFUwithIgn bit in the ECU's working copy of the tune (never burned), at
// the offset and bit the firmware's definition file gives.

#include "fenkflash/ProgramSession.h"
#include "fenkflash/TsLink.h"

#include <cstdint>
#include <string>

namespace fenkflash {

// Quiet when no usable definition is found; errors of the TS requests pass through.
void setAllowDfuWithIgn(TsExchange &link, const FlashOptions &options, const ProgressCallback &progress);
bool findAllowDfuField(const std::string &iniText, std::uint32_t &offset, std::uint32_t &bit);

} // namespace fenkflash
