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
#include <QPair>
#include <QString>

#include <optional>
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

    // What decides the symbol: the group at that position, -1 a flag;
    // nothing for a name no setting offers, which holds under no switch.
    std::optional<qsizetype> decidedBy(const QString &symbol) const;
    // The symbol that holds now for the group at that position, when that
    // group decides it; empty otherwise.
    QString selectedOf(qsizetype group) const { return m_selected.value(group); }

private:
    struct Meaning {
        bool Holds = false;
        qsizetype Group = -1; // the group that decides; -1 for a flag
    };
    QHash<QString, Meaning> m_symbols;
    QHash<QString, qsizetype> m_groups;   // group name -> position
    QHash<qsizetype, QString> m_selected; // position -> the symbol that group holds now
};

// The left-out lines that one switch may let in, looked up instead of
// tested line by line: a line can hold under a switch only when every term
// failing under the settings in force names a symbol the switch changes,
// so a line is filed under the one group or flag that decides all of its
// failing terms (and, where one of them must hold, under that option), or
// under none when no single switch can let it in. Every line a switch may
// let in is among the candidates; the caller tests each against the switch
// (IniSettingSymbols::termsHold).
class IniSwitchableLines
{
public:
    IniSwitchableLines(const IniSettingSymbols &symbols, const std::vector<IniAlternativeField> &lines);

    // Positions in the lines, ascending and once each.
    std::vector<qsizetype> candidates(const IniSettingSwitch &choice) const;

private:
    const IniSettingSymbols &m_symbols;
    QHash<qsizetype, std::vector<qsizetype>> m_anyOption;               // group -> any other option lets in
    QHash<QPair<qsizetype, QString>, std::vector<qsizetype>> m_byOption; // (group, option) -> that option lets in
    QHash<QString, std::vector<qsizetype>> m_byFlag;                     // flag -> turning it lets in
};

} // namespace vl::ini
