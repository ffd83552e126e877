#pragma once

// DfuSe memory layouts as an STM32 bootloader advertises them in the name of an
// alternate setting ("@Internal Flash /0x08000000/04*016Kg,..."), and the flash
// plan that checks an image against one: the sectors to erase and the write
// chunks, each at most one transfer long. No shared state; any thread.

#include "fenkflash/Image.h"
#include "fenkflash/McuFamily.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fenkflash {

enum SectorFlag : std::uint8_t { SectorReadable = 1, SectorErasable = 2, SectorWritable = 4 };

struct FlashSector {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::uint8_t flags = 0;
};

struct MemoryRegion {
    std::uint32_t address = 0;
    std::vector<FlashSector> sectors;

    std::uint32_t end() const;
};

struct MemoryLayout {
    std::string name;
    std::vector<MemoryRegion> regions;

    // The first sector holding the address, in layout order.
    std::optional<FlashSector> findSector(std::uint32_t address) const;
};

struct FlashPlan {
    std::vector<FlashSector> eraseSectors;
    std::vector<ImageSpan> writes;
    std::uint64_t writeBytes = 0;
    // Sectors the image reaches that the erase keeps (they lack the
    // erasable flag), wherever they lie, and that already hold the image's
    // bytes: the write leaves them as they are. In address order.
    std::vector<FlashSector> keptSectors;
};

// What the flash holds now, before anything is erased: length bytes from
// the address. The plan reads through it only where the erase keeps the
// flash as it is.
using FlashReader = std::function<std::vector<std::uint8_t>(std::uint32_t address, std::size_t length)>;

struct IoSlice {
    std::uint32_t address = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

MemoryLayout parseDfuSeLayout(const std::string &text);
bool isInternalFlash(const std::string &name);
std::vector<FlashSector> erasableSectors(const MemoryLayout &layout);
std::vector<FlashSector> erasableSectorsIn(const MemoryLayout &layout, std::uint32_t begin, std::uint32_t end);
ImageSpan alignSpan(const ImageSpan &span, std::uint32_t alignment);
// Proves the whole write before anything is erased: every block lands in
// erasable, writable flash, no address is written twice, every byte of the
// image ends up in the flash (or is already there, in a kept sector), and the
// flash after the write holds a vector table that the check after
// programming accepts. The writes are whole blocks of the transfer size,
// one run of them for each stretch of erasable, writable flash the image
// reaches, placed where they fit. Without a reader, nothing the erase keeps
// can be told: image bytes there are refused, and so is a vector table there.
FlashPlan buildFlashPlan(const MemoryLayout &layout, const Image &image, std::uint32_t programAlign,
                         std::uint16_t transferSize, const FlashReader &readFlash = {});
// The STM32 families whose bootloader may advertise the layout, told by the
// size of its first sector: 16 KiB an F4, or an F7 whose flash comes in that
// pattern too (the F72x and F73x, a dual-bank F76x or F77x); 32 KiB an F7;
// 128 KiB an H7. Empty for any other layout: it may be any family.
std::vector<McuFamily> layoutFamilies(const MemoryLayout &layout);
// Where the session looks for the vector table after programming and jumps
// when it leaves DFU: the first region's address, 0x08000000 without one.
std::uint32_t vectorTableAddress(const MemoryLayout &layout);
std::size_t paddedChunkLength(std::uint32_t address, std::size_t length, std::uint16_t transferSize,
                              std::uint32_t flashEnd);
std::vector<std::uint8_t> paddedChunk(std::uint32_t address, const std::uint8_t *data, std::size_t length,
                                      std::uint16_t transferSize, std::uint32_t flashEnd);
std::vector<IoSlice> sliceByRegion(const MemoryLayout &layout, std::uint32_t address, std::size_t length);

} // namespace fenkflash
