#pragma once

// One [ConstantsExtensions] line: an extra property of a constant declared
// elsewhere.

#include <QString>

#include <vector>

namespace vl::ini {

enum class IniExtensionType : qint32 {
    RequiresPowerCycle = 0,
    DefaultValue = 1,
    RawValue = 2,
    ControllerPriority = 3,
    ReadOnly = 4,
    ReverseIndex = 5,
    OppositeEndian = 6,
    UseMappingTable = 7,
    MaintainConstantValue = 8,
    MaximumElements = 9,
    NoMsqSave = 10,
    DisplayInHex = 11,
};

struct IniConstantExtension {
    QString ConstantName; // as written, trimmed
    IniExtensionType ExtensionType = IniExtensionType::RequiresPowerCycle;
    QString Value;                    // value member, trimmed, quotes kept; empty for name-only kinds
    std::vector<double> ArrayValues; // the numbers of a defaultValue line
};

} // namespace vl::ini
