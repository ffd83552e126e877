#pragma once

// The one abstraction through which the library talks to a device in the STM32
// ROM DFU bootloader, and FakeDfuSession, an in-memory bootloader with the same
// layout rules for running a whole flash session without hardware.
//
// A session is used by one thread at a time and locks nothing. Every operation
// reports failure by throwing: ProtocolError when the device refuses or answers
// wrongly, IoError when the operating system's USB access fails.

#include "fenkflash/MemoryLayout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fenkflash {

// (bytes done so far, total bytes); may be empty.
using TransferProgress = std::function<void(std::size_t, std::size_t)>;

class DfuSession {
public:
    virtual ~DfuSession() = default;
    virtual std::string product() const = 0;
    virtual std::string serial() const = 0;
    virtual std::uint16_t transferSize() const = 0;
    virtual const MemoryLayout &layout() const = 0;
    virtual std::uint8_t interfaceNumber() const = 0;
    virtual std::uint8_t altSetting() const = 0;
    virtual void eraseSector(std::uint32_t address) = 0;
    virtual void massErase() = 0;
    virtual void write(std::uint32_t address, const std::uint8_t *data, std::size_t length) = 0;
    virtual std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) = 0;
    virtual void restoreIdle() = 0;
    virtual void writeWithProgress(std::uint32_t address, const std::uint8_t *data, std::size_t length,
                                   const TransferProgress &progress) = 0;
    virtual std::vector<std::uint8_t> readWithProgress(std::uint32_t address, std::size_t length,
                                                       const TransferProgress &progress) = 0;
    // Ends DFU mode and starts the program at the jump address. A real device is
    // gone afterwards; nothing but destruction follows.
    virtual void leave(std::uint32_t jumpAddress) = 0;
};

// Flash held in memory: byte i of memory is address flashBase + i. Writes need
// no prior erase; it writes no trace events.
class FakeDfuSession : public DfuSession {
public:
    FakeDfuSession(MemoryLayout layout, std::vector<std::uint8_t> memory, std::uint16_t transferSize);

    std::string product() const override { return "fake"; }
    std::string serial() const override { return "test"; }
    std::uint16_t transferSize() const override { return blockSize; }
    const MemoryLayout &layout() const override { return flashLayout; }
    std::uint8_t interfaceNumber() const override { return 0; }
    std::uint8_t altSetting() const override { return 0; }
    void eraseSector(std::uint32_t address) override;
    void massErase() override;
    void write(std::uint32_t address, const std::uint8_t *data, std::size_t length) override;
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) override;
    void restoreIdle() override {}
    void writeWithProgress(std::uint32_t address, const std::uint8_t *data, std::size_t length,
                           const TransferProgress &progress) override;
    std::vector<std::uint8_t> readWithProgress(std::uint32_t address, std::size_t length,
                                               const TransferProgress &progress) override;
    void leave(std::uint32_t jumpAddress) override;

    MemoryLayout flashLayout;
    std::vector<std::uint8_t> memory;
    std::uint32_t flashBase = 0x08000000;
    std::uint16_t blockSize = 0;
    bool left = false;
    std::uint32_t leaveAddress = 0;

protected:
    // Offset of the address in memory; throws when it lies outside.
    std::size_t offsetOf(std::uint32_t address) const;
};

// True when the first eight bytes of an application image read back from flash
// look erased (stack pointer or reset vector 0 or 0xFFFFFFFF), or there are fewer.
bool vectorsLookErased(const std::uint8_t *data, std::size_t size);

// True when an error message says the device has gone, not that it refused.
bool isDeviceGoneMessage(const std::string &message);

} // namespace fenkflash
