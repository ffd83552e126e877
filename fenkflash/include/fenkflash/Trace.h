#pragma once

// The process-wide flash trace: one text file at a time, one record per line,
// written by every step of the library so that a failed flash can be explained
// from the file alone. Any thread may write events; one lock keeps every record
// a whole line in sequence order. Writing never throws and never changes the
// course of an operation; with no trace open every write is dropped.

#include <string>
#include <vector>

namespace fenkflash {

struct TraceField {
    std::string key;
    std::string value;
};

using TraceFields = std::vector<TraceField>;

struct BundleIdentity {
    std::string id;
    std::string signature;
    std::string iniPath;
};

// Opens a trace at tracePath, or at a generated name (in the bundle folder, the
// working folder, then TMPDIR or /tmp when only this user can enter it) when it
// is empty. A new trace file is readable by its owner only. True when a trace
// is open afterwards, also when one already was.
bool startTrace(const std::string &bundleDir, const std::string &tracePath);
void traceEvent(const char *level, const char *category, const char *event, const TraceFields &fields = {});
void closeTrace();
bool traceIsOpen();
std::string tracePath();
std::string lastTraceError();

// Keeps letters, digits, '-' and '_'; other runs become one '-'; at most
// maxLength characters; "unknown" when nothing is left.
std::string sanitizeToken(const std::string &text, std::size_t maxLength);
BundleIdentity identifyBundle(const std::string &folder);
std::string traceFileName(const std::string &bundleId, const std::string &stamp, unsigned long pid);

} // namespace fenkflash
