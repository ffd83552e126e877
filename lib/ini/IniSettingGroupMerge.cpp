/*
 * Picks the default groups that the definition lacks but refers to through its flags, copies them
 * in, then drops each flag that an option of some group names. The selection reads the flag list,
 * so it has to run before the flags are filtered. The filter looks at the groups after the copies
 * are in, so a group just added claims its flags too.
 */
#include "ini/IniSettingGroupMerge.h"

#include <QSet>

namespace vl::ini {

std::vector<IniSettingGroup> selectDefaultSettingGroups(const std::vector<IniSettingGroup> &defaults,
                                                        const IniFile &definition)
{
    QSet<QString> flagNames;
    for (const auto &[key, flag] : definition.SettingFlags)
        flagNames.insert(key.toLower());

    std::vector<IniSettingGroup> selected;
    for (const IniSettingGroup &group : defaults) {
        if (definition.SettingGroups.contains(group.Name))
            continue;
        for (const IniSettingOption &option : group.Options) {
            if (!option.Name.isEmpty() && flagNames.contains(option.Name.toLower())) {
                selected.push_back(group);
                // One match is enough; going on would add the same group again for a second
                // matching option.
                break;
            }
        }
    }
    return selected;
}

void mergeDefaultSettingGroups(const std::vector<IniSettingGroup> &defaults, IniFile &definition)
{
    for (IniSettingGroup &group : selectDefaultSettingGroups(defaults, definition)) {
        const QString name = group.Name;
        // The selection compared only with the groups present beforehand, so two defaults of one
        // name can both arrive here, and the first is kept.
        if (!definition.SettingGroups.contains(name))
            definition.SettingGroups.insertOrAssign(name, std::move(group));
    }

    QSet<QString> optionNames;
    for (const auto &[name, group] : definition.SettingGroups) {
        for (const IniSettingOption &option : group.Options) {
            if (!option.Name.isEmpty())
                optionNames.insert(option.Name.toLower());
        }
    }
    // The flags that no option governs, in one pass: removing them one by
    // one would rebuild the index for each.
    NamedMap<IniSettingFlag> kept;
    for (auto &[key, flag] : definition.SettingFlags) {
        if (!optionNames.contains(key.toLower()))
            kept.insertOrAssign(key, std::move(flag));
    }
    definition.SettingFlags = std::move(kept);
}

} // namespace vl::ini
