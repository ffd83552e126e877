#pragma once

// The configuration choices a definition offers (its setting groups and its
// on/off flags) and the checking of a user's selections against them.

#include "project/Project.h"

#include "ini/IniSettings.h"
#include "ini/OrderedMap.h"

#include <QString>

#include <vector>

namespace vl::project {

struct SettingGroupChoice {
    QString name;        // group name, or symbol name for a flag
    QString displayName;
    bool isFlag = false; // a two-way choice made from a #set/#unset symbol
    std::vector<ini::IniSettingOption> options; // sorted for display
    QString selected;    // the option in force

    friend bool operator==(const SettingGroupChoice &, const SettingGroupChoice &) = default;
};

using SettingGroups = std::vector<SettingGroupChoice>;

// Applies the requested (group or flag name → option name) pairs that the
// choices allow to the current settings; unknown names and options are
// dropped.
IniSettings resolveSettingGroupSelections(const SettingGroups &choices,
                                          const ini::OrderedMap<QString, QString> &requested,
                                          IniSettings current);

// Sorts options for display: by display name, " (Default)" for the default
// one, then the symbol, compared code unit by code unit with case.
void sortSettingOptions(std::vector<ini::IniSettingOption> &options);

} // namespace vl::project
