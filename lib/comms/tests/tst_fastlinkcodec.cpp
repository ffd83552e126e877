/*
 * Pins the fast link wire format from the inside out: zero-free byte stuffing, packets with a
 * checksum, and stream frames that send an image as changes against the previous one. Fixed byte
 * strings hold the layout in place, and seeded random rounds check that decoding undoes encoding.
 * In the stream tests the encoder keeps its state in a previous image and the decoder in its own,
 * and the two stay equal only while frames arrive in order after a key frame.
 */
#include "comms/FastLinkCodec.h"

#include "base/Crc32.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vl::comms;

namespace {

// The list holds ints so that values above 127, such as 0xFF, can be written in braces without a
// narrowing error.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// A positive zeroOneIn turns about one byte in that many into zero, on top of the chance zeros; 0
// leaves plain random bytes. Zeros matter because they are what the stuffing must remove.
QByteArray randomBytes(QRandomGenerator &random, int count, int zeroOneIn = 0)
{
    QByteArray out(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        out[i] = zeroOneIn > 0 && random.bounded(zeroOneIn) == 0 ? '\0' : char(random.bounded(256));
    return out;
}

// The frame without its stuffing and delimiter.
QByteArray unstuffed(const QByteArray &wire)
{
    // The result is dereferenced without a check, so wire must be a complete valid packet ending
    // in its delimiter.
    return *rfc::cobsDecode(wire.left(wire.size() - 1));
}

} // namespace

class TstFastLinkCodec : public QObject
{
    Q_OBJECT

private slots:
    void cobsKnownForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("stuffed");
        // A code byte tells how far away the next zero is, and even an empty body needs one.
        QTest::newRow("empty") << QByteArray() << bytesOf({0x01});
        QTest::newRow("one zero") << bytesOf({0x00}) << bytesOf({0x01, 0x01});
        // 02 stands for one data byte followed by a zero that is not sent: 11 00 22 becomes 02 11
        // and then 02 22.
        QTest::newRow("zero between") << bytesOf({0x11, 0x00, 0x22}) << bytesOf({0x02, 0x11, 0x02, 0x22});
        QTest::newRow("trailing zero") << bytesOf({0x11, 0x00}) << bytesOf({0x02, 0x11, 0x01});
        const QByteArray run(254, 'x');
        // Code FF means 254 data bytes with no zero after them. This encoder then still writes 01
        // for the empty rest.
        QTest::newRow("full run") << run << (bytesOf({0xFF}) + run + bytesOf({0x01}));
        const QByteArray longer(255, 'y');
        QTest::newRow("run of 255") << longer << (bytesOf({0xFF}) + QByteArray(254, 'y') + bytesOf({0x02, 'y'}));
    }
    void cobsKnownForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, stuffed);
        QCOMPARE(rfc::cobsEncode(body), stuffed);
        QVERIFY(!rfc::cobsEncode(body).contains('\0'));
        QCOMPARE(*rfc::cobsDecode(stuffed), body);
    }

    void cobsBrokenStuffing_data()
    {
        QTest::addColumn<QByteArray>("stuffed");
        QTest::newRow("code zero") << bytesOf({0x00, 0x11});
        // Code 3 promises two data bytes, but only one follows.
        QTest::newRow("run past the end") << bytesOf({0x03, 0x11});
        QTest::newRow("last code past the end") << bytesOf({0x02, 0x11, 0x05, 0x22});
    }
    void cobsBrokenStuffing()
    {
        QFETCH(QByteArray, stuffed);
        QVERIFY(!rfc::cobsDecode(stuffed));
        QVERIFY(!rfc::parsePacket(stuffed));
    }

    void packetLayout()
    {
        // The literal is split because a hex escape would swallow the digits after it.
        // QByteArrayLiteral keeps the length, so the leading zero byte counts and the payload has
        // four bytes.
        const QByteArray wire = rfc::buildPacket(rfc::Reply, 0x1234, QByteArrayLiteral("\x00" "001"), 0x01);
        QCOMPARE(wire.back(), '\0');
        QCOMPARE(wire.count('\0'), 1);
        const QByteArray body = unstuffed(wire);
        // The header is type, flags and then the sequence number with its low byte first: 0x1234
        // is sent as 34 12.
        QCOMPARE(body.left(4), bytesOf({0x02, 0x01, 0x34, 0x12}));
        QCOMPARE(body.mid(4, 4), QByteArrayLiteral("\x00" "001"));
        const quint32 crc = vl::crc32(body.left(8));
        // The checksum covers the header and the payload, here 4 + 4 bytes, and is also sent low
        // byte first.
        QCOMPARE(body.mid(8), bytesOf({int(crc & 0xFF), int((crc >> 8) & 0xFF), int((crc >> 16) & 0xFF),
                                       int(crc >> 24)}));
    }

    void invalidPackets()
    {
        // A valid 8-byte body minus its last byte is 7 bytes long.
        QByteArray body = unstuffed(rfc::buildPacket(rfc::Keepalive, 7, {}));
        // With no payload, 4 header bytes and 4 checksum bytes make 8, the shortest valid body.
        QCOMPARE(body.size(), 8);
        QVERIFY(rfc::parsePacket(rfc::cobsEncode(body)));
        QVERIFY(!rfc::parsePacket(rfc::cobsEncode(body.left(7))));
        // Flips one bit of the sequence number and leaves the checksum alone, so the length is
        // right and only the checksum disagrees.
        body[2] = char(body[2] ^ 0x01);
        QVERIFY(!rfc::parsePacket(rfc::cobsEncode(body)));
    }

    void randomPacketsRoundTrip()
    {
        // A fixed seed makes a failing round repeat on the next run.
        QRandomGenerator random(20240610);
        for (int round = 0; round < 2000; ++round) {
            const quint8 type = quint8(random.bounded(256));
            const quint8 flags = quint8(random.bounded(256));
            const quint16 seq = quint16(random.bounded(65536));
            // One round in ten may go up to 1199 bytes, which takes several stuffing runs; the
            // others stay below 80.
            const int size = round % 10 == 0 ? random.bounded(1200) : random.bounded(80);
            const QByteArray payload = randomBytes(random, size, round % 3 == 0 ? 4 : 0);
            const QByteArray wire = rfc::buildPacket(type, seq, payload, flags);
            QCOMPARE(wire.indexOf('\0'), wire.size() - 1);
            // Stuffing adds one code byte, one more per 254 body bytes, and the delimiter. A
            // payload of 1000 gives at most 1008 + 3 + 2 = 1013 bytes.
            QVERIFY(wire.size() <= payload.size() + 8 + (payload.size() + 8) / 254 + 2);
            const std::optional<RfcPacket> packet = rfc::parsePacket(wire.left(wire.size() - 1));
            QVERIFY(packet);
            QCOMPARE(packet->type, type);
            QCOMPARE(packet->flags, flags);
            QCOMPARE(packet->seq, seq);
            QCOMPARE(packet->payload, payload);
        }
    }

    void flippedBytesAreRejected()
    {
        QRandomGenerator random(77);
        for (int round = 0; round < 500; ++round) {
            const QByteArray payload = randomBytes(random, 1 + random.bounded(60), 5);
            QByteArray body = unstuffed(rfc::buildPacket(rfc::Request, quint16(round), payload));
            const int at = random.bounded(int(body.size()));
            body[at] = char(body[at] ^ (1 << random.bounded(8)));
            // The damaged body is stuffed again before parsing, so the stuffing is valid and the
            // checksum has to catch the flip. A CRC-32 detects each single-bit error.
            QVERIFY(!rfc::parsePacket(rfc::cobsEncode(body)));
        }
    }

    void frameReplyIsCommandFrame()
    {
        const QByteArray frame = rfc::frameReply(QByteArrayLiteral("\x00" "abc"));
        // A command frame starts with the payload length, high byte first, so 4 becomes 00 04.
        QCOMPARE(frame.left(2), bytesOf({0x00, 0x04}));
        QCOMPARE(frame.mid(2, 4), QByteArrayLiteral("\x00" "abc"));
        const quint32 crc = vl::crc32(frame.mid(2, 4));
        // Here the checksum covers the payload alone and goes high byte first, the reverse of the
        // packet layout.
        QCOMPARE(frame.mid(6), bytesOf({int(crc >> 24), int((crc >> 16) & 0xFF), int((crc >> 8) & 0xFF),
                                        int(crc & 0xFF)}));
    }

    void zigzagAndVarint()
    {
        QCOMPARE(rfc::zigzagEncode(0), 0u);
        // Zigzag alternates signs, so small changes in either direction give small numbers and
        // short varints.
        QCOMPARE(rfc::zigzagEncode(-1), 1u);
        QCOMPARE(rfc::zigzagEncode(1), 2u);
        QCOMPARE(rfc::zigzagEncode(std::numeric_limits<qint32>::min()), 0xFFFFFFFFu);
        for (const qint32 v : {0, 1, -1, 63, -64, 1000000, std::numeric_limits<qint32>::max(),
                               std::numeric_limits<qint32>::min()})
            QCOMPARE(rfc::zigzagDecode(rfc::zigzagEncode(v)), v);
        QByteArray out;
        rfc::appendVarint(out, 300);
        // 300 is 2 * 128 + 44. The low seven bits, 0x2C, go first with the continue bit set,
        // giving AC, and then 02.
        QCOMPARE(out, bytesOf({0xAC, 0x02}));
        out.clear();
        rfc::appendVarint(out, 0xFFFFFFFFu);
        // 32 bits need five groups of seven, and the last holds only the top four bits.
        QCOMPARE(out, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    }

    void unchangedImageSendsOnlyTheShortTail()
    {
        QByteArray image(300, '\x5A');
        QByteArray previous = image;
        const QByteArray frame = rfc::encodeStreamFrame(previous, image, false, 0x01020304);
        QCOMPARE(frame.left(4), bytesOf({0x04, 0x03, 0x02, 0x01}));
        // The image splits into blocks of 128, here two full ones and a tail of 44 bytes. The
        // operation is the block number times two, plus one for raw: block 2 gives 5. The short
        // tail is sent raw even when unchanged.
        QCOMPARE(frame.at(4), char(5));
        QCOMPARE(frame.mid(5), image.mid(256));
    }

    void singleWordDelta()
    {
        QByteArray before(256, '\0');
        QByteArray after = before;
        after[128] = 1; // word 0 of the second block grew by 1
        QByteArray previous = before;
        const QByteArray frame = rfc::encodeStreamFrame(previous, after, false, 0);
        // 02 is block 1 as a delta, the next four bytes are a mask with word 0 set, and the last
        // 02 is the zigzag form of +1.
        QCOMPARE(frame.mid(4), bytesOf({0x02, 0x01, 0x00, 0x00, 0x00, 0x02}));
        // The encoder moves previous on to the image it has just sent, ready for the next frame.
        QCOMPARE(previous, after);
        RfcStreamDecoder decoder;
        decoder.reset(256);
        QVERIFY(decoder.apply(frame));
        QCOMPARE(decoder.image, after);
    }

    void manyChangesFallBackToRaw()
    {
        QRandomGenerator random(5);
        const QByteArray before = randomBytes(random, 128);
        const QByteArray after = randomBytes(random, 128);
        QByteArray previous = before;
        const QByteArray frame = rfc::encodeStreamFrame(previous, after, false, 0);
        // When nearly each word changes, the mask and varints would outgrow the block, so the 128
        // bytes go raw after the timestamp and one operation byte.
        QCOMPARE(frame.size(), 4 + 1 + 128);
        QCOMPARE(frame.at(4), char(1));
    }

    void frameWithoutOperationsChangesNothing()
    {
        RfcStreamDecoder decoder;
        decoder.reset(64);
        decoder.image[3] = 9;
        QVERIFY(decoder.apply(bytesOf({1, 0, 0, 0})));
        QCOMPARE(decoder.timestamp, 1u);
        QCOMPARE(decoder.image.at(3), char(9));
        // Three bytes cannot hold the four-byte timestamp.
        QVERIFY(!decoder.apply(bytesOf({1, 0, 0})));
    }

    void brokenFrames_data()
    {
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<QByteArray>("operations");
        const QByteArray ts = bytesOf({0, 0, 0, 0});
        // An image of 100 bytes has 25 words, but this mask sets bit 31.
        QTest::newRow("mask bit past a short block") << 100 << (ts + bytesOf({0x00, 0, 0, 0, 0x80, 0x02}));
        QTest::newRow("block past the image") << 100 << (ts + bytesOf({0x03}) + QByteArray(100, 'a'));
        QTest::newRow("raw past the payload") << 100 << (ts + bytesOf({0x01}) + QByteArray(99, 'a'));
        QTest::newRow("truncated mask") << 128 << (ts + bytesOf({0x00, 0x01, 0x00}));
        QTest::newRow("truncated varint") << 128 << (ts + bytesOf({0x80}));
        // A 32-bit varint ends within five bytes; this one goes on to a sixth.
        QTest::newRow("over-long varint") << 128 << (ts + bytesOf({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}));
        // The mask announces two changed words, and only one delta follows.
        QTest::newRow("missing delta") << 128 << (ts + bytesOf({0x00, 0x03, 0x00, 0x00, 0x00, 0x02}));
    }
    void brokenFrames()
    {
        QFETCH(int, imageSize);
        QFETCH(QByteArray, operations);
        RfcStreamDecoder decoder;
        decoder.reset(imageSize);
        QVERIFY(!decoder.apply(operations));
        QCOMPARE(decoder.image.size(), imageSize);
    }

    void sequenceGapsAndKeyFrames()
    {
        QByteArray image(200, '\0');
        QByteArray previous;
        RfcStreamDecoder decoder;
        decoder.reset(200);
        // Each call changes the image and also moves previous forward, so a frame that is built
        // and thrown away still advances the encoder, just as a lost packet would.
        const auto frame = [&](bool key) {
            image[0] = char(image[0] + 1);
            return rfc::encodeStreamFrame(previous, image, key, 0);
        };
        QCOMPARE(decoder.accept(0, 4, frame(false)), int(RfcStreamDecoder::WaitingForKey));
        QCOMPARE(decoder.accept(1, 5, frame(true)), int(RfcStreamDecoder::Applied));
        QCOMPARE(decoder.accept(0, 6, frame(false)), int(RfcStreamDecoder::Applied));
        QCOMPARE(decoder.image, image);
        frame(false); // frame 7 never arrives
        // 7 was expected after 6, so the gap counts one loss. A delta on top of a missing one
        // would give a wrong image, so the decoder asks for a key frame.
        QCOMPARE(decoder.accept(0, 8, frame(false)), int(RfcStreamDecoder::KeyFrameNeeded));
        QCOMPARE(decoder.lost, 1);
        // 9 does follow 8, but deltas stay refused until a key frame arrives.
        QCOMPARE(decoder.accept(0, 9, frame(false)), int(RfcStreamDecoder::WaitingForKey));
        QCOMPARE(decoder.accept(1, 10, frame(true)), int(RfcStreamDecoder::Applied));
        QCOMPARE(decoder.image, image);
        QVERIFY(decoder.haveKey);
        // The sequence number wraps.
        decoder.lastSeq = 65535;
        // After 65535 the 16-bit sequence goes to 0, which must not count as a loss.
        QCOMPARE(decoder.accept(0, 0, frame(false)), int(RfcStreamDecoder::Applied));
        QCOMPARE(decoder.lost, 1);
        QCOMPARE(decoder.accept(0, 0, bytesOf({1, 2})), int(RfcStreamDecoder::KeyFrameNeeded));
        QVERIFY(!decoder.haveKey);
    }

    void randomStreamRoundTrip()
    {
        QRandomGenerator random(99);
        // The sizes cover a lone short block (1 and 100), one full block (128), full blocks with a
        // tail (300) and full blocks only (1024).
        for (const int size : {1, 100, 128, 300, 1024}) {
            QByteArray image = randomBytes(random, size);
            QByteArray previous;
            RfcStreamDecoder decoder;
            decoder.reset(size);
            for (int step = 0; step < 200; ++step) {
                // Bursts on each seventh step tend to force raw blocks; the other steps change at
                // most five bytes, or none, and favour deltas.
                const int changes = random.bounded(step % 7 == 0 ? 200 : 6);
                for (int i = 0; i < changes; ++i)
                    image[random.bounded(size)] = char(random.bounded(256));
                // The first frame must be a key frame because the decoder starts without one.
                const bool key = step == 0 || random.bounded(25) == 0;
                const QByteArray frame = rfc::encodeStreamFrame(previous, image, key, quint32(step));
                const QByteArray wire = rfc::buildPacket(rfc::StreamFrame, quint16(step), frame, key ? 1 : 0);
                const std::optional<RfcPacket> packet = rfc::parsePacket(wire.left(wire.size() - 1));
                QVERIFY(packet);
                QCOMPARE(decoder.accept(packet->flags, packet->seq, packet->payload), 0);
                QCOMPARE(decoder.image, image);
                QCOMPARE(decoder.timestamp, quint32(step));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TstFastLinkCodec)
#include "tst_fastlinkcodec.moc"
