#pragma once

// The two TS link transports: a termios serial port (held with an exclusive
// advisory lock) and an IPv4 TCP socket. Created only by openSerialLink and
// openTcpLink. After a reply timed out, the input that arrived since is dropped
// before the next request, so a late reply never answers it.

#include "fenkflash/TsLink.h"

namespace fenkflash::detail {

class PosixLink : public TsExchange {
public:
    void sendFrame(const std::vector<std::uint8_t> &frame) override;
    std::vector<std::uint8_t> receiveFrame() override;

    int fd = -1;
    double timeoutSeconds = 0;

protected:
    virtual std::size_t readSome(std::uint8_t *buffer, std::size_t wanted) = 0;
    virtual void writeAll(const std::vector<std::uint8_t> &frame) = 0;

private:
    void drainInput();
    bool m_stale = false;
};

class PosixSerial : public PosixLink {
public:
    ~PosixSerial() override;
    void close() override;

protected:
    std::size_t readSome(std::uint8_t *buffer, std::size_t wanted) override;
    void writeAll(const std::vector<std::uint8_t> &frame) override;
};

class PosixTcp : public PosixLink {
public:
    ~PosixTcp() override;
    void close() override;

protected:
    std::size_t readSome(std::uint8_t *buffer, std::size_t wanted) override;
    void writeAll(const std::vector<std::uint8_t> &frame) override;
};

} // namespace fenkflash::detail
