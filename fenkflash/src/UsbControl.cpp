#include "UsbTransport.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

namespace fenkflash::detail {

namespace {

constexpr int dfuTimeoutMs = 60000;

bool isClassRequest(std::uint8_t requestType)
{
    return requestType & 0x20;
}

const char *inRequestName(std::uint8_t requestType, std::uint8_t request)
{
    if (isClassRequest(requestType))
        return request == 3 ? "DFU_GETSTATUS" : request == 6 ? "DFU_ABORT" : "DFU_UPLOAD";
    return request == 6 ? "GET_DESCRIPTOR" : "USB_REQUEST";
}

const char *outRequestName(std::uint8_t request)
{
    return request == 4 ? "DFU_CLRSTATUS" : request == 6 ? "DFU_ABORT" : "DFU_DNLOAD";
}

const char *failedRequestName(std::uint8_t requestType, std::uint8_t request)
{
    if (!isClassRequest(requestType))
        return inRequestName(requestType, request);
    switch (request) {
    case 0:
    case 1: return "DFU_DNLOAD";
    case 2: return "DFU_UPLOAD";
    case 3: return "DFU_GETSTATUS";
    case 4: return "DFU_CLRSTATUS";
    default: return "DFU_ABORT";
    }
}

std::string elapsedMs(double since)
{
    return formatString("%.3f", (monotonicSeconds() - since) * 1000.0);
}

// One traced request: BEGIN, then OK or FAILED with the time it took.
int tracedTransfer(UsbTransport &transport, const char *direction, const char *name, std::uint8_t requestType,
                   std::uint8_t request, std::uint16_t wValue, std::uint16_t wIndex, std::uint8_t *data,
                   std::uint16_t length, int timeoutMs)
{
    const std::string value = formatString("0x%04X", wValue);
    const std::string lengthText = formatString("%u", length);
    traceEvent("DEBUG", "USB_CONTROL", "BEGIN",
               {{"direction", direction}, {"request", name}, {"bm_request_type", formatString("0x%02X", requestType)},
                {"b_request", formatString("0x%02X", request)}, {"w_value", value},
                {"w_index", formatString("%u", wIndex)}, {"length", lengthText},
                {"timeout_ms", formatString("%d", timeoutMs)}});
    const double start = monotonicSeconds();
    int transferred = 0;
    try {
        transferred = transport.controlTransfer(requestType, request, wValue, wIndex, data, length, timeoutMs);
    } catch (const std::exception &error) {
        traceEvent("ERROR", "USB_CONTROL", "FAILED",
                   {{"direction", direction}, {"request", failedRequestName(requestType, request)}, {"w_value", value},
                    {"length", lengthText}, {"elapsed_ms", elapsedMs(start)}, {"error", error.what()}});
        throw;
    }
    traceEvent("DEBUG", "USB_CONTROL", "OK",
               {{"direction", direction}, {"request", name}, {"w_value", value}, {"length", lengthText},
                {"elapsed_ms", elapsedMs(start)}});
    return transferred;
}

std::string decodeString(const std::vector<std::uint8_t> &reply)
{
    if (reply.size() < 2)
        return {};
    const std::size_t n = std::min<std::size_t>(reply[0], reply.size());
    std::string text;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const std::size_t at = 2 * k;
        const std::uint16_t unit = static_cast<std::uint16_t>(reply[at] | reply[at + 1] << 8);
        if (unit == 0)
            break;
        text += (unit >= 0x20 && unit <= 0x7E) ? static_cast<char>(unit) : '?';
    }
    return text;
}

} // namespace

std::vector<std::uint8_t> controlIn(UsbTransport &transport, std::uint8_t requestTypeBase, std::uint8_t bRequest,
                                    std::uint16_t wValue, std::uint16_t wIndex, std::uint16_t wLength, int timeoutMs)
{
    const std::uint8_t requestType = requestTypeBase | 0x80;
    std::vector<std::uint8_t> buffer(wLength, 0);
    const int transferred = tracedTransfer(transport, "IN", inRequestName(requestType, bRequest), requestType, bRequest,
                                           wValue, wIndex, buffer.data(), wLength, timeoutMs);
    buffer.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max(transferred, 0)), wLength));
    return buffer;
}

void controlOut(UsbTransport &transport, std::uint8_t bRequest, std::uint16_t wValue, std::uint16_t wIndex,
                const std::uint8_t *data, std::uint16_t length)
{
    if (!data && length > 0)
        throw ProtocolError("DFU request without data");
    std::vector<std::uint8_t> buffer(data, data + (data ? length : 0));
    tracedTransfer(transport, "OUT", outRequestName(bRequest), 0x21, bRequest, wValue, wIndex,
                   buffer.empty() ? nullptr : buffer.data(), static_cast<std::uint16_t>(buffer.size()), dfuTimeoutMs);
}

std::string readStringDescriptor(UsbTransport &transport, std::uint8_t index)
{
    if (index == 0)
        return {};
    std::uint16_t language = 0x0409;
    try {
        const auto languages = controlIn(transport, 0x00, 6, 0x0300, 0, 255, 1000);
        if (languages.size() >= 4)
            language = static_cast<std::uint16_t>(languages[2] | languages[3] << 8);
    } catch (const FlashError &) {
    }
    const std::uint16_t value = static_cast<std::uint16_t>(0x0300 | index);
    std::vector<std::uint8_t> probe;
    try {
        probe = controlIn(transport, 0x00, 6, value, language, 2, dfuTimeoutMs);
    } catch (const FlashError &) {
        language = 0;
        probe = controlIn(transport, 0x00, 6, value, 0, 2, dfuTimeoutMs);
    }
    const std::uint16_t length = std::max<std::uint16_t>(probe.empty() ? 2 : probe[0], 2);
    return decodeString(controlIn(transport, 0x00, 6, value, language, length, dfuTimeoutMs));
}

} // namespace fenkflash::detail
