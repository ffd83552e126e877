#pragma once

// The TS link to a running ECU: one framed request, one framed response, over
// its USB serial port or over TCP to the TS shim. Frames are a big-endian 2-byte
// length, the payload and a big-endian CRC-32 of the payload. A link belongs to
// one thread; every wait is bounded by the link timeout.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fenkflash {

class TsExchange {
public:
    virtual ~TsExchange() = default;
    virtual void sendFrame(const std::vector<std::uint8_t> &frame) = 0;
    virtual std::vector<std::uint8_t> receiveFrame() = 0;
    virtual void close() = 0;
};

std::unique_ptr<TsExchange> openSerialLink(const std::string &device, double timeoutSeconds);
std::unique_ptr<TsExchange> openTcpLink(const std::string &host, int port, double timeoutSeconds);

// Stores up to `wanted` bytes and returns their count; 0 when none came in time
// or the peer closed.
using TsByteReader = std::function<std::size_t(std::uint8_t *buffer, std::size_t wanted)>;

std::vector<std::uint8_t> buildTsFrame(const std::vector<std::uint8_t> &body);
std::vector<std::uint8_t> readTsFrame(const TsByteReader &reader);
void parseTsResponse(const std::vector<std::uint8_t> &frame, std::uint8_t &status, std::vector<std::uint8_t> &data);

} // namespace fenkflash
