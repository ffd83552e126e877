#pragma once

// Definition texts with values in them: brace segments, conditionals and the
// "bitStringValue" and "stringValue" calls, expanded against the open
// project and a value source the caller supplies. "—" stands wherever a value
// cannot be shown; bad input never throws.

#include "ini/IniGauge.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vl::project {
class ProjectManager;
}

// The text shown for a value that cannot be shown (U+2014).
const QString &missingValueText();

// One expansion's view of the project: built by the caller, owns nothing.
struct DisplayTextContext {
    DisplayTextContext(vl::project::ProjectManager *manager, std::function<double(const QString &)> value)
        : manager(manager), value(std::move(value))
    {
    }

    // The value of a known symbol or of an expression; NaN when it cannot be
    // had. A bare name that is neither a tune field nor an output channel is
    // NaN without asking the value source.
    double symbolValue(const QString &text) const;
    // The label of a value in the option table or text list of that name.
    std::optional<QString> bitStringLabel(const QString &name, std::int32_t value) const;

    vl::project::ProjectManager *manager;
    std::function<double(const QString &)> value;
};

QString unquoteText(const QString &text);
QString expandBraces(const DisplayTextContext &context, const QString &text, int level);
QString evaluateTextExpression(const DisplayTextContext &context, const QString &text, int level);
// The whole text with every brace segment and call expanded.
QString expandStringCalls(const DisplayTextContext &context, const QString &text);
// The unexpanded text of one state of a definition indicator.
QString indicatorStateText(const vl::ini::IniIndicator &indicator, bool on);
