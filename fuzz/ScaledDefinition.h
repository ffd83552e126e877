#pragma once

// The definition the tune-file targets read their inputs against: arithmetic
// scales and translates on other fields, units that follow an option or a
// display choice, and fields over shared bytes. It is the definition
// target's seed of the same name, parsed once.

#include "ini/IniFile.h"
#include "ini/IniParser.h"

namespace fuzz {

inline QString scaledDefinitionPath()
{
    return QStringLiteral(VL_FUZZ_SCALED_DEFINITION);
}

inline const vl::ini::IniFile &scaledDefinition()
{
    static const vl::ini::IniFile definition = vl::ini::IniParser().parse(scaledDefinitionPath());
    return definition;
}

} // namespace fuzz
