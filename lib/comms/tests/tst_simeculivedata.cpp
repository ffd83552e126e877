/*
 * Checks the live values a simulated ECU produces and the two ways they leave it: polled output
 * channel commands and a packet stream called the fast link. Values are functions of a step count,
 * at 0.002 s a step, and are written into an output block by each channel's type, scale and
 * translate. The fast link starts with a framed hello in command mode, after which both sides
 * exchange packets until a Close packet returns the link to commands. Stream frames become due by
 * the rig's fake clock and are collected by read(), so a test moves the clock first and reads
 * afterwards.
 */
#include "FakeClock.h"
#include "FastLinkPackets.h"
#include "LiveTestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/FastLinkCodec.h"
#include "comms/LiveDataService.h"
#include "comms/SimEcuConnection.h"

#include "tune/OutputChannelDecoder.h"

#include <QTest>

#include <cmath>

using namespace vl::comms;

namespace {

// The hello travels in an ordinary command frame, since the link is still in command mode when it
// is sent.
QByteArray helloFrame()
{
    return EcuCommandService::frameCommand(QByteArrayLiteral("URFC\x01"));
}

// The rate takes the first two bytes, low byte first: 1000 is E8 03. It has to fit in 16 bits, and
// 65535 serves as the unlimited ask.
QByteArray streamRequest(int rate, quint16 seq = 1)
{
    QByteArray payload;
    payload.append(char(rate & 0xFF));
    payload.append(char(rate >> 8));
    payload.append(3, '\0');
    return rfc::buildPacket(rfc::StreamControl, seq, payload);
}

// Holds a simulator with the things it points to. The simulator keeps the addresses of the
// definition and the clock, so a rig has to stay where it was built, and the member order matters:
// sim is declared last and is therefore destroyed first.
struct FastLinkRig {
    explicit FastLinkRig(bool enabled = true) : definition(liveDefinition())
    {
        addFastLinkSwitch(definition, 20);
        PageImages images;
        images[1] = QByteArray(64, '\0');
        // The switch added to the definition at offset 20 is read from this byte of page 1; with 0
        // the hello is refused.
        images[1][20] = enabled ? 1 : 0;
        sim = std::make_unique<SimEcuConnection>(&definition, images);
        sim->setClock(&clock);
        sim->open();
    }
    QByteArray exchange(const QByteArray &bytes)
    {
        sim->write(bytes);
        // Without a clock change in between, this returns just what the write caused, including a
        // stream frame that is due at once.
        return sim->read(1 << 20);
    }

    FakeClock clock;
    vl::ini::IniFile definition;
    std::unique_ptr<SimEcuConnection> sim;
};

} // namespace

class TstSimEcuLiveData : public QObject
{
    Q_OBJECT

private slots:
    void simulatedValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("expected");
        // This is the time of the first simulation step.
        const double t = 0.002;
        QTest::newRow("clt") << "clt" << "" << std::sin(0.1 * t) * 10 + 85;
        // The seconds channel starts at 1 and not 0, so the first step gives 1.002.
        QTest::newRow("seconds") << "Seconds" << "" << 1.002;
        QTest::newRow("warnings") << "warningCount" << "" << 0.0;
        // The name "pulse" says nothing to the simulator here; the unit selects the curve around
        // 3.
        QTest::newRow("ms units") << "pulse" << "mSec" << std::sin(0.4 * t) * 0.8 + 3;
        // The same name swings around 100 when the unit is a percentage and around 1 when there is
        // no unit, so the amplitude changes from 4 to 0.04 as well.
        QTest::newRow("correction %") << "egoCorrection" << "%" << std::sin(0.2 * t) * 4 + 100;
        QTest::newRow("correction") << "egoCorrection" << "" << std::sin(0.2 * t) * 0.04 + 1;
        QTest::newRow("rpm") << "RPM" << "" << std::sin(0.3 * t) * 4000 + 4000;
        QTest::newRow("battery") << "batteryVoltage" << "V" << std::sin(0.3 * t) * 0.3 + 13.8;
    }
    void simulatedValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, units);
        QFETCH(double, expected);
        const vl::ini::IniField field = liveChannel(name, QStringLiteral("F32"), 0, 1, 0, units);
        QCOMPARE(SimEcuConnection::simulatedValue(field, 0.002), expected);
    }

    void limitsApplyExceptToSecondsAndErrors()
    {
        vl::ini::IniField field = liveChannel(QStringLiteral("seconds"), QStringLiteral("U32"), 0);
        field.HasMax = true;
        field.Max = 0.5;
        // The maximum of 0.5 is ignored for seconds. The same field renamed to "clt" would be
        // about 85 and is cut to 0.5.
        QCOMPARE(SimEcuConnection::simulatedValue(field, 0.002), 1.002);
        field.Name = QStringLiteral("clt");
        QCOMPARE(SimEcuConnection::simulatedValue(field, 0.002), 0.5);
        field.Name = QStringLiteral("unnamedThing");
        field.HasMax = false;
        field.HasMin = true;
        field.Min = 500;
        // The lower limit lifts a value too, and it works with HasMax off, so each limit has its
        // own switch.
        QCOMPARE(SimEcuConnection::simulatedValue(field, 1), 500.0);
    }

    // A channel whose name or units change between steps moves by its new
    // ones from the next step on.
    void stepsFollowChangedNamesAndUnits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("centre");
        QTest::newRow("units to ms") << "mystery" << "ms" << 0.4 << 0.8 << 3.0;
        QTest::newRow("name to a coolant") << "mysteryClt" << "" << 0.1 << 10.0 << 85.0;
    }
    void stepsFollowChangedNamesAndUnits()
    {
        QFETCH(QString, name);
        QFETCH(QString, units);
        QFETCH(double, frequency);
        QFETCH(double, amplitude);
        QFETCH(double, centre);
        // Not const, because the test edits a channel while the simulator holds a pointer to this
        // definition.
        vl::ini::IniFile definition = liveDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim);
        const QByteArray request = LiveDataService::expandOutputChannelCommand(definition.OchGetCommand, 0, 24, false);
        QVERIFY(commands.sendCommand(request, 24, 500).success);
        // A reference into the definition itself; changing a copy would not reach the simulator.
        // The map key stays "mystery" when the Name inside the field changes.
        vl::ini::IniField &field = definition.OutputChannels[QStringLiteral("mystery")];
        const double before = decodeOutputChannelValue(sim.outputBlock(), field, false);
        field.Name = name;
        field.Units = units;
        QVERIFY(commands.sendCommand(request, 24, 500).success);
        // The step count is read after the second command, so t is the time of the step whose
        // values are now in the block.
        const double t = double(sim.stepCount()) * 0.002;
        const double expected = std::sin(frequency * t) * amplitude + centre;
        // Guards the test itself: if the old curve already lay near the new one, the check after
        // it would pass without any change having been followed.
        QVERIFY2(std::abs(before - expected) > 1, qPrintable(QString::number(before)));
        const double after = decodeOutputChannelValue(sim.outputBlock(), field, false);
        QVERIFY2(std::abs(after - expected) < 0.01, qPrintable(QString::number(after)));
    }

    void writtenValuesDecodeBack_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("translate");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        // The stored number is value / scale - translate: 85 / 0.1 + 40 = 890, which is 0x037A and
        // goes out as 7A 03.
        QTest::newRow("coolant with translate") << "little" << "S16" << 0.1 << -40.0 << 85.0
                                                << QByteArray("\x7A\x03", 2); // raw 890
        // 85.04 / 0.1 is 850.4 and rounds to 850, or 0x0352. The next row has the same number with
        // its bytes swapped.
        QTest::newRow("scaled u16") << "little" << "U16" << 0.1 << 0.0 << 85.04 << QByteArray("\x52\x03", 2);
        QTest::newRow("big-endian u16") << "big" << "U16" << 0.1 << 0.0 << 85.04 << QByteArray("\x03\x52", 2);
        QTest::newRow("big-endian s32") << "big" << "S32" << 1.0 << 0.0 << -2.0 << QByteArray("\xFF\xFF\xFF\xFE", 4);
        // The explicit length is needed because the literal contains zero bytes, at which a plain
        // C string would end.
        QTest::newRow("f32") << "little" << "F32" << 1.0 << 0.0 << 1.0 << QByteArray("\x00\x00\x80\x3F", 4);
        // -2.5 becomes -3, stored as FD; rounding towards zero or to even would give -2.
        QTest::newRow("half away from zero") << "little" << "S08" << 1.0 << 0.0 << -2.5 << QByteArray("\xFD", 1);
        QTest::newRow("zero scale counts as one") << "little" << "U08" << 0.0 << 0.0 << 7.0 << QByteArray("\x07");
    }
    void writtenValuesDecodeBack()
    {
        QFETCH(QString, endianness);
        QFETCH(QString, type);
        QFETCH(double, scale);
        QFETCH(double, translate);
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        vl::ini::IniFile definition = liveDefinition(endianness);
        SimEcuConnection sim(&definition, {});
        const vl::ini::IniField field = liveChannel(QStringLiteral("x"), type, 30, scale, translate);
        sim.writeChannelValue(field, value);
        QCOMPARE(sim.outputBlock().mid(30, bytes.size()), bytes);
        // Rounding to a whole raw number costs at most half a scale step. The extra 1e-9 lets the
        // -2.5 row through, whose error is exactly one half. The row with scale 0 is left out, as
        // the bound would shrink to almost nothing.
        if (scale != 0)
            QVERIFY(std::abs(decodeOutputChannelValue(sim.outputBlock(), field, endianness == u"big") - value)
                    < scale / 2 + 1e-9);
        // A channel that does not fit is left alone.
        const QByteArray before = sim.outputBlock();
        // A U32 at offset 62 needs bytes 62 to 65 of a 64 byte block. Writing only the part that
        // fits would change the block and fail the comparison below, as would a write at offset
        // -1.
        sim.writeChannelValue(liveChannel(QStringLiteral("x"), QStringLiteral("U32"), 62), 5);
        sim.writeChannelValue(liveChannel(QStringLiteral("x"), QStringLiteral("U08"), -1), 5);
        QCOMPARE(sim.outputBlock(), before);
    }

    void bigEndianOffsetsReadTheRightBytes()
    {
        vl::ini::IniFile definition = liveDefinition(QStringLiteral("big"));
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim);
        // Offset 8 and count 4, high byte first as a big-endian definition sends them.
        const QByteArray request = LiveDataService::expandOutputChannelCommand(definition.OchGetCommand, 8, 4, true);
        // The first three bytes are the fixed part of the command; the offset and count follow
        // them.
        QCOMPARE(request.mid(3), QByteArray("\x00\x08\x00\x04", 4));
        const EcuCommandResult result = commands.sendCommand(request, 4, 500);
        QVERIFY(result.success);
        // The block moves on with commands and not with reads of outputBlock(), so it still holds
        // what the answer was copied from.
        QCOMPARE(result.data, sim.outputBlock().mid(8, 4));
        QCOMPARE(result.data, QByteArray("\x00\x00\x03\xEA", 4)); // seconds 1.002 as raw 1002
    }

    void fastLinkHello()
    {
        FastLinkRig rig;
        const QByteArray reply = rig.exchange(helloFrame());
        // The answer is again a command frame, with status 0 in front; packets are used only after
        // it.
        QCOMPARE(reply, EcuCommandService::frameCommand(QByteArray("\x00\x01\x7E\x00\x08\x00\x00", 7)));
        QVERIFY(rig.sim->fastLinkActive());

        FastLinkRig off(false);
        // A refused hello gets status 0x83 like an unknown command, and the link stays in command
        // mode.
        QCOMPARE(off.exchange(helloFrame()), EcuCommandService::frameCommand(QByteArray("\x83", 1)));
        QVERIFY(!off.sim->fastLinkActive());
    }

    void fastLinkPackets()
    {
        FastLinkRig rig;
        rig.exchange(helloFrame());
        QList<RfcPacket> answers = packetsIn(rig.exchange(rfc::buildPacket(rfc::Request, 41, "F")));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].type, quint8(rfc::Reply));
        // A reply carries the sequence number of its request, which lets a caller match the two.
        QCOMPARE(answers[0].seq, quint16(41));
        // The literal is split in two because "\x00001" would be read as one long hex escape. The
        // payload is status 0 and then the text.
        QCOMPARE(answers[0].payload, QByteArray("\x00" "001", 4));

        // Several packets in one write, one split across two writes.
        QByteArray bytes = rfc::buildPacket(rfc::Keepalive, 2, "hi") + QByteArray("\x05\x11\x22", 3) + QByteArray(1, '\0')
            + rfc::buildPacket(42, 3, {});
        const QByteArray split = rfc::buildPacket(rfc::Request, 4, "Q");
        // Three answers for four pieces: the keepalive, the malformed bytes that the zero byte
        // ends, and the packet of type 42. The first three bytes of the last request stay
        // buffered.
        answers = packetsIn(rig.exchange(bytes + split.left(3)));
        QCOMPARE(answers.size(), 3);
        QCOMPARE(answers[0].type, quint8(rfc::KeepaliveAnswer));
        QCOMPARE(answers[0].payload, QByteArray("hi"));
        QCOMPARE(answers[1].type, quint8(rfc::Reject));
        // No sequence number can be taken from the malformed bytes, so the reject carries 0. The
        // reject for type 42 does echo its number 3, and the payload byte tells the two reasons
        // apart.
        QCOMPARE(answers[1].seq, quint16(0));
        QCOMPARE(answers[1].payload, QByteArray("\x01"));
        QCOMPARE(answers[2].type, quint8(rfc::Reject));
        QCOMPARE(answers[2].seq, quint16(3));
        QCOMPARE(answers[2].payload, QByteArray("\x03"));
        answers = packetsIn(rig.exchange(split.mid(3)));
        QCOMPARE(answers.size(), 1);
        // The rest of the split packet completes the request, which is answered with status 0 and
        // the signature.
        QCOMPARE(answers[0].payload, QByteArray(1, '\0') + rig.definition.Signature.toLatin1());

        answers = packetsIn(rig.exchange(rfc::buildPacket(10, 9, {})));
        QCOMPARE(answers[0].payload, QByteArray(28, '\0'));

        answers = packetsIn(rig.exchange(rfc::buildPacket(rfc::Close, 7, {})));
        // The close is confirmed by a packet of the same type before the link falls back to plain
        // commands.
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].type, quint8(rfc::Close));
        QVERIFY(!rig.sim->fastLinkActive());
        // Back in command mode.
        QCOMPARE(rig.exchange("F"), QByteArray("001"));
    }

    void streamControlAndKeyFrames()
    {
        FastLinkRig rig;
        rig.exchange(helloFrame());
        QList<RfcPacket> answers = packetsIn(rig.exchange(streamRequest(1000, 5)));
        // The answer, then the first frame of the stream.
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[0].type, quint8(rfc::StreamControl));
        QCOMPARE(answers[0].seq, quint16(5));
        // The first two bytes are the granted rate and the last two the maximum, low byte first.
        // Both are F4 01, which is 500, since the 1000 asked for was cut down.
        QCOMPARE(answers[0].payload, QByteArray("\xF4\x01\x40\x00\x80\x00\x10\xF4\x01", 9));
        QCOMPARE(answers[1].type, quint8(rfc::StreamFrame));
        QCOMPARE(answers[1].flags, quint8(1));
        // The payload of a stream frame begins with a four byte time stamp in microseconds, which
        // is 0 for the first frame.
        QCOMPARE(answers[1].payload.left(4), QByteArray(4, '\0'));

        // 100 Hz: every hundredth frame is a key frame.
        rig.exchange(streamRequest(100));
        int keys = 0;
        QList<quint32> keyStamps;
        // Each round makes 10 frames due at 100 Hz. Moving the clock by 3 s in a single step would
        // run into the limit of 50 frames a read and lose key frames.
        for (int i = 0; i < 30; ++i) {
            rig.clock.now += 100;
            for (const RfcPacket &packet : packetsIn(rig.sim->read(1 << 20))) {
                if (packet.flags & 1) {
                    ++keys;
                    keyStamps << quint32(quint8(packet.payload[0]) | (quint8(packet.payload[1]) << 8)
                                         | (quint8(packet.payload[2]) << 16) | (quint8(packet.payload[3]) << 24));
                }
            }
        }
        // One hundred frames of 10 ms are one second. The key frame stamped 0 is not in the list,
        // because it came with the answer to the stream request, whose packets are dropped above.
        QCOMPARE(keyStamps, (QList<quint32>{1000000, 2000000, 3000000}));
        Q_UNUSED(keys);
        // The next regular key frame would be 99 frames further on, so a flagged frame after only
        // 10 ms comes from this request.
        rig.exchange(rfc::buildPacket(rfc::KeyFrameWanted, 8, {}));
        rig.clock.now += 10;
        const QList<RfcPacket> next = packetsIn(rig.sim->read(1 << 20));
        QCOMPARE(next.size(), 1);
        QCOMPARE(next[0].flags, quint8(1));
    }

    // The grant is the ask, at most the ECU's maximum, which the answer
    // reports (500 Hz unless the ECU is given another).
    void grantFollowsTheMaximumRate_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("granted");
        QTest::addColumn<int>("reported");
        QTest::newRow("default, unlimited ask") << 0 << 65535 << 500 << 500;
        QTest::newRow("default, slower ask") << 0 << 100 << 100 << 500;
        QTest::newRow("2000, unlimited ask") << 2000 << 65535 << 2000 << 2000;
        QTest::newRow("2000, 1000 asked") << 2000 << 1000 << 1000 << 2000;
        // The rate fields have 16 bits, so a maximum of 70000 is held at 65535 instead of wrapping
        // to 4464.
        QTest::newRow("above 16 bits") << 70000 << 65535 << 65535 << 65535;
    }
    void grantFollowsTheMaximumRate()
    {
        QFETCH(int, maximum);
        QFETCH(int, asked);
        QFETCH(int, granted);
        QFETCH(int, reported);
        FastLinkRig rig;
        // A 0 in the table means that the simulator keeps its default of 500 Hz.
        if (maximum > 0)
            rig.sim->setMaxStreamRate(maximum);
        rig.exchange(helloFrame());
        const QList<RfcPacket> answers = packetsIn(rig.exchange(streamRequest(asked)));
        QVERIFY(!answers.isEmpty());
        const QByteArray &p = answers[0].payload;
        QCOMPARE(p.size(), 9);
        QCOMPARE(quint8(p[0]) | (quint8(p[1]) << 8), granted);
        QCOMPARE(quint8(p[7]) | (quint8(p[8]) << 8), reported);
        QCOMPARE(rig.sim->streamRateHz(), granted);
    }

    void backlogIsCappedAtFiftyFrames()
    {
        FastLinkRig rig;
        rig.exchange(helloFrame());
        QCOMPARE(packetsIn(rig.exchange(streamRequest(500))).size(), 2);
        // At 500 Hz, 2 s make 1000 frames due, of which a read delivers 50.
        rig.clock.now += 2000;
        const QList<RfcPacket> frames = packetsIn(rig.sim->read(1 << 20));
        QCOMPARE(frames.size(), 50);
        for (int i = 0; i < 50; ++i) {
            const QByteArray &p = frames[i].payload;
            const quint32 stamp = quint32(quint8(p[0]) | (quint8(p[1]) << 8) | (quint8(p[2]) << 16)
                                          | (quint8(p[3]) << 24));
            // The newest frames are the ones kept: the stamps run from 1902000 to 2000000 us in
            // steps of 2000.
            QCOMPARE(stamp, quint32(2000000 - (49 - i) * 2000));
            // Numbers go only to frames that are sent, so the 950 skipped ones leave no gap and a
            // decoder would not count them as lost.
            QCOMPARE(frames[i].seq, quint16(i + 1));
        }
    }

    void streamFramesDecodeToTheSimulatedValues()
    {
        FastLinkRig rig;
        rig.exchange(helloFrame());
        QList<RfcPacket> pending = packetsIn(rig.exchange(streamRequest(250)));
        // Takes the answer off the front and leaves the first stream frame, a key frame, in
        // pending for the decoder.
        QCOMPARE(pending.takeFirst().type, quint8(rfc::StreamControl));
        RfcStreamDecoder decoder;
        decoder.reset(64);
        LiveDataService service(nullptr, &rig.clock);
        service.configure(&rig.definition, nullptr);
        int applied = 0;
        for (int i = 0; i < 200; ++i) {
            // Frames are 4 ms apart at 250 Hz, so steps of 7 ms bring one frame in some reads and
            // two in others.
            rig.clock.now += 7;
            pending += packetsIn(rig.sim->read(1 << 20));
            for (const RfcPacket &packet : std::as_const(pending)) {
                QCOMPARE(packet.type, quint8(rfc::StreamFrame));
                QCOMPARE(decoder.accept(packet.flags, packet.seq, packet.payload), 0);
                ++applied;
            }
            // Without this the same frames would go to the decoder again in the next round.
            pending.clear();
            // Holds only once all pending frames are decoded, since the block shows the latest
            // step.
            QCOMPARE(decoder.image, rig.sim->outputBlock());
            service.applyStreamFrame(decoder.image, 1);
            const double t = double(rig.sim->stepCount()) * 0.002;
            // Seconds are stored in thousandths, so the tolerance is just over one unit.
            QVERIFY(std::abs(service.value(QStringLiteral("seconds")) - (t + 1)) < 0.0011);
        }
        // 200 rounds of 7 ms are 1400 ms, or 350 frames and the first one; the bound leaves a
        // little room.
        QVERIFY(applied >= 340);
        QCOMPARE(decoder.lost, 0);
    }
};

QTEST_GUILESS_MAIN(TstSimEcuLiveData)
#include "tst_simeculivedata.moc"
