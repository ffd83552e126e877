#include "fenkflash/MemoryLayout.h"

#include "FlashMap.h"
#include "fenkflash/DfuSession.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <algorithm>
#include <cstdlib>

namespace fenkflash {

namespace {

constexpr std::uint64_t addressSpace = 0x100000000ull;
// Sectors one layout may list. The largest real parts list a few thousand
// (8 MiB in 2 KiB pages is 4,096); each listed sector is kept and may be
// erased on its own, so a text naming millions of one-byte sectors is refused.
constexpr std::uint64_t maxSectors = 65536;
// The widest image a plan takes, from its first byte to its last.
constexpr std::uint64_t maxJoinedBytes = 16u * 1024u * 1024u;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

class LayoutParser {
public:
    explicit LayoutParser(const std::string &text) : m_text(text) {}

    MemoryLayout parse()
    {
        skipBlanks();
        if (peek() != '@')
            throw ImageError(formatString("DfuSe string does not start with '@': %s", m_text.c_str()));
        ++m_pos;
        const std::size_t slash = m_text.find('/', m_pos);
        const std::size_t nameEnd = slash == std::string::npos ? m_text.size() : slash;
        MemoryLayout layout;
        layout.name = m_text.substr(m_pos, nameEnd - m_pos);
        while (!layout.name.empty() && isBlank(layout.name.back()))
            layout.name.pop_back();
        m_pos = nameEnd;
        while (peek() == '/') {
            ++m_pos;
            layout.regions.push_back(region());
        }
        if (layout.regions.empty())
            throw ImageError("DfuSe string: no memory regions");
        return layout;
    }

private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    void skipBlanks()
    {
        while (!atEnd() && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    std::uint32_t address()
    {
        skipBlanks();
        if (m_text.compare(m_pos, 2, "0x") == 0 || m_text.compare(m_pos, 2, "0X") == 0)
            m_pos += 2;
        const char *begin = m_text.c_str() + m_pos;
        char *end = nullptr;
        const unsigned long long value = std::strtoull(begin, &end, 16);
        if (end == begin)
            throw ImageError("DfuSe string: expected a hex address");
        m_pos += static_cast<std::size_t>(end - begin);
        return static_cast<std::uint32_t>(value);
    }

    std::uint64_t decimal(const char *missing)
    {
        if (!isDigit(peek()))
            throw ImageError(missing);
        std::uint64_t value = 0;
        while (isDigit(peek())) {
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(peek() - '0'), addressSpace);
            ++m_pos;
        }
        return value;
    }

    MemoryRegion region()
    {
        MemoryRegion region;
        region.address = address();
        if (peek() != '/')
            throw ImageError("DfuSe string: expected /<sectors> after the region address");
        ++m_pos;
        skipBlanks();
        if (atEnd() || peek() == '/' || peek() == '@')
            throw ImageError("DfuSe string: region with no sectors");
        std::uint64_t next = region.address;
        while (true) {
            group(region, next);
            skipBlanks();
            if (peek() == ',')
                ++m_pos;
            if (atEnd() || peek() == '/')
                break;
            skipBlanks();
            if (atEnd() || peek() == '@' || peek() == '/')
                break;
        }
        return region;
    }

    // count*size[unit]type; a group may not reach past the 32-bit address space.
    void group(MemoryRegion &region, std::uint64_t &next)
    {
        if (!isDigit(peek()))
            throw ImageError("DfuSe string: expected <count>*<size>");
        const std::uint64_t count = decimal("DfuSe string: expected <count>*<size>");
        if (peek() != '*')
            throw ImageError("DfuSe string: expected <count>*<size>");
        ++m_pos;
        std::uint64_t size = decimal("DfuSe string: expected sector size");
        switch (peek()) {
        case 'B': case 'b': ++m_pos; break;
        case 'K': case 'k': size *= 1024u; ++m_pos; break;
        case 'M': case 'm': size *= 1048576u; ++m_pos; break;
        default: break;
        }
        if (atEnd())
            throw ImageError("DfuSe string: missing sector type");
        const char type = m_text[m_pos];
        if (type < 'a' || type > 'z')
            throw ImageError(formatString("DfuSe string: bad sector type '%c'", type));
        ++m_pos;
        if (count == 0 || size == 0)
            throw ImageError("DfuSe string: zero-size sector");
        if (size >= addressSpace || next + count * size > addressSpace)
            throw ImageError(formatString("DfuSe string: region at 0x%08X runs past address 0xFFFFFFFF",
                                          region.address));
        if (count > maxSectors - m_sectors)
            throw ImageError(formatString("DfuSe string: more than %llu sectors",
                                          static_cast<unsigned long long>(maxSectors)));
        m_sectors += count;
        for (std::uint64_t i = 0; i < count; ++i) {
            region.sectors.push_back({static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(size),
                                      static_cast<std::uint8_t>(type - 'a' + 1)});
            next += size;
        }
    }

    const std::string &m_text;
    std::size_t m_pos = 0;
    std::uint64_t m_sectors = 0; // listed so far, over all regions
};

struct FlashRange {
    std::uint64_t low = 0xFFFFFFFFu;
    std::uint64_t high = 0;
};

std::uint64_t regionEnd(const MemoryRegion &region)
{
    if (region.sectors.empty())
        return region.address;
    const FlashSector &last = region.sectors.back();
    return static_cast<std::uint64_t>(last.address) + last.size;
}

FlashRange flashRange(const MemoryLayout &layout)
{
    FlashRange range;
    for (const MemoryRegion &region : layout.regions) {
        range.low = std::min<std::uint64_t>(range.low, region.address);
        range.high = std::max(range.high, regionEnd(region));
    }
    return range;
}

std::uint64_t spanEnd(const ImageSpan &span)
{
    return static_cast<std::uint64_t>(span.address) + span.data.size();
}

void checkNoOverlap(const FlashPlan &plan)
{
    for (std::size_t i = 1; i < plan.writes.size(); ++i) {
        const ImageSpan &earlier = plan.writes[i - 1];
        const ImageSpan &later = plan.writes[i];
        if (later.address < static_cast<std::uint64_t>(earlier.address) + earlier.data.size())
            throw ImageError(formatString("overlapping DFU writes at 0x%08X and 0x%08X (would double-program H7 flash)",
                                          earlier.address, later.address));
    }
}

// The parts of [address, address + length) that lie in each region, in layout order.
std::vector<IoSlice> regionSlices(const MemoryLayout &layout, std::uint32_t address, std::uint64_t length)
{
    std::vector<IoSlice> slices;
    const std::uint64_t requestEnd = static_cast<std::uint64_t>(address) + length;
    for (const MemoryRegion &region : layout.regions) {
        const std::uint64_t from = std::max<std::uint64_t>(region.address, address);
        const std::uint64_t to = std::min(regionEnd(region), requestEnd);
        if (from < to)
            slices.push_back({static_cast<std::uint32_t>(from), from - address, to - from});
    }
    return slices;
}

const char *faultText(detail::FlashFault fault)
{
    switch (fault) {
    case detail::FlashFault::Gap: return "lies between Internal Flash regions";
    case detail::FlashFault::NotWritable: return "is not writable Internal Flash";
    case detail::FlashFault::NotErasable: return "is not erasable Internal Flash";
    case detail::FlashFault::None: break;
    }
    return "";
}

[[noreturn]] void refuseImageAddress(std::uint64_t address, detail::FlashFault fault)
{
    throw ImageError(formatString("image address 0x%08X %s", static_cast<std::uint32_t>(address), faultText(fault)));
}

// Every byte the image holds lands in a sector that the plan erases and
// writes; fill between its spans is judged with the blocks that carry it.
// Between regions, where the session sends nothing, the erased value 0xFF
// is fill too (a backup of the whole flash holds it there); any other byte
// there would be lost.
void checkImageBytes(const detail::FlashMap &map, const Image &image)
{
    for (const ImageSpan &span : image.spans) {
        const std::uint64_t begin = span.address, end = begin + span.data.size();
        for (std::uint64_t at = begin; const auto fault = map.firstFault(at, end);) {
            if (fault->fault != detail::FlashFault::Gap)
                refuseImageAddress(fault->address, fault->fault);
            const std::uint64_t gapEnd = std::min(fault->end, end);
            const auto first = span.data.begin() + static_cast<std::ptrdiff_t>(fault->address - begin);
            const auto last = span.data.begin() + static_cast<std::ptrdiff_t>(gapEnd - begin);
            const auto data = std::find_if(first, last, [](std::uint8_t b) { return b != 0xFF; });
            if (data != last)
                refuseImageAddress(begin + static_cast<std::uint64_t>(data - span.data.begin()), fault->fault);
            at = gapEnd;
        }
    }
}

// The plan's chunks joined where one starts at the end of the one before:
// what the session is given to write in one piece.
struct WriteRun {
    std::uint64_t address = 0;
    std::uint64_t length = 0;
};

std::vector<WriteRun> writeRuns(const FlashPlan &plan)
{
    std::vector<WriteRun> runs;
    for (const ImageSpan &chunk : plan.writes) {
        if (!runs.empty() && runs.back().address + runs.back().length == chunk.address)
            runs.back().length += chunk.data.size();
        else
            runs.push_back({chunk.address, chunk.data.size()});
    }
    return runs;
}

// The session writes each run region by region, each region's part in
// whole blocks of the transfer size from its start, the last one padded
// with 0xFF. Every byte it sends, padding included, must lie inside the
// flash in a sector that is erasable and writable, and no two blocks may
// cover one address.
void checkSentBlocks(const detail::FlashMap &map, const MemoryLayout &layout, const FlashPlan &plan,
                     std::uint16_t transferSize, std::uint64_t flashEnd)
{
    struct Sent {
        std::uint64_t begin, end, lastBlock;
    };
    std::vector<Sent> sent;
    for (const WriteRun &run : writeRuns(plan)) {
        const std::vector<IoSlice> slices = regionSlices(layout, static_cast<std::uint32_t>(run.address), run.length);
        if (slices.empty())
            throw ImageError(formatString("image address 0x%08X lies between Internal Flash regions",
                                          static_cast<std::uint32_t>(run.address)));
        for (const IoSlice &slice : slices) {
            const std::uint64_t blocks = (slice.length + transferSize - 1) / transferSize;
            const std::uint64_t begin = slice.address;
            sent.push_back({begin, begin + blocks * transferSize, begin + (blocks - 1) * transferSize});
        }
    }
    for (const Sent &run : sent) {
        if (run.end > flashEnd)
            throw ImageError(formatString("image block 0x%08llX-0x%08llX runs past the end of flash at 0x%08llX "
                                          "(the bootloader takes whole %u-byte blocks)",
                                          static_cast<unsigned long long>(run.lastBlock),
                                          static_cast<unsigned long long>(run.lastBlock + transferSize),
                                          static_cast<unsigned long long>(flashEnd), transferSize));
        if (const auto fault = map.firstFault(run.begin, run.end)) {
            const std::uint64_t block = run.begin + (fault->address - run.begin) / transferSize * transferSize;
            throw ImageError(formatString("image block 0x%08llX-0x%08llX: 0x%08llX %s",
                                          static_cast<unsigned long long>(block),
                                          static_cast<unsigned long long>(block + transferSize),
                                          static_cast<unsigned long long>(fault->address), faultText(fault->fault)));
        }
    }
    std::sort(sent.begin(), sent.end(), [](const Sent &a, const Sent &b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < sent.size(); ++i)
        if (sent[i].begin < sent[i - 1].end)
            throw ImageError(formatString("image writes 0x%08llX-0x%08llX twice: the padded DFU block at 0x%08llX "
                                          "runs into the block at 0x%08llX (would double-program H7 flash)",
                                          static_cast<unsigned long long>(sent[i].begin),
                                          static_cast<unsigned long long>(std::min(sent[i - 1].end, sent[i].end)),
                                          static_cast<unsigned long long>(sent[i - 1].lastBlock),
                                          static_cast<unsigned long long>(sent[i].begin)));
}

bool keptByErase(const FlashSector &sector)
{
    return !(sector.flags & SectorErasable);
}

// The spans of the image (sorted, disjoint) that hold bytes in [begin, end).
std::pair<std::vector<ImageSpan>::const_iterator, std::vector<ImageSpan>::const_iterator>
spansIn(const Image &image, std::uint64_t begin, std::uint64_t end)
{
    const auto first = std::partition_point(image.spans.begin(), image.spans.end(),
                                            [begin](const ImageSpan &span) { return spanEnd(span) <= begin; });
    const auto last = std::partition_point(first, image.spans.end(),
                                           [end](const ImageSpan &span) { return span.address < end; });
    return {first, last};
}

// The image without the bytes in the ranges (sorted, disjoint).
Image withoutRanges(const Image &image, const std::vector<std::pair<std::uint64_t, std::uint64_t>> &ranges)
{
    Image rest;
    rest.path = image.path;
    std::size_t next = 0; // the first range that may reach the span
    for (const ImageSpan &span : image.spans) {
        std::uint64_t from = span.address;
        const std::uint64_t to = spanEnd(span);
        const auto keep = [&](std::uint64_t begin, std::uint64_t end) {
            if (begin < end)
                rest.spans.push_back({static_cast<std::uint32_t>(begin),
                                      {span.data.begin() + std::ptrdiff_t(begin - span.address),
                                       span.data.begin() + std::ptrdiff_t(end - span.address)}});
        };
        while (next < ranges.size() && ranges[next].second <= from)
            ++next;
        for (std::size_t r = next; r < ranges.size() && ranges[r].first < to; ++r) {
            keep(from, std::min(ranges[r].first, to));
            from = std::max(from, ranges[r].second);
        }
        keep(from, to);
    }
    if (!rest.spans.empty())
        rest.normalize();
    return rest;
}

// The image's bytes in the sector must be what the flash holds there
// already. The flash is read once, from the first of them to the last.
void checkKeptBytes(const Image &image, const FlashSector &sector, const FlashReader &readFlash)
{
    const std::uint64_t begin = sector.address, end = begin + sector.size;
    const auto [firstSpan, lastSpan] = spansIn(image, begin, end);
    if (firstSpan == lastSpan)
        return;
    const std::uint64_t readFrom = std::max<std::uint64_t>(begin, firstSpan->address);
    const std::uint64_t readTo = std::min(end, spanEnd(*std::prev(lastSpan)));
    const std::vector<std::uint8_t> held =
        readFlash(static_cast<std::uint32_t>(readFrom), static_cast<std::size_t>(readTo - readFrom));
    for (auto span = firstSpan; span != lastSpan; ++span) {
        const std::uint64_t from = std::max<std::uint64_t>(begin, span->address);
        const std::uint64_t to = std::min(end, spanEnd(*span));
        for (std::uint64_t at = from; at < to; ++at) {
            const std::uint8_t wanted = span->data[static_cast<std::size_t>(at - span->address)];
            const std::size_t i = static_cast<std::size_t>(at - readFrom);
            if (i >= held.size() || held[i] != wanted)
                throw ImageError(formatString(
                    "image address 0x%08X lies in the sector 0x%08X-0x%08X, which cannot be erased or written, and "
                    "the flash there holds %s, not the image's 0x%02X",
                    static_cast<std::uint32_t>(at), sector.address, static_cast<std::uint32_t>(end),
                    i < held.size() ? formatString("0x%02X", held[i]).c_str() : "nothing readable", wanted));
        }
    }
}

// A whole-flash backup holds the sectors the erase keeps too, such as a
// read-only boot sector. Wherever such a sector lies (first, between the
// bytes that are written, last), the image's bytes there must be what the
// flash holds already: they are left out of the write and the sector is
// named in the plan. Other bytes there are refused with their address.
Image leaveKeptSectors(const MemoryLayout &layout, const Image &image, const FlashReader &readFlash, FlashPlan &plan)
{
    if (!readFlash)
        return image;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
    for (const MemoryRegion &region : layout.regions)
        for (const FlashSector &sector : region.sectors) {
            const std::uint64_t begin = sector.address, end = begin + sector.size;
            if (!keptByErase(sector))
                continue;
            const auto [first, last] = spansIn(image, begin, end);
            if (first == last)
                continue;
            checkKeptBytes(image, sector, readFlash);
            plan.keptSectors.push_back(sector);
            kept.push_back({begin, end});
        }
    if (kept.empty())
        return image;
    std::sort(kept.begin(), kept.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> joined;
    for (const auto &range : kept) {
        if (!joined.empty() && range.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    std::sort(plan.keptSectors.begin(), plan.keptSectors.end(),
              [](const FlashSector &a, const FlashSector &b) { return a.address < b.address; });
    return withoutRanges(image, joined);
}

// The image's bytes in one stretch [low, high) of erasable, writable flash
// inside a region that ends at regionHigh, as whole blocks of the transfer
// size. The session sends a write in whole blocks from its start, so the
// blocks start at the aligned first byte where they fit before the stretch
// ends, and otherwise end at the stretch's end, starting that much earlier
// on 0xFF, which the erase left there. Blocks that fit neither way start at
// the first byte; the last one is cut at the region's end, where the
// session pads it, for the checks of the sent blocks to judge.
void appendRun(FlashPlan &plan, const Image &image, std::uint64_t low, std::uint64_t high, std::uint64_t regionHigh,
               std::uint32_t alignment, std::uint16_t transferSize)
{
    const auto [firstSpan, lastSpan] = spansIn(image, low, high);
    if (firstSpan == lastSpan)
        return;
    const std::uint64_t first = std::max<std::uint64_t>(low, firstSpan->address);
    const std::uint64_t last = std::min(high, spanEnd(*std::prev(lastSpan)));
    const std::uint64_t a = alignment;
    const std::uint64_t start = first / a * a, end = (last + a - 1) / a * a;
    const std::uint64_t length = (end - start + transferSize - 1) / transferSize * transferSize;
    std::uint64_t at = start;
    if (start + length > high && high >= length) {
        const std::uint64_t earlier = (high - length) / a * a;
        if (earlier >= std::max(low, end - length))
            at = earlier;
    }
    const std::uint64_t sent = std::min(length, std::max(regionHigh, at) - at);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sent), 0xFF);
    for (auto span = firstSpan; span != lastSpan; ++span) {
        const std::uint64_t from = std::max({low, at, std::uint64_t(span->address)});
        const std::uint64_t to = std::min({high, at + sent, spanEnd(*span)});
        if (from < to)
            std::copy(span->data.begin() + std::ptrdiff_t(from - span->address),
                      span->data.begin() + std::ptrdiff_t(to - span->address),
                      bytes.begin() + std::ptrdiff_t(from - at));
    }
    for (std::uint64_t offset = 0; offset < sent; offset += transferSize) {
        ImageSpan chunk;
        chunk.address = static_cast<std::uint32_t>(at + offset);
        chunk.data.assign(bytes.begin() + std::ptrdiff_t(offset),
                          bytes.begin() + std::ptrdiff_t(std::min<std::uint64_t>(offset + transferSize, sent)));
        plan.writes.push_back(std::move(chunk));
    }
    plan.writeBytes += sent;
}

// "an STM32F4 or F7", or "an STM32" where the layout does not tell.
std::string familiesText(const std::vector<McuFamily> &families)
{
    std::string text = "an STM32";
    for (std::size_t i = 0; i < families.size(); ++i) {
        std::string name = mcuFamilyName(families[i]);
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        text += (i == 0 ? "" : " or ") + name;
    }
    return text;
}

// The byte the payload puts at the address, if it covers it.
std::optional<std::uint8_t> plannedByte(const FlashPlan &plan, std::uint64_t address)
{
    for (const ImageSpan &chunk : plan.writes)
        if (address >= chunk.address && address < spanEnd(chunk))
            return chunk.data[static_cast<std::size_t>(address - chunk.address)];
    return std::nullopt;
}

// After the erase and the write, the vector table is what the payload puts
// there, 0xFF where the erase cleared the flash, and the flash's own bytes
// where the erase keeps them. The check after programming must accept it.
void checkVectorTable(const MemoryLayout &layout, const FlashPlan &plan, const FlashReader &readFlash)
{
    const std::uint32_t at = vectorTableAddress(layout);
    std::uint8_t v[8];
    std::vector<std::uint8_t> held;
    for (std::uint32_t i = 0; i < 8; ++i) {
        if (const auto byte = plannedByte(plan, std::uint64_t(at) + i)) {
            v[i] = *byte;
            continue;
        }
        const std::optional<FlashSector> sector = layout.findSector(at + i);
        if (sector && (sector->flags & SectorErasable)) {
            v[i] = 0xFF;
            continue;
        }
        if (!readFlash)
            throw ImageError(formatString("image leaves the vector table at 0x%08X to flash the erase keeps, and the "
                                          "plan cannot read what it holds",
                                          at));
        if (held.empty())
            held = readFlash(at, 8);
        v[i] = i < held.size() ? held[i] : 0xFF;
    }
    // The table a raw image must begin with: so the flash can also be
    // backed up and written back as it is.
    const bool erased = vectorsLookErased(v, 8);
    const std::vector<McuFamily> families = layoutFamilies(layout);
    if (erased || !isVectorTable(v, flashRange(layout).high, families))
        throw ImageError(formatString("image leaves no vector table at 0x%08X: after the erase and the write the flash "
                                      "there would read %02X %02X %02X %02X %02X %02X %02X %02X, %s, and the ECU "
                                      "would not start",
                                      at, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                      erased ? "which is erased flash"
                                             : ("which is not a stack pointer in the RAM of " + familiesText(families)
                                                + " followed by an odd reset vector into the flash")
                                                   .c_str()));
}

} // namespace

std::uint32_t MemoryRegion::end() const
{
    return static_cast<std::uint32_t>(regionEnd(*this));
}

std::optional<FlashSector> MemoryLayout::findSector(std::uint32_t address) const
{
    for (const MemoryRegion &region : regions)
        for (const FlashSector &sector : region.sectors)
            if (address >= sector.address && address - sector.address < sector.size)
                return sector;
    return std::nullopt;
}

MemoryLayout parseDfuSeLayout(const std::string &text)
{
    return LayoutParser(text).parse();
}

bool isInternalFlash(const std::string &name)
{
    return asciiLower(name).find("flash") != std::string::npos;
}

std::vector<FlashSector> erasableSectors(const MemoryLayout &layout)
{
    std::vector<FlashSector> result;
    for (const MemoryRegion &region : layout.regions)
        for (const FlashSector &sector : region.sectors)
            if (sector.flags & SectorErasable)
                result.push_back(sector);
    return result;
}

std::vector<FlashSector> erasableSectorsIn(const MemoryLayout &layout, std::uint32_t begin, std::uint32_t end)
{
    std::vector<FlashSector> result;
    if (begin >= end)
        return result;
    for (const FlashSector &sector : erasableSectors(layout))
        if (sector.address < end && static_cast<std::uint64_t>(sector.address) + sector.size > begin)
            result.push_back(sector);
    return result;
}

ImageSpan alignSpan(const ImageSpan &span, std::uint32_t alignment)
{
    if (alignment <= 1)
        return span;
    const std::uint64_t a = alignment;
    const std::uint32_t start = span.address & ~(alignment - 1u);
    const std::uint64_t lead = span.address - start;
    const std::uint64_t length = (lead + span.data.size() + a - 1) & ~(a - 1);
    if (start + length > addressSpace)
        throw ImageError(formatString("image span at 0x%08X runs past address 0xFFFFFFFF when aligned to %u bytes",
                                      span.address, alignment));
    ImageSpan aligned;
    aligned.address = start;
    aligned.data.assign(static_cast<std::size_t>(length), 0xFF);
    std::copy(span.data.begin(), span.data.end(), aligned.data.begin() + static_cast<std::ptrdiff_t>(lead));
    return aligned;
}

std::vector<McuFamily> layoutFamilies(const MemoryLayout &layout)
{
    if (layout.regions.empty() || layout.regions.front().sectors.empty())
        return {};
    switch (layout.regions.front().sectors.front().size) {
    case 0x4000: return {McuFamily::F4, McuFamily::F7};
    case 0x8000: return {McuFamily::F7};
    case 0x20000: return {McuFamily::H7};
    default: return {};
    }
}

std::uint32_t vectorTableAddress(const MemoryLayout &layout)
{
    const std::uint32_t first = layout.regions.empty() ? 0 : layout.regions.front().address;
    return first ? first : 0x08000000u;
}

FlashPlan buildFlashPlan(const MemoryLayout &layout, const Image &given, std::uint32_t programAlign,
                         std::uint16_t transferSize, const FlashReader &readFlash)
{
    if (transferSize == 0)
        throw ImageError("DFU wTransferSize is 0");
    FlashPlan plan;
    plan.eraseSectors = erasableSectors(layout);
    if (plan.eraseSectors.empty())
        throw ImageError("Internal Flash advertises no erasable sectors");
    const FlashRange range = flashRange(layout);
    const Image image = leaveKeptSectors(layout, given, readFlash, plan);
    if (image.spans.empty())
        throw ImageError("nothing to program inside Internal Flash");
    if (image.spans.size() > 1 && std::uint64_t(image.end) - image.start > maxJoinedBytes)
        throw ImageError("hex spans are too far apart to coalesce into one flash image");
    const std::uint32_t alignment = programAlign == 0 ? 1 : programAlign;
    const std::uint64_t s = image.start / alignment * std::uint64_t(alignment);
    const std::uint64_t e = (spanEnd(image.spans.back()) + alignment - 1) / alignment * std::uint64_t(alignment);
    if (s < range.low || e > range.high)
        throw ImageError(formatString("image span 0x%08X-0x%08X is outside Internal Flash 0x%08X-0x%08X",
                                      static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e),
                                      static_cast<std::uint32_t>(range.low), static_cast<std::uint32_t>(range.high)));
    // Every byte of the image is judged where it lies, before the blocks
    // that carry it.
    const detail::FlashMap map(layout);
    checkImageBytes(map, image);
    // Each region's stretches of erasable, writable flash take the image's
    // bytes there; erased fill between them, or between regions, is not sent.
    for (const MemoryRegion &region : layout.regions)
        for (const auto &[low, high] : map.programmable(region.address, regionEnd(region)))
            appendRun(plan, image, low, high, regionEnd(region), alignment, transferSize);
    if (plan.writes.empty())
        throw ImageError("nothing to program inside Internal Flash");
    std::stable_sort(plan.writes.begin(), plan.writes.end(),
                     [](const ImageSpan &a, const ImageSpan &b) { return a.address < b.address; });
    checkNoOverlap(plan);
    checkSentBlocks(map, layout, plan, transferSize, range.high);
    checkVectorTable(layout, plan, readFlash);
    return plan;
}

std::size_t paddedChunkLength(std::uint32_t address, std::size_t length, std::uint16_t transferSize,
                              std::uint32_t flashEnd)
{
    if (length == 0 || transferSize == 0 || address >= flashEnd || length >= transferSize)
        return length;
    return std::max<std::size_t>(length, std::min<std::size_t>(transferSize, flashEnd - address));
}

std::vector<std::uint8_t> paddedChunk(std::uint32_t address, const std::uint8_t *data, std::size_t length,
                                      std::uint16_t transferSize, std::uint32_t flashEnd)
{
    if (length == 0)
        return {};
    std::vector<std::uint8_t> chunk(paddedChunkLength(address, length, transferSize, flashEnd), 0xFF);
    if (data)
        std::copy(data, data + length, chunk.begin());
    return chunk;
}

std::vector<IoSlice> sliceByRegion(const MemoryLayout &layout, std::uint32_t address, std::size_t length)
{
    if (length == 0)
        return {};
    const std::vector<IoSlice> slices = regionSlices(layout, address, length);
    for (const IoSlice &slice : slices)
        traceEvent("DEBUG", "FLASH_PLAN", "IO_SLICE",
                   {{"address", formatString("0x%08X", slice.address)},
                    {"offset", formatString("%zu", static_cast<std::size_t>(slice.offset))},
                    {"length", formatString("%zu", static_cast<std::size_t>(slice.length))}});
    if (slices.empty())
        throw ProtocolError(formatString("0x%08X+%zu is outside Internal Flash", address, length));
    return slices;
}

} // namespace fenkflash
