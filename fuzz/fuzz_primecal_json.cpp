// The primecal plug-in's strict JSON reader: parse gives a document or
// throws its ParseError; a document read is written and read back equal.

#include "json/JsonReader.h"
#include "json/JsonWriter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<const char *>(data), size);
    try {
        vl::primecal::json::Value const document = vl::primecal::json::parse(text);
        std::string const written = vl::primecal::json::serialize(document);
        if (vl::primecal::json::serialize(vl::primecal::json::parse(written)) != written)
            std::abort();
    } catch (const vl::primecal::json::ParseError &) {
    }
    return 0;
}
