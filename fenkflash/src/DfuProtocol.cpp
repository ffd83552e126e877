#include "RealDfuSession.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <algorithm>

namespace fenkflash::detail {

namespace {

constexpr int dfuTimeoutMs = 60000;

bool isFailure(const DfuStatus &status)
{
    return status.status != 0 || status.state == DfuError;
}

void clearStatus(UsbTransport &transport, std::uint8_t interfaceNumber)
{
    controlOut(transport, DfuClrStatus, 0, interfaceNumber, nullptr, 0);
}

DfuStatus statusFor(UsbTransport &transport, std::uint8_t interfaceNumber, const char *operation)
{
    try {
        return getStatus(transport, interfaceNumber);
    } catch (const IoError &error) {
        throw IoError(formatString("%s: GETSTATUS failed: %s", operation, error.what()));
    }
}

[[noreturn]] void failWithStatus(UsbTransport &transport, std::uint8_t interfaceNumber, const char *operation,
                                 const DfuStatus &status)
{
    clearStatus(transport, interfaceNumber);
    throw ProtocolError(formatString("%s: DFU status %u state %u", operation, status.status, status.state));
}

std::vector<std::uint8_t> commandWithAddress(std::uint8_t code, std::uint32_t address)
{
    return {code, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)};
}

const char *commandKind(const std::vector<std::uint8_t> &payload)
{
    if (payload.empty())
        return "unknown";
    if (payload[0] == 0x21 && payload.size() >= 5)
        return "SET_ADDRESS";
    if (payload[0] == 0x41 && payload.size() == 1)
        return "MASS_ERASE";
    if (payload[0] == 0x41 && payload.size() >= 5)
        return "ERASE_SECTOR";
    return "unknown";
}

std::string commandAddress(const std::vector<std::uint8_t> &payload)
{
    if (payload.size() < 5)
        return {};
    const std::uint32_t address = static_cast<std::uint32_t>(payload[1]) | static_cast<std::uint32_t>(payload[2]) << 8 |
                                  static_cast<std::uint32_t>(payload[3]) << 16 |
                                  static_cast<std::uint32_t>(payload[4]) << 24;
    return formatString("0x%08X", address);
}

} // namespace

DfuStatus parseDfuStatus(const std::uint8_t *bytes, std::size_t size)
{
    if (!bytes || size < 6)
        throw ProtocolError("DFU_GETSTATUS returned fewer than 6 bytes");
    DfuStatus status;
    status.status = bytes[0];
    status.pollTimeoutMs = static_cast<std::uint32_t>(bytes[1]) | static_cast<std::uint32_t>(bytes[2]) << 8 |
                           static_cast<std::uint32_t>(bytes[3]) << 16;
    status.state = bytes[4];
    status.iString = bytes[5];
    return status;
}

DfuStatus getStatus(UsbTransport &transport, std::uint8_t interfaceNumber)
{
    const std::vector<std::uint8_t> reply = controlIn(transport, 0x21, DfuGetStatus, 0, interfaceNumber, 6, dfuTimeoutMs);
    const DfuStatus status = parseDfuStatus(reply.data(), reply.size());
    traceEvent(isFailure(status) ? "ERROR" : "DEBUG", "DFU_STATUS", "RECEIVED",
               {{"status", formatString("%u", status.status)},
                {"state", formatString("%u", status.state)},
                {"state_name", dfuStateName(status.state)},
                {"poll_ms", formatString("%u", status.pollTimeoutMs)},
                {"i_string", formatString("%u", status.iString)}});
    return status;
}

const char *dfuStateName(std::uint8_t state)
{
    switch (state) {
    case DfuIdle: return "dfuIDLE";
    case DfuDnloadSync: return "dfuDNLOAD-SYNC";
    case DfuDnBusy: return "dfuDNBUSY";
    case DfuDnloadIdle: return "dfuDNLOAD-IDLE";
    case DfuManifestSync: return "dfuMANIFEST-SYNC";
    case DfuManifest: return "dfuMANIFEST";
    case DfuUploadIdle: return "dfuUPLOAD-IDLE";
    case DfuError: return "dfuERROR";
    default: return "unknown";
    }
}

void waitForIdle(UsbTransport &transport, std::uint8_t interfaceNumber, const char *operation, double minimumPoll,
                 double timeout)
{
    traceEvent("DEBUG", "DFU_COMMAND", "WAIT_BEGIN",
               {{"operation", operation}, {"timeout_seconds", formatString("%.3f", timeout)}});
    const double start = monotonicSeconds();
    DfuStatus status = statusFor(transport, interfaceNumber, operation);
    if (isFailure(status))
        failWithStatus(transport, interfaceNumber, operation, status);
    const double deadline = start + timeout;
    if (status.state == DfuManifestSync || status.state == DfuManifest)
        throw ProtocolError(formatString(
            "%s: device entered dfuMANIFEST (short DNLOAD treated as end-of-download)", operation));
    while (true) {
        sleepSeconds(std::min(std::max(minimumPoll, status.pollTimeoutMs / 1000.0), 30.0));
        if (monotonicSeconds() >= deadline) {
            traceEvent("ERROR", "DFU_COMMAND", "WAIT_TIMEOUT",
                       {{"operation", operation},
                        {"elapsed_ms", formatString("%.3f", (monotonicSeconds() - start) * 1000.0)},
                        {"last_status", "0"},
                        {"last_state", dfuStateName(status.state)}});
            throw ProtocolError(formatString("%s: timed out waiting for DFU idle", operation));
        }
        status = statusFor(transport, interfaceNumber, operation);
        if (isFailure(status))
            failWithStatus(transport, interfaceNumber, operation, status);
        if (status.state == DfuIdle || status.state == DfuDnloadIdle || status.state == DfuUploadIdle) {
            traceEvent("DEBUG", "DFU_COMMAND", "WAIT_COMPLETE",
                       {{"operation", operation},
                        {"elapsed_ms", formatString("%.3f", (monotonicSeconds() - start) * 1000.0)},
                        {"final_state", dfuStateName(status.state)}});
            return;
        }
    }
}

void abortToIdle(UsbTransport &transport, std::uint8_t interfaceNumber)
{
    try {
        const DfuStatus status = getStatus(transport, interfaceNumber);
        if (status.state == DfuIdle) {
            traceEvent("DEBUG", "DFU_COMMAND", "ALREADY_IDLE");
            return;
        }
        if (isFailure(status)) {
            clearStatus(transport, interfaceNumber);
            waitForIdle(transport, interfaceNumber, "CLRSTATUS", 0.01, 5);
            return;
        }
    } catch (const FlashError &error) {
        traceEvent("WARN", "DFU_COMMAND", "STATUS_BEFORE_ABORT_FAILED", {{"error", error.what()}});
    }
    try {
        traceEvent("DEBUG", "DFU_COMMAND", "ABORT", {{"interface", formatString("%u", interfaceNumber)}});
        controlOut(transport, DfuAbort, 0, interfaceNumber, nullptr, 0);
        waitForIdle(transport, interfaceNumber, "ABORT", 0.01, 5);
    } catch (const FlashError &error) {
        traceEvent("WARN", "DFU_COMMAND", "ABORT_FAILED_TRY_CLRSTATUS", {{"error", error.what()}});
        try {
            clearStatus(transport, interfaceNumber);
            waitForIdle(transport, interfaceNumber, "CLRSTATUS", 0.01, 5);
        } catch (const FlashError &clearError) {
            traceEvent("WARN", "DFU_COMMAND", "CLRSTATUS_FAILED", {{"error", clearError.what()}});
        }
    }
}

void readyForCommand(UsbTransport &transport, std::uint8_t interfaceNumber)
{
    try {
        const DfuStatus status = getStatus(transport, interfaceNumber);
        if (status.state == DfuIdle || status.state == DfuDnloadIdle)
            return;
        if (isFailure(status)) {
            clearStatus(transport, interfaceNumber);
            waitForIdle(transport, interfaceNumber, "CLRSTATUS", 0.01, 5);
            return;
        }
    } catch (const FlashError &) {
    }
    abortToIdle(transport, interfaceNumber);
}

void sendDfuSeCommand(UsbTransport &transport, std::uint8_t interfaceNumber, const std::vector<std::uint8_t> &payload,
                      const char *operation, double minimumPoll, double timeout)
{
    const char *kind = commandKind(payload);
    const std::string address = commandAddress(payload);
    traceEvent("INFO", "DFU_COMMAND", "SPECIAL_BEGIN",
               {{"kind", kind}, {"operation", operation}, {"address", address},
                {"payload_bytes", formatString("%zu", payload.size())}});
    abortToIdle(transport, interfaceNumber);
    controlOut(transport, DfuDnload, 0, interfaceNumber, payload.data(), static_cast<std::uint16_t>(payload.size()));
    waitForIdle(transport, interfaceNumber, operation, minimumPoll, timeout);
    traceEvent("INFO", "DFU_COMMAND", "SPECIAL_OK", {{"kind", kind}, {"operation", operation}, {"address", address}});
}

std::vector<std::uint8_t> setAddressCommand(std::uint32_t address)
{
    return commandWithAddress(0x21, address);
}

std::vector<std::uint8_t> eraseCommand(std::uint32_t address)
{
    return commandWithAddress(0x41, address);
}

std::vector<std::uint8_t> massEraseCommand()
{
    return {0x41};
}

bool isStallMessage(const std::string &message)
{
    const std::string text = asciiLower(message);
    for (const char *phrase : {"broken pipe", "epipe", "win32_code=31", "not functioning", "pipe is stalled"})
        if (text.find(phrase) != std::string::npos)
            return true;
    return false;
}

} // namespace fenkflash::detail
