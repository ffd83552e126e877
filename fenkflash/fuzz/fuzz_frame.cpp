// TS reply frames: read from a byte stream, then validated.
#include "fenkflash/Errors.h"
#include "fenkflash/TsLink.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The input is tried twice: through the stream reader and then the parser, and straight into the
// parser, which also reaches it with frames the reader would reject. Only FramingError is an
// accepted failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::size_t at = 0;
    const fenkflash::TsByteReader reader = [&](std::uint8_t *buffer, std::size_t wanted) {
        // Near the end this gives fewer bytes than wanted, then 0; at never passes size, so the
        // subtraction cannot wrap.
        const std::size_t n = std::min(wanted, size - at);
        std::copy_n(data + at, n, buffer);
        at += n;
        return n;
    };
    try {
        const std::vector<std::uint8_t> frame = fenkflash::readTsFrame(reader);
        std::uint8_t status = 0;
        std::vector<std::uint8_t> payload;
        fenkflash::parseTsResponse(frame, status, payload);
    } catch (const fenkflash::FramingError &) {
    }
    try {
        std::uint8_t status = 0;
        std::vector<std::uint8_t> payload;
        fenkflash::parseTsResponse(std::vector<std::uint8_t>(data, data + size), status, payload);
    } catch (const fenkflash::FramingError &) {
    }
    return 0;
}
