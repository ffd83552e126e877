// The TCP packet proxy on 127.0.0.1 in front of the simulated ECU: a second
// client's requests are forwarded and answered, and the traffic is captured
// as packet records.

#include "TestDefinition.h"

#include "comms/CommandTemplate.h"
#include "comms/EcuCommandService.h"
#include "comms/SimEcuConnection.h"
#include "comms/TcpPacketSniffer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vl::comms;

namespace {

struct State {
    bool running = false;
    bool client = false;
    int port = 0;
    QString message;
};

// Treats every peer as one on another host.
class RemoteViewSniffer : public TcpPacketSniffer
{
protected:
    bool isRemotePeer(const QHostAddress &) const override { return true; }
};

// The simulated ECU, keeping every byte that reached it. While holdAnswers
// is set it keeps its answers back, as a slow ECU does or one that never
// answers; while dropAnswers is set it never sends them at all.
class RecordingSim : public SimEcuConnection
{
public:
    using SimEcuConnection::SimEcuConnection;
    qint64 write(const QByteArray &data) override
    {
        received += data;
        const qint64 written = SimEcuConnection::write(data);
        if (dropAnswers)
            SimEcuConnection::read(SimEcuConnection::bytesAvailable());
        return written;
    }
    bool dropAnswers = false;
    qint64 bytesAvailable() const override { return holdAnswers ? 0 : SimEcuConnection::bytesAvailable(); }
    QByteArray read(qint64 maxLength) override { return holdAnswers ? QByteArray() : SimEcuConnection::read(maxLength); }
    QByteArray received;
    bool holdAnswers = false;
};

// The simulated ECU taking its time: each reply frame comes paceMs after
// the one before it or after its request, the very first one firstMs after
// its request.
class PacedSim : public RecordingSim
{
public:
    PacedSim(const vl::ini::IniFile *definition, int paceMs, int firstMs)
        : RecordingSim(definition, PageImages{}), m_paceMs(paceMs), m_firstMs(firstMs)
    {
        m_clock.start();
    }
    qint64 write(const QByteArray &data) override
    {
        const qint64 written = RecordingSim::write(data);
        QByteArray answers = RecordingSim::read(RecordingSim::bytesAvailable());
        while (!answers.isEmpty()) {
            const int length = answers.size() < 2 ? 0 : (quint8(answers[0]) << 8) | quint8(answers[1]);
            const qsizetype size = length > 0 ? qMin<qsizetype>(length + 6, answers.size()) : answers.size();
            m_lastDue = qMax(m_clock.elapsed(), m_lastDue) + (m_answers == 0 ? m_firstMs : m_paceMs);
            ++m_answers;
            m_due.append({m_lastDue, answers.left(size)});
            answers.remove(0, size);
        }
        return written;
    }
    qint64 bytesAvailable() const override
    {
        while (!m_due.isEmpty() && m_due.first().first <= m_clock.elapsed())
            m_ready += m_due.takeFirst().second;
        return m_ready.size();
    }
    QByteArray read(qint64 maxLength) override
    {
        bytesAvailable();
        const QByteArray out = m_ready.left(maxLength);
        m_ready.remove(0, out.size());
        return out;
    }

private:
    int m_paceMs;
    int m_firstMs;
    QElapsedTimer m_clock;
    qint64 m_lastDue = 0;
    int m_answers = 0;
    mutable QList<std::pair<qint64, QByteArray>> m_due;
    mutable QByteArray m_ready;
};

// The simulated ECU that also sends the bytes put into injected, before its
// own answers, whether those are held or not.
class InjectingSim : public RecordingSim
{
public:
    using RecordingSim::RecordingSim;
    qint64 bytesAvailable() const override { return injected.size() + RecordingSim::bytesAvailable(); }
    QByteArray read(qint64 maxLength) override
    {
        QByteArray out = injected.left(maxLength);
        injected.remove(0, out.size());
        if (out.size() < maxLength)
            out += RecordingSim::read(maxLength - out.size());
        return out;
    }
    mutable QByteArray injected;
};

// The simulated ECU of a firmware that knows only its definition's own
// signature query: "Q" and "S", where they are not that query, are unknown
// commands to it, answered as such framed and not at all plain. Once the
// query came it sends repeat again, repeatAfterMs later.
class OwnQuerySim : public InjectingSim
{
public:
    explicit OwnQuerySim(const vl::ini::IniFile *definition, const PageImages &images = {})
        : InjectingSim(definition, images), m_query(decodeCommand(definition->QueryCommand))
    {
    }
    qint64 write(const QByteArray &data) override
    {
        if (data == m_query || data == EcuCommandService::frameCommand(m_query)) {
            if (!repeat.isEmpty())
                m_sinceQuery.start();
            return InjectingSim::write(data);
        }
        for (const QByteArray &other : {QByteArray("Q"), QByteArray("S")}) {
            // An ECU may answer "S" with its version text.
            const bool version = other == "S" && !versionText.isEmpty();
            if (data == EcuCommandService::frameCommand(other)) {
                received += data;
                injected += EcuCommandService::frameCommand(version ? QByteArray(1, '\0') + versionText
                                                                    : QByteArray(1, char(0x83)));
                return data.size();
            }
            if (data == other) {
                received += data;
                if (version)
                    injected += versionText;
                return data.size();
            }
        }
        return InjectingSim::write(data);
    }
    QByteArray versionText; // the answer to "S" when the ECU's own query is "Q"; a refusal when empty
    qint64 bytesAvailable() const override
    {
        if (m_sinceQuery.isValid() && m_sinceQuery.hasExpired(repeatAfterMs) && !repeat.isEmpty()) {
            injected += repeat;
            repeat.clear();
            repeated = true;
        }
        return InjectingSim::bytesAvailable();
    }
    QByteArray read(qint64 maxLength) override
    {
        bytesAvailable();
        return InjectingSim::read(maxLength);
    }

    mutable QByteArray repeat;
    int repeatAfterMs = 0;
    mutable bool repeated = false;

private:
    QByteArray m_query;
    QElapsedTimer m_sinceQuery;
};

// The proxy with the wait for the link to come back in step set, for peers
// on another host or on this one.
class StepSniffer : public TcpPacketSniffer
{
public:
    StepSniffer(bool remote, int boundMs) : m_remote(remote) { setStepWait(boundMs); }

protected:
    bool isRemotePeer(const QHostAddress &) const override { return m_remote; }

private:
    bool m_remote;
};

class Fixture
{
public:
    explicit Fixture(TcpPacketSniffer *proxy = nullptr)
        : proxy(proxy ? proxy : &own)
    {
        shape.signature = QStringLiteral("Sniffed ECU 1.0");
        definition = testDefinition(shape);
        sim = std::make_unique<RecordingSim>(&definition, PageImages{});
        sim->open();
        QObject::connect(this->proxy, &TcpPacketSniffer::stateChanged, [this](bool r, bool c, int p, const QString &m) {
            states.append({r, c, p, m});
        });
        QObject::connect(this->proxy, &TcpPacketSniffer::packets,
                         [this](const QVariantList &list, qlonglong tx, qlonglong rx, int discarded) {
                             for (const QVariant &record : list)
                                 records.append(record.toMap());
                             txBytes = tx;
                             rxBytes = rx;
                             lastDiscarded = discarded;
                             ++batches;
                         });
    }

    QStringList names() const
    {
        QStringList out;
        for (const QVariantMap &record : records)
            out << record.value("name").toString();
        return out;
    }

    TestDefinitionShape shape;
    vl::ini::IniFile definition;
    std::unique_ptr<RecordingSim> sim;
    TcpPacketSniffer own;
    TcpPacketSniffer *proxy;
    QList<State> states;
    QList<QVariantMap> records;
    qlonglong txBytes = 0;
    qlonglong rxBytes = 0;
    int lastDiscarded = 0;
    int batches = 0;
};

// What the socket received once at least the given count arrived (or the
// time passed).
QByteArray readFor(QTcpSocket &socket, int bytes, int timeoutMs = 3000)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while ((out += socket.readAll()).size() < bytes && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return out;
}

// A client on 127.0.0.1 with a tiny receive window that never reads.
class StalledClient
{
public:
    explicit StalledClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int window = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~StalledClient() { ::close(m_fd); }

    bool isConnected() const { return m_connected; }
    bool send(const QByteArray &bytes) const
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Runs the event loop until the proxy dropped the ECU's leftover answers
// (or 10 s passed). (QTest's waits sleep between event rounds; a plain
// event loop runs the 1 ms ticks.)
void waitUntilDrained(const SimEcuConnection &sim)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (sim.bytesAvailable() == 0)
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The simulated ECU's answer to one request frame, from a fresh simulator.
QByteArray answerOf(const vl::ini::IniFile &definition, const QByteArray &request, const PageImages &images = {})
{
    SimEcuConnection sim(&definition, images);
    sim.open();
    sim.write(request);
    return sim.read(sim.bytesAvailable());
}

QByteArray refusal()
{
    return EcuCommandService::frameCommand(QByteArray(1, char(0x83)));
}

// Bytes the kernel may buffer for one TCP sender (the largest send buffer).
qint64 largestSendBuffer()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> values = file.readAll().simplified().split(' ');
        if (values.size() == 3 && values[2].toLongLong() > 0)
            return values[2].toLongLong();
    }
    return 4 * 1024 * 1024;
}

// Two pages with the read, CRC, table CRC, channel and logger commands of a
// definition whose controller commands begin with "Z", and its simulated
// ECU.
void useSpeeduinoDefinition(Fixture &f, std::vector<qint32> pageSizes = {256, 256})
{
    f.shape.pageSizes = std::move(pageSizes);
    f.shape.pageReadCommand = QStringLiteral("p%2i%2o%2c");
    f.shape.crc32CheckCommand = QStringLiteral("d%2i");
    f.definition = testDefinition(f.shape);
    f.definition.QueryCommand = QStringLiteral("Q");
    f.definition.VersionInfo = QStringLiteral("S");
    f.definition.PageValueWriteCommands = {QStringLiteral("X%2i%2o%2c%v")};
    // Kept with the other settings of its section, as the parser keeps it.
    f.definition.Constants.insertOrAssign(QStringLiteral("tableCrcCommand"), QStringLiteral("\"k\\$tsCanId%2i%2o%2c\""));
    f.definition.OchGetCommand = QStringLiteral("r\\$tsCanId\\x30%2o%2c");
    vl::ini::IniLoggerDefinition tooth;
    tooth.Name = QStringLiteral("tooth");
    tooth.StartCommand = QStringLiteral("H");
    tooth.StopCommand = QStringLiteral("h");
    tooth.DataReadCommand = QStringLiteral("T\\$tsCanId\\x01\\xFC\\x00\\x01\\xFC");
    f.definition.LoggerDefinitions.insertOrAssign(tooth.Name, tooth);
    f.definition.Commands.insertOrAssign(QStringLiteral("cmd_reset_controller"), QStringLiteral("Z\\x00\\xbb\\x00\\x00"));
    f.definition.Commands.insertOrAssign(QStringLiteral("cmd_dfu"), QStringLiteral("Z\\x00\\xba\\x00\\x00"));
    f.definition.Commands.insertOrAssign(QStringLiteral("cmd_write_config"), QStringLiteral("Z\\x00\\x14\\x00\\x0A"));
    f.sim = std::make_unique<RecordingSim>(&f.definition, PageImages{});
    f.sim->open();
}

// A read of a page (the first unless named) of a Speeduino- or FOME-shaped
// definition.
QByteArray pageRead(bool speeduino, int offset, int length, int page = 1)
{
    QByteArray payload = speeduino ? QByteArray("p\x00", 2) : QByteArray("R\x00", 2);
    payload.append(char(page));
    payload.append(char(offset & 0xFF)).append(char(offset >> 8)).append(char(length & 0xFF)).append(char(length >> 8));
    return EcuCommandService::frameCommand(payload);
}

QString stepWaitMessage(double seconds)
{
    return QStringLiteral("Client connected. It waits until the ECU link is back in step: the proxy asks the ECU for "
                          "its signature before the client's first request passes and throws away what the ECU sends "
                          "up to that answer and for 1 s after it, for at most %1 s in all.")
        .arg(seconds);
}

bool servedInStep(const QList<State> &states)
{
    return std::any_of(states.begin(), states.end(), [](const State &state) {
        return state.message.startsWith(QStringLiteral("Client served: the ECU link is back in step, and the "));
    });
}

// The proxy's signature query as it sends it before a framed request: the
// definition's own, or "Q" and "S" for one that gives none.
QByteArray framedQuery(const vl::ini::IniFile &definition)
{
    if (!definition.QueryCommand.isEmpty())
        return EcuCommandService::frameCommand(decodeCommand(definition.QueryCommand));
    return EcuCommandService::frameCommand("Q") + EcuCommandService::frameCommand("S");
}

QString stepFailedMessage(double seconds)
{
    return QStringLiteral("Client disconnected: the ECU did not answer the proxy's signature query within %1 s, so "
                          "what it sends would not answer the client's requests. Check the ECU, then connect again.")
        .arg(seconds);
}

QString otherSignatureMessage(const QString &answer, const QString &expected)
{
    return QStringLiteral("Client disconnected: the ECU answered the proxy's signature query with \"%1\", not the "
                          "definition's \"%2\", so the proxy cannot tell when the ECU link is back in step. Open the "
                          "project with the definition of the ECU's firmware.")
        .arg(answer, expected);
}

QString noSignatureMessage()
{
    return QStringLiteral("Client disconnected: the definition gives no signature, so the proxy cannot know the "
                          "ECU's answer to its signature query and bring the link back in step after the last "
                          "client. Stop the proxy and start it again to serve another client.");
}

// A definition shaped as Speeduino's or as FOME's, with the given query
// command and signature.
void useQueryDefinition(Fixture &f, bool speeduino, const QString &query, const QString &signature)
{
    if (speeduino)
        useSpeeduinoDefinition(f);
    else
        f.definition = testDefinition(f.shape);
    f.definition.QueryCommand = query;
    f.definition.Signature = signature;
}

enum PeerKind { kLanPeer, kTrustedLanPeer, kLocalPeer };
// What the gate does with a request: forwards it, answers it as an unknown
// command, or drops it unanswered.
enum Outcome { kPasses, kRefused, kDropped };

} // namespace

class TcpPacketSnifferTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesWithoutConnectedEcu()
    {
        Fixture f;
        f.sim->close();
        QVERIFY(!f.proxy->start(f.sim.get(), &f.definition, 0, false));
        QCOMPARE(f.states.size(), 1);
        QCOMPARE(f.states[0].message, QStringLiteral("Connect to an ECU before starting the proxy."));
        QVERIFY(!f.states[0].running);
    }

    void forwardsSecondClientsRequests()
    {
        Fixture f;
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        QCOMPARE(f.states.last().message, QStringLiteral("Listening. Connect the client app to this TCP port."));
        const quint16 port = f.proxy->serverPort();
        QVERIFY(port != 0);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(2000));
        QTRY_COMPARE(f.states.last().message, QStringLiteral("Client connected. Velmora polling is paused."));
        QVERIFY(f.states.last().client);

        // A framed signature request in three segments.
        const QByteArray request = EcuCommandService::frameCommand("S");
        for (const QByteArray &segment : {request.left(2), request.mid(2, 3), request.mid(5)}) {
            client.write(segment);
            client.flush();
            QTest::qWait(20);
        }
        const QByteArray reply = readFor(client, 6 + 1 + 15);
        QCOMPARE(reply, EcuCommandService::frameCommand(QByteArray(1, '\0') + "Sniffed ECU 1.0"));

        // A raw probe and its raw answer.
        client.write("Q");
        QCOMPARE(readFor(client, 15), QByteArray("Sniffed ECU 1.0"));

        QTRY_VERIFY(f.records.size() >= 4);
        QCOMPARE(f.names().mid(0, 4), (QStringList{"Signature", "Response", "Raw probe", "Raw probe"}));
        QCOMPARE(f.records[0].value("raw").toByteArray(), request);
        QCOMPARE(f.records[1].value("summary").toString(), QStringLiteral("OK: \"Sniffed ECU 1.0\""));
        QCOMPARE(f.records[2].value("summary").toString(), QStringLiteral("Q"));
        QCOMPARE(f.records[3].value("summary").toString(), QStringLiteral("Sniffed ECU 1.0"));
        QCOMPARE(f.txBytes, qlonglong(request.size() + 1));
        QCOMPARE(f.rxBytes, qlonglong(reply.size() + 15));

        // Half a frame is still on its way when the proxy stops.
        client.write(request.left(3));
        client.flush();
        QTRY_COMPARE(f.txBytes, qlonglong(request.size() + 4));
        const int before = f.batches;
        f.proxy->stop();
        QCOMPARE(f.states.last().message, QStringLiteral("Proxy stopped"));
        QVERIFY(!f.states.last().running);
        QVERIFY(!f.states.last().client);
        QCOMPARE(f.states.last().port, 0);
        QCOMPARE(f.batches, before + 1);
        QCOMPARE(f.records.last().value("name").toString(), QStringLiteral("Incomplete / raw"));
        QCOMPARE(f.records.last().value("summary").toString(), QStringLiteral("Unframed or partial packet (3 bytes)"));
        QTRY_VERIFY(client.state() == QAbstractSocket::UnconnectedState);
    }

    void emptyBatchesWithoutClientAndEcuLoss()
    {
        Fixture f;
        QVERIFY(f.proxy->start(f.sim.get(), nullptr, 0, false));
        QTRY_VERIFY(f.batches >= 2);
        QVERIFY(f.records.isEmpty());
        QCOMPARE(f.txBytes, 0);

        f.sim->close();
        QTRY_COMPARE(f.states.last().message, QStringLiteral("ECU disconnected — proxy stopped"));
        QCOMPARE(f.states.at(f.states.size() - 2).message, QStringLiteral("Proxy stopped"));
        QVERIFY(!f.proxy->isListening());
    }

    void keepsTheNewestRecordsOfOneFlush()
    {
        Fixture f;
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QVERIFY(client.waitForConnected(2000));
        QTRY_VERIFY(f.states.last().client);

        // 300 requests in one segment: 600 records within one flush interval.
        const QByteArray request = EcuCommandService::frameCommand("S");
        const QByteArray reply = EcuCommandService::frameCommand(QByteArray(1, '\0') + "Sniffed ECU 1.0");
        client.write(request.repeated(300));
        QCOMPARE(readFor(client, 300 * int(reply.size())).size(), 300 * reply.size());
        QTRY_COMPARE(f.records.size() + f.lastDiscarded, 600);
        QCOMPARE(f.records.size(), 512);
        QCOMPARE(f.lastDiscarded, 88);
        QCOMPARE(f.records.last().value("name").toString(), QStringLiteral("Response"));
        f.proxy->stop();
    }

    void cutsOffAClientThatStopsReading()
    {
        Fixture f;
        f.shape.pageSizes = {30000};
        f.definition = testDefinition(f.shape);
        f.sim = std::make_unique<RecordingSim>(&f.definition, PageImages{});
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));

        // Whole-page reads whose answers outgrow the socket buffers by more
        // than the proxy's 1 MiB backlog.
        QByteArray read("R\x00\x01\x00\x00", 5);
        read.append(char(30000 & 0xFF)).append(char(30000 >> 8));
        const int reads = int((largestSendBuffer() + 3 * 1024 * 1024) / 30000) + 1;
        {
            StalledClient client(f.proxy->serverPort());
            QVERIFY(client.isConnected());
            QTRY_VERIFY(f.states.last().client);
            QVERIFY(client.send(EcuCommandService::frameCommand(read).repeated(reads)));
            QTRY_COMPARE_WITH_TIMEOUT(f.states.last().message,
                                      QStringLiteral("Client too slow — disconnected to bound buffering"), 10000);
            QVERIFY(!f.states.last().client);
            QVERIFY(f.proxy->isListening());
        }

        // The proxy drops the ECU's leftover answers until the ECU has been
        // quiet for a while, so the next client gets only the answer to its
        // own request.
        waitUntilDrained(*f.sim);
        QCOMPARE(f.sim->bytesAvailable(), 0);

        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QVERIFY(next.waitForConnected(2000));
        QTRY_VERIFY(f.states.last().client);
        next.write(EcuCommandService::frameCommand("S"));
        QCOMPARE(readFor(next, 22, TcpPacketSniffer::kAnswerWaitMs + 3000),
                 EcuCommandService::frameCommand(QByteArray(1, '\0') + "Sniffed ECU 1.0"));
        f.proxy->stop();
    }

    void secondClientIsClosed()
    {
        Fixture f;
        QVERIFY(f.proxy->start(f.sim.get(), nullptr, 0, false));
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QVERIFY(first.waitForConnected(2000));
        QTRY_VERIFY(f.states.last().client);
        const int messages = f.states.size();
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(second.state() == QAbstractSocket::UnconnectedState);
        QCOMPARE(f.states.size(), messages);
        QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
    }

    void peerOnAnotherHostNeedsAllowListAndCannotBurn()
    {
        RemoteViewSniffer remote;
        Fixture f(&remote);
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        QSignalSpy refusedPeers(f.proxy, &TcpPacketSniffer::peerRefused);
        {
            QTcpSocket refused;
            refused.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().message.startsWith(QStringLiteral("Refused ")));
            QTRY_VERIFY(refused.state() == QAbstractSocket::UnconnectedState);
        }
        // The address comes as data, the same one the state report names.
        QCOMPARE(refusedPeers.size(), 1);
        QCOMPARE(QHostAddress(refusedPeers.at(0).at(0).toString()), QHostAddress(QHostAddress::LocalHost));
        QVERIFY(f.states.last().message.contains(refusedPeers.at(0).at(0).toString()));
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_COMPARE(f.states.last().message, QStringLiteral("Client connected. Velmora polling is paused."));

        client.write(EcuCommandService::frameCommand(QByteArray("B\x00\x01", 3)));
        QCOMPARE(readFor(client, 7), EcuCommandService::frameCommand(QByteArray(1, char(0x83))));
        QCOMPARE(f.sim->burnCount(), 0);

        client.write(EcuCommandService::frameCommand("S"));
        QVERIFY(readFor(client, 22).endsWith(EcuCommandService::frameCommand(QByteArray(1, '\0') + "Sniffed ECU 1.0").right(4)));
        QTRY_VERIFY(f.names().contains(QStringLiteral("Blocked")));
        f.proxy->stop();
    }

    // A LAN peer that may not change the ECU gets only whole frames with a
    // good CRC through, read across TCP segments, and of those only the ones
    // that read: the definition's queries, page reads, page and table CRC
    // checks, output-channel and logger reads. Its burns, writes, console and
    // controller commands and letters nobody named are answered as unknown
    // and never reach the ECU; a peer allowed to change the ECU, and a local
    // one, get every byte through unchanged.
    void gateReadsLanPeersStreamAsFrames_data()
    {
        QTest::addColumn<QList<QByteArray>>("segments");
        QTest::addColumn<int>("peer");
        QTest::addColumn<int>("outcome");

        const auto frame = [](const char *payload, int size) {
            return EcuCommandService::frameCommand(QByteArray(payload, size));
        };
        const QByteArray console = QByteArray("Ereboot\n").leftJustified(('E' << 8 | 'r') + 6, ' ');
        const QByteArray burn = frame("B\x00\x01", 3);
        const QByteArray signature = EcuCommandService::frameCommand("S");
        const struct {
            const char *name;
            QList<QByteArray> segments;
            int outcome;
        } cases[] = {
            {"unframed console request with a made-up length", {console}, kDropped},
            {"zero length", {QByteArray("\x00\x00" "Ereboot\n", 10)}, kDropped},
            {"length beyond the largest frame", {QByteArray("\xff\xff" "Ereboot\n")}, kDropped},
            {"signature request split in three", {signature.left(1), signature.mid(1, 2), signature.mid(3)}, kPasses},
            {"query", {frame("Q", 1)}, kPasses},
            {"protocol version", {frame("F", 1)}, kPasses},
            {"version", {frame("V", 1)}, kPasses},
            {"page read", {frame("p\x00\x02\x10\x00\x20\x00", 7)}, kPasses},
            {"page CRC check", {frame("d\x00\x01", 3)}, kPasses},
            {"table CRC read", {frame("k\x00\x00\x01\x00\x00\x00\x10", 8)}, kPasses},
            {"table CRC read of the second page for another CAN id", {frame("k\x05\x00\x02\x10\x00\x08\x00", 8)}, kPasses},
            {"output-channel read", {frame("r\x00\x30\x00\x00\x7a\x00", 7)}, kPasses},
            {"output-channel read for another CAN id", {frame("r\x03\x30\x00\x00\x7a\x00", 7)}, kPasses},
            {"logger start", {frame("H", 1)}, kPasses},
            {"logger read", {frame("T\x00\x01\xfc\x00\x01\xfc", 7)}, kPasses},
            {"logger stop", {frame("h", 1)}, kPasses},
            {"burn split after its first byte", {burn.left(1), burn.mid(1)}, kRefused},
            {"page chunk write", {frame("C\x00\x01\x00\x00\x02\x00\x2a\x2b", 9)}, kRefused},
            {"page value write", {frame("X\x00\x01\x04\x00\x01\x00\x07", 8)}, kRefused},
            {"framed console command", {frame("Ereboot", 7)}, kRefused},
            {"controller command reset", {frame("Z\x00\xbb\x00\x00", 5)}, kRefused},
            {"controller command jump to DFU", {frame("Z\x00\xba\x00\x00", 5)}, kRefused},
            {"controller command write to flash", {frame("Z\x00\x14\x00\x0a", 5)}, kRefused},
            {"unknown letter W", {frame("W\x00\x01\x00\x00\x2a", 6)}, kRefused},
            {"unknown letter M", {frame("M\x00\x01\x00\x00\x2a", 6)}, kRefused},
            {"usual page read letter the definition replaced", {frame("R\x00\x01\x00\x00\x20\x00", 7)}, kRefused},
            {"page read of a page the definition lacks", {frame("p\x00\x07\x00\x00\x20\x00", 7)}, kRefused},
            {"page read with a byte more", {frame("p\x00\x01\x00\x00\x20\x00\x00", 8)}, kRefused},
            {"table CRC read of a page the definition lacks", {frame("k\x00\x00\x07\x00\x00\x00\x10", 8)}, kRefused},
            {"logger read with another sub-command", {frame("T\x00\x01\xfd\x00\x01\xfc", 7)}, kRefused},
        };
        const struct {
            const char *name;
            int kind;
        } peers[] = {{"LAN peer", kLanPeer}, {"LAN peer allowed to change the ECU", kTrustedLanPeer},
                     {"local peer", kLocalPeer}};
        for (const auto &c : cases) {
            for (const auto &p : peers)
                QTest::addRow("%s, %s", c.name, p.name) << c.segments << p.kind << (p.kind == kLanPeer ? c.outcome : kPasses);
        }
    }

    void gateReadsLanPeersStreamAsFrames()
    {
        QFETCH(QList<QByteArray>, segments);
        QFETCH(int, peer);
        QFETCH(int, outcome);
        RemoteViewSniffer remote;
        Fixture f(peer == kLocalPeer ? nullptr : &remote);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        f.proxy->setAllowRemoteEcuChanges(peer == kTrustedLanPeer);
        useSpeeduinoDefinition(f);
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_COMPARE(f.states.last().message, QStringLiteral("Client connected. Velmora polling is paused."));

        const QByteArray sent = segments.join();
        for (const QByteArray &segment : segments) {
            client.write(segment);
            client.flush();
            QTest::qWait(20);
        }
        if (outcome == kPasses) {
            QTRY_COMPARE(f.sim->received, sent);
            f.proxy->stop();
            return;
        }

        // A refused request is answered as an unknown command; bytes that
        // are no frame go unanswered.
        if (outcome == kRefused)
            QCOMPARE(readFor(client, 7), EcuCommandService::frameCommand(QByteArray(1, char(0x83))));
        QTRY_VERIFY(f.names().contains(QStringLiteral("Blocked")));
        // The next whole request still goes through, and it alone reached the ECU.
        const QByteArray request = EcuCommandService::frameCommand("S");
        client.write(request);
        QCOMPARE(readFor(client, 22), EcuCommandService::frameCommand(QByteArray(1, '\0') + "Sniffed ECU 1.0"));
        QCOMPARE(f.sim->received, request);
        QCOMPARE(f.sim->burnCount(), 0);
        f.proxy->stop();
    }

    // A read-only LAN peer that sends reads and requests it may not make in
    // one write gets every answer in the order of its requests: a refusal
    // waits until the ECU's answers to the reads before it have gone out,
    // also while the ECU takes its time, and still goes out when nothing
    // follows it.
    void answersPipelinedRequestsInOrder_data()
    {
        QTest::addColumn<bool>("speeduino");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<int>("answerDelayMs");
        const auto bytes = [](const char *text, int size) { return QByteArray(text, size); };
        const QByteArray burn = bytes("B\x00\x01", 3);
        const QByteArray write = bytes("C\x00\x01\x00\x00\x02\x00\x2a\x2b", 9);
        const QByteArray p1 = bytes("p\x00\x01\x00\x00\x20\x00", 7);
        const QByteArray p2 = bytes("p\x00\x02\x10\x00\x08\x00", 7);
        const QByteArray crc = bytes("d\x00\x02", 3);
        const QByteArray r1 = bytes("R\x00\x01\x00\x00\x20\x00", 7);
        const QByteArray r2 = bytes("R\x00\x01\x40\x00\x08\x00", 7);
        QTest::newRow("Speeduino read, burn, read") << true << QList<QByteArray>{p1, burn, p2} << 0;
        QTest::newRow("Speeduino read, burn, read from a slow ECU") << true << QList<QByteArray>{p1, burn, p2} << 300;
        QTest::newRow("Speeduino read, burn") << true << QList<QByteArray>{p1, burn} << 0;
        QTest::newRow("Speeduino read, CRC, write, burn, read") << true << QList<QByteArray>{p1, crc, write, burn, p2} << 0;
        QTest::newRow("Speeduino burn, read, burn") << true << QList<QByteArray>{burn, p1, burn} << 0;
        QTest::newRow("FOME read, burn, read") << false << QList<QByteArray>{r1, burn, r2} << 0;
        QTest::newRow("FOME read, burn, read from a slow ECU") << false << QList<QByteArray>{r1, burn, r2} << 300;
    }

    void answersPipelinedRequestsInOrder()
    {
        QFETCH(bool, speeduino);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(int, answerDelayMs);
        RemoteViewSniffer remote;
        Fixture f(&remote);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        if (speeduino)
            useSpeeduinoDefinition(f);
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);

        QByteArray requests;
        QByteArray reads;
        QByteArray answers;
        int refusals = 0;
        for (const QByteArray &payload : payloads) {
            const QByteArray frame = EcuCommandService::frameCommand(payload);
            requests += frame;
            const bool changes = payload.startsWith('B') || payload.startsWith('C');
            if (!changes)
                reads += frame;
            refusals += changes ? 1 : 0;
            answers += changes ? refusal() : answerOf(f.definition, frame);
        }
        f.sim->holdAnswers = answerDelayMs > 0;
        client.write(requests);
        client.flush();
        if (answerDelayMs > 0) {
            QTest::qWait(answerDelayMs);
            QCOMPARE(client.bytesAvailable(), 0);
            f.sim->holdAnswers = false;
        }
        QCOMPARE(readFor(client, int(answers.size())), answers);
        QCOMPARE(f.sim->received, reads);
        QCOMPARE(f.sim->burnCount(), 0);
        QTRY_COMPARE(f.names().count(QStringLiteral("Blocked")), refusals);
        f.proxy->stop();
    }

    // A read that the ECU never answers holds back the refusal behind it,
    // which must not go out before the read's answer nor keep the peer
    // waiting for ever: after a while of silence the proxy cuts the peer
    // off, which so takes neither the refusal for its read's answer nor its
    // burn for done. A peer that leaves while its refusal waits takes it
    // along. Either way the next peer starts afresh: its refusal comes at
    // once, and the answer to the query behind it follows.
    void unansweredReadNeitherHangsNorReorders_data()
    {
        QTest::addColumn<bool>("peerLeaves");
        QTest::newRow("the ECU never answers") << false;
        QTest::newRow("the peer leaves") << true;
    }

    void unansweredReadNeitherHangsNorReorders()
    {
        QFETCH(bool, peerLeaves);
        RemoteViewSniffer remote;
        Fixture f(&remote);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        useSpeeduinoDefinition(f);
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray read = EcuCommandService::frameCommand(QByteArray("p\x00\x01\x00\x00\x20\x00", 7));
        const QByteArray burn = EcuCommandService::frameCommand(QByteArray("B\x00\x01", 3));
        const QByteArray signature = EcuCommandService::frameCommand("S");
        {
            QTcpSocket client;
            QByteArray got;
            QObject::connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll(); });
            client.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            f.sim->holdAnswers = true;
            client.write(read + burn + read);
            QTRY_COMPARE(f.sim->received, read);
            if (peerLeaves) {
                client.abort();
                QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(
                    f.states.last().message,
                    QStringLiteral("No answer from the ECU — client disconnected to keep answers in order"),
                    TcpPacketSniffer::kAnswerWaitMs + 3000);
                QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
                got += client.readAll();
                QCOMPARE(got, QByteArray());
            }
            QVERIFY(!f.states.last().client);
            QVERIFY(f.proxy->isListening());
        }
        f.sim->holdAnswers = false;
        waitUntilDrained(*f.sim);

        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        next.write(burn + signature);
        const QByteArray answers = refusal() + answerOf(f.definition, signature);
        QCOMPARE(readFor(next, int(answers.size())), answers);
        QCOMPARE(f.sim->received, read + framedQuery(f.definition) + signature);
        QCOMPARE(f.sim->burnCount(), 0);
        f.proxy->stop();
    }

    // A peer that goes while the ECU still owes it answers (it closes, or
    // the gate cuts it off when the ECU keeps silent too long) takes them
    // along: the next peer, or the same one connecting again at once, gets
    // only the answers to its own requests, each in its turn. For a
    // read-only peer the answers owed are followed; for one whose requests
    // pass unscreened the ECU's bytes are thrown away until it is quiet.
    void nextPeerGetsOnlyItsOwnAnswers_data()
    {
        QTest::addColumn<bool>("speeduino");
        QTest::addColumn<int>("peer");
        QTest::addColumn<bool>("cutOff");
        const struct {
            const char *name;
            int peer;
            bool cutOff;
        } cases[] = {
            {"read-only LAN peer closes", kLanPeer, false},
            {"read-only LAN peer is cut off and reconnects", kLanPeer, true},
            {"local peer closes", kLocalPeer, false},
            {"LAN peer allowed to change the ECU closes", kTrustedLanPeer, false},
        };
        for (const auto &c : cases) {
            for (const bool speeduino : {true, false})
                QTest::addRow("%s, %s", speeduino ? "Speeduino" : "FOME", c.name) << speeduino << c.peer << c.cutOff;
        }
    }

    void nextPeerGetsOnlyItsOwnAnswers()
    {
        QFETCH(bool, speeduino);
        QFETCH(int, peer);
        QFETCH(bool, cutOff);
        RemoteViewSniffer remote;
        Fixture f(peer == kLocalPeer ? nullptr : &remote);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        f.proxy->setAllowRemoteEcuChanges(peer == kTrustedLanPeer);
        if (speeduino)
            useSpeeduinoDefinition(f);
        // Cut off, the peer is owed answers that come only after the wait.
        const int answerMs = 400;
        f.sim = std::make_unique<PacedSim>(&f.definition, answerMs,
                                           cutOff ? TcpPacketSniffer::kAnswerWaitMs + answerMs : answerMs);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));

        const auto frame = [](const char *payload, int size) {
            return EcuCommandService::frameCommand(QByteArray(payload, size));
        };
        const QByteArray firstRead = speeduino ? frame("p\x00\x01\x00\x00\x20\x00", 7) : frame("R\x00\x01\x00\x00\x20\x00", 7);
        const QByteArray secondRead = speeduino ? frame("p\x00\x02\x10\x00\x08\x00", 7) : frame("R\x00\x01\x40\x00\x08\x00", 7);
        const QByteArray ownRead = speeduino ? frame("p\x00\x01\x40\x00\x10\x00", 7) : frame("R\x00\x01\x80\x00\x10\x00", 7);
        const QByteArray burn = frame("B\x00\x01", 3);
        const QByteArray signature = EcuCommandService::frameCommand("S");
        const bool screened = peer == kLanPeer;
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            leaving.write(firstRead + secondRead + burn);
            leaving.flush();
            if (cutOff) {
                QTRY_COMPARE_WITH_TIMEOUT(
                    f.states.last().message,
                    QStringLiteral("No answer from the ECU — client disconnected to keep answers in order"),
                    TcpPacketSniffer::kAnswerWaitMs + 3000);
            } else {
                QTest::qWait(50);
                leaving.disconnectFromHost();
                QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
                QTest::qWait(50);
            }
            QCOMPARE(leaving.readAll(), QByteArray());
        }

        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        // The ECU's answers to the last peer's requests and to the proxy's
        // query take up to 4 turns.
        const int waitMs = 5 * answerMs + TcpPacketSniffer::kAnswerWaitMs + 3000;
        for (const QByteArray &request : {ownRead, burn, signature}) {
            next.write(request);
            const QByteArray answer = screened && request == burn ? refusal() : answerOf(f.definition, request);
            QCOMPARE(readFor(next, int(answer.size()), waitMs), answer);
        }
        if (screened) {
            QCOMPARE(f.sim->received, firstRead + secondRead + framedQuery(f.definition) + ownRead + signature);
            QCOMPARE(f.sim->burnCount(), 0);
        } else {
            QCOMPARE(f.sim->received,
                     firstRead + secondRead + burn + framedQuery(f.definition) + ownRead + burn + signature);
        }
        f.proxy->stop();
    }

    // Once the ECU sent a read-only peer bytes that are no reply frame, the
    // answers it is still owed can no longer be told apart: when it goes,
    // everything the ECU sends is thrown away until it answers the proxy's
    // query, also bytes that look like the one answer it was owed.
    void unreadableAnswersAreThrownAwayUntilTheQueryIsAnswered()
    {
        RemoteViewSniffer remote;
        Fixture f(&remote);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        useSpeeduinoDefinition(f);
        auto *sim = new InjectingSim(&f.definition, PageImages{});
        f.sim.reset(sim);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray read = EcuCommandService::frameCommand(QByteArray("p\x00\x01\x00\x00\x20\x00", 7));
        const QByteArray burn = EcuCommandService::frameCommand(QByteArray("B\x00\x01", 3));
        const QByteArray signature = EcuCommandService::frameCommand("S");
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            f.sim->holdAnswers = true;
            leaving.write(read + burn);
            QTRY_COMPARE(f.sim->received, read);
            sim->injected = QByteArray("\x00\x00\x00", 3);
            QTRY_COMPARE(f.states.last().message,
                         QStringLiteral("No answer from the ECU — client disconnected to keep answers in order"));
        }
        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        next.write(signature);
        // A whole frame of one byte, then more bytes, then the held answer.
        QTest::qWait(300);
        sim->injected += EcuCommandService::frameCommand(QByteArray(1, '\0'));
        QTest::qWait(300);
        sim->injected += QByteArray("\xee\xee\xee");
        QTest::qWait(300);
        f.sim->holdAnswers = false;
        const QByteArray answer = answerOf(f.definition, signature);
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= answer.size(), TcpPacketSniffer::kAnswerWaitMs + 3000);
        QCOMPARE(got, answer);
        QCOMPARE(f.sim->received, read + framedQuery(f.definition) + signature);
        f.proxy->stop();
    }

    // A peer goes while the ECU holds the answers to its reads. The next
    // peer waits until the ECU has answered them and the proxy's query; when
    // they come only after its wait, it is cut off with nothing sent, and
    // the peer after it waits for the same query: either gets its own
    // answer, and a read-only peer's refused burn is answered as refused,
    // never by the last peer's page.
    void heldAnswersNeverReachTheNextPeer_data()
    {
        QTest::addColumn<bool>("speeduino");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<int>("peer");
        const struct {
            const char *name;
            int peer;
        } peers[] = {{"read-only LAN peer", kLanPeer}, {"local peer", kLocalPeer}, {"LAN peer allowed changes", kTrustedLanPeer}};
        for (const auto &p : peers) {
            for (const bool speeduino : {true, false}) {
                const char *shape = speeduino ? "Speeduino" : "FOME";
                QTest::addRow("%s, %s, the ECU holds its answers until 3 s", shape, p.name)
                    << speeduino << 3000 << TcpPacketSniffer::kStepWaitMs << p.peer;
                QTest::addRow("%s, %s, the ECU holds its answers past the wait", shape, p.name)
                    << speeduino << 1000 << 400 << p.peer;
            }
        }
    }

    void heldAnswersNeverReachTheNextPeer()
    {
        QFETCH(bool, speeduino);
        QFETCH(int, holdMs);
        QFETCH(int, boundMs);
        QFETCH(int, peer);
        StepSniffer remote(peer != kLocalPeer, boundMs);
        Fixture f(&remote);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        f.proxy->setAllowRemoteEcuChanges(peer == kTrustedLanPeer);
        const bool screened = peer == kLanPeer;
        if (speeduino)
            useSpeeduinoDefinition(f);
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray firstRead = pageRead(speeduino, 0, 32);
        const QByteArray secondRead = pageRead(speeduino, 32, 8);
        const QByteArray ownRead = pageRead(speeduino, 64, 16);
        const QByteArray burn = EcuCommandService::frameCommand(QByteArray("B\x00\x01", 3));
        bool released = false;
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            f.sim->holdAnswers = true;
            leaving.write(firstRead + secondRead);
            QTRY_COMPARE(f.sim->received, firstRead + secondRead);
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        const auto release = [&] {
            f.sim->holdAnswers = false;
            released = true;
        };
        const bool cutOff = holdMs > boundMs;
        if (cutOff) {
            QTcpSocket first;
            QByteArray got;
            QObject::connect(&first, &QTcpSocket::readyRead, [&] { got += first.readAll(); });
            first.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            first.write(ownRead + burn);
            QTRY_COMPARE_WITH_TIMEOUT(f.states.last().message, stepFailedMessage(boundMs / 1000.0), boundMs + 5000);
            QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
            QCOMPARE(got, QByteArray());
            QCOMPARE(f.sim->received, firstRead + secondRead + framedQuery(f.definition));
        }
        QTimer::singleShot(cutOff ? 0 : holdMs, release);

        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        f.states.clear();
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(!f.states.isEmpty() && f.states.last().client);
        const QString accepted = f.states.first().message;
        next.write(ownRead + burn);
        const QByteArray answers = answerOf(f.definition, ownRead) + (screened ? refusal() : answerOf(f.definition, burn));
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= answers.size(), holdMs + boundMs + 3000);
        QVERIFY(released);
        QTRY_VERIFY(f.sim->bytesAvailable() == 0);
        QCOMPARE(got, answers);
        QCOMPARE(accepted, stepWaitMessage(boundMs / 1000.0));
        QVERIFY(servedInStep(f.states));
        // One query, the cut-off peer's, serves the peer after it.
        QCOMPARE(f.sim->received,
                 firstRead + secondRead + framedQuery(f.definition) + ownRead + (screened ? QByteArray() : burn));
        QCOMPARE(f.sim->burnCount(), screened ? 0 : 1);
        QVERIFY(f.states.last().client);
        f.proxy->stop();
    }

    // The ECU never answers the two reads a peer sent before it went. The
    // next peer is served once the ECU answered the proxy's query, and gets
    // the answer to each of its own requests, also to reads of pages 3, 4
    // and 5 sent in one write; so does the peer after it.
    void droppedAnswersAreGivenUpNotTakenFromTheNextPeer_data()
    {
        QTest::addColumn<bool>("speeduino");
        QTest::addColumn<int>("peer");
        const struct {
            const char *name;
            int peer;
        } peers[] = {{"read-only LAN peer", kLanPeer}, {"local peer", kLocalPeer}, {"LAN peer allowed changes", kTrustedLanPeer}};
        for (const auto &p : peers) {
            for (const bool speeduino : {true, false})
                QTest::addRow("%s, %s", speeduino ? "Speeduino" : "FOME", p.name) << speeduino << p.peer;
        }
    }

    void droppedAnswersAreGivenUpNotTakenFromTheNextPeer()
    {
        QFETCH(bool, speeduino);
        QFETCH(int, peer);
        StepSniffer proxy(peer != kLocalPeer, TcpPacketSniffer::kStepWaitMs);
        Fixture f(&proxy);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        f.proxy->setAllowRemoteEcuChanges(peer == kTrustedLanPeer);
        const std::vector<qint32> pageSizes{64, 64, 64, 64, 64};
        if (speeduino) {
            useSpeeduinoDefinition(f, pageSizes);
        } else {
            f.shape.pageSizes = pageSizes;
            f.definition = testDefinition(f.shape);
        }
        PageImages images;
        for (int page = 1; page <= 5; ++page)
            images.insert(page, pattern(64, page));
        f.sim = std::make_unique<RecordingSim>(&f.definition, images);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray firstRead = pageRead(speeduino, 0, 32);
        const QByteArray secondRead = pageRead(speeduino, 32, 8);
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            f.sim->dropAnswers = true;
            leaving.write(firstRead + secondRead);
            QTRY_COMPARE(f.sim->received, firstRead + secondRead);
            f.sim->dropAnswers = false;
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        for (int round = 0; round < 2; ++round) {
            QTcpSocket next;
            QByteArray got;
            QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
            f.states.clear();
            next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(!f.states.isEmpty() && f.states.last().client);
            const QString accepted = f.states.first().message;
            const QByteArray reads = pageRead(speeduino, 0, 16, 3) + pageRead(speeduino, 8, 16, 4)
                                     + pageRead(speeduino, 16, 16, 5);
            next.write(reads);
            const QByteArray answers = answerOf(f.definition, pageRead(speeduino, 0, 16, 3), images)
                                       + answerOf(f.definition, pageRead(speeduino, 8, 16, 4), images)
                                       + answerOf(f.definition, pageRead(speeduino, 16, 16, 5), images);
            QVERIFY(answers.contains(pattern(64, 3).mid(0, 16)));
            QVERIFY(answers.contains(pattern(64, 5).mid(16, 16)));
            QTRY_VERIFY_WITH_TIMEOUT(got.size() >= answers.size(), 5000);
            QTRY_VERIFY(f.sim->bytesAvailable() == 0);
            QCOMPARE(got, answers);
            QCOMPARE(accepted, stepWaitMessage(TcpPacketSniffer::kStepWaitMs / 1000.0));
            QVERIFY(servedInStep(f.states));
            QVERIFY(f.sim->received.endsWith(framedQuery(f.definition) + reads));
            next.disconnectFromHost();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        f.proxy->stop();
    }

    // After a local client that sent the ECU anything goes, an ECU that
    // keeps sending (a stream, or one stray byte every 100 ms) is never
    // quiet: the proxy finds the answer to its query among those bytes and
    // serves the next client, which also gets what the ECU keeps sending.
    void queryAnswerIsFoundInAStream_data()
    {
        QTest::addColumn<bool>("speeduino");
        QTest::addColumn<QByteArray>("noise");
        QTest::addColumn<int>("everyMs");
        for (const bool speeduino : {true, false}) {
            const char *shape = speeduino ? "Speeduino" : "FOME";
            QTest::addRow("%s, a streaming ECU", shape) << speeduino << QByteArray(64, '\x5a') << 5;
            QTest::addRow("%s, a stray byte every 100 ms", shape) << speeduino << QByteArray(1, '\xee') << 100;
        }
    }

    void queryAnswerIsFoundInAStream()
    {
        QFETCH(bool, speeduino);
        QFETCH(QByteArray, noise);
        QFETCH(int, everyMs);
        Fixture f;
        if (speeduino)
            useSpeeduinoDefinition(f);
        auto *sim = new InjectingSim(&f.definition, PageImages{});
        f.sim.reset(sim);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray signature = EcuCommandService::frameCommand("S");
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            leaving.write(signature);
            QTRY_COMPARE(f.sim->received, signature);
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        QTimer noisy;
        QObject::connect(&noisy, &QTimer::timeout, [&] { sim->injected += noise; });
        noisy.start(everyMs);

        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        QCOMPARE(f.states.last().message, stepWaitMessage(TcpPacketSniffer::kStepWaitMs / 1000.0));
        next.write(signature);
        QTRY_VERIFY(servedInStep(f.states));
        const QByteArray answer = answerOf(f.definition, signature);
        QTRY_VERIFY_WITH_TIMEOUT(got.contains(answer), 3000);
        QCOMPARE(f.sim->received, signature + framedQuery(f.definition) + signature);
        QVERIFY(f.states.last().client);
        noisy.stop();
        f.proxy->stop();
    }

    // The ECU sends the answer to the last peer's request twice, or sends
    // it only once that peer has gone. Before the next peer's first request
    // passes, the link is brought back in step: the next peer gets only the
    // answer to its own request, with the definition's framed protocol and
    // with the plain one of single-letter queries.
    void nextPeerIsBroughtInStep_data()
    {
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("peer");
        QTest::addColumn<bool>("late");
        for (const bool late : {false, true}) {
            const char *how = late ? "the answer comes late" : "the ECU answers twice";
            QTest::addRow("framed, local peer, %s", how) << true << int(kLocalPeer) << late;
            QTest::addRow("framed, read-only LAN peer, %s", how) << true << int(kLanPeer) << late;
            QTest::addRow("plain, local peer, %s", how) << false << int(kLocalPeer) << late;
        }
    }

    void nextPeerIsBroughtInStep()
    {
        QFETCH(bool, framed);
        QFETCH(int, peer);
        QFETCH(bool, late);
        StepSniffer proxy(peer != kLocalPeer, TcpPacketSniffer::kStepWaitMs);
        Fixture f(&proxy);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        useSpeeduinoDefinition(f);
        PageImages images;
        images.insert(1, pattern(256, 1));
        images.insert(2, pattern(256, 2));
        auto *sim = new InjectingSim(&f.definition, images);
        f.sim.reset(sim);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray lastRequest = framed ? pageRead(true, 0, 32) : QByteArray("F");
        const QByteArray ownRequest = framed ? pageRead(true, 16, 32, 2) : QByteArray("V");
        const QByteArray lastAnswer = answerOf(f.definition, lastRequest, images);
        const QByteArray ownAnswer = answerOf(f.definition, ownRequest, images);
        QVERIFY(lastAnswer != ownAnswer);
        {
            QTcpSocket leaving;
            QByteArray got;
            QObject::connect(&leaving, &QTcpSocket::readyRead, [&] { got += leaving.readAll(); });
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            f.sim->holdAnswers = late;
            leaving.write(lastRequest);
            QTRY_COMPARE(f.sim->received, lastRequest);
            if (!late)
                QTRY_COMPARE(got, lastAnswer);
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        f.sim->holdAnswers = true;
        const qsizetype before = f.sim->received.size();
        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        next.write(ownRequest);
        // Something more reached the ECU (the next peer's request or the
        // proxy's own); its answer comes after the stale one.
        QTRY_VERIFY(f.sim->received.size() > before);
        if (!late)
            sim->injected += lastAnswer;
        f.sim->holdAnswers = false;
        QTRY_VERIFY(got.size() >= ownAnswer.size());
        QTRY_VERIFY(f.sim->bytesAvailable() == 0);
        QCOMPARE(got, ownAnswer);
        QVERIFY(f.sim->received.endsWith(ownRequest));
        QCOMPARE(f.sim->burnCount(), 0);
        f.proxy->stop();
    }

    // While the ECU keeps sending bytes that answer nothing, with one or
    // five answers still owed to the last peer, the next peer waits for the
    // link to come back in step only so long, told what it waits for, and
    // is then cut off without a byte and with nothing of its own sent; once
    // the ECU answers again, the peer after it gets its own answer.
    void waitForTheLinkIsBoundedWhileTheEcuStreams_data()
    {
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("peer");
        QTest::addColumn<int>("owed");
        QTest::newRow("framed, local peer, one answer owed") << true << int(kLocalPeer) << 1;
        QTest::newRow("framed, local peer, five answers owed") << true << int(kLocalPeer) << 5;
        QTest::newRow("framed, read-only LAN peer, five answers owed") << true << int(kLanPeer) << 5;
        QTest::newRow("plain, local peer, one answer owed") << false << int(kLocalPeer) << 1;
    }

    void waitForTheLinkIsBoundedWhileTheEcuStreams()
    {
        QFETCH(bool, framed);
        QFETCH(int, peer);
        QFETCH(int, owed);
        const int boundMs = 500;
        StepSniffer proxy(peer != kLocalPeer, boundMs);
        Fixture f(&proxy);
        f.proxy->setAllowedPeers({QHostAddress(QHostAddress::LocalHost)});
        useSpeeduinoDefinition(f);
        auto *sim = new InjectingSim(&f.definition, PageImages{});
        f.sim.reset(sim);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        QByteArray lastRequests;
        for (int i = 0; i < owed; ++i)
            lastRequests += framed ? pageRead(true, 8 * i, 8) : QByteArray("F");
        const QByteArray ownRequest = framed ? pageRead(true, 64, 16) : QByteArray("V");
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            f.sim->holdAnswers = true;
            leaving.write(lastRequests);
            QTRY_COMPARE(f.sim->received, lastRequests);
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        QTimer noisy;
        QObject::connect(&noisy, &QTimer::timeout, [&] { sim->injected += QByteArray(64, '\x5a'); });
        noisy.start(5);
        {
            QTcpSocket next;
            QByteArray got;
            QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
            f.states.clear();
            next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(!f.states.isEmpty() && f.states.last().client);
            QCOMPARE(f.states.first().message, stepWaitMessage(boundMs / 1000.0));
            next.write(ownRequest);
            QTRY_COMPARE_WITH_TIMEOUT(f.states.last().message, stepFailedMessage(boundMs / 1000.0), boundMs + 5000);
            QVERIFY(!f.states.last().client);
            QTRY_COMPARE(next.state(), QAbstractSocket::UnconnectedState);
            got += next.readAll();
            QCOMPARE(got, QByteArray());
            QVERIFY(!f.sim->received.contains(ownRequest));
        }
        noisy.stop();
        f.sim->holdAnswers = false;

        QTcpSocket after;
        QByteArray got;
        QObject::connect(&after, &QTcpSocket::readyRead, [&] { got += after.readAll(); });
        after.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        after.write(ownRequest);
        const QByteArray ownAnswer = answerOf(f.definition, ownRequest);
        QTRY_VERIFY(got.size() >= ownAnswer.size());
        QTRY_VERIFY(f.sim->bytesAvailable() == 0);
        QCOMPARE(got, ownAnswer);
        QVERIFY(f.sim->received.endsWith(ownRequest));
        QCOMPARE(f.sim->received.count(ownRequest), 1);
        f.proxy->stop();
    }
    // The answer to the proxy's signature query among the ECU's bytes:
    // framed, a reply frame of status 0 with the signature and at most a
    // few terminating bytes; plain, the text, never the payload of such a
    // frame. An answer not yet whole keeps its bytes.
    void findsTheAnswerToItsQuery_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("keepFrom");
        const QByteArray signature("Sniffed ECU 1.0");
        const auto reply = [](const QByteArray &payload) { return EcuCommandService::frameCommand(payload); };
        const QByteArray ok = reply(QByteArray(1, '\0') + signature);
        const QByteArray noise("\x5a\x00\x13\xee", 4);
        const auto size = [](const QByteArray &bytes) { return int(bytes.size()); };
        QTest::newRow("framed, alone") << ok << true << size(ok) << size(ok);
        QTest::newRow("framed, after noise and a page") << noise + reply(QByteArray("\0abc", 4)) + ok << true
                                                        << size(noise) + 10 + size(ok) << 0;
        QTest::newRow("framed, with a NUL") << reply(QByteArray(1, '\0') + signature + '\0') + "p" << true
                                            << size(ok) + 1 << size(ok) + 2;
        QTest::newRow("framed, status not OK") << reply(QByteArray(1, '\x83') + signature) << true << -1 << 0;
        QTest::newRow("framed, another text") << reply(QByteArray(1, '\0') + "Sniffed ECU 1.1") << true << -1 << 0;
        QTest::newRow("framed, not yet whole") << noise + ok.left(10) << true << -1 << size(noise);
        QTest::newRow("framed, plain text only") << signature << true << -1 << 0;
        QTest::newRow("plain, alone") << signature << false << size(signature) << size(signature);
        QTest::newRow("plain, with a line end") << noise + signature + "\r\nG" << false << size(noise) + 17 << 0;
        QTest::newRow("plain, inside a reply frame first") << ok + signature << false << size(ok) + size(signature) << 0;
        QTest::newRow("plain, inside a reply frame only") << ok << false << -1 << size(ok);
        QTest::newRow("plain, not yet whole") << noise + signature.left(7) << false << -1 << size(noise);
    }

    void findsTheAnswerToItsQuery()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, framed);
        QFETCH(int, end);
        QFETCH(int, keepFrom);
        qsizetype keep = -1;
        QCOMPARE(TcpPacketSniffer::findSignatureAnswer(bytes, "Sniffed ECU 1.0", framed, &keep), qsizetype(end));
        if (end < 0 && keepFrom > 0)
            QCOMPARE(keep, qsizetype(keepFrom));
        QVERIFY(keep >= 0 && keep <= bytes.size());
    }

    // The proxy brings the link back in step with the definition's own
    // signature query ("Q" and "S" for one that gives none, so that an ECU
    // answering either is found), and a client's wait for it ends whatever
    // the ECU answers: served once the ECU gave the definition's signature, or
    // disconnected without a byte, with nothing of its own sent and told
    // why, when the ECU answers with another firmware's signature or the
    // definition gives none. One wait sends one query.
    void waitForTheLinkEndsWhateverTheEcuAnswers_data()
    {
        QTest::addColumn<QString>("ecuQuery");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("ecuSignature");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<QByteArray>("versionText");
        const QString fome = QStringLiteral("FOME 2025.01");
        const QString fomeOther = QStringLiteral("FOME 2024.05");
        const QString speeduino = QStringLiteral("speeduino 202504-dev");
        const QString speeduinoOther = QStringLiteral("speeduino 202310");
        QTest::newRow("FOME-style definition (query S), its ECU") << "S" << "S" << fome << fome << true << 500 << QByteArray();
        QTest::newRow("Speeduino-style definition (query Q), its ECU")
            << "Q" << "Q" << speeduino << speeduino << true << 500 << QByteArray();
        QTest::newRow("Speeduino-style, plain request, its ECU")
            << "Q" << "Q" << speeduino << speeduino << false << 500 << QByteArray();
        QTest::newRow("FOME-style definition without a query command, its ECU (query S)")
            << "S" << "" << fome << fome << true << 500 << QByteArray();
        QTest::newRow("Speeduino-style definition without a query command, its ECU (query Q)")
            << "Q" << "" << speeduino << speeduino << true << 500 << QByteArray();
        QTest::newRow("FOME-style, an ECU of other firmware") << "S" << "S" << fome << fomeOther << true << 500 << QByteArray();
        QTest::newRow("Speeduino-style, an ECU of other firmware")
            << "Q" << "Q" << speeduino << speeduinoOther << true << 500 << QByteArray();
        QTest::newRow("Speeduino-style, plain request, an ECU of other firmware")
            << "Q" << "Q" << speeduino << speeduinoOther << false << 500 << QByteArray();
        QTest::newRow("FOME-style, an ECU of other firmware, the product's wait")
            << "S" << "S" << fome << fomeOther << true << int(TcpPacketSniffer::kStepWaitMs) << QByteArray();
        // The definition gives no query: "Q" and then "S" go out, and the
        // other firmware answers "S" with its version text.
        QTest::newRow("Speeduino-style definition without a query command, an ECU of other firmware")
            << "Q" << "" << speeduino << speeduinoOther << true << 500 << QByteArray("Speeduino 2023.10-dev");
        QTest::newRow("a definition without a signature") << "Q" << "Q" << QString() << speeduino << true << 500 << QByteArray();
    }

    void waitForTheLinkEndsWhateverTheEcuAnswers()
    {
        QFETCH(QString, ecuQuery);
        QFETCH(QString, query);
        QFETCH(QString, signature);
        QFETCH(QString, ecuSignature);
        QFETCH(bool, framed);
        QFETCH(int, boundMs);
        QFETCH(QByteArray, versionText);
        StepSniffer proxy(false, boundMs);
        Fixture f(&proxy);
        const bool speeduino = ecuQuery == QStringLiteral("Q");
        useQueryDefinition(f, speeduino, query, signature);
        vl::ini::IniFile ecuDefinition = f.definition;
        ecuDefinition.QueryCommand = ecuQuery;
        ecuDefinition.Signature = ecuSignature;
        auto ecu = std::make_unique<OwnQuerySim>(&ecuDefinition);
        ecu->versionText = versionText;
        f.sim = std::move(ecu);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray lastRequest = framed ? pageRead(speeduino, 0, 32) : QByteArray("F");
        const QByteArray ownRequest = framed ? pageRead(speeduino, 16, 16) : QByteArray("V");
        {
            QTcpSocket leaving;
            QByteArray got;
            QObject::connect(&leaving, &QTcpSocket::readyRead, [&] { got += leaving.readAll(); });
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            leaving.write(lastRequest);
            QTRY_COMPARE(got, answerOf(ecuDefinition, lastRequest));
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client || f.states.last().message == noSignatureMessage());
        next.write(ownRequest);
        QByteArray proxyQuery;
        for (const QChar letter : query.isEmpty() ? QStringLiteral("QS") : query) {
            const QByteArray one(1, letter.toLatin1());
            proxyQuery += framed ? EcuCommandService::frameCommand(one) : one;
        }
        if (signature == ecuSignature) {
            const QByteArray ownAnswer = answerOf(ecuDefinition, ownRequest);
            QTRY_VERIFY_WITH_TIMEOUT(got.size() >= ownAnswer.size(), boundMs + 5000);
            QTRY_VERIFY(f.sim->bytesAvailable() == 0);
            QCOMPARE(got, ownAnswer);
            QVERIFY(servedInStep(f.states));
            QCOMPARE(f.sim->received, lastRequest + proxyQuery + ownRequest);
            f.proxy->stop();
            return;
        }
        const QString expected = signature.isEmpty() ? noSignatureMessage()
                                                     : otherSignatureMessage(ecuSignature, signature);
        QTRY_COMPARE_WITH_TIMEOUT(f.states.last().message, expected, boundMs + 5000);
        QVERIFY(!f.states.last().client);
        QVERIFY(f.proxy->isListening());
        QTRY_COMPARE(next.state(), QAbstractSocket::UnconnectedState);
        got += next.readAll();
        QCOMPARE(got, QByteArray());
        QCOMPARE(f.sim->received, lastRequest + (signature.isEmpty() ? QByteArray() : proxyQuery));
        f.proxy->stop();
    }

    // The ECU sends the last client's answer again half a second after it
    // answered the proxy's signature query. The next client gets the answer
    // to each of its own requests, the first and the one after it, and
    // nothing else.
    void answerSentAgainAfterTheQueryIsThrownAway_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("framed");
        QTest::newRow("FOME-style definition (query S), framed") << "S" << true;
        QTest::newRow("Speeduino-style definition (query Q), framed") << "Q" << true;
        QTest::newRow("Speeduino-style definition (query Q), plain") << "Q" << false;
    }

    void answerSentAgainAfterTheQueryIsThrownAway()
    {
        QFETCH(QString, query);
        QFETCH(bool, framed);
        Fixture f;
        const bool speeduino = query == QStringLiteral("Q");
        useQueryDefinition(f, speeduino, query, QStringLiteral("Sniffed ECU 1.0"));
        PageImages images;
        images.insert(1, pattern(256, 1));
        auto *sim = new OwnQuerySim(&f.definition, images);
        f.sim.reset(sim);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray lastRequest = framed ? pageRead(speeduino, 0, 32) : QByteArray("F");
        const QByteArray ownRequest = framed ? pageRead(speeduino, 32, 32) : QByteArray("V");
        // Its answer is not the one the ECU sends again.
        const QByteArray secondRequest = framed ? pageRead(speeduino, 64, 32) : QByteArray("V");
        const QByteArray lastAnswer = answerOf(f.definition, lastRequest, images);
        {
            QTcpSocket leaving;
            QByteArray got;
            QObject::connect(&leaving, &QTcpSocket::readyRead, [&] { got += leaving.readAll(); });
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            leaving.write(lastRequest);
            QTRY_COMPARE(got, lastAnswer);
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        sim->repeat = lastAnswer;
        sim->repeatAfterMs = 500;
        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        next.write(ownRequest);
        const QByteArray ownAnswer = answerOf(f.definition, ownRequest, images);
        QTRY_VERIFY(got.size() >= ownAnswer.size());
        QTRY_VERIFY(sim->repeated && f.sim->bytesAvailable() == 0);
        next.write(secondRequest);
        const QByteArray answers = ownAnswer + answerOf(f.definition, secondRequest, images);
        QTRY_VERIFY(got.size() >= answers.size());
        QTRY_VERIFY(f.sim->bytesAvailable() == 0);
        QCOMPARE(got, answers);
        QVERIFY(servedInStep(f.states));
        f.proxy->stop();
    }

    // Why a wait failed: the ECU's answer to the signature query among its
    // bytes since the query, framed or plain, and none among pages,
    // refusals, streams and answers not yet whole. Where "Q" and then "S"
    // went out, the answer to "Q" is named, not the version text that
    // answers "S"; an ECU that answered only one of them with a signature
    // is named by that one.
    void findsAnotherFirmwaresSignature_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("queries");
        const auto reply = [](const QByteArray &payload) { return EcuCommandService::frameCommand(payload); };
        const QByteArray other("speeduino 202310");
        const QByteArray answer = reply(QByteArray(1, '\0') + other);
        QTest::newRow("framed, alone") << answer << true << other << 1;
        QTest::newRow("framed, with a NUL and a line end")
            << reply(QByteArray(1, '\0') + other + QByteArray("\0\r\n", 3)) << true << other << 1;
        QTest::newRow("framed, after a page") << reply(QByteArray("\0\x01\x02\xff", 4)) + answer << true << other << 1;
        QTest::newRow("framed, the last of two") << reply(QByteArray("\0FOME 1.0", 9)) + answer << true << other << 1;
        QTest::newRow("framed, refused") << reply(QByteArray(1, '\x83') + other) << true << QByteArray() << 1;
        QTest::newRow("framed, a page") << reply(QByteArray("\0\x01\x02\x03\x04\xff", 6)) << true << QByteArray() << 1;
        QTest::newRow("framed, too short") << reply(QByteArray("\0abc", 4)) << true << QByteArray() << 1;
        QTest::newRow("framed, not yet whole") << answer.chopped(2) << true << QByteArray() << 1;
        QTest::newRow("framed, a stream") << QByteArray(512, '\x5a') << true << QByteArray() << 1;
        QTest::newRow("plain, alone with a line end") << other + "\r\n" << false << other << 1;
        QTest::newRow("plain, after other bytes") << QByteArray("\x00\xee", 2) + "FOME 2024" << false
                                                  << QByteArray("FOME 2024") << 1;
        QTest::newRow("plain, a stream of letters") << QByteArray(512, 'Z') << false << QByteArray() << 1;
        QTest::newRow("plain, ending in a byte no text holds") << QByteArray("abcdef\x01") << false << QByteArray() << 1;
        const QByteArray version("Speeduino 2023.10-dev");
        QTest::newRow("framed, Q then S answered") << answer + reply(QByteArray(1, '\0') + version) << true << other << 2;
        QTest::newRow("framed, Q refused, S answered")
            << reply(QByteArray(1, '\x83')) + reply(QByteArray("\0FOME 2024.05", 13)) << true
            << QByteArray("FOME 2024.05") << 2;
        QTest::newRow("framed, Q answered, S refused") << answer + reply(QByteArray(1, '\x83')) << true << other << 2;
        QTest::newRow("framed, an old answer, then Q and S answered")
            << reply(QByteArray("\0FOME 1.0", 9)) + answer + reply(QByteArray(1, '\0') + version) << true << other << 2;
        QTest::newRow("plain, Q then S answered, each ended")
            << other + QByteArray("\0", 1) + version + QByteArray("\0", 1) << false << other << 2;
        QTest::newRow("plain, Q then S answered, line ends") << other + "\r\n" + version + "\r\n" << false << other << 2;
        QTest::newRow("plain, only S answered, after other bytes")
            << QByteArray("\x01\xee", 2) + "FOME 2024.05" << false << QByteArray("FOME 2024.05") << 2;
        QTest::newRow("plain, an earlier text not ended as an answer")
            << QByteArray("page text\xee", 10) + version << false << version << 2;
    }

    void findsAnotherFirmwaresSignature()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, framed);
        QFETCH(QByteArray, text);
        QFETCH(int, queries);
        QCOMPARE(TcpPacketSniffer::signatureQueryAnswer(bytes, framed, queries), text);
    }

    // A request frame the ECU holds unfinished is ended to the length it
    // names with a CRC that fails, and with no letter among the bytes
    // added.
    void endsAnUnfinishedFrameSoThatItFails_data()
    {
        QTest::addColumn<QByteArray>("begun");
        const QByteArray write = EcuCommandService::frameCommand(QByteArray("C\x00\x01\x00\x00\x04\x00\x2a\x2b\x2c\x2d", 11));
        QTest::newRow("first length byte 0") << write.left(1);
        QTest::newRow("first length byte 1") << QByteArray(1, '\x01');
        QTest::newRow("length only") << write.left(2);
        QTest::newRow("part of the payload") << write.left(7);
        QTest::newRow("payload and part of the CRC") << write.left(write.size() - 2);
        QTest::newRow("all but the last CRC byte") << write.left(write.size() - 1);
        QTest::newRow("a frame whose right CRC has zero bytes") << QByteArray("\x00\x02\x4d\x4d", 4);
    }

    void endsAnUnfinishedFrameSoThatItFails()
    {
        QFETCH(QByteArray, begun);
        const QByteArray rest = TcpPacketSniffer::failingRest(begun);
        const QByteArray frame = begun + rest;
        QVERIFY(frame.size() >= 6);
        const int length = (quint8(frame[0]) << 8) | quint8(frame[1]);
        QCOMPARE(frame.size(), length + 6);
        QVERIFY(EcuCommandService::frameCommand(frame.mid(2, length)) != frame);
        QVERIFY(std::none_of(rest.begin(), rest.end(), [](char c) { return QChar::fromLatin1(c).isLetter(); }));
    }

    // A local peer goes in the middle of a page write. Before the next
    // peer's request, the proxy ends the write so that the ECU discards it:
    // the page keeps its bytes, nothing is burned, and the next peer gets
    // its own answer.
    void unfinishedWriteOfTheLastPeerIsDiscarded_data()
    {
        QTest::addColumn<int>("sent");
        QTest::newRow("the length sent") << 2;
        QTest::newRow("part of the data sent") << 9;
        QTest::newRow("all but one CRC byte sent") << 14;
    }

    void unfinishedWriteOfTheLastPeerIsDiscarded()
    {
        QFETCH(int, sent);
        Fixture f;
        useSpeeduinoDefinition(f);
        PageImages images;
        images.insert(1, pattern(256, 1));
        images.insert(2, pattern(256, 2));
        f.sim = std::make_unique<RecordingSim>(&f.definition, images);
        f.sim->open();
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        const QByteArray write = EcuCommandService::frameCommand(QByteArray("C\x00\x01\x00\x00\x04\x00\x2a\x2b\x2c\x2d", 11));
        QCOMPARE(write.size(), 17);
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            leaving.write(write.left(sent));
            QTRY_COMPARE(f.sim->received, write.left(sent));
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        const QByteArray read = pageRead(true, 0, 16);
        next.write(read);
        const QByteArray answer = answerOf(f.definition, read, images);
        QVERIFY(answer.contains(pattern(256, 1).left(16)));
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= answer.size(), 5000);
        QCOMPARE(got, answer);
        QCOMPARE(f.sim->burnCount(), 0);
        QVERIFY(f.sim->received.endsWith(framedQuery(f.definition) + read));
        QCOMPARE(f.sim->received.size(), write.size() + framedQuery(f.definition).size() + read.size());
        QTRY_VERIFY(f.names().contains(QStringLiteral("Proxy")));
        f.proxy->stop();
    }

    // After a plain request the proxy cannot tell ended (one that is no
    // read of fixed length) and that the ECU left unanswered, it sends no
    // query, which the ECU might take for part of it: the next peer is
    // served once the ECU has been silent a while, and told so.
    void noQueryAfterAnUnansweredPlainRequest()
    {
        Fixture f;
        useSpeeduinoDefinition(f);
        QVERIFY(f.proxy->start(f.sim.get(), &f.definition, 0, false));
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
            QTRY_VERIFY(f.states.last().client);
            leaving.write("G");
            QTRY_COMPARE(f.sim->received, QByteArray("G"));
            leaving.abort();
            QTRY_COMPARE(f.states.last().message, QStringLiteral("Client disconnected. Waiting for another client."));
        }
        QTcpSocket next;
        QByteArray got;
        QObject::connect(&next, &QTcpSocket::readyRead, [&] { got += next.readAll(); });
        next.connectToHost(QHostAddress::LocalHost, f.proxy->serverPort());
        QTRY_VERIFY(f.states.last().client);
        next.write("V");
        const QByteArray answer = answerOf(f.definition, "V");
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= answer.size(), TcpPacketSniffer::kAnswerWaitMs + 3000);
        QCOMPARE(got, answer);
        QCOMPARE(f.sim->received, QByteArray("GV"));
        QVERIFY(std::any_of(f.states.begin(), f.states.end(), [](const State &state) {
            return state.message.startsWith(QStringLiteral("Client served without the proxy's signature query"));
        }));
        f.proxy->stop();
    }
};

QTEST_MAIN(TcpPacketSnifferTest)
#include "tst_tcppacketsniffer.moc"
