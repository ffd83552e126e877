#include "fenkflash/McuFamily.h"

#include "fenkflash/DfuSession.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <algorithm>

namespace fenkflash {

namespace {

constexpr std::size_t uidBytes = 12;

std::uint32_t uidSerial(const std::vector<std::uint8_t> &uid)
{
    if (uid.size() != uidBytes)
        throw ProtocolError("DFU UID read did not return 12 bytes");
    const auto all = [&](std::uint8_t v) { return std::all_of(uid.begin(), uid.end(), [v](auto b) { return b == v; }); };
    if (all(0x00) || all(0xFF))
        throw ProtocolError("DFU UID read returned only zeroes or 0xFF");
    return crc32(uid.data(), uid.size());
}

std::string hexOf(const std::vector<std::uint8_t> &bytes)
{
    std::string text;
    for (std::uint8_t b : bytes)
        text += formatString("%02X", b);
    return text;
}

} // namespace

const char *mcuFamilyName(McuFamily family)
{
    switch (family) {
    case McuFamily::F4: return "f4";
    case McuFamily::F7: return "f7";
    case McuFamily::H7: return "h7";
    default: return "disabled";
    }
}

const std::vector<RamRegion> &ramRegions()
{
    static const std::vector<RamRegion> regions = {
        {McuFamily::F4, "CCM RAM", 0x10000000u, 0x10010000u},
        {McuFamily::F4, "SRAM", 0x20000000u, 0x20050000u},
        {McuFamily::F7, "DTCM RAM", 0x20000000u, 0x20020000u},
        {McuFamily::F7, "SRAM", 0x20020000u, 0x20080000u},
        {McuFamily::H7, "DTCM RAM", 0x20000000u, 0x20020000u},
        {McuFamily::H7, "AXI SRAM", 0x24000000u, 0x24100000u},
        {McuFamily::H7, "SRAM1-3", 0x30000000u, 0x30048000u},
        {McuFamily::H7, "SRAM4", 0x38000000u, 0x38010000u},
    };
    return regions;
}

bool stackInRam(std::uint32_t stack, const std::vector<McuFamily> &families)
{
    return std::any_of(ramRegions().begin(), ramRegions().end(), [&](const RamRegion &region) {
        const bool named = families.empty()
                           || std::find(families.begin(), families.end(), region.family) != families.end();
        return named && stack >= region.begin && stack <= region.end;
    });
}

std::optional<std::uint32_t> uniqueIdAddress(McuFamily family)
{
    switch (family) {
    case McuFamily::F4: return 0x1FFF7A10u;
    case McuFamily::F7: return 0x1FF0F420u;
    case McuFamily::H7: return 0x1FF1E800u;
    default: return std::nullopt;
    }
}

McuFamily parseMcuFamily(const std::string &text)
{
    if (text.size() == 2 && (text[0] == 'f' || text[0] == 'F') && text[1] == '4')
        return McuFamily::F4;
    if (text.size() == 2 && (text[0] == 'f' || text[0] == 'F') && text[1] == '7')
        return McuFamily::F7;
    if (text == "h7" || text == "H7")
        return McuFamily::H7;
    throw FlashError("--dfu-uid expects f4, f7, or h7");
}

std::optional<std::uint32_t> readDfuUid(DfuSession &session, McuFamily family)
{
    const std::optional<std::uint32_t> address = uniqueIdAddress(family);
    if (!address)
        return std::nullopt;
    const std::string familyText = mcuFamilyName(family);
    const std::string addressText = formatString("0x%08X", *address);
    traceEvent("INFO", "ECU_IDENTITY", "DFU_UID_BEGIN",
               {{"family", familyText}, {"address", addressText}, {"bytes", "12"}, {"dfu_usb_serial", session.serial()}});
    std::optional<std::uint32_t> serial;
    try {
        const std::vector<std::uint8_t> uid = session.read(*address, uidBytes);
        serial = uidSerial(uid);
        traceEvent("INFO", "ECU_IDENTITY", "DFU_UID_READ",
                   {{"family", familyText},
                    {"address", addressText},
                    {"uid_hex", hexOf(uid)},
                    {"ecu_serial_number", formatString("%u", *serial)}});
    } catch (const FlashError &error) {
        traceEvent("WARN", "ECU_IDENTITY", "DFU_UID_UNAVAILABLE", {{"family", familyText}, {"error", error.what()}});
    }
    try {
        session.restoreIdle();
        traceEvent("INFO", "ECU_IDENTITY", "DFU_UID_IDLE_RESTORED");
    } catch (const FlashError &error) {
        traceEvent("ERROR", "ECU_IDENTITY", "DFU_UID_RECOVERY_FAILED", {{"error", error.what()}});
        throw ProtocolError("DFU UID probe could not recover; reconnect the ECU before flashing");
    }
    return serial;
}

} // namespace fenkflash
