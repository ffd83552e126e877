/*
 * Carries framed requests and replies over a serial port or a TCP socket. A frame is a two-byte
 * size, the body and a four-byte CRC of the body, with the numbers big-endian. buildTsFrame makes
 * one, sendFrame writes it whole, and receiveFrame collects one reply through the link's readSome;
 * parseTsResponse then checks the CRC and splits off the status. Both links share PosixLink, which
 * remembers that a reply failed and clears the input before the next send. The descriptor belongs
 * to the link and is closed by its destructor.
 */
#include "fenkflash/TsLink.h"

#include "PosixLinks.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace fenkflash {

namespace {

// Bounds the buffer that a size field received from the peer can make readTsFrame allocate.
constexpr std::uint32_t maxResponsePayload = 16384;
constexpr std::size_t maxRequestBody = 65535;

std::string systemError(int error)
{
    return systemErrorText(error);
}

// Saturates instead of overflowing int; negative waits become 0, an immediate check. Fractions are
// cut off, so 0.25 s gives 250 and 0.0005 s gives 0.
int pollMilliseconds(double seconds)
{
    const double ms = seconds * 1000.0;
    return ms >= 2147483647.0 ? 2147483647 : ms <= 0 ? 0 : static_cast<int>(ms);
}

// A hang-up or error counts as ready, so the read or write that follows reports it. A timeout and
// a failed poll both give false.
bool waitFor(int fd, short events, double seconds)
{
    pollfd entry{fd, events, 0};
    return ::poll(&entry, 1, pollMilliseconds(seconds)) > 0 && (entry.revents & (events | POLLHUP | POLLERR));
}

std::uint32_t readBe32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Reads exactly `count` bytes at `into`, asking only for what is missing.
bool readExactly(const TsByteReader &reader, std::uint8_t *into, std::size_t count)
{
    std::size_t have = 0;
    while (have < count) {
        const std::size_t got = reader(into + have, count - have);
        // For the links here zero stands for a timeout or a closed peer. Their timeout runs anew
        // for each reader call, not for the whole count.
        if (got == 0)
            return false;
        have += got;
    }
    return true;
}

} // namespace

namespace detail {

std::vector<std::uint8_t> PosixLink::receiveFrame()
{
    try {
        return readTsFrame([this](std::uint8_t *buffer, std::size_t wanted) { return readSome(buffer, wanted); });
    } catch (const FramingError &) {
        // After a bad size or a timeout, the rest of the reply may still arrive. sendFrame
        // discards what has come in before the next request, as it would otherwise be read as the
        // new reply's header.
        m_stale = true;
        throw;
    }
}

void PosixLink::sendFrame(const std::vector<std::uint8_t> &frame)
{
    if (m_stale) {
        drainInput();
        m_stale = false;
    }
    writeAll(frame);
}

void PosixLink::drainInput()
{
    std::uint8_t scratch[512];
    while (fd >= 0 && waitFor(fd, POLLIN, 0)) {
        const ssize_t n = ::read(fd, scratch, sizeof scratch);
        if (n <= 0)
            break;
    }
}

PosixSerial::~PosixSerial()
{
    PosixSerial::close();
}

// Can be called again, since fd is -1 afterwards; the destructor relies on that after an explicit
// close.
void PosixSerial::close()
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

// May return fewer bytes than wanted; readExactly asks again. The port is opened non-blocking, so
// waitFor supplies the timeout, and EAGAIN after it counts as no data.
std::size_t PosixSerial::readSome(std::uint8_t *buffer, std::size_t wanted)
{
    if (!waitFor(fd, POLLIN, timeoutSeconds))
        return 0;
    const ssize_t n = ::read(fd, buffer, wanted);
    if (n >= 0)
        return static_cast<std::size_t>(n);
    if (errno == EAGAIN)
        return 0;
    throw IoError(formatString("serial read failed: %s", systemError(errno).c_str()));
}

void PosixSerial::writeAll(const std::vector<std::uint8_t> &frame)
{
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::write(fd, frame.data() + done, frame.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EAGAIN) {
            // The output queue is full; timeoutSeconds limits each such wait, not the whole frame.
            if (!waitFor(fd, POLLOUT, timeoutSeconds))
                throw IoError("serial write timed out");
            continue;
        }
        throw IoError(formatString("serial write failed: %s", systemError(errno).c_str()));
    }
}

PosixTcp::~PosixTcp()
{
    PosixTcp::close();
}

void PosixTcp::close()
{
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
}

// The wait is limited by the SO_RCVTIMEO that openTcp sets. An orderly close by the peer also
// returns 0, so readTsFrame reports both as a timeout.
std::size_t PosixTcp::readSome(std::uint8_t *buffer, std::size_t wanted)
{
    const ssize_t n = ::recv(fd, buffer, wanted, 0);
    if (n >= 0)
        return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT)
        return 0;
    throw IoError(formatString("TCP recv failed: %s", systemError(errno).c_str()));
}

// MSG_NOSIGNAL: a peer that has gone fails the send instead of raising SIGPIPE.
void PosixTcp::writeAll(const std::vector<std::uint8_t> &frame)
{
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            throw IoError("TCP send failed");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace detail

namespace {

using detail::PosixSerial;
using detail::PosixTcp;

void configureSerial(int fd)
{
    termios attributes{};
    // Raw mode stops the terminal driver from echoing or translating bytes, which would damage
    // binary frames. A device that isn't a terminal fails this test and keeps its settings.
    if (::tcgetattr(fd, &attributes) == 0) {
        ::cfmakeraw(&attributes);
        attributes.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&attributes, B115200);
        ::cfsetospeed(&attributes, B115200);
        ::tcsetattr(fd, TCSANOW, &attributes);
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);
}

std::unique_ptr<TsExchange> openSerial(const std::string &device, double timeoutSeconds)
{
    auto link = std::make_unique<PosixSerial>();
    link->timeoutSeconds = timeoutSeconds;
    // O_NONBLOCK also keeps open() from waiting for carrier; O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    link->fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link->fd < 0)
        throw IoError(formatString("cannot open %s: %s", device.c_str(), systemError(errno).c_str()));
    // Advisory, so it only excludes programs that lock the port as well. Taken before
    // configureSerial, so a port locked by another program isn't reconfigured or flushed.
    if (::flock(link->fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close() may change errno before the message is built.
        const int error = errno;
        ::close(link->fd);
        link->fd = -1;
        throw IoError(formatString("%s is busy (ts_shim or TunerStudio holding it?): %s", device.c_str(),
                                   systemError(error).c_str()));
    }
    configureSerial(link->fd);
    return link;
}

std::unique_ptr<TsExchange> openTcp(const std::string &host, int port, double timeoutSeconds)
{
    auto link = std::make_unique<PosixTcp>();
    link->timeoutSeconds = timeoutSeconds;
    link->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (link->fd < 0)
        throw IoError("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Accepts dotted IPv4 addresses only; no name lookup takes place, so "localhost" is refused.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        link->close();
        throw IoError(formatString("bad host %s", host.c_str()));
    }
    timeval timeout{};
    // The fraction goes into microseconds: 1.25 s becomes 1 and 250000. Both zero would mean no
    // time limit. The options are set before connect, which SO_SNDTIMEO limits as well on Linux.
    timeout.tv_sec = static_cast<time_t>(timeoutSeconds);
    timeout.tv_usec = static_cast<suseconds_t>((timeoutSeconds - static_cast<double>(timeout.tv_sec)) * 1e6);
    ::setsockopt(link->fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(link->fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(link->fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        link->close();
        throw IoError(formatString("cannot connect to %s:%d: %s", host.c_str(), port, systemError(error).c_str()));
    }
    return link;
}

} // namespace

// Records the outcome and rethrows the same exception, so the caller sees the error as openSerial
// raised it.
std::unique_ptr<TsExchange> openSerialLink(const std::string &device, double timeoutSeconds)
{
    traceEvent("INFO", "TS_LINK", "SERIAL_OPEN_BEGIN",
               {{"device", device}, {"timeout_seconds", formatString("%.3f", timeoutSeconds)}});
    try {
        auto link = openSerial(device, timeoutSeconds);
        traceEvent("INFO", "TS_LINK", "SERIAL_OPEN_OK", {{"device", device}});
        return link;
    } catch (const std::exception &error) {
        traceEvent("WARN", "TS_LINK", "SERIAL_OPEN_FAILED", {{"device", device}, {"error", error.what()}});
        throw;
    }
}

std::unique_ptr<TsExchange> openTcpLink(const std::string &host, int port, double timeoutSeconds)
{
    const std::string portText = formatString("%d", port);
    traceEvent("DEBUG", "TS_LINK", "TCP_OPEN_BEGIN",
               {{"host", host}, {"port", portText}, {"timeout_seconds", formatString("%.3f", timeoutSeconds)}});
    try {
        auto link = openTcp(host, port, timeoutSeconds);
        traceEvent("INFO", "TS_LINK", "TCP_OPEN_OK", {{"host", host}, {"port", portText}});
        return link;
    } catch (const std::exception &error) {
        traceEvent("DEBUG", "TS_LINK", "TCP_OPEN_FAILED", {{"host", host}, {"port", portText}, {"error", error.what()}});
        throw;
    }
}

// The size counts the body alone: the single letter S makes 00 01 53 and four CRC bytes, seven in
// total. Empty bodies are refused, and so are those a 16-bit size can't describe.
std::vector<std::uint8_t> buildTsFrame(const std::vector<std::uint8_t> &body)
{
    if (body.empty())
        throw FramingError("cannot frame an empty body");
    if (body.size() > maxRequestBody)
        throw FramingError(formatString("cannot frame a body of %zu bytes (at most 65535)", body.size()));
    std::vector<std::uint8_t> frame;
    frame.reserve(body.size() + 6);
    frame.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    const std::uint32_t crc = crc32(body.data(), body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<std::uint8_t>(crc >> shift));
    return frame;
}

// Returns the frame complete but unchecked; the CRC is left to parseTsResponse.
std::vector<std::uint8_t> readTsFrame(const TsByteReader &reader)
{
    std::uint8_t header[2];
    if (!readExactly(reader, header, 2))
        throw FramingError("timed out waiting for a TS response");
    const std::uint32_t length = static_cast<std::uint32_t>(header[0] << 8 | header[1]);
    if (length == 0 || length > maxResponsePayload)
        throw FramingError(formatString("implausible TS size %u", length));
    std::vector<std::uint8_t> frame(2 + length + 4, 0);
    frame[0] = header[0];
    frame[1] = header[1];
    if (!readExactly(reader, frame.data() + 2, length + 4))
        throw FramingError("timed out mid TS response");
    return frame;
}

void parseTsResponse(const std::vector<std::uint8_t> &frame, std::uint8_t &status, std::vector<std::uint8_t> &data)
{
    if (frame.size() < 7)
        throw FramingError("TS response shorter than 7 bytes");
    const std::size_t length = static_cast<std::size_t>(frame[0] << 8 | frame[1]);
    if (length == 0 || length + 6 != frame.size())
        throw FramingError("TS response size does not match the buffer");
    if (crc32(frame.data() + 2, length) != readBe32(frame.data() + 2 + length))
        throw FramingError("TS response CRC mismatch");
    // Reached only after all checks, so a failed check leaves both outputs untouched. With a size
    // of 4 in a 10-byte frame, the data are bytes 3 to 5; a size of 1 leaves data empty.
    status = frame[2];
    data.assign(frame.begin() + 3, frame.begin() + 2 + static_cast<std::ptrdiff_t>(length));
}

} // namespace fenkflash
