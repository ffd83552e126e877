// Channel-streaming frames: a decoder of any block size accepts a run of
// frames (flags, sequence number, payload) in the order they arrive.

#include "FuzzInput.h"

#include "comms/FastLinkCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    vl::comms::RfcStreamDecoder decoder;
    decoder.reset(int(input.word() % 4096));
    while (!input.atEnd()) {
        const quint8 flags = input.byte();
        const quint16 seq = input.word();
        decoder.accept(flags, seq, input.take(input.byte()));
    }
    return 0;
}
