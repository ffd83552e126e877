/*
 * Talks to the ECU in one-letter commands over a TsExchange, and lists the serial ports an ECU may
 * be attached to. A request goes through exchange, which frames the body, sends it and waits for
 * the one reply; executeCommand alone sends and reads by itself, since it can do without an
 * answer. A refused command ends differently by caller: text queries return empty text,
 * queryIdentity returns no value, and memory reads and writes throw ProtocolError. Port discovery
 * starts at a sysfs folder whose path can be replaced at run time, guarded by a mutex.
 */
#include "fenkflash/TsRequests.h"

#include "SysfsRoots.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>

namespace fenkflash {

namespace detail {

namespace {

std::mutex rootLock;
std::string ttyRoot = "/sys/class/tty";
std::string deviceDir = "/dev";

} // namespace

void setTtyClassRoot(const std::string &root)
{
    std::lock_guard guard(rootLock);
    ttyRoot = root;
}

std::string ttyClassRoot()
{
    std::lock_guard guard(rootLock);
    return ttyRoot;
}

void setTtyDeviceDir(const std::string &dir)
{
    std::lock_guard guard(rootLock);
    deviceDir = dir;
}

std::string ttyDeviceDir()
{
    std::lock_guard guard(rootLock);
    return deviceDir;
}

} // namespace detail

namespace {

struct Response {
    std::uint8_t status = 0;
    std::vector<std::uint8_t> data;
};

// Nothing here matches a reply to its request, so the next request must wait until this one's
// reply has been read.
Response exchange(TsExchange &link, const std::vector<std::uint8_t> &body)
{
    link.sendFrame(buildTsFrame(body));
    Response response;
    parseTsResponse(link.receiveFrame(), response.status, response.data);
    return response;
}

bool accepted(std::uint8_t status)
{
    // The mask ignores bit 2, so 0 and 4 pass; 1 is refused, and so is 5, which leaves 1.
    return (status & 0xFB) == 0;
}

std::string code(std::uint8_t status)
{
    return formatString("%u", status);
}

// A refusal and an empty answer both give empty text; link errors pass through to the caller.
std::string textQuery(TsExchange &link, char command, const char *meaning, bool trimEnd)
{
    const std::string letter(1, command);
    traceEvent("DEBUG", "TS_PROTOCOL", "REQUEST", {{"command", letter}, {"meaning", meaning}});
    const Response response = exchange(link, {static_cast<std::uint8_t>(command)});
    if (!accepted(response.status)) {
        traceEvent("WARN", "TS_PROTOCOL", "RESPONSE_REJECTED", {{"command", letter}, {"response_code", code(response.status)}});
        return {};
    }
    const auto zero = std::find(response.data.begin(), response.data.end(), 0);
    std::string text(response.data.begin(), zero);
    while (trimEnd && !text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    traceEvent("INFO", "TS_PROTOCOL", "RESPONSE",
               {{"command", letter}, {"response_code", code(response.status)},
                {"payload_bytes", formatString("%zu", response.data.size())}, {"text", text}});
    return text;
}

// Seven bytes with little-endian numbers, unlike the big-endian frame around them: R at offset 258
// for 16 bytes is 52 00 00 02 01 10 00. The first pair is the page, fixed at 0.
std::vector<std::uint8_t> memoryHeader(char command, std::uint16_t offset, std::uint16_t count)
{
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(command)};
    appendLe16(body, 0);
    appendLe16(body, offset);
    appendLe16(body, count);
    return body;
}

bool hasFile(const std::string &dir, const char *name)
{
    struct stat info {};
    return ::stat((dir + "/" + name).c_str(), &info) == 0;
}

// The nearest directory from `path` upwards holding idVendor, at most 16 tested.
std::string usbDeviceDirectory(std::string path)
{
    // The device link of a ttyACM port resolves to a USB interface folder such as 1-2:1.0, while
    // idVendor lies in its parent 1-2. The walk ends before the root folder itself is tested.
    for (int tested = 0; tested < 16; ++tested) {
        if (hasFile(path, "idVendor"))
            return path;
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return {};
        path.erase(slash);
    }
    return {};
}

// sysfs holds the ids as bare hex, so "0483" gives 1155. Text without hex digits gives 0.
std::int32_t hexAttribute(const std::string &path)
{
    return static_cast<std::int32_t>(std::strtol(readFirstLine(path).c_str(), nullptr, 16));
}

CdcPort describePort(const std::string &root, const std::string &name)
{
    CdcPort port{detail::ttyDeviceDir() + "/" + name, name, -1, -1, {}};
    char resolved[PATH_MAX];
    // Symlinks must be resolved first: removing parts of the link's own path would climb through
    // the tty class folder instead of the device tree.
    if (!::realpath((root + "/" + name + "/device").c_str(), resolved))
        return port;
    const std::string usb = usbDeviceDirectory(resolved);
    if (usb.empty())
        return port;
    port.vendorId = hexAttribute(usb + "/idVendor");
    port.productId = hexAttribute(usb + "/idProduct");
    port.serial = readFirstLine(usb + "/serial");
    port.description = readFirstLine(usb + "/product");
    return port;
}

} // namespace

void appendLe16(std::vector<std::uint8_t> &bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::string querySignature(TsExchange &link)
{
    return textQuery(link, 'S', "signature", false);
}

// A FlashError is traced and becomes empty text, where querySignature would pass it on, so a
// missing version doesn't end the caller's work.
std::string queryVersion(TsExchange &link)
{
    try {
        return textQuery(link, 'V', "version", true);
    } catch (const FlashError &error) {
        traceEvent("WARN", "TS_PROTOCOL", "REQUEST_FAILED", {{"command", "V"}, {"error", error.what()}});
        return {};
    }
}

// `error` may be null. It is cleared first, so text in it afterwards belongs to this call. No
// value means the ECU answered with a refusal or a malformed payload; a broken link throws
// instead.
std::optional<EcuIdentity> queryIdentity(TsExchange &link, std::string *error)
{
    if (error)
        error->clear();
    traceEvent("DEBUG", "TS_PROTOCOL", "REQUEST", {{"command", "I"}, {"meaning", "ECU identity"}});
    const Response response = exchange(link, {'I'});
    // Stricter than accepted(): 4 is a refusal here.
    if (response.status != 0) {
        if (error)
            *error = "identity command unsupported";
        traceEvent("DEBUG", "TS_PROTOCOL", "RESPONSE_REJECTED", {{"command", "I"}, {"response_code", code(response.status)}});
        return std::nullopt;
    }
    std::optional<EcuIdentity> identity = parseIdentityPayload(response.data);
    if (!identity) {
        if (error)
            *error = "invalid identity response";
        traceEvent("WARN", "TS_PROTOCOL", "IDENTITY_MALFORMED", {{"payload_bytes", formatString("%zu", response.data.size())}});
        return std::nullopt;
    }
    traceEvent("INFO", "TS_PROTOCOL", "IDENTITY_RESPONSE",
               {{"hardware_name", identity->hardwareName}, {"ecu_serial_number", formatString("%u", identity->serialNumber)}});
    return identity;
}

std::optional<EcuIdentity> parseIdentityPayload(const std::vector<std::uint8_t> &data)
{
    // One leading byte of 1, four of serial number, at least one of name and a closing zero make
    // seven. For example 01 2A 00 00 00 41 00 is serial number 42, name A.
    if (data.size() < 7 || data[0] != 1)
        return std::nullopt;
    const auto zero = std::find(data.begin() + 5, data.end(), 0);
    // Refuses an empty name, a missing zero and bytes after the zero.
    if (zero == data.begin() + 5 || zero == data.end() || zero != data.end() - 1)
        return std::nullopt;
    if (!std::all_of(data.begin() + 5, zero, [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }))
        return std::nullopt;
    EcuIdentity identity;
    identity.serialNumber = static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
                            static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24;
    identity.hardwareName.assign(data.begin() + 5, zero);
    return identity;
}

std::vector<std::uint8_t> readEcuMemory(TsExchange &link, std::uint16_t offset, std::uint16_t count)
{
    traceEvent("DEBUG", "TS_PROTOCOL", "REQUEST",
               {{"command", "R"}, {"page", "0"}, {"offset", formatString("%u", offset)}, {"count", formatString("%u", count)}});
    Response response = exchange(link, memoryHeader('R', offset, count));
    if (!accepted(response.status))
        throw ProtocolError(formatString("TS read at %u failed (code %u)", offset, response.status));
    // A short answer is an error, while surplus bytes are cut off below, so the result has exactly
    // count bytes.
    if (response.data.size() < count)
        throw ProtocolError(
            formatString("TS read at %u returned %zu bytes, wanted %u", offset, response.data.size(), count));
    response.data.resize(count);
    traceEvent("INFO", "TS_PROTOCOL", "READ_OK",
               {{"offset", formatString("%u", offset)}, {"count", formatString("%u", count)},
                {"response_code", code(response.status)}});
    return response.data;
}

void writeEcuMemory(TsExchange &link, std::uint16_t offset, const std::vector<std::uint8_t> &data)
{
    // The count field has 16 bits. The seven header bytes share the frame's own limit, so
    // buildTsFrame refuses data above 65528 bytes.
    if (data.size() > 65535)
        throw ProtocolError("TS write chunk too large");
    traceEvent("INFO", "TS_PROTOCOL", "REQUEST",
               {{"command", "C"}, {"page", "0"}, {"offset", formatString("%u", offset)},
                {"count", formatString("%zu", data.size())}});
    std::vector<std::uint8_t> body = memoryHeader('C', offset, static_cast<std::uint16_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    const Response response = exchange(link, body);
    if (!accepted(response.status))
        throw ProtocolError(formatString("TS write at %u failed (code %u)", offset, response.status));
    traceEvent("INFO", "TS_PROTOCOL", "WRITE_OK",
               {{"offset", formatString("%u", offset)}, {"count", formatString("%zu", data.size())},
                {"response_code", code(response.status)}});
}

// A normal return means the frame was sent, not that the command worked: the reply's status is
// traced but not checked, and a FlashError while waiting for it is only traced. A failed send
// still throws.
void executeCommand(TsExchange &link, const std::string &command, double replyTimeoutSeconds)
{
    traceEvent("INFO", "TS_PROTOCOL", "EXECUTE_BEGIN",
               {{"command", command}, {"reply_timeout_seconds", formatString("%.3f", replyTimeoutSeconds)}});
    std::vector<std::uint8_t> body(command.size() + 1, 'E');
    std::copy(command.begin(), command.end(), body.begin() + 1);
    link.sendFrame(buildTsFrame(body));
    const double deadline = monotonicSeconds() + replyTimeoutSeconds;
    // A wait of zero or less returns with the reply unread; the negated test makes NaN do the
    // same.
    if (!(monotonicSeconds() < deadline))
        return;
    try {
        Response response;
        parseTsResponse(link.receiveFrame(), response.status, response.data);
        traceEvent("INFO", "TS_PROTOCOL", "EXECUTE_REPLY",
                   {{"command", command}, {"response_code", code(response.status)},
                    {"payload_bytes", formatString("%zu", response.data.size())}});
    } catch (const FlashError &error) {
        traceEvent("INFO", "TS_PROTOCOL", "EXECUTE_NO_REPLY_EXPECTED", {{"command", command}, {"error", error.what()}});
    }
}

// An unreadable folder gives an empty list, like a machine without ports. The order is that of
// readdir, which isn't sorted.
std::vector<CdcPort> listCdcPorts()
{
    const std::string root = detail::ttyClassRoot();
    std::vector<CdcPort> ports;
    DIR *listing = ::opendir(root.c_str());
    if (!listing) {
        // Saved before the trace calls, which may change errno.
        const int error = errno;
        traceEvent("WARN", "CDC_DISCOVERY", "SYSFS_OPEN_FAILED",
                   {{"errno", formatString("%d", error)}, {"os_error", systemErrorText(error)}});
        return ports;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.rfind("ttyACM", 0) != 0 && name.rfind("ttyUSB", 0) != 0)
            continue;
        struct stat info {};
        // Entries with no device behind them are left out.
        if (::stat((root + "/" + name + "/device").c_str(), &info) != 0)
            continue;
        CdcPort port = describePort(root, name);
        const std::string vidPid = port.vendorId < 0 || port.productId < 0
                                       ? std::string("unknown")
                                       : formatString("%04X:%04X", port.vendorId, port.productId);
        traceEvent("DEBUG", "CDC_DISCOVERY", "PORT_FOUND",
                   {{"device", port.device}, {"description", port.description}, {"serial", port.serial}, {"vid_pid", vidPid}});
        ports.push_back(std::move(port));
    }
    ::closedir(listing);
    traceEvent("DEBUG", "CDC_DISCOVERY", "SCAN_RESULT", {{"count", formatString("%zu", ports.size())}});
    return ports;
}

} // namespace fenkflash
