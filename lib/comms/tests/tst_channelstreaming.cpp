// Channel streaming of the live-data service against a transport that pushes
// frames: the range commands, frame decoding, refusals, stalls and the fall
// back to block reads, traffic that passes behind a keep-alive, and the stop.

#include "FakeClock.h"
#include "LiveTestDefinition.h"
#include "ReplyFrames.h"

#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"
#include "comms/LiveDataService.h"

#include <QTest>

using namespace vl::comms;

namespace {

using Payloads = QList<QByteArray>;

enum class StreamAnswer { Accept, Refuse, Ignore };

// A transport that pushes stream frames. It records the payload of every
// framed command written to it and answers "j" commands as the test says
// (status 0, status 0x83 or nothing), block reads with as many bytes as they
// ask for, and everything else with status 0. takeStreamFrames hands out the
// frames a test queued, or spends its wait on the fake clock when there are
// none.
class StreamingLink : public EcuConnection
{
public:
    explicit StreamingLink(FakeClock *clock) : m_clock(clock) {}

    QString connectionId() const override { return QStringLiteral("STREAMING"); }
    QString displayName() const override { return QStringLiteral("Streaming Link"); }
    ConnectionStatus status() const override { return linkStatus; }
    bool open() override
    {
        linkStatus = ConnectionStatus::Connected;
        return true;
    }
    void close() override { linkStatus = ConnectionStatus::Disconnected; }
    qint64 write(const QByteArray &data) override
    {
        // The frame starts with the payload length, high byte first: 0x00 0x06 takes the six bytes
        // from index 2. Whatever follows the payload is dropped, so the tests compare bare
        // payloads.
        const int length = (quint8(data.at(0)) << 8) | quint8(data.at(1));
        const QByteArray payload = data.mid(2, length);
        commands << payload;
        // 'j' is 0x6A, the byte that opens the stream commands in the test tables. Keep-alives and
        // the stop command start with it too and get the same answer.
        if (payload.startsWith('j')) {
            // With Ignore nothing is queued, so the command layer finds no reply and has to run
            // into its timeout.
            if (streamAnswer != StreamAnswer::Ignore)
                m_input += replyFrame(streamAnswer == StreamAnswer::Accept ? 0x00 : 0x83, {});
        } else if (payload.startsWith('r')) {
            // The count lies behind 'r', an id byte, 0x30 and two offset bytes, low byte first,
            // unlike the offsets in stream commands. The 0x11 filling makes a U16 channel read
            // 0x1111, which tells block data from streamed data.
            const int count = quint8(payload.at(5)) | (quint8(payload.at(6)) << 8);
            m_input += replyFrame(0x00, QByteArray(count, '\x11'));
        } else {
            m_input += replyFrame(0x00, {});
        }
        return data.size();
    }
    // Takes out only what it returns, so a reply may be fetched in several pieces.
    QByteArray read(qint64 maxLength) override
    {
        const QByteArray out = m_input.left(maxLength);
        m_input.remove(0, out.size());
        return out;
    }
    qint64 bytesAvailable() const override { return m_input.size(); }
    bool supportsStreaming() const override { return true; }
    // The drop comes before the wait, so the service finds the link in error as soon as this
    // returns. Swapping empties the queue: each frame is delivered once, and the next call without
    // new frames spends its wait.
    QList<QByteArray> takeStreamFrames(int waitMs) override
    {
        if (dropDuringWait)
            linkStatus = ConnectionStatus::Error;
        if (frames.isEmpty())
            m_clock->sleepMs(waitMs);
        QList<QByteArray> out;
        out.swap(frames);
        return out;
    }

    // Like blockReads, this looks at what has been recorded since commands was last cleared: one
    // poll after pollAndRecord, the whole test when only poll was used.
    Payloads streamCommands() const
    {
        Payloads out;
        for (const QByteArray &payload : commands)
            if (payload.startsWith('j'))
                out << payload;
        return out;
    }
    int blockReads() const
    {
        return int(std::count_if(commands.begin(), commands.end(),
                                 [](const QByteArray &payload) { return payload.startsWith('r'); }));
    }

    ConnectionStatus linkStatus = ConnectionStatus::Disconnected;
    StreamAnswer streamAnswer = StreamAnswer::Accept;
    bool dropDuringWait = false;
    Payloads commands;
    QList<QByteArray> frames;

private:
    // Not owned; it has to outlive the link.
    FakeClock *m_clock;
    QByteArray m_input;
};

// A 64-byte block read by offset; a and b lie back to back at 20 to 25, c
// and d stand alone.
vl::ini::IniFile streamDefinition()
{
    vl::ini::IniFile definition;
    definition.OchGetCommand = QStringLiteral("r\\$tsCanId\\x30%2o%2c");
    // Offset and count are two bytes each, which puts the count at index 5 of the payload, where
    // the link's write looks for it.
    definition.OchBlockSize = 64;
    // The U16 fills 20 and 21 and the U32 fills 22 to 25, so a and b together make one range at 20
    // with length 6, while a alone gives length 2.
    addChannel(definition, liveChannel(QStringLiteral("a"), QStringLiteral("U16"), 20));
    addChannel(definition, liveChannel(QStringLiteral("b"), QStringLiteral("U32"), 22));
    addChannel(definition, liveChannel(QStringLiteral("c"), QStringLiteral("U08"), 40));
    addChannel(definition, liveChannel(QStringLiteral("d"), QStringLiteral("U08"), 50));
    return definition;
}

// Takes ints so that values above 127, such as 0xEE, need no cast in the tables.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// The streaming link, a command layer and a live-data service on one fake
// clock; poll asks for the rig's channels first, as a view would.
struct StreamRig {
    explicit StreamRig(const QStringList &asked) : definition(streamDefinition()), link(&clock),
        commands(&link, &clock), service(&commands, &clock), channels(asked)
    {
        link.open();
        // Must come before the first poll, since it gives the service its channels and block size.
        // The definition is passed by address and stays a member of the rig.
        service.configure(&definition, nullptr);
    }

    int poll()
    {
        // The returned values don't matter; asking is what marks a channel as wanted, and the
        // service picks its stream ranges from that. It has to happen before the service polls.
        for (const QString &name : std::as_const(channels))
            service.value(name);
        return service.poll(&link);
    }
    // Commands sent by one poll.
    Payloads pollAndRecord(int *result = nullptr)
    {
        // Clearing first limits the record to this poll, leaving out any set-up commands sent
        // earlier.
        link.commands.clear();
        const int r = poll();
        if (result)
            *result = r;
        return link.commands;
    }
    // A poll after more than the stall time without any frame.
    int stall()
    {
        // Moves time before the poll, so the silence is already too long when the service looks:
        // 2001 is one past the 2000 ms still allowed. Only a running stream with no queued frames
        // can stall this way.
        clock.now += 2001;
        return poll();
    }

    // Members are built in this order, and the link, command layer and service each take the
    // address of members above them. Moving one up would hand out pointers to objects not yet
    // built; destruction runs in reverse for the same reason.
    FakeClock clock;
    vl::ini::IniFile definition;
    StreamingLink link;
    EcuCommandService commands;
    LiveDataService service;
    QStringList channels;
};

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name plus
// _data. Each run builds its own StreamRig, so no clock, link or service state carries over.
class TstChannelStreaming : public QObject
{
    Q_OBJECT

private slots:
    // A range command is 0x6A, a position byte, the rate, the offset with its high byte first, and
    // the length. The position byte has 1 for the first range and 2 for the last, so a single
    // range carries 3 and a middle one 0.
    void rangeCommands_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("rate");
        QTest::addColumn<Payloads>("sent");
        QTest::newRow("one range") << QStringList{"a", "b"} << 60 << Payloads{bytes({0x6A, 3, 0x3C, 0, 20, 6})};
        QTest::newRow("two ranges") << QStringList{"a", "c"} << 60
                                    << Payloads{bytes({0x6A, 1, 0x3C, 0, 20, 2}), bytes({0x6A, 2, 0x3C, 0, 40, 1})};
        // Asked in the order d, a, c, but sent by rising offset: 20, 40, 50. Frames carry their
        // data in that order too.
        QTest::newRow("three ranges") << QStringList{"d", "a", "c"} << 25
                                      << Payloads{bytes({0x6A, 1, 25, 0, 20, 2}), bytes({0x6A, 0, 25, 0, 40, 1}),
                                                  bytes({0x6A, 2, 25, 0, 50, 1})};
        // The rate has to fit one byte and may not be 0, so it is held within 1 to 255: 0 and -10
        // become 1, 500 becomes 255.
        QTest::newRow("rate 0 sends 1") << QStringList{"c"} << 0 << Payloads{bytes({0x6A, 3, 1, 0, 40, 1})};
        QTest::newRow("a negative rate sends 1") << QStringList{"c"} << -10 << Payloads{bytes({0x6A, 3, 1, 0, 40, 1})};
        QTest::newRow("rate 500 sends 255") << QStringList{"c"} << 500 << Payloads{bytes({0x6A, 3, 255, 0, 40, 1})};
    }
    void rangeCommands()
    {
        QFETCH(QStringList, asked);
        QFETCH(int, rate);
        QFETCH(Payloads, sent);
        StreamRig rig(asked);
        rig.service.streamRate = rate;
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamOff);
        // The first poll only sets the stream up. No frame is queued yet, so it reports no new
        // data.
        QCOMPARE(rig.poll(), 0);
        QCOMPARE(rig.link.commands, sent);
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamActive);
        QVERIFY(rig.service.streamActive());
        // A running stream with nothing due sends nothing more.
        QCOMPARE(rig.pollAndRecord(), Payloads());
    }

    void framesFillTheirRanges_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QList<QPair<int, QByteArray>>>("blockBytes");
        QTest::newRow("one range") << QStringList{"a", "b"} << bytes({0x50, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12})
                                   << QList<QPair<int, QByteArray>>{{20, bytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12})}};
        // After the leading 0xEE the bytes are dealt out by range length: 01 02 go to 20 and 21,
        // 03 to 40 and 04 to 50. The frame carries no offsets, so both sides must agree on the
        // ranges.
        QTest::newRow("ranges back to back in range order")
            << QStringList{"d", "a", "c"} << bytes({0xEE, 0x01, 0x02, 0x03, 0x04})
            << QList<QPair<int, QByteArray>>{{20, bytes({1, 2})}, {40, bytes({3})}, {50, bytes({4})}};
    }
    void framesFillTheirRanges()
    {
        QFETCH(QStringList, asked);
        QFETCH(QByteArray, frame);
        using Spans = QList<QPair<int, QByteArray>>;
        QFETCH(Spans, blockBytes);
        StreamRig rig(asked);
        int updates = 0;
        rig.service.notifyIntervalMs = 0;
        rig.service.onValuesUpdated = [&] { ++updates; };
        rig.poll();
        // Two frames in one poll must both be decoded. With the notify interval at 0 each of them
        // calls the callback, hence 2 updates.
        rig.link.frames = {frame, frame};
        QCOMPARE(rig.poll(), int(LiveDataService::PollNewData));
        QCOMPARE(updates, 2);
        // Comparing all 64 bytes also catches data written outside the ranges, since everything
        // else must still be 0.
        QByteArray expected(64, '\0');
        for (const auto &[offset, data] : blockBytes)
            expected.replace(offset, data.size(), data);
        QCOMPARE(rig.service.realtimeBlock(), expected);
        // The frame's first byte is never data.
        QVERIFY(!rig.service.realtimeBlock().contains(frame.at(0)));
        // While frames arrive, the stream replaces block reads entirely.
        QCOMPARE(rig.link.blockReads(), 0);
    }

    void decodedValuesFromAFrame()
    {
        StreamRig rig({"a", "b"});
        rig.poll();
        // Behind the leading byte, 34 12 is a and 78 56 34 12 is b, both low byte first, giving
        // 0x1234 and 0x12345678.
        rig.link.frames = {bytes({0x50, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12})};
        QCOMPARE(rig.poll(), 1);
        QCOMPARE(rig.service.value(QStringLiteral("a")), double(0x1234));
        QCOMPARE(rig.service.value(QStringLiteral("b")), double(0x12345678));
        // c was not asked for before the poll, so byte 40 was never streamed and still holds 0.
        QCOMPARE(rig.service.value(QStringLiteral("c")), 0.0);
    }

    void wrongSizedFramesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("frame");
        // The right size is 7, one leading byte plus the six bytes of the range. These rows miss
        // it by one on either side and with nothing at all.
        QTest::newRow("6 bytes, no leading byte") << bytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
        QTest::newRow("8 bytes") << bytes({0x50, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00});
        QTest::newRow("empty") << QByteArray();
    }
    void wrongSizedFramesAreIgnored()
    {
        QFETCH(QByteArray, frame);
        StreamRig rig({"a", "b"});
        int updates = 0;
        rig.service.notifyIntervalMs = 0;
        rig.service.onValuesUpdated = [&] { ++updates; };
        rig.poll();
        // Only such frames for well over the stall time: nothing is decoded,
        // and since frames keep arriving no stall is counted.
        for (int i = 0; i < 6; ++i) {
            // Six steps add up to 6000 ms, three times the silence a stream may show before it
            // counts as stalled.
            rig.clock.now += 1000;
            rig.link.frames = {frame};
            QCOMPARE(rig.poll(), 0);
        }
        QCOMPARE(updates, 0);
        QCOMPARE(rig.service.realtimeBlock(), QByteArray(64, '\0'));
        QCOMPARE(rig.service.streamFailures(), 0);
        QVERIFY(rig.service.streamActive());
        // Only the first set-up and keep-alives went out, no range again.
        QCOMPARE(rig.link.streamCommands().count(bytes({0x6A, 3, 0x3C, 0, 20, 6})), 1);
        // The stall timer still counts from the set-up: a poll without
        // frames now is a stall.
        QCOMPARE(rig.poll(), 0);
        QCOMPARE(rig.service.streamFailures(), 1);
        QVERIFY(!rig.service.streamActive());
    }

    // A refusal is a clear answer, so one is enough: the command is not repeated and the stream is
    // given up at once, whereas silence is tried in three polls.
    void refusedStreamFallsBackToBlockReads()
    {
        StreamRig rig({"a", "b"});
        rig.link.streamAnswer = StreamAnswer::Refuse;
        QCOMPARE(rig.poll(), 0);
        QCOMPARE(rig.link.commands, Payloads{bytes({0x6A, 3, 0x3C, 0, 20, 6})});
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamUnavailable);
        QVERIFY(!rig.service.streamActive());

        Payloads sent = rig.pollAndRecord();
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().startsWith('r'));
        QCOMPARE(rig.service.value(QStringLiteral("a")), double(0x1111));

        // Until the next configure.
        rig.service.configure(&rig.definition, nullptr);
        // configure forgets the refusal. The state returns to off, and the next poll tries the
        // range command again.
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamOff);
        rig.link.streamAnswer = StreamAnswer::Accept;
        QCOMPARE(rig.pollAndRecord(), Payloads{bytes({0x6A, 3, 0x3C, 0, 20, 6})});
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamActive);
    }

    // Each poll sends the range command four times before it counts one failure. After failures 1
    // and 2 the state is off, so the next poll starts again; the third makes the stream
    // unavailable.
    void unansweredStartsFallBackAfterThree()
    {
        StreamRig rig({"c"});
        rig.link.streamAnswer = StreamAnswer::Ignore;
        const QByteArray range = bytes({0x6A, 3, 0x3C, 0, 40, 1});
        for (int failures = 1; failures <= 2; ++failures) {
            const qint64 before = rig.clock.now;
            QCOMPARE(rig.pollAndRecord(), Payloads(4, range));
            // Four attempts of at least 60 ms each.
            QVERIFY(rig.clock.now - before >= 240);
            QCOMPARE(rig.service.streamFailures(), failures);
            QCOMPARE(rig.service.streamState(), LiveDataService::StreamOff);
        }
        QCOMPARE(rig.pollAndRecord(), Payloads(4, range));
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamUnavailable);
        // With the stream given up, a fourth poll sends no stream command at all and does one
        // block read in its place.
        rig.pollAndRecord();
        QCOMPARE(rig.link.streamCommands(), Payloads());
        QCOMPARE(rig.link.blockReads(), 1);
    }

    void stallsSetTheStreamUpAgainThenFallBack_data()
    {
        QTest::addColumn<bool>("linkDrops");
        QTest::addColumn<int>("lastResult");
        QTest::newRow("link still up") << false << 0;
        QTest::newRow("link gone during the last wait") << true << int(LiveDataService::PollLinkLost);
    }
    void stallsSetTheStreamUpAgainThenFallBack()
    {
        QFETCH(bool, linkDrops);
        QFETCH(int, lastResult);
        StreamRig rig({"a", "b"});
        const QByteArray range = bytes({0x6A, 3, 0x3C, 0, 20, 6});
        rig.poll();
        // 2000 ms without a frame is not yet a stall.
        rig.clock.now += 1900;
        // This poll finds no frames and spends its own wait on the fake clock as well, so moving
        // 1900 leaves 100 ms for it below the limit.
        rig.poll();
        QCOMPARE(rig.service.streamFailures(), 0);
        // A stall switches the stream off, and the following poll sends the range again. The
        // accepted set-up does not reset the count, so the second round reaches 2 and the stall
        // after the loop is the third.
        for (int stall = 1; stall <= 2; ++stall) {
            QCOMPARE(rig.stall(), 0);
            QCOMPARE(rig.service.streamFailures(), stall);
            QVERIFY(!rig.service.streamActive());
            QCOMPARE(rig.pollAndRecord(), Payloads{range});
            QCOMPARE(rig.service.streamState(), LiveDataService::StreamActive);
        }
        // The status changes inside the wait for frames, after the poll has begun. The service
        // must therefore look at the link again afterwards to report it lost and not just a stall.
        rig.link.dropDuringWait = linkDrops;
        QCOMPARE(rig.stall(), lastResult);
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamUnavailable);
        // A lost link can't serve block reads, so the checks below apply only to the row where it
        // stays up.
        if (linkDrops)
            return;
        rig.pollAndRecord();
        QCOMPARE(rig.link.streamCommands(), Payloads());
        QCOMPARE(rig.link.blockReads(), 1);
    }

    void aFrameEndsTheRunOfStalls()
    {
        StreamRig rig({"c"});
        rig.poll();
        rig.stall();
        rig.poll();
        rig.stall();
        QCOMPARE(rig.service.streamFailures(), 2);
        rig.poll();
        // The range of c is one byte, so a valid frame is the leading byte and the value 7.
        // Decoding it clears the failures, which the accepted set-ups before it left at 2.
        rig.link.frames = {bytes({0x50, 7})};
        QCOMPARE(rig.poll(), 1);
        QCOMPARE(rig.service.streamFailures(), 0);
        rig.stall();
        QCOMPARE(rig.service.streamState(), LiveDataService::StreamActive);
        QCOMPARE(rig.service.streamFailures(), 1);
    }

    void trafficPassesBehindOneKeepAlive_data()
    {
        QTest::addColumn<int>("queued"); // 0 none, 1 chunk write, 2 text command, 3 console poll
        QTest::addColumn<qint64>("idleMs");
        QTest::addColumn<Payloads>("sent");
        const QByteArray keepAlive = bytes({0x6A});
        // Any other traffic is sent behind one keep-alive, even after only 10 ms. Without traffic
        // it waits for a full second: 900 ms sends nothing, 1000 ms sends one.
        QTest::newRow("nothing due") << 0 << qint64(900) << Payloads();
        QTest::newRow("keep-alive due after a second") << 0 << qint64(1000) << Payloads{keepAlive};
        QTest::newRow("a queued chunk write") << 1 << qint64(10) << Payloads{keepAlive, bytes({'W', 1, 2})};
        QTest::newRow("a queued text command") << 2 << qint64(10) << Payloads{keepAlive, QByteArray("Ehelp")};
        QTest::newRow("console polling") << 3 << qint64(10) << Payloads{keepAlive, QByteArray("G")};
    }
    void trafficPassesBehindOneKeepAlive()
    {
        QFETCH(int, queued);
        QFETCH(qint64, idleMs);
        QFETCH(Payloads, sent);
        StreamRig rig({"c"});
        QList<int> written;
        rig.service.onChunkWritten = [&](int page, int offset, const QByteArray &) { written << page << offset; };
        rig.poll();
        rig.clock.now += idleMs;
        // frameCommand wraps the payload as for a real write and the link takes the wrapping off
        // again, so the record shows plain W 1 2. Page 0 and offset 5 come back through the
        // callback once it is written.
        if (queued == 1)
            rig.service.queueChunkWrite(EcuCommandService::frameCommand(bytes({'W', 1, 2})), 0, 5, "x");
        if (queued == 2)
            rig.service.queueTextCommand(QStringLiteral("help"));
        if (queued == 3)
            rig.service.setConsolePolling(true);
        // Queued before the poll, so the same poll has both the traffic and a frame to handle.
        rig.link.frames = {bytes({0x50, 9})};
        int result = 0;
        QCOMPARE(rig.pollAndRecord(&result), sent);
        // The frames of the same poll are still decoded, the stream is not
        // set up again.
        QCOMPARE(result, 1);
        QCOMPARE(rig.service.value(QStringLiteral("c")), 9.0);
        // The parentheses around the braced list keep its comma from splitting the macro's
        // arguments.
        QCOMPARE(written, queued == 1 ? (QList<int>{0, 5}) : QList<int>());
        QCOMPARE(rig.service.pendingWriteCount(), 0);
    }

    void changedRangesSetTheStreamUpAgain()
    {
        StreamRig rig({"c"});
        rig.poll();
        // A second channel turns the single range at 40 into two, at 40 and 50. The new ranges go
        // out directly, with no stop command before them, and the poll after that sends nothing.
        rig.channels << QStringLiteral("d");
        QCOMPARE(rig.pollAndRecord(), (Payloads{bytes({0x6A, 1, 0x3C, 0, 40, 1}), bytes({0x6A, 2, 0x3C, 0, 50, 1})}));
        QCOMPARE(rig.pollAndRecord(), Payloads());
        // A consumer that needs every channel: block reads, no stream.
        rig.service.setDemand(LiveDataService::DemandRecording, true);
        const Payloads sent = rig.pollAndRecord();
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().startsWith('r'));
        // The ranges are dropped along with the stream, so none are left over to match later
        // frames against.
        QCOMPARE(rig.service.streamRanges().size(), 0);
    }

    void stopFastLink_data()
    {
        QTest::addColumn<int>("state"); // 0 never polled, 1 streaming, 2 refused, 3 streaming but link closed
        QTest::addColumn<Payloads>("sent");
        QTest::newRow("stream off") << 0 << Payloads();
        // Stopping takes a keep-alive and then a short command with rate 0 and no range. A set-up
        // never carries rate 0, as rangeCommands checks, so the two can't be confused.
        QTest::newRow("streaming") << 1 << Payloads{bytes({0x6A}), bytes({0x6A, 3, 0})};
        QTest::newRow("stream refused") << 2 << Payloads();
        QTest::newRow("link closed") << 3 << Payloads();
    }
    void stopFastLink()
    {
        QFETCH(int, state);
        QFETCH(Payloads, sent);
        StreamRig rig({"c"});
        if (state == 2)
            rig.link.streamAnswer = StreamAnswer::Refuse;
        if (state != 0)
            rig.poll();
        if (state == 3)
            rig.link.close();
        // Taken before the stop, because only a running stream on an open link changes state. With
        // the link closed nothing can be sent, and the state stays as it was.
        const LiveDataService::StreamState before = rig.service.streamState();
        rig.link.commands.clear();
        rig.service.stopFastLink();
        QCOMPARE(rig.link.commands, sent);
        QCOMPARE(rig.service.streamState(), state == 1 ? LiveDataService::StreamOff : before);
        if (state == 1)
            QVERIFY(!rig.service.streamActive());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstChannelStreaming)
#include "tst_channelstreaming.moc"
