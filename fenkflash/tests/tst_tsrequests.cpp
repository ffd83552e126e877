// The TS requests over a scripted link, and the serial port list over sysfs fixtures.

#include "FlashTestSupport.h"
#include "SysfsRoots.h"
#include "fenkflash/TsRequests.h"

#include <QDir>
#include <deque>

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;
using flashtest::ScriptedLink;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes text(const char *s, std::size_t n)
{
    return Bytes(s, s + n);
}

// The newline imitates sysfs, whose attribute files usually end with one, so the port list has to
// strip it. A failed QVERIFY leaves only this helper, and the calling test runs on.
void writeAttribute(const QString &dir, const QString &name, const QByteArray &value)
{
    QFile file(dir + '/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(value + '\n');
}

} // namespace

// No device is needed: answer() scripts a reply for the ScriptedLink, body(n) gives the body of
// the nth request, and a request without a scripted reply ends in a timeout. The port tests point
// the process-wide tty class root at a folder of their own, so cleanup sets it back after each
// test, before a failing check can return.
class TestTsRequests : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        detail::setTtyClassRoot("/sys/class/tty");
        QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList());
    }

    void textQueries_data()
    {
        QTest::addColumn<bool>("version");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        // The explicit length is needed: without it QByteArray would stop at the inner zero byte,
        // and the row would no longer show that the query cuts the text.
        QTest::newRow("signature cut at the zero byte") << false << 0 << QByteArray("abc\0xy", 6) << "abc";
        QTest::newRow("signature keeps trailing blanks") << false << 0 << QByteArray("sig \r\n") << "sig \r\n";
        QTest::newRow("version loses trailing blanks") << true << 0 << QByteArray("1.2 \r\n") << "1.2";
        QTest::newRow("version of blanks only") << true << 0 << QByteArray("  \n") << "";
        QTest::newRow("status 4 accepted") << false << 4 << QByteArray("abc") << "abc";
        QTest::newRow("status 0x83 rejected") << true << 0x83 << QByteArray("abc") << "";
    }
    void textQueries()
    {
        QFETCH(bool, version);
        QFETCH(QByteArray, data);
        TraceCapture trace;
        ScriptedLink link;
        link.answer(std::uint8_t(FETCHED(int, status)), Bytes(data.begin(), data.end()));
        const std::string result = version ? queryVersion(link) : querySignature(link);
        QCOMPARE(QString::fromLatin1(result.data(), qsizetype(result.size())), FETCHED(QString, text));
        QCOMPARE(link.body(0), Bytes{std::uint8_t(version ? 'V' : 'S')});
        // payload_bytes counts what arrived, before any cutting: the first row gives 6 although
        // its text has 3 characters.
        const QStringList responses = trace.events("TS_PROTOCOL", "RESPONSE");
        if (!responses.isEmpty())
            QCOMPARE(traceField(responses.front(), "payload_bytes"), QString::number(data.size()));
    }

    void timeouts()
    {
        TraceCapture trace;
        ScriptedLink link;
        // The two queries treat silence differently: queryVersion records the failure and returns
        // an empty text, while querySignature lets the exception through to its caller.
        QCOMPARE(queryVersion(link), std::string());
        QCOMPARE(trace.events("TS_PROTOCOL", "REQUEST_FAILED").size(), 1);
        QCOMPARE(thrownText([&] { querySignature(link); }), QString("timed out waiting for a TS response"));
    }

    void identity_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("result"); // "serial name", or the error text
        // The payload is a format byte, the serial number in four bytes with the lowest first, and
        // a name closed by a zero. Here 78 56 34 12 is 0x12345678, or 305419896, and seven bytes
        // are the least that can hold a name.
        QTest::newRow("seven bytes") << 0 << QByteArray("\x01\x78\x56\x34\x12Z\0", 7) << "305419896 Z";
        // Other requests accept status 4 as a success, but here it means that the command is
        // unsupported, even with a well-formed payload.
        QTest::newRow("status 4") << 4 << QByteArray("\x01\x78\x56\x34\x12Z\0", 7) << "identity command unsupported";
        QTest::newRow("zero inside the name") << 0 << QByteArray("\x01\x01\0\0\0A\0B\0", 9) << "invalid identity response";
        QTest::newRow("no final zero") << 0 << QByteArray("\x01\x01\0\0\0ABC", 8) << "invalid identity response";
        // Seven bytes are long enough, but the name begins with its closing zero, so there is no
        // name at all.
        QTest::newRow("empty name") << 0 << QByteArray("\x01\x01\0\0\0\0\0", 7) << "invalid identity response";
        QTest::newRow("byte 0x7F in the name") << 0 << QByteArray("\x01\x01\0\0\0A\x7F\0", 8) << "invalid identity response";
        QTest::newRow("format 2") << 0 << QByteArray("\x02\x01\0\0\0AB\0", 8) << "invalid identity response";
    }
    void identity()
    {
        QFETCH(QByteArray, payload);
        ScriptedLink link;
        link.answer(std::uint8_t(FETCHED(int, status)), Bytes(payload.begin(), payload.end()));
        // The preset text would show up in the result if queryIdentity failed without setting its
        // error.
        std::string error = "stale";
        const auto identity = queryIdentity(link, &error);
        const QString result = identity ? QStringLiteral("%1 %2").arg(identity->serialNumber).arg(QString::fromStdString(identity->hardwareName))
                                        : QString::fromStdString(error);
        QCOMPARE(result, FETCHED(QString, result));
    }

    void memoryRead_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("returned");
        QTest::addColumn<QString>("error");
        // Surplus bytes are cut off: six arrive, and the caller gets the four it asked for. Too
        // few bytes are an error instead.
        QTest::newRow("more than asked") << 0 << 6 << "";
        QTest::newRow("status 4") << 4 << 4 << "";
        QTest::newRow("fewer than asked") << 0 << 3 << "TS read at 772 returned 3 bytes, wanted 4";
        QTest::newRow("refused") << 0x83 << 4 << "TS read at 772 failed (code 131)";
    }
    void memoryRead()
    {
        ScriptedLink link;
        link.answer(std::uint8_t(FETCHED(int, status)), Bytes(std::size_t(FETCHED(int, returned)), 0xAB));
        Bytes data;
        QCOMPARE(thrownText([&] { data = readEcuMemory(link, 772, 4); }), FETCHED(QString, error));
        // Offset and count are sent low byte first: 772 is 0x0304 and becomes 04 03, and the count
        // 4 becomes 4, 0.
        QCOMPARE(link.body(0), (Bytes{'R', 0, 0, 0x04, 0x03, 4, 0}));
        if (FETCHED(QString, error).isEmpty())
            QCOMPARE(data, Bytes(4, 0xAB));
    }

    void memoryWrite()
    {
        TraceCapture trace;
        ScriptedLink link;
        link.answer(0);
        writeEcuMemory(link, 0x0102, {1, 2, 3, 4});
        QCOMPARE(link.body(0), (Bytes{'C', 0, 0, 0x02, 0x01, 4, 0, 1, 2, 3, 4}));
        link.answer(0x84);
        QCOMPARE(thrownText([&] { writeEcuMemory(link, 8, {1}); }), QString("TS write at 8 failed (code 132)"));
        const int requests = trace.events("TS_PROTOCOL", "REQUEST").size();
        // The count has two bytes, where 65536 would turn into 0. The size is checked before
        // anything is sent or traced, so both the sent frames and the REQUEST records stay as they
        // were.
        QCOMPARE(thrownText([&] { writeEcuMemory(link, 8, Bytes(65536, 0)); }), QString("TS write chunk too large"));
        QCOMPARE(link.sent.size(), std::size_t(2));
        QCOMPARE(trace.events("TS_PROTOCOL", "REQUEST").size(), requests);
    }

    void execute()
    {
        TraceCapture trace;
        ScriptedLink link;
        executeCommand(link, "reboot_dfu", 0);
        QCOMPARE(link.body(0), text("Ereboot_dfu", 11));
        QCOMPARE(link.receives, 0);
        // With a wait time, the link is read once and silence is a normal outcome: the timeout
        // goes into the trace and is not thrown. With 0, as above, the link is not read at all.
        executeCommand(link, "reboot_dfu", 0.4);
        QCOMPARE(link.receives, 1);
        QCOMPARE(traceField(trace.events("TS_PROTOCOL", "EXECUTE_NO_REPLY_EXPECTED").front(), "error"),
                 QString("timed out waiting for a TS response"));
        link.answer(0x83);
        // Even a refusing status does not throw; 0x83 is recorded as decimal 131.
        executeCommand(link, "reboot_dfu", 0.4);
        QCOMPARE(traceField(trace.events("TS_PROTOCOL", "EXECUTE_REPLY").front(), "response_code"), QString("131"));
    }

    void cdcPorts()
    {
        QTemporaryDir root;
        QDir top(root.path());
        // As in sysfs, the device link of the port leads to the interface folder 1-2:1.0, while
        // idVendor, idProduct, serial and product lie one level up in 1-2. listCdcPorts has to
        // follow the link and climb to that parent to find them.
        const QString usbDevice = "devices/pci0000:00/usb1/1-2";
        top.mkpath(usbDevice + "/1-2:1.0/tty/ttyACM0");
        top.mkpath("devices/platform/serial8250/tty/ttyACM1");
        top.mkpath("devices/platform/serial8250/tty/ttyS0");
        // ttyUSB0 has no device link, and ttyS0 has one but no ttyACM name; neither may appear in
        // the result.
        top.mkpath("class/tty/ttyUSB0");
        writeAttribute(root.filePath(usbDevice), "idVendor", "0483");
        writeAttribute(root.filePath(usbDevice), "idProduct", "5740");
        writeAttribute(root.filePath(usbDevice), "serial", "3276384E3034");
        writeAttribute(root.filePath(usbDevice), "product", "Dralvex ECU");
        for (const QString &name : QStringList{"ttyACM0", "ttyACM1", "ttyS0"}) {
            const QString target = name == "ttyACM0" ? usbDevice + "/1-2:1.0" : QString("devices/platform/serial8250");
            top.mkpath("class/tty/" + name);
            QVERIFY(QFile::link(root.filePath(target), root.filePath("class/tty/" + name + "/device")));
        }
        detail::setTtyClassRoot(root.filePath("class/tty").toStdString());
        TraceCapture trace;
        std::vector<CdcPort> ports = listCdcPorts();
        // A directory is read in no fixed order, so the ports are sorted before they are checked
        // by index.
        std::sort(ports.begin(), ports.end(), [](auto &a, auto &b) { return a.device < b.device; });
        QCOMPARE(ports.size(), std::size_t(2));
        QCOMPARE(ports[0].device, std::string("/dev/ttyACM0"));
        QCOMPARE(ports[0].vendorId, 0x0483);
        QCOMPARE(ports[0].productId, 0x5740);
        QCOMPARE(ports[0].serial, std::string("3276384E3034"));
        QCOMPARE(ports[0].description, std::string("Dralvex ECU"));
        QCOMPARE(ports[1].device, std::string("/dev/ttyACM1"));
        // A port without USB attributes is still listed: its ids are -1, its description falls
        // back to the device name, and the trace shows "unknown" in place of the id pair.
        QCOMPARE(ports[1].vendorId, -1);
        QCOMPARE(ports[1].description, std::string("ttyACM1"));
        QStringList vidPids;
        for (const QString &line : trace.events("CDC_DISCOVERY", "PORT_FOUND"))
            vidPids << traceField(line, "vid_pid");
        vidPids.sort();
        QCOMPARE(vidPids, (QStringList{"0483:5740", "unknown"}));
        QCOMPARE(traceField(trace.events("CDC_DISCOVERY", "SCAN_RESULT").front(), "count"), QString("2"));
    }

    void cdcPortsWithoutSysfs()
    {
        TraceCapture trace;
        detail::setTtyClassRoot("/nonexistent/class/tty");
        // A class folder that cannot be opened gives an empty list and one trace record, not an
        // exception.
        QVERIFY(listCdcPorts().empty());
        QCOMPARE(trace.events("CDC_DISCOVERY", "SYSFS_OPEN_FAILED").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTsRequests)
#include "tst_tsrequests.moc"
