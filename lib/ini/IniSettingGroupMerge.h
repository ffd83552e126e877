#pragma once

// Completes a definition that uses standard setting groups only through its
// flags: every built-in default group one of whose options the definition
// sets, unsets or tests is appended, and every flag that is an option of a
// setting group leaves the flag list, so that its group's selection alone
// governs it.

#include "ini/IniFile.h"

#include <vector>

namespace vl::ini {

// Copies of the default groups that the definition lacks and uses through a
// flag (option names compared ignoring case), in default-list order.
std::vector<IniSettingGroup> selectDefaultSettingGroups(const std::vector<IniSettingGroup> &defaults,
                                                        const IniFile &definition);

void mergeDefaultSettingGroups(const std::vector<IniSettingGroup> &defaults, IniFile &definition);

} // namespace vl::ini
