#pragma once

// Finding STM32 ROM bootloaders (0483:df11) on USB through sysfs and opening
// one as a ready DfuSession on its Internal Flash.

#include "fenkflash/DfuSession.h"
#include "fenkflash/MemoryLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fenkflash {

struct DfuDevice {
    std::string path;
    std::string serial;
    std::string product;
    std::uint16_t vendorId = 0x0483;
    std::uint16_t productId = 0xDF11;
    std::int32_t bus = -1;
    std::int32_t address = -1;
};

struct DfuAlternate {
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t stringIndex = 0;
    std::uint16_t transferSize = 1024;
    std::uint8_t protocol = 2;
};

std::vector<DfuDevice> listDfuDevices();
// Opens the device, chooses its Internal Flash alternate, claims the interface
// and clears a pending error. Throws IoError and the errors of the steps it takes.
std::unique_ptr<DfuSession> openDfuSession(const DfuDevice &device);
std::vector<DfuAlternate> parseDfuAlternates(const std::uint8_t *data, std::size_t size);
const DfuAlternate *selectInternalFlashAlternate(const std::vector<DfuAlternate> &alternates,
                                                 const std::vector<std::string> &names);
std::uint16_t effectiveTransferSize(std::uint16_t advertised, const MemoryLayout &layout);

} // namespace fenkflash
