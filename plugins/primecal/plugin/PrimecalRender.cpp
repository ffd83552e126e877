// Keeps the open panel in line with the wizard and the tune cycle: the
// wanted property values are compared with those the host confirmed, and
// only the differences go out, one patch in flight at a time.

#include "plugin/KeyTitles.h"
#include "plugin/Primecal.h"
#include "plugin/WizardPanel.h"

#include <algorithm>
#include <cstring>

namespace vl::primecal {

namespace {

// Counted in bytes and tested for each text separately, so a text of exactly 4096 still fits.
constexpr std::size_t MaxText = 4096;

// Each key serves twice: the wizard looks its value up by it, and inputId turns it into the node
// id. A key must sit in the list that matches its kind, since each list is read through a
// different wizard getter.
constexpr char const *NumberKeys[] = {
    "engine.cc",  "engine.cr",        "engine.cylinders",  "throttle.bore", "throttle.etbP", "throttle.etbI",
    "throttle.etbD", "map.lowV",      "map.lowKpa",        "map.highV",     "map.highKpa",   "fuel.basePressure",
    "injector.flow", "injector.rated", "trigger.total",    "trigger.missing", "trigger.offset"};
constexpr char const *TextKeys[] = {"engine.firing", "injector.deadTime", "coil.dwell", "clt.points", "iat.points"};
constexpr char const *ChoiceKeys[] = {"air.aspiration", "fuel.regulator", "throttle.type", "coil.type"};

bool sameValue(PropertyData const &a, PropertyData const &b)
{
    if (a.index() != b.index())
        return false;
    if (auto const *number = std::get_if<double>(&a))
        return *number == std::get<double>(b);
    return a == b;
}

// The separator goes between entries and not after the last: "a" and "b" with ", " give "a, b". An
// empty list gives an empty text.
std::string joined(std::vector<std::string> const &texts, char const *separator)
{
    std::string text;
    for (std::size_t i = 0; i < texts.size(); ++i)
        text += (i ? separator : "") + texts[i];
    return text;
}

struct PreviewTexts
{
    std::string proposed, current, xBins, yBins;

    bool fits() const
    {
        return proposed.size() <= MaxText && current.size() <= MaxText && xBins.size() <= MaxText
               && yBins.size() <= MaxText;
    }
};

// The four texts of the grid; all empty when one of them is too long for
// the host.
PreviewTexts previewTexts(PreviewGrid const &grid, bool &fits)
{
    // A grid with a single row has no second axis to show, so its yBins stay empty.
    PreviewTexts texts{numbersText(grid.proposed, grid.columns, grid.digits),
                       numbersText(grid.current, grid.columns, grid.digits),
                       binsText(grid.xProposed, grid.xCurrent),
                       grid.rows > 1 ? binsText(grid.yProposed, grid.yCurrent) : std::string()};
    // The caller needs fits as well as the texts, because four empty texts alone would not tell a
    // grid that is too long from one that is empty.
    fits = texts.fits();
    return fits ? texts : PreviewTexts{};
}

// The entry borrows its memory: node and text must stay alive and unmoved until the host call that
// reads the entry has returned. Pass text when the value holds a string and null otherwise,
// because the last branch expects a bool and std::get throws on anything else.
vl_ui_patch patchEntry(PropertyValue const &value, std::string const &node, std::string const *text)
{
    vl_ui_patch entry{};
    entry.node = node.data();
    entry.node_len = sdk::clampedLength(node);
    entry.property.id = value.property;
    if (text) {
        entry.property.value_type = VL_VALUE_TEXT;
        char const *data = text->data();
        std::uint32_t const length = sdk::clampedLength(*text);
        // A text travels as its address at the start of the value bytes and its 32-bit length at
        // offset 8, not as characters. The copies go through memcpy because the value is a plain
        // byte array with no promise of alignment.
        std::memcpy(entry.property.value, &data, sizeof data);
        std::memcpy(entry.property.value + 8, &length, sizeof length);
    } else if (auto const *number = std::get_if<double>(&value.value)) {
        entry.property.value_type = VL_VALUE_NUMBER;
        std::memcpy(entry.property.value, number, sizeof *number);
    } else {
        entry.property.value_type = VL_VALUE_BOOL;
        entry.property.value[0] = std::get<bool>(value.value) ? 1 : 0;
    }
    return entry;
}

void addListProperties(std::vector<PropertyValue> &out, Wizard const &wizard)
{
    for (int i = 0; i < 8; ++i) {
        List const list = List(i);
        std::string const name = listName(i);
        std::string info = wizard.info(list);
        // The blank line is added only when there is info to separate, so an empty info yields
        // just the sentence itself.
        if (wizard.truncated(list))
            info += (info.empty() ? "" : "\n\n") + std::string("Some entries do not fit in the list.");
        out.push_back({"t_" + name, 23, wizard.rows(list)});
        out.push_back({"t_" + name, 2, double(wizard.selectedRow(list))});
        out.push_back({"i_" + name, 1, info});
        // The first six lists have a matching "p0custom" to "p5custom" node, which is true while
        // row 0 is selected. Lists 6 and 7 have none.
        if (i < 6)
            out.push_back({"p" + std::to_string(i) + "custom", 4, wizard.selectedRow(list) == 0});
    }
    out.push_back({"in_clt_points", 4, wizard.selectedRow(List::CoolantSensor) == 0});
    out.push_back({"in_iat_points", 4, wizard.selectedRow(List::AirSensor) == 0});
}

void addInputProperties(std::vector<PropertyValue> &out, Wizard const &wizard)
{
    for (char const *key : NumberKeys)
        out.push_back({inputId(key), 2, wizard.number(key)});
    for (char const *key : TextKeys)
        out.push_back({inputId(key), 2, wizard.text(key)});
    for (char const *key : ChoiceKeys)
        out.push_back({inputId(key), 2, double(wizard.choice(key))});
    // The three etb inputs follow the throttle choice: choice 1 turns their property 4 on, and any
    // other choice turns it off.
    bool const driveByWire = wizard.choice("throttle.type") == 1;
    for (char const *node : {"in_throttle_etbP", "in_throttle_etbI", "in_throttle_etbD"})
        out.push_back({node, 4, driveByWire});
}

} // namespace

// Builds the complete set from the current state on each call, whether or not anything changed;
// render() does the filtering. A property must therefore be listed in every state, with an empty
// or false value where it does not apply, or the panel would keep its old value.
std::vector<PropertyValue> Primecal::wantedProperties() const
{
    std::vector<PropertyValue> out;
    // Exactly the number of entries pushed: 13 up to the pages, 32 from the lists, 29 from the
    // inputs and 21 after them. Adding a key without raising it costs a reallocation, nothing
    // more.
    out.reserve(95);
    // page counts from 0, so page 7 reads "Step 8 of 8".
    out.push_back({"step", 1, "Step " + std::to_string(page + 1) + " of 8"});
    out.push_back({"problems", 1, problemsText});
    out.push_back({"problems", 4, !problemsText.empty()});
    out.push_back({"showOld", 2, wizard->showOld()});
    out.push_back({"showOld", 4, page != 7});
    for (int i = 0; i < 8; ++i)
        out.push_back({"p" + std::to_string(i), 4, i == page});
    addListProperties(out, *wizard);
    addInputProperties(out, *wizard);

    // Previews can outlast the step that made them, so the step is tested as well as the list.
    bool const shown = !plan.previews.empty() && step != TuneStep::Idle;
    int const count = int(plan.previews.size());
    // A new plan may hold fewer previews than the one the index was picked in, so the index is
    // limited to the last entry: index 5 with 3 previews becomes 2. The clamp runs only when shown
    // is true, because with no previews its upper bound would be -1, below the lower one.
    int const index = shown ? std::clamp(previewIndex, 0, count - 1) : -1;
    PreviewGrid const *grid = shown ? &plan.previews[std::size_t(index)] : nullptr;
    bool fits = false;
    PreviewTexts const texts = grid ? previewTexts(*grid, fits) : PreviewTexts{};
    std::vector<std::string> titles;
    for (PreviewGrid const &preview : plan.previews)
        titles.push_back(preview.title);
    out.push_back({"previewPick", 10, shown ? joined(titles, "\n") : std::string()});
    out.push_back({"previewPick", 2, double(index)});
    out.push_back({"previewForm", 4, shown});
    out.push_back({"preview", 4, shown && fits});
    out.push_back({"preview", 1, grid ? grid->title : std::string()});
    out.push_back({"preview", 9, grid ? grid->units : std::string()});
    // Without a grid the node gets 2.0; otherwise the grid's digits are limited to 0 to 8.
    out.push_back({"preview", 8, grid ? double(std::clamp(grid->digits, 0, 8)) : 2.0});
    out.push_back({"preview", 23, texts.proposed});
    out.push_back({"preview", 2, texts.current});
    out.push_back({"preview", 32, texts.xBins});
    out.push_back({"preview", 33, texts.yBins});

    out.push_back({"summary", 1, statusText});
    out.push_back({"changes", 23, changeRowsText(plan)});
    std::string unsupported;
    if (!plan.unsupported.empty() && step != TuneStep::Idle)
        unsupported = "Not set, " + mappingName + " has no setting for: " + joined(plan.unsupported, ", ") + ".";
    // Notes share the node with the unsupported settings and start on a new line only when there
    // is text before them.
    if (!plan.notes.empty() && step != TuneStep::Idle)
        unsupported += (unsupported.empty() ? "" : "\n") + joined(plan.notes, "\n");
    out.push_back({"unsupported", 1, unsupported});
    bool const busy = step == TuneStep::Reading || step == TuneStep::Applying;
    // The same three conditions that apply() tests before it starts, so the two should change
    // together.
    out.push_back({"apply", 3, step == TuneStep::Ready && plan.issues.empty() && !plan.cells.empty()});
    out.push_back({"undo", 3, step == TuneStep::Applied});
    out.push_back({"review", 3, !busy});
    // Page 0 gives 0.0 and page 7 gives 1.0. The cast comes before the division, which would
    // otherwise yield 0 for all pages but the last.
    out.push_back({"progress", 2, double(page) / 7.0});
    out.push_back({"back", 3, page >= 1 && !busy});
    out.push_back({"next", 4, page != 7});
    out.push_back({"next", 1, std::string(page == 6 ? "Review" : "Next")});
    return out;
}

// Can be called after any state change. It does nothing when no wanted value differs from
// sentProperties, and calls made while a patch is out collapse into one later pass.
void Primecal::render()
{
    if (!hasHandle(panelHandle) || stopping)
        return;
    // The request is only noted here; onPatchDone calls render() again, which then picks up the
    // newest state rather than the one at this moment.
    if (patchInFlight) {
        patchAgain = true;
        return;
    }
    patchAgain = false;
    std::vector<PropertyValue> changed;
    for (PropertyValue &value : wantedProperties()) {
        auto const sent = sentProperties.find(value.key());
        // A key that was never confirmed counts as changed, so with an empty sentProperties the
        // first pass sends everything.
        if (sent == sentProperties.end() || !sameValue(sent->second, value.value))
            changed.push_back(std::move(value));
    }
    if (changed.empty())
        return;
    // The values move into a member because they are needed twice: the entries point into their
    // strings, and onPatchDone records them as confirmed once the host agrees.
    pendingPatch = std::move(changed);
    std::vector<std::string> nodes;
    // The reserve is required, not a speed-up. Each entry points into the string at nodes.back(),
    // and a reallocation would move short strings, whose characters live inside the object, and
    // leave those pointers dangling.
    nodes.reserve(pendingPatch.size());
    std::vector<vl_ui_patch> entries;
    entries.reserve(pendingPatch.size());
    for (PropertyValue const &value : pendingPatch) {
        nodes.push_back(value.node);
        entries.push_back(patchEntry(value, nodes.back(), std::get_if<std::string>(&value.value)));
    }
    if (!ui.table.patch) {
        pendingPatch.clear();
        patchInFlight = false;
        return;
    }
    int const code = ui.table.patch(ui.table.context, panelHandle, entries.data(), std::uint32_t(entries.size()),
                                    uiRevision, 0, &patchDone);
    if (code == VL_OK) {
        patchInFlight = true;
        return;
    }
    // sentProperties is untouched by a refused call, so the retry finds the same differences
    // again, along with newer ones.
    pendingPatch.clear();
    scheduleRenderRetry();
}

// Yields a line such as "primecal patch request=7 NAME (3) revision=12: text". The revision
// appears only for an unsigned value, and the text only when it is 1 to 512 bytes long; it is
// copied by its length, so it needs no terminator.
std::string describeUiResult(vl_async_result const &result, std::string const &prefix)
{
    std::string text = prefix + " request=" + std::to_string(result.request) + " " + sdk::resultName(result.code)
                       + " (" + std::to_string(result.code) + ")";
    if (result.value_type == VL_VALUE_UINT) {
        std::uint64_t revision = 0;
        std::memcpy(&revision, result.value, sizeof revision);
        text += " revision=" + std::to_string(revision);
    }
    if (result.text && result.text_len >= 1 && result.text_len <= 512)
        text += ": " + std::string(result.text, result.text_len);
    return text;
}

void Primecal::onPatchDone(vl_async_result const *result)
{
    // Cleared before anything else, since the render() at the end would otherwise just set
    // patchAgain and return.
    patchInFlight = false;
    int const code = result ? result->code : VL_ERROR_ARGUMENT;
    // Copying and string building can throw. Catching here keeps an exception from passing through
    // the host's callback and lets the clean-up below run.
    try {
        if (code == VL_OK) {
            std::uint64_t revision = 0;
            std::memcpy(&revision, result->value, sizeof revision);
            // The revision only moves forward, and one beyond 32 bits is held at the largest
            // 32-bit value.
            if (result->value_type == VL_VALUE_UINT && revision > uiRevision)
                uiRevision = std::uint32_t(std::min<std::uint64_t>(revision, UINT32_MAX));
            // Values count as sent only now, after confirmation. After a failure the old entries
            // stay, so the next render() sends those values again.
            for (PropertyValue &value : pendingPatch)
                sentProperties[value.key()] = std::move(value.value);
        } else if (code != VL_ERROR_CONFLICT && result) {
            std::string const text = describeUiResult(*result, "primecal patch");
            context.log(3, std::string_view(text).substr(0, sdk::MaxTextLength));
        }
    } catch (...) {
    }
    pendingPatch.clear();
    if (stopping)
        return;
    // A limit waits for the scheduled retry instead of trying again at once. A conflict renders
    // immediately; other errors do so only if a call was held back by patchAgain, and else wait
    // for the next render().
    if (code == VL_ERROR_LIMIT)
        scheduleRenderRetry();
    else if (patchAgain || code == VL_ERROR_CONFLICT)
        render();
}

// Only failures are handled, and only by logging them; a successful definition changes no state
// here.
void Primecal::onDefineDone(vl_async_result const *result)
{
    if (!result || result->code == VL_OK)
        return;
    try {
        std::string const text = describeUiResult(*result, "primecal definition");
        context.log(3, std::string_view(text).substr(0, sdk::MaxTextLength));
    } catch (...) {
    }
}

} // namespace vl::primecal
