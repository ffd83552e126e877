// Whole-tune read, write and burn against the simulated ECU, directly and
// through the TCP bridge transport to a test front end over the simulator.

#include "LoopbackServer.h"
#include "TestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/SimEcuConnection.h"
#include "comms/TcpBridgeConnection.h"
#include "comms/TuneCommsService.h"

#include "base/Crc32.h"

#include <QTest>

#include <memory>

using namespace vl::comms;

namespace {

vl::ini::IniFile roundTripDefinition(const QString &endianness)
{
    TestDefinitionShape shape;
    shape.endianness = endianness;
    // No size is a multiple of the 128-byte blocking factor, so every page ends in a partial
    // chunk: 300 splits into 128 + 128 + 44, and 77 fits in one.
    shape.pageSizes = {300, 1000, 77};
    shape.blockingFactor = 128;
    // Carries only the page identifier, without offset or length, so the ECU itself has to know
    // how much to sum.
    shape.crc32CheckCommand = QStringLiteral("d%2i");
    return testDefinition(shape);
}

PageImages imagesWithSeed(const vl::ini::IniFile &definition, int seed)
{
    PageImages pages;
    for (int i = 0; i < definition.NPages; ++i)
        pages.insert(i + 1, pattern(definition.PageSizes[size_t(i)], seed + i));
    return pages;
}

// Reads the tune, writes and burns another one and checks every page's CRC
// answer against the local copy.
void roundTrip(EcuConnection *link, const vl::ini::IniFile &definition, const PageImages &onEcu,
               const PageImages &newTune)
{
    // The check macros return only from this helper. After a failure the calling test continues
    // with its own checks, though it is already marked as failed.
    EcuCommandService commands(link);
    TuneCommsService service(&commands);
    commands.setConnection(link);
    QVERIFY(service.usesCrcProtocol(link));

    // Starting at -1 lets an opening report of 0 pass the strictly rising check.
    qint64 lastDone = -1;
    const PageImages read = service.readPages(link, definition, [&](qint64 done, qint64 total) {
        QVERIFY(done > lastDone);
        // 300 + 1000 + 77 bytes, the sum of the page sizes.
        QCOMPARE(total, qint64(1377));
        lastDone = done;
    });
    QCOMPARE(read, onEcu);
    QCOMPARE(lastDone, qint64(1377));

    const PagesWriteResult written = service.writePages(link, definition, newTune, true);
    QVERIFY2(written.ok(), qPrintable(written.errorMessage));
    for (auto it = newTune.cbegin(); it != newTune.cend(); ++it) {
        QVERIFY(written.pages.value(it.key()).burned);
        // The maps count pages from 1 while the service takes an index from 0.
        const std::optional<quint32> crc = service.readPageCrc(link, definition, it.key() - 1);
        QVERIFY(crc.has_value());
        QCOMPARE(*crc, vl::crc32(it.value()));
    }
    commands.setConnection(link);
    QCOMPARE(service.readPages(link, definition), newTune);
}

} // namespace

class TuneRoundTripTest : public QObject
{
    Q_OBJECT

private slots:
    void direct_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::newRow("little") << "little";
        QTest::newRow("big") << "big";
    }

    void direct()
    {
        QFETCH(QString, endianness);
        const vl::ini::IniFile definition = roundTripDefinition(endianness);
        // The simulator is given the address of the definition, so the definition is declared
        // first and outlives it.
        SimEcuConnection sim(&definition, imagesWithSeed(definition, 10));
        QVERIFY(sim.open());
        const PageImages newTune = imagesWithSeed(definition, 50);
        roundTrip(&sim, definition, imagesWithSeed(definition, 10), newTune);
        // Looks into the simulator directly, so agreement does not rest on the service's own
        // read-back. Three burns mean exactly one per page.
        QCOMPARE(sim.pages, newTune);
        QCOMPARE(sim.burnCount(), 3);
    }

    void burnCrcMismatchIsSeen()
    {
        const vl::ini::IniFile definition = roundTripDefinition(QStringLiteral("little"));
        SimEcuConnection sim(&definition, imagesWithSeed(definition, 10));
        sim.open();
        sim.crcCorruption = 0x10;
        EcuCommandService commands(&sim);
        TuneCommsService service(&commands);
        // The service passes on the ECU's value unchanged, flipped bit included; comparing it with
        // the local copy is the caller's task.
        QCOMPARE(service.readPageCrc(&sim, definition, 0).value_or(0), vl::crc32(sim.pages.value(1)) ^ 0x10U);
    }

    void overTcpBridge()
    {
        const vl::ini::IniFile definition = roundTripDefinition(QStringLiteral("little"));
        auto sim = std::make_unique<SimEcuConnection>(&definition, imagesWithSeed(definition, 10));
        sim->open();
        // The raw pointer stays usable for the bridge callback and the final checks because the
        // owning pointer lives until the end of the test.
        SimEcuConnection *ecu = sim.get();
        const PageImages newTune = imagesWithSeed(definition, 70);
        {
            // The front end hands every received block to the simulator and
            // sends back whatever it answered.
            LoopbackServer bridge([ecu](const QByteArray &bytes) {
                ecu->write(bytes);
                return ecu->read(ecu->bytesAvailable());
            });
            TcpBridgeConnection link(QStringLiteral("127.0.0.1"), bridge.port());
            QVERIFY(link.open());
            roundTrip(&link, definition, imagesWithSeed(definition, 10), newTune);
            // Leaving the block destroys link and server before the simulator is examined, so no
            // callback can touch it during the checks.
            link.close();
        }
        QCOMPARE(ecu->pages, newTune);
        QCOMPARE(ecu->burnCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TuneRoundTripTest)
#include "tst_tuneroundtrip.moc"
