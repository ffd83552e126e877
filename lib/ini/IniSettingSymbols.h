#pragma once

// What every symbol a condition may name stands for under a definition's
// settings, looked up instead of searched: an active flag holds; otherwise
// the first setting group that offers the symbol as an option decides, and
// the symbol holds when that option is the group's selected one; any other
// name does not hold. The table also answers for the settings with one
// choice switched (another option of a group, a flag turned), since such a
// switch changes what only the symbols of that group or flag stand for.

#include "ini/IniAlternativeField.h"

#include <QHash>
#include <QString>

#include <vector>

namespace vl::ini {

struct IniFile;

// One choice switched: a group (by its position in SettingGroups) to
// another option, or a flag turned on or off.
struct IniSettingSwitch {
    qsizetype Group = -1; // -1 for a flag
    QString Option;       // the group's option now selected
    QString Flag;         // the flag turned
    bool FlagActive = false;
};

class IniSettingSymbols
{
public:
    explicit IniSettingSymbols(const IniFile &definition);

    bool holds(const QString &symbol) const;
    bool holds(const QString &symbol, const IniSettingSwitch &choice) const;
    bool termsHold(const std::vector<IniConditionTerm> &terms) const;
    bool termsHold(const std::vector<IniConditionTerm> &terms, const IniSettingSwitch &choice) const;

    // The switch of the group of that name to the option, or of the flag of
    // that name; a group that is not there switches nothing.
    IniSettingSwitch groupSwitched(const QString &group, const QString &option) const;
    static IniSettingSwitch flagSwitched(const QString &flag, bool active);

private:
    struct Meaning {
        bool Holds = false;
        qsizetype Group = -1; // the group that decides; -1 for a flag
    };
    QHash<QString, Meaning> m_symbols;
    QHash<QString, qsizetype> m_groups; // group name -> position
};

} // namespace vl::ini
