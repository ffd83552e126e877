/*
 * Holds the wizard's state: the parts each list shows, the chosen one, and the values typed into
 * the forms. The constructor takes the data set, seeds the three value maps with defaults and
 * builds the visible rows. A choice is stored as a part id, not as a row, so rows can be
 * recomputed without losing it. select turns a row into an id and selectedRow turns the id back
 * into a row; both go through the visible indices that rebuild writes.
 */
#include "plugin/Wizard.h"

#include "plugin/PartLists.h"

#include <cassert>

namespace vl::primecal {

namespace {

// Built once, on the first call. Each wizard copies the map, so edits in one wizard leave the
// defaults alone.
std::map<std::string, double> const &defaultNumbers()
{
    static std::map<std::string, double> const numbers{
        {"engine.cc", 0},         {"engine.cr", 0},         {"engine.cylinders", 4},    {"throttle.bore", 0},
        {"throttle.etbP", 0},     {"throttle.etbI", 0},     {"throttle.etbD", 0},       {"map.lowV", 0.5},
        {"map.lowKpa", 0},        {"map.highV", 4.5},       {"map.highKpa", 0},         {"fuel.basePressure", 300},
        {"injector.flow", 0},     {"injector.rated", 300},  {"trigger.total", 60},      {"trigger.missing", 2},
        {"trigger.offset", 0},
    };
    return numbers;
}

std::map<std::string, std::string> const &defaultTexts()
{
    static std::map<std::string, std::string> const texts{
        {"engine.firing", "1-3-4-2"}, {"injector.deadTime", ""}, {"coil.dwell", ""},
        {"clt.points", ""},           {"iat.points", ""},
    };
    return texts;
}

std::map<std::string, int> const &defaultChoices()
{
    static std::map<std::string, int> const choices{
        {"air.aspiration", 0}, {"fuel.regulator", 0}, {"throttle.type", 1}, {"coil.type", 0}};
    return choices;
}

// Uses find because operator[] would insert the missing key and cannot be called on a const map.
template<typename Map>
typename Map::mapped_type valueOr(Map const &map, std::string const &key, typename Map::mapped_type fallback)
{
    auto const found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

} // namespace

// The rows can be built only once m_data holds the parts. The selections start out empty, so
// selectedRow gives -1 until the first select.
Wizard::Wizard(DataSet data)
    : m_data(std::move(data)), m_numbers(defaultNumbers()), m_texts(defaultTexts()), m_choices(defaultChoices())
{
    for (int list = 0; list < 8; ++list)
        rebuild(List(list));
}

// A row outside the list, such as -1, clears the choice. The list itself is used as an array index
// unchecked, so it must be a real List value.
void Wizard::select(List list, int row)
{
    ListState &listState = state(list);
    if (row < 0 || row >= rowCount(list)) {
        listState.selected.clear();
        return;
    }
    if (row == 0) {
        listState.selected = "custom";
        return;
    }
    // Row 0 is the custom entry, so part rows are shifted by one: with visible {0, 2, 5}, row 2
    // reads visible[1] and picks part 2.
    int const index = listState.visible[std::size_t(row - 1)];
    listState.selected = part(list, index)->id;
    // Picking an engine replaces what was typed under these four keys, and picking it again does
    // so once more. The custom row returns earlier and leaves them alone, so the last engine's
    // values stay as a starting point.
    if (list == List::Engine) {
        Engine const &chosenEngine = m_data.parts.engines[std::size_t(index)];
        m_numbers["engine.cc"] = chosenEngine.displacementCc;
        m_numbers["engine.cr"] = chosenEngine.compressionRatio;
        m_numbers["engine.cylinders"] = double(chosenEngine.cylinders);
        m_texts["engine.firing"] = chosenEngine.firingOrder;
    }
}

void Wizard::setShowOld(bool show)
{
    m_showOld = show;
    for (int list = 0; list < 8; ++list)
        rebuild(List(list));
}

// Visible indices keep the data set's order. The chosen part stays listed even when it is old and
// old parts are hidden. select does not rebuild, so such a part remains listed until the next
// rebuild after another choice.
void Wizard::rebuild(List list)
{
    ListState &listState = state(list);
    listState.visible.clear();
    int const count = partCount(list);
    for (int i = 0; i < count; ++i) {
        PartInfo const *info = part(list, i);
        if (m_showOld || !info->old || info->id == listState.selected)
            listState.visible.push_back(i);
    }
}

int Wizard::partCount(List list) const
{
    int count = 0;
    if (!isListValue(list))
        return 0;
    withPartList(m_data.parts, list, [&](auto const &records) { count = int(records.size()); });
    return count;
}

// Takes an index into the part vector, not a row. The assert is gone in release builds, so callers
// must keep the range. The pointer refers to a record inside m_data and does not outlive it.
PartInfo const *Wizard::part(List list, int index) const
{
    assert(index >= 0 && index < partCount(list));
    PartInfo const *info = nullptr;
    withPartList(m_data.parts, list, [&](auto const &records) { info = &records[std::size_t(index)]; });
    return info;
}

int Wizard::rowCount(List list) const { return int(state(list).visible.size()) + 1; }

int Wizard::selectedRow(List list) const
{
    ListState const &listState = state(list);
    if (listState.selected.empty())
        return -1;
    if (listState.selected == "custom")
        return 0;
    for (std::size_t i = 0; i < listState.visible.size(); ++i) {
        if (part(list, listState.visible[i])->id == listState.selected)
            return int(i) + 1;
    }
    return -1;
}

void Wizard::setChoice(std::string const &key, int value) { m_choices[key] = value; }
void Wizard::setText(std::string const &key, std::string const &value) { m_texts[key] = value; }
void Wizard::setNumber(std::string const &key, double value) { m_numbers[key] = value; }
int Wizard::choice(std::string const &key) const { return valueOr(m_choices, key, 0); }
std::string Wizard::text(std::string const &key) const { return valueOr(m_texts, key, std::string()); }
double Wizard::number(std::string const &key) const { return valueOr(m_numbers, key, 0.0); }

char const *pageTitle(Page page)
{
    switch (page) {
    case Page::Engine: return "Engine";
    case Page::AirSystem: return "Air system";
    case Page::MapSensor: return "MAP sensor";
    case Page::FuelSystem: return "Fuel system";
    case Page::Ignition: return "Ignition";
    case Page::Trigger: return "Trigger";
    case Page::Sensors: return "Coolant and air temperature sensors";
    case Page::Review: return "Review changes";
    }
    return "";
}

// Pages 0 to 6 have the same numbers as their lists, so FuelSystem (3) gives Injector (3).
// AirSensor is not returned for any page, so code that needs the second list of the Sensors page
// must name it.
List pageList(Page page)
{
    int const value = int(page);
    if (value < 1 || value > 7)
        return List::Engine;
    return value == 7 ? List::CoolantSensor : List(value);
}

char const *customName(List list)
{
    switch (list) {
    case List::Engine: return "Custom engine";
    case List::Throttle: return "Custom throttle";
    case List::MapSensor: return "Custom MAP sensor";
    case List::Injector: return "Custom injector";
    case List::Coil: return "Custom coil";
    case List::Trigger: return "Custom trigger wheel";
    case List::CoolantSensor: return "Custom coolant sensor";
    case List::AirSensor: return "Custom air temperature sensor";
    }
    return "Custom";
}

// One option per line, and the line's position is the number kept under the choice key. Reordering
// the lines changes the meaning of stored values: the default 1 for throttle.type is "Drive by
// wire".
char const *aspirationOptions() { return "Naturally aspirated\nTurbocharger\nSupercharger"; }
char const *regulatorOptions()
{
    return "MAP referenced regulator\nReturnless (atmosphere referenced)\nRail pressure sensor";
}
char const *throttleTypeOptions() { return "Cable\nDrive by wire"; }
char const *coilTypeOptions() { return "Coil on plug\nWasted spark\nDistributor"; }

} // namespace vl::primecal
