// A firmware file's bytes: any input gives an image of the kind its bytes
// tell (Intel HEX text, or raw bytes at the base that begin with a vector
// table) or an ImageError.
#include "fenkflash/Errors.h"
#include "fenkflash/Image.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(data, data + size);
    try {
        const fenkflash::Image image = fenkflash::imageFromBytes("fuzz.bin", bytes, 0x08000000);
        if (image.spans.empty())
            std::abort();
        if (!fenkflash::looksLikeIntelHex(bytes)) {
            const fenkflash::ImageSpan &span = image.spans.front();
            if (image.spans.size() != 1 || span.address != 0x08000000 || span.data.size() != size ||
                !fenkflash::isVectorTable(span.data.data(), 0x08000000ull + size))
                std::abort();
        }
    } catch (const fenkflash::ImageError &) {
    }
    return 0;
}
