#include "fenkflash/AllowDfuWithIgn.h"

#include "fenkflash/Trace.h"
#include "fenkflash/TsRequests.h"
#include "fenkflash/Util.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace fenkflash {

namespace {

constexpr std::uint32_t maxWordOffset = 65532; // the last offset a 4-byte word fits at

bool qualifies(const std::string &name, const char *prefix)
{
    const std::string p = prefix;
    return name.size() > p.size() + 4 && name.compare(0, p.size(), p) == 0 &&
           name.compare(name.size() - 4, 4, ".ini") == 0;
}

// The definition next to the firmware: a "dralvex_" file in the run's folder or
// the program's folder, else the first "rusefi_" one; never the working folder.
std::string chooseDefinition(const FlashOptions &options)
{
    std::string fallback;
    for (const std::string &folder : {options.programDir, executableDir()}) {
        if (folder.empty() || folder == ".")
            continue;
        DIR *listing = ::opendir(folder.c_str());
        if (!listing)
            continue;
        while (const dirent *entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (qualifies(name, "dralvex_")) {
                ::closedir(listing);
                const std::string path = joinPath(folder, name);
                traceEvent("INFO", "BUNDLE", "INI_SELECTED", {{"path", path}});
                return path;
            }
            if (fallback.empty() && qualifies(name, "rusefi_"))
                fallback = joinPath(folder, name);
        }
        ::closedir(listing);
    }
    traceEvent(fallback.empty() ? "WARN" : "INFO", "BUNDLE", "INI_SELECTED",
               {{"path", fallback}, {"found", fallback.empty() ? "false" : "true"}});
    return fallback;
}

bool fieldLine(const std::string &line, std::uint32_t &offset, std::uint32_t &bit)
{
    if (line.size() < 15 || line.find("allowDFUwithIgn") == std::string::npos || line.find("bits") == std::string::npos)
        return false;
    const auto bracket = line.find('[');
    unsigned low = 0, high = 0;
    if (bracket == std::string::npos || std::sscanf(line.c_str() + bracket, "[%u:%u]", &low, &high) != 2)
        return false;
    const auto type = line.find("U32");
    if (type == std::string::npos)
        return false;
    std::size_t at = type + 3;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ','))
        ++at;
    if (at >= line.size() || line[at] < '0' || line[at] > '9')
        return false;
    offset = static_cast<std::uint32_t>(std::strtoul(line.c_str() + at, nullptr, 10));
    bit = low;
    return true;
}

} // namespace

bool findAllowDfuField(const std::string &iniText, std::uint32_t &offset, std::uint32_t &bit)
{
    std::size_t from = 0;
    while (from <= iniText.size()) {
        std::size_t to = iniText.find('\n', from);
        if (to == std::string::npos)
            to = iniText.size();
        std::uint32_t foundOffset = 0, foundBit = 0;
        if (fieldLine(iniText.substr(from, to - from), foundOffset, foundBit)) {
            offset = foundOffset;
            bit = foundBit;
            return true;
        }
        from = to + 1;
    }
    return false;
}

void setAllowDfuWithIgn(TsExchange &link, const FlashOptions &options, const ProgressCallback &progress)
{
    const std::string path = chooseDefinition(options);
    if (path.empty()) {
        traceEvent("WARN", "TS", "ALLOW_DFU_INI_MISSING");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        traceEvent("WARN", "TS", "ALLOW_DFU_INI_OPEN_FAILED", {{"path", path}});
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::uint32_t offset = 0, bit = 0;
    if (!findAllowDfuField(text.str(), offset, bit)) {
        traceEvent("WARN", "TS", "ALLOW_DFU_FIELD_MISSING", {{"ini", path}});
        return;
    }
    if (bit > 31) {
        traceEvent("WARN", "TS", "ALLOW_DFU_BIT_INVALID", {{"bit", formatString("%u", bit)}});
        return;
    }
    if (offset > maxWordOffset) {
        traceEvent("WARN", "TS", "ALLOW_DFU_OFFSET_INVALID", {{"offset", formatString("%u", offset)}});
        return;
    }
    const std::vector<std::uint8_t> bytes = readEcuMemory(link, static_cast<std::uint16_t>(offset), 4);
    if (bytes.size() < 4)
        return;
    const std::uint32_t word = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    const std::uint32_t mask = 1u << bit;
    const bool alreadySet = word & mask;
    traceEvent("INFO", "TS", "ALLOW_DFU_READ",
               {{"ini", path}, {"offset", formatString("%u", offset)}, {"bit", formatString("%u", bit)},
                {"word", formatString("0x%08X", word)}, {"already_set", alreadySet ? "true" : "false"}});
    if (alreadySet)
        return;
    const std::uint32_t updated = word | mask;
    writeEcuMemory(link, static_cast<std::uint16_t>(offset),
                   {static_cast<std::uint8_t>(updated), static_cast<std::uint8_t>(updated >> 8),
                    static_cast<std::uint8_t>(updated >> 16), static_cast<std::uint8_t>(updated >> 24)});
    traceEvent("INFO", "TS", "ALLOW_DFU_WRITTEN", {{"offset", formatString("%u", offset)}, {"word", formatString("0x%08X", updated)}});
    reportProgress(progress, Stage::EnterDfu,
                   formatString("set allowDFUwithIgn (volatile, INI %s bit %u)", fileNameOf(path).c_str(), bit),
                   std::nullopt, {}, 0.25);
}

} // namespace fenkflash
