// MSQ tune files: parseMsq either reads a document or throws its "MSQ: "
// failure.

#include "FuzzInput.h"

#include "tune/MsqReader.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        vl::tune::parseMsq(fuzz::bytesOf(data, size));
    } catch (const std::runtime_error &error) {
        if (std::strncmp(error.what(), "MSQ: ", 5) != 0)
            std::abort();
    }
    return 0;
}
