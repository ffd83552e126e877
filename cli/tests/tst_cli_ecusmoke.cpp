// ecu-smoke refuses definitions it cannot run safely before it opens a port.

#include "CliRunner.h"

#include <QTest>

class CliEcuSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesShortLastPageWithoutSending()
    {
        // The port named here does not exist; the refusal comes before any open.
        const CliRun run = runCli({QStringLiteral("ecu-smoke"), QStringLiteral(VL_FIXTURE_DIR "/smoke-short-last-page.ini"),
                                   QStringLiteral("/nonexistent/ttyVL0")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.contains("signature 'velmora smoke 1.0', 2 pages"));
        QVERIFY(run.out.contains("FAIL: the last page of the INI is too short for the 8-byte scratch area"));
        QVERIFY(!run.out.contains("=== Port"));
    }

    void missingDefinitionIsAnError()
    {
        const CliRun run = runCli({QStringLiteral("ecu-smoke"), QStringLiteral("/nonexistent/file.ini"),
                                   QStringLiteral("/nonexistent/ttyVL0")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.startsWith("ERROR: INI: cannot open file"));
    }
};

QTEST_GUILESS_MAIN(CliEcuSmokeTest)
#include "tst_cli_ecusmoke.moc"
