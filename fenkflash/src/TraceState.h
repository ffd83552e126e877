#pragma once

// The trace's process-wide state. Code that holds the lock writes through
// writeTraceLine, never through traceEvent.

#include "fenkflash/Trace.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace fenkflash {

struct TraceState {
    std::mutex lock;
    int fd = -1;
    bool failed = false;
    std::string path;
    std::string lastError;
    double startTime = 0;
    std::uint64_t sequence = 0;
};

TraceState &traceState();
void writeTraceLine(TraceState &state, const char *tag, const char *level, const char *category, const char *event,
                    const TraceFields &fields);

} // namespace fenkflash
