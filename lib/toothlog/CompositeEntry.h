#pragma once

// Entries of a composite log: a time and the levels of up to eight channels.

#include <QtGlobal>

namespace vl::toothlog {

struct CompositeEntry {
    quint64 time = 0; // microseconds on the logger's own time base
    quint8 flags = 0; // bit k is the level of channel k

    friend bool operator==(const CompositeEntry &, const CompositeEntry &) = default;
};

// A stretch during which one channel was high.
struct HighPulse {
    quint64 start = 0;
    quint64 end = 0;
    bool openStart = false; // already high at the first entry
    bool openEnd = false;   // still high at the last entry

    friend bool operator==(const HighPulse &, const HighPulse &) = default;
};

} // namespace vl::toothlog
