#pragma once

// Bringing a running ECU into the STM32 bootloader (through the TS shim, then
// its serial port, then the serial port once the shim is stopped, then by hand)
// and finding it again after flashing. Synchronous on the flash thread.

#include "fenkflash/ProgramSession.h"
#include "fenkflash/TsLink.h"

#include <string>

namespace fenkflash {

// Returns when a DFU device is present; throws DiscoveryError otherwise.
void enterDfu(const FlashOptions &options, const ProgressCallback &progress, FlashReport &report);
bool rebootToDfuViaSerial(FlashReport &report, const ProgressCallback &progress, const FlashOptions &options,
                          std::string &error, bool &busy, double waitSeconds);
void identifyEcu(TsExchange &link, FlashReport &report, const ProgressCallback &progress, const FlashOptions &options);
void readSignatureAndVersion(TsExchange &link, std::string &signature, std::string &version);
bool waitForDfuDevice(const ProgressCallback &progress, double timeoutSeconds);
bool waitForCdcPort(const ProgressCallback &progress, double timeoutSeconds);
bool ecuCdcPortPresent();
std::string dfuMissingHint(bool rebootSent);
bool isPortBusyMessage(const std::string &text);
bool probeEcuAfterFlash(FlashReport &report, const ProgressCallback &progress, const FlashOptions &options);

} // namespace fenkflash
