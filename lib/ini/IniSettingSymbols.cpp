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
        if (!group.SelectedOption.isEmpty() && !m_symbols.contains(group.SelectedOption))
            m_symbols.insert(group.SelectedOption, {true, position});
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
    if (choice.Group >= 0 && found->Group == choice.Group)
        return symbol == choice.Option;
    if (choice.Group < 0 && found->Group < 0 && symbol == choice.Flag)
        return choice.FlagActive;
    return found->Holds;
}

bool IniSettingSymbols::termsHold(const std::vector<IniConditionTerm> &terms) const
{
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
    choice.Group = m_groups.value(group, -2);
    choice.Option = option;
    return choice;
}

IniSettingSwitch IniSettingSymbols::flagSwitched(const QString &flag, bool active)
{
    IniSettingSwitch choice;
    choice.Flag = flag;
    choice.FlagActive = active;
    return choice;
}

} // namespace vl::ini
