// The primecal mapping reader: every problem is an issue; the mapping read
// is written back, checked against a definition and used for a plan.

#include "PrimecalFuzz.h"

#include "json/JsonWriter.h"
#include "mappings/MappingCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vl::primecal;
    std::vector<Issue> issues;
    std::vector<Mapping> const mappings = loadMappings(fuzz::fileMapOf("mappings/m.json", data, size), issues);
    for (auto const &mapping : mappings) {
        json::serialize(mappingToJson(mapping));
        checkMapping(mapping, [](std::string const &) { return std::optional<FieldInfo>(fuzz::arrayState(4, 3).info); },
                     issues);
        findMapping(mappings, "rusEFI x");
        std::vector<Issue> loadIssues;
        fuzz::planEverything(loadDataSet(builtinFiles(), loadIssues), mapping);
    }
    return 0;
}
