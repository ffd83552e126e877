#pragma once

// Raw output channels as the ECU's own logging, the CAN channel selector and
// the output-port editor see them: a channel the ECU sends as a plain
// integer or float, of 1, 2 or 4 bytes, and the raw channels each datalog
// entry of a definition needs.

#include <QMap>
#include <QSet>
#include <QString>

namespace vl::ini {
struct IniField;
struct IniFile;
} // namespace vl::ini

namespace vl::viewdata {

// 1, 2 or 4 for a plain scalar channel whose data type ends in "08", "16"
// or "32"; 0 for computed channels, PC variables, other shapes and types.
int logChannelBytes(const vl::ini::IniField &channel);

// The raw channels each datalog entry needs, by the entry's channel name.
// An entry is left out when its channel is unknown, when it reaches a
// channel that is neither raw nor computed, a cycle, a chain deeper than
// kMaxLogResolutionDepth names, or no raw channel at all.
QMap<QString, QSet<QString>> logDependencies(const vl::ini::IniFile &definition);

inline constexpr int kMaxLogResolutionDepth = 64;

} // namespace vl::viewdata
