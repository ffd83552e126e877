#include "RealDfuSession.h"

#include "fenkflash/DfuDevice.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>

namespace fenkflash {

namespace detail {

namespace {

struct Seams {
    std::mutex lock;
    UsbTransportFactory factory;
    std::string devicesRoot = "/sys/bus/usb/devices";
};

Seams &seams()
{
    static Seams instance;
    return instance;
}

std::unique_ptr<UsbTransport> makeTransport(const std::string &path)
{
    UsbTransportFactory factory;
    {
        std::lock_guard guard(seams().lock);
        factory = seams().factory;
    }
    if (factory)
        return factory(path);
    return std::make_unique<LinuxUsb>(path);
}

} // namespace

void setUsbTransportFactory(UsbTransportFactory factory)
{
    std::lock_guard guard(seams().lock);
    seams().factory = std::move(factory);
}

void setUsbDevicesRoot(const std::string &root)
{
    std::lock_guard guard(seams().lock);
    seams().devicesRoot = root;
}

std::string usbDevicesRoot()
{
    std::lock_guard guard(seams().lock);
    return seams().devicesRoot;
}

} // namespace detail

namespace {

using detail::RealDfuSession;
using detail::UsbTransport;

constexpr int dfuTimeoutMs = 60000;

long attributeNumber(const std::string &path, int base)
{
    const std::string text = readFirstLine(path);
    return text.empty() ? 0 : std::strtol(text.c_str(), nullptr, base);
}

std::vector<std::uint8_t> readConfiguration(UsbTransport &transport)
{
    const auto header = detail::controlIn(transport, 0x00, 6, 0x0200, 0, 9, dfuTimeoutMs);
    if (header.size() < 9)
        throw IoError("short configuration descriptor");
    const auto total = static_cast<std::uint16_t>(header[2] | header[3] << 8);
    if (total < 9)
        throw IoError("invalid configuration descriptor length");
    return detail::controlIn(transport, 0x00, 6, 0x0200, 0, total, dfuTimeoutMs);
}

std::uint16_t sizeForName(const DfuAlternate &alternate, const std::string &name)
{
    try {
        return effectiveTransferSize(alternate.transferSize, parseDfuSeLayout(name));
    } catch (const FlashError &) {
        return alternate.transferSize;
    }
}

std::vector<std::string> describeAlternates(UsbTransport &transport, const std::vector<DfuAlternate> &alternates)
{
    std::vector<std::string> names;
    for (const DfuAlternate &alternate : alternates) {
        names.push_back(detail::readStringDescriptor(transport, alternate.stringIndex));
        traceEvent("INFO", "DFU_DESCRIPTOR", "ALTSETTING",
                   {{"interface", formatString("%u", alternate.interfaceNumber)},
                    {"altsetting", formatString("%u", alternate.alternateSetting)},
                    {"string_index", formatString("%u", alternate.stringIndex)},
                    {"advertised_transfer_size", formatString("%u", alternate.transferSize)},
                    {"effective_transfer_size", formatString("%u", sizeForName(alternate, names.back()))},
                    {"protocol", formatString("0x%02X", alternate.protocol)},
                    {"description", names.back()}});
    }
    return names;
}

void chooseInternalFlash(RealDfuSession &session, const std::vector<DfuAlternate> &alternates,
                         const std::vector<std::string> &names)
{
    const DfuAlternate *chosen = selectInternalFlashAlternate(alternates, names);
    if (!chosen)
        throw IoError("no DFU alternate setting for Internal Flash");
    session.alternate = *chosen;
    std::string name;
    for (std::size_t i = 0; i < alternates.size(); ++i) {
        if (alternates[i].interfaceNumber == chosen->interfaceNumber &&
            alternates[i].alternateSetting == chosen->alternateSetting) {
            name = names[i];
            break;
        }
    }
    if (name.empty())
        throw IoError("Internal Flash alternate has no DfuSe layout string");
    session.flashLayout = parseDfuSeLayout(name);
    session.blockSize = effectiveTransferSize(chosen->transferSize, session.flashLayout);
    traceEvent("INFO", "DFU_DESCRIPTOR", "INTERNAL_FLASH_SELECTED",
               {{"interface", formatString("%u", chosen->interfaceNumber)},
                {"altsetting", formatString("%u", chosen->alternateSetting)},
                {"layout_string", name},
                {"advertised_transfer_size", formatString("%u", chosen->transferSize)},
                {"effective_transfer_size", formatString("%u", session.blockSize)},
                {"transfer_size_policy", session.blockSize == chosen->transferSize ? "descriptor" : "stm32f4f7-2048-stride"}});
}

void clearPendingError(RealDfuSession &session)
{
    UsbTransport &transport = *session.transport;
    const std::uint8_t interfaceNumber = session.alternate.interfaceNumber;
    try {
        const detail::DfuStatus status = detail::getStatus(transport, interfaceNumber);
        if (status.state == detail::DfuError || status.status != 0) {
            detail::controlOut(transport, detail::DfuClrStatus, 0, interfaceNumber, nullptr, 0);
            detail::waitForIdle(transport, interfaceNumber, "CLRSTATUS", 0.01, 5);
        }
    } catch (const IoError &error) {
        traceEvent("WARN", "DFU_STATUS", "INITIAL_GETSTATUS_FAILED_TRY_CLEAR", {{"error", error.what()}});
        detail::controlOut(transport, detail::DfuClrStatus, 0, interfaceNumber, nullptr, 0);
    }
}

bool matchesSectorPattern(const MemoryRegion &region, std::uint32_t small, std::uint32_t large)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (region.sectors[i].size != small)
            return false;
    return region.sectors[4].size == large;
}

} // namespace

std::vector<DfuDevice> listDfuDevices()
{
    const std::string root = detail::usbDevicesRoot();
    std::vector<DfuDevice> devices;
    DIR *listing = ::opendir(root.c_str());
    if (!listing) {
        const int error = errno;
        traceEvent("WARN", "DFU_DISCOVERY", "SYSFS_OPEN_FAILED",
                   {{"errno", formatString("%d", error)}, {"os_error", systemErrorText(error)}});
        return devices;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find(':') != std::string::npos || name[0] == '.')
            continue;
        const std::string base = root + "/" + name;
        if (attributeNumber(base + "/idVendor", 16) != 0x0483 || attributeNumber(base + "/idProduct", 16) != 0xDF11)
            continue;
        DfuDevice device;
        device.bus = static_cast<std::int32_t>(attributeNumber(base + "/busnum", 10));
        device.address = static_cast<std::int32_t>(attributeNumber(base + "/devnum", 10));
        device.serial = readFirstLine(base + "/serial");
        device.product = readFirstLine(base + "/product");
        if (device.product.empty())
            device.product = "STM32 BOOTLOADER";
        device.path = formatString("/dev/bus/usb/%03d/%03d", device.bus, device.address);
        traceEvent("INFO", "DFU_DISCOVERY", "DEVICE_FOUND",
                   {{"backend", "sysfs"}, {"path", device.path}, {"product", device.product}, {"serial", device.serial},
                    {"bus", formatString("%d", device.bus)}, {"address", formatString("%d", device.address)}});
        devices.push_back(std::move(device));
    }
    ::closedir(listing);
    traceEvent("DEBUG", "DFU_DISCOVERY", "SCAN_RESULT", {{"os", "Linux"}, {"count", formatString("%zu", devices.size())}});
    return devices;
}

std::unique_ptr<DfuSession> openDfuSession(const DfuDevice &device)
{
    traceEvent("INFO", "DFU_DEVICE", "OPEN_SESSION",
               {{"path", device.path}, {"product", device.product}, {"serial", device.serial}});
    auto session = std::make_unique<RealDfuSession>(detail::makeTransport(device.path));
    session->device = device;
    UsbTransport &transport = *session->transport;
    const std::vector<std::uint8_t> configuration = readConfiguration(transport);
    const std::vector<DfuAlternate> alternates = parseDfuAlternates(configuration.data(), configuration.size());
    traceEvent("INFO", "DFU_DESCRIPTOR", "CONFIG_PARSED",
               {{"bytes", formatString("%zu", configuration.size())},
                {"altsetting_count", formatString("%zu", alternates.size())}});
    if (alternates.empty())
        throw IoError("USB device 0483:df11 has no DFU interface");
    const std::vector<std::string> names = describeAlternates(transport, alternates);
    chooseInternalFlash(*session, alternates, names);
    transport.claimInterface(session->alternate.interfaceNumber);
    transport.setAltSetting(session->alternate.interfaceNumber, session->alternate.alternateSetting);
    clearPendingError(*session);
    session->productText = device.product.empty() ? session->flashLayout.name : device.product;
    session->serialText = device.serial.empty() ? detail::readStringDescriptor(transport, 3) : device.serial;
    traceEvent("INFO", "DFU_DEVICE", "SESSION_READY", {{"product", session->productText}, {"serial", session->serialText}});
    return session;
}

std::vector<DfuAlternate> parseDfuAlternates(const std::uint8_t *d, std::size_t n)
{
    std::vector<DfuAlternate> result;
    if (!d || n <= 8)
        return result;
    std::map<std::uint8_t, std::uint16_t> transferSizes;
    struct Interface {
        DfuAlternate alternate;
        bool dfu = false;
    };
    std::optional<Interface> current;
    const auto flush = [&] {
        if (current && current->dfu && current->alternate.protocol == 2)
            result.push_back(current->alternate);
    };
    std::size_t p = 0;
    while (true) {
        const std::size_t length = d[p];
        if (length < 2 || p + length > n)
            break;
        const std::uint8_t type = d[p + 1];
        if (type == 4 && length >= 9) {
            flush();
            Interface next;
            next.alternate.interfaceNumber = d[p + 2];
            next.alternate.alternateSetting = d[p + 3];
            next.alternate.protocol = d[p + 7];
            next.alternate.stringIndex = d[p + 8];
            next.dfu = d[p + 5] == 0xFE && d[p + 6] == 0x01;
            current = next;
        } else if (type == 0x21 && length >= 7 && current && current->dfu) {
            const auto size = static_cast<std::uint16_t>(d[p + 5] + 256 * d[p + 6]);
            transferSizes[current->alternate.interfaceNumber] = size == 0 ? 1024 : size;
        }
        if (p + length + 2 > n)
            break;
        p += length;
    }
    flush();
    for (DfuAlternate &alternate : result) {
        const auto recorded = transferSizes.find(alternate.interfaceNumber);
        alternate.transferSize = recorded == transferSizes.end() ? 1024 : recorded->second;
        alternate.protocol = 2;
    }
    return result;
}

const DfuAlternate *selectInternalFlashAlternate(const std::vector<DfuAlternate> &alternates,
                                                 const std::vector<std::string> &names)
{
    for (std::size_t i = 0; i < alternates.size() && i < names.size(); ++i) {
        try {
            if (isInternalFlash(parseDfuSeLayout(names[i]).name))
                return &alternates[i];
        } catch (const FlashError &) {
            if (asciiLower(names[i]).find("internal flash") != std::string::npos)
                return &alternates[i];
        }
    }
    for (const DfuAlternate &alternate : alternates)
        if (alternate.protocol == 2)
            return &alternate;
    return alternates.empty() ? nullptr : &alternates.front();
}

std::uint16_t effectiveTransferSize(std::uint16_t advertised, const MemoryLayout &layout)
{
    const std::uint16_t base = advertised == 0 ? 1024 : advertised;
    if (!isInternalFlash(layout.name) || layout.regions.empty())
        return base;
    const MemoryRegion &first = layout.regions.front();
    if (first.address != 0x08000000 || first.sectors.size() < 5)
        return base;
    if (!matchesSectorPattern(first, 0x4000, 0x10000) && !matchesSectorPattern(first, 0x8000, 0x20000))
        return base;
    return std::max<std::uint16_t>(base, 2048);
}

} // namespace fenkflash
