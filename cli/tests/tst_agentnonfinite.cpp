// Numbers that are no finite number (an F32 the ECU holds NaN or an
// infinity in) against the simulated ECU: read, shown, compared and given
// back, their bytes stay as the ECU holds them.

#include "SimulatedEcu.h"

#include <QFile>
#include <QJsonArray>

#include <cstring>

namespace {

void putSingle(QByteArray &page, int offset, quint32 bits)
{
    for (int i = 0; i < 4; ++i)
        page[offset + i] = char((bits >> (8 * i)) & 0xFF);
}

QString definition()
{
    return agentFixture("agent-f32.ini");
}

// Table cells NaN, +infinity, -infinity and 5; curve points +infinity, a
// NaN with a payload, -infinity and 2; the scalar NaN.
vl::comms::PageImages nonFinitePages()
{
    QByteArray page(64, '\0');
    putSingle(page, 0, 0x7fc00000);
    putSingle(page, 4, 0x7f800000);
    putSingle(page, 8, 0xff800000);
    putSingle(page, 12, 0x40a00000);
    page[16] = char(10);
    page[17] = char(20);
    page[18] = char(30);
    page[19] = char(60);
    for (int i = 0; i < 4; ++i)
        page[20 + i] = char(20 + 30 * i);
    putSingle(page, 24, 0x7f800000);
    putSingle(page, 28, 0x7fc12345);
    putSingle(page, 32, 0xff800000);
    putSingle(page, 36, 0x40000000);
    putSingle(page, 40, 0x7fc00000);
    return {{1, page}};
}

QString notesOf(const CliRun &run)
{
    return QString::fromUtf8(QJsonDocument(envelope(run)).toJson(QJsonDocument::Compact));
}

} // namespace

class AgentNonFiniteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SimEcu probe(definition());
        if (probe.port() == 0)
            QSKIP("the simulated ECU front end is not built (no communication library)");
    }

    // Read from the ECU, the tune document holds the texts of NaN and the
    // infinities (never the largest double), the next command holds none
    // of them, get-table and get-curve answer them, sync finds no
    // difference, and set-table / set-curve of exactly those answers and a
    // burn leave every ECU byte as it was.
    void nonFiniteNumbersKeepTheirBytes()
    {
        SimEcu ecu(definition());
        const vl::comms::PageImages pages = nonFinitePages();
        QVERIFY(EcuPages(ecu.port(), definition()).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition());
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const QByteArray document = contents(QFileInfo(project).dir().filePath("Agent.vltune"));
        QVERIFY2(!document.contains("1.797") && !document.contains("e+308") && !document.contains("E+38"),
                 document.constData());
        QVERIFY(document.contains("\"Infinity\"") && document.contains("\"-Infinity\""));

        CliRun run = runCli({"get-table", "-p", project, "--id", "accelTbl"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!notesOf(run).contains("storage"), qPrintable(notesOf(run)));
        const QJsonArray rows = resultData(run).value("values").toArray();
        QCOMPARE(rows, QJsonArray({QJsonArray({"NaN", "Infinity"}), QJsonArray({"-Infinity", 5})}));
        run = runCli({"get-curve", "-p", project, "--id", "trimCurve"});
        const QJsonArray points = resultData(run).value("yValues").toArray();
        QCOMPARE(points, QJsonArray({"Infinity", "NaN", "-Infinity", 2}));

        run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("differences").toInt(), 0);

        run = runCli({"set-table", "-p", project, "--id", "accelTbl", "--values",
                      QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QVERIFY2(!resultData(run).contains("note"), run.out.constData());
        run = runCli({"set-curve", "-p", project, "--id", "trimCurve", "--values",
                      QString::fromUtf8(QJsonDocument(points).toJson(QJsonDocument::Compact))});
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QVERIFY2(!resultData(run).contains("note"), run.out.constData());
        run = runCli({"burn", "-p", project});
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(EcuPages(ecu.port(), definition()).read().value(1).toHex(), pages.value(1).toHex());
        run = runCli({"sync", "-p", project});
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
    }

    // burn --overwrite over an ECU that holds numbers where the project
    // holds NaN and the infinities writes the project's own bits there.
    void anOverwriteWritesTheNonFiniteBits_data()
    {
        QTest::addColumn<QList<int>>("offsets");
        QTest::newRow("the infinities") << QList<int>{4, 8, 24, 32};
        QTest::newRow("NaN") << QList<int>{0, 40};
        QTest::newRow("a NaN with a payload") << QList<int>{28};
    }

    void anOverwriteWritesTheNonFiniteBits()
    {
        QFETCH(QList<int>, offsets);
        SimEcu ecu(definition());
        const vl::comms::PageImages pages = nonFinitePages();
        QVERIFY(EcuPages(ecu.port(), definition()).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition());
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        vl::comms::PageImages numbers = pages;
        for (const int offset : offsets)
            putSingle(numbers[1], offset, 0x3f800000); // 1.0
        QVERIFY(EcuPages(ecu.port(), definition()).write(numbers));
        const CliRun run = runCli({"burn", "-p", project, "--overwrite"});
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(EcuPages(ecu.port(), definition()).read().value(1).toHex(), pages.value(1).toHex());
    }

    // An ECU's NaN against the project's number is a difference, as its
    // bytes are.
    void notANumberAgainstANumberIsADifference()
    {
        SimEcu ecu(definition());
        QVERIFY(EcuPages(ecu.port(), definition()).write(nonFinitePages()));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition());
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "trimF", "--value", "5", "--offline"}).exitCode, 0);
        QCOMPARE(runCli({"set-table-cell", "-p", project, "--id", "accelTbl", "--row", "0", "--col", "0", "--value",
                         "7", "--offline"})
                     .exitCode,
                 0);
        const CliRun run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QStringList named;
        for (const QJsonValue &diff : resultData(run).value("diffs").toArray())
            named << diff.toObject().value("field").toString();
        named.sort();
        QCOMPARE(named, QStringList({"accelTable", "trimF"}));
        QCOMPARE(resultData(run).value("differences").toInt(), 2);
    }

    // A text for no finite number is taken only where the element holds
    // that very value; anywhere else it is refused and nothing is written.
    void nonFiniteOverANumberIsRefused_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("error");
        QTest::newRow("infinity over 5")
            << QStringList{"set-table", "--id", "accelTbl", "--values", R"([["NaN","Infinity"],["-Infinity","Infinity"]])"}
            << "Value at row 1, column 1 (Accel Table, row 2 from the top, column 2 at accelRpm 2000 rpm, accelLoad 60 %) is Infinity, which only an element "
               "that holds it already takes (it holds 5.000000)";
        QTest::newRow("NaN over an infinity")
            << QStringList{"set-curve", "--id", "trimCurve", "--values", R"(["NaN"])"}
            << "Value at index 0 (Trim Curve, point 1 at curveX -20 C) is NaN, which only an element that holds it already takes (it holds "
               "Infinity)";
        QTest::newRow("another text")
            << QStringList{"set-curve", "--id", "trimCurve", "--values", R"(["inf"])"} << "Value at index 0 is not a number";
        QTest::newRow("set-table-cell NaN over 5")
            << QStringList{"set-table-cell", "--id", "accelTbl", "--row", "1", "--col", "1", "--value", "NaN"}
            << "Value at row 1, column 1 (Accel Table, row 2 from the top, column 2 at accelRpm 2000 rpm, accelLoad 60 %) is NaN, which only an element that "
               "holds it already takes (it holds 5.000000)";
        QTest::newRow("set-curve-point -Infinity over Infinity")
            << QStringList{"set-curve-point", "--id", "trimCurve", "--index", "0", "--value", "-Infinity"}
            << "Value at index 0 (Trim Curve, point 1 at curveX -20 C) is -Infinity, which only an element that holds it already takes "
               "(it holds Infinity)";
        QTest::newRow("set-scalar Infinity over NaN")
            << QStringList{"set-scalar", "--name", "trimF", "--value", "Infinity"}
            << "Value at trimF is Infinity, which only an element that holds it already takes (it holds NaN)";
    }

    void nonFiniteOverANumberIsRefused()
    {
        QFETCH(QStringList, edit);
        QFETCH(QString, error);
        SimEcu ecu(definition());
        QVERIFY(EcuPages(ecu.port(), definition()).write(nonFinitePages()));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition());
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const QString tunePath = QFileInfo(project).dir().filePath("Agent.vltune");
        const QByteArray before = contents(tunePath);
        const CliRun run = runCli(edit + QStringList{"-p", project, "--offline"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(envelope(run).value("error").toString(), error);
        QCOMPARE(contents(tunePath), before);
    }

    // The single-value edits take the texts get-field and get-table give
    // for no finite number where the element holds that very value: the
    // answer gives it back, and a burn leaves every ECU byte as it was, a
    // NaN's payload included.
    void aNonFiniteTextGivenBackKeepsItsBytes_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("newValue");
        QTest::newRow("set-scalar NaN") << QStringList{"set-scalar", "--name", "trimF", "--value", "NaN"} << "NaN";
        QTest::newRow("set-field NaN") << QStringList{"set-field", "--name", "trimF", "--value", " NaN "} << "NaN";
        QTest::newRow("set-table-cell NaN")
            << QStringList{"set-table-cell", "--id", "accelTbl", "--row", "0", "--col", "0", "--value", "NaN"} << "NaN";
        QTest::newRow("set-table-cell Infinity")
            << QStringList{"set-table-cell", "--id", "accelTbl", "--row", "0", "--col", "1", "--value", "Infinity"}
            << "Infinity";
        QTest::newRow("set-table-cell -Infinity")
            << QStringList{"set-table-cell", "--id", "accelTbl", "--row", "1", "--col", "0", "--value", "-Infinity"}
            << "-Infinity";
        QTest::newRow("set-curve-point, a NaN with a payload")
            << QStringList{"set-curve-point", "--id", "trimCurve", "--index", "1", "--value", "NaN"} << "NaN";
    }

    void aNonFiniteTextGivenBackKeepsItsBytes()
    {
        QFETCH(QStringList, edit);
        QFETCH(QString, newValue);
        SimEcu ecu(definition());
        const vl::comms::PageImages pages = nonFinitePages();
        QVERIFY(EcuPages(ecu.port(), definition()).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition());
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        CliRun run = runCli(edit + QStringList{"-p", project, "--offline"});
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(resultData(run).value("newValue").toString(), newValue);
        QVERIFY2(!resultData(run).contains("note"), run.out.constData());
        run = runCli({"burn", "-p", project, "--overwrite"});
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(EcuPages(ecu.port(), definition()).read().value(1).toHex(), pages.value(1).toHex());
    }

    // A PC variable whose storage type could not hold the number it holds
    // (a U08 load maximum holding 511, as fuelLoadMax does): setting it to
    // that number changes nothing and tells nothing.
    void aPcVariableGivenBackKeepsItsNumber()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, projectFixture("pc-variable-beyond-storage.ini"));
        CliRun run = runCli({"get-scalar", "-p", project, "--name", "loadMax"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("value").toDouble(), 511.0);
        run = runCli({"set-scalar", "-p", project, "--name", "loadMax", "--value", "511", "--offline"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("newValue").toDouble(), 511.0);
        QVERIFY2(!resultData(run).contains("note"), run.out.constData());
        QCOMPARE(resultData(runCli({"get-scalar", "-p", project, "--name", "loadMax"})).value("value").toDouble(),
                 511.0);
    }
};

QTEST_GUILESS_MAIN(AgentNonFiniteTest)
#include "tst_agentnonfinite.moc"
