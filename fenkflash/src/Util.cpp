#include "fenkflash/Util.h"

#include "Clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fenkflash {

namespace {

std::atomic<detail::Clock *> installedClock{nullptr};

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

namespace detail {

void setClock(Clock *clock)
{
    installedClock.store(clock);
}

timespec sleepRequest(double seconds)
{
    timespec request{};
    constexpr double maxSeconds = 9223372036854775807.0;
    if (!(seconds < maxSeconds)) {
        request.tv_sec = std::numeric_limits<time_t>::max();
        return request;
    }
    const double whole = std::trunc(seconds);
    request.tv_sec = static_cast<time_t>(whole);
    long nanos = static_cast<long>((seconds - whole) * 1e9);
    request.tv_nsec = nanos > 999999999L ? 999999999L : nanos;
    return request;
}

} // namespace detail

std::string systemErrorText(int error)
{
    // Unlike strerror, strerrordesc_np never follows LC_MESSAGES.
    if (const char *text = ::strerrordesc_np(error))
        return text;
    return formatString("Unknown error %d", error);
}

std::string formatString(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string result;
    if (length > 0) {
        result.resize(static_cast<std::size_t>(length));
        std::vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    return result;
}

double monotonicSeconds()
{
    if (detail::Clock *clock = installedClock.load())
        return clock->now();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void sleepSeconds(double seconds)
{
    if (!(seconds > 0))
        return;
    if (detail::Clock *clock = installedClock.load()) {
        clock->sleep(seconds);
        return;
    }
    timespec request = detail::sleepRequest(seconds);
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

std::string executablePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length < 1)
        return ".";
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string executableDir()
{
    const std::string path = executablePath();
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash);
}

bool isRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string fileNameOf(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder == ".")
        return name;
    if (isSeparator(folder.back()))
        return folder + name;
    return folder + "/" + name;
}

bool isIniNamed(const std::string &name, const std::string &prefix)
{
    if (name.size() <= 4 || name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size())
        return false;
    return asciiLower(name.substr(name.size() - 4)) == ".ini";
}

std::uint32_t crc32(const std::uint8_t *data, std::size_t size)
{
    // zlib takes its length as uInt: long inputs go in slices it can hold.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    constexpr std::size_t kSlice = std::numeric_limits<uInt>::max();
    while (size > 0) {
        const std::size_t slice = std::min(size, kSlice);
        crc = ::crc32(crc, data, static_cast<uInt>(slice));
        data += slice;
        size -= slice;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string readFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

std::string asciiLower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace fenkflash
