/*
 * Carries out flash commands and block transfers over USB with the DfuSe protocol, ST's extension
 * of DFU. A transfer sets an address pointer and then sends numbered blocks; the device works out
 * each address from the pointer and the block number. Reads and writes therefore keep the block
 * number, offset and pointer in step, and reset them together. Erase, address and block steps
 * share one transport and interface, so the device state left by one matters to the next. Failures
 * are thrown, except where leaving DFU makes the device disappear.
 */
#include "RealDfuSession.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <algorithm>

namespace fenkflash::detail {

namespace {

// Applies to the data stage of a single block upload, which may thus take up to 60 seconds.
constexpr int dfuTimeoutMs = 60000;
// Tested with "greater than", so the pointer is renewed as soon as 0x20000 bytes have passed. With
// 2048-byte blocks that is after 64 blocks, numbered 2 to 65.
constexpr std::size_t readdressAfter = 0x1FFFF; // the pointer is set again every 128 KiB
// Counts retries in a row for the same block, so a block is tried at most four times.
constexpr int maxUploadRetries = 3;

std::string hex32(std::uint32_t value)
{
    return formatString("0x%08X", value);
}

std::string bytesText(std::size_t value)
{
    return formatString("%zu", value);
}

// The exception type does not tell a vanished device from other USB errors, so the message text is
// tested.
bool isGone(const std::exception &error)
{
    return isDeviceGoneMessage(error.what());
}

} // namespace

// Later blocks count from this address, so a caller must restart its block number at 2 after each
// call.
void RealDfuSession::setAddress(std::uint32_t address)
{
    traceEvent("DEBUG", "DFU_COMMAND", "SET_ADDRESS_REQUEST", {{"address", hex32(address)}});
    sendDfuSeCommand(*transport, interface(), setAddressCommand(address), "set address", 0.01, 10);
}

void RealDfuSession::eraseSector(std::uint32_t address)
{
    traceEvent("INFO", "ERASE", "SECTOR_BEGIN", {{"address", hex32(address)}});
    readyForCommand(*transport, interface());
    sendDfuSeCommand(*transport, interface(), eraseCommand(address), "erase", 0.05, 40);
    traceEvent("INFO", "ERASE", "SECTOR_OK", {{"address", hex32(address)}});
}

// Tries the single mass erase command first and falls back to erasing each erasable sector if that
// throws. An error during the fallback is not caught, so a normal return means that one of the two
// ways completed.
void RealDfuSession::massErase()
{
    traceEvent("INFO", "ERASE", "MASS_BEGIN");
    readyForCommand(*transport, interface());
    try {
        sendDfuSeCommand(*transport, interface(), massEraseCommand(), "mass erase", 0.2, 120);
        traceEvent("INFO", "ERASE", "MASS_OK", {{"method", "0x41-no-address"}});
        return;
    } catch (const FlashError &error) {
        traceEvent("WARN", "ERASE", "MASS_FALLBACK_TO_SECTORS", {{"error", error.what()}});
    }
    const std::vector<FlashSector> sectors = erasableSectors(flashLayout);
    traceEvent("INFO", "ERASE", "SECTOR_FALLBACK_BEGIN", {{"sector_count", bytesText(sectors.size())}});
    for (const FlashSector &sector : sectors)
        sendDfuSeCommand(*transport, interface(), eraseCommand(sector.address), "erase", 0.05, 40);
    traceEvent("INFO", "ERASE", "MASS_OK", {{"method", "sector-walk"}});
}

void RealDfuSession::write(std::uint32_t address, const std::uint8_t *data, std::size_t length)
{
    writeWithProgress(address, data, length, {});
}

std::vector<std::uint8_t> RealDfuSession::read(std::uint32_t address, std::size_t length)
{
    return readWithProgress(address, length, {});
}

// Writes length bytes in blocks of the full transfer size. Null data or a zero length returns
// without touching the device. Progress counts the caller's bytes, not the padding.
void RealDfuSession::writeWithProgress(std::uint32_t address, const std::uint8_t *data, std::size_t length,
                                       const TransferProgress &progress)
{
    if (!data || length == 0)
        return;
    traceEvent("INFO", "DFU_BLOCK", "WRITE_BEGIN",
               {{"address", hex32(address)}, {"bytes", bytesText(length)}, {"transfer_size", formatString("%u", blockSize)}});
    setAddress(address);
    if (blockSize == 0)
        throw ProtocolError("DFU wTransferSize is 0");
    // In DfuSe, block 0 carries commands and data starts at block 2, which lands on the pointer
    // itself. Block n goes to the pointer plus (n - 2) times the transfer size.
    std::uint16_t block = 2;
    std::size_t offset = 0;
    std::size_t sinceAddress = 0;
    std::vector<std::uint8_t> padded;
    while (true) {
        const std::size_t logical = std::min<std::size_t>(blockSize, length - offset);
        const bool pad = logical < blockSize;
        const std::uint8_t *sent = data + offset;
        if (pad) {
            // The last block is filled up with 0xFF, the value of erased flash. With 2048-byte
            // blocks and a length of 5000, the third block holds 904 data bytes and 1144 bytes of
            // fill, so the write reaches past the requested end.
            padded.assign(blockSize, 0xFF);
            std::copy(data + offset, data + offset + logical, padded.begin());
            sent = padded.data();
        }
        traceEvent("DEBUG", "DFU_BLOCK", "DNLOAD_BEGIN",
                   {{"address", hex32(static_cast<std::uint32_t>(address + offset))}, {"offset", bytesText(offset)},
                    {"block", formatString("%u", block)}, {"logical_bytes", bytesText(logical)},
                    {"usb_bytes", bytesText(blockSize)}, {"padded", pad ? "true" : "false"}});
        controlOut(*transport, DfuDnload, block, interface(), sent, blockSize);
        // The device programs the block while its status is polled, so the next block must wait
        // for this.
        waitForIdle(*transport, interface(), "download", 0.001, 40);
        // One more step would wrap the 16-bit number to 0, the command block. Transfer sizes of 3
        // bytes or more renew the pointer, and so restart the number, well before this.
        if (block == 0xFFFF)
            throw ProtocolError("DFU block number overflow");
        offset += logical;
        traceEvent("DEBUG", "DFU_BLOCK", "DNLOAD_OK", {{"completed_bytes", bytesText(offset)}, {"total_bytes", bytesText(length)}});
        if (progress)
            progress(offset, length);
        if (offset >= length)
            break;
        sinceAddress += logical;
        if (sinceAddress > readdressAfter) {
            const auto next = static_cast<std::uint32_t>(address + offset);
            setAddress(next);
            traceEvent("INFO", "DFU_BLOCK", "WRITE_READDRESS", {{"address", hex32(next)}, {"offset", bytesText(offset)}});
            // Both are reset along with the pointer; keeping the old block number would place the
            // next data too far up.
            sinceAddress = 0;
            block = 2;
        } else {
            ++block;
        }
    }
    traceEvent("INFO", "DFU_BLOCK", "WRITE_OK", {{"address", hex32(address)}, {"bytes", bytesText(length)}});
}

// Setting the address is itself a download and leaves the device in a download state, where an
// upload is refused. The second abort returns it to idle; the first clears any upload still in
// progress so that the command is accepted.
void RealDfuSession::readdressUpload(std::uint32_t address)
{
    abortToIdle(*transport, interface());
    setAddress(address);
    abortToIdle(*transport, interface());
}

// Reads one block and appends it to result only after the status and length checks pass, so a
// failed try adds no bytes and can be repeated.
void RealDfuSession::uploadBlock(std::uint32_t blockAddress, std::uint16_t block, std::uint16_t chunk,
                                 std::vector<std::uint8_t> &result)
{
    const std::vector<std::uint8_t> data = controlIn(*transport, 0x21, DfuUpload, block, interface(), chunk, dfuTimeoutMs);
    DfuStatus status;
    try {
        status = getStatus(*transport, interface());
    } catch (const IoError &error) {
        // The original text is kept inside the new message, because readWithProgress decides from
        // the text whether to retry.
        throw IoError(formatString("upload: GETSTATUS failed: %s", error.what()));
    }
    if (status.status != 0 || status.state == DfuError) {
        // Clearing the status takes the device out of its error state, so that it can accept
        // commands again after the exception.
        controlOut(*transport, DfuClrStatus, 0, interface(), nullptr, 0);
        throw ProtocolError(formatString("upload: DFU status %u state %u", status.status, status.state));
    }
    if (status.state != DfuUploadIdle && status.state != DfuIdle)
        waitForIdle(*transport, interface(), "upload", 0, 10);
    if (data.size() < chunk)
        throw ProtocolError(formatString("short DFU upload at 0x%08X (%zu < %u)", blockAddress, data.size(), chunk));
    result.insert(result.end(), data.begin(), data.begin() + chunk);
}

// Returns exactly length bytes or throws. A stalled block is retried from its own address, while
// other errors go straight to the caller.
std::vector<std::uint8_t> RealDfuSession::readWithProgress(std::uint32_t address, std::size_t length,
                                                           const TransferProgress &progress)
{
    if (length == 0)
        return {};
    traceEvent("INFO", "DFU_BLOCK", "READ_BEGIN",
               {{"address", hex32(address)}, {"bytes", bytesText(length)}, {"transfer_size", formatString("%u", blockSize)}});
    readdressUpload(address);
    if (blockSize == 0)
        throw ProtocolError("DFU wTransferSize is 0");
    std::vector<std::uint8_t> result;
    result.reserve(length);
    std::uint16_t block = 2;
    std::size_t offset = 0;
    std::size_t sinceAddress = 0;
    int retry = 0;
    while (true) {
        // Only the last chunk can be shorter than the transfer size. That keeps the addresses
        // right, since the device multiplies the block number by the full size.
        const auto chunk = static_cast<std::uint16_t>(std::min<std::size_t>(blockSize, length - offset));
        const auto blockAddress = static_cast<std::uint32_t>(address + offset);
        traceEvent("DEBUG", "DFU_BLOCK", "UPLOAD_BEGIN",
                   {{"address", hex32(blockAddress)}, {"offset", bytesText(offset)}, {"block", formatString("%u", block)},
                    {"bytes", formatString("%u", chunk)}, {"retry", formatString("%d", retry)}});
        try {
            uploadBlock(blockAddress, block, chunk, result);
        } catch (const IoError &error) {
            if (!isStallMessage(error.what()) || retry >= maxUploadRetries)
                throw;
            ++retry;
            traceEvent("WARN", "DFU_BLOCK", "UPLOAD_STALL_RETRY",
                       {{"address", hex32(blockAddress)}, {"block", formatString("%u", block)},
                        {"retry", formatString("%d", retry)}, {"error", error.what()}});
            // The pointer moves to the failed block, so the numbering restarts at 2 there and
            // offset stays as it is. The waits grow to 0.05, 0.10 and 0.15 seconds, and a fourth
            // stall in a row is thrown.
            readdressUpload(blockAddress);
            sleepSeconds(retry * 0.05);
            block = 2;
            sinceAddress = 0;
            continue;
        }
        // A block that succeeds gives the next one its full number of retries.
        retry = 0;
        offset += chunk;
        if (block == 0xFFFF)
            throw ProtocolError("DFU block number overflow");
        traceEvent("DEBUG", "DFU_BLOCK", "UPLOAD_OK",
                   {{"completed_bytes", bytesText(offset)}, {"total_bytes", bytesText(length)},
                    {"returned_bytes", formatString("%u", chunk)}});
        if (progress)
            progress(offset, length);
        sleepSeconds(0.001);
        if (offset >= length)
            break;
        sinceAddress += chunk;
        if (sinceAddress > readdressAfter) {
            const auto next = static_cast<std::uint32_t>(address + offset);
            readdressUpload(next);
            traceEvent("INFO", "DFU_BLOCK", "READ_READDRESS", {{"address", hex32(next)}, {"offset", bytesText(offset)}});
            sinceAddress = 0;
            block = 2;
        } else {
            ++block;
        }
    }
    traceEvent("INFO", "DFU_BLOCK", "READ_OK", {{"address", hex32(address)}, {"bytes", bytesText(result.size())}});
    return result;
}

// Both the status code and the state must be clear, since an abort that returns without an error
// does not prove that the device is idle.
void RealDfuSession::restoreIdle()
{
    abortToIdle(*transport, interface());
    const DfuStatus status = getStatus(*transport, interface());
    if (status.status != 0 || status.state != DfuIdle)
        throw ProtocolError("DFU UID probe could not restore dfuIDLE");
}

// Sets the start address and sends an empty download, which tells a DfuSe device to leave and run
// from there. The device may vanish at any step after the abort, so a "gone" error then ends the
// call as a success.
void RealDfuSession::leave(std::uint32_t jumpAddress)
{
    traceEvent("INFO", "DFU_LEAVE", "BEGIN", {{"address", hex32(jumpAddress)}});
    abortToIdle(*transport, interface());
    try {
        setAddress(jumpAddress);
    } catch (const IoError &error) {
        if (isGone(error))
            return;
        throw;
    }
    traceEvent("INFO", "DFU_LEAVE", "ZERO_LENGTH_DNLOAD", {{"block", "2"}});
    try {
        controlOut(*transport, DfuDnload, 2, interface(), nullptr, 0);
    } catch (const IoError &error) {
        if (isGone(error))
            return;
        // If block 2 is refused while the device is still present, the empty download is tried
        // once more as block 0.
        traceEvent("WARN", "DFU_LEAVE", "ZERO_LENGTH_RETRY", {{"block", "0"}, {"first_error", error.what()}});
        try {
            controlOut(*transport, DfuDnload, 0, interface(), nullptr, 0);
        } catch (const IoError &retryError) {
            if (isGone(retryError))
                return;
            throw;
        }
    }
    try {
        // The status request is more than a check: a DfuSe device acts on the empty download only
        // when asked for its status. Polling then allows about 3 seconds for a manifest state to
        // show up.
        DfuStatus status = getStatus(*transport, interface());
        const double deadline = monotonicSeconds() + 3.0;
        while (status.state != DfuManifestSync && status.state != DfuManifest) {
            if (monotonicSeconds() >= deadline)
                throw ProtocolError("leave DFU: device did not enter dfuMANIFEST");
            sleepSeconds(0.05);
            status = getStatus(*transport, interface());
        }
        traceEvent("INFO", "DFU_LEAVE", "MANIFEST_SEEN", {{"state", dfuStateName(status.state)}});
    } catch (const FlashError &error) {
        // Losing the device here is the expected result of the jump, while a timeout or another
        // error is passed on.
        if (!isGone(error))
            throw;
    }
}

} // namespace fenkflash::detail
