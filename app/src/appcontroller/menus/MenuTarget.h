#pragma once

// What the menu bar and the project explorer both read from a definition
// menu entry: the name it hands to navigation (its target, and for a
// built-in "std_" screen given a page number of 0 or more, "#" and that
// number), and whether its visibility and enable conditions hold now.

#include "expr/ExpressionEvaluator.h"
#include "ini/IniMenu.h"

#include <QString>

inline QString menuTarget(const vl::ini::IniMenuItem &item)
{
    if (item.Action.startsWith(QLatin1String("std_")) && item.PageNumber >= 0)
        return item.Action + QLatin1Char('#') + QString::number(item.PageNumber);
    return item.Action;
}

struct MenuItemState {
    bool visible = true;
    bool enabled = true;
};

// The entry's conditions as the tune stands; without an evaluator every
// entry is shown and enabled.
inline MenuItemState menuItemState(const vl::ini::IniMenuItem &item, vl::expr::ExpressionEvaluator *evaluator)
{
    MenuItemState state;
    if (!evaluator)
        return state;
    state.visible = item.VisibilityCondition.isEmpty() || evaluator->evaluateCondition(item.VisibilityCondition);
    state.enabled = item.Condition.isEmpty() || evaluator->evaluateCondition(item.Condition);
    return state;
}
