// Packet proxy: the search for the answer to its signature query among the
// ECU's bytes, the search for another firmware's signature among them, and
// the end it gives a request frame the ECU holds unfinished.

#include "FuzzInput.h"

#include "base/Crc32.h"
#include "comms/TcpPacketSniffer.h"

#include <algorithm>
#include <cstdlib>

using vl::comms::TcpPacketSniffer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    const bool framed = input.flag();
    const QByteArray signature = input.flag() ? QByteArray("speeduino 202504-dev") : QByteArray("Q");
    const int queries = input.flag() ? 2 : 1;
    const QByteArray bytes = input.rest();

    qsizetype keepFrom = -1;
    const qsizetype end = TcpPacketSniffer::findSignatureAnswer(bytes, signature, framed, &keepFrom);
    if (end > bytes.size() || end == 0 || keepFrom < 0 || keepFrom > bytes.size())
        std::abort();

    // Another firmware's signature is printable text of a signature's
    // length, taken from the bytes as they stand.
    const QByteArray other = TcpPacketSniffer::signatureQueryAnswer(bytes, framed, queries);
    if (!other.isEmpty()
        && (other.size() < 4 || other.size() > 64 || !bytes.contains(other)
            || std::any_of(other.begin(), other.end(), [](char c) { return c < ' ' || c > '~'; })))
        std::abort();

    // The bytes as the front of a request frame: whenever they leave one
    // unfinished, its end makes the frame whole with a CRC that fails.
    if (bytes.isEmpty())
        return 0;
    const bool oneByte = bytes.size() == 1;
    const int length = oneByte ? 0 : (quint8(bytes[0]) << 8) | quint8(bytes[1]);
    if (!oneByte && (length < 1 || length > 35000 || bytes.size() >= length + 6))
        return 0;
    const QByteArray frame = bytes + TcpPacketSniffer::failingRest(bytes);
    const int whole = (quint8(frame[0]) << 8) | quint8(frame[1]);
    if (frame.size() != whole + 6)
        std::abort();
    quint32 crc = 0;
    for (int i = 0; i < 4; ++i)
        crc = (crc << 8) | quint8(frame[2 + whole + i]);
    if (crc == vl::crc32(frame.constData() + 2, whole))
        std::abort();
    return 0;
}
