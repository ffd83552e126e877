#pragma once

// The wizard panel: its definition (91 nodes built once at start), the
// identifier scheme that ties nodes to wizard keys and part lists, and the
// text formats of its table and grid nodes.

#include "plugin/PanelBuilder.h"
#include "plugin/Plan.h"
#include "plugin/Wizard.h"

#include <string>
#include <vector>

namespace vl::primecal {

inline constexpr char PanelId[] = "org.velmora.primecal.wizard";
inline constexpr char PanelTitle[] = "Primecal wizard";

// "in_" and the key with "." replaced by "_"; inputKey reverses it.
std::string inputId(std::string const &key);
std::string inputKey(std::string const &id);

// "engines", "throttles", ... by list number; "" for any other number.
char const *listName(int list);
char const *listLayout(int list);

void buildWizardPanel(Wizard const &wizard, PanelBuilder &builder);

// True when no list of the wizard's data set holds a part; the first page
// then says once that only the Custom entries are there.
bool catalogIsEmpty(Wizard const &wizard);
char const *emptyCatalogText();

// The panel record over the builder's nodes; both must outlive its use.
vl_ui_panel panelRecord(PanelBuilder &builder, std::vector<vl_ui_node> const &nodes);

std::string changeRowsText(Plan const &plan);
std::string numbersText(std::vector<double> const &values, int perLine, int decimals);
std::string binsText(std::vector<double> const &first, std::vector<double> const &second);

} // namespace vl::primecal
