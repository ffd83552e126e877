#pragma once

// Peak resident memory of the benchmark process around one measured call,
// read from /proc/self: reset the high-water mark, run, read it back.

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

} // namespace bench
