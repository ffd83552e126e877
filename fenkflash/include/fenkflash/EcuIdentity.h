#pragma once

// The ECU's serial number from the running firmware: the identity request, or,
// for firmware without it, the ecuSerialNumber offset of the matching definition
// INI file and a 4-byte read there.

#include "fenkflash/TsLink.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fenkflash {

struct EcuIdentityReport {
    std::optional<std::uint32_t> ecuSerial;
    std::string hardwareName;
    std::string note;
};

// The signature without its "rusEFI " or "Dralvex " prefix; empty for any other.
std::string stripSignaturePrefix(const std::string &signature);
std::optional<std::uint16_t> findIniSerialOffset(const std::string &iniText, const std::string &signature);
// Searches iniFolder and the program's folder, never the working folder.
EcuIdentityReport readEcuIdentity(TsExchange &link, const std::string &signature, const std::string &iniFolder);

} // namespace fenkflash
