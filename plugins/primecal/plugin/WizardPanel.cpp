/*
 * Describes the wizard as a tree of panel nodes and formats the numbers and plan rows shown in it.
 * buildWizardPanel adds the root column, the eight pages p0 to p7, the problem notice and the
 * navigation; panelRecord then wraps a finished node array for the host. Nodes name their parent
 * by text id, so ids must be unique and agree between the functions. Form values are read from the
 * wizard once, while building. inputId and inputKey translate between wizard keys and the ids of
 * input nodes.
 */
#include "plugin/WizardPanel.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vl::primecal {

namespace {

// Every entry has an explicit number, so adding or moving one does not change the others. The same
// holds for the properties below.
enum NodeType : std::uint32_t {
    Column = 1, Row = 2, PageNode = 4, Label = 8, Button = 9, TextField = 10, NumberField = 11, CheckBox = 12,
    Select = 14, Progress = 17, Notice = 18, TableNode = 21, Form = 24, CompareGrid = 33
};

enum Property : std::uint32_t {
    Title = 1, Value = 2, Enabled = 3, Visible = 4, Minimum = 5, Maximum = 6, Decimals = 8, Units = 9,
    Options = 10, Tooltip = 11, MinWidth = 18, PreferredWidth = 19, Fill = 21, Data = 23, MinHeight = 27,
    Stretch = 30, ColumnLayout = 34
};

// Limits the text of changeRowsText; the part lists apply their own limit in Wizard::rows.
constexpr std::size_t MaxText = 4096;

// One number field of a form. The texts are borrowed pointers, string literals in this code, and
// are not freed or copied by the struct.
struct NumberSpec
{
    char const *key;
    char const *title;
    char const *units;
    double minimum;
    double maximum;
    int decimals;
};

void addNumberInput(PanelBuilder &b, Wizard const &w, std::string const &parent, NumberSpec const &spec)
{
    // Only the displayed value is clamped; the wizard keeps its own number. A stored 0 for
    // engine.cylinders would show as 1, the field's minimum, while Wizard::number still returns 0.
    double const value = std::min(std::max(w.number(spec.key), spec.minimum), spec.maximum);
    b.node(NumberField, inputId(spec.key), parent)
        .title(spec.title)
        .text(Units, spec.units)
        .number(Minimum, spec.minimum)
        .number(Maximum, spec.maximum)
        .number(Decimals, spec.decimals)
        .number(Value, value);
}

void addTextInput(PanelBuilder &b, Wizard const &w, std::string const &parent, char const *key, char const *title,
                  char const *hint)
{
    b.node(TextField, inputId(key), parent).title(title).text(Tooltip, hint).text(Value, w.text(key));
}

// The value is the position of a line in options, counted from 0, so it must follow the order in
// the option texts of Wizard.
void addChoiceInput(PanelBuilder &b, Wizard const &w, std::string const &parent, char const *key,
                    char const *title, char const *options)
{
    b.node(Select, inputId(key), parent).title(title).text(Options, options).number(Value, w.choice(key));
}

// A page of one list gives it 220 pixels at least; the temperature page
// holds two lists and their point fields, and keeps its navigation in a
// 1280x800 window with a log playback bar under it with 150 each.
constexpr double ListMinHeight = 220;
constexpr double PairedListMinHeight = 150;

// Puts the table and its information label side by side in a row, sharing the width 3 to 1. All
// three ids come from listName, which lets page 6 hold two lists without a clash: t_clt and i_clt
// beside t_iat and i_iat.
void addListSection(PanelBuilder &b, Wizard const &w, std::string const &page, List list,
                    double minHeight = ListMinHeight)
{
    std::string const name = listName(int(list));
    b.node(Row, name + "Row", page).boolean(Fill, true);
    // The value -1 means no row, as in Wizard::selectedRow. Headings, data and layout describe the
    // same columns and must agree in number.
    b.node(TableNode, "t_" + name, name + "Row")
        .text(Options, w.headings(list))
        .text(Data, w.rows(list))
        .text(ColumnLayout, listLayout(int(list)))
        .number(Value, -1)
        .boolean(Fill, true)
        .number(Stretch, 3)
        .number(MinHeight, minHeight);
    b.node(Label, "i_" + name, name + "Row").title("").number(PreferredWidth, 300).number(Stretch, 1);
}

void addPage(PanelBuilder &b, int page, char const *title)
{
    b.node(PageNode, "p" + std::to_string(page), "root").title(title).boolean(Fill, true);
    // Page 0 is the one shown at the start. The call acts on the node added last, so no other node
    // may be added between the page and this line.
    if (page != 0)
        b.hidden();
}

// Capacity and compression ratio are in the form that starts visible, because Wizard::select fills
// them from a chosen engine and the user may then adjust them. Cylinders and firing order are in
// p0custom, which starts hidden.
void addEnginePage(PanelBuilder &b, Wizard const &w)
{
    addPage(b, 0, "Engine");
    // Visibility is decided here from the part counts at build time.
    b.node(Label, "catalogNote", "p0").title(emptyCatalogText()).boolean(Visible, catalogIsEmpty(w));
    addListSection(b, w, "p0", List::Engine);
    b.node(Form, "p0form", "p0");
    addNumberInput(b, w, "p0form", {"engine.cc", "Engine capacity", "cc", 0, 20000, 0});
    addNumberInput(b, w, "p0form", {"engine.cr", "Compression ratio", ": 1", 0, 25, 1});
    b.node(Form, "p0custom", "p0").hidden();
    addNumberInput(b, w, "p0custom", {"engine.cylinders", "Cylinders", "", 1, 16, 0});
    addTextInput(b, w, "p0custom", "engine.firing", "Firing order",
                 "Cylinder numbers separated by '-', e.g. 1-3-4-2");
}

// Aspiration stands outside p1custom because it applies whichever throttle is chosen; the custom
// fields describe the throttle itself.
void addAirPage(PanelBuilder &b, Wizard const &w)
{
    addPage(b, 1, "Air system");
    b.node(Form, "p1form", "p1");
    addChoiceInput(b, w, "p1form", "air.aspiration", "Aspiration", aspirationOptions());
    b.node(Label, "p1heading", "p1").title("Throttle body");
    addListSection(b, w, "p1", List::Throttle);
    b.node(Form, "p1custom", "p1").hidden();
    addChoiceInput(b, w, "p1custom", "throttle.type", "Throttle type", throttleTypeOptions());
    addNumberInput(b, w, "p1custom", {"throttle.bore", "Bore", "mm", 0, 200, 0});
    addNumberInput(b, w, "p1custom", {"throttle.etbP", "Drive by wire PID P", "", -10000, 10000, 4});
    addNumberInput(b, w, "p1custom", {"throttle.etbI", "Drive by wire PID I", "", -10000, 10000, 4});
    addNumberInput(b, w, "p1custom", {"throttle.etbD", "Drive by wire PID D", "", -10000, 10000, 4});
}

void addMapPage(PanelBuilder &b, Wizard const &w)
{
    addPage(b, 2, "MAP sensor");
    addListSection(b, w, "p2", List::MapSensor);
    b.node(Form, "p2custom", "p2").hidden();
    addNumberInput(b, w, "p2custom", {"map.lowV", "Low point voltage", "V", 0, 5, 2});
    addNumberInput(b, w, "p2custom", {"map.lowKpa", "Low point pressure", "kPa", 0, 1000, 1});
    addNumberInput(b, w, "p2custom", {"map.highV", "High point voltage", "V", 0, 5, 2});
    addNumberInput(b, w, "p2custom", {"map.highKpa", "High point pressure", "kPa", 0, 1000, 1});
}

// The regulator and base pressure belong to the fuel system and not to an injector, so they stay
// outside the custom form. Base pressure and the injector's rated pressure are separate keys,
// though both default to 300.
void addFuelPage(PanelBuilder &b, Wizard const &w)
{
    addPage(b, 3, "Fuel system");
    b.node(Form, "p3form", "p3");
    addChoiceInput(b, w, "p3form", "fuel.regulator", "Fuel pressure regulator", regulatorOptions());
    addNumberInput(b, w, "p3form", {"fuel.basePressure", "Base fuel pressure", "kPa", 0, 1000, 0});
    b.node(Label, "p3heading", "p3").title("Injectors");
    addListSection(b, w, "p3", List::Injector);
    b.node(Form, "p3custom", "p3").hidden();
    addNumberInput(b, w, "p3custom", {"injector.flow", "Flow", "cc/min", 0, 5000, 0});
    addNumberInput(b, w, "p3custom", {"injector.rated", "Flow rated at", "kPa", 0, 1000, 0});
    addTextInput(b, w, "p3custom", "injector.deadTime", "Dead time (V:ms)",
                 "Battery voltage:dead time pairs, e.g. 8:1.6, 12:0.9, 16:0.6");
}

// The dwell curve is one text field and is passed on as typed; nothing is parsed while the panel
// is built.
void addIgnitionPage(PanelBuilder &b, Wizard const &w)
{
    addPage(b, 4, "Ignition");
    addListSection(b, w, "p4", List::Coil);
    b.node(Form, "p4custom", "p4").hidden();
    addChoiceInput(b, w, "p4custom", "coil.type", "Coil type", coilTypeOptions());
    addTextInput(b, w, "p4custom", "coil.dwell", "Dwell (V:ms)",
                 "Battery voltage:dwell pairs, e.g. 8:5, 12:3.5, 16:2.5");
}

// The ranges are fixed for each field and do not follow one another's value: 2 to 300 for the
// total, 0 to 299 for the missing teeth.
void addTriggerPage(PanelBuilder &b, Wizard const &w)
{
    addPage(b, 5, "Trigger");
    addListSection(b, w, "p5", List::Trigger);
    b.node(Form, "p5custom", "p5").hidden();
    addNumberInput(b, w, "p5custom", {"trigger.total", "Total teeth", "", 2, 300, 0});
    addNumberInput(b, w, "p5custom", {"trigger.missing", "Missing teeth", "", 0, 299, 0});
    addNumberInput(b, w, "p5custom", {"trigger.offset", "Trigger offset", "deg", -720, 720, 1});
}

// The point fields hang directly on the page and not in a hidden custom form, so they are visible
// along with both lists.
void addSensorPage(PanelBuilder &b, Wizard const &w)
{
    addPage(b, 6, "Temperature sensors");
    b.node(Label, "p6clt", "p6").title("Coolant temperature sensor");
    addListSection(b, w, "p6", List::CoolantSensor, PairedListMinHeight);
    addTextInput(b, w, "p6", "clt.points", "Coolant sensor points (deg C:ohm)",
                 "Three temperature:resistance pairs, e.g. -20:28680, 20:3520, 80:332");
    b.node(Label, "p6iat", "p6").title("Air temperature sensor");
    addListSection(b, w, "p6", List::AirSensor, PairedListMinHeight);
    addTextInput(b, w, "p6", "iat.points", "Air sensor points (deg C:ohm)", "Three temperature:resistance pairs");
}

// Needs no wizard, since its nodes start empty: no summary, no preview choice, no changes. Undo
// starts disabled and the preview hidden.
void addReviewPage(PanelBuilder &b)
{
    addPage(b, 7, "Review changes");
    b.node(Label, "summary", "p7").title("");
    b.node(Row, "p7actions", "p7");
    b.node(Button, "apply", "p7actions").title("Apply primecal").boolean(Fill, false);
    b.node(Button, "undo", "p7actions").title("Undo primecal").boolean(Enabled, false).boolean(Fill, false);
    b.node(Label, "p7spacer", "p7actions").title("");
    b.node(Button, "review", "p7actions").title("Read the tune again").boolean(Fill, false);
    b.node(Form, "previewForm", "p7").hidden();
    b.node(Select, "previewPick", "previewForm").title("Preview").text(Options, "").number(Value, -1);
    b.node(CompareGrid, "preview", "p7").text(Options, "Current\nPrimecal").hidden();
    // The five titles give the order in which changeRowsText writes its cells, and the layout has
    // one line for each. A column added in one place must be added in all three.
    b.node(TableNode, "changes", "p7")
        .text(Options, "Setting\nField\nCurrent\nPrimecal\nCells")
        .text(ColumnLayout, "2\n2\n1.4:right\n2:right\n0.6:right")
        .text(Data, "")
        .number(Value, -1)
        .boolean(Fill, true)
        .number(MinHeight, 440);
    b.node(Label, "unsupported", "p7").title("");
}

// These nodes are children of root and not of a page, so they remain when pages are switched. Back
// starts disabled because page 0 is shown first.
void addNavigation(PanelBuilder &b)
{
    b.node(Progress, "progress", "root").number(Value, 0);
    b.node(Row, "nav", "root");
    b.node(CheckBox, "showOld", "nav").title("Show old versions").boolean(Fill, false);
    b.node(Label, "step", "nav").title("");
    b.node(Button, "back", "nav").title("Back").boolean(Enabled, false).boolean(Fill, false).number(MinWidth, 96);
    b.node(Button, "next", "nav").title("Next").boolean(Fill, false).number(MinWidth, 96);
}

// Writes a number without trailing zeros and independent of the locale: 2.500 becomes "2.5" and
// 3.000 becomes "3". A failed conversion gives an empty text.
std::string fixed(double value, int decimals)
{
    // Large enough for any finite double: up to 309 digits before the point, a sign, the point and
    // the 8 decimals numbersText allows make 319 characters.
    char buffer[400];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // Zeros are cut only behind a decimal point; without this test 100 with no decimals would
    // become "1".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A small negative value can round to zero and keep its sign: -0.0001 with 3 decimals gives
    // "-0.000", which is trimmed to "-0".
    return text == "-0" ? "0" : text;
}

} // namespace

// Counts all parts, including old ones that are currently hidden, so the note does not appear
// merely because a list shows no part.
bool catalogIsEmpty(Wizard const &wizard)
{
    for (int list = 0; list < 8; ++list) {
        if (wizard.partCount(List(list)) > 0)
            return false;
    }
    return true;
}

char const *emptyCatalogText()
{
    return "The parts catalogue is empty, so every page offers only its Custom entry: enter the engine and "
           "each part's values in the form below its list.";
}

// Dots become underscores: "engine.cc" gives "in_engine_cc".
std::string inputId(std::string const &key)
{
    std::string id = "in_" + key;
    std::replace(id.begin(), id.end(), '.', '_');
    return id;
}

// Reverses inputId for keys with exactly one dot and no underscore, the form all keys here have:
// "in_engine_cc" gives "engine.cc". It drops the first three characters without comparing them, so
// callers must pass only input ids. An id of three characters or fewer gives an empty key.
std::string inputKey(std::string const &id)
{
    std::string key = id.size() > 3 ? id.substr(3) : std::string();
    if (auto const at = key.find('_'); at != std::string::npos)
        key[at] = '.';
    return key;
}

// The names follow the order of the List values and become part of node ids, so changing one also
// changes the ids built from it. A number outside 0 to 7 gives an empty text.
char const *listName(int list)
{
    static constexpr std::array<char const *, 8> names = {"engines",  "throttles", "mapSensors", "injectors",
                                                          "coils",    "triggers",  "clt",        "iat"};
    return list >= 0 && list < 8 ? names[std::size_t(list)] : "";
}

// One line per column, in the order of the list's headings: engines have eight of each. Number
// columns such as capacity and flow carry ":right".
char const *listLayout(int list)
{
    switch (list) {
    case 0: return "2.2\n1\n0.8\n1.2\n1\n1:right\n0.6:right\n1";
    case 1: return "2.4\n1.2\n0.8:right\n1.4";
    case 2: return "2.4\n1.6\n1:right\n1.2";
    case 3: return "2.4\n1:right\n1:right\n1.2\n1.2";
    case 4: return "2.4\n1.2\n1.2\n1.2";
    case 5: return "2.4\n1.6\n0.8:right";
    case 6:
    case 7: return "2.4\n1.4\n1.4";
    default: return "";
    }
}

// The order of the calls matters: root must exist before the nodes that name it as parent, and its
// children appear in the order they are added.
void buildWizardPanel(Wizard const &wizard, PanelBuilder &builder)
{
    builder.node(Column, "root", "");
    addEnginePage(builder, wizard);
    addAirPage(builder, wizard);
    addMapPage(builder, wizard);
    addFuelPage(builder, wizard);
    addIgnitionPage(builder, wizard);
    addTriggerPage(builder, wizard);
    addSensorPage(builder, wizard);
    addReviewPage(builder);
    // Just above Next, where the user is when a page is refused.
    builder.node(Notice, "problems", "root").title("").hidden();
    addNavigation(builder);
}

// The record points at data it does not own: the texts kept by the builder and the array inside
// nodes. Both must outlive the record, and nodes must not grow or shrink meanwhile, as that could
// move the array or make the count wrong. Fields not set below are zero from the initialisation.
vl_ui_panel panelRecord(PanelBuilder &builder, std::vector<vl_ui_node> const &nodes)
{
    vl_ui_panel panel{};
    panel.struct_size = sizeof panel;
    panel.flags = 6;
    TextRef const id = builder.keep(PanelId);
    TextRef const title = builder.keep(PanelTitle);
    panel.id = id.data;
    panel.id_len = id.length;
    panel.title = title.data;
    panel.title_len = title.length;
    panel.menu = title.data;
    panel.menu_len = title.length;
    panel.placements = 3;
    panel.schema = 1;
    panel.width = 1180;
    panel.height = 760;
    panel.min_width = 360;
    panel.min_height = 240;
    panel.nodes = nodes.data();
    panel.node_count = std::uint32_t(nodes.size());
    return panel;
}

// Writes one line per plan row with changed cells, in the plan's order. At the first line that
// would pass the limit it stops, so the text never ends in half a row.
std::string changeRowsText(Plan const &plan)
{
    std::string text;
    for (PlanRow const &row : plan.summary) {
        if (row.changedCells == 0)
            continue;
        std::string const line = row.title + '\t' + row.field + '\t' + row.before + '\t' + row.after + '\t'
                                 + std::to_string(row.changedCells);
        // The extra 1 is the line break before the row. It is counted for the first row too,
        // although that one has none.
        if (text.size() + line.size() + 1 > MaxText)
            break;
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

// Joins the values with TABs and breaks the line after every perLine values: six values with
// perLine 3 give two lines of three. With perLine 0 or less they stay on one line.
std::string numbersText(std::vector<double> const &values, int perLine, int decimals)
{
    // Besides excluding negative counts, the upper bound keeps every number within the buffer of
    // fixed.
    decimals = std::clamp(decimals, 0, 8);
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += perLine > 0 && i % std::size_t(perLine) == 0 ? '\n' : '\t';
        text += fixed(values[i], decimals);
    }
    return text;
}

// The second axis gets a line of its own only when its text differs. The comparison is made after
// rounding to 3 decimals, so 1.0001 and 1.0002 both read "1" and count as equal. An empty first
// axis gives an empty text, whatever the second holds.
std::string binsText(std::vector<double> const &first, std::vector<double> const &second)
{
    if (first.empty())
        return {};
    std::string text = numbersText(first, 0, 3);
    std::string const other = numbersText(second, 0, 3);
    if (other != text)
        text += "\n" + other;
    return text;
}

} // namespace vl::primecal
