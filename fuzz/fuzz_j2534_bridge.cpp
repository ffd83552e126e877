// J2534 bridge protocol: the input is what the bridge program sends back
// over its socket (its greeting, then the replies) while the driver makes a
// fixed run of calls that needs every shape of reply: open, connect,
// version, a filter, a write, reads until the bridge stops, an ioctl and
// the last error. A reply that ends early or says more than a message or a
// text may hold stops the bridge driver; nothing is read outside a message.

#include "comms/J2534Driver.h"

#include <QString>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace vl::comms::j2534;

constexpr int kMostReads = 32;

// The bridge's side: as much of the input as the socket takes at once, then
// the end of the stream.
void sendInput(int socket, const std::uint8_t *data, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(socket, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    ::shutdown(socket, SHUT_WR);
}

void runCalls(Driver &driver)
{
    ulong64 device = 0;
    ulong64 channel = 0;
    ulong64 filter = 0;
    ulong64 value = 0;
    driver.open(&device);
    driver.connect(device, 6, 0, 500000, &channel);
    QString firmware, library, api;
    driver.readVersion(device, &firmware, &library, &api);
    if (firmware.size() > kMaxTextLength || library.size() > kMaxTextLength || api.size() > kMaxTextLength)
        std::abort();
    PassThruMsg mask, pattern, flow;
    mask.dataSize = pattern.dataSize = flow.dataSize = 4;
    driver.startMsgFilter(channel, 3, &mask, &pattern, &flow, &filter);
    PassThruMsg message;
    message.dataSize = 12;
    ulong64 count = 1;
    driver.writeMsgs(channel, &message, &count, 10);
    for (int i = 0; i < kMostReads; ++i) {
        count = 1;
        message.dataSize = 0;
        if (driver.readMsgs(channel, &message, &count, 10) == kErrDeviceNotConnected)
            break;
        if (count > 0 && message.dataSize > ulong64(kMaxDataSize))
            std::abort();
    }
    driver.ioctl(channel, 2, &value);
    driver.lastError();
    driver.disconnect(channel);
    driver.close(device);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    sendInput(pair[1], data, size);
    QString error;
    if (const auto driver = bridgeDriverOnSocket(pair[0], QStringLiteral("fuzz-bridge"),
                                                 QStringLiteral("driver.so"), &error))
        runCalls(*driver);
    else if (error.isEmpty())
        std::abort();
    ::close(pair[1]);
    return 0;
}
