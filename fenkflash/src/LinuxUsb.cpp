#include "UsbTransport.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Failure.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fenkflash::detail {

namespace {

constexpr unsigned maxOpenAttempts = 21;

std::string osError(int error)
{
    return systemErrorText(error);
}

TraceField errnoField(int error)
{
    return {"errno", formatString("%d", error)};
}

} // namespace

const UsbOsCalls &systemUsbOsCalls()
{
    static const UsbOsCalls calls{
        [](const char *path, int flags) { return ::open(path, flags); },
        [](int fd, unsigned long request, void *argument) { return ::ioctl(fd, request, argument); },
        [](int fd) { return ::close(fd); },
    };
    return calls;
}

std::string usbPermissionHint()
{
    return formatString(" The USB access rule %s is missing or not applied. Set up USB access in Velmora, then replug.",
                        usbAccessRuleFile);
}

LinuxUsb::LinuxUsb(const std::string &devicePath, UsbOsCalls os) : path(devicePath), m_os(std::move(os))
{
    traceEvent("INFO", "USB_OS", "OPEN_BEGIN", {{"backend", "usbdevfs"}, {"path", path}});
    unsigned attempts = 0;
    int error = 0;
    while (true) {
        ++attempts;
        const int opened = m_os.open(path.c_str(), O_RDWR);
        if (opened >= 0) {
            fd = opened;
            break;
        }
        error = errno;
        if ((error != EACCES && error != EPERM) || attempts >= maxOpenAttempts) {
            traceEvent("ERROR", "USB_OS", "OPEN_FAILED",
                       {{"backend", "usbdevfs"}, {"path", path}, errnoField(error), {"os_error", osError(error)},
                        {"attempts", formatString("%u", attempts)}});
            const std::string hint = (error == EACCES || error == EPERM) ? usbPermissionHint() : std::string();
            throw IoError(formatString("cannot open %s: %s (errno=%d).%s", path.c_str(), osError(error).c_str(), error,
                                       hint.c_str()));
        }
        traceEvent("WARN", "USB_OS", "OPEN_RETRY",
                   {{"backend", "usbdevfs"}, {"path", path}, {"attempt", formatString("%u", attempts)},
                    errnoField(error), {"os_error", osError(error)}, {"retry_delay_ms", "100"}});
        sleepSeconds(0.1);
    }
    traceEvent("INFO", "USB_OS", "OPEN_OK",
               {{"backend", "usbdevfs"}, {"path", path}, {"attempts", formatString("%u", attempts)},
                {"udev_wait_ms", formatString("%u", (attempts - 1) * 100)}});
}

LinuxUsb::~LinuxUsb()
{
    if (fd >= 0)
        m_os.close(fd);
}

void LinuxUsb::claimInterface(std::uint8_t interfaceNumber)
{
    traceEvent("INFO", "USB_OS", "CLAIM_BEGIN", {{"backend", "usbdevfs"}, {"interface", formatString("%u", interfaceNumber)}});
    unsigned int number = interfaceNumber;
    if (m_os.ioctl(fd, USBDEVFS_CLAIMINTERFACE, &number) == 0) {
        traceEvent("INFO", "USB_OS", "CLAIM_OK", {{"detached_driver", "false"}});
        return;
    }
    const int first = errno;
    traceEvent("WARN", "USB_OS", "CLAIM_RETRY_DETACH", {errnoField(first), {"os_error", osError(first)}});
    usbdevfs_ioctl disconnect{};
    disconnect.ifno = interfaceNumber;
    disconnect.ioctl_code = USBDEVFS_DISCONNECT;
    disconnect.data = nullptr;
    m_os.ioctl(fd, USBDEVFS_IOCTL, &disconnect);
    number = interfaceNumber;
    if (m_os.ioctl(fd, USBDEVFS_CLAIMINTERFACE, &number) != 0) {
        const int error = errno;
        traceEvent("ERROR", "USB_OS", "CLAIM_FAILED", {errnoField(error), {"os_error", osError(error)}});
        throw IoError(formatString("USBDEVFS_CLAIMINTERFACE failed: %s (errno=%d)", osError(error).c_str(), error));
    }
    traceEvent("INFO", "USB_OS", "CLAIM_OK", {{"detached_driver", "true"}});
}

void LinuxUsb::setAltSetting(std::uint8_t interfaceNumber, std::uint8_t altSetting)
{
    traceEvent("INFO", "USB_OS", "SET_ALT_BEGIN",
               {{"backend", "usbdevfs"}, {"interface", formatString("%u", interfaceNumber)},
                {"altsetting", formatString("%u", altSetting)}});
    usbdevfs_setinterface setting{};
    setting.interface = interfaceNumber;
    setting.altsetting = altSetting;
    if (m_os.ioctl(fd, USBDEVFS_SETINTERFACE, &setting) != 0) {
        const int error = errno;
        traceEvent("ERROR", "USB_OS", "SET_ALT_FAILED", {errnoField(error), {"os_error", osError(error)}});
        throw IoError(formatString("USBDEVFS_SETINTERFACE failed: %s (errno=%d)", osError(error).c_str(), error));
    }
    traceEvent("INFO", "USB_OS", "SET_ALT_OK", {{"altsetting", formatString("%u", altSetting)}});
}

int LinuxUsb::controlTransfer(std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue,
                              std::uint16_t wIndex, std::uint8_t *data, std::uint16_t wLength, int timeoutMs)
{
    usbdevfs_ctrltransfer request{};
    request.bRequestType = bmRequestType;
    request.bRequest = bRequest;
    request.wValue = wValue;
    request.wIndex = wIndex;
    request.wLength = wLength;
    request.timeout = static_cast<std::uint32_t>(timeoutMs);
    request.data = data;
    int result = m_os.ioctl(fd, USBDEVFS_CONTROL, &request);
    if (result < 0 && errno == EPIPE) {
        traceEvent("WARN", "USB_OS", "CONTROL_EPIPE_RETRY",
                   {{"backend", "usbdevfs"}, {"b_request", formatString("0x%02X", bRequest)},
                    {"w_value", formatString("0x%04X", wValue)}});
        unsigned int endpoint = 0;
        m_os.ioctl(fd, USBDEVFS_CLEAR_HALT, &endpoint);
        result = m_os.ioctl(fd, USBDEVFS_CONTROL, &request);
    }
    if (result < 0) {
        const int error = errno;
        traceEvent("ERROR", "USB_OS", "CONTROL_FAILED",
                   {{"backend", "usbdevfs"}, errnoField(error), {"os_error", osError(error)}});
        throw IoError(formatString("USB control transfer failed: %s (errno=%d)", osError(error).c_str(), error));
    }
    traceEvent("DEBUG", "USB_OS", "CONTROL_OK", {{"backend", "usbdevfs"}, {"transferred", formatString("%d", result)}});
    if ((bmRequestType & 0x80) && wLength > 0 && result == 0)
        throw IoError("USB control IN transferred 0 bytes");
    return result;
}

} // namespace fenkflash::detail
