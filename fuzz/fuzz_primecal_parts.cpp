// The primecal parts.json reader: every problem is an issue; the catalogue
// read, problems and all, is written back and planned with every part picked.

#include "PrimecalFuzz.h"

#include "catalog/CatalogWriters.h"
#include "json/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<vl::primecal::Issue> issues;
    vl::primecal::DataSet set = vl::primecal::loadDataSet(fuzz::fileMapOf("parts.json", data, size), issues);
    vl::primecal::json::serialize(vl::primecal::partsToJson(set.parts));
    fuzz::planEverything(std::move(set), fuzz::builtinMapping());
    return 0;
}
