// The primecal engine tables reader: every problem is an issue; the tables
// read, problems and all, are written back and fitted onto a tune.

#include "PrimecalFuzz.h"

#include "catalog/CatalogWriters.h"
#include "json/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vl::primecal;
    std::vector<Issue> issues;
    DataSet set = loadDataSet(fuzz::fileMapOf("tables/e.json", data, size), issues);
    for (auto const &[name, tables] : set.tables)
        json::serialize(tablesToJson(tables));
    Engine engine;
    engine.id = "e";
    engine.name = "E";
    engine.tables = "e";
    engine.displacementCc = 1998;
    engine.compressionRatio = 10;
    set.parts.engines.push_back(engine);
    fuzz::planEverything(std::move(set), fuzz::builtinMapping());
    return 0;
}
