// Traffic decoder: frames and streams of bytes in either direction, with
// and without a definition to name page reads and writes.

#include "FuzzInput.h"
#include "SmallDefinition.h"

#include "comms/TrafficDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    const bool fromEcu = input.flag();
    const vl::ini::IniFile *definition = input.flag() ? &fuzz::smallDefinition() : nullptr;
    const QByteArray bytes = input.rest();
    vl::comms::decodeFrame(bytes, fromEcu, definition);
    QByteArray pending;
    for (qsizetype at = 0; at < bytes.size(); at += 7)
        vl::comms::decodeStream(pending, bytes.mid(at, 7), fromEcu, definition);
    return 0;
}
