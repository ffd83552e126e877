// The texts of the wizard's part lists: headings, cells, the list text with
// its 4096-byte limit, and the information about the selected row.

#include "plugin/Wizard.h"

#include "catalog/NumberText.h"
#include "plugin/ListText.h"
#include "plugin/PartLists.h"

#include <cassert>

namespace vl::primecal {

namespace {

// Covers the whole list text: the custom line, the part lines and the line breaks between them.
constexpr std::size_t MaxListBytes = 4096;

// Order and number of titles must match the partCells overload of the same list, eight each for
// engines. The custom row also takes its width from here.
std::vector<std::string> const &columnTitles(List list)
{
    static std::vector<std::string> const engine{"Name", "Make", "Engine", "Years", "Generation", "Capacity (cc)", "CR", "Block"};
    static std::vector<std::string> const throttle{"Name", "Type", "Bore (mm)", "Manufacturer"};
    static std::vector<std::string> const mapSensor{"Name", "Sub-type", "Range (kPa)", "Part #"};
    static std::vector<std::string> const injector{"Name", "Flow (cc/min)", "Rated at (kPa)", "Manufacturer", "Part #"};
    static std::vector<std::string> const coil{"Name", "Type", "Manufacturer", "Part #"};
    static std::vector<std::string> const trigger{"Name", "Pattern", "Offset (deg)"};
    static std::vector<std::string> const sensor{"Name", "Manufacturer", "Part #"};
    static std::vector<std::string> const other{"Name"};
    switch (list) {
    case List::Engine: return engine;
    case List::Throttle: return throttle;
    case List::MapSensor: return mapSensor;
    case List::Injector: return injector;
    case List::Coil: return coil;
    case List::Trigger: return trigger;
    case List::CoolantSensor:
    case List::AirSensor: return sensor;
    }
    return other;
}

std::string firstPartNumber(PartInfo const &info)
{
    return info.partNumbers.empty() ? std::string() : info.partNumbers.front();
}

// There is one overload per record type, and the generic lambda in Wizard::cells picks it at
// compile time. A list with a new record type does not build until it has one.
std::vector<std::string> partCells(Engine const &e)
{
    return {e.name, e.make, e.code, e.years, e.generation, fixedText(e.displacementCc, 0),
            fixedText(e.compressionRatio, 1), e.blockMaterial};
}

// Any type other than "dbw" reads as "Cable".
std::vector<std::string> partCells(Throttle const &t)
{
    return {t.name, t.type == "dbw" ? "Drive by wire" : "Cable", numberText(t.boreMm), t.manufacturer};
}

std::vector<std::string> partCells(MapSensor const &m)
{
    return {m.name, m.subType, numberText(m.lowKpa) + " to " + numberText(m.highKpa), firstPartNumber(m)};
}

std::vector<std::string> partCells(Injector const &i)
{
    return {i.name, numberText(i.flowCcMin), numberText(i.ratedPressureKpa), i.manufacturer, firstPartNumber(i)};
}

// "Distributor" is the fallback for any type that is neither "cop" nor "wasted".
std::vector<std::string> partCells(Coil const &c)
{
    char const *type = c.type == "cop" ? "Coil on plug" : c.type == "wasted" ? "Wasted spark" : "Distributor";
    return {c.name, type, c.manufacturer, firstPartNumber(c)};
}

// A toothed wheel with 60 teeth and 2 missing reads "60-2 toothed"; other patterns show their
// stored word unchanged.
std::vector<std::string> partCells(Trigger const &t)
{
    std::string const pattern = t.pattern == "toothed"
                                    ? std::to_string(t.totalTeeth) + "-" + std::to_string(t.missingTeeth) + " toothed"
                                    : t.pattern;
    return {t.name, pattern, numberText(t.offsetDeg)};
}

std::vector<std::string> partCells(TempSensor const &s) { return {s.name, s.manufacturer, firstPartNumber(s)}; }

// TABs and line breaks inside a cell would split the line or shift columns.
std::string cleanedCell(std::string cell)
{
    // Each character is replaced by one space, so the cell keeps its length.
    for (char &c : cell) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return cell;
}

// Separators go between entries only. An empty entry still gets its separator, which keeps the
// later ones in place.
std::string joinedWith(std::vector<std::string> const &texts, char const *separator)
{
    std::string text;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += texts[i];
    }
    return text;
}

} // namespace

std::string Wizard::headings(List list) const { return joinedWith(columnTitles(list), "\n"); }

std::vector<std::string> Wizard::cells(List list, int index) const
{
    // The custom row has a name and otherwise empty cells, as many as there are titles: "Custom
    // engine" plus seven blanks for engines.
    if (index < 0) {
        std::vector<std::string> custom(columnTitles(list).size());
        custom.front() = customName(list);
        return custom;
    }
    std::vector<std::string> result;
    if (!isListValue(list))
        return result;
    assert(index < partCount(list));
    withPartList(m_data.parts, list, [&](auto const &records) { result = partCells(records[std::size_t(index)]); });
    return result;
}

// Stops at the first line that does not fit instead of trying shorter ones after it. The lines are
// thus always the first visible parts, and row n of the text still means visible[n - 1], as select
// expects. With room for 100 bytes and lines of 40, two are kept, since a third would need 120.
std::vector<std::string> Wizard::partLines(List list, std::size_t room) const
{
    std::vector<std::string> lines;
    std::size_t used = 0;
    for (int const index : state(list).visible) {
        std::vector<std::string> rowCells = cells(list, index);
        for (auto &cell : rowCells)
            cell = cleanedCell(std::move(cell));
        // The leading line break is part of the line, so its byte is counted against the room.
        std::string line = "\n" + joinTabs(rowCells);
        if (used + line.size() > room)
            break;
        used += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string Wizard::rows(List list) const
{
    std::string text = joinTabs(cells(list, -1));
    // The sizes are unsigned, so without the comparison a custom line above the limit would wrap
    // around to a huge room.
    std::size_t const room = text.size() < MaxListBytes ? MaxListBytes - text.size() : 0;
    for (auto const &line : partLines(list, room))
        text += line;
    return text;
}

// Builds the lines again with the same room as rows and compares their number with the visible
// parts. Both functions must compute the room alike, or the answer no longer describes the text
// that rows returns.
bool Wizard::truncated(List list) const
{
    std::size_t const customLength = joinTabs(cells(list, -1)).size();
    std::size_t const room = customLength < MaxListBytes ? MaxListBytes - customLength : 0;
    return partLines(list, room).size() < state(list).visible.size();
}

std::string Wizard::info(List list) const
{
    int const row = selectedRow(list);
    // Also taken when the chosen part is hidden, because selectedRow finds no row for it.
    if (row < 0)
        return {};
    if (row == 0)
        return std::string(customName(list)) + "\n\nEnter its values below";
    // Row 0 was handled above, so row - 1 is a valid position in visible. The lookup does not
    // depend on the size limit: a part cut from the list text still has its information.
    PartInfo const &info = *part(list, state(list).visible[std::size_t(row - 1)]);
    std::string text = info.name + "\nSetup version " + info.version;
    if (!info.description.empty())
        text += "\n\n" + info.description;
    if (!info.partNumbers.empty())
        text += "\n\nPart numbers: " + joinedWith(info.partNumbers, ", ");
    return text;
}

} // namespace vl::primecal
