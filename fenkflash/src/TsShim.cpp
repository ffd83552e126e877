#include "fenkflash/TsShim.h"

#include "ShimSeams.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fenkflash {

namespace detail {

namespace {

struct ShimSeams {
    std::mutex lock;
    std::string procRoot = "/proc";
    SignalSender sender;
};

ShimSeams &shimSeams()
{
    static ShimSeams seams;
    return seams;
}

} // namespace

void setProcRoot(const std::string &root)
{
    std::lock_guard guard(shimSeams().lock);
    shimSeams().procRoot = root;
}

void setSignalSender(SignalSender sender)
{
    std::lock_guard guard(shimSeams().lock);
    shimSeams().sender = std::move(sender);
}

} // namespace detail

namespace {

const char *hostMachine()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "armhf";
#else
    return "unknown";
#endif
}

std::string systemError(int error)
{
    return systemErrorText(error);
}

// Runs in the child between fork and exec: system calls only.
[[noreturn]] void childFailed(int pipeEnd)
{
    const int error = errno;
    (void)!::write(pipeEnd, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void runChild(int readEnd, int writeEnd, const char *path, const char *workingDirectory)
{
    ::close(readEnd);
    if (::setsid() < 0)
        childFailed(writeEnd);
    if (*workingDirectory && ::chdir(workingDirectory) != 0)
        childFailed(writeEnd);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        childFailed(writeEnd);
    for (int fd = 0; fd <= 2; ++fd)
        if (::dup2(null, fd) < 0)
            childFailed(writeEnd);
    if (null > 2)
        ::close(null);
    ::execl(path, path, static_cast<char *>(nullptr));
    childFailed(writeEnd);
}

bool isInterpreter(const std::string &name)
{
    return name.rfind("python", 0) == 0 || name == "sh" || name == "bash" || name == "dash";
}

std::vector<std::string> arguments(const std::string &cmdline)
{
    std::vector<std::string> args;
    std::size_t from = 0;
    while (from < cmdline.size()) {
        std::size_t to = cmdline.find('\0', from);
        if (to == std::string::npos)
            to = cmdline.size();
        args.push_back(cmdline.substr(from, to - from));
        from = to + 1;
    }
    return args;
}

// The path with every link resolved; empty when it does not exist.
std::string resolvedPath(const std::string &path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// What a process runs: its executable or, under an interpreter, the script it
// was given (the first argument that is not an option), resolved from the
// process's working folder. Empty when the process table does not tell.
std::string programOf(const std::string &processDir)
{
    const std::string executable = resolvedPath(processDir + "/exe");
    if (executable.empty() || !isInterpreter(fileNameOf(executable)))
        return executable;
    const std::vector<std::string> args = arguments(readTextFile(processDir + "/cmdline"));
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "-c" || arg == "-m")
            break; // inline code or a module: no script file
        if (arg.empty() || arg[0] == '-')
            continue;
        return resolvedPath(arg[0] == '/' ? arg : processDir + "/cwd/" + arg);
    }
    return executable;
}

// The shim that startTsShim started last: its process id and its program.
struct StartedShim {
    std::mutex lock;
    long pid = 0;
    std::string program;
};

StartedShim &startedShim()
{
    static StartedShim shim;
    return shim;
}

long parentOf(const std::string &procRoot, long pid)
{
    std::istringstream status(readTextFile(procRoot + "/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("PPid:", 0) == 0)
            return std::strtol(line.c_str() + 5, nullptr, 10);
    return 0;
}

// This process and its ancestors, which are never signalled.
std::set<long> protectedPids(const std::string &procRoot)
{
    std::set<long> pids;
    for (long pid = ::getpid(); pid > 1 && pids.insert(pid).second;)
        pid = pid == ::getpid() ? static_cast<long>(::getppid()) : parentOf(procRoot, pid);
    return pids;
}

long processId(const char *name)
{
    if (!*name)
        return -1;
    char *end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    return *end == '\0' && name[0] >= '0' && name[0] <= '9' ? pid : -1;
}

bool ownedByCaller(const std::string &dir)
{
    struct stat info {};
    return ::stat(dir.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

} // namespace

TsShimBinary selectTsShimBinary(const std::string &folder)
{
    for (const char *name : {"ts_shim", "ts_shim.exe"}) {
        const std::string path = joinPath(folder, name);
        if (isRegularFile(path)) {
            traceEvent("INFO", "SHIM", "BINARY_SELECTED", {{"host_machine", hostMachine()}, {"path", path}, {"exists", "true"}});
            return {path, name};
        }
    }
    const std::string path = joinPath(folder, "ts_shim");
    traceEvent("WARN", "SHIM", "BINARY_SELECTED", {{"host_machine", hostMachine()}, {"path", path}, {"exists", "false"}});
    return {path, "ts_shim"};
}

std::string startTsShim(const std::string &path, const std::string &workingDirectory)
{
    traceEvent("INFO", "SHIM", "START_BEGIN", {{"path", path}, {"working_directory", workingDirectory}});
    if (!isRegularFile(path))
        throw IoError(formatString("ts_shim binary not found: %s", path.c_str()));
    int ends[2];
    if (::pipe(ends) != 0)
        throw IoError(formatString("pipe failed while starting ts_shim: %s", systemError(errno).c_str()));
    if (::fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        throw IoError(formatString("fcntl failed while starting ts_shim: %s", systemError(error).c_str()));
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        throw IoError(formatString("fork failed while starting ts_shim: %s", systemError(error).c_str()));
    }
    if (child == 0)
        runChild(ends[0], ends[1], path.c_str(), workingDirectory.c_str());
    ::close(ends[1]);
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(ends[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    const int readError = errno;
    ::close(ends[0]);
    if (got < 0)
        throw IoError(formatString("could not confirm ts_shim start: %s", systemError(readError).c_str()));
    if (got > 0) {
        ::waitpid(child, nullptr, 0);
        throw IoError(formatString("failed to start %s: %s", path.c_str(), systemError(childError).c_str()));
    }
    {
        std::lock_guard guard(startedShim().lock);
        startedShim().pid = static_cast<long>(child);
        startedShim().program = resolvedPath(path);
    }
    traceEvent("INFO", "SHIM", "START_OK", {{"path", path}, {"pid", formatString("%ld", static_cast<long>(child))}});
    return path;
}

int stopTsShim(const std::string &programDir)
{
    std::string procRoot;
    detail::SignalSender sender;
    {
        std::lock_guard guard(detail::shimSeams().lock);
        procRoot = detail::shimSeams().procRoot;
        sender = detail::shimSeams().sender;
    }
    if (!sender)
        sender = [](pid_t pid, int signal) { return ::kill(pid, signal); };
    traceEvent("INFO", "SHIM", "STOP_SCAN_BEGIN");
    DIR *listing = ::opendir(procRoot.c_str());
    if (!listing)
        return 0;
    const std::set<long> protectedSet = protectedPids(procRoot);
    std::set<std::string> shimPrograms;
    for (const char *name : {"ts_shim", "ts_shim.exe"}) {
        const std::string program = resolvedPath(joinPath(programDir, name));
        if (!program.empty())
            shimPrograms.insert(program);
    }
    StartedShim started;
    {
        std::lock_guard guard(startedShim().lock);
        started.pid = startedShim().pid;
        started.program = startedShim().program;
    }
    int killed = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const long pid = processId(entry->d_name);
        if (pid < 2 || protectedSet.count(pid))
            continue;
        const std::string dir = procRoot + "/" + entry->d_name;
        if (!ownedByCaller(dir))
            continue;
        const std::string program = programOf(dir);
        const bool startedHere = pid == started.pid && program == started.program;
        if (program.empty() || (!startedHere && !shimPrograms.count(program)))
            continue;
        std::string name = readTextFile(dir + "/comm");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        if (sender(static_cast<pid_t>(pid), SIGTERM) != 0)
            continue;
        traceEvent("INFO", "SHIM", "PROCESS_STOPPED", {{"pid", formatString("%ld", pid)}, {"name", name}});
        ++killed;
    }
    ::closedir(listing);
    if (killed > 0)
        sleepSeconds(0.4);
    traceEvent("INFO", "SHIM", "STOP_SCAN_END", {{"killed", formatString("%d", killed)}});
    return killed;
}

std::string readTextFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace fenkflash
