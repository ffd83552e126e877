// Finding bootloaders in sysfs, reading their descriptors and opening a session.

#include "FlashTestSupport.h"
#include "RealDfuSession.h"
#include "fenkflash/DfuDevice.h"

#include <QDir>
#include <map>

using namespace fenkflash;
using namespace fenkflash::detail;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaults are the application-specific class with the DFU subclass. Protocol 2 is DFU mode
// and 1 the run-time interface, which the parser has to leave out.
Bytes interfaceDescriptor(std::uint8_t number, std::uint8_t alt, std::uint8_t protocol, std::uint8_t string,
                          std::uint8_t cls = 0xFE, std::uint8_t subclass = 0x01)
{
    return {9, 4, number, alt, 0, cls, subclass, protocol, string};
}

Bytes functionalDescriptor(std::uint16_t transferSize)
{
    // The transfer size is little-endian in bytes 5 and 6: 2048 becomes 0x00, 0x08.
    return {9, 0x21, 0x0B, 0xFF, 0, std::uint8_t(transferSize), std::uint8_t(transferSize >> 8), 0x1A, 0x01};
}

Bytes configuration(std::initializer_list<Bytes> parts)
{
    Bytes bytes{9, 2, 0, 0, 1, 1, 0, 0x80, 50};
    for (const Bytes &part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    // The total length is filled in last, when all parts are in. The header with one interface and
    // one functional descriptor gives 27 bytes, so 0x1B and 0.
    bytes[2] = std::uint8_t(bytes.size());
    bytes[3] = std::uint8_t(bytes.size() >> 8);
    return bytes;
}

QString describe(const std::vector<DfuAlternate> &alternates)
{
    QStringList parts;
    for (const DfuAlternate &a : alternates)
        parts << QStringLiteral("%1.%2 s%3 t%4").arg(a.interfaceNumber).arg(a.alternateSetting).arg(a.stringIndex).arg(a.transferSize);
    return parts.join(", ");
}

// A bootloader reduced to its descriptors and a status that may fail once.
class DescriptorDevice : public UsbTransport {
public:
    Bytes config;
    std::optional<std::uint16_t> totalLengthOverride;
    std::map<int, std::string> strings;
    bool statusFailsOnce = false;
    int configReads = 0;
    int clearStatus = 0;

    int controlTransfer(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t, std::uint8_t *data,
                        std::uint16_t length, int) override
    {
        Bytes reply;
        // Request 6 is GET_DESCRIPTOR as a standard request but DFU_ABORT as a class request, so
        // the class bit 0x20 has to be tested. The high byte of value is the descriptor type: 2
        // for the configuration, 3 for strings.
        if (!(type & 0x20) && request == 6 && value == 0x0200) {
            ++configReads;
            reply = config;
            if (totalLengthOverride) {
                reply[2] = std::uint8_t(*totalLengthOverride);
                reply[3] = std::uint8_t(*totalLengthOverride >> 8);
            }
        } else if (!(type & 0x20) && request == 6) {
            const int index = value & 0xFF;
            // String 0 is the list of language codes, here the one entry 0x0409.
            if (index == 0)
                reply = {4, 3, 9, 4};
            else {
                const std::string text = strings.count(index) ? strings[index] : std::string();
                // Strings travel as UTF-16LE, two bytes a character behind a two-byte header. An
                // index without a text gives the bare header, an empty string.
                reply = {std::uint8_t(2 + 2 * text.size()), 3};
                for (char c : text)
                    reply.insert(reply.end(), {std::uint8_t(c), 0});
            }
        } else if (request == 3) {
            if (statusFailsOnce) {
                // Reset before the throw, so that the next status request succeeds.
                statusFailsOnce = false;
                throw IoError("USB control transfer failed: Input/output error (errno=5)");
            }
            reply = {0, 0, 0, 0, 2, 0};
        } else if (request == 4) {
            ++clearStatus;
        }
        // Cuts the reply to what was asked for, so a caller that requests just the header gets
        // just the header.
        const std::size_t n = std::min<std::size_t>(reply.size(), length);
        std::copy_n(reply.begin(), n, data);
        return int(n);
    }
    void setAltSetting(std::uint8_t, std::uint8_t) override {}
    void claimInterface(std::uint8_t) override {}
};

// The factory hands out a unique_ptr, but the tests read the device's counters afterwards. Forward
// therefore shares the device, which outlives the session. The destructor empties the factory
// again; openFailurePassesThrough counts on that, as it expects the error of a real open.
struct FactoryGuard {
    explicit FactoryGuard(std::shared_ptr<DescriptorDevice> device)
    {
        setUsbTransportFactory([device](const std::string &) {
            struct Forward : UsbTransport {
                std::shared_ptr<DescriptorDevice> d;
                int controlTransfer(std::uint8_t a, std::uint8_t b, std::uint16_t c, std::uint16_t e, std::uint8_t *f,
                                    std::uint16_t g, int h) override { return d->controlTransfer(a, b, c, e, f, g, h); }
                void setAltSetting(std::uint8_t, std::uint8_t) override {}
                void claimInterface(std::uint8_t) override {}
            };
            auto forward = std::make_unique<Forward>();
            forward->d = device;
            return forward;
        });
    }
    ~FactoryGuard() { setUsbTransportFactory({}); }
};

// Adds the newline that sysfs puts behind a value; the expected strings have none, so discovery
// has to strip it.
void writeAttribute(const QString &dir, const QString &name, const QByteArray &value)
{
    QFile file(dir + '/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(value + '\n');
}

} // namespace

class TestDiscovery : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Comes before the check: the root is shared by all tests, and a failing QCOMPARE returns
        // at once.
        setUsbDevicesRoot("/sys/bus/usb/devices");
        QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList());
    }

    void listsBootloadersFromSysfs()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath("devices/pci0000:00/1-2");
        QDir(root.path()).mkpath("devices/pci0000:00/1-3");
        QDir(root.path()).mkpath("devices/pci0000:00/1-2:1.0");
        QDir(root.path()).mkpath("devices/pci0000:00/2-1");
        QDir(root.path()).mkpath("bus/usb/devices");
        const QString real = root.filePath("devices/pci0000:00/");
        // Two of the four entries count. 1-2:1.0 carries matching ids but is an interface of
        // device 1-2, and 2-1 has another product id.
        for (const QString &name : QStringList{"1-2", "1-3", "1-2:1.0", "2-1"}) {
            writeAttribute(real + name, "idVendor", "0483");
            writeAttribute(real + name, "idProduct", name == "2-1" ? "5740" : "df11");
            // As in sysfs, the bus folder holds links. Each target is relative to the link's own
            // folder, hence three steps up to the root.
            QVERIFY(QFile::link("../../../devices/pci0000:00/" + name, root.filePath("bus/usb/devices/" + name)));
        }
        writeAttribute(real + "1-2", "busnum", "1");
        writeAttribute(real + "1-2", "devnum", "7");
        writeAttribute(real + "1-2", "serial", "3276384E3034");
        writeAttribute(real + "1-2", "product", "STM32  BOOTLOADER");
        writeAttribute(real + "1-3", "busnum", "3");
        writeAttribute(real + "1-3", "devnum", "12");
        setUsbDevicesRoot(root.filePath("bus/usb/devices").toStdString());
        TraceCapture trace;
        std::vector<DfuDevice> devices = listDfuDevices();
        // Directory order is not defined, so the list is sorted before it is indexed.
        std::sort(devices.begin(), devices.end(), [](auto &a, auto &b) { return a.path < b.path; });
        QCOMPARE(devices.size(), std::size_t(2));
        QCOMPARE(devices[0].path, std::string("/dev/bus/usb/001/007"));
        QCOMPARE(devices[0].serial, std::string("3276384E3034"));
        QCOMPARE(devices[0].product, std::string("STM32  BOOTLOADER"));
        // Bus and device numbers are padded to three digits: 3 and 12 become 003/012. This device
        // has no serial or product file, which gives an empty serial and a default product name
        // with one space.
        QCOMPARE(devices[1].path, std::string("/dev/bus/usb/003/012"));
        QCOMPARE(devices[1].serial, std::string());
        QCOMPARE(devices[1].product, std::string("STM32 BOOTLOADER"));
        QCOMPARE(trace.events("DFU_DISCOVERY", "DEVICE_FOUND").size(), 2);
        QCOMPARE(traceField(trace.events("DFU_DISCOVERY", "SCAN_RESULT").front(), "count"), QString("2"));
    }

    void emptyAndUnreadableSysfs()
    {
        QTemporaryDir root;
        TraceCapture trace;
        setUsbDevicesRoot(root.path().toStdString());
        QVERIFY(listDfuDevices().empty());
        QCOMPARE(traceField(trace.events("DFU_DISCOVERY", "SCAN_RESULT").front(), "count"), QString("0"));
        setUsbDevicesRoot(root.filePath("missing").toStdString());
        QVERIFY(listDfuDevices().empty());
        QCOMPARE(trace.events("DFU_DISCOVERY", "SYSFS_OPEN_FAILED").size(), 1);
        // Still the one event from the empty folder: a root that cannot be opened reports the
        // failure and no result.
        QCOMPARE(trace.events("DFU_DISCOVERY", "SCAN_RESULT").size(), 1);
    }

    void alternates_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("alternates");
        const auto row = [](const char *name, const Bytes &bytes, const char *expected) {
            QTest::newRow(name) << QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())) << expected;
        };
        // The one functional descriptor stands behind the last alternate, yet its size applies to
        // all four.
        row("four alternates, one functional descriptor after them",
            configuration({interfaceDescriptor(0, 0, 2, 4), interfaceDescriptor(0, 1, 2, 5), interfaceDescriptor(0, 2, 2, 6),
                           interfaceDescriptor(0, 3, 2, 7), functionalDescriptor(2048)}),
            "0.0 s4 t2048, 0.1 s5 t2048, 0.2 s6 t2048, 0.3 s7 t2048");
        row("transfer size 0 means 1024", configuration({interfaceDescriptor(0, 0, 2, 4), functionalDescriptor(0)}), "0.0 s4 t1024");
        row("no functional descriptor", configuration({interfaceDescriptor(0, 0, 2, 4)}), "0.0 s4 t1024");
        row("run-time interface only", configuration({interfaceDescriptor(0, 0, 1, 4), functionalDescriptor(2048)}), "");
        row("not a DFU interface", configuration({interfaceDescriptor(0, 0, 2, 4, 0x08, 0x06)}), "");
        // Three bytes of the second interface are missing while the header still claims the full
        // length. The whole first alternate is kept and the cut one dropped.
        row("truncated descriptor stops the walk",
            [] { Bytes b = configuration({interfaceDescriptor(0, 0, 2, 4), interfaceDescriptor(1, 0, 2, 5)}); b.resize(b.size() - 3); return b; }(),
            "0.0 s4 t1024");
        // A length byte of 0 would never move the walk forward, so it has to end there.
        row("zero length byte stops the walk", Bytes{9, 2, 20, 0, 1, 1, 0, 0x80, 50, 0, 4, 0, 0, 0, 0xFE, 1, 2, 4}, "");
        row("eight bytes", Bytes{9, 2, 8, 0, 1, 1, 0, 0x80}, "");
    }
    void alternates()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(describe(parseDfuAlternates(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()))),
                 FETCHED(QString, alternates));
    }

    void selection_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("chosen");
        QTest::newRow("internal flash second") << QStringList{"@Option Bytes  /0x1FFFC000/01*016 e", "@Internal Flash  /0x08000000/04*016Kg"} << 1;
        // Without a leading '@' the text is no layout, but the name match ignores case and still
        // prefers it to the first alternate.
        QTest::newRow("unparsable but named in capitals") << QStringList{"@Option Bytes  /0x1FFFC000/01*016 e", "INTERNAL FLASH of sorts"} << 1;
        QTest::newRow("no name mentions flash") << QStringList{"@OTP /0x1FFF7800/01*512 e", "@Other /0x0/1*1Ka"} << 0;
    }
    void selection()
    {
        QFETCH(QStringList, names);
        std::vector<DfuAlternate> alternates;
        std::vector<std::string> texts;
        for (int i = 0; i < names.size(); ++i) {
            alternates.push_back({0, std::uint8_t(i), std::uint8_t(4 + i), 2048, 2});
            texts.push_back(names[i].toStdString());
        }
        // The result points into the vector passed in, so subtracting its start gives the index.
        // Empty input gives null.
        QCOMPARE(int(selectInternalFlashAlternate(alternates, texts) - alternates.data()), FETCHED(int, chosen));
        QVERIFY(!selectInternalFlashAlternate({}, {}));
    }

    void transferPolicy_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("advertised");
        QTest::addColumn<int>("effective");
        const QString f4 = "@Internal Flash /0x08000000/04*016Kg,01*064Kg,07*128Kg";
        // 2048 acts as a minimum for this layout: 1024 is raised, 4096 stays. In both layouts that
        // are raised, four equal sectors at 0x08000000 are followed by one four times as large;
        // the three rows after the F7 one each miss part of that and keep 1024.
        QTest::newRow("F4 advertised 1024") << f4 << 1024 << 2048;
        QTest::newRow("F4 advertised 2048") << f4 << 2048 << 2048;
        QTest::newRow("F4 advertised 4096") << f4 << 4096 << 4096;
        QTest::newRow("F7 pattern") << "@Internal Flash /0x08000000/04*032Kg,01*128Kg,03*256Kg" << 1024 << 2048;
        QTest::newRow("only four sectors") << "@Internal Flash /0x08000000/04*016Kg" << 1024 << 1024;
        QTest::newRow("other start") << "@Internal Flash /0x08004000/04*016Kg,01*064Kg" << 1024 << 1024;
        QTest::newRow("eight 128 KiB sectors") << "@Internal Flash /0x08000000/08*128Kg" << 1024 << 1024;
        QTest::newRow("advertised 0") << "@Option Bytes /0x1FFFC000/01*016Ke" << 0 << 1024;
    }
    void transferPolicy()
    {
        QFETCH(QString, layout);
        QCOMPARE(int(effectiveTransferSize(std::uint16_t(FETCHED(int, advertised)), parseDfuSeLayout(layout.toStdString()))),
                 FETCHED(int, effective));
    }

    void openingErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("configReads");
        // A header needs nine bytes, so 8 is refused after the first read. The other rows take two
        // reads, the header and then the whole configuration.
        QTest::newRow("total length 8") << 0 << "invalid configuration descriptor length" << 1;
        QTest::newRow("run-time interface only") << 1 << "USB device 0483:df11 has no DFU interface" << 2;
        QTest::newRow("no layout string") << 2 << "Internal Flash alternate has no DfuSe layout string" << 2;
        // The name is good enough to be selected, but the layout parser then rejects the text.
        QTest::newRow("capital name that does not parse") << 3 << "DfuSe string does not start with '@': INTERNAL FLASH of sorts" << 2;
        QTest::newRow("first status fails, clear status rescues") << 4 << "" << 2;
    }
    void openingErrors()
    {
        QFETCH(int, kind);
        TraceCapture trace;
        auto device = std::make_shared<DescriptorDevice>();
        // Kind 1 offers protocol 1 and kind 2 string index 0, which means no string.
        device->config = configuration({interfaceDescriptor(0, 0, kind == 1 ? 1 : 2, kind == 2 ? 0 : 4), functionalDescriptor(2048)});
        device->strings[4] = kind == 3 ? "INTERNAL FLASH of sorts" : "@Internal Flash /0x08000000/04*016Kg,01*064Kg,07*128Kg";
        device->strings[3] = "SERIAL3";
        if (kind == 0)
            device->totalLengthOverride = 8;
        device->statusFailsOnce = kind == 4;
        FactoryGuard guard(device);
        DfuDevice found;
        found.path = "/dev/bus/usb/001/007";
        std::unique_ptr<DfuSession> session;
        QCOMPARE(thrownText([&] { session = openDfuSession(found); }), FETCHED(QString, error));
        QCOMPARE(device->configReads, FETCHED(int, configReads));
        // Just this row has a session; in the others the open threw and the pointer is null.
        if (kind == 4) {
            QCOMPARE(device->clearStatus, 1);
            QCOMPARE(trace.events("DFU_STATUS", "INITIAL_GETSTATUS_FAILED_TRY_CLEAR").size(), 1);
            // found carries neither serial nor product, so the serial comes from string 3 and the
            // product from the layout's name.
            QCOMPARE(session->serial(), std::string("SERIAL3"));
            QCOMPARE(session->product(), std::string("Internal Flash"));
        }
    }

    void openFailurePassesThrough()
    {
        DfuDevice found;
        QTemporaryDir dir;
        found.path = dir.filePath("001/007").toStdString();
        // No factory is set here, so the path is really opened. The folder above the file is
        // missing, which gives errno 2, and the text must arrive with no prefix added.
        QCOMPARE(thrownText([&] { openDfuSession(found); }),
                 QString::fromStdString("cannot open " + found.path + ": No such file or directory (errno=2)."));
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
