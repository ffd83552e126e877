// DfuSe layout strings, and a flash plan of a small image over what they give.
#include "fenkflash/Errors.h"
#include "fenkflash/MemoryLayout.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const fenkflash::MemoryLayout layout = fenkflash::parseDfuSeLayout(std::string(data, data + size));
        fenkflash::Image image;
        image.path = "fuzz.bin";
        image.spans.push_back({layout.regions.front().address, std::vector<std::uint8_t>(100, 0x5A)});
        image.normalize();
        fenkflash::buildFlashPlan(layout, image, 32, 2048);
    } catch (const fenkflash::FlashError &) {
    }
    return 0;
}
