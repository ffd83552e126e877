// USB configuration descriptors as a bootloader might send them.
#include "fenkflash/DfuDevice.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    for (const fenkflash::DfuAlternate &alternate : fenkflash::parseDfuAlternates(data, size))
        if (alternate.protocol != 2 || alternate.transferSize == 0)
            std::abort();
    return 0;
}
