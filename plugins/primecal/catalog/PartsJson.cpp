/*
 * Builds the catalogue from a parsed document in three steps: the object and schema test, a search
 * for unknown top-level keys, and one readCategory call per part list. The steps append to one
 * issue list and share one count of failed elements, which ends the reading of further elements
 * once it reaches MaxFailedElements.
 */
#include "catalog/PartsJson.h"

#include "catalog/FileIssues.h"
#include "catalog/PartReaders.h"

#include <algorithm>
#include <set>

namespace vl::primecal {

namespace {

// Record is deduced from both the reader function and the target list, so a call that pairs the
// wrong two does not compile. A missing or mistyped list adds an issue but does not raise failed.
template<typename Record>
void readCategory(json::Object const &document, std::string const &label, std::string const &category,
                  Record (*readRecord)(ObjectReader &), std::vector<Record> &records, std::vector<Issue> &issues,
                  std::size_t &failed)
{
    json::Value const *list = document.find(category);
    if (!list) {
        issues.push_back({label + ": " + category, "missing (use [] for none)"});
        return;
    }
    if (list->type() != json::Type::Array) {
        issues.push_back({label + ": " + category, "expected an array"});
        return;
    }
    // Ids have to be unique within one category; the same id may appear in two.
    std::set<std::string> seenIds;
    auto const &elements = list->asArray();
    for (std::size_t i = 0; i < elements.size() && failed < MaxFailedElements; ++i) {
        // Taken before the ObjectReader is built, so that issues raised while building it count
        // too. An element that takes the list from 5 issues to 8 raises failed by one, not three.
        std::size_t const issuesBefore = issues.size();
        ObjectReader reader(elements[i], label + ": " + category + "[" + std::to_string(i) + "]", issues);
        if (reader.hasObject()) {
            Record record = readRecord(reader);
            reader.reportUnknownKeys();
            // A duplicate is reported but still stored. The id must be looked at before the record
            // is moved away below.
            if (!record.id.empty() && !seenIds.insert(record.id).second)
                reader.report("id", "duplicate id \"" + record.id + "\"");
            records.push_back(std::move(record));
        }
        if (issues.size() > issuesBefore)
            ++failed;
    }
}

} // namespace

bool hasSchemaOne(json::Object const &object)
{
    json::Value const *schema = object.find("schema");
    // The type is tested before asNumber, so a missing schema or the text "1" gives false.
    return schema && schema->type() == json::Type::Number && schema->asNumber() == 1;
}

Parts partsFromJson(json::Value const &document, std::string const &label, std::vector<Issue> &issues)
{
    Parts parts;
    if (document.type() != json::Type::Object) {
        issues.push_back({label, "expected an object"});
        return parts;
    }
    json::Object const &object = document.asObject();
    if (!hasSchemaOne(object)) {
        issues.push_back({label + ": schema", "expected schema 1"});
        return parts;
    }
    auto const &categories = partCategories();
    // Failed elements of the whole file, unknown top-level keys included.
    std::size_t failed = 0;
    for (auto const &[key, value] : object.members) {
        // failed starts at 0 and rises by one at a time here, so the equality test cannot step
        // over the limit.
        if (failed == MaxFailedElements)
            break;
        if (key != "schema" && std::find(categories.begin(), categories.end(), key) == categories.end()) {
            issues.push_back({label + ": " + key, "unknown key"});
            ++failed;
        }
    }
    readCategory(object, label, "engines", readEngine, parts.engines, issues, failed);
    readCategory(object, label, "throttles", readThrottle, parts.throttles, issues, failed);
    readCategory(object, label, "mapSensors", readMapSensor, parts.mapSensors, issues, failed);
    readCategory(object, label, "injectors", readInjector, parts.injectors, issues, failed);
    readCategory(object, label, "coils", readCoil, parts.coils, issues, failed);
    readCategory(object, label, "triggers", readTrigger, parts.triggers, issues, failed);
    readCategory(object, label, "tempSensors", readTempSensor, parts.tempSensors, issues, failed);
    return parts;
}

} // namespace vl::primecal
