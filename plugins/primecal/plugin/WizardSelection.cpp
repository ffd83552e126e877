// The problems that keep each wizard page from being complete, and the
// selection made of the finished choices.

#include "plugin/Wizard.h"

#include "catalog/CatalogEdits.h"
#include "plugin/CurveText.h"
#include "plugin/PartLists.h"

#include <algorithm>

namespace vl::primecal {

namespace {

// Both ends count as inside. A NaN fails both comparisons, so it is reported like any value out of
// range.
bool within(double value, double low, double high) { return low <= value && value <= high; }

// There is no default case, so the compiler can warn when a new list has no text here. The empty
// string is reached only for a value that is none of the enumerators.
char const *pickProblem(List list)
{
    switch (list) {
    case List::Engine: return "Pick an engine, or Custom engine.";
    case List::Throttle: return "Pick a throttle body, or Custom throttle.";
    case List::MapSensor: return "Pick a MAP sensor, or Custom MAP sensor.";
    case List::Injector: return "Pick an injector, or Custom injector.";
    case List::Coil: return "Pick an ignition coil, or Custom coil.";
    case List::Trigger: return "Pick a trigger wheel, or Custom trigger wheel.";
    case List::CoolantSensor: return "Pick a coolant temperature sensor.";
    case List::AirSensor: return "Pick an air temperature sensor.";
    }
    return "";
}

// The clamp keeps the index inside the three words: a choice of -1 gives the first word and 5
// gives the third.
char const *wordOf(int choice, char const *const (&words)[3]) { return words[std::clamp(choice, 0, 2)]; }

} // namespace

// Row 0 of a list is its Custom entry. Any other row yields a Null value, which chosen() takes as
// no custom data. Reading the entry may itself add to problems.
json::Value Wizard::customValue(List list, std::vector<std::string> &problems) const
{
    return selectedRow(list) == 0 ? customEntry(list, problems) : json::Value();
}

// Turns the list's stored choice into a record: nothing when the choice is empty, a copy of the
// catalog record for an id, or a record built from the custom fields. Only a refused custom part
// adds text to problems here; a list without a choice is reported by pageProblems.
template<typename T>
std::optional<T> Wizard::chosen(List list, std::vector<T> const &records, std::string const &category,
                                json::Value const *custom, std::vector<std::string> &problems) const
{
    std::string const &choice = choiceText(list);
    if (choice.empty())
        return std::nullopt;
    if (choice != "custom") {
        // Ids are compared exactly and the first match is copied, so a caller such as engine() can
        // change its result without touching the data set.
        auto const found = std::find_if(records.begin(), records.end(), [&](T const &r) { return r.id == choice; });
        return found == records.end() ? std::nullopt : std::optional<T>(*found);
    }
    if (!custom || custom->type() == json::Type::Null)
        return std::nullopt;
    // The custom part goes through upsertPart into a scratch catalog, so it has to pass that
    // function's checks while the wizard's own data stays as it is.
    Parts own;
    std::vector<Issue> issues;
    if (upsertPart(own, category, *custom, issues))
        return recordsOf<T>(own).back();
    // Each issue becomes its own line, made of the list's custom name, a colon, the field label
    // and the plain wording.
    for (auto const &issue : issues)
        problems.push_back(std::string(customName(list)) + ": " + fieldLabel(issue) + " " + plainWords(issue.what));
    return std::nullopt;
}

// The template body lives in this file, so each record type is instantiated explicitly for callers
// elsewhere. A new part type needs its own line here. TempSensor serves both the coolant and the
// air list.
template std::optional<Engine> Wizard::chosen(List, std::vector<Engine> const &, std::string const &,
                                              json::Value const *, std::vector<std::string> &) const;
template std::optional<Throttle> Wizard::chosen(List, std::vector<Throttle> const &, std::string const &,
                                                json::Value const *, std::vector<std::string> &) const;
template std::optional<MapSensor> Wizard::chosen(List, std::vector<MapSensor> const &, std::string const &,
                                                 json::Value const *, std::vector<std::string> &) const;
template std::optional<Injector> Wizard::chosen(List, std::vector<Injector> const &, std::string const &,
                                                json::Value const *, std::vector<std::string> &) const;
template std::optional<Coil> Wizard::chosen(List, std::vector<Coil> const &, std::string const &,
                                            json::Value const *, std::vector<std::string> &) const;
template std::optional<Trigger> Wizard::chosen(List, std::vector<Trigger> const &, std::string const &,
                                               json::Value const *, std::vector<std::string> &) const;
template std::optional<TempSensor> Wizard::chosen(List, std::vector<TempSensor> const &, std::string const &,
                                                  json::Value const *, std::vector<std::string> &) const;

// Builds the engine from the choice, then lays the page's own capacity and compression figures
// over it. The first figure out of range ends the call, so one call reports at most one of the
// two.
std::optional<Engine> Wizard::engine(std::vector<std::string> &problems) const
{
    json::Value const custom =
        choiceText(List::Engine) == "custom" ? customEntry(List::Engine, problems) : json::Value();
    auto chosenEngine = chosen<Engine>(List::Engine, m_data.parts.engines, "engines", &custom, problems);
    if (!chosenEngine)
        return std::nullopt;
    // The page's numbers replace those of the record for catalog and custom engines alike, so the
    // range checks below judge what the page holds, not the catalog.
    chosenEngine->displacementCc = number("engine.cc");
    chosenEngine->compressionRatio = number("engine.cr");
    // The limits themselves pass: 50 and 20000 are accepted, 49.9 is not.
    if (!within(chosenEngine->displacementCc, 50, 20000)) {
        problems.push_back("Engine capacity must be 50 to 20000 cc.");
        return std::nullopt;
    }
    if (!within(chosenEngine->compressionRatio, 5, 25)) {
        problems.push_back("Compression ratio must be 5 to 25.");
        return std::nullopt;
    }
    return chosenEngine;
}

// Resolves the page's parts just as selection() does but drops the results and keeps the texts, so
// both follow the same rules. An empty result means the page is complete.
std::vector<std::string> Wizard::pageProblems(Page page) const
{
    std::vector<std::string> problems;
    // T is deduced from the record vector, which also decides the instantiation of chosen(). A
    // list without a selected row gets its pick text and nothing else.
    auto const check = [&]<typename T>(List list, std::vector<T> const &records, char const *category) {
        if (selectedRow(list) < 0) {
            problems.push_back(pickProblem(list));
            return;
        }
        json::Value const custom = customValue(list, problems);
        chosen<T>(list, records, category, &custom, problems);
    };
    Parts const &parts = m_data.parts;
    switch (page) {
    // The engine has its own branch because engine() also checks capacity and compression, which
    // the shared check knows nothing of.
    case Page::Engine:
        if (selectedRow(List::Engine) < 0)
            problems.push_back(pickProblem(List::Engine));
        else
            engine(problems);
        break;
    case Page::AirSystem: check(List::Throttle, parts.throttles, "throttles"); break;
    case Page::MapSensor: check(List::MapSensor, parts.mapSensors, "mapSensors"); break;
    case Page::FuelSystem:
        // Checked apart from the injector, so a bad pressure and a missing injector are both
        // listed, the pressure first.
        if (!within(number("fuel.basePressure"), 100, 1000))
            problems.push_back("Base fuel pressure must be 100 to 1000 kPa.");
        check(List::Injector, parts.injectors, "injectors");
        break;
    case Page::Ignition: check(List::Coil, parts.coils, "coils"); break;
    case Page::Trigger: check(List::Trigger, parts.triggers, "triggers"); break;
    // Both sensors draw on the same records and category, and each is checked by itself, so the
    // page can report two problems.
    case Page::Sensors:
        check(List::CoolantSensor, parts.tempSensors, "tempSensors");
        check(List::AirSensor, parts.tempSensors, "tempSensors");
        break;
    case Page::Review: break;
    }
    return problems;
}

// Gathers the problems of the pages from Engine to Sensors and fills the selection only if there
// are none. Pass an empty vector: texts already in it also count and leave the result at its
// defaults.
Selection Wizard::selection(std::vector<std::string> &problems) const
{
    // Walks the enumerators as integers, so the pages must stay consecutive from Engine to
    // Sensors. A page placed between them is covered without a change here, provided pageProblems
    // handles it.
    for (int page = int(Page::Engine); page <= int(Page::Sensors); ++page) {
        auto const pageTexts = pageProblems(Page(page));
        problems.insert(problems.end(), pageTexts.begin(), pageTexts.end());
    }
    Selection result;
    if (!problems.empty())
        return result;
    // Resolves each part again, this time keeping it, since pageProblems returns only texts.
    auto const pick = [&]<typename T>(List list, std::vector<T> const &records, char const *category) {
        json::Value const custom = customValue(list, problems);
        return chosen<T>(list, records, category, &custom, problems);
    };
    // The order of the words must match the numbers of the choices: air.aspiration 1 gives
    // "turbo", fuel.regulator 2 gives "sensed".
    static char const *const aspirations[]{"na", "turbo", "supercharger"};
    static char const *const regulators[]{"mapReferenced", "returnless", "sensed"};
    Parts const &parts = m_data.parts;
    result.engine = engine(problems);
    result.aspiration = wordOf(choice("air.aspiration"), aspirations);
    result.throttle = pick(List::Throttle, parts.throttles, "throttles");
    result.mapSensor = pick(List::MapSensor, parts.mapSensors, "mapSensors");
    result.regulator = wordOf(choice("fuel.regulator"), regulators);
    result.basePressureKpa = number("fuel.basePressure");
    result.injector = pick(List::Injector, parts.injectors, "injectors");
    result.coil = pick(List::Coil, parts.coils, "coils");
    result.trigger = pick(List::Trigger, parts.triggers, "triggers");
    result.coolantSensor = pick(List::CoolantSensor, parts.tempSensors, "tempSensors");
    result.airSensor = pick(List::AirSensor, parts.tempSensors, "tempSensors");
    // The engine names its tables by the stem of their file, which keys them
    // in the data set.
    if (result.engine && !result.engine->tables.empty()) {
        auto const tables = m_data.tables.find(result.engine->tables);
        // This points into the wizard's data set rather than copying, so the selection must not be
        // used after that data is replaced or destroyed. Without a matching entry the field keeps
        // its default.
        if (tables != m_data.tables.end())
            result.engineTables = &tables->second;
    }
    return result;
}

} // namespace vl::primecal
