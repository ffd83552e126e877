#pragma once

// The MCU family whose 96-bit unique ID is read over DFU, and the ECU serial
// number derived from it (the CRC-32 of the 12 bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fenkflash {

class DfuSession;

enum class McuFamily : std::uint32_t { Disabled = 0, F4 = 1, F7 = 2, H7 = 3 };

const char *mcuFamilyName(McuFamily family);

// The RAM an STM32 family's initial stack pointer may lie in, as the largest
// part of each family has it: one table for every check of a vector table.
// A stack grows down from its pointer, so the pointer may also equal a
// region's end.
struct RamRegion {
    McuFamily family;
    const char *name;
    std::uint32_t begin;
    std::uint32_t end; // one past the last byte
};
const std::vector<RamRegion> &ramRegions();
// Whether the stack pointer lies in a RAM region of one of the families;
// with no family named, of any family in the table.
bool stackInRam(std::uint32_t stack, const std::vector<McuFamily> &families = {});
std::optional<std::uint32_t> uniqueIdAddress(McuFamily family);
// "f4", "F4", "f7", "F7", "h7" or "H7"; anything else throws FlashError.
McuFamily parseMcuFamily(const std::string &text);
// None when the family has no address or the ID cannot be read; throws
// ProtocolError when the device cannot be brought back to dfuIDLE afterwards.
std::optional<std::uint32_t> readDfuUid(DfuSession &session, McuFamily family);

} // namespace fenkflash
