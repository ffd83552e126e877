/*
 * Plays the device side of a DfuSe flashing session in memory, so host code can run against it
 * without hardware. Requests enter through controlTransfer, which applies the bus-loss fault first
 * and then dispatches on the DFU request. A download only queues a command or data block; the next
 * GETSTATUS carries it out and moves the state machine on, so a host that skips the status poll
 * changes no flash. Failures inside queued work show up in that status reply, while refused
 * requests throw IoError as a failed USB transfer would.
 */
#include "ScriptedBootloader.h"

#include "RealDfuSession.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Util.h"

#include <algorithm>

namespace fenkflash::testing {

namespace {

enum StatusCode : std::uint8_t {
    errTarget = 0x01,
    errWrite = 0x03,
    errCheckErased = 0x05,
    errAddress = 0x08,
    errUnknown = 0x0E,
    errStalledPacket = 0x0F,
};

const char *stallMessage = "USB control transfer failed: Broken pipe (errno=32)";
const char *goneMessage = "USB control transfer failed: No such device (errno=19)";

std::vector<std::uint8_t> stringDescriptor(const std::string &text)
{
    // The length byte holds 2 + 2 x units, so 126 characters give 254 and 127 would wrap to 0.
    const std::size_t units = std::min<std::size_t>(text.size(), 126);
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * units), 3};
    for (std::size_t i = 0; i < units; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(text[i]));
        bytes.push_back(0);
    }
    return bytes;
}

std::vector<std::uint8_t> configurationDescriptor(std::uint16_t transferSize)
{
    std::vector<std::uint8_t> bytes{9, 2, 0, 0, 1, 1, 0, 0x80, 50};
    // Each alternate setting names string 4 + alt, so descriptor() must answer indexes 4 to 7;
    // alternate 0 gets the layout string.
    for (std::uint8_t alt = 0; alt < 4; ++alt)
        bytes.insert(bytes.end(), {9, 4, 0, alt, 0, 0xFE, 0x01, 0x02, static_cast<std::uint8_t>(4 + alt)});
    bytes.insert(bytes.end(), {9, 0x21, 0x0B, 0xFF, 0x00, static_cast<std::uint8_t>(transferSize),
                               static_cast<std::uint8_t>(transferSize >> 8), 0x1A, 0x01});
    // The total length is patched in once everything is appended: 9 + 4 x 9 + 9 = 54 bytes.
    bytes[2] = static_cast<std::uint8_t>(bytes.size());
    bytes[3] = static_cast<std::uint8_t>(bytes.size() >> 8);
    return bytes;
}

// Cuts the reply to the host's buffer, so a host may read the 9-byte header first and learn the
// full length from it.
int copyOut(const std::vector<std::uint8_t> &reply, std::uint8_t *data, std::uint16_t wLength)
{
    const std::size_t n = std::min<std::size_t>(reply.size(), wLength);
    std::copy_n(reply.begin(), n, data);
    return static_cast<int>(n);
}

} // namespace

ScriptedBootloader::ScriptedBootloader(detail::VirtualClock *clock) : m_clock(clock)
{
    flash.assign(0x100000, 0xFF);
}

void ScriptedBootloader::charge()
{
    // Without a clock, transfers take no virtual time.
    if (m_clock)
        m_clock->advance(blockSeconds);
}

void ScriptedBootloader::fail(std::uint8_t code)
{
    state = detail::DfuError;
    status = code;
}

// Records the error before throwing, so a later GETSTATUS can report the code. Places that throw
// IoError directly leave state and status as they were.
void ScriptedBootloader::stall(std::uint8_t code)
{
    fail(code);
    throw IoError(stallMessage);
}

std::uint8_t *ScriptedBootloader::memoryAt(std::uint32_t address, std::size_t length)
{
    // Comparing offsets instead of address + length keeps a high address from wrapping. With 1 MiB
    // of flash, 0x200 bytes at 0x080FFF00 are refused, because only 0x100 remain.
    if (address >= flashBase && address - flashBase <= flash.size() && length <= flash.size() - (address - flashBase))
        return flash.data() + (address - flashBase);
    const std::uint32_t uidAddress = 0x1FFF7A10;
    if (address >= uidAddress && address - uidAddress <= uid.size() && length <= uid.size() - (address - uidAddress))
        return uid.data() + (address - uidAddress);
    return nullptr;
}

int ScriptedBootloader::controlTransfer(std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue,
                                        std::uint16_t, std::uint8_t *data, std::uint16_t wLength)
{
    // The test comes before the countdown: a value of 2 lets two requests through and fails the
    // third, and -1 never triggers. Once set, gone fails every later request too.
    if (faults.goneAfterRequests == 0)
        gone = true;
    if (faults.goneAfterRequests > 0)
        --faults.goneAfterRequests;
    if (gone)
        throw IoError(goneMessage);
    // Bits 5 and 6 hold the request type and zero means standard, so descriptor reads work in any
    // DFU state and never alter it.
    if ((bmRequestType & 0x60) == 0) {
        if (bRequest == 6)
            return descriptor(wValue, data, wLength);
        throw IoError(stallMessage);
    }
    switch (bRequest) {
    case detail::DfuDnload: return download(wValue, data, wLength);
    case detail::DfuUpload: return upload(wValue, data, wLength);
    case detail::DfuGetStatus: return getStatus(data, wLength);
    case detail::DfuClrStatus:
        if (faults.stuckInError)
            return 0;
        state = detail::DfuIdle;
        status = 0;
        return 0;
    case detail::DfuAbort:
        // Abort reports success in dfuERROR but changes nothing, so the host has to clear the
        // status first. Elsewhere it also drops a queued block that no GETSTATUS has executed yet.
        if (state != detail::DfuError) {
            state = detail::DfuIdle;
            m_pending = Pending::None;
        }
        return 0;
    default: stall(errStalledPacket);
    }
}

int ScriptedBootloader::descriptor(std::uint16_t wValue, std::uint8_t *data, std::uint16_t wLength)
{
    const int type = wValue >> 8, index = wValue & 0xFF;
    if (type == 2)
        return copyOut(configurationDescriptor(descriptorTransferSize), data, wLength);
    if (type != 3)
        throw IoError(stallMessage);
    // The null entries 3 and 4 are answered from the configurable strings before the table is
    // read; a null must not reach std::string.
    static const char *const fixed[] = {"", "STMicroelectronics", "STM32  BOOTLOADER", nullptr,
                                        nullptr, "@Option Bytes  /0x1FFFC000/01*016 e",
                                        "@OTP Memory /0x1FFF7800/01*512 e,01*016 e", "@Device Feature/0xFFFF0000/01*004 e"};
    if (index == 0)
        return copyOut({4, 3, 0x09, 0x04}, data, wLength);
    if (index == 3)
        return copyOut(stringDescriptor(serialString), data, wLength);
    if (index == 4)
        return copyOut(stringDescriptor(layoutString), data, wLength);
    if (index < 8)
        return copyOut(stringDescriptor(fixed[index]), data, wLength);
    throw IoError(stallMessage);
}

int ScriptedBootloader::download(std::uint16_t wValue, const std::uint8_t *data, std::uint16_t length)
{
    // A second download before the polls have led back to dfuDNLOAD-IDLE is refused and ends in
    // dfuERROR.
    if (state != detail::DfuIdle && state != detail::DfuDnloadIdle)
        stall(errStalledPacket);
    if (length == 0) {
        if (faults.vanishOnZeroLength) {
            gone = true;
            throw IoError(goneMessage);
        }
        if (faults.stallZeroLengthDnload) {
            // Clears itself and keeps the state, so a repeated zero-length download gets through.
            faults.stallZeroLengthDnload = false;
            throw IoError(stallMessage);
        }
        if (!faults.noManifest)
            state = detail::DfuManifestSync;
        return 0;
    }
    // Block 0 carries a command, block 1 is refused, and blocks from 2 up carry data.
    if (wValue == 0) {
        m_command.assign(data, data + length);
        commands.push_back(m_command);
        m_pending = Pending::Command;
    } else if (wValue >= 2) {
        m_block.block = wValue;
        m_block.address = blockAddress(wValue);
        m_block.data.assign(data, data + length);
        downloads.push_back(m_block);
        m_pending = Pending::Data;
        charge();
    } else {
        stall(errStalledPacket);
    }
    state = detail::DfuDnloadSync;
    return length;
}

int ScriptedBootloader::upload(std::uint16_t wValue, std::uint8_t *data, std::uint16_t wLength)
{
    if (state != detail::DfuIdle && state != detail::DfuUploadIdle)
        stall(errStalledPacket);
    if (faults.uploadStalls > 0) {
        --faults.uploadStalls;
        stall(errStalledPacket);
    }
    if (wValue < 2)
        stall(errStalledPacket);
    const std::uint32_t address = blockAddress(wValue);
    const std::uint8_t *source = memoryAt(address, wLength);
    if (!source)
        stall(errAddress);
    uploadBlocks.push_back(wValue);
    std::copy_n(source, wLength, data);
    // Flips bits in the returned copy only, in the middle byte (index 1024 of 2048); flash keeps
    // its true content.
    if (faults.corruptReadBack && programmed && address >= flashBase && wLength > 0)
        data[wLength / 2] ^= 0x5A;
    charge();
    state = detail::DfuUploadIdle;
    return faults.shortUpload && wLength > 0 ? wLength - 1 : wLength;
}

int ScriptedBootloader::getStatus(std::uint8_t *data, std::uint16_t wLength)
{
    if (faults.stallAllStatus)
        throw IoError(stallMessage);
    std::uint32_t poll = 0;
    switch (state) {
    case detail::DfuDnloadSync:
        // The first poll does the work and answers dfuDNBUSY with the poll time, the second
        // answers dfuDNLOAD-IDLE. If the work fails, that first reply already carries dfuERROR and
        // its code.
        execute();
        if (state != detail::DfuError) {
            state = detail::DfuDnBusy;
            poll = busyPollMs;
        }
        break;
    case detail::DfuDnBusy: state = detail::DfuDnloadIdle; break;
    case detail::DfuManifestSync:
        state = detail::DfuManifest;
        manifested = true;
        // This reply still goes out; the next request is the first to throw.
        gone = true; // the bootloader starts the program and leaves the bus
        break;
    default: break;
    }
    // Built after the transition, so it shows the new state. The poll time is 24 bits, low byte
    // first: 300 ms is sent as 2C 01 00.
    const std::vector<std::uint8_t> reply{status, static_cast<std::uint8_t>(poll), static_cast<std::uint8_t>(poll >> 8),
                                          static_cast<std::uint8_t>(poll >> 16), state, 0};
    return copyOut(reply, data, wLength);
}

void ScriptedBootloader::execute()
{
    const Pending pending = m_pending;
    m_pending = Pending::None;
    if (pending == Pending::Command)
        runCommand(m_command);
    else if (pending == Pending::Data)
        programBlock(m_block);
}

const MemoryLayout &ScriptedBootloader::layout()
{
    // Parsed on first use and then kept, so changing layoutString later has no effect on addresses
    // or erases.
    if (m_layout.regions.empty())
        m_layout = parseDfuSeLayout(layoutString);
    return m_layout;
}

// The DfuSe rule: block n lies at the pointer + (n - 2) x the programming
// stride, which on the F4 and F7 sector patterns is at least 2048 bytes
// whatever the descriptor advertises.
std::uint32_t ScriptedBootloader::blockAddress(std::uint16_t block)
{
    // With a stride of 2048 and the pointer at 0x08004000, block 3 lies at 0x08004800. Callers
    // reject blocks 0 and 1 beforehand, since block - 2 would wrap.
    const std::uint32_t stride = effectiveTransferSize(descriptorTransferSize, layout());
    return pointer + static_cast<std::uint32_t>(block - 2) * stride;
}

void ScriptedBootloader::runCommand(const std::vector<std::uint8_t> &command)
{
    // The address follows the command byte, low byte first: 21 00 40 00 08 sets the pointer to
    // 0x08004000. The top byte is widened before its shift to stay out of the sign bit.
    const std::uint32_t address = command.size() >= 5
                                      ? static_cast<std::uint32_t>(command[1] | command[2] << 8 | command[3] << 16 |
                                                                   static_cast<std::uint32_t>(command[4]) << 24)
                                      : 0;
    if (command[0] == 0x21 && command.size() == 5) {
        pointer = address;
        return;
    }
    if (command[0] == 0x41 && command.size() == 1) {
        if (faults.massEraseRejected)
            return fail(errUnknown);
        ++massErases;
        // Sectors the layout lists but the flash vector does not hold are skipped without an
        // error.
        for (const FlashSector &sector : erasableSectors(layout()))
            if (std::uint8_t *bytes = memoryAt(sector.address, sector.size))
                std::fill_n(bytes, sector.size, 0xFF);
        return;
    }
    if (command[0] == 0x41 && command.size() == 5) {
        const auto sector = layout().findSector(address);
        if (!sector || !(sector->flags & SectorErasable))
            return fail(errTarget);
        ++sectorErases;
        // Fills from the sector's own start, whatever address inside it the command gave.
        if (std::uint8_t *bytes = memoryAt(sector->address, sector->size))
            std::fill_n(bytes, sector->size, 0xFF);
        return;
    }
    fail(errStalledPacket);
}

void ScriptedBootloader::programBlock(const DownloadRecord &block)
{
    if (faults.writeErrorStatus)
        return fail(errWrite);
    std::uint8_t *target = memoryAt(block.address, block.data.size());
    if (!target || block.address < flashBase)
        return fail(errAddress);
    // The whole block is checked before any byte changes, so a refused block leaves flash
    // untouched. A 0xFF in the data passes over a programmed byte, but even rewriting the same
    // value, such as 0x12 over 0x12, fails.
    for (std::size_t i = 0; i < block.data.size(); ++i)
        if (target[i] != 0xFF && block.data[i] != 0xFF)
            return fail(errCheckErased);
    // Programming only clears bits: 0xFF & 0x12 gives 0x12, and 0x12 & 0xFF keeps 0x12.
    for (std::size_t i = 0; i < block.data.size(); ++i)
        target[i] &= block.data[i];
    programmed = true;
}

ScopedScriptedDevice::ScopedScriptedDevice(std::shared_ptr<ScriptedBootloader> device)
{
    // The factory holds its own share of the bootloader, and each transport it makes forwards to
    // that same object, so flash, state and counters carry over from one session to the next.
    detail::setUsbTransportFactory(
        [device](const std::string &) { return std::make_unique<ScriptedTransport>(device); });
}

ScopedScriptedDevice::~ScopedScriptedDevice()
{
    // Installs an empty factory, not the one set before, so the lifetimes of two such objects must
    // not overlap.
    detail::setUsbTransportFactory({});
}

} // namespace fenkflash::testing
