/*
 * Builds a table that gives each symbol its present truth and the group or flag that decides it,
 * and answers conditions from it, either as things stand or with one choice switched. The second
 * class reads that table once to file the lines that fail now under the one switch that could let
 * them in. It also keeps a reference to the table for later queries, so the table must outlive it.
 */
#include "ini/IniSettingSymbols.h"

#include "ini/IniFile.h"

#include <algorithm>

namespace vl::ini {

IniSettingSymbols::IniSettingSymbols(const IniFile &definition)
{
    m_symbols.reserve(definition.SettingFlags.size());
    for (const auto &[name, flag] : definition.SettingFlags)
        m_symbols.insert(name, {flag.IsActive, -1});
    // The first group that names a symbol decides it (a flag before all).
    qsizetype position = 0;
    for (const auto &[name, group] : definition.SettingGroups) {
        m_groups.insert(name, position);
        // The selected option is entered ahead of the others, so that the loop below finds it
        // present and does not enter it as not holding. For a group at position 2 with options A
        // and B, B selected, B becomes {true, 2} and then A {false, 2}.
        if (!group.SelectedOption.isEmpty() && !m_symbols.contains(group.SelectedOption)) {
            m_symbols.insert(group.SelectedOption, {true, position});
            m_selected.insert(position, group.SelectedOption);
        }
        for (const IniSettingOption &option : group.Options) {
            if (!option.Name.isEmpty() && !m_symbols.contains(option.Name))
                m_symbols.insert(option.Name, {false, position});
        }
        ++position;
    }
}

bool IniSettingSymbols::holds(const QString &symbol) const
{
    const auto found = m_symbols.constFind(symbol);
    return found != m_symbols.constEnd() && found->Holds;
}

bool IniSettingSymbols::holds(const QString &symbol, const IniSettingSwitch &choice) const
{
    const auto found = m_symbols.constFind(symbol);
    if (found == m_symbols.constEnd())
        return false;
    // Within the switched group only the new option holds, so the one selected until now turns
    // false here. A symbol that a flag or another group decides falls through to its present
    // state.
    if (choice.Group >= 0 && found->Group == choice.Group)
        return symbol == choice.Option;
    if (choice.Group < 0 && found->Group < 0 && symbol == choice.Flag)
        return choice.FlagActive;
    return found->Holds;
}

bool IniSettingSymbols::termsHold(const std::vector<IniConditionTerm> &terms) const
{
    // An empty list of terms holds, since all_of is true when there is nothing to test.
    return std::all_of(terms.begin(), terms.end(),
                       [this](const IniConditionTerm &term) { return holds(term.Symbol) == term.Holds; });
}

bool IniSettingSymbols::termsHold(const std::vector<IniConditionTerm> &terms, const IniSettingSwitch &choice) const
{
    return std::all_of(terms.begin(), terms.end(), [this, &choice](const IniConditionTerm &term) {
        return holds(term.Symbol, choice) == term.Holds;
    });
}

IniSettingSwitch IniSettingSymbols::groupSwitched(const QString &group, const QString &option) const
{
    IniSettingSwitch choice;
    // -2 is neither a position nor the -1 of a flag, so candidates() finds nothing for a name that
    // is no group.
    choice.Group = m_groups.value(group, -2);
    choice.Option = option;
    return choice;
}

std::optional<qsizetype> IniSettingSymbols::decidedBy(const QString &symbol) const
{
    const auto found = m_symbols.constFind(symbol);
    if (found == m_symbols.constEnd())
        return std::nullopt;
    return found->Group;
}

IniSettingSwitch IniSettingSymbols::flagSwitched(const QString &flag, bool active)
{
    IniSettingSwitch choice;
    choice.Flag = flag;
    choice.FlagActive = active;
    return choice;
}

namespace {

// The constructor files positions in ascending order, so comparing with the last entry is enough
// to keep a list free of repeats.
void file(std::vector<qsizetype> &lines, qsizetype line)
{
    if (lines.empty() || lines.back() != line)
        lines.push_back(line);
}

void addFrom(std::vector<qsizetype> &to, const std::vector<qsizetype> *lines)
{
    if (lines)
        to.insert(to.end(), lines->begin(), lines->end());
}

template <typename Map, typename Key>
const std::vector<qsizetype> *linesAt(const Map &map, const Key &key)
{
    // The pointer leads into the map and is good only until the map changes; null means that
    // nothing is filed under the key.
    const auto found = map.constFind(key);
    return found == map.constEnd() ? nullptr : &*found;
}

} // namespace

IniSwitchableLines::IniSwitchableLines(const IniSettingSymbols &symbols, const std::vector<IniAlternativeField> &lines)
    : m_symbols(symbols)
{
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const std::vector<IniConditionTerm> &terms = lines[size_t(i)].When;
        // What decides every failing term: a group by position, or a flag
        // (-1), which decides only its own name.
        std::optional<QPair<qsizetype, QString>> decider;
        const QString *mustHold = nullptr;
        bool anyFails = false;
        bool oneSwitch = true;
        for (const IniConditionTerm &term : terms) {
            // Terms that pass now do not affect the filing, though the switch may make them fail.
            // That is why a candidate still needs the caller's test.
            if (symbols.holds(term.Symbol) == term.Holds)
                continue;
            anyFails = true;
            const std::optional<qsizetype> by = symbols.decidedBy(term.Symbol);
            if (!by) {
                oneSwitch = false;
                break;
            }
            // Terms on A and B of the group at 3 both give (3, empty) and agree; terms on flags X
            // and Y give (-1, X) and (-1, Y), which no single switch can cover.
            const QPair<qsizetype, QString> which(*by, *by < 0 ? term.Symbol : QString());
            if (decider && *decider != which) {
                oneSwitch = false;
                break;
            }
            decider = which;
            // The first symbol that must hold is enough. If a line needs two options of one group,
            // no choice satisfies both, and the caller's test rejects it.
            if (term.Holds && !mustHold)
                mustHold = &term.Symbol;
        }
        // A line no term of which fails is let in by no switch: a switch
        // that changes one of its terms makes that term fail.
        if (!anyFails || !oneSwitch)
            continue;
        // When no failing term asks for an option to hold, the failing ones all want the selected
        // option gone. With B selected, a line that needs B off can come in with A as well as with
        // C, so it is filed under the group alone.
        if (decider->first < 0)
            file(m_byFlag[decider->second], i);
        else if (mustHold)
            file(m_byOption[{decider->first, *mustHold}], i);
        else
            file(m_anyOption[decider->first], i);
    }
}

std::vector<qsizetype> IniSwitchableLines::candidates(const IniSettingSwitch &choice) const
{
    std::vector<qsizetype> found;
    // A switch to what holds already changes nothing and lets nothing in.
    if (choice.Group >= 0) {
        const QString selected = m_symbols.selectedOf(choice.Group);
        if (choice.Option == selected)
            return found;
        addFrom(found, linesAt(m_anyOption, choice.Group));
        addFrom(found, linesAt(m_byOption, qMakePair(choice.Group, choice.Option)));
    } else if (choice.Group == -1) {
        if (m_symbols.holds(choice.Flag) == choice.FlagActive)
            return found;
        addFrom(found, linesAt(m_byFlag, choice.Flag));
    }
    // Each list is ascending by itself but not once joined: 2, 9 followed by 4 has to become 2, 4,
    // 9.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace vl::ini
