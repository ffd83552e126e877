#pragma once

// Wire format of the fast link, shared by the host's fast-link connection and
// the simulated ECU.
//
// A packet is type (1 byte), flags (1 byte), a 16-bit sequence number, the
// payload and the CRC-32 of all of that; every number is little-endian. On
// the wire the packet is byte-stuffed (consistent-overhead byte stuffing, so
// it holds no zero byte) and ended by one 0x00 delimiter.
//
// The output-channel stream sends frames of a 32-bit timestamp followed by
// operations on the receiver's copy of the block, which is cut into 128-byte
// blocks: an unsigned varint C (C >> 1 unchanged blocks skipped), then for an
// odd C the block's raw bytes, for an even C a 32-bit mask of changed words
// and one zigzag varint per set bit, added to that little-endian word.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace vl::comms {

struct RfcPacket {
    quint8 type = 0;
    quint8 flags = 0;
    quint16 seq = 0;
    QByteArray payload;
};

namespace rfc {

enum PacketType : quint8 {
    Request = 1,
    Reply = 2,
    Close = 3,
    Keepalive = 4,
    KeepaliveAnswer = 5,
    Reject = 6,
    StreamControl = 7,
    StreamFrame = 8,
    KeyFrameWanted = 9,
};

// Flags bit 0: a reply without data (type 2) or a key frame (type 8).
constexpr quint8 kFlagNoReplyOrKeyFrame = 0x01;
// Reasons of a rejection packet.
constexpr quint8 kRejectBadPacket = 1;
constexpr quint8 kRejectUnknownType = 3;
// Size of one block of the stream's delta code.
constexpr int kStreamChunkSize = 128;
// A delta operation larger than this is sent as raw bytes instead.
constexpr int kMaxDeltaBytes = 123;
// Header and CRC around the payload.
constexpr int kPacketOverhead = 8;
// The hello's fixed text and protocol version.
inline const QByteArray kHelloMagic = QByteArrayLiteral("URFC");
constexpr quint8 kProtocolVersion = 1;

QByteArray cobsEncode(const QByteArray &body);
std::optional<QByteArray> cobsDecode(const QByteArray &stuffed);

// Header, payload and CRC, stuffed, followed by the 0x00 delimiter.
QByteArray buildPacket(quint8 type, quint16 seq, const QByteArray &payload, quint8 flags = 0);
// The bytes between two delimiters; nothing when the stuffing, the length or
// the CRC is wrong.
std::optional<RfcPacket> parsePacket(const QByteArray &stuffed);

// The command-layer frame of a payload: 2-byte big-endian length, the
// payload and its big-endian CRC-32.
QByteArray frameReply(const QByteArray &payload);

// One stream frame carrying the changes from previous to current; previous
// becomes a copy of current. A key frame sends every block raw.
QByteArray encodeStreamFrame(QByteArray &previous, const QByteArray &current, bool keyFrame, quint32 timestamp);

// Unsigned varint of 7-bit groups, least significant first.
void appendVarint(QByteArray &out, quint32 value);
quint32 zigzagEncode(qint32 value);
qint32 zigzagDecode(quint32 code);

} // namespace rfc

// Receive state of the output-channel stream.
struct RfcStreamDecoder {
    enum Result { Applied = 0, WaitingForKey = 1, KeyFrameNeeded = 2 };

    QByteArray image;
    bool haveKey = false;
    int lastSeq = -1;
    int lost = 0;
    quint32 timestamp = 0;

    void reset(int blockSize);
    // Applies one frame payload to the image; operations applied before a
    // failure stay applied.
    bool apply(const QByteArray &payload);
    // Sequence bookkeeping around apply; one of Result.
    int accept(quint8 flags, quint16 seq, const QByteArray &payload);
};

} // namespace vl::comms
