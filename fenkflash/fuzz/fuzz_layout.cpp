// DfuSe layout strings, and a flash plan over what they give. The text up to
// the first newline is the layout; what follows, when anything does, picks
// the transfer size and up to eight image spans (offset from the first
// region, length). A plan that is made must keep every byte the session will
// send, padding included, in an erasable and writable sector inside the
// flash, with no address sent twice.
#include "fenkflash/Errors.h"
#include "fenkflash/MemoryLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint32_t word(const std::uint8_t *p, std::size_t n)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return value;
}

bool programmable(const fenkflash::MemoryLayout &layout, std::uint64_t begin, std::uint64_t end)
{
    std::uint64_t covered = begin;
    std::vector<const fenkflash::FlashSector *> sectors;
    for (const fenkflash::MemoryRegion &region : layout.regions)
        for (const fenkflash::FlashSector &sector : region.sectors)
            if (sector.address < end && static_cast<std::uint64_t>(sector.address) + sector.size > begin) {
                if ((sector.flags & 6) != 6)
                    return false;
                sectors.push_back(&sector);
            }
    std::sort(sectors.begin(), sectors.end(), [](auto *a, auto *b) { return a->address < b->address; });
    for (const fenkflash::FlashSector *sector : sectors) {
        if (sector->address > covered)
            return false;
        covered = std::max<std::uint64_t>(covered, static_cast<std::uint64_t>(sector->address) + sector->size);
    }
    return covered >= end;
}

void checkPlan(const fenkflash::MemoryLayout &layout, const fenkflash::FlashPlan &plan, std::uint16_t transferSize)
{
    std::uint64_t flashEnd = 0;
    for (const fenkflash::MemoryRegion &region : layout.regions)
        flashEnd = std::max<std::uint64_t>(flashEnd, region.end());
    // The session writes each run of chunks that follow each other in one piece.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (const fenkflash::ImageSpan &chunk : plan.writes) {
        if (!runs.empty() && runs.back().second == chunk.address)
            runs.back().second += chunk.data.size();
        else
            runs.emplace_back(chunk.address, chunk.address + chunk.data.size());
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sent;
    for (const auto &[begin, finish] : runs)
        for (const fenkflash::IoSlice &slice : fenkflash::sliceByRegion(layout, static_cast<std::uint32_t>(begin), finish - begin)) {
            const std::uint64_t end = slice.address + (slice.length + transferSize - 1) / transferSize * transferSize;
            if (end > flashEnd || !programmable(layout, slice.address, end))
                std::abort();
            sent.emplace_back(slice.address, end);
        }
    std::sort(sent.begin(), sent.end());
    for (std::size_t i = 1; i < sent.size(); ++i)
        if (sent[i].first < sent[i - 1].second)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *newline = static_cast<const std::uint8_t *>(std::memchr(data, '\n', size));
    const std::size_t textSize = newline ? static_cast<std::size_t>(newline - data) : size;
    try {
        const fenkflash::MemoryLayout layout = fenkflash::parseDfuSeLayout(std::string(data, data + textSize));
        const std::uint32_t base = layout.regions.front().address;
        fenkflash::Image image;
        image.path = "fuzz.hex";
        std::uint16_t transferSize = 2048;
        if (!newline) {
            image.spans.push_back({base, std::vector<std::uint8_t>(100, 0x5A)});
        } else {
            const std::uint8_t *p = newline + 1;
            std::size_t left = size - textSize - 1;
            if (left >= 2) {
                transferSize = static_cast<std::uint16_t>(std::max<std::uint32_t>(16, word(p, 2)));
                p += 2;
                left -= 2;
            }
            for (int i = 0; i < 8 && left >= 6; ++i, p += 6, left -= 6) {
                const std::uint32_t offset = word(p, 4) & 0x3FFFFF;
                const std::size_t length = 1 + (word(p + 4, 2) & 0x3FFF);
                image.spans.push_back({base + offset, std::vector<std::uint8_t>(length, static_cast<std::uint8_t>(i))});
            }
            if (image.spans.empty())
                return 0;
        }
        image.normalize();
        checkPlan(layout, fenkflash::buildFlashPlan(layout, image, 32, transferSize), transferSize);
    } catch (const fenkflash::FlashError &) {
    }
    return 0;
}
