#pragma once

// The TS requests the flashing library sends to a running ECU over a TS link
// (signature, version, identity, memory read and write, text commands) and the
// USB serial ports an ECU can be reached through. One exchange per request, on
// the link owner's thread; no retries beyond the link's own waits.

#include "fenkflash/TsLink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fenkflash {

struct EcuIdentity {
    std::uint32_t serialNumber = 0;
    std::string hardwareName;
};

struct CdcPort {
    std::string device;
    std::string description;
    std::int32_t vendorId = -1;
    std::int32_t productId = -1;
    std::string serial;
};

void appendLe16(std::vector<std::uint8_t> &bytes, std::uint16_t value);

std::string querySignature(TsExchange &link);
std::string queryVersion(TsExchange &link);
std::optional<EcuIdentity> queryIdentity(TsExchange &link, std::string *error = nullptr);
std::optional<EcuIdentity> parseIdentityPayload(const std::vector<std::uint8_t> &data);
std::vector<std::uint8_t> readEcuMemory(TsExchange &link, std::uint16_t offset, std::uint16_t count);
void writeEcuMemory(TsExchange &link, std::uint16_t offset, const std::vector<std::uint8_t> &data);
void executeCommand(TsExchange &link, const std::string &command, double replyTimeoutSeconds);

std::vector<CdcPort> listCdcPorts();

} // namespace fenkflash
