// velmora-cli ecu-detect against the simulated ECU behind a test-only TCP
// front end on 127.0.0.1 at a bridge port.

#include "CliRunner.h"
#include "LoopbackServer.h"
#include "TestDefinition.h"

#include "comms/SimEcuConnection.h"

#include <QProcess>
#include <QTest>

#include <memory>

using namespace vl::comms;

// Runs the command line program and pins its exit code, standard output and standard error
// together. Exit code 0 goes with a found device, 1 with a driver that is not there and 2 with an
// unknown mode.
class EcuDetectCliTest : public QObject
{
    Q_OBJECT

private slots:
    void findsSimulatedEcuOverTcp()
    {
        TestDefinitionShape shape;
        shape.signature = QStringLiteral("Velmora Sim 2025");
        const vl::ini::IniFile definition = testDefinition(shape);
        SimEcuConnection sim(&definition, {});
        sim.open();
        SimEcuConnection *ecu = &sim;
        // Passes each request to the simulated ECU and returns whatever reply is ready. It holds a
        // plain pointer, so sim must outlive the server; frontEnd is declared later and is
        // therefore destroyed first.
        const auto serve = [ecu](const QByteArray &bytes) {
            ecu->write(bytes);
            return ecu->read(ecu->bytesAvailable());
        };
        // The detection tries the bridge ports 29001 and then 29002.
        std::unique_ptr<LoopbackServer> frontEnd;
        // The first port that can be bound is kept, and port() returning 0 means that binding
        // failed. If 29001 is taken, 29002 serves the test.
        for (const quint16 port : {quint16(29001), quint16(29002)}) {
            frontEnd = std::make_unique<LoopbackServer>(serve, QByteArray(), port);
            if (frontEnd->port() != 0)
                break;
        }
        // The ports are fixed, so another program holding them says nothing about the detection;
        // the test is skipped rather than failed.
        if (frontEnd->port() == 0)
            QSKIP("both bridge ports of 127.0.0.1 are taken");

        const CliRun run = runCli({QStringLiteral("ecu-detect"), QStringLiteral("tcp"), QStringLiteral("127.0.0.1")});
        QCOMPARE(run.exitCode, 0);
        // The expected port is the one actually bound, so the text fits either candidate.
        QCOMPARE(run.out, QStringLiteral("TcpBridge TCP:127.0.0.1:%1 -> \"Velmora Sim 2025\"\n1 device(s) found\n")
                              .arg(frontEnd->port())
                              .toUtf8());
        // Only the start, the find and the end of the log are pinned, because the probing lines
        // between them depend on which port answered.
        QVERIFY(run.err.startsWith("[detect] Probing 127.0.0.1...\n"));
        QVERIFY(run.err.contains("[detect] FOUND: Velmora Sim 2025 at 127.0.0.1:"));
        QVERIFY(run.err.endsWith("[detect] TCP scan complete. Found 1 device(s).\n"));
    }

    void findsEcuBehindJ2534Cable()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("J2534_LIBRARY"), QStringLiteral(VL_FAKE_PASSTHRU));
        // A rate other than the default of 500000 shows up in the output below only if the
        // variable reached the program.
        environment.insert(QStringLiteral("VELMORA_CAN_BITRATE"), QStringLiteral("250000"));
        const CliRun run = runCli({QStringLiteral("ecu-detect"), QStringLiteral("j2534")}, environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("J2534 J2534:250000:710:720 -> \"Fake CAN ECU 1.0\"\n1 device(s) found\n"));
        // The cable details go to standard error, so standard output carries just the result
        // lines.
        QCOMPARE(run.err, QByteArray("[j2534] cable fake-fw 1.0 / fake-drv 2.0 / 04.04, 12.6 V, "
                                     "J2534 CAN (250 kbit/s, tx 710, rx 720)\n"));
    }

    void missingJ2534DriverExitsWithOne()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variable names a file that does not exist, and the message must repeat that path and
        // say which variable to set.
        environment.insert(QStringLiteral("J2534_LIBRARY"), QStringLiteral("/nonexistent/driver.so"));
        const CliRun run = runCli({QStringLiteral("ecu-detect"), QStringLiteral("j2534")}, environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err, QByteArray("[j2534] J2534 driver not found at /nonexistent/driver.so. "
                                     "Set $J2534_LIBRARY to the driver file.\n"));
    }

    void unknownModeExitsWithTwo()
    {
        const CliRun run = runCli({QStringLiteral("ecu-detect"), QStringLiteral("bogus")});
        // A wrong mode is a usage error and has its own code, so scripts can tell it from a failed
        // detection.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err, QByteArray("ecu-detect: unknown mode 'bogus' (use serial, tcp or j2534)\n"));
    }
};

QTEST_GUILESS_MAIN(EcuDetectCliTest)
#include "tst_ecudetectcli.moc"
