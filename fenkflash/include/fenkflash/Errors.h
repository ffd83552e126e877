#pragma once

// The failures of every operation of the flashing library. Each class carries
// only its message; the class itself tells what kind of failure it was, and the
// failure record of the trace names it.

#include <stdexcept>
#include <string>

namespace fenkflash {

class FlashError : public std::runtime_error {
public:
    explicit FlashError(const std::string &message) : std::runtime_error(message) {}
};

// A DFU device or the ECU answered against its protocol.
class ProtocolError : public FlashError {
public:
    using FlashError::FlashError;
};

// A firmware image, a DfuSe layout or a flash plan is unusable.
class ImageError : public FlashError {
public:
    using FlashError::FlashError;
};

// No device was found, too many were, or the ECU did not come up in DFU.
class DiscoveryError : public FlashError {
public:
    using FlashError::FlashError;
};

// An operating-system call failed: files, processes, ports, sockets, USB.
class IoError : public FlashError {
public:
    using FlashError::FlashError;
};

// A TS reply frame is malformed.
class FramingError : public FlashError {
public:
    using FlashError::FlashError;
};

} // namespace fenkflash
