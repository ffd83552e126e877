#pragma once

// The built-in default setting groups (lambda sensor, lambda display,
// temperature display, MAP baro, additional fuel, pressure display, fueling
// algorithm, MAP sensor). The project owner builds the list once and points
// its definition parser at it; a parse that has it adds each default group
// that the definition uses only through its flags.

#include "project/SettingGroups.h"

#include "ini/IniFile.h"
#include "ini/IniSettings.h"

#include <vector>

namespace vl::project {

class SettingGroupStore
{
public:
    // Fills the store from the program's built-in description; every group
    // selects its default option.
    void loadDefaults();

    const std::vector<ini::IniSettingGroup> &groups() const { return m_groups; }

    // The choices the definition offers: the default groups it uses (in
    // store order), its own other groups, then its declared flags.
    SettingGroups describe(const ini::IniFile &definition) const;

private:
    std::vector<ini::IniSettingGroup> m_groups;
};

} // namespace vl::project
