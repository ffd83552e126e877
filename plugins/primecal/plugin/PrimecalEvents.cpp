// What the user does with the wizard panel: page moves, inputs, list
// selections, and the start of a review.

#include "catalog/Utf8Text.h"
#include "plugin/KeyTitles.h"
#include "plugin/Primecal.h"
#include "plugin/WizardPanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace vl::primecal {

namespace {

constexpr std::size_t MaxLabel = 128;

// The keys onValue accepts with a number value; a number for another key is ignored. A new numeric
// input has to be added here to reach the wizard.
std::set<std::string> const &numberKeys()
{
    static std::set<std::string> const keys = {
        "engine.cc",     "engine.cr",     "engine.cylinders", "throttle.bore",  "throttle.etbP",
        "throttle.etbI", "throttle.etbD", "map.lowV",         "map.lowKpa",     "map.highV",
        "map.highKpa",   "fuel.basePressure", "injector.flow", "injector.rated", "trigger.total",
        "trigger.missing", "trigger.offset"};
    return keys;
}

// The counterpart for text values. No key is in both sets, so each input accepts one value type.
std::set<std::string> const &textKeys()
{
    static std::set<std::string> const keys = {"engine.firing", "injector.deadTime", "coil.dwell", "clt.points",
                                               "iat.points"};
    return keys;
}

double numberOf(vl_ui_event const &event)
{
    // The payload is raw bytes, so it is copied out rather than read through a cast pointer, which
    // could break alignment and aliasing rules.
    double value = 0;
    std::memcpy(&value, event.value, sizeof value);
    return value;
}

std::string textOf(vl_ui_event const &event)
{
    // A text payload holds a pointer in its first 8 bytes and a 32-bit length at offset 8.
    char const *data = nullptr;
    std::memcpy(&data, event.value, sizeof data);
    std::uint32_t length = 0;
    std::memcpy(&length, event.value + 8, sizeof length);
    return sdk::textOf(data, length);
}

int indexOf(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamped before the cast, because converting an out-of-range double to int is undefined. 2.9
    // gives 2, 3e9 gives 2147483647, and negative values pass through as negative indexes.
    return int(std::fmax(std::fmin(std::trunc(value), 2147483647.0), -2147483648.0));
}

std::string joinedLines(std::vector<std::string> const &lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// Reverses joinedLines: "a\nb" gives "a" and "b". An empty text gives one empty line, not an empty
// list.
std::vector<std::string> linesOf(std::string const &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further newline, find returns npos and min turns it into the text's size;
        // start then becomes size + 1, which ends the loop.
        std::size_t const end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string labelFor(Selection const &selection)
{
    std::string label = "Primecal: " + (selection.engine ? selection.engine->name : std::string("custom"));
    // Tabs and line breaks in an engine name become spaces, so the label stays on one line.
    std::replace_if(label.begin(), label.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    // Cut on a character boundary: the host refuses a label that is not UTF-8.
    return std::string(cutUtf8(label, MaxLabel));
}

} // namespace

int Primecal::onUiEvent(vl_ui_event const *event)
{
    if (!event || stopping)
        return 0;
    // Within one panel the revision only rises, so an event carrying an older one cannot lower it.
    // onOpened assigns it outright instead.
    uiRevision = std::max(uiRevision, event->revision);
    std::string const node = sdk::textOf(event->node, event->node_len);
    switch (event->type) {
    case VL_UI_CLICKED: onClicked(node); break;
    case 3: onValue(node, *event); break;
    case 4: onOpened(*event); break;
    case 5:
        // A patch sent to the forgotten panel must not count as in flight for the next one. The
        // page and the wizard's inputs are not reset here.
        patchInFlight = false;
        panelHandle = vl_handle{};
        discardProposal();
        break;
    case VL_UI_SELECTED: onSelected(node, *event); break;
    default: break;
    }
    return 0;
}

void Primecal::onClicked(std::string const &node)
{
    // While a review is being read or applied, "back" is ignored, so the page and plan stay put
    // under the running step.
    bool const busy = step == TuneStep::Reading || step == TuneStep::Applying;
    if (node == "next" && page != 7) {
        problemsText.clear();
        // The page advances only when its check finds nothing. Going from 6 to 7 also starts the
        // review, without a separate click.
        std::vector<std::string> const problems = wizard->pageProblems(Page(page));
        if (problems.empty()) {
            ++page;
            if (page == 7)
                review();
        } else {
            problemsText = joinedLines(problems);
        }
    } else if (node == "back" && page > 0 && !busy) {
        // Leaving the last page drops the proposal and the plan, so coming back builds them anew
        // from the inputs. After Applied, both the step and the plan are kept.
        if (page == 7 && step != TuneStep::Applied) {
            discardProposal();
            step = TuneStep::Idle;
            plan = Plan{};
        }
        problemsText.clear();
        --page;
    } else if (node == "apply") {
        apply();
    } else if (node == "undo") {
        undo();
    } else if (node == "review") {
        review();
    }
    render();
}

void Primecal::onValue(std::string const &node, vl_ui_event const &event)
{
    if (node == "showOld" && event.value_type == VL_VALUE_BOOL) {
        wizard->setShowOld(event.value[0] != 0);
    } else if (node.size() >= 3 && node.compare(0, 3, "in_") == 0) {
        std::string const key = inputKey(node);
        std::string const cacheKey = node + "#2";
        // Value type and key set must both match; otherwise neither the wizard nor the cache
        // changes.
        if (event.value_type == VL_VALUE_NUMBER && numberKeys().count(key)) {
            wizard->setNumber(key, numberOf(event));
            // Notes the value the panel already shows, under the key PropertyValue::key() would
            // build for property 2.
            sentProperties[cacheKey] = numberOf(event);
        } else if (event.value_type == VL_VALUE_TEXT && textKeys().count(key)) {
            std::string const text = textOf(event);
            wizard->setText(key, text);
            sentProperties[cacheKey] = text;
        }
        dropMendedProblems();
    }
    render();
}

// After a change of an input, the page's problems shown since the last
// "next" keep only the lines that still hold: a mended field's line goes,
// and none is added before the next "next".
void Primecal::dropMendedProblems()
{
    // The load-failure text set by onOpened is not a page problem, so filtering it against
    // pageProblems would erase it. Page 7 has no "next" check to compare with.
    if (problemsText.empty() || page >= 7 || !dataProblems.empty())
        return;
    std::vector<std::string> const now = wizard->pageProblems(Page(page));
    std::vector<std::string> kept;
    // With "a" and "b" shown and "b" and "c" holding now, only "b" remains.
    for (std::string const &line : linesOf(problemsText)) {
        if (std::find(now.begin(), now.end(), line) != now.end())
            kept.push_back(line);
    }
    problemsText = joinedLines(kept);
}

void Primecal::onOpened(vl_ui_event const &event)
{
    panelHandle = event.handle;
    uiRevision = event.revision;
    // A newly opened panel has received nothing yet, so values remembered from an earlier one must
    // not count as sent.
    sentProperties.clear();
    problemsText = dataProblems.empty() ? "" : "The primecal data in this plugin did not load. Reinstall the plugin.";
    requestProject();
    render();
}

void Primecal::onSelected(std::string const &node, vl_ui_event const &event)
{
    int const index = indexOf(numberOf(event));
    if (node.compare(0, 2, "t_") == 0) {
        // A node matching none of the eight list names selects nothing.
        for (int list = 0; list < 8; ++list) {
            if (node == "t_" + std::string(listName(list)))
                wizard->select(List(list), index);
        }
        problemsText.clear();
    } else if (node == "previewPick") {
        previewIndex = index;
    } else if (node.compare(0, 3, "in_") == 0) {
        wizard->setChoice(inputKey(node), index);
        dropMendedProblems();
    }
    // Keyed as in onValue, for example "previewPick#2", and stored as a double because
    // PropertyData has no integer form.
    sentProperties[node + "#2"] = double(index);
    render();
}

void Primecal::review()
{
    // A second review would clear fieldStates while replies for the first are still filling the
    // cycle.
    if (step == TuneStep::Reading || step == TuneStep::Applying)
        return;
    // The old result goes before the checks below, so a review that fails leaves no earlier plan
    // behind.
    discardProposal();
    plan = Plan{};
    fieldStates.clear();
    if (!projectOpen)
        return fail("Open a project to build a primecal for it.");
    if (mappingIndex < 0)
        return fail("This plugin has no primecal mapping for the project's firmware (" + signature + ").");
    std::vector<std::string> problems;
    Selection const selection = wizard->selection(problems);
    std::vector<Issue> issues;
    // Values are computed only from a selection without problems. The qualifier is needed because
    // the member genericValues hides the function of that name.
    genericValues = problems.empty() ? primecal::genericValues(selection, issues) : GenericValues{};
    for (Issue const &issue : issues)
        problems.push_back(keyTitle(issue.where) + ": " + issue.what);
    if (!problems.empty())
        return fail(joinedLines(problems));
    changeLabel = labelFor(selection);
    // The index is known not to be negative here, which the cast to size_t relies on.
    fieldsToRead = fieldsNeeded(genericValues, mappings[std::size_t(mappingIndex)]);
    // The step, text and counter are set before the first read, since send may run a handler
    // before it returns and a later assignment would overwrite its outcome.
    step = TuneStep::Reading;
    statusText = "Reading the current tune...";
    restartCount = 0;
    readCatalog();
}

} // namespace vl::primecal
