// Dashboard layout JSON: fromJson gives a layout or nothing, and a layout it
// gives writes back.

#include "FuzzInput.h"

#include "dash/LayoutJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (const auto layout = vl::dash::fromJson(fuzz::bytesOf(data, size)))
        vl::dash::toJson(*layout);
    return 0;
}
