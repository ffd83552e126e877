// J2534: driver architecture checks, loading in process and through the
// bridge program, and the CAN connection against the fake driver, which
// hosts the simulated ECU behind an ISO 15765 loopback.

#include "comms/EcuCommandService.h"
#include "comms/J2534CanConnection.h"
#include "comms/J2534Driver.h"
#include "comms/LiveDataService.h"
#include "comms/TuneCommsService.h"

#include "LiveTestDefinition.h"

#include "base/Crc32.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

using namespace vl::comms;

namespace {

using Responder = std::size_t (*)(void *, const unsigned char *, std::size_t, unsigned char *, std::size_t);

// The fake driver's test hooks.
struct FakeHooks {
    // Its own handle keeps the library loaded while drivers come and go.
    FakeHooks() : library(::dlopen(VL_FAKE_PASSTHRU, RTLD_NOW))
    {
        // The hooks are looked up by name at run time, through the handle this object opened
        // itself.
        const auto resolve = [this](const char *name) { return ::dlsym(library, name); };
        attach = reinterpret_cast<void (*)(void *, Responder)>(resolve("VlFakeAttach"));
        useEcu = reinterpret_cast<void (*)()>(resolve("VlFakeUseEcu"));
        inject = reinterpret_cast<void (*)(const unsigned char *, std::size_t, unsigned long, unsigned long)>(
            resolve("VlFakeInject"));
        failNext = reinterpret_cast<void (*)(long, long)>(resolve("VlFakeFailNext"));
        inspect = reinterpret_cast<std::size_t (*)(unsigned long *, unsigned long *, std::size_t)>(
            resolve("VlFakeInspect"));
    }
    // The fake driver's state is shared across the process, so the simulated ECU is put back
    // before the handle is released; a test that used loopback would otherwise affect the next
    // one. Tests declare the hooks before the connection, so the connection is destroyed first.
    ~FakeHooks()
    {
        useEcu();
        ::dlclose(library);
    }
    // Without a responder no ECU answers, and what a connection writes comes back to it as
    // received data.
    void loopback() { attach(nullptr, nullptr); }
    // The default identifier is the one that a connection with fakeSettings receives on.
    void injectPayload(const QByteArray &payload, quint32 id = 0x720, unsigned long rxStatus = 0)
    {
        inject(reinterpret_cast<const unsigned char *>(payload.constData()), std::size_t(payload.size()), id, rxStatus);
    }
    QList<unsigned long> flags()
    {
        unsigned long values[3] = {};
        unsigned long sizes[64] = {};
        inspect(values, sizes, 64);
        return {values[0], values[1], values[2]};
    }
    QList<unsigned long> writeSizes()
    {
        unsigned long values[3] = {};
        unsigned long sizes[64] = {};
        // inspect is told the capacity of the array, and n is the number of entries it filled.
        const std::size_t n = inspect(values, sizes, 64);
        return QList<unsigned long>(sizes, sizes + n);
    }

    void *library = nullptr;
    void (*attach)(void *, Responder) = nullptr;
    void (*useEcu)() = nullptr;
    void (*inject)(const unsigned char *, std::size_t, unsigned long, unsigned long) = nullptr;
    void (*failNext)(long, long) = nullptr;
    std::size_t (*inspect)(unsigned long *, unsigned long *, std::size_t) = nullptr;
};

// Mode 1 loads the driver into this process and mode 2 goes through the bridge program.
J2534CanSettings fakeSettings(int mode = 1)
{
    J2534CanSettings settings;
    settings.driverPath = QStringLiteral(VL_FAKE_PASSTHRU);
    settings.driverMode = mode;
    settings.bridgePath = QStringLiteral(VL_TEST_BRIDGE);
    return settings;
}

QString readSignature(EcuConnection *connection)
{
    EcuCommandService commands(connection);
    TuneCommsService service(&commands);
    // A failed read becomes an empty string, so comparing with the expected signature also catches
    // a missing reply.
    return service.readSignature(connection).value_or(QString());
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The file is closed when the function returns, so its contents are complete before a caller
    // opens the path.
    return path;
}

QByteArray elfHeader(quint16 machine)
{
    // Only the magic and the machine number at offset 18, low byte first, are filled in. That is
    // enough for the architecture check but not for loading the file.
    QByteArray bytes(64, '\0');
    bytes.replace(0, 4, "\x7f" "ELF");
    bytes[18] = char(machine & 0xFF);
    bytes[19] = char(machine >> 8);
    return bytes;
}

QByteArray peHeader(quint16 machine)
{
    QByteArray bytes(256, '\0');
    bytes.replace(0, 2, "MZ");
    // The word at offset 60 points to the PE signature, here at 0x80. The machine number comes
    // right after the four signature bytes, at 0x84.
    bytes[60] = char(0x80);
    // The explicit length keeps the two zero bytes that a plain literal would lose.
    bytes.replace(0x80, 4, QByteArray("PE\0\0", 4));
    bytes[0x84] = char(machine & 0xFF);
    bytes[0x85] = char(machine >> 8);
    return bytes;
}

} // namespace

class J2534Test : public QObject
{
    Q_OBJECT

private slots:
    void architecture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("architecture");
        QTest::newRow("elf x64") << elfHeader(62) << "x64";
        QTest::newRow("elf x86") << elfHeader(3) << "x86";
        QTest::newRow("elf arm64") << elfHeader(183) << "arm64";
        // A valid ELF file for a machine outside the known ones gives an empty name, the same as a
        // file that is no library.
        QTest::newRow("elf other") << elfHeader(8) << "";
        QTest::newRow("pe x64") << peHeader(0x8664) << "x64";
        QTest::newRow("pe x86") << peHeader(0x014C) << "x86";
        QTest::newRow("text") << QByteArray("just some text, not a library at all.") << "";
    }

    void architecture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, architecture);
        QTemporaryDir dir;
        QCOMPARE(j2534::binaryArchitecture(writeFile(dir, QStringLiteral("driver.so"), bytes)), architecture);
    }

    void loadRefusals()
    {
        QTemporaryDir dir;
        QString error;
        // The file is a bare header, so the loader itself would fail with another text; this
        // message proves that the architecture is checked first.
        const QString x86 = writeFile(dir, QStringLiteral("x86.so"), elfHeader(3));
        QVERIFY(!j2534::loadDriver(x86, 0, QString(), &error));
        QCOMPARE(error, QStringLiteral("The J2534 driver %1 is built for x86, and Velmora here runs as x64. "
                                       "Install the cable maker's x64 driver.").arg(x86));

        const QString text = writeFile(dir, QStringLiteral("text.so"), "not a library");
        QVERIFY(!j2534::loadDriver(text, 0, QString(), &error));
        // The rest of the message comes from the system's loader, so only the start is compared.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot load the J2534 driver %1: ").arg(text)), qPrintable(error));

        // This library loads but lacks an entry point, and the error names the missing function.
        QVERIFY(!j2534::loadDriver(QStringLiteral(VL_FAKE_PASSTHRU_PARTIAL), 1, QString(), &error));
        QCOMPARE(error, QStringLiteral("%1 is not a J2534 driver: no PassThruReadVersion").arg(VL_FAKE_PASSTHRU_PARTIAL));

        // In mode 2 the bridge is required even though this driver could be loaded directly.
        QVERIFY(!j2534::loadDriver(QStringLiteral(VL_FAKE_PASSTHRU), 2, dir.filePath("missing-bridge"), &error));
        QCOMPARE(error, QStringLiteral("The J2534 bridge %1 is missing, so this 32-bit driver cannot be used. "
                                       "Reinstall Velmora.").arg(dir.filePath("missing-bridge")));
    }

    void settingsFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("tx");
        QTest::addColumn<QByteArray>("bitrate");
        QTest::addColumn<int>("txId");
        QTest::addColumn<QString>("display");
        // An empty variable leaves the default in place, so each row changes a single setting.
        QTest::newRow("hex id") << QByteArray("0x7E0") << QByteArray() << 0x7E0
                                << "J2534 CAN (500 kbit/s, tx 7e0, rx 720)";
        QTest::newRow("zero") << QByteArray("0") << QByteArray() << 0x710 << "J2534 CAN (500 kbit/s, tx 710, rx 720)";
        QTest::newRow("text") << QByteArray("abc") << QByteArray() << 0x710 << "J2534 CAN (500 kbit/s, tx 710, rx 720)";
        // The widest CAN identifier has 29 bits, up to 0x1FFFFFFF. This value is one more, so the
        // default stays.
        QTest::newRow("too wide") << QByteArray("0x20000000") << QByteArray() << 0x710
                                  << "J2534 CAN (500 kbit/s, tx 710, rx 720)";
        // Spaces around the number are accepted, and 250000 is shown as 250 kbit/s.
        QTest::newRow("bitrate") << QByteArray() << QByteArray(" 250000 ") << 0x710
                                 << "J2534 CAN (250 kbit/s, tx 710, rx 720)";
        QTest::newRow("bitrate too high") << QByteArray() << QByteArray("2000000") << 0x710
                                          << "J2534 CAN (500 kbit/s, tx 710, rx 720)";
    }

    void settingsFromEnvironment()
    {
        QFETCH(QByteArray, tx);
        QFETCH(QByteArray, bitrate);
        QFETCH(int, txId);
        QFETCH(QString, display);
        qputenv("VELMORA_CAN_TX_ID", tx);
        qputenv("VELMORA_CAN_BITRATE", bitrate);
        const J2534CanSettings settings = J2534CanSettings::fromEnvironment();
        // The variables are removed before the comparisons, because a failing QCOMPARE returns at
        // once and would leave them set for later tests.
        qunsetenv("VELMORA_CAN_TX_ID");
        qunsetenv("VELMORA_CAN_BITRATE");
        QCOMPARE(settings.txId, txId);
        QCOMPARE(J2534CanConnection(settings).displayName(), display);
    }

    // The path passed to resolveDriverPath has no influence on the result: the environment
    // variable wins, and without it a fixed system path is used. A project file therefore cannot
    // choose which library gets loaded.
    void driverPathNeverComesFromTheProject()
    {
        qputenv("J2534_LIBRARY", "/opt/cable/j2534.so");
        QCOMPARE(j2534::resolveDriverPath(QStringLiteral("/home/user/project/evil.so")), QStringLiteral("/opt/cable/j2534.so"));
        qunsetenv("J2534_LIBRARY");
        QCOMPARE(j2534::resolveDriverPath(QStringLiteral("/home/user/project/evil.so")),
                 QStringLiteral("/usr/local/lib/j2534.so"));
        QCOMPARE(J2534CanConnection(J2534CanSettings()).settings().driverPath, QStringLiteral("/usr/local/lib/j2534.so"));
    }

    void inProcessSignatureAndCable()
    {
        FakeHooks hooks;
        J2534CanConnection connection(fakeSettings(1));
        // The identifier is built from the settings, with the CAN identifiers in hex, and is known
        // before open.
        QCOMPARE(connection.connectionId(), QStringLiteral("J2534:500000:710:720"));
        QVERIFY(connection.open());
        QCOMPARE(connection.status(), ConnectionStatus::Connected);
        QCOMPARE(readSignature(&connection), QStringLiteral("Fake CAN ECU 1.0"));
        QCOMPARE(connection.driverVersions(), QStringLiteral("fake-fw 1.0 / fake-drv 2.0 / 04.04"));
        QCOMPARE(connection.batteryVoltage(), 12.6);
        // With identifiers of 11 bits the first two flag words are zero, and the third holds only
        // the J2534 bit for padding frames.
        QCOMPARE(hooks.flags(), (QList<unsigned long>{0, 0, 0x40}));

        connection.close();
        // Without an open cable there is no reading, which -1 stands for.
        QCOMPARE(connection.batteryVoltage(), -1.0);
        QVERIFY(connection.open());
        // Closing ends the session but keeps the driver loaded, so the second open does not load
        // it again.
        QCOMPARE(connection.driverLoads(), 1);
        QCOMPARE(readSignature(&connection), QStringLiteral("Fake CAN ECU 1.0"));
    }

    void identifierWidthSetsFlags_data()
    {
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("rx");
        QTest::addColumn<QList<unsigned long>>("flags");
        // 0x7FF is the largest 11-bit identifier, so 0x800 needs the wide form, marked by the bit
        // 0x100. The first two flag words get it when either identifier is wide; the third follows
        // the transmit identifier alone, hence 0x140 here and 0x40 below.
        QTest::newRow("29-bit tx") << 0x800 << 0x720 << QList<unsigned long>{0x100, 0x100, 0x140};
        QTest::newRow("29-bit rx") << 0x710 << 0x800 << QList<unsigned long>{0x100, 0x100, 0x40};
    }

    void identifierWidthSetsFlags()
    {
        QFETCH(int, tx);
        QFETCH(int, rx);
        QFETCH(QList<unsigned long>, flags);
        FakeHooks hooks;
        hooks.loopback();
        J2534CanSettings settings = fakeSettings(1);
        settings.txId = tx;
        settings.rxId = rx;
        J2534CanConnection connection(settings);
        QVERIFY(connection.open());
        // One byte has to be written before the flags are read, since the third word belongs to a
        // write.
        QCOMPARE(connection.write("x"), 1);
        QCOMPARE(hooks.flags(), flags);
    }

    void longWriteIsSplit()
    {
        FakeHooks hooks;
        hooks.loopback();
        J2534CanConnection connection(fakeSettings(1));
        QVERIFY(connection.open());
        hooks.writeSizes();
        QCOMPARE(connection.write(QByteArray(5000, 'a')), 5000);
        // An ISO 15765 message carries at most 4095 bytes, as its length field has 12 bits: 5000
        // is sent as 4095 + 905.
        QCOMPARE(hooks.writeSizes(), (QList<unsigned long>{4095, 905}));
        // The transmit echo is ignored; the looped-back data is read.
        QByteArray looped = connection.read(10000);
        // A read may return just the first of the two messages although more was asked for, so a
        // second one collects the rest.
        looped += connection.read(10000);
        QCOMPARE(looped, QByteArray(5000, 'a'));
    }

    void streamFramesAreKeptApart()
    {
        FakeHooks hooks;
        hooks.loopback();
        J2534CanConnection connection(fakeSettings(1));
        QVERIFY(connection.open());
        // A stream frame is a command frame whose payload starts with P; takeStreamFrames returns
        // the payload without that letter.
        const QByteArray frame = EcuCommandService::frameCommand(QByteArray("P\x01\x02\x03\x04", 5));
        hooks.injectPayload(frame);
        // Identifier 0x721 is not the one listened to, so these bytes must turn up neither as a
        // stream frame nor as reply data.
        hooks.injectPayload(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9), 0x721);
        QCOMPARE(connection.takeStreamFrames(50), QList<QByteArray>{QByteArray("\x01\x02\x03\x04", 4)});
        // The stream frame was taken out of the reply path, so a command waiting for its reply
        // would not see it.
        QVERIFY(connection.read(100).isEmpty());

        // With part of a reply buffered the same frame is reply data.
        hooks.injectPayload(QByteArray("\x00\x05", 2));
        hooks.injectPayload(frame);
        // Taking one byte of two leaves 05 in the buffer. The connection is then in the middle of
        // a reply, and bytes that look like a stream frame have to be passed on as part of it.
        QCOMPARE(connection.read(1), QByteArray(1, '\0'));
        QVERIFY(connection.takeStreamFrames(20).isEmpty());
        QCOMPARE(connection.read(100), QByteArray("\x05", 1) + frame);

        // The queue holds 64 frames. The 65 frames sent are numbered 0 to 64, so number 0 is
        // dropped as the oldest and the first one returned is number 1.
        for (int i = 0; i < 65; ++i)
            hooks.injectPayload(EcuCommandService::frameCommand(QByteArray("P") + char(i) + "abc"));
        const QList<QByteArray> frames = connection.takeStreamFrames(50);
        QCOMPARE(frames.size(), 64);
        // The literal is split because a is also a hex digit and would become part of the escape.
        QCOMPARE(frames.first(), QByteArray("\x01" "abc", 4));
    }

    // The live-data service sets up a channel stream with the simulated ECU
    // behind the cable and decodes the frames it pushes.
    void liveDataStreamsThroughTheCable()
    {
        FakeHooks hooks;
        J2534CanConnection connection(fakeSettings(1));
        QVERIFY(connection.open());
        vl::ini::IniFile definition;
        definition.OchGetCommand = QStringLiteral("r\\$tsCanId\\x30%2o%2c");
        definition.OchBlockSize = 64;
        addChannel(definition, liveChannel(QStringLiteral("rpm"), QStringLiteral("U16"), 20));
        addChannel(definition, liveChannel(QStringLiteral("tps"), QStringLiteral("U08"), 40));
        EcuCommandService commands(&connection);
        LiveDataService live(&commands);
        live.streamRate = 100;
        live.configure(&definition, nullptr);
        int result = 0;
        // Setting up the stream may take several polls; the limit of 20 makes a stream that does
        // not start fail the test instead of hanging it.
        for (int i = 0; i < 20 && result != LiveDataService::PollNewData; ++i) {
            live.value(QStringLiteral("rpm"));
            live.value(QStringLiteral("tps"));
            result = live.poll(&connection);
        }
        QCOMPARE(result, int(LiveDataService::PollNewData));
        QCOMPARE(live.streamState(), LiveDataService::StreamActive);
        // The simulated block holds i + 1 in byte i.
        QCOMPARE(live.value(QStringLiteral("rpm")), double(21 | (22 << 8)));
        QCOMPARE(live.value(QStringLiteral("tps")), 41.0);
        live.stopFastLink();
        QCOMPARE(live.streamState(), LiveDataService::StreamOff);
        // Once stopped, the ECU no longer pushes frames and none are left in the queue.
        QVERIFY(connection.takeStreamFrames(20).isEmpty());
    }

    void silentBusReadsNothing()
    {
        FakeHooks hooks;
        J2534CanConnection connection(fakeSettings(1));
        QVERIFY(connection.open());
        QVERIFY(connection.read(10).isEmpty());
        // Silence is a normal result and, unlike a failed read, does not change the status.
        QCOMPARE(connection.status(), ConnectionStatus::Connected);
    }

    void failuresOfTheCable()
    {
        FakeHooks hooks;
        J2534CanConnection connection(fakeSettings(1));
        QStringList errors;
        connect(&connection, &EcuConnection::errorOccurred, this, [&](const QString &text) { errors << text; });
        QVERIFY(connection.open());

        // The first argument sets the error of the next write and the second that of the next
        // read; 0 leaves that side working.
        hooks.failNext(0x09, 0);
        QCOMPARE(connection.write("abc"), 0);
        // A write that times out reports zero bytes and an error text but keeps the link up, so
        // the caller can try again.
        QCOMPARE(connection.status(), ConnectionStatus::Connected);
        QCOMPARE(errors.last(), QStringLiteral("CAN write failed: ERR_TIMEOUT (0x09), fake driver detail"));

        hooks.failNext(0, 0x07);
        QVERIFY(connection.read(4).isEmpty());
        // A read that fails in the driver, in contrast, puts the connection into the error state.
        QCOMPARE(connection.status(), ConnectionStatus::Error);
        QCOMPARE(errors.last(), QStringLiteral("CAN read failed: ERR_FAILED (0x07), fake driver detail"));

        J2534CanSettings missing = fakeSettings(1);
        missing.driverPath = QStringLiteral("/nonexistent/j2534.so");
        J2534CanConnection absent(missing);
        QList<ConnectionStatus> states;
        connect(&absent, &EcuConnection::statusChanged, this, [&](ConnectionStatus s) { states << s; });
        QVERIFY(!absent.open());
        // A failed open passes through Disconnected before it ends in Error, so Error is the last
        // state a listener sees.
        QCOMPARE(states, (QList<ConnectionStatus>{ConnectionStatus::Connecting, ConnectionStatus::Disconnected,
                                                  ConnectionStatus::Error}));
    }

    void throughTheBridge()
    {
        // No hooks are used here: the driver runs inside the bridge process, where hooks resolved
        // in this process cannot reach it.
        J2534CanConnection connection(fakeSettings(2));
        QVERIFY(connection.open());
        QCOMPARE(readSignature(&connection), QStringLiteral("Fake CAN ECU 1.0"));
        QCOMPARE(connection.driverVersions(), QStringLiteral("fake-fw 1.0 / fake-drv 2.0 / 04.04"));
        QCOMPARE(connection.batteryVoltage(), 12.6);
    }

    void bridgeFaults_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("exit") << QByteArray("exit") << QStringLiteral("The J2534 bridge %1 did not start").arg(VL_TEST_BRIDGE);
        // A bridge that answers with another version is refused before the driver is used.
        QTest::newRow("version") << QByteArray("version2")
                                 << QStringLiteral("The J2534 bridge %1 is from another Velmora version. Reinstall Velmora.")
                                        .arg(VL_TEST_BRIDGE);
        QTest::newRow("noload") << QByteArray("noload")
                                << QStringLiteral("Cannot load the J2534 driver %1: refused by the test").arg(VL_FAKE_PASSTHRU);
    }

    void bridgeFaults()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, error);
        // The bridge inherits its environment when loadDriver starts it, so the variable is set
        // just before and removed right after; later tests then get a normal bridge.
        qputenv("VL_TEST_BRIDGE_MODE", mode);
        QString message;
        const auto driver = j2534::loadDriver(QStringLiteral(VL_FAKE_PASSTHRU), 2, QStringLiteral(VL_TEST_BRIDGE), &message);
        qunsetenv("VL_TEST_BRIDGE_MODE");
        QVERIFY(!driver);
        QCOMPARE(message, error);
    }

    void bridgeDiesDuringRead()
    {
        qputenv("VL_TEST_BRIDGE_MODE", "die-on-read");
        QString message;
        const auto driver = j2534::loadDriver(QStringLiteral(VL_FAKE_PASSTHRU), 2, QStringLiteral(VL_TEST_BRIDGE), &message);
        qunsetenv("VL_TEST_BRIDGE_MODE");
        // Loading works in this mode, and the bridge only ends when the first read arrives.
        QVERIFY(driver);
        j2534::ulong64 device = 0;
        QCOMPARE(driver->open(&device), 0U);
        j2534::PassThruMsg message1;
        j2534::ulong64 count = 1;
        // 8 is J2534's code for a device that is not connected. The call must return it rather
        // than wait for a process that is gone.
        QCOMPARE(driver->readMsgs(7, &message1, &count, 10), 8U);
        // On entry count is the room for messages and afterwards the number received, so the
        // failure has to set it to 0.
        QCOMPARE(count, 0U);
        // Later calls also fail at once with the same code.
        QCOMPARE(driver->close(device), 8U);
        QCOMPARE(driver->lastError(), QStringLiteral("the J2534 bridge stopped"));
    }

    void stubbornBridgeIsKilled()
    {
        qputenv("VL_TEST_BRIDGE_MODE", "ignore-eof");
        QString message;
        auto driver = j2534::loadDriver(QStringLiteral(VL_FAKE_PASSTHRU), 2, QStringLiteral(VL_TEST_BRIDGE), &message);
        qunsetenv("VL_TEST_BRIDGE_MODE");
        QVERIFY(driver);
        QElapsedTimer timer;
        timer.start();
        // Destroying the driver closes the bridge's input and waits for it to leave. This bridge
        // ignores that, so it is killed after a grace period of about two seconds.
        driver.reset();
        // The lower bound shows that the bridge was given time to finish by itself, the upper one
        // that the wait is limited.
        QVERIFY(timer.elapsed() >= 1900);
        QVERIFY(timer.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(J2534Test)
#include "tst_j2534.moc"
