/*
 * Changes single records of a catalogue and checks its engines against the known tables.
 * upsertPart and removePart each pick the list by the category's name and leave the work to a
 * shared template, so a new category needs a branch in both. Whether a part is refused is read
 * from the growth of the caller's issue list.
 */
#include "catalog/CatalogEdits.h"

#include "catalog/PartReaders.h"

#include <algorithm>

namespace vl::primecal {

namespace {

// Reads the whole record before it touches the list, so a refused part changes nothing.
// issuesBefore keeps issues from earlier calls from counting against this part.
template<typename Record>
bool upsertInto(std::vector<Record> &records, Record (*readRecord)(ObjectReader &), ObjectReader &reader,
                std::size_t issuesBefore)
{
    Record record = readRecord(reader);
    // Has to come before the count is compared, because an unknown key is also a reason to refuse.
    reader.reportUnknownKeys();
    if (reader.issues().size() > issuesBefore)
        return false;
    auto const same = std::find_if(records.begin(), records.end(),
                                   [&](Record const &stored) { return stored.id == record.id; });
    if (same != records.end())
        *same = std::move(record);
    else
        records.push_back(std::move(record));
    return true;
}

template<typename Record>
bool removeFrom(std::vector<Record> &records, std::string const &id)
{
    auto const found = std::find_if(records.begin(), records.end(),
                                    [&](Record const &stored) { return stored.id == id; });
    if (found == records.end())
        return false;
    // Only the first match goes; a second record with the same id would stay.
    records.erase(found);
    return true;
}

} // namespace

bool upsertPart(Parts &parts, std::string const &category, json::Value const &part, std::vector<Issue> &issues)
{
    // Taken before the reader exists, so that everything it reports is counted.
    std::size_t const before = issues.size();
    ObjectReader reader(part, category, issues);
    if (!reader.hasObject())
        return false;
    if (category == "engines")
        return upsertInto(parts.engines, readEngine, reader, before);
    if (category == "throttles")
        return upsertInto(parts.throttles, readThrottle, reader, before);
    if (category == "mapSensors")
        return upsertInto(parts.mapSensors, readMapSensor, reader, before);
    if (category == "injectors")
        return upsertInto(parts.injectors, readInjector, reader, before);
    if (category == "coils")
        return upsertInto(parts.coils, readCoil, reader, before);
    if (category == "triggers")
        return upsertInto(parts.triggers, readTrigger, reader, before);
    if (category == "tempSensors")
        return upsertInto(parts.tempSensors, readTempSensor, reader, before);
    // Only a JSON object gets this far; any other value was refused above, whatever the category.
    issues.push_back({category, "unknown category"});
    return false;
}

bool removePart(Parts &parts, std::string const &category, std::string const &id)
{
    if (category == "engines")
        return removeFrom(parts.engines, id);
    if (category == "throttles")
        return removeFrom(parts.throttles, id);
    if (category == "mapSensors")
        return removeFrom(parts.mapSensors, id);
    if (category == "injectors")
        return removeFrom(parts.injectors, id);
    if (category == "coils")
        return removeFrom(parts.coils, id);
    if (category == "triggers")
        return removeFrom(parts.triggers, id);
    if (category == "tempSensors")
        return removeFrom(parts.tempSensors, id);
    return false;
}

void crossCheck(Parts const &parts, std::map<std::string, EngineTables> const &tables, std::vector<Issue> &issues)
{
    for (std::size_t n = 0; n < parts.engines.size(); ++n) {
        Engine const &engine = parts.engines[n];
        // An empty name means that the engine refers to no tables, which is not an issue.
        if (engine.tables.empty() || tables.contains(engine.tables))
            continue;
        // The index counts from 0, so the second engine is reported as engines[1].
        issues.push_back({"parts.json: engines[" + std::to_string(n) + "].tables",
                          "no tables/" + engine.tables + ".json"});
    }
}

} // namespace vl::primecal
