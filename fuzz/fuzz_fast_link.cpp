// Fast-link packets: unstuffing and packet parsing of the bytes between two
// delimiters, and a packet that parses is built again the same.

#include "FuzzInput.h"

#include "comms/FastLinkCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vl::comms;
    const QByteArray stuffed = fuzz::bytesOf(data, size);
    rfc::cobsDecode(stuffed);
    if (const auto packet = rfc::parsePacket(stuffed)) {
        const QByteArray rebuilt = rfc::buildPacket(packet->type, packet->seq, packet->payload, packet->flags);
        const auto again = rfc::parsePacket(rebuilt.chopped(1));
        if (!again || again->payload != packet->payload || again->seq != packet->seq)
            std::abort();
    }
    return 0;
}
