// The session's tool requests against the simulated ECU on the "comms"
// thread: console poll and commands, the packet proxy with a loopback
// client, the Lua upload with its read-back, and the controller clock.

#include "SessionHarness.h"

#include "comms/EcuCommandService.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using vl::comms::EcuCommandService;
using vl::comms::SimEcuConnection;

namespace {

// Upper bound for the whole connection sequence, in milliseconds. The wait ends as soon as the
// status appears, so a larger value costs time only in a failing run.
constexpr int kConnectTimeoutMs = 10000;

// Blocks a test until the spy has recorded a "Connected" status. It looks through the whole
// recorded list, not just the last entry, so a status that came before the call, or one followed
// by another status, still counts. The retry macro keeps the event loop running between its looks.
void waitForConnected(QSignalSpy &status)
{
    QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connected")), kConnectTimeoutMs);
}

// A simulated ECU that answers the clock requests (table 7) with a scripted
// status and data and records the clock writes it got.
class ClockEcu : public SimEcuConnection
{
public:
    // The request list is shared because the session owns the simulated ECU, while the test reads
    // the list from outside. The status and data stay the same for the whole life of the object,
    // so a probe and a following write get the same answer.
    ClockEcu(const vl::ini::IniFile *definition, vl::comms::PageImages pages, quint8 status, QByteArray data,
             std::shared_ptr<QList<QByteArray>> requests)
        : SimEcuConnection(definition, std::move(pages)), m_status(status), m_data(std::move(data)),
          m_requests(std::move(requests))
    {
    }

    // Takes the clock requests out of the stream and passes the rest to the base class. Returning
    // the full frame size tells the caller that the whole frame was accepted, although the base
    // class never sees an intercepted one.
    qint64 write(const QByteArray &frame) override
    {
        // A frame is two leading bytes, the payload and four trailing bytes, so index 2 is the
        // payload's command letter and index 4 the low byte of its table number. The size test
        // comes first because at() must not be given an index past the end.
        if (frame.size() > 5 && (frame.at(2) == 'r' || frame.at(2) == 'w') && frame.at(4) == 0x07) {
            // Dropping six bytes leaves the bare payload: a 13-byte frame for a clock read is
            // recorded as the 7 bytes 72 00 07 02 4d 00 08. The tests can then compare payloads
            // without the framing.
            m_requests->append(frame.mid(2, frame.size() - 6));
            // The status byte goes in front of the data and both are framed together, so the reply
            // takes the same decoding path as one from the base class. Appending rather than
            // assigning keeps an earlier reply that has not been read completely.
            m_reply.append(EcuCommandService::frameCommand(char(m_status) + m_data));
            return frame.size();
        }
        return SimEcuConnection::write(frame);
    }

    // Hands out the scripted reply before anything the base class holds. Only the bytes returned
    // are removed, so a caller that reads with a small maxLength gets the rest on its next calls.
    QByteArray read(qint64 maxLength) override
    {
        if (!m_reply.isEmpty()) {
            const QByteArray out = m_reply.left(maxLength);
            m_reply.remove(0, out.size());
            return out;
        }
        return SimEcuConnection::read(maxLength);
    }

    // Counts both sources. With the base class count alone, a caller that asks for the available
    // bytes before reading would not notice a scripted reply.
    qint64 bytesAvailable() const override { return m_reply.size() + SimEcuConnection::bytesAvailable(); }

private:
    quint8 m_status;
    QByteArray m_data;
    std::shared_ptr<QList<QByteArray>> m_requests;
    // Framed reply bytes that write() has queued and read() has not yet handed out; empty means
    // that reading falls through to the base class.
    QByteArray m_reply;
};

// A simulated ECU that answers every command frame starting with one of
// the given bytes with an OK status and records its payload.
class CommandEcu : public SimEcuConnection
{
public:
    // Each byte of leads is one command letter to intercept, so one class serves the tests for "Z"
    // and for "E" commands. Choosing only the letters under test leaves the connection handshake
    // and the polling to the base class.
    CommandEcu(const vl::ini::IniFile *definition, vl::comms::PageImages pages, QByteArray leads,
               std::shared_ptr<QList<QByteArray>> commands)
        : SimEcuConnection(definition, std::move(pages)), m_leads(std::move(leads)), m_commands(std::move(commands))
    {
    }

    qint64 write(const QByteArray &frame) override
    {
        // More than six bytes means at least one payload byte between the two leading and four
        // trailing ones, so index 2 really is a command letter and not part of the trailer.
        if (frame.size() > 6 && m_leads.contains(frame.at(2))) {
            m_commands->append(frame.mid(2, frame.size() - 6));
            // The answer's payload is a single zero byte, the OK status with no data. The size is
            // passed explicitly because a zero byte in a plain C string would count as its end.
            m_reply.append(EcuCommandService::frameCommand(QByteArray(1, '\0')));
            return frame.size();
        }
        return SimEcuConnection::write(frame);
    }

    QByteArray read(qint64 maxLength) override
    {
        if (!m_reply.isEmpty()) {
            const QByteArray out = m_reply.left(maxLength);
            m_reply.remove(0, out.size());
            return out;
        }
        return SimEcuConnection::read(maxLength);
    }

    qint64 bytesAvailable() const override { return m_reply.size() + SimEcuConnection::bytesAvailable(); }

private:
    QByteArray m_leads;
    std::shared_ptr<QList<QByteArray>> m_commands;
    QByteArray m_reply;
};

// Finds a TCP port for the proxy by listening on port 0, which makes the system pick a free one.
// The number has to be read while the probe still listens; the probe closes on return, which lets
// the proxy bind the same port.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs f with the controller on the thread the controller lives in. The call may return before f
// has run, so the lambda holds copies of the pointer and of f, and callers capture their own
// values by copy too. Tests that put several calls into one f get them run back to back in that
// order.
template <typename F>
void invoke(SessionHarness &session, F f)
{
    QMetaObject::invokeMethod(session.controller, [c = session.controller, f] { f(c); });
}

} // namespace

class DiagnosticsSessionTest : public QObject
{
    Q_OBJECT

private slots:
    // A command's output comes back through the console poll; an empty
    // poll adds nothing.
    void consoleCommandAndPoll()
    {
        SessionHarness session;
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy results(session.controller, &CommsController::consoleCommandResult);
        QSignalSpy text(session.controller, &CommsController::consoleText);
        session.configure();
        waitForConnected(status);

        // The non-ASCII letter checks that the text survives the way to the ECU and back, since
        // the echo below has to contain it unchanged.
        invoke(session, [](CommsController *c) { c->sendConsoleCommand(QStringLiteral("rpm é")); });
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.at(0), (QVariantList{QStringLiteral("rpm é"), true, QString()}));
        // Nothing signals that a poll did not happen, so the test waits a fixed time and then
        // checks that no text came. The output stays with the ECU until the console is opened,
        // when it arrives as the first text.
        QTest::qWait(300);
        QCOMPARE(text.size(), 0); // console closed: no poll
        invoke(session, [](CommsController *c) { c->setConsoleOpen(true); });
        QTRY_COMPARE(text.size(), 1);
        QCOMPARE(text.at(0).at(0).toString(), QStringLiteral("ok: rpm é"));
        // Leaves time for further polls with the console open. They find no new output, so the
        // count has to stay at one.
        QTest::qWait(500);
        QCOMPARE(text.size(), 1);
        invoke(session, [](CommsController *c) { c->setConsoleOpen(false); });
    }

    // A dialog button sends the definition's named command as its bytes; an
    // unknown name and a missing link are reported, and send nothing.
    void namedCommands_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("error");
        // The length 5 is needed because the command contains zero bytes: without it the array
        // would end at the first one and hold only "Z".
        QTest::newRow("fan on") << true << QStringLiteral("cmd_fan_on") << QByteArray("Z\x00\x14\x00\x01", 5) << QString();
        QTest::newRow("fan off") << true << QStringLiteral("cmd_fan_off") << QByteArray("Z\x00\x14\x00\x02", 5)
                                 << QString();
        QTest::newRow("unknown name") << true << QStringLiteral("cmd_nope") << QByteArray()
                                      << QStringLiteral("Command 'cmd_nope' not found in INI file");
        // This row never calls configure(), so the name is known to the definition file but there
        // is no link to send it on.
        QTest::newRow("not connected") << false << QStringLiteral("cmd_fan_on") << QByteArray()
                                       << QStringLiteral("Not connected to ECU");
    }

    void namedCommands()
    {
        QFETCH(bool, connect);
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        QFETCH(QString, error);
        auto commands = std::make_shared<QList<QByteArray>>();
        SessionHarness session(
            [=](const vl::ini::IniFile *ini, vl::comms::PageImages pages) {
                // Only "Z" frames are intercepted. The list is captured by copy of its shared
                // pointer, so it stays valid for as long as either the simulated ECU or the test
                // needs it.
                return std::make_unique<CommandEcu>(ini, std::move(pages), QByteArray("Z"), commands);
            },
            QStringLiteral("session-commands.ini"));
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy errors(session.controller, &CommsController::ecuError);
        if (connect) {
            session.configure();
            waitForConnected(status);
        }
        invoke(session, [name](CommsController *c) { c->requestSendCommand(name); });
        // An empty job on the comms thread works as a barrier: when it returns, the request posted
        // before it has run. Without it the success rows could check for zero errors before the
        // command was even tried.
        session.onCommsThread([] {});
        if (error.isEmpty()) {
            QCOMPARE(errors.size(), 0);
            // Comparing the whole list checks the bytes and also that the command went out exactly
            // once.
            QCOMPARE(*commands, QList<QByteArray>{sent});
        } else {
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.at(0), (QVariantList{QStringLiteral("Command failed"), error}));
            QVERIFY(commands->isEmpty());
        }
    }

    // A queued text command goes out with the next poll, as "E" and its text.
    void queuedTextCommand()
    {
        auto commands = std::make_shared<QList<QByteArray>>();
        SessionHarness session([=](const vl::ini::IniFile *ini, vl::comms::PageImages pages) {
            return std::make_unique<CommandEcu>(ini, std::move(pages), QByteArray("E"), commands);
        });
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        session.configure();
        waitForConnected(status);
        // Both commands are queued within one job, so no poll can run between the two calls. The
        // comparison at the end then shows that a second command neither replaces nor overtakes
        // the first.
        invoke(session, [](CommsController *c) {
            c->queueTextCommand(QStringLiteral("set rpm 900"));
            c->queueTextCommand(QStringLiteral("reboot"));
        });
        // The list grows on the comms thread: it is read there.
        const auto sent = [&] {
            QList<QByteArray> copy;
            session.onCommsThread([&] { copy = *commands; });
            return copy;
        };
        // The lambda is evaluated again on each retry and fetches a fresh copy of the list, so the
        // wait ends once both commands have gone out.
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 2, 5000);
        QCOMPARE(sent(), (QList<QByteArray>{"Eset rpm 900", "Ereboot"}));
    }

    // Every request made without a link has to answer with its own signal and reason instead of
    // staying silent, because a dialog waiting for the answer would otherwise hang. configure() is
    // never called, so the controller stays offline throughout.
    void refusalsWithoutLink()
    {
        SessionHarness session;
        QSignalSpy results(session.controller, &CommsController::consoleCommandResult);
        QSignalSpy proxy(session.controller, &CommsController::packetSnifferState);
        QSignalSpy lua(session.controller, &CommsController::luaTransferFinished);
        QSignalSpy clock(session.controller, &CommsController::rtcRead);
        QSignalSpy clockSet(session.controller, &CommsController::rtcSetDone);
        invoke(session, [](CommsController *c) {
            c->sendConsoleCommand(QStringLiteral("x"));
            c->startPacketSniffer(29001, false);
            c->uploadLuaScript(1, 0, "x");
            c->requestRtcRead();
            c->requestRtcSet(QDateTime::currentDateTime());
            // Stopping a proxy that never started must report nothing: the check for one proxy
            // state below allows only the refusal of the start.
            c->stopPacketSniffer();
        });
        // The clock write is the last request expected to answer, and all of them run in one job,
        // so its signal is the one to wait for before looking at the others.
        QTRY_COMPARE(clockSet.size(), 1);
        QCOMPARE(results.at(0).at(2).toString(), QStringLiteral("ECU unavailable or reserved by the packet proxy."));
        QCOMPARE(proxy.size(), 1);
        QCOMPARE(proxy.at(0), (QVariantList{false, false, 29001,
                                            QStringLiteral("Connect and finish tune synchronization before starting the proxy.")}));
        QCOMPARE(lua.at(0).at(1).toString(),
                 QStringLiteral("Lua upload failed: ECU is offline, synchronizing or reserved by the proxy."));
        QCOMPARE(clock.at(0).at(2).toString(), QStringLiteral("Not connected"));
        QCOMPARE(clockSet.at(0).at(1).toString(), QStringLiteral("Not connected"));
    }

    // An outside client talks to the ECU through the proxy; its frames are
    // logged; commands are refused meanwhile; a stop reports once.
    void proxyOnLoopback()
    {
        SessionHarness session;
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy states(session.controller, &CommsController::packetSnifferState);
        QSignalSpy batches(session.controller, &CommsController::packetSnifferBatch);
        QSignalSpy results(session.controller, &CommsController::consoleCommandResult);
        session.configure();
        waitForConnected(status);

        // The two values lie just outside the valid range of 1 to 65535. The refusal repeats the
        // port it was given, and takeFirst() empties the spy so that the second pass again waits
        // for a count of one.
        for (int port : {0, 65536}) {
            invoke(session, [port](CommsController *c) { c->startPacketSniffer(port, false); });
            QTRY_COMPARE(states.size(), 1);
            QCOMPARE(states.takeFirst().at(2).toInt(), port);
        }

        const quint16 port = freePort();
        invoke(session, [port](CommsController *c) { c->startPacketSniffer(port, false); });
        QTRY_COMPARE(states.size(), 1);
        QCOMPARE(states.at(0), (QVariantList{true, false, int(port),
                                             QStringLiteral("Listening. Connect the client app to this TCP port.")}));

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE(states.size(), 2);
        QCOMPARE(states.at(1).at(3).toString(), QStringLiteral("Client connected. Velmora polling is paused."));
        // The outside client speaks the same framed protocol as the session. Its "Q" request is
        // answered with the ECU signature, which shows that the bytes made the full round trip
        // through the proxy.
        client.write(EcuCommandService::frameCommand("Q"));
        QByteArray reply;
        // TCP may deliver the reply in pieces, so each retry appends what has arrived and searches
        // the sum instead of the latest piece.
        QTRY_VERIFY_WITH_TIMEOUT((reply += client.readAll()).contains("session 1.0"), 5000);

        QVariantList packets;
        // The request and its reply may be logged in one batch or in two. The lambda moves all
        // batches seen so far into one list and clears the spy, so no packet is counted twice,
        // until at least two packets are there.
        QTRY_VERIFY(([&] {
            for (const QList<QVariant> &batch : std::as_const(batches))
                packets += batch.at(0).toList();
            batches.clear();
            return packets.size() >= 2;
        }()));
        QCOMPARE(packets.at(0).toMap().value(QStringLiteral("direction")).toString(), QStringLiteral("TX → ECU"));
        QCOMPARE(packets.at(1).toMap().value(QStringLiteral("direction")).toString(), QStringLiteral("RX ← ECU"));

        invoke(session, [](CommsController *c) { c->sendConsoleCommand(QStringLiteral("rpm")); });
        QTRY_COMPARE(results.size(), 1);
        // While the outside client has the link, a command from the session would mix its reply
        // into the client's stream, so it is refused.
        QCOMPARE(results.at(0).at(1).toBool(), false);

        states.clear();
        invoke(session, [](CommsController *c) {
            c->stopPacketSniffer();
            c->stopPacketSniffer();
        });
        QTRY_COMPARE(states.size(), 2);
        // The first stop accounts for both states, the stop itself and the notice of the
        // reconnect. The short wait gives a wrong extra report from the second stop time to show
        // up.
        QTest::qWait(100);
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(0).at(3).toString(), QStringLiteral("Proxy stopped"));
        QCOMPARE(states.at(1), (QVariantList{false, false, 0,
                                             QStringLiteral("Proxy stopped — reconnecting and comparing ECU tune")}));
        QVERIFY(statusTexts(status).contains(QStringLiteral("Disconnected")));
    }

    // 300 bytes at offset 16 of the table page: chunks of 128, progress after
    // the first and the last chunk, read back, Lua restarted, burn pending.
    void luaUpload()
    {
        SessionHarness session;
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy progress(session.controller, &CommsController::luaTransferProgress);
        QSignalSpy finished(session.controller, &CommsController::luaTransferFinished);
        QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
        session.configure();
        waitForConnected(status);

        // The first 290 bytes are letters and the last 10 stay zero. The pattern repeats every 26
        // bytes, which does not divide the chunk size of 128, so a chunk written to another
        // chunk's place would not compare equal.
        QByteArray script(300, '\0');
        for (int i = 0; i < 290; ++i)
            script[i] = char('a' + i % 26);
        invoke(session, [script](CommsController *c) { c->uploadLuaScript(1, 16, script); });
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0), (QVariantList{true, QStringLiteral("Lua uploaded and verified; luareset "
                                                                     "acknowledged. Burn to retain it after power-off.")}));
        // The chunks go to offsets 16, 144 and 272 with 128, 128 and 44 bytes. The middle one,
        // which brings the total to 256, is not reported.
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress.at(0), (QVariantList{128, 300}));
        QCOMPARE(progress.at(1), (QVariantList{300, 300}));
        // The upload counts pages from 0 and the simulator from 1, so page 1 here is simulator
        // page 2. Reading the simulator's memory checks the result independently of the session's
        // own read-back.
        QCOMPARE(session.simulatorPage(2).mid(16, 300), script);
        // Three chunks were written, but the pending burn is announced only once.
        QCOMPARE(burnPending.size(), 1);

        // Past the end of the page: the ECU refuses or the read-back differs.
        invoke(session, [](CommsController *c) { c->uploadLuaScript(1, 500, QByteArray(100, 'x')); });
        // The message depends on where the upload fails, so only its common ending is checked.
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(0).toBool(), false);
        QVERIFY(finished.at(1).at(1).toString().endsWith(QStringLiteral("Retry the upload.")));
    }

    void clockRead_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QDateTime>("time");
        // The bytes are second, minute, hour, one byte that the expected time does not reflect,
        // day, month and a big-endian year: 1e 0f 0c is 12:15:30, 11 07 is 17 July and 07ea is
        // 2026.
        QTest::newRow("8 bytes") << 0 << QByteArray::fromHex("1e0f0c02110707ea") << QString()
                                 << QDateTime(QDate(2026, 7, 17), QTime(12, 15, 30));
        QTest::newRow("longer") << 0 << QByteArray::fromHex("1e0f0c02110707ea0000") << QString()
                                << QDateTime(QDate(2026, 7, 17), QTime(12, 15, 30));
        // One byte short, so the year is incomplete. The reply is refused as a whole and no
        // partial time is reported.
        QTest::newRow("7 bytes") << 0 << QByteArray::fromHex("1e0f0c02110707") << QStringLiteral("Short clock reply")
                                 << QDateTime();
        // Eight zero bytes have the right length but hold no valid date, so they get a message of
        // their own instead of a time.
        QTest::newRow("not set") << 0 << QByteArray(8, '\0') << QStringLiteral("The controller clock is not set")
                                 << QDateTime();
        QTest::newRow("no clock") << 0x84 << QByteArray() << QStringLiteral("This controller has no real-time clock")
                                  << QDateTime();
    }

    void clockRead()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        QFETCH(QDateTime, time);
        auto requests = std::make_shared<QList<QByteArray>>();
        SessionHarness session([=](const vl::ini::IniFile *ini, vl::comms::PageImages pages) {
            return std::make_unique<ClockEcu>(ini, std::move(pages), quint8(status), data, requests);
        });
        QSignalSpy connection(session.controller, &CommsController::statusChanged);
        QSignalSpy read(session.controller, &CommsController::rtcRead);
        session.configure();
        waitForConnected(connection);
        invoke(session, [](CommsController *c) { c->requestRtcRead(); });
        QTRY_COMPARE(read.size(), 1);
        QCOMPARE(read.at(0).at(0).toBool(), error.isEmpty());
        QCOMPARE(read.at(0).at(1).toDateTime(), time);
        QCOMPARE(read.at(0).at(2).toString(), error);
        // The requests are recorded on the comms thread; the barrier makes sure that thread is
        // done with the list before the test reads it.
        session.onCommsThread([] {});
        // The payload is "r", table 0007, offset 024d and count 0008. value(0) gives an empty
        // array when nothing was recorded, so a missing request fails the comparison instead of
        // reading past the list.
        QCOMPARE(requests->value(0), QByteArray::fromHex("72000702 4d0008"));
    }

    void clockSet_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("writes");
        // The last column counts all recorded requests, the probe included: a probe and a write
        // make 2, while a controller without a clock is left alone after the probe, which makes 1.
        QTest::newRow("set") << 0 << QString() << 2;
        QTest::newRow("no clock") << 0x84 << QStringLiteral("This controller has no real-time clock") << 1;
    }

    // The probe comes first; the write carries the local time as given.
    void clockSet()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, writes);
        auto requests = std::make_shared<QList<QByteArray>>();
        SessionHarness session([=](const vl::ini::IniFile *ini, vl::comms::PageImages pages) {
            // The probe is answered with eight zero bytes, the reply that the read test treats as
            // a clock that is not set. Setting the clock has to work in that state, so here it is
            // no error.
            return std::make_unique<ClockEcu>(ini, std::move(pages), quint8(status), QByteArray(8, '\0'), requests);
        });
        QSignalSpy connection(session.controller, &CommsController::statusChanged);
        QSignalSpy done(session.controller, &CommsController::rtcSetDone);
        session.configure();
        waitForConnected(connection);
        const QDateTime when(QDate(2026, 7, 19), QTime(8, 5, 3)); // a Sunday
        invoke(session, [when](CommsController *c) { c->requestRtcSet(when); });
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.at(0), (QVariantList{error.isEmpty(), error}));
        session.onCommsThread([] {});
        QCOMPARE(requests->size(), writes);
        // The probe reads 8 bytes at offset 027e, the same offset the write uses afterwards.
        // fromHex() skips the blanks, so their position in the string does not matter.
        QCOMPARE(requests->at(0), QByteArray::fromHex("7200070 27e0008"));
        if (writes == 2)
            QCOMPARE(requests->at(1), QByteArray::fromHex("77000702 7e0009 030508 01 13 07 07ea 5a"));
    }
};

// The tests need an event loop but no windows, so a core application is enough. The moc include
// that follows is required because the test class is declared in a source file.
QTEST_GUILESS_MAIN(DiagnosticsSessionTest)
#include "tst_diagnosticssession.moc"
