#include "fenkflash/EcuIdentity.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/TsRequests.h"
#include "fenkflash/Util.h"

#include <dirent.h>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fenkflash {

namespace {

struct Patterns {
    std::regex signature{R"re(^signature\s*=\s*"([^"]+)"\s*$)re", std::regex::ECMAScript};
    std::regex serial{R"re(^ecuSerialNumber\s*=\s*scalar\s*,\s*U32\s*,\s*([0-9]{1,5})\s*,\s*""\s*,\s*1\s*,\s*0\s*,.*$)re",
                      std::regex::ECMAScript};
    std::regex page{R"re(^page\s*=\s*([0-9]+)\s*$)re", std::regex::ECMAScript};
};

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

std::string trimmedLine(std::string line)
{
    const auto semicolon = line.find(';');
    if (semicolon != std::string::npos)
        line.erase(semicolon);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && isBlank(line.back()))
        line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    return line.substr(start);
}

bool isIniCandidate(const std::string &name)
{
    const bool prefixed = name.rfind("dralvex_", 0) == 0 || name.rfind("rusefi_", 0) == 0;
    return prefixed && name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0;
}

// The definition files next to the firmware: the given folder and the program's
// folder, never the working folder.
std::set<std::string> iniCandidates(const std::string &folder)
{
    std::set<std::string> paths;
    for (const std::string &dir : {folder, executableDir()}) {
        if (dir.empty() || dir == ".")
            continue;
        DIR *listing = ::opendir(dir.c_str());
        if (!listing)
            continue;
        while (const dirent *entry = ::readdir(listing))
            if (isIniCandidate(entry->d_name))
                paths.insert(joinPath(dir, entry->d_name));
        ::closedir(listing);
    }
    return paths;
}

std::string readWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct OffsetScan {
    std::string wanted;
    std::string section;
    bool signatureMatched = false;
    bool pageOne = false;
    int depth = 0;
    std::optional<std::uint16_t> offset;
    bool rejected = false;

    void line(const std::string &raw)
    {
        const std::string text = trimmedLine(raw);
        if (text.empty())
            return;
        if (text.size() >= 3 && text.compare(0, 3, "#if") == 0)
            ++depth;
        if (text.size() >= 6 && text.compare(0, 6, "#endif") == 0 && depth > 0)
            --depth;
        if (text[0] == '[')
            section = text;
        std::smatch match;
        if (section == "[MegaTune]" || section == "[TunerStudio]") {
            if (std::regex_match(text, match, patterns().signature)) {
                if (stripSignaturePrefix(match[1].str()) != wanted)
                    rejected = true;
                else
                    signatureMatched = true;
            }
        } else if (section == "[Constants]") {
            if (std::regex_match(text, match, patterns().page))
                pageOne = match[1].str() == "1";
            if (text.size() > 14 && text.rfind("ecuSerialNumber", 0) == 0)
                serialLine(text);
        }
    }

    void serialLine(const std::string &text)
    {
        std::smatch match;
        if (!pageOne || depth != 0 || !std::regex_match(text, match, patterns().serial)) {
            rejected = true;
            return;
        }
        const unsigned long value = std::stoul(match[1].str());
        if (value > 0xFFFC || (offset && *offset != value)) {
            rejected = true;
            return;
        }
        offset = static_cast<std::uint16_t>(value);
    }
};

} // namespace

std::string stripSignaturePrefix(const std::string &signature)
{
    for (const char *prefix : {"rusEFI ", "Dralvex "}) {
        const std::string p = prefix;
        if (signature.compare(0, p.size(), p) == 0)
            return signature.substr(p.size());
    }
    return {};
}

std::optional<std::uint16_t> findIniSerialOffset(const std::string &iniText, const std::string &signature)
{
    OffsetScan scan;
    scan.wanted = stripSignaturePrefix(signature);
    if (scan.wanted.empty())
        return std::nullopt;
    std::size_t from = 0;
    while (from <= iniText.size() && !scan.rejected) {
        std::size_t to = iniText.find('\n', from);
        if (to == std::string::npos)
            to = iniText.size();
        scan.line(iniText.substr(from, to - from));
        from = to + 1;
    }
    if (scan.rejected || !scan.signatureMatched)
        return std::nullopt;
    return scan.offset;
}

EcuIdentityReport readEcuIdentity(TsExchange &link, const std::string &signature, const std::string &iniFolder)
{
    EcuIdentityReport report;
    std::string error;
    if (const auto identity = queryIdentity(link, &error)) {
        report.ecuSerial = identity->serialNumber;
        report.hardwareName = identity->hardwareName;
        traceEvent("INFO", "ECU_IDENTITY", "IDENTITY_READ",
                   {{"source", "I command"}, {"hardware_name", report.hardwareName},
                    {"ecu_serial_number", formatString("%u", identity->serialNumber)}});
        return report;
    }
    if (stripSignaturePrefix(signature).empty()) {
        report.note = error + "; ECU signature unavailable";
        return report;
    }
    std::optional<std::uint16_t> offset;
    for (const std::string &path : iniCandidates(iniFolder)) {
        const auto found = findIniSerialOffset(readWholeFile(path), signature);
        if (!found)
            continue;
        if (offset && *offset != *found) {
            report.note = "conflicting INI serial offsets";
            traceEvent("WARN", "ECU_IDENTITY", "CONFLICTING_SERIAL_OFFSETS");
            return report;
        }
        offset = found;
    }
    if (!offset) {
        report.note = error + "; no matching INI";
        traceEvent("DEBUG", "ECU_IDENTITY", "SERIAL_UNAVAILABLE",
                   {{"signature", signature}, {"reason", "no matching INI with ecuSerialNumber"}});
        return report;
    }
    try {
        const std::vector<std::uint8_t> bytes = readEcuMemory(link, *offset, 4);
        report.ecuSerial = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        traceEvent("INFO", "ECU_IDENTITY", "SERIAL_READ",
                   {{"source", "legacy INI fallback"}, {"ecu_serial_number", formatString("%u", *report.ecuSerial)},
                    {"offset", formatString("%u", *offset)}, {"signature", signature}});
    } catch (const FlashError &readError) {
        report.note = "ECU serial read failed; see log";
        traceEvent("WARN", "ECU_IDENTITY", "SERIAL_READ_FAILED", {{"error", readError.what()}});
    }
    return report;
}

} // namespace fenkflash
