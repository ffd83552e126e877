#pragma once

// A scripted STM32 ROM bootloader behind the USB transport, for tests, the
// scripted flash program and the benchmarks: DFU 1.1 and DfuSe states, status
// with poll timeout, the 0x21/0x41 commands, block n at pointer + (n-2) x the
// programming stride (the transfer size of the session-opening policy), upload, abort, clear status and manifest; descriptors with a
// DfuSe layout string; fault knobs; and a per-block transfer time charged to a
// virtual clock. Only for one thread.

#include "Clock.h"
#include "UsbTransport.h"
#include "fenkflash/MemoryLayout.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace fenkflash::testing {

inline constexpr const char *f4LayoutString = "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg";

struct ScriptedFaults {
    int uploadStalls = 0;          // the next uploads stall (EPIPE), counted down
    bool massEraseRejected = false; // 0x41 without address ends in dfuERROR
    bool writeErrorStatus = false;  // data blocks end in dfuERROR with errWRITE
    int goneAfterRequests = -1;     // the device leaves the bus after that many more requests
    bool shortUpload = false;       // uploads return one byte less than asked
    bool corruptReadBack = false;   // uploads differ from flash once a block was programmed
    bool stallZeroLengthDnload = false;
    bool noManifest = false;        // a zero-length download is ignored
    bool stallAllStatus = false;    // GETSTATUS stalls
    bool vanishOnZeroLength = false; // the device leaves the bus at the zero-length download
    bool stuckInError = false;       // CLRSTATUS and ABORT do not leave dfuERROR
};

struct DownloadRecord {
    std::uint16_t block = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

class ScriptedBootloader {
public:
    explicit ScriptedBootloader(detail::VirtualClock *clock = nullptr);

    int controlTransfer(std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue, std::uint16_t wIndex,
                        std::uint8_t *data, std::uint16_t wLength);

    // Set before the session opens.
    std::string layoutString = f4LayoutString;
    std::uint16_t descriptorTransferSize = 2048;
    std::string serialString = "3276384E3034";
    std::uint32_t busyPollMs = 0;
    double blockSeconds = 0;
    ScriptedFaults faults;
    std::uint8_t state = 2;
    std::uint8_t status = 0;

    // The device's memory.
    std::uint32_t flashBase = 0x08000000;
    std::vector<std::uint8_t> flash;
    std::array<std::uint8_t, 12> uid{0x30, 0x00, 0x2B, 0x00, 0x0B, 0x51, 0x33, 0x34, 0x34, 0x37, 0x38, 0x36};

    // What happened.
    std::uint32_t pointer = 0;
    bool gone = false;
    bool manifested = false;
    bool programmed = false;
    int claims = 0;
    int altSettings = 0;
    std::vector<DownloadRecord> downloads;
    std::vector<std::vector<std::uint8_t>> commands;
    std::vector<std::uint16_t> uploadBlocks;
    int massErases = 0;
    int sectorErases = 0;

private:
    int descriptor(std::uint16_t wValue, std::uint8_t *data, std::uint16_t wLength);
    int download(std::uint16_t wValue, const std::uint8_t *data, std::uint16_t length);
    int upload(std::uint16_t wValue, std::uint8_t *data, std::uint16_t wLength);
    int getStatus(std::uint8_t *data, std::uint16_t wLength);
    void execute();
    void runCommand(const std::vector<std::uint8_t> &command);
    void programBlock(const DownloadRecord &block);
    const MemoryLayout &layout();
    std::uint32_t blockAddress(std::uint16_t block);
    void fail(std::uint8_t code);
    [[noreturn]] void stall(std::uint8_t code);
    std::uint8_t *memoryAt(std::uint32_t address, std::size_t length);
    void charge();

    detail::VirtualClock *m_clock;
    MemoryLayout m_layout;
    enum class Pending { None, Command, Data } m_pending = Pending::None;
    std::vector<std::uint8_t> m_command;
    DownloadRecord m_block;
};

// The transport a session owns, forwarding to a bootloader the test keeps.
class ScriptedTransport : public detail::UsbTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedBootloader> device) : m_device(std::move(device)) {}
    int controlTransfer(std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue, std::uint16_t wIndex,
                        std::uint8_t *data, std::uint16_t wLength, int) override
    {
        return m_device->controlTransfer(bmRequestType, bRequest, wValue, wIndex, data, wLength);
    }
    void setAltSetting(std::uint8_t, std::uint8_t) override { ++m_device->altSettings; }
    void claimInterface(std::uint8_t) override { ++m_device->claims; }

private:
    std::shared_ptr<ScriptedBootloader> m_device;
};

// Makes openDfuSession() reach the bootloader for as long as it lives.
class ScopedScriptedDevice {
public:
    explicit ScopedScriptedDevice(std::shared_ptr<ScriptedBootloader> device);
    ~ScopedScriptedDevice();
    ScopedScriptedDevice(const ScopedScriptedDevice &) = delete;
    ScopedScriptedDevice &operator=(const ScopedScriptedDevice &) = delete;
};

} // namespace fenkflash::testing
