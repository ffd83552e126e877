/*
 * Appends timestamped records to one trace file shared by the whole process. startTrace chooses a
 * path, opens it and writes the header and two start records; traceEvent then adds one line per
 * call until closeTrace. Both go through writeTraceLine, which formats a line, and writeAll, which
 * puts it in the file. The entry points take the state's lock, while the helpers given a
 * TraceState expect it to be held already. Trouble is kept away from the traced work: a failed
 * start becomes text for lastTraceError, and a failed write silences the rest of the trace.
 */
#include "fenkflash/Trace.h"

#include "TraceState.h"
#include "fenkflash/Util.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fenkflash {

namespace {

constexpr const char *headerLine = "# FENKFLASH_TRACE_V1 -- attach this complete file to the agent\n";
// summarizeExecutable loads the whole program into memory for its CRC, so larger files are left
// without size and checksum.
constexpr std::size_t maxExecutableBytes = 64u * 1024u * 1024u;

bool isTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Keeps a record on one line with its quotes balanced, whatever the value holds: the bytes 41 0A
// FF come out as A\n\xFF.
void appendEscaped(std::string &out, const std::string &value)
{
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        }
    }
}

struct WallTime {
    std::string seconds; // strftime of the whole seconds
    long millis = 0;
};

// Seconds and milliseconds come from a single clock reading, so they belong together:
// 1500250000000 ns gives second 1500 and 250 ms. The time is UTC, which the callers' Z suffix
// relies on.
WallTime wallTime(const char *pattern)
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const time_t seconds = static_cast<time_t>(nanos / 1000000000LL);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, pattern, &parts);
    return {std::string(text, length), static_cast<long>((nanos / 1000000LL) % 1000)};
}

// Continues after a short write and retries an interrupted one. Any other failure sets `failed`,
// after which text is dropped until closeFile clears the flag.
void writeAll(TraceState &state, const std::string &text)
{
    if (state.fd < 0 || state.failed)
        return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(state.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            state.failed = true;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Leaves lastError alone, so the reason for a failure can still be asked for after the file is
// closed.
void closeFile(TraceState &state)
{
    if (state.fd >= 0)
        ::close(state.fd);
    state.fd = -1;
    state.failed = false;
    state.path.clear();
}

// A generated name is always created new, so an existing file or a link planted
// under the same name is never written through. Traces hold device serials and
// paths: only the owner may read them.
int openTraceFile(const std::string &path, bool generated)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (generated ? O_EXCL | O_NOFOLLOW : O_TRUNC);
    return ::open(path.c_str(), flags, 0600);
}

// A folder that only this user can enter; a shared temporary folder is not.
bool isPrivateFolder(const std::string &path)
{
    // The mask 077 covers group and others: 0700 passes, while 0750 leaves 050 and fails, as does
    // the usual world-writable /tmp.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 077) == 0;
}

std::vector<std::string> candidatePaths(const std::string &bundleDir, const std::string &tracePath,
                                        const std::string &generatedName)
{
    // A path given by the caller has no fallback; only generated names move on to other folders.
    if (!tracePath.empty())
        return {tracePath};
    std::vector<std::string> candidates;
    candidates.push_back(joinPath(bundleDir.empty() ? "." : bundleDir, generatedName));
    if (generatedName != candidates.front())
        candidates.push_back(generatedName);
    const char *tmp = std::getenv("TMPDIR");
    const std::string temporary = tmp && *tmp ? tmp : "/tmp";
    if (isPrivateFolder(temporary))
        candidates.push_back(joinPath(temporary, generatedName));
    return candidates;
}

// Plain text search, not an ini parser: the first line with the word followed by a non-empty
// quoted text wins, so signature = "abc" gives abc. An unreadable file and one without a match
// both give empty text.
std::string signatureOf(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.size() < 9)
            continue;
        const auto word = line.find("signature");
        if (word == std::string::npos)
            continue;
        const auto open = line.find('"', word);
        if (open == std::string::npos)
            continue;
        const auto close = line.find('"', open + 1);
        if (close == std::string::npos || close == open + 1)
            continue;
        return line.substr(open + 1, close - open - 1);
    }
    return {};
}

struct ExecutableSummary {
    std::string path, bytes, crc;
};

ExecutableSummary summarizeExecutable()
{
    ExecutableSummary summary{executablePath(), {}, {}};
    std::ifstream in(summary.path, std::ios::binary | std::ios::ate);
    if (!in)
        return summary;
    const std::streamoff size = in.tellg();
    // Also catches the -1 that tellg returns on failure, before size is used as a length.
    if (size < 1 || static_cast<std::uint64_t>(size) > maxExecutableBytes)
        return summary;
    std::string data(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(data.data(), size))
        return summary;
    summary.bytes = formatString("%zu", data.size());
    summary.crc = formatString("%08X", crc32(reinterpret_cast<const std::uint8_t *>(data.data()), data.size()));
    return summary;
}

std::string workingDirectory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("(unavailable)");
}

std::string osDescription()
{
    utsname name{};
    if (::uname(&name) != 0)
        return "Unix (uname failed)";
    return formatString("%s %s %s", name.sysname, name.release, name.version);
}

std::string compilerDescription()
{
#if defined(__clang__)
    // Tested first because clang defines __GNUC__ too.
    return formatString("clang %d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    return formatString("gcc %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    return "unknown";
#endif
}

std::string architectureName()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "arm";
#else
    return "unknown";
#endif
}

// Needs state.path, startTime and sequence set beforehand, as the records report them. They use
// writeTraceLine because traceEvent would try to take the lock that startTrace holds.
void writeStartRecords(TraceState &state, const std::string &bundleDir, const BundleIdentity &bundle)
{
    const ExecutableSummary exe = summarizeExecutable();
    writeAll(state, headerLine);
    writeTraceLine(state, "FENKFLASH_EVENT", "INFO", "SESSION", "START",
                   {{"trace_format", "1"},
                    {"log_path", state.path},
                    {"bundle_dir", bundleDir},
                    {"bundle_id", bundle.id},
                    {"bundle_signature", bundle.signature},
                    {"bundle_ini", bundle.iniPath},
                    {"executable", exe.path},
                    {"executable_bytes", exe.bytes},
                    {"executable_crc32", exe.crc},
                    {"working_directory", workingDirectory()},
                    {"pid", formatString("%lu", static_cast<unsigned long>(::getpid()))}});
    writeTraceLine(state, "FENKFLASH_EVENT", "INFO", "HOST", "ENVIRONMENT",
                   {{"os", osDescription()},
                    {"architecture", architectureName()},
                    {"pointer_bits", formatString("%zu", sizeof(void *) * 8)},
                    {"compiler", compilerDescription()},
                    {"compiled", std::string(__DATE__) + " " + __TIME__}});
}

bool startLocked(TraceState &state, const std::string &bundleDir, const std::string &tracePath)
{
    const BundleIdentity bundle = identifyBundle(bundleDir);
    const WallTime now = wallTime("%Y%m%dT%H%M%S");
    const std::string stamp = formatString("%s-%03ldZ", now.seconds.c_str(), now.millis);
    const std::string name = traceFileName(bundle.id, stamp, static_cast<unsigned long>(::getpid()));
    const bool generated = tracePath.empty();
    for (const std::string &candidate : candidatePaths(bundleDir, tracePath, name)) {
        const int fd = openTraceFile(candidate, generated);
        if (fd >= 0) {
            state.fd = fd;
            state.failed = false;
            state.path = candidate;
            break;
        }
        state.lastError = formatString("cannot create trace %s", candidate.c_str());
    }
    if (state.fd < 0)
        return false;
    // An earlier candidate may have left a message even though a later one opened.
    state.lastError.clear();
    // Start time and sequence are reset before the first record, which gets seq=1 and counts its
    // elapsed time from here.
    state.startTime = monotonicSeconds();
    state.sequence = 0;
    writeStartRecords(state, bundleDir, bundle);
    return true;
}

} // namespace

TraceState &traceState()
{
    static TraceState state;
    return state;
}

// The caller must hold state.lock, which keeps the numbering and the lines in the same order.
// Category, event and field keys are reduced to token characters and values are escaped; tag and
// level are written as given.
void writeTraceLine(TraceState &state, const char *tag, const char *level, const char *category, const char *event,
                    const TraceFields &fields)
{
    if (state.fd < 0)
        return;
    const std::uint64_t sequence = ++state.sequence;
    // Measured on the monotonic clock, so setting the wall clock doesn't disturb it; 1.5 s is
    // printed as +000001500ms.
    const auto elapsed = static_cast<long long>((monotonicSeconds() - state.startTime) * 1000.0);
    const WallTime now = wallTime("%Y-%m-%dT%H:%M:%S");
    std::string line;
    line.reserve(160 + fields.size() * 32);
    line += formatString("%s.%03ldZ +%09lldms %s seq=%llu level=%s category=", now.seconds.c_str(), now.millis,
                         elapsed, tag, static_cast<unsigned long long>(sequence), level);
    line += sanitizeToken(category, 40);
    line += " event=";
    line += sanitizeToken(event, 64);
    for (const TraceField &field : fields) {
        line += ' ';
        line += sanitizeToken(field.key, 48);
        line += "=\"";
        appendEscaped(line, field.value);
        line += '"';
    }
    line += '\n';
    writeAll(state, line);
}

bool startTrace(const std::string &bundleDir, const std::string &tracePath)
{
    TraceState &state = traceState();
    std::lock_guard guard(state.lock);
    // An open trace is kept and the arguments are ignored; closeTrace has to come first for a new
    // file.
    if (state.fd >= 0)
        return true;
    state.path.clear();
    state.lastError.clear();
    try {
        return startLocked(state, bundleDir, tracePath);
    } catch (const std::exception &error) {
        // The exception may come after the file was opened, for example while the start records
        // are built; without this the next startTrace would take it for a running trace.
        closeFile(state);
        state.lastError = formatString("trace initialization failed: %s", error.what());
    } catch (...) {
        closeFile(state);
        state.lastError = "trace initialization failed with an unknown error";
    }
    return false;
}

// Drops exceptions so that a problem in the trace can't stop the operation being traced.
void traceEvent(const char *level, const char *category, const char *event, const TraceFields &fields)
{
    try {
        TraceState &state = traceState();
        std::lock_guard guard(state.lock);
        writeTraceLine(state, "FENKFLASH_EVENT", level, category, event, fields);
    } catch (...) {
    }
}

void closeTrace()
{
    TraceState &state = traceState();
    std::lock_guard guard(state.lock);
    closeFile(state);
}

bool traceIsOpen()
{
    TraceState &state = traceState();
    std::lock_guard guard(state.lock);
    return state.fd >= 0;
}

std::string tracePath()
{
    TraceState &state = traceState();
    std::lock_guard guard(state.lock);
    return state.path;
}

std::string lastTraceError()
{
    TraceState &state = traceState();
    std::lock_guard guard(state.lock);
    return state.lastError;
}

// Joins runs of letters, digits, - and _ with single dashes: "rusEFI (v1.2)" becomes rusEFI-v1-2.
// Text with no usable character gives "unknown".
std::string sanitizeToken(const std::string &text, std::size_t maxLength)
{
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (out.size() >= maxLength)
            break;
        if (!isTokenChar(c)) {
            gap = true;
            continue;
        }
        // The dash is added only once another usable character follows, so separators at either
        // end leave none.
        if (gap && !out.empty() && out.back() != '-') {
            out += '-';
            if (out.size() >= maxLength)
                break;
        }
        gap = false;
        out += c;
    }
    // The length limit can fall just after a dash: "abc def" cut at 4 is abc- and ends as abc.
    if (out.size() >= maxLength)
        while (!out.empty() && out.back() == '-')
            out.pop_back();
    return out.empty() ? "unknown" : out;
}

// Takes the signature from the first ini file that has one, with dralvex_ files ahead of rusefi_
// files. Without any, the folder's name serves as id, and signature and path stay empty.
BundleIdentity identifyBundle(const std::string &folder)
{
    const std::string dir = folder.empty() ? "." : folder;
    std::vector<std::string> dralvex, rusefi;
    if (DIR *listing = ::opendir(dir.c_str())) {
        while (const dirent *entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (isIniNamed(name, "dralvex_"))
                dralvex.push_back(name);
            else if (isIniNamed(name, "rusefi_"))
                rusefi.push_back(name);
        }
        ::closedir(listing);
    }
    // readdir returns names in no fixed order; sorting makes the choice the same on each run.
    std::sort(dralvex.begin(), dralvex.end());
    std::sort(rusefi.begin(), rusefi.end());
    dralvex.insert(dralvex.end(), rusefi.begin(), rusefi.end());
    for (const std::string &name : dralvex) {
        const std::string path = joinPath(dir, name);
        const std::string signature = signatureOf(path);
        if (!signature.empty())
            return {sanitizeToken(signature, 96), signature, path};
    }
    std::string id = fileNameOf(folder);
    if (id.empty() || id == ".")
        id = "unknown-bundle";
    return {sanitizeToken(id, 96), {}, {}};
}

// Both texts pass through sanitizeToken, so no slash can turn the name into a path. The caller's
// millisecond stamp and the process id tell runs apart.
std::string traceFileName(const std::string &bundleId, const std::string &stamp, unsigned long pid)
{
    return formatString("dralvex-flash_%s_%s_pid%lu.trace.log", sanitizeToken(bundleId, 96).c_str(),
                        sanitizeToken(stamp, 32).c_str(), pid);
}

} // namespace fenkflash
