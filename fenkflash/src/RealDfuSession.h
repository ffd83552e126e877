/*
 * Splits the protocol into free functions that are handed the transport and interface number on
 * each call, and a session class that keeps both between calls. Steps such as getStatus and
 * sendDfuSeCommand can therefore run without a session. The session owns its transport and holds
 * the alternate setting, memory layout and transfer size that describe the device. Those fields
 * are public and begin with defaults, so whoever opens a device has to fill them before the
 * getters describe it.
 */
#pragma once

// USB DFU 1.1 with the DfuSe extensions, spoken to the STM32 ROM bootloader over
// a UsbTransport, and RealDfuSession, the DfuSession of a real device. Every step
// is a trace event, so a failed session can be reconstructed from the trace.

#include "UsbTransport.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/DfuSession.h"

#include <memory>

namespace fenkflash::detail {

// The numbers are the bState values a device reports, so they can't be renumbered. States 0, 1 and
// 8 have no name here, so a raw state may match no enumerator.
enum DfuState : std::uint8_t {
    DfuIdle = 2,
    DfuDnloadSync = 3,
    DfuDnBusy = 4,
    DfuDnloadIdle = 5,
    DfuManifestSync = 6,
    DfuManifest = 7,
    DfuUploadIdle = 9,
    DfuError = 10,
};

// Sent as the bRequest of a control transfer, so the DFU standard fixes each value.
enum DfuRequest : std::uint8_t {
    DfuDnload = 1,
    DfuUpload = 2,
    DfuGetStatus = 3,
    DfuClrStatus = 4,
    DfuAbort = 6,
};

// Decoded form of the six-byte GETSTATUS reply. The poll timeout takes three bytes on the wire, so
// 32 bits hold it without loss.
struct DfuStatus {
    std::uint8_t status = 0;
    std::uint32_t pollTimeoutMs = 0;
    std::uint8_t state = 0;
    std::uint8_t iString = 0;
};

DfuStatus parseDfuStatus(const std::uint8_t *bytes, std::size_t size);
DfuStatus getStatus(UsbTransport &transport, std::uint8_t interfaceNumber);
const char *dfuStateName(std::uint8_t state);
void waitForIdle(UsbTransport &transport, std::uint8_t interfaceNumber, const char *operation, double minimumPoll,
                 double timeout);
void abortToIdle(UsbTransport &transport, std::uint8_t interfaceNumber);
void readyForCommand(UsbTransport &transport, std::uint8_t interfaceNumber);
void sendDfuSeCommand(UsbTransport &transport, std::uint8_t interfaceNumber, const std::vector<std::uint8_t> &payload,
                      const char *operation, double minimumPoll, double timeout);
std::vector<std::uint8_t> setAddressCommand(std::uint32_t address);
std::vector<std::uint8_t> eraseCommand(std::uint32_t address);
std::vector<std::uint8_t> massEraseCommand();
bool isStallMessage(const std::string &message);

class RealDfuSession : public DfuSession {
public:
    // Takes over the transport and sends nothing itself; product() and serial() return empty text
    // until their fields are set.
    explicit RealDfuSession(std::unique_ptr<UsbTransport> usb) : transport(std::move(usb)) {}

    std::string product() const override { return productText; }
    std::string serial() const override { return serialText; }
    std::uint16_t transferSize() const override { return blockSize; }
    const MemoryLayout &layout() const override { return flashLayout; }
    std::uint8_t interfaceNumber() const override { return alternate.interfaceNumber; }
    std::uint8_t altSetting() const override { return alternate.alternateSetting; }
    void eraseSector(std::uint32_t address) override;
    void massErase() override;
    void write(std::uint32_t address, const std::uint8_t *data, std::size_t length) override;
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) override;
    void restoreIdle() override;
    void writeWithProgress(std::uint32_t address, const std::uint8_t *data, std::size_t length,
                           const TransferProgress &progress) override;
    std::vector<std::uint8_t> readWithProgress(std::uint32_t address, std::size_t length,
                                               const TransferProgress &progress) override;
    void leave(std::uint32_t jumpAddress) override;

    void setAddress(std::uint32_t address);

    std::unique_ptr<UsbTransport> transport;
    DfuDevice device;
    DfuAlternate alternate{0, 0, 0, 1024, 2};
    MemoryLayout flashLayout;
    // Returned by transferSize(); starts at 1024, the same figure the default alternate carries.
    std::uint16_t blockSize = 1024;
    std::string productText;
    std::string serialText;

private:
    std::uint8_t interface() const { return alternate.interfaceNumber; }
    void uploadBlock(std::uint32_t blockAddress, std::uint16_t block, std::uint16_t chunk,
                     std::vector<std::uint8_t> &result);
    void readdressUpload(std::uint32_t address);
};

// Builds the session's transport for a device path; replaced by tests.
using UsbTransportFactory = std::function<std::unique_ptr<UsbTransport>(const std::string &path)>;
void setUsbTransportFactory(UsbTransportFactory factory); // empty: LinuxUsb
// The folder listed for USB devices, "/sys/bus/usb/devices" unless replaced.
void setUsbDevicesRoot(const std::string &root);
std::string usbDevicesRoot();

} // namespace fenkflash::detail
