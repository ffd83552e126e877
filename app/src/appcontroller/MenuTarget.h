#pragma once

// The name a definition menu entry hands to navigation: its target, and for
// a built-in "std_" screen given a page number of 0 or more, "#" and that
// number. The menu bar and the project explorer both use it.

#include "ini/IniMenu.h"

#include <QString>

inline QString menuTarget(const vl::ini::IniMenuItem &item)
{
    if (item.Action.startsWith(QLatin1String("std_")) && item.PageNumber >= 0)
        return item.Action + QLatin1Char('#') + QString::number(item.PageNumber);
    return item.Action;
}
