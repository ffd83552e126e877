#include "project/SettingGroups.h"

#include "project/SettingGroupStore.h"

#include <QSet>

#include <algorithm>

namespace vl::project {
namespace {

QString sortKey(const ini::IniSettingOption &option)
{
    return option.DisplayName + (option.IsDefault ? QStringLiteral(" (Default)") : QString()) + option.Name;
}

bool usesAnOption(const ini::IniSettingGroup &group, const QSet<QString> &symbols)
{
    return std::any_of(group.Options.begin(), group.Options.end(), [&symbols](const ini::IniSettingOption &option) {
        return !option.Name.isEmpty() && symbols.contains(option.Name);
    });
}

void offerGroup(const ini::IniSettingGroup &group, const QSet<QString> &symbols, SettingGroups &out)
{
    if (!usesAnOption(group, symbols))
        return;
    SettingGroupChoice choice;
    choice.name = group.Name;
    choice.displayName = group.DisplayName.isEmpty() ? group.Name : group.DisplayName;
    choice.options = group.Options;
    sortSettingOptions(choice.options);
    choice.selected = group.SelectedOption;
    out.push_back(std::move(choice));
}

bool isHiddenFlag(const QString &name)
{
    return name.contains(QLatin1StringView("MSLVV_COMPATIBLE")) || name.contains(QLatin1StringView("TUNERSTUDIO"))
           || name.contains(QLatin1StringView("INI_VERSION_2"));
}

// A definition labels an on/off symbol with a setting group of the same
// name that has no options of its own; without one the symbol names itself.
QString flagLabel(const ini::IniSettingFlag &flag, const ini::IniFile &definition)
{
    const ini::IniSettingGroup *group = definition.SettingGroups.find(flag.Name);
    return group && group->Options.empty() && !group->DisplayName.isEmpty() ? group->DisplayName : flag.Name;
}

SettingGroupChoice flagChoice(const ini::IniSettingFlag &flag, const ini::IniFile &definition)
{
    SettingGroupChoice choice;
    choice.name = flag.Name;
    choice.displayName = flagLabel(flag, definition);
    choice.isFlag = true;
    const QString off = flag.Name + QStringLiteral("_OFF");
    choice.options = {{flag.Name, QStringLiteral("Activated"), flag.DefaultValue},
                      {off, QStringLiteral("Deactivated"), !flag.DefaultValue}};
    sortSettingOptions(choice.options);
    choice.selected = flag.IsActive ? flag.Name : off;
    return choice;
}

} // namespace

void sortSettingOptions(std::vector<ini::IniSettingOption> &options)
{
    std::stable_sort(options.begin(), options.end(), [](const ini::IniSettingOption &a, const ini::IniSettingOption &b) {
        return QString::compare(sortKey(a), sortKey(b), Qt::CaseSensitive) < 0;
    });
}

SettingGroups SettingGroupStore::describe(const ini::IniFile &definition) const
{
    SettingGroups result;
    const QSet<QString> symbols(definition.SettingNames.begin(), definition.SettingNames.end());
    for (const ini::IniSettingGroup &defaults : m_groups) {
        if (const ini::IniSettingGroup *group = definition.SettingGroups.find(defaults.Name))
            offerGroup(*group, symbols, result);
    }
    for (const auto &[name, group] : definition.SettingGroups) {
        const bool isDefault = std::any_of(m_groups.begin(), m_groups.end(),
                                           [&wanted = name](const ini::IniSettingGroup &g) { return g.Name == wanted; });
        if (!isDefault)
            offerGroup(group, symbols, result);
    }
    for (const auto &[name, flag] : definition.SettingFlags) {
        if (flag.IsDeclared && !isHiddenFlag(name))
            result.push_back(flagChoice(flag, definition));
    }
    return result;
}

IniSettings resolveSettingGroupSelections(const SettingGroups &choices,
                                          const ini::OrderedMap<QString, QString> &requested, IniSettings current)
{
    for (const auto &[name, option] : requested) {
        const auto choice = std::find_if(choices.begin(), choices.end(),
                                         [&wanted = name](const SettingGroupChoice &c) { return c.name == wanted; });
        if (choice == choices.end())
            continue;
        const bool offered = std::any_of(choice->options.begin(), choice->options.end(),
                                         [&wanted = option](const ini::IniSettingOption &o) { return o.Name == wanted; });
        if (!offered)
            continue;
        if (choice->isFlag)
            current.flagOverrides.insertOrAssign(name, option == name);
        else
            current.settingGroupSelections.insertOrAssign(name, option);
    }
    return current;
}

} // namespace vl::project
