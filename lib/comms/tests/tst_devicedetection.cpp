// Device detection: signature texts, baud-rate order, the serial scan over
// an injected port list, and the TCP probe against a loopback responder.

#include "LoopbackServer.h"

#include "comms/ConnectionProvider.h"
#include "comms/DeviceDetectionService.h"
#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"

#include <QTest>
#include <QThread>

#include <map>

using namespace vl::comms;

namespace {

// A serial port stand-in: answers a raw "Q" with the reply only at the baud
// rate its ECU listens on.
class FakePortConnection : public EcuConnection
{
public:
    FakePortConnection(QString port, int rate, int answerRate, QByteArray reply, QStringList *log)
        : m_port(std::move(port)), m_rate(rate), m_answerRate(answerRate), m_reply(std::move(reply)), m_log(log)
    {
    }
    QString connectionId() const override { return m_port; }
    QString displayName() const override { return m_port; }
    ConnectionStatus status() const override { return m_status; }
    bool open() override
    {
        m_log->append(QStringLiteral("open %1 %2").arg(m_port).arg(m_rate));
        m_status = ConnectionStatus::Connected;
        return true;
    }
    void close() override { m_status = ConnectionStatus::Disconnected; }
    qint64 write(const QByteArray &data) override
    {
        if (data == "Q" && m_rate == m_answerRate)
            m_pending = m_reply;
        return data.size();
    }
    QByteArray read(qint64 maxLength) override
    {
        if (m_pending.isEmpty()) {
            QThread::msleep(10);
            return {};
        }
        const QByteArray out = m_pending.left(maxLength);
        m_pending.remove(0, out.size());
        return out;
    }

private:
    QString m_port;
    int m_rate = 0;
    int m_answerRate = 0;
    QByteArray m_reply;
    QByteArray m_pending;
    QStringList *m_log = nullptr;
    ConnectionStatus m_status = ConnectionStatus::Disconnected;
};

class FakeProvider : public ConnectionProvider
{
public:
    struct Port {
        int answerRate = 0;
        QByteArray reply;
    };
    QString displayName() const override { return QStringLiteral("Fake"); }
    QStringList availablePorts() const override { return names; }
    std::unique_ptr<EcuConnection> createConnection(const QString &portName, int baudRate,
                                                    EcuCommsMonitor *) const override
    {
        const Port port = ports.count(portName) ? ports.at(portName) : Port{};
        return std::make_unique<FakePortConnection>(portName, baudRate, port.answerRate, port.reply, &log);
    }

    QStringList names;
    std::map<QString, Port> ports;
    mutable QStringList log;
};

// Interfaces from lines "<up|down|loopback> <address>...".
QList<LocalInterface> interfacesFrom(const QStringList &lines)
{
    QList<LocalInterface> interfaces;
    for (const QString &line : lines) {
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        LocalInterface interface;
        const QString state = words.takeFirst();
        interface.up = state != u"down";
        interface.loopback = state == u"loopback";
        for (const QString &word : std::as_const(words))
            interface.addresses << QHostAddress(word);
        interfaces << interface;
    }
    return interfaces;
}

QByteArray framedReply(const QByteArray &data)
{
    return EcuCommandService::frameCommand(QByteArray(1, '\0') + data);
}

} // namespace

class DeviceDetectionTest : public QObject
{
    Q_OBJECT

private slots:
    void signatureText_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plausible");
        QTest::newRow("raw with NUL") << QByteArray("speeduino 202504\0", 17) << "speeduino 202504" << true;
        QTest::newRow("framed") << framedReply("rusEFI master") << "rusEFI master" << true;
        QTest::newRow("blank") << QByteArray("  \0\n\0 ", 6) << "" << false;
        QTest::newRow("two letters") << QByteArray("ab") << "ab" << false;
        QTest::newRow("high bytes") << QByteArray("sig\xff") << "sig?" << true;
        QTest::newRow("tab inside") << QByteArray("ab\tcd") << "ab\tcd" << false;
        QTest::newRow("framed binary falls back to whole")
            << EcuCommandService::frameCommand(QByteArray("\x00\x01\x02", 3)) << QString() << false;
    }

    void signatureText()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QFETCH(bool, plausible);
        const QString result = DeviceDetectionService::signatureText(reply);
        if (!text.isNull())
            QCOMPARE(result, text);
        QCOMPARE(DeviceDetectionService::isPlausibleSignature(result), plausible);
    }

    void baudRateOrder()
    {
        DeviceDetectionService service(nullptr);
        QCOMPARE(service.baudRateOrder(0), (std::vector<int>{115200, 38400, 57600, 9600}));
        QCOMPARE(service.baudRateOrder(9600), (std::vector<int>{9600, 115200, 38400, 57600}));
        QCOMPARE(service.baudRateOrder(250000), (std::vector<int>{250000, 115200, 38400, 57600, 9600}));
    }

    void subnets()
    {
        QCOMPARE(DeviceDetectionService::subnetPrefixes(QStringLiteral("192.168.7.0/24")),
                 QStringList{QStringLiteral("192.168.7")});
        QCOMPARE(DeviceDetectionService::subnetPrefixes(QStringLiteral(" 192.168.7  10.0.0.0")),
                 QStringList{QStringLiteral("192.168.7")});
        QVERIFY(DeviceDetectionService::subnetPrefixes(QStringLiteral("10.1")).isEmpty());
    }

    // Without a subnet text only the local network is scanned: the private
    // and link-local addresses of interfaces that are up and not loopback.
    void subnetsOfInterfaces_data()
    {
        QTest::addColumn<QString>("subnet");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QStringList>("prefixes");
        QTest::newRow("home network") << QString() << QStringList{"up 192.168.1.20"} << QStringList{"192.168.1"};
        QTest::newRow("every private range and link-local")
            << QString() << QStringList{"up 10.2.3.4 172.16.0.9", "up 172.31.255.1 169.254.7.7"}
            << QStringList{"10.2.3", "172.16.0", "172.31.255", "169.254.7"};
        QTest::newRow("public addresses are never scanned")
            << QString() << QStringList{"up 8.8.4.4 172.32.0.1 172.15.9.9", "up 192.169.1.1 100.64.0.1 169.255.0.1"}
            << QStringList{};
        QTest::newRow("public beside private") << QString() << QStringList{"up 203.0.113.5", "up 192.168.5.5"}
                                               << QStringList{"192.168.5"};
        QTest::newRow("down and loopback interfaces")
            << QString() << QStringList{"down 192.168.2.2", "loopback 127.0.0.1 10.9.9.9"} << QStringList{};
        QTest::newRow("IPv6 addresses") << QString() << QStringList{"up fe80::1 fd00::5"} << QStringList{};
        QTest::newRow("a subnet text is taken as given")
            << "203.0.113.0/24" << QStringList{"up 192.168.1.20"} << QStringList{"203.0.113"};
    }

    void subnetsOfInterfaces()
    {
        QFETCH(QString, subnet);
        QFETCH(QStringList, interfaces);
        QFETCH(QStringList, prefixes);
        QCOMPARE(DeviceDetectionService::subnetPrefixes(subnet, interfacesFrom(interfaces)), prefixes);
    }

    void blankHostWithShortSubnetScansNothing()
    {
        DeviceDetectionService service(nullptr);
        QStringList lines;
        service.onProgress = [&](const QString &line) { lines << line; };
        QVERIFY(service.detectTcpDevices(QStringLiteral("  "), QStringLiteral("10.1")).empty());
        QCOMPARE(lines, QStringList{QStringLiteral("No subnets to scan.")});
    }

    void serialScanFindsSlowPort()
    {
        FakeProvider provider;
        provider.names = {QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB0")};
        provider.ports[QStringLiteral("ttyUSB0")] = {38400, QByteArray("MS2Extra comms342\0", 18)};
        DeviceDetectionService service(&provider);
        QStringList lines;
        std::vector<DetectedDevice> reported;
        service.onProgress = [&](const QString &line) { lines << line; };
        service.onDeviceFound = [&](const DetectedDevice &device) { reported.push_back(device); };
        service.baudRates = {115200, 38400};

        const std::vector<DetectedDevice> devices = service.detectSerialDevices();
        QCOMPARE(devices.size(), size_t(1));
        QCOMPARE(devices[0].port, QStringLiteral("ttyUSB0"));
        QCOMPARE(devices[0].baudRate, 38400);
        QCOMPARE(devices[0].signature, QStringLiteral("MS2Extra comms342"));
        QCOMPARE(devices[0].protocol, QStringLiteral("Serial"));
        QCOMPARE(reported.size(), size_t(1));
        QCOMPARE(lines, (QStringList{QStringLiteral("Scanning ttyACM0..."), QStringLiteral("Scanning ttyUSB0..."),
                                     QStringLiteral("FOUND: MS2Extra comms342"),
                                     QStringLiteral("Serial scan complete. Found 1 device(s).")}));
        QCOMPARE(provider.log.filter(QStringLiteral("ttyUSB0")),
                 (QStringList{QStringLiteral("open ttyUSB0 115200"), QStringLiteral("open ttyUSB0 38400")}));
    }

    void serialScanWithoutPorts()
    {
        FakeProvider provider;
        DeviceDetectionService service(&provider);
        QStringList lines;
        service.onProgress = [&](const QString &line) { lines << line; };
        QVERIFY(service.detectSerialDevices().empty());
        QCOMPARE(lines, QStringList{QStringLiteral("No COM ports found.")});
    }

    void findSerialDevicePrefersPort()
    {
        FakeProvider provider;
        provider.names = {QStringLiteral("ttyA"), QStringLiteral("ttyB"), QStringLiteral("ttyC")};
        provider.ports[QStringLiteral("ttyA")] = {9600, QByteArray("other ecu")};
        provider.ports[QStringLiteral("ttyC")] = {9600, QByteArray("wanted ecu\0", 11)};
        DeviceDetectionService service(&provider);
        service.baudRates = {9600};
        const auto device = service.findSerialDevice(QStringLiteral(" wanted ecu "), 9600, QStringLiteral("ttyC"));
        QVERIFY(device.has_value());
        QCOMPARE(device->port, QStringLiteral("ttyC"));
        QCOMPARE(provider.log.first(), QStringLiteral("open ttyC 9600"));

        provider.log.clear();
        QVERIFY(!service.findSerialDevice(QStringLiteral("missing"), 0, QStringLiteral("ttyZ")).has_value());
        QCOMPARE(provider.log.first(), QStringLiteral("open ttyA 9600"));
        QVERIFY(!service.findSerialDevice(QStringLiteral("   "), 0, QString()).has_value());
    }

    void tcpProbeFindsLoopbackResponder()
    {
        // Answers only the framed "Q", like a bridge in front of a framed ECU.
        const QByteArray framedQ = EcuCommandService::frameCommand("Q");
        LoopbackServer bridge([framedQ](const QByteArray &bytes) {
            return bytes == framedQ ? framedReply("Dralvex DX1 2.4") : QByteArray();
        });
        DeviceDetectionService service(nullptr);
        service.tcpPorts = {int(bridge.port())};
        QStringList lines;
        service.onProgress = [&](const QString &line) { lines << line; };
        const std::vector<DetectedDevice> devices =
            service.detectTcpDevices(QStringLiteral("  127.0.0.1 "), QStringLiteral("192.168.99.0/24"));
        QCOMPARE(devices.size(), size_t(1));
        QCOMPARE(devices[0].port, QStringLiteral("TCP:127.0.0.1:%1").arg(bridge.port()));
        QCOMPARE(devices[0].signature, QStringLiteral("Dralvex DX1 2.4"));
        QCOMPARE(devices[0].host, QStringLiteral("127.0.0.1"));
        QCOMPARE(devices[0].tcpPort, int(bridge.port()));
        QCOMPARE(devices[0].protocol, QStringLiteral("TcpBridge"));
        QCOMPARE(lines.first(), QStringLiteral("Probing   127.0.0.1 ..."));
        QCOMPARE(lines.last(), QStringLiteral("TCP scan complete. Found 1 device(s)."));
    }

    void silentBridgeIsGivenUp()
    {
        LoopbackServer bridge([](const QByteArray &) { return QByteArray(); });
        DeviceDetectionService service(nullptr);
        service.tcpPorts = {int(bridge.port())};
        QStringList lines;
        service.onProgress = [&](const QString &line) { lines << line; };
        QVERIFY(service.detectTcpDevices(QStringLiteral("127.0.0.1"), QString()).empty());
        QCOMPARE(lines.last(), QStringLiteral("TCP scan complete. No ECUs found."));
    }
};

QTEST_GUILESS_MAIN(DeviceDetectionTest)
#include "tst_devicedetection.moc"
