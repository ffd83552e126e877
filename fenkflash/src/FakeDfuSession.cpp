/*
 * Simulates a DFU session on a byte vector whose index 0 is the lowest region address of the
 * layout. Reads, writes and erases turn an address into an index through offsetOf, which throws
 * ProtocolError outside the vector. The two free functions at the end judge raw data instead:
 * whether a vector table looks blank, and whether an error text means the device has gone.
 */
#include "fenkflash/DfuSession.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Util.h"

#include <algorithm>

namespace fenkflash {

namespace {

std::uint32_t readLe32(const std::uint8_t *p)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not reach the sign
    // bit of an int. Reading by bytes also works at any alignment.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool looksErased(std::uint32_t word)
{
    return word == 0 || word == 0xFFFFFFFFu;
}

bool containsAny(const std::string &text, std::initializer_list<const char *> phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const char *phrase) { return text.find(phrase) != std::string::npos; });
}

} // namespace

FakeDfuSession::FakeDfuSession(MemoryLayout layout, std::vector<std::uint8_t> memoryBytes, std::uint16_t transfer)
    : flashLayout(std::move(layout)), memory(std::move(memoryBytes)), blockSize(transfer)
{
    // Without regions the given bytes are kept as they are and nothing is added.
    if (flashLayout.regions.empty())
        return;
    std::uint64_t end = 0;
    flashBase = flashLayout.regions.front().address;
    for (const MemoryRegion &region : flashLayout.regions) {
        flashBase = std::min(flashBase, region.address);
        std::uint64_t regionEnd = region.address;
        // The last sector listed is taken as the region's end, so sectors must be in rising
        // address order. The sum is 64-bit: a sector at 0xFFFF0000 of 0x10000 bytes ends at
        // 0x100000000 instead of wrapping to 0.
        if (!region.sectors.empty())
            regionEnd = static_cast<std::uint64_t>(region.sectors.back().address) + region.sectors.back().size;
        end = std::max(end, regionEnd);
    }
    // Bytes not supplied read as erased flash. With a span of 0x100000 and 16 bytes given, index
    // 16 onward becomes 0xFF; a longer buffer is not cut.
    if (flashBase < end && memory.size() < end - flashBase)
        memory.resize(static_cast<std::size_t>(end - flashBase), 0xFF);
}

std::size_t FakeDfuSession::offsetOf(std::uint32_t address) const
{
    if (address < flashBase)
        throw ProtocolError(formatString("fake DFU address 0x%08X is below flash", address));
    const std::size_t offset = address - flashBase;
    if (offset >= memory.size())
        throw ProtocolError(formatString("fake DFU address 0x%08X is past flash", address));
    return offset;
}

void FakeDfuSession::write(std::uint32_t address, const std::uint8_t *data, std::size_t length)
{
    const std::size_t offset = offsetOf(address);
    // offsetOf has ensured that offset is below the size, so the subtraction cannot wrap, whereas
    // offset + length could. It also means that an empty write just past the end throws.
    if (length > memory.size() - offset)
        throw ProtocolError("fake DFU write past the end");
    if (length > 0 && data)
        std::copy(data, data + length, memory.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<std::uint8_t> FakeDfuSession::read(std::uint32_t address, std::size_t length)
{
    const std::size_t offset = offsetOf(address);
    if (length > memory.size() - offset)
        throw ProtocolError("fake DFU read past the end");
    const auto from = memory.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(length));
}

void FakeDfuSession::eraseSector(std::uint32_t address)
{
    const std::optional<FlashSector> sector = flashLayout.findSector(address);
    if (!sector || !(sector->flags & SectorErasable))
        throw ProtocolError(formatString("fake DFU: 0x%08X is not erasable", address));
    // The fill starts at the sector's own address, so an address in the middle of a sector still
    // erases all of it.
    const std::size_t offset = offsetOf(sector->address);
    const std::size_t size = std::min<std::size_t>(sector->size, memory.size() - offset);
    std::fill_n(memory.begin() + static_cast<std::ptrdiff_t>(offset), size, 0xFF);
}

void FakeDfuSession::massErase()
{
    for (const FlashSector &sector : erasableSectors(flashLayout))
        eraseSector(sector.address);
}

void FakeDfuSession::writeWithProgress(std::uint32_t address, const std::uint8_t *data, std::size_t length,
                                       const TransferProgress &progress)
{
    write(address, data, length);
    // Reported once, after the copy, with done equal to total. A zero length reports 0 of 0, which
    // a callback computing a ratio has to allow for.
    if (progress)
        progress(length, length);
}

std::vector<std::uint8_t> FakeDfuSession::readWithProgress(std::uint32_t address, std::size_t length,
                                                           const TransferProgress &progress)
{
    std::vector<std::uint8_t> data = read(address, length);
    if (progress)
        progress(length, length);
    return data;
}

void FakeDfuSession::leave(std::uint32_t jumpAddress)
{
    left = true;
    leaveAddress = jumpAddress;
}

// One blank word is enough: a first word of 0x20020000 followed by 0xFFFFFFFF still counts as
// erased. So do null data and fewer than 8 bytes.
bool vectorsLookErased(const std::uint8_t *data, std::size_t size)
{
    if (!data || size < 8)
        return true;
    return looksErased(readLe32(data)) || looksErased(readLe32(data + 4));
}

bool isDeviceGoneMessage(const std::string &message)
{
    const std::string text = asciiLower(message);
    // A broken pipe is ruled out first, even if the text also mentions a disconnect. Other pipe
    // messages need that word: "pipe has been reset" gives false, "device has been reset" gives
    // true.
    if (containsAny(text, {"broken pipe", "epipe"}))
        return false;
    if (text.find("pipe") != std::string::npos)
        return text.find("disconnect") != std::string::npos;
    return containsAny(text, {"disconnect", "no such device", "enodev", "no_device", "not connected",
                              "device has been", "not functioning", "has been reset"});
}

} // namespace fenkflash
