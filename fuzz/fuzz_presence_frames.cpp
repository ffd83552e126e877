// Frames of the desktop presence socket: any byte stream, fed whole or in
// two pieces split where the input's first byte says, gives the same frames;
// no frame is longer than the cap, and each one encodes back to its bytes.

#include "FuzzInput.h"

#include "services/IpcFrameReader.h"

#include <QList>

#include <cstdlib>

namespace {

struct Parsed {
    QList<presence::IpcFrame> frames;
    bool invalid = false;
};

void drain(QByteArray &buffer, Parsed &parsed)
{
    while (!parsed.invalid) {
        presence::IpcFrame frame = presence::takeFrame(buffer);
        if (frame.result == presence::IpcFrame::Result::NeedMore)
            return;
        if (frame.result == presence::IpcFrame::Result::Invalid) {
            parsed.invalid = true;
            return;
        }
        if (quint32(frame.payload.size()) > presence::kMaxPayload)
            std::abort();
        parsed.frames.append(frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = fuzz::bytesOf(data + 1, size - 1);
    const qsizetype split = input.isEmpty() ? 0 : data[0] % (input.size() + 1);

    QByteArray whole = input;
    Parsed once;
    drain(whole, once);

    QByteArray pieces = input.left(split);
    Parsed twice;
    drain(pieces, twice);
    pieces += input.mid(split);
    drain(pieces, twice);

    if (once.invalid != twice.invalid || once.frames.size() != twice.frames.size())
        std::abort();
    QByteArray encoded;
    for (qsizetype i = 0; i < once.frames.size(); ++i) {
        if (once.frames[i].opcode != twice.frames[i].opcode || once.frames[i].payload != twice.frames[i].payload)
            std::abort();
        encoded += presence::encodeFrame(once.frames[i].opcode, once.frames[i].payload);
    }
    if (!input.startsWith(encoded))
        std::abort();
    return 0;
}
