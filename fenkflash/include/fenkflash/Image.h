#pragma once

// Firmware images: the bytes that are to end up in flash, each at a 32-bit
// address, read from Intel HEX or raw binary files. Plain computation on memory
// and files; any thread.

#include "fenkflash/McuFamily.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fenkflash {

struct ImageSpan {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

struct Image {
    std::string path;
    std::vector<ImageSpan> spans;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint64_t bytesInRecords = 0;

    // Sorts and joins the spans and recomputes start, end and bytesInRecords.
    void normalize();
};

// Largest raw binary and Intel HEX files the readers accept.
inline constexpr std::uint64_t maxBinaryFileBytes = 16u * 1024u * 1024u;
inline constexpr std::uint64_t maxHexFileBytes = 64u * 1024u * 1024u;

// What a file is follows from its bytes, never from its name. A file that
// ends in a DFU suffix (one whose CRC matches, also when the file was cut
// inside the CRC or has bytes after it) is refused as a DFU file, whatever
// it holds before the suffix, HEX text included. Otherwise an image is Intel
// HEX text (its first character other than a blank, after a UTF-8
// byte-order mark if there is one, is ':'), or raw bytes placed at
// baseAddress that begin with an STM32 vector table (see isVectorTable).
// Anything else is refused naming what it looks like: a DfuSe file, an
// archive, text.
//
// The HEX readers accept a text without its end-of-file record. endRecord,
// when given, tells whether the text had one: without it the file may have
// been cut short, and a caller about to flash refuses it. A raw binary has
// no such record; for it endRecord is set true.
Image loadImage(const std::string &path, std::uint32_t baseAddress, bool *endRecord = nullptr);
// The same over bytes already read; path only names the file in messages.
Image imageFromBytes(const std::string &path, std::string_view data, std::uint32_t baseAddress,
                     bool *endRecord = nullptr);
Image readIntelHex(const std::string &path, bool *endRecord = nullptr);
// The raw reader alone: refuses what loadImage refuses as raw bytes.
Image readBinary(const std::string &path, std::uint32_t baseAddress);
// Intel HEX from text in memory; path only names it in messages.
Image parseIntelHex(const std::string &path, std::string_view text, bool *endRecord = nullptr);
// Whether the text's first character other than a blank, after a UTF-8
// byte-order mark if there is one, is ':'.
bool looksLikeIntelHex(std::string_view data);

// Eight bytes that an STM32 can start from: the initial stack pointer (a
// little-endian word) in a RAM region of one of the families (stackInRam;
// with none named, of any family), and an odd (Thumb) reset vector that
// points into the flash below imageEnd, either directly (from 0x08000000) or
// through the instruction bus alias 0x00200000-0x003FFFFF. A file read
// without a device is judged against every family; the flash plan judges
// against the family its layout describes.
bool isVectorTable(const std::uint8_t *bytes, std::uint64_t imageEnd, const std::vector<McuFamily> &families = {});

std::vector<ImageSpan> mergeSpans(std::vector<ImageSpan> spans);
// One span from the lowest to the highest address, gaps filled with 0xFF.
Image coalesceImage(Image image);

void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size);
void writeFile(const std::string &path, const std::vector<std::uint8_t> &data);

} // namespace fenkflash
