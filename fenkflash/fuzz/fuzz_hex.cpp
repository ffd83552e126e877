// Intel HEX text: any input either gives a normalised image or an ImageError.
#include "fenkflash/Errors.h"
#include "fenkflash/Image.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const fenkflash::Image image = fenkflash::parseIntelHex("fuzz.hex", std::string(data, data + size));
        std::uint64_t bytes = 0;
        for (const fenkflash::ImageSpan &span : image.spans)
            bytes += span.data.size();
        if (bytes != image.bytesInRecords || image.spans.empty())
            std::abort();
    } catch (const fenkflash::ImageError &) {
    }
    return 0;
}
