/*
 * Packs and unpacks the fast link's packets and its delta-coded output-channel stream. Outgoing
 * packets get their header and CRC first and are stuffed last; parsePacket undoes this in reverse
 * order. On the stream side, encodeStreamFrame codes a block against the sender's previous copy,
 * and RfcStreamDecoder replays the operations on its own image. Both copies have to stay
 * identical, so accept checks the sequence numbers and asks for a key frame once they may differ.
 */
#include "comms/FastLinkCodec.h"

#include "base/Crc32.h"

namespace vl::comms {
namespace {

// Five groups of 7 bits are the fewest that hold 32 bits.
constexpr int kMaxVarintBytes = 5;

quint32 readLe32(const char *bytes)
{
    // The quint8 casts keep bytes from 0x80 up from being sign-extended where char is signed.
    return quint32(quint8(bytes[0])) | (quint32(quint8(bytes[1])) << 8) | (quint32(quint8(bytes[2])) << 16)
        | (quint32(quint8(bytes[3])) << 24);
}

void writeLe32(char *bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    writeLe32(bytes, value);
    out.append(bytes, 4);
}

// Reads one varint at position; advances position. Nothing when the bytes
// end inside it or it runs past five bytes.
std::optional<quint32> readVarint(const QByteArray &in, qsizetype &position)
{
    quint64 value = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        if (position >= in.size())
            return std::nullopt;
        const quint8 byte = quint8(in.at(position++));
        // The fifth group is shifted by 28 and can reach bit 34, so the sum is kept in 64 bits and
        // cut to 32 on return.
        value |= quint64(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
            return quint32(value & 0xFFFFFFFFU);
    }
    return std::nullopt;
}

void appendRawOperation(QByteArray &out, int &skip, const char *block, int length)
{
    // The low bit marks a raw block and the bits above it carry the skipped blocks: after 3
    // unchanged blocks the code is 3 * 2 + 1 = 7. Resetting skip keeps them from being counted
    // again.
    rfc::appendVarint(out, quint32(skip) * 2 + 1);
    out.append(block, length);
    skip = 0;
}

} // namespace

namespace rfc {

// Each group starts with a code byte equal to its length including that byte, and a zero in the
// body becomes the start of a new group. The bytes 11 00 22 (hex) turn into 02 11 02 22. An empty
// body still gives the single byte 01.
QByteArray cobsEncode(const QByteArray &body)
{
    QByteArray out;
    out.reserve(body.size() + body.size() / 254 + 2);
    qsizetype codePosition = 0;
    out.append(char(1));
    quint8 code = 1;
    for (const char byte : body) {
        if (byte != 0) {
            out.append(byte);
            ++code;
            out[codePosition] = char(code);
            // A code of 0xFF means 254 data bytes with no zero after them, so a new group opens
            // here without standing for a zero of the body.
            if (code == 0xFF) {
                codePosition = out.size();
                out.append(char(1));
                code = 1;
            }
        } else {
            codePosition = out.size();
            out.append(char(1));
            code = 1;
        }
    }
    return out;
}

std::optional<QByteArray> cobsDecode(const QByteArray &stuffed)
{
    QByteArray out;
    out.reserve(stuffed.size());
    qsizetype position = 0;
    while (position < stuffed.size()) {
        const int code = quint8(stuffed.at(position));
        // A zero code cannot occur in stuffed data and would also stop position from advancing; a
        // code reaching past the end means the data was cut short.
        if (code == 0 || position + code > stuffed.size())
            return std::nullopt;
        out.append(stuffed.constData() + position + 1, code - 1);
        position += code;
        // A group shorter than the maximum implies a zero after it, except the last, whose end is
        // the end of the body.
        if (code != 0xFF && position < stuffed.size())
            out.append('\0');
    }
    return out;
}

QByteArray buildPacket(quint8 type, quint16 seq, const QByteArray &payload, quint8 flags)
{
    QByteArray body;
    body.reserve(payload.size() + kPacketOverhead);
    body.append(char(type));
    body.append(char(flags));
    body.append(char(seq & 0xFF));
    body.append(char(seq >> 8));
    body.append(payload);
    // The CRC is computed before its own four bytes are appended, so it covers header and payload
    // only.
    appendLe32(body, crc32(body));
    QByteArray out = cobsEncode(body);
    out.append('\0');
    return out;
}

std::optional<RfcPacket> parsePacket(const QByteArray &stuffed)
{
    const std::optional<QByteArray> body = cobsDecode(stuffed);
    if (!body || body->size() < kPacketOverhead)
        return std::nullopt;
    // The size check above guarantees 4 header and 4 CRC bytes, so crcAt is at least 4 and an
    // empty payload is valid.
    const qsizetype crcAt = body->size() - 4;
    if (crc32(body->constData(), crcAt) != readLe32(body->constData() + crcAt))
        return std::nullopt;
    RfcPacket packet;
    packet.type = quint8(body->at(0));
    packet.flags = quint8(body->at(1));
    packet.seq = quint16(quint8(body->at(2)) | (quint8(body->at(3)) << 8));
    packet.payload = body->mid(4, crcAt - 4);
    return packet;
}

QByteArray frameReply(const QByteArray &payload)
{
    QByteArray out;
    out.reserve(payload.size() + 6);
    // The length field holds 16 bits, so payloads must stay within 65535 bytes.
    out.append(char((payload.size() >> 8) & 0xFF));
    out.append(char(payload.size() & 0xFF));
    out.append(payload);
    const quint32 crc = crc32(payload);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((crc >> shift) & 0xFF));
    return out;
}

void appendVarint(QByteArray &out, quint32 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

quint32 zigzagEncode(qint32 value)
{
    // Small changes of either sign get small codes and thus short varints: 0, -1, 1, -2 become 0,
    // 1, 2, 3. The signed shift yields all ones for a negative value, which inverts the doubled
    // bits.
    return (quint32(value) << 1) ^ quint32(value >> 31);
}

qint32 zigzagDecode(quint32 code)
{
    return qint32((code >> 1) ^ (0U - (code & 1U)));
}

QByteArray encodeStreamFrame(QByteArray &previous, const QByteArray &current, bool keyFrame, quint32 timestamp)
{
    // After a size change the deltas are taken against zeros, the state that
    // RfcStreamDecoder::reset gives the receiver's image.
    if (previous.size() != current.size())
        previous = QByteArray(current.size(), '\0');
    QByteArray out;
    out.reserve(16 + current.size() / 4);
    appendLe32(out, timestamp);
    int skip = 0;
    QByteArray deltas;
    for (qsizetype offset = 0; offset < current.size(); offset += kStreamChunkSize) {
        const int length = int(qMin<qsizetype>(kStreamChunkSize, current.size() - offset));
        const char *now = current.constData() + offset;
        // The mask describes 32 whole words, so a shorter last block goes out raw in every frame,
        // even when unchanged.
        if (length < kStreamChunkSize || keyFrame) {
            appendRawOperation(out, skip, now, length);
            continue;
        }
        const char *before = previous.constData() + offset;
        quint32 mask = 0;
        deltas.clear();
        for (int word = 0; word < kStreamChunkSize / 4; ++word) {
            const quint32 a = readLe32(now + 4 * word);
            const quint32 b = readLe32(before + 4 * word);
            if (a == b)
                continue;
            mask |= 1U << word;
            // The difference wraps modulo 2^32 and the decoder's addition wraps back, so any pair
            // of words survives the trip.
            appendVarint(deltas, zigzagEncode(qint32(a - b)));
        }
        if (mask == 0) {
            // Unchanged blocks at the end produce no operation; the decoder leaves whatever
            // follows the last operation as it was.
            ++skip;
        } else if (deltas.size() > kMaxDeltaBytes) {
            // With its 4-byte mask, a delta of 124 bytes would already equal the 128 raw bytes.
            appendRawOperation(out, skip, now, length);
        } else {
            appendVarint(out, quint32(skip) * 2);
            appendLe32(out, mask);
            out.append(deltas);
            skip = 0;
        }
    }
    previous = current;
    return out;
}

} // namespace rfc

void RfcStreamDecoder::reset(int blockSize)
{
    image = QByteArray(qMax(0, blockSize), '\0');
    haveKey = false;
    lastSeq = -1;
    lost = 0;
}

bool RfcStreamDecoder::apply(const QByteArray &payload)
{
    if (payload.size() < 4)
        return false;
    timestamp = readLe32(payload.constData());
    qsizetype position = 4;
    qint64 block = 0;
    while (position < payload.size()) {
        const std::optional<quint32> code = readVarint(payload, position);
        if (!code)
            return false;
        // The 64-bit block number cannot overflow when a large skip is added, so the range check
        // below catches it.
        block += *code >> 1;
        const qint64 offset = block * rfc::kStreamChunkSize;
        if (offset >= image.size())
            return false;
        const int length = int(qMin<qint64>(rfc::kStreamChunkSize, image.size() - offset));
        char *target = image.data() + offset;
        if (*code & 1U) {
            if (position + length > payload.size())
                return false;
            std::copy_n(payload.constData() + position, length, target);
            position += length;
        } else {
            if (position + 4 > payload.size())
                return false;
            const quint32 mask = readLe32(payload.constData() + position);
            position += 4;
            for (int word = 0; word < 32; ++word) {
                if ((mask & (1U << word)) == 0)
                    continue;
                // A mask bit must not address a word beyond a shortened last block.
                if (4 * (word + 1) > length)
                    return false;
                const std::optional<quint32> change = readVarint(payload, position);
                if (!change)
                    return false;
                const quint32 updated = readLe32(target + 4 * word) + quint32(rfc::zigzagDecode(*change));
                writeLe32(target + 4 * word, updated);
            }
        }
        ++block;
    }
    return true;
}

int RfcStreamDecoder::accept(quint8 flags, quint16 seq, const QByteArray &payload)
{
    const bool key = (flags & rfc::kFlagNoReplyOrKeyFrame) != 0;
    // The cast makes 0 the successor of 65535, and the negative start value lets the first frame
    // carry any number. A jump from 10 to 13 adds 2 to lost. Deltas after a gap have no valid
    // base, whereas a key frame is still applied.
    if (lastSeq >= 0 && seq != quint16(lastSeq + 1)) {
        haveKey = false;
        lost += int(quint16(seq - quint16(lastSeq) - 1));
        lastSeq = seq;
        if (!key)
            return KeyFrameNeeded;
    } else {
        lastSeq = seq;
        if (!key && !haveKey)
            return WaitingForKey;
    }
    if (key)
        haveKey = true;
    if (apply(payload))
        return Applied;
    // The image may be half updated here, so later deltas are refused until a key frame arrives.
    haveKey = false;
    return KeyFrameNeeded;
}

} // namespace vl::comms
