#pragma once

// Datalog entries ([Datalog]) and datalog views ([DatalogViews]).

#include "ini/OrderedMap.h"

#include <QString>

namespace vl::ini {

// One channel that a datalog records.
struct IniDatalogEntry {
    QString ChannelName; // the output channel logged
    QString Label;       // column label
    QString Type;        // value type word as written
    QString Format;      // display format as written
    QString Category;    // the category in force when the entry was read
    QString EnabledCondition;
    QString Lag;

    // Format is yesNo, onOff, highLow or activeInactive, in any case.
    bool IsBooleanFormat() const;
    // Format is hex, in any case.
    bool IsHexFormat() const;
};

// A named view of a datalog: graph traces by the key of their line.
struct IniDatalogView {
    QString Name;
    OrderedMap<QString, QString> GraphTraces;
};

} // namespace vl::ini
