/*
 * Writes a text report when the process ends by a fatal signal, an uncaught exception or a fatal
 * Qt message. installCrashReporting prepares the folder, the header, the signal stack and the
 * handlers in advance; from then on crashMessageHandler fills two fixed tables with log lines. At
 * a crash the first path to claim reportState calls writeCrashReport, which prints to a new file
 * and to standard error. That function and its helpers use static and stack buffers and no Qt
 * calls, because the heap may be damaged by then; additions to them should keep to this.
 */
#include "startup/CrashReporter.h"

#include "startup/DataDirectory.h"
#include "startup/DisplayOpening.h"

#include "base/Version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kLineSlots = 64;
constexpr int kRunInfoSlots = 32;
// Includes the terminating null, so a stored line keeps at most 399 bytes.
constexpr int kSlotBytes = 400;
constexpr int kReportLineBytes = 1200;
constexpr int kMaxRetainedReports = 10;
constexpr int kMaxFrames = 96;
constexpr int kMaxReportNames = 100;

QElapsedTimer logClock;
char reportPrefix[1024];
char headerText[2048];
// The signal handler runs on this memory: after a stack overflow the thread's own stack has no
// room left for it.
alignas(16) char alternateStack[262144];
// Static, so that the memory map can be read at a crash without allocating. Mapping::path points
// into it.
char mapsBuffer[1048576];
std::size_t mapsLength = 0;
// Claimed by a compare-exchange from 0 to 1 and not set back here, so the abort() that follows a
// reported exception adds no second report.
std::atomic<int> reportState{0}; // 0 none, 1 writing, 2 written
std::atomic<bool> lineLock{false};
char logRing[kLineSlots][kSlotBytes];
// Counts the lines stored so far, not the filled slots. The slot is the count modulo 64, so the
// line stored at count 70 replaces slot 6.
std::atomic<std::uint32_t> logCount{0};
char runInformation[kRunInfoSlots][kSlotBytes];
std::uint32_t runInformationCount = 0;
bool forwardGraphicsMessages = false;
QtMessageHandler previousHandler = nullptr;

// Copies at most capacity - 1 bytes and ends them with a null; a null text gives an empty string.
// The capacity must be at least 1.
void copyText(char *target, std::size_t capacity, const char *text)
{
    std::size_t n = 0;
    if (text) {
        while (n + 1 < capacity && text[n] != '\0')
            ++n;
        std::memcpy(target, text, n);
    }
    target[n] = '\0';
}

// A spin lock: exchange gives the former value, so the loop ends for the thread that found it
// false. The acquire here pairs with the release in unlockLines, which makes the previous holder's
// writes visible. It is not recursive and should be held for no more than a short copy.
void lockLines()
{
    while (lineLock.exchange(true, std::memory_order_acquire)) {
    }
}

void unlockLines()
{
    lineLock.store(false, std::memory_order_release);
}

void writeAll(int fd, const char *data, std::size_t length)
{
    // write() may take fewer bytes than it was given, so the loop goes on from where it stopped,
    // and repeats a call that a signal interrupted. Another error ends the output without a
    // message.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= std::size_t(written);
    }
}

// A negative fd stands for a report file that could not be created; the text then still reaches
// standard error.
void writeBoth(int fd, const char *data, std::size_t length)
{
    if (fd >= 0)
        writeAll(fd, data, length);
    writeAll(STDERR_FILENO, data, length);
}

[[gnu::format(printf, 2, 3)]] void writeReportLine(int fd, const char *format, ...)
{
    char line[kReportLineBytes];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(line, kReportLineBytes - 1, format, arguments);
    va_end(arguments);
    if (n < 0)
        return;
    // Measured again because n is the length before any cut. The text has at most 1198 bytes, and
    // the newline takes the place of its terminating null, so what is written is a counted block
    // and no longer a C string.
    std::size_t length = std::strlen(line);
    if (length > kReportLineBytes - 2)
        length = kReportLineBytes - 2;
    line[length++] = '\n';
    writeBoth(fd, line, length);
}

struct UtcTime {
    int year, month, day, hour, minute, second;
};

// Days since 1970-01-01 to the proleptic Gregorian date, integers only.
UtcTime utcFromSeconds(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds towards zero, so a time before 1970 needs its remainder made positive:
    // second -1 becomes day -1 and 86399 seconds.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts from 1 March of year 0, which puts the leap day at the end of a counted year. Day 0
    // becomes 719468: era 4, day 135080 of the era, year 369 and day 306 of that year.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 306 gives month index 10 and day 1, so January; January
    // and February belong to the next calendar year, which makes 369 + 1600 + 1 = 1970.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, int(rest / 3600), int(rest % 3600 / 60), int(rest % 60)};
}

const char *signalDescription(int signal)
{
    switch (signal) {
    case SIGILL: return "SIGILL, illegal instruction";
    case SIGABRT: return "SIGABRT, abort() was called";
    case SIGBUS: return "SIGBUS, bus error";
    case SIGFPE: return "SIGFPE, arithmetic error";
    case SIGSEGV: return "SIGSEGV, invalid memory access";
    default: return "signal";
    }
}

// Takes one snapshot of the process's memory map. The address lookups work on it, so it must run
// before writeStack and writeModules. If the file cannot be opened the length stays 0, and frames
// are printed with "?" in place of a module.
void readMaps()
{
    mapsLength = 0;
    mapsBuffer[0] = '\0';
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (;;) {
        // The map arrives in pieces, so reads are appended until one gives nothing. One byte of
        // the buffer is kept back for the terminating null.
        const ssize_t n = ::read(fd, mapsBuffer + mapsLength, sizeof(mapsBuffer) - 1 - mapsLength);
        if (n <= 0)
            break;
        mapsLength += std::size_t(n);
        if (mapsLength > sizeof(mapsBuffer) - 2)
            break;
    }
    ::close(fd);
    mapsBuffer[mapsLength] = '\0';
}

// One line of the map. The path is not null-terminated, hence its length, and it is valid until
// the next readMaps. It stays null for a mapping without a file path, such as the heap.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    bool executable = false;
    const char *path = nullptr;
    int pathLength = 0;
};

// Leaves the cursor at the first character that is no lower-case hexadecimal digit, so the caller
// can go on parsing from there.
std::uintptr_t parseHex(const char *&cursor, const char *limit)
{
    std::uintptr_t value = 0;
    while (cursor < limit) {
        const char c = *cursor;
        if (c >= '0' && c <= '9')
            value = value * 16 + std::uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + std::uintptr_t(c - 'a' + 10);
        else
            break;
        ++cursor;
    }
    return value;
}

// One line of /proc/self/maps; returns the start of the next line.
const char *parseMapsLine(const char *line, const char *limit, Mapping &mapping)
{
    const char *lineEnd = line;
    while (lineEnd < limit && *lineEnd != '\n')
        ++lineEnd;
    mapping = Mapping{};
    const char *cursor = line;
    mapping.start = parseHex(cursor, lineEnd);
    if (cursor < lineEnd)
        ++cursor;
    mapping.end = parseHex(cursor, lineEnd);
    // The cursor stands on the space before the permissions: in " r-xp" the r is at index 1 and
    // the x at index 3.
    mapping.readable = cursor + 1 < lineEnd && cursor[1] == 'r';
    mapping.executable = cursor + 3 < lineEnd && cursor[3] == 'x';
    // The fields before the path hold no slash, so the first one starts the path.
    for (const char *p = cursor; p < lineEnd; ++p) {
        if (*p == '/') {
            mapping.path = p;
            mapping.pathLength = int(lineEnd - p);
            break;
        }
    }
    return lineEnd < limit ? lineEnd + 1 : limit;
}

bool samePath(const Mapping &a, const char *path, int length)
{
    return a.path && a.pathLength == length && std::memcmp(a.path, path, std::size_t(length)) == 0;
}

// One file is usually mapped in several pieces, and the lowest start is the base that offsets
// count from. The path must come from the same snapshot; one that is not found gives UINTPTR_MAX.
std::uintptr_t moduleBase(const char *path, int length)
{
    std::uintptr_t base = UINTPTR_MAX;
    const char *limit = mapsBuffer + mapsLength;
    Mapping mapping;
    for (const char *line = mapsBuffer; line < limit;) {
        line = parseMapsLine(line, limit, mapping);
        if (samePath(mapping, path, length) && mapping.start < base)
            base = mapping.start;
    }
    return base;
}

// Prints an address as a module name and an offset from the module's base. The offset stays the
// same when the module is loaded elsewhere in another run: base 0x1000 and address 0x1234 give
// +0x234.
void writeStackFrame(int fd, int index, std::uintptr_t address)
{
    const char *limit = mapsBuffer + mapsLength;
    Mapping mapping;
    for (const char *line = mapsBuffer; line < limit;) {
        line = parseMapsLine(line, limit, mapping);
        if (!mapping.path || address < mapping.start || address >= mapping.end)
            continue;
        const std::uintptr_t base = moduleBase(mapping.path, mapping.pathLength);
        const char *name = mapping.path;
        for (int i = 0; i < mapping.pathLength; ++i) {
            if (mapping.path[i] == '/')
                name = mapping.path + i + 1;
        }
        const int nameLength = int(mapping.path + mapping.pathLength - name);
        writeReportLine(fd, "  #%-2d 0x%016llx  %.*s+0x%llx", index, static_cast<unsigned long long>(address),
                        nameLength, name, static_cast<unsigned long long>(address - base));
        // The length is tested first, so that memcmp does not read beyond the path.
        if (mapping.pathLength > 7 && std::memcmp(mapping.path, "/memfd:", 7) == 0)
            writeReportLine(fd, "      Generated code (QML JIT). The unwinder stops here: the callers are missing.");
        return;
    }
    writeReportLine(fd, "  #%-2d 0x%016llx  ?", index, static_cast<unsigned long long>(address));
}

#if defined(__x86_64__)
// Gives a reference into the saved context, so that a caller can change the register as well as
// read it.
greg_t &savedRegister(void *context, int index)
{
    return static_cast<ucontext_t *>(context)->uc_mcontext.gregs[index];
}
#endif

std::uintptr_t instructionPointer(const void *context)
{
#if defined(__x86_64__)
    if (context)
        return std::uintptr_t(static_cast<const ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    return 0;
}

// The first mapping that holds [address, address + length).
bool findMapping(std::uintptr_t address, std::size_t length, Mapping &found)
{
    const char *limit = mapsBuffer + mapsLength;
    for (const char *line = mapsBuffer; line < limit;) {
        line = parseMapsLine(line, limit, found);
        // Compares with the space left instead of adding, as address + length could wrap around.
        // With a mapping that ends at 0x3000, address 0x2ffc leaves 4 bytes, so a length of 8
        // gives false. The mapping in found counts just when the result is true.
        if (address >= found.start && address < found.end)
            return length <= found.end - address;
    }
    return false;
}

bool isCode(std::uintptr_t address)
{
    Mapping mapping;
    return findMapping(address, 1, mapping) && mapping.executable;
}

// Whether the bytes before a return address end in a call instruction: a
// direct call (E8 and four bytes) or an indirect one (FF /2, two to seven
// bytes with its prefix, address form and displacement).
bool followsCall(std::uintptr_t returnAddress)
{
    Mapping mapping;
    // Seven bytes is the longest form looked for. They are checked against the map before one is
    // read, since a bad read would fault inside the report; the first test keeps the subtraction
    // from wrapping.
    if (returnAddress < 7 || !findMapping(returnAddress - 7, 7, mapping) || !mapping.readable
        || !mapping.executable)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(returnAddress);
    if (bytes[-5] == 0xE8)
        return true;
    for (const int length : {2, 3, 4, 6, 7}) {
        // The middle three bits of the byte after FF select the operation, and 2 is the indirect
        // call. For FF D0, 0xD0 shifted right by 3 is 0x1A, whose low three bits are 2.
        if (bytes[-length] == 0xFF && ((bytes[-length + 1] >> 3) & 7) == 2)
            return true;
    }
    return false;
}

// Numbers stack[from] as firstIndex and counts on: from 3 with firstIndex 1 prints stack[3] as
// frame 1.
void writeFrames(int fd, void *const *stack, int from, int count, int firstIndex)
{
    for (int i = from; i < count; ++i)
        writeStackFrame(fd, firstIndex + i - from, std::uintptr_t(stack[i]));
}

// A call through a pointer to nowhere (a null or freed function or vtable)
// stops the unwinder at the failing instruction, as no code there describes
// its frame. The call has just pushed its return address, though: the saved
// context is set to that caller for a second walk, and set back after it, so
// that the report holds the frames that led to the call.
bool writeCallersOfCallToNowhere(int fd, void *context)
{
#if defined(__x86_64__)
    const std::uintptr_t stackPointer = std::uintptr_t(savedRegister(context, REG_RSP));
    Mapping stackMapping;
    // The stack pointer itself may be damaged, so it is looked up in the map before it is read
    // through.
    if (!findMapping(stackPointer, sizeof(std::uintptr_t), stackMapping) || !stackMapping.readable)
        return false;
    const std::uintptr_t returnAddress = *reinterpret_cast<const std::uintptr_t *>(stackPointer);
    if (!followsCall(returnAddress))
        return false;
    const greg_t savedIp = savedRegister(context, REG_RIP);
    const greg_t savedSp = savedRegister(context, REG_RSP);
    // backtrace() passes the signal frame by way of these saved registers, so the walk continues
    // in the caller. The stack pointer moves up by 8 bytes, as a return would have moved it.
    savedRegister(context, REG_RIP) = greg_t(returnAddress);
    savedRegister(context, REG_RSP) = greg_t(stackPointer + sizeof(std::uintptr_t));
    void *stack[kMaxFrames];
    const int n = ::backtrace(stack, kMaxFrames);
    // Must happen before the handler returns, as the thread then resumes with the registers held
    // in this context.
    savedRegister(context, REG_RIP) = savedIp;
    savedRegister(context, REG_RSP) = savedSp;
    // Entries before the caller belong to the report code and the signal frame and are left out.
    // Numbering starts at 1, as writeStack has already printed frame 0.
    for (int i = n - 1; i > 0; --i) {
        if (std::uintptr_t(stack[i]) == returnAddress) {
            writeFrames(fd, stack, i, n, 1);
            return true;
        }
    }
    // The second walk did not pass through the caller, so its address is printed alone.
    writeStackFrame(fd, 1, returnAddress);
    return true;
#else
    (void)fd;
    (void)context;
    return false;
#endif
}

void writeStack(int fd, void *context)
{
    void *stack[kMaxFrames];
    const int n = ::backtrace(stack, kMaxFrames);
    // Without a context there is no failing instruction to look for, so the whole walk is printed,
    // the report's own functions included.
    if (!context || n == 0) {
        writeFrames(fd, stack, 0, n, 0);
        return;
    }
    const std::uintptr_t ip = instructionPointer(context);
    int k = 0;
    // The walk starts in the report code; the entry equal to the saved instruction pointer marks
    // where the crashed code begins. Entry 0 lies in this function, so k = 0 can stand for no
    // match.
    for (int i = 0; i < n; ++i) {
        if (ip != 0 && std::uintptr_t(stack[i]) == ip)
            k = i;
    }
    // With no map read, isCode would refuse each address, so the length is tested first.
    const bool callToNowhere = ip == 0 || (mapsLength > 0 && !isCode(ip));
    if (k > 0 && !callToNowhere) {
        writeFrames(fd, stack, k, n, 0);
        return;
    }
    writeStackFrame(fd, 0, ip);
    if (callToNowhere && writeCallersOfCallToNowhere(fd, context))
        return;
    // Frame 0 is already printed, so numbers go on from 1. Without a match the whole walk follows;
    // otherwise it starts after the failing instruction, which would appear twice.
    if (k == 0)
        writeFrames(fd, stack, 0, n, 1);
    else
        writeFrames(fd, stack, k + 1, n, 1);
}

void writeModules(int fd)
{
    const char *limit = mapsBuffer + mapsLength;
    const char *lastPath = nullptr;
    int lastLength = 0;
    Mapping mapping;
    for (const char *line = mapsBuffer; line < limit;) {
        line = parseMapsLine(line, limit, mapping);
        if (!mapping.executable || !mapping.path)
            continue;
        // The map is ordered by address, so pieces of one file normally follow each other, and
        // comparing with the last path is enough to list the file once.
        if (lastPath && samePath(mapping, lastPath, lastLength))
            continue;
        lastPath = mapping.path;
        lastLength = mapping.pathLength;
        writeReportLine(fd, "  0x%016llx  %.*s",
                        static_cast<unsigned long long>(moduleBase(mapping.path, mapping.pathLength)),
                        mapping.pathLength, mapping.path);
    }
}

void storeLine(char (*table)[kSlotBytes], std::uint32_t slot, const char *line)
{
    copyText(table[slot], kSlotBytes, line);
}

void pruneReports(const QString &folder)
{
    QDir dir(folder);
    // Report names hold the time with the year first, so reversed name order puts the newest
    // first.
    const QStringList names = dir.entryList({QStringLiteral("crash-*.txt"), QStringLiteral("crash-*.dmp")},
                                            QDir::Files, QDir::Name | QDir::Reversed);
    QStringList stems;
    for (const QString &name : names) {
        // Both endings have four characters, so a .txt and a .dmp file of one report share a stem
        // and are kept or removed together.
        const QString stem = name.left(name.size() - 4);
        if (!stems.contains(stem))
            stems.append(stem);
        // The stem is added before this test, so files go from the eleventh stem on and the ten
        // newest stay.
        if (stems.size() > kMaxRetainedReports)
            dir.remove(name);
    }
}

// Built at start-up and kept as plain text, because these Qt calls allocate memory.
QString headerFor()
{
    return QStringLiteral("Velmora crash report\nVersion: %1\nSystem: %2 (%3 %4), CPU %5\nBuild: %6, Qt %7\n")
        .arg(vl::versionString(), QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture(), QSysInfo::buildAbi(), QString::fromLatin1(qVersion()));
}

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    case QtInfoMsg: return "info";
    }
    return "debug";
}

bool isGraphicsCategory(const char *category)
{
    return category
           && (std::strcmp(category, "qt.scenegraph.general") == 0 || std::strcmp(category, "qt.rhi.general") == 0);
}

// Volatile, so the compiler has to read it at each level and cannot treat the recursion as
// endless.
volatile bool keepRecursing = true;

[[gnu::noinline]] int overflowStack(int depth)
{
    if (!keepRecursing)
        return 0;
    // Makes each level use at least 4096 bytes of stack. The read after the inner call keeps the
    // compiler from turning the recursion into a loop.
    volatile char buffer[4096];
    buffer[depth % 4096] = char(depth);
    return overflowStack(depth + 1) + buffer[(depth * 7) % 4096];
}

// Creates a new report file, never through a link and never over an existing
// file: when the name is taken, the next one gets "-1", "-2" ... before ".txt".
// -1 when no name could be created; the report then goes to standard error only.
int createReportFile(const UtcTime &now)
{
    char fileName[kReportLineBytes];
    const long pid = static_cast<long>(::getpid());
    for (int attempt = 0; attempt < kMaxReportNames; ++attempt) {
        if (attempt == 0)
            std::snprintf(fileName, sizeof(fileName), "%s%04d%02d%02d-%02d%02d%02d-%ld.txt", reportPrefix, now.year,
                          now.month, now.day, now.hour, now.minute, now.second, pid);
        else
            std::snprintf(fileName, sizeof(fileName), "%s%04d%02d%02d-%02d%02d%02d-%ld-%d.txt", reportPrefix,
                          now.year, now.month, now.day, now.hour, now.minute, now.second, pid, attempt);
        // O_EXCL makes the call fail when the name exists, and mode 0600 gives access to the owner
        // alone.
        const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A taken name is the one error worth another try; a missing folder, for instance, would
        // fail in the same way for each name.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void appendLogLine(const char *line)
{
    lockLines();
    const std::uint32_t count = logCount.load(std::memory_order_relaxed);
    storeLine(logRing, count % kLineSlots, line);
    logCount.store(count + 1, std::memory_order_relaxed);
    unlockLines();
}

void appendRunInformation(const char *line)
{
    lockLines();
    // Unlike the log ring, this table keeps the first 32 lines and drops later ones, so start-up
    // details are not pushed out.
    if (runInformationCount < kRunInfoSlots) {
        storeLine(runInformation, runInformationCount, line);
        ++runInformationCount;
    }
    unlockLines();
}

// Signal 0 with null information and context stands for a report without a signal, which then
// carries a reason. The parts are written in order of certainty, plain facts before the stack
// walk, so a failure on the way leaves the earlier lines in place.
void writeCrashReport(int signal, const siginfo_t *information, void *context, const char *reason)
{
    const UtcTime now = utcFromSeconds(static_cast<long long>(::time(nullptr)));
    const int fd = createReportFile(now);

    writeBoth(fd, headerText, std::strlen(headerText));
    writeReportLine(fd, "Crash time: %04d-%02d-%02d %02d:%02d:%02d UTC", now.year, now.month, now.day, now.hour,
                    now.minute, now.second);
    writeReportLine(fd, "Process: %lu, thread %lu", static_cast<unsigned long>(::getpid()),
                    static_cast<unsigned long>(::syscall(SYS_gettid)));
    char threadName[17] = {};
    if (::prctl(PR_GET_NAME, threadName, 0, 0, 0) == 0)
        writeReportLine(fd, "Thread name: %s", threadName);
    // Writes an empty line; an empty format string would draw a compiler warning.
    writeReportLine(fd, "%s", "");
    if (reason)
        writeReportLine(fd, "Reason: %s", reason);
    if (signal != 0) {
        const int code = information ? information->si_code : 0;
        writeReportLine(fd, "Signal: %d (%s), code %d", signal, signalDescription(signal), code);
        // A positive si_code means that the kernel raised the signal for a fault. A signal sent by
        // a process carries no fault address.
        if ((signal == SIGSEGV || signal == SIGBUS) && information && information->si_code > 0)
            writeReportLine(fd, "The thread tried to use address 0x%016llx",
                            static_cast<unsigned long long>(std::uintptr_t(information->si_addr)));
    }
    writeReportLine(fd, "%s", "");
    writeReportLine(fd, "Stack (frame 0 is the failing instruction, the others are return addresses):");
    readMaps();
    writeStack(fd, context);

    writeReportLine(fd, "%s", "");
    writeReportLine(fd, "Run information:");
    // The two tables are read without lockLines: a thread that crashed while holding the lock
    // would wait here for itself.
    const std::uint32_t runCount = runInformationCount < kRunInfoSlots ? runInformationCount : kRunInfoSlots;
    for (std::uint32_t i = 0; i < runCount; ++i)
        writeReportLine(fd, "  %s", runInformation[i]);

    writeReportLine(fd, "%s", "");
    writeReportLine(fd, "Last log lines (oldest first):");
    const std::uint32_t count = logCount.load(std::memory_order_relaxed);
    const std::uint32_t shown = count < kLineSlots ? count : kLineSlots;
    // With a count of 70, 64 lines are shown: i runs from 6 to 69, and so from slot 6 round to
    // slot 5.
    for (std::uint32_t i = count - shown; i < count; ++i)
        writeReportLine(fd, "  %s", logRing[i % kLineSlots]);

    writeReportLine(fd, "%s", "");
    writeReportLine(fd, "Modules (base, path):");
    writeModules(fd);

    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeCrashReportOnce(const char *reason)
{
    int expected = 0;
    // A caller that comes second returns at once and does not wait for the first report to be
    // finished.
    if (!reportState.compare_exchange_strong(expected, 1))
        return;
    writeCrashReport(0, nullptr, nullptr, reason);
    reportState.store(2);
}

void onFatalSignal(int signal, siginfo_t *information, void *context)
{
    int expected = 0;
    if (reportState.compare_exchange_strong(expected, 1)) {
        writeCrashReport(signal, information, context, nullptr);
        reportState.store(2);
    }
    ::signal(signal, SIG_DFL);
    // A fault raised by the kernel repeats by itself, so the process ends with the original signal
    // at the original place. An abort() or a sent signal would not repeat and is raised again
    // below; it is blocked while this handler runs and arrives on return.
    if (information && information->si_code > 0 && signal != SIGABRT)
        return; // the faulting instruction runs again under the default action
    ::raise(signal);
}

void onTerminate()
{
    char reason[kSlotBytes];
    copyText(reason, sizeof(reason), "std::terminate() was called");
    // Null when terminate was called with no exception in flight; the text set above then stays.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            const char *type = typeid(error).name();
            // A leading '*' is a mark of the C++ ABI and no part of the type's name, which is
            // printed in its mangled form.
            if (type[0] == '*')
                ++type;
            std::snprintf(reason, sizeof(reason), "uncaught C++ exception %s: %s", type, error.what());
        } catch (...) {
            copyText(reason, sizeof(reason), "uncaught C++ exception that is not a std::exception");
        }
    }
    writeCrashReportOnce(reason);
    std::abort();
}

void crashMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Comes before the logging and the report: a fatal message while the display is being opened
    // goes to exitForNoDisplay first.
    if (type == QtFatalMsg && DisplayOpening::inProgress())
        exitForNoDisplay();
    const QByteArray text = message.toUtf8();
    // Graphics details go to the run information, so they do not push log lines out of the ring.
    // They are passed on just when the environment asked for them, as installCrashReporting
    // switches these categories on regardless.
    if ((type == QtDebugMsg || type == QtInfoMsg) && isGraphicsCategory(context.category)) {
        appendRunInformation(text.constData());
        if (forwardGraphicsMessages && previousHandler)
            previousHandler(type, context, message);
        return;
    }
    char line[kSlotBytes];
    std::snprintf(line, sizeof(line), "[%9.3f] %s: %s", double(logClock.elapsed()) / 1000.0, levelWord(type),
                  text.constData());
    appendLogLine(line);
    // Qt aborts once the handler returns from a fatal message. Writing the report here keeps the
    // message as its reason, and the SIGABRT that follows finds reportState taken.
    if (type == QtFatalMsg) {
        const QByteArray reason = QByteArrayLiteral("Qt fatal message: ") + text;
        writeCrashReportOnce(reason.constData());
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

void installCrashHandlers(const char *folder, const char *header)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder), ignored);
    const std::string prefix = (std::filesystem::path(folder) / "crash-").string();
    copyText(reportPrefix, sizeof(reportPrefix), prefix.c_str());
    copyText(headerText, sizeof(headerText), header);
    std::set_terminate(onTerminate);

    // The first backtrace() may load the unwinder's library and allocate memory, so it is done
    // here and not in the signal handler.
    void *warmUp[2];
    ::backtrace(warmUp, 2);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK selects the alternate stack registered above, and SA_SIGINFO hands the handler
    // the fault's details and the saved registers.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signal, &action, nullptr);
}

void installCrashReporting(bool selfTest)
{
    // The order matters: crashMessageHandler reads this clock and may write a report, so the
    // clock, the file prefix and the header are ready before it is installed last.
    logClock.start();
    const QString folder = crashDirectory(selfTest);
    QDir().mkpath(folder);
    pruneReports(folder);
    const QByteArray header = headerFor().toUtf8();
    installCrashHandlers(QFile::encodeName(folder).constData(), header.constData());
    forwardGraphicsMessages = qEnvironmentVariableIsSet("QSG_INFO") || qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.general.debug=true\nqt.rhi.general.debug=true"));
    previousHandler = qInstallMessageHandler(crashMessageHandler);
}

// Ends the process in the way the value names, to exercise the matching report path; another value
// leads to the write through a null pointer.
void runCrashTest(const QByteArray &value)
{
    if (value == "fatal") {
        qFatal("crash test fatal message");
    } else if (value == "abort") {
        std::abort();
    } else if (value == "throw") {
        throw std::runtime_error("crash test exception");
    } else if (value == "overflow") {
        overflowStack(0);
    }
    // Both the pointer and its target are volatile, so the compiler must keep the write. The
    // abort() ends the process should the write not fault.
    volatile int *volatile address = nullptr;
    *address = 0;
    std::abort();
}
