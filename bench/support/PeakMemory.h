#pragma once

// Peak resident memory of the benchmark process around one measured call,
// read from /proc/self: reset the high-water mark, run, read it back.

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// A "Key:" line of /proc/self/status in kilobytes; 0 when missing.
inline long statusKilobytes(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0)
            return std::stol(line.substr(keyLength));
    }
    return 0;
}

// Lowers the high-water mark (VmHWM) to the present resident set.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Bytes the resident set grew by since `before` (kilobytes of VmRSS) at its peak.
inline double peakGrowthBytes(long before)
{
    return double(statusKilobytes("VmHWM:") - before) * 1024;
}

// Runs read once per benchmark iteration, with the heap trimmed around it
// so that every run starts alike, and returns the largest growth of the
// resident set during one run. read runs timed and pauses the timing itself
// once its result stands, so that freeing the result is not timed.
template<typename State, typename Read>
double worstPeakGrowth(State &state, Read read)
{
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        resetPeak();
        const long before = statusKilobytes("VmRSS:");
        state.ResumeTiming();
        read();
        worst = std::max(worst, peakGrowthBytes(before));
        malloc_trim(0);
        state.ResumeTiming();
    }
    return worst;
}

} // namespace bench
