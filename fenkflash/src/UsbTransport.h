#pragma once

// The library's only USB layer: control transfers on endpoint 0 of one device
// through the Linux USB device filesystem, and the traced request helpers every
// DFU request and descriptor read goes through. A transport is used by one
// thread at a time; every call blocks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fenkflash::detail {

class UsbTransport {
public:
    virtual ~UsbTransport() = default;
    // Returns the number of bytes transferred; throws IoError.
    virtual int controlTransfer(std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue,
                                std::uint16_t wIndex, std::uint8_t *data, std::uint16_t wLength, int timeoutMs) = 0;
    virtual void setAltSetting(std::uint8_t interfaceNumber, std::uint8_t altSetting) = 0;
    virtual void claimInterface(std::uint8_t interfaceNumber) = 0;
};

// The system calls LinuxUsb makes; each reports failure as -1 with errno set.
// Tests replace them to play devices that refuse, stall or vanish.
struct UsbOsCalls {
    std::function<int(const char *path, int flags)> open;
    std::function<int(int fd, unsigned long request, void *argument)> ioctl;
    std::function<int(int fd)> close;
};

const UsbOsCalls &systemUsbOsCalls();

// The USB device file of one device, opened read-write.
class LinuxUsb : public UsbTransport {
public:
    explicit LinuxUsb(const std::string &path, UsbOsCalls os = systemUsbOsCalls());
    ~LinuxUsb() override;
    LinuxUsb(const LinuxUsb &) = delete;
    LinuxUsb &operator=(const LinuxUsb &) = delete;

    int controlTransfer(std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue, std::uint16_t wIndex,
                        std::uint8_t *data, std::uint16_t wLength, int timeoutMs) override;
    void setAltSetting(std::uint8_t interfaceNumber, std::uint8_t altSetting) override;
    void claimInterface(std::uint8_t interfaceNumber) override;

    std::string path;
    int fd = -1;

private:
    UsbOsCalls m_os;
};

// The text after "(errno=%d)." of an open refused for lack of permission.
std::string usbPermissionHint();

std::vector<std::uint8_t> controlIn(UsbTransport &transport, std::uint8_t requestTypeBase, std::uint8_t bRequest,
                                    std::uint16_t wValue, std::uint16_t wIndex, std::uint16_t wLength, int timeoutMs);
void controlOut(UsbTransport &transport, std::uint8_t bRequest, std::uint16_t wValue, std::uint16_t wIndex,
                const std::uint8_t *data, std::uint16_t length);
std::string readStringDescriptor(UsbTransport &transport, std::uint8_t index);

} // namespace fenkflash::detail
