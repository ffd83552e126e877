#pragma once

// The model behind the eight-page base-calibration wizard: the data set it
// offers parts from, the visible rows and the choice of each of the eight
// part lists, and the values typed into the page forms. No user interface,
// no input or output: the panel reads it after every user action and turns
// picks and edits into select and the setters.
//
// Not thread-safe: the caller serialises all calls. Not copyable: a
// Selection points into the wizard's data set.

#include "catalog/DataFiles.h"
#include "catalog/Parts.h"
#include "json/JsonValue.h"
#include "plugin/Selection.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl::primecal {

enum class Page : int { Engine = 0, AirSystem, MapSensor, FuelSystem, Ignition, Trigger, Sensors, Review };

enum class List : int { Engine = 0, Throttle, MapSensor, Injector, Coil, Trigger, CoolantSensor, AirSensor };

class Wizard
{
public:
    explicit Wizard(DataSet data);
    Wizard(Wizard const &) = delete;
    Wizard &operator=(Wizard const &) = delete;
    Wizard(Wizard &&) = default;
    Wizard &operator=(Wizard &&) = default;

    DataSet const &data() const { return m_data; }

    // Choices: row 0 is the list's custom entry, rows 1.. its visible parts.
    void select(List list, int row);
    void setShowOld(bool show);
    void rebuild(List list);
    int partCount(List list) const;
    PartInfo const *part(List list, int index) const;
    int rowCount(List list) const;
    // -1 when nothing is selected or the selected part is not visible.
    int selectedRow(List list) const;

    // Form values; unknown keys read as 0, 0 and "".
    void setChoice(std::string const &key, int value);
    void setText(std::string const &key, std::string const &value);
    void setNumber(std::string const &key, double value);
    int choice(std::string const &key) const;
    std::string text(std::string const &key) const;
    double number(std::string const &key) const;

    // The list's table as texts: headings one per line, rows one per line
    // with TAB-separated cells, at most 4096 bytes.
    std::string headings(List list) const;
    // index -1: the custom row; otherwise an index into the part vector.
    std::vector<std::string> cells(List list, int index) const;
    std::string rows(List list) const;
    bool truncated(List list) const;
    std::string info(List list) const;

    // The custom part of a list as a parts.json entry; null, with one
    // problem, when one of its curve texts cannot be used.
    json::Value customEntry(List list, std::vector<std::string> &problems) const;

    // What keeps the user on a page; empty when the page is complete.
    std::vector<std::string> pageProblems(Page page) const;
    std::optional<Engine> engine(std::vector<std::string> &problems) const;
    template<typename T>
    std::optional<T> chosen(List list, std::vector<T> const &records, std::string const &category,
                            json::Value const *custom, std::vector<std::string> &problems) const;
    // The finished choices; empty, with the pages' problems appended, while
    // any page is incomplete.
    Selection selection(std::vector<std::string> &problems) const;

private:
    struct ListState
    {
        std::vector<int> visible;
        std::string selected;
    };

    ListState const &state(List list) const { return m_lists[std::size_t(list)]; }
    ListState &state(List list) { return m_lists[std::size_t(list)]; }
    std::string const &choiceText(List list) const { return state(list).selected; }
    // The custom entry when the list's custom row is selected, else null.
    json::Value customValue(List list, std::vector<std::string> &problems) const;
    // The list's lines after the custom line, as many as fit.
    std::vector<std::string> partLines(List list, std::size_t room) const;

    DataSet m_data;
    bool m_showOld = false;
    std::array<ListState, 8> m_lists;
    std::map<std::string, double> m_numbers;
    std::map<std::string, std::string> m_texts;
    std::map<std::string, int> m_choices;
};

char const *pageTitle(Page page);
List pageList(Page page);
char const *customName(List list);
char const *aspirationOptions();
char const *regulatorOptions();
char const *throttleTypeOptions();
char const *coilTypeOptions();

} // namespace vl::primecal
