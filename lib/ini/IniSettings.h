#pragma once

// Configuration settings of a definition: setting groups (one option chosen
// among several) and on/off setting flags. A condition that names the
// selected option of a group, or an active flag, is true.

#include <QString>

#include <vector>

namespace vl::ini {

struct IniSettingOption {
    QString Name; // the option's symbol; may be empty (no symbol)
    QString DisplayName;
    bool IsDefault = false; // Name equals "DEFAULT" ignoring case, or marked default

    friend bool operator==(const IniSettingOption &, const IniSettingOption &) = default;
};

struct IniSettingGroup {
    QString Name;
    QString DisplayName;
    std::vector<IniSettingOption> Options; // file order
    QString SelectedOption;                // Name of the selected option; empty without options

    friend bool operator==(const IniSettingGroup &, const IniSettingGroup &) = default;
};

struct IniSettingFlag {
    QString Name;
    bool DefaultValue = false; // true for #set; false for #unset or a symbol only tested
    bool IsActive = false;     // the value in force for this parse
    bool IsDeclared = false;   // a #set or #unset line declared it

    friend bool operator==(const IniSettingFlag &, const IniSettingFlag &) = default;
};

} // namespace vl::ini
