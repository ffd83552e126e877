// The agent commands against the simulated ECU, served on 127.0.0.1 by the
// test-only velmora-sim-ecu program.

#include "SimulatedEcu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

#include <functional>

namespace {

// A TCP listener on 127.0.0.1 that takes connections and never answers.
class SilentEcu
{
public:
    SilentEcu() { m_server.listen(QHostAddress::LocalHost, 0); }
    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

QString realDefinition()
{
    return QStringLiteral(VL_SOURCE_DIR "/../shared/data/definitions/speeduino-202504-dev.ini");
}

// A copy of the definition whose output-channel request names no CAN id.
QString withoutCanId(const QString &definition, const QTemporaryDir &dir)
{
    QFile file(definition);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    const QByteArray request = "ochGetCommand    = \"r\\$tsCanId\\x30%2o%2c\"";
    if (!text.contains(request))
        return {};
    text.replace(request, "ochGetCommand    = \"r\\x00\\x30%2o%2c\"");
    QFile copy(dir.filePath("no-can-id.ini"));
    if (!copy.open(QIODevice::WriteOnly))
        return {};
    copy.write(text);
    return copy.fileName();
}

// The project reads temperatures in degrees Celsius.
bool inCelsius(const QString &project)
{
    QFile file(project);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    document["iniSettings"] = QJsonObject{{"flagOverrides", QJsonObject{}},
                                          {"settingGroupSelections", QJsonObject{{"temperatureDisplay", "CELSIUS"}}}};
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QJsonDocument(document).toJson());
    return true;
}

// The first record of a log as dump-mlg writes it: column name to value.
QHash<QString, QString> firstRecord(const QString &csvPath)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const qsizetype at = lines.indexOf(QStringLiteral("[records]"));
    if (at < 0 || at + 2 >= lines.size())
        return {};
    const QStringList names = lines[at + 1].split(u',');
    const QStringList values = lines[at + 2].split(u',');
    QHash<QString, QString> record;
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
        record.insert(names[i], values[i]);
    return record;
}

// The files of a folder whose names start with the prefix.
QStringList filesStartingWith(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList({prefix + "*"}, QDir::Files);
}

QString errorOf(const CliRun &run)
{
    return envelope(run).value("error").toString();
}

// Every byte of both 64-byte pages set, those of no field and the bits of
// no field among them.
vl::comms::PageImages variedPages()
{
    vl::comms::PageImages pages;
    for (int number = 1; number <= 2; ++number) {
        QByteArray page(64, '\0');
        for (int i = 0; i < page.size(); ++i)
            page[i] = char((i * 37 + number * 11 + 5) & 0xFF);
        pages.insert(number, page);
    }
    // A text the tune name can hold; a VE table and trim inside their limits.
    pages[1].replace(40, 8, QByteArray("Mapped\0\0", 8));
    pages[1][4] = char(7);
    for (int i = 8; i < 20; ++i)
        pages[1][i] = char(40 + i);
    return pages;
}

// "page:offset" of every byte in which two sets of pages differ.
QStringList differingBytes(const vl::comms::PageImages &a, const vl::comms::PageImages &b)
{
    QStringList offsets;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const QByteArray other = b.value(it.key());
        for (int i = 0; i < std::max(it->size(), other.size()); ++i) {
            if (i >= it->size() || i >= other.size() || it->at(i) != other.at(i))
                offsets << QStringLiteral("%1:%2").arg(it.key()).arg(i);
        }
    }
    return offsets;
}

// "page:offset" of the byte that holds a field of the definition.
QString byteOf(const vl::ini::IniFile &definition, const QString &name)
{
    for (const auto &[number, page] : definition.Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            if (field.Name == name)
                return QStringLiteral("%1:%2").arg(number).arg(field.Offset);
        }
    }
    return {};
}

// A JSON document file changed by the edit.
bool editJson(const QString &path, const std::function<void(QJsonObject &)> &edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    edit(document);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QJsonDocument(document).toJson());
    return true;
}

// The agent definition with the warm-up bins in Fahrenheit unless CELSIUS
// is chosen.
QString temperatureDefinition(const QTemporaryDir &dir)
{
    QByteArray text = contents(agentFixture("agent-ecu.ini"));
    const QByteArray bins = "   wueBins   = array, U08, 0, [6], \"C\", 1, -40, -40, 215, 0\n";
    if (!text.contains(bins))
        return {};
    text.replace(bins, "#if CELSIUS\n" + bins + "#else\n"
                       "   wueBins   = array, U08, 0, [6], \"F\", 1.8, -22.2222, -40, 419, 0\n#endif\n");
    const QString definition = dir.filePath("temperatures.ini");
    QFile file(definition);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return definition;
}

} // namespace

class AgentEcuTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_project;
    std::unique_ptr<SimEcu> m_ecu;

private slots:
    void initTestCase()
    {
        m_ecu = std::make_unique<SimEcu>();
        if (m_ecu->port() == 0)
            QSKIP("the simulated ECU front end is not built (no communication library)");
        m_project = createAgentProject(m_dir);
        QVERIFY(useBridge(m_project, m_ecu->port()));
    }

    void identity()
    {
        CliRun run = runCli({"connect", "-p", m_project});
        QCOMPARE(run.exitCode, 0);
        QJsonObject data = resultData(run);
        QCOMPARE(data.value("connected").toBool(), true);
        QCOMPARE(data.value("ecuSignature").toString(), QString("agent 1.0"));
        QCOMPARE(data.value("signatureMatch").toBool(), true);
        QCOMPARE(data.value("protocol").toString(), QString("TcpBridge"));
        run = runCli({"get-signature", "-p", m_project});
        QCOMPARE(resultData(run).value("match").toBool(), true);
    }

    // create-project -> edit -> burn -> sync -> read-tune: every step says
    // what happened.
    void editBurnSyncAndReadBack()
    {
        CliRun run = runCli({"set-scalar", "-p", m_project, "--name", "reqFuel", "--value", "8.4"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync: pushed changes for set-scalar(reqFuel)\n"));
        run = runCli({"sync", "-p", m_project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
        QVERIFY(!resultData(run).contains("diffs"));
        QCOMPARE(resultData(run).value("truncated").toBool(), false);

        run = runCli({"set-field", "-p", m_project, "--name", "veTable", "--index", "5", "--value", "90", "--offline"});
        QCOMPARE(run.err, QByteArray());
        run = runCli({"set-scalar", "-p", m_project, "--name", "rpmLimit", "--value", "6100", "--offline"});
        run = runCli({"sync", "-p", m_project});
        QJsonObject data = resultData(run);
        QCOMPARE(data.value("differences").toInt(), 2);
        const QJsonArray diffs = data.value("diffs").toArray();
        QCOMPARE(diffs.at(0).toObject().value("field").toString(), QString("rpmLimit"));
        QCOMPARE(diffs.at(0).toObject().value("localValue").toDouble(), 6100.0);
        QCOMPARE(diffs.at(1).toObject().value("ecuValue").toString(), QString("[array]"));

        run = runCli({"burn", "-p", m_project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("burned").toBool(), true);
        QCOMPARE(resultData(run).value("fields").toInt(), 11);
        run = runCli({"sync", "-p", m_project});
        QCOMPARE(resultData(run).value("differences").toInt(), 0);

        // A second project, all defaults, takes the ECU's pages.
        QTemporaryDir other;
        const QString copy = createAgentProject(other);
        QVERIFY(useBridge(copy, m_ecu->port()));
        run = runCli({"read-tune", "-p", copy});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("signature").toString(), QString("agent 1.0"));
        QCOMPARE(resultData(run).value("saved").toBool(), true);
        run = runCli({"get-scalar", "-p", copy, "--name", "rpmLimit"});
        QCOMPARE(resultData(run).value("value").toDouble(), 6100.0);
        run = runCli({"get-field", "-p", copy, "--name", "veTable"});
        QCOMPARE(resultData(run).value("arrayValues").toArray().at(5).toDouble(), 90.0);
    }

    // A bits field that differs is given with both numbers and the option
    // each names, as read-tune names them; bits of no option give the
    // number alone.
    void syncGivesBothSidesOfBits()
    {
        SimEcu ecu;
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-bits", "-p", project, "--name", "mode", "--value", "3", "--offline"}).exitCode, 0);
        QCOMPARE(runCli({"set-bits", "-p", project, "--name", "flags", "--value", "5", "--offline"}).exitCode, 0);
        const CliRun run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray diffs = resultData(run).value("diffs").toArray();
        QCOMPARE(diffs.size(), 2);
        QJsonObject mode = diffs.at(0).toObject();
        QJsonObject flags = diffs.at(1).toObject();
        if (mode.value("field") != "mode")
            std::swap(mode, flags);
        mode.remove("changedOn");
        flags.remove("changedOn");
        QCOMPARE(mode, QJsonObject({{"field", "mode"},
                                    {"ecuValue", 0},
                                    {"ecuOption", "Off"},
                                    {"localValue", 3},
                                    {"localOption", "Launch"}}));
        QCOMPARE(flags, QJsonObject({{"field", "flags"}, {"ecuValue", 0}, {"localValue", 5}}));
    }

    // A bits value reads as its number, with the option the definition
    // names for it where it names one, wherever a command shows it: a
    // refused burn's sentence and its list, and sync. A number past the
    // options, which only the ECU may hold, reads as its number alone.
    void everyCommandReadsBitsByTheirNumber()
    {
        const QString definition = agentFixture("bits-readings.ini");
        SimEcu ecu(definition);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-bits", "-p", project, "--name", "stage", "--value", "1", "--offline"}).exitCode, 0);
        vl::comms::PageImages pages = EcuPages(ecu.port(), definition).read();
        QVERIFY(pages.contains(1));
        pages[1][0] = char(0x78); // stage 6 (bits 2 to 4), flags 3 (bits 5 to 7), on the ECU alone
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));

        const CliRun refused = runCli({"burn", "-p", project});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(errorOf(refused).contains("the project did not change since the ECU was last read: flags (ECU 3, "
                                           "project 0). 1 field(s) were changed both on the ECU and in the project: "
                                           "stage (ECU 6, project \"Cruise\" (1), both changed from \"Idle\" (0))."),
                 qPrintable(errorOf(refused)));
        QJsonObject listed;
        for (const QJsonValue &entry : envelope(refused).value("data").toObject().value("diffs").toArray())
            listed.insert(entry.toObject().value("field").toString(), entry);
        QCOMPARE(listed.value("stage").toObject(),
                 QJsonObject({{"field", "stage"}, {"ecuValue", 6}, {"localValue", 1}, {"localOption", "Cruise"},
                              {"lastReadValue", 0}, {"lastReadOption", "Idle"}, {"changedOn", "both"}}));
        QCOMPARE(listed.value("flags").toObject(),
                 QJsonObject({{"field", "flags"}, {"ecuValue", 3}, {"localValue", 0}, {"lastReadValue", 0},
                              {"changedOn", "ecu"}}));

        listed = {};
        for (const QJsonValue &entry : resultData(runCli({"sync", "-p", project})).value("diffs").toArray()) {
            QJsonObject object = entry.toObject();
            object.remove("changedOn");
            listed.insert(object.value("field").toString(), object);
        }
        QCOMPARE(listed.value("stage").toObject(),
                 QJsonObject({{"field", "stage"}, {"ecuValue", 6}, {"localValue", 1}, {"localOption", "Cruise"}}));
        QCOMPARE(listed.value("flags").toObject(), QJsonObject({{"field", "flags"}, {"ecuValue", 3}, {"localValue", 0}}));
    }

    // Two projects on one ECU: an edit in a project that does not hold the
    // ECU's tune is saved but never written over the other project's values.
    void editWritesBackOnlyWhenTheEcuHoldsTheProject()
    {
        SimEcu ecu;
        QTemporaryDir dirA;
        QTemporaryDir dirB;
        const QString a = createAgentProject(dirA);
        const QString b = createAgentProject(dirB);
        QVERIFY(useBridge(a, ecu.port()) && useBridge(b, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", a}).exitCode, 0);
        CliRun run = runCli({"set-scalar", "-p", a, "--name", "reqFuel", "--value", "12.3"});
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync: pushed changes for set-scalar(reqFuel)\n"));
        run = runCli({"set-scalar", "-p", a, "--name", "rpmLimit", "--value", "6000"});
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync: pushed changes for set-scalar(rpmLimit)\n"));

        run = runCli({"set-scalar", "-p", b, "--name", "trim", "--value", "4"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync skipped: the ECU's tune differs from the project in 2 fields; "
                                     "the change is saved in the project, and 'burn' lists each difference and "
                                     "each way out.\n"));
        QCOMPARE(resultData(runCli({"get-scalar", "-p", b, "--name", "trim"})).value("value").toDouble(), 4.0);
        run = runCli({"sync", "-p", a});
        QCOMPARE(resultData(run).value("differences").toInt(), 0); // A's values stay on the ECU

        // read-tune keeps B's trim, the user's choice, for a burn to write;
        // with --replace it takes the ECU's and names the choice it gives up.
        run = runCli({"read-tune", "-p", b});
        QCOMPARE(envelope(run).value("notes").toArray(),
                 QJsonArray({"Kept the project's own changes (the project holds no record of what the ECU held "
                             "before): trim 4 (the ECU holds 0); 'burn' writes them, and 'read-tune --replace' takes "
                             "the ECU's values in their place."}));
        run = runCli({"read-tune", "-p", b, "--replace"});
        QCOMPARE(envelope(run).value("notes").toArray(),
                 QJsonArray({"Replaced 1 of the project's own changes by the ECU's values, as asked: trim 4 by the "
                             "ECU's 0."}));
        // In sync after read-tune: the edit is written and burned.
        QCOMPARE(resultData(runCli({"get-scalar", "-p", b, "--name", "trim"})).value("value").toDouble(), 0.0);
        run = runCli({"set-table-cell", "-p", b, "--id", "veTable1", "--row", "1", "--col", "2", "--value", "77"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync: pushed changes for set-table-cell(veTable1[1,2])\n"));
        run = runCli({"sync", "-p", b});
        QCOMPARE(resultData(run).value("differences").toInt(), 0);

        // A differs from the ECU in B's cell alone: an edit of that cell is
        // written; an edit of another cell of that table is not.
        run = runCli({"set-field", "-p", a, "--name", "veTable", "--index", "6", "--value", "50"});
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync: pushed changes for set-field(veTable[6])\n"));
        run = runCli({"set-field", "-p", b, "--name", "veTable", "--index", "5", "--value", "60"});
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync skipped: the ECU's tune differs from the project in 1 fields; "
                                     "the change is saved in the project, and 'burn' lists each difference and "
                                     "each way out.\n"));
        run = runCli({"sync", "-p", a});
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
    }

    // A number set online goes to the ECU also where the project held it
    // already, chosen offline: the set is the user's step, not a difference
    // the project found. Other choices made offline are still not written
    // behind the user's back.
    void aSetOnlineWritesTheNumberTheProjectHeldAlready_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("number");
        QTest::newRow("set-scalar") << QStringList{"set-scalar", "--name", "rpmLimit", "--value", "6100"} << "rpmLimit"
                                    << 0 << 6100.0;
        QTest::newRow("set-scalar, another spelling")
            << QStringList{"set-scalar", "--name", "RPMLIMIT", "--value", "6100"} << "rpmLimit" << 0 << 6100.0;
        QTest::newRow("set-field") << QStringList{"set-field", "--name", "veTable", "--index", "5", "--value", "90"}
                                   << "veTable" << 5 << 90.0;
        QTest::newRow("set-bits") << QStringList{"set-bits", "--name", "mode", "--value", "Launch"} << "mode" << 0
                                  << 3.0;
        QTest::newRow("set-table-cell")
            << QStringList{"set-table-cell", "--id", "veTable1", "--row", "1", "--col", "1", "--value", "90"}
            << "veTable" << 5 << 90.0;
        QTest::newRow("set-curve-point")
            << QStringList{"set-curve-point", "--id", "wueCurve", "--index", "2", "--value", "150"} << "wueRates" << 2
            << 150.0;
    }

    void aSetOnlineWritesTheNumberTheProjectHeldAlready()
    {
        QFETCH(QStringList, edit);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, number);
        SimEcu ecu;
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const QStringList command = QStringList{edit.front(), "-p", project} + edit.mid(1);
        QCOMPARE(runCli(command + QStringList{"--offline"}).exitCode, 0);
        const auto ecuHolds = [&] {
            const QJsonArray diffs = resultData(runCli({"sync", "-p", project})).value("diffs").toArray();
            for (const QJsonValue &diff : diffs) {
                if (diff.toObject().value("field").toString() == field)
                    return false;
            }
            return true;
        };
        QVERIFY(!ecuHolds());

        CliRun run = runCli(command);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.startsWith("[CLI] ECU sync: pushed changes for "), run.err.constData());
        QVERIFY(!envelope(run).contains("notes"));
        QVERIFY(ecuHolds());
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
        QTemporaryDir otherDir;
        const QString other = createAgentProject(otherDir);
        QVERIFY(useBridge(other, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", other}).exitCode, 0);
        const QJsonObject read = resultData(runCli({"get-field", "-p", other, "--name", field}));
        const double held = read.contains("arrayValues") ? read.value("arrayValues").toArray().at(index).toDouble()
                            : read.contains("scalarValue") ? read.value("scalarValue").toDouble()
                                                           : resultData(runCli({"get-scalar", "-p", other, "--name",
                                                                                field}))
                                                                 .value("value")
                                                                 .toDouble();
        QCOMPARE(held, number);

        // A choice of another field made offline goes with the next set, as
        // the burn would write it.
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "trim", "--value", "4", "--offline"}).exitCode, 0);
        run = runCli(command);
        QVERIFY2(run.err.startsWith("[CLI] ECU sync: pushed changes for "), run.err.constData());
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    // An edit written to an ECU whose pages hold bytes of no field changes
    // only the bytes of what it changed; setting a value it holds changes
    // none.
    void editsChangeOnlyTheirOwnBytes_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("a scalar set to its value") << QStringList{"set-scalar", "--name", "reqFuel", "--value", "1.6"}
                                                   << QStringList{};
        QTest::newRow("bits set to their value") << QStringList{"set-bits", "--name", "mode", "--value", "On"}
                                                 << QStringList{};
        QTest::newRow("a table cell set to its value")
            << QStringList{"set-field", "--name", "veTable", "--index", "5", "--value", "53"} << QStringList{};
        QTest::newRow("bits beside bits of no field")
            << QStringList{"set-bits", "--name", "mode", "--value", "Auto"} << QStringList{"1:5"};
        QTest::newRow("one scalar") << QStringList{"set-scalar", "--name", "rpmLimit", "--value", "6100"}
                                    << QStringList{"1:2", "1:3"};
    }

    void editsChangeOnlyTheirOwnBytes()
    {
        QFETCH(QStringList, command);
        QFETCH(QStringList, changed);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        const vl::comms::PageImages pages = variedPages();
        {
            EcuPages direct(ecu.port(), definition);
            QVERIFY(direct.write(pages));
            QCOMPARE(differingBytes(direct.read(), pages), QStringList{});
        }
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(resultData(runCli({"get-scalar", "-p", project, "--name", "reqFuel"})).value("value").toDouble(), 1.6);

        const CliRun run = runCli(QStringList{command.front(), "-p", project} + command.mid(1));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.startsWith("[CLI] ECU sync: pushed changes"), run.err.constData());
        EcuPages direct(ecu.port(), definition);
        QCOMPARE(differingBytes(direct.read(), pages), changed);
    }

    // The ECU holds two VE cells above the table's limit of 200, as after a
    // change of a mode that a limit follows: the table set with the numbers
    // get-table gave leaves every cell as it is held, those two told so, and
    // changes no byte; a cell the set changes past the limit is held to it
    // first and told.
    void aSetOfTheNumbersReadLeavesThemAsHeld()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        pages[1][8] = char(250);
        pages[1][9] = char(230);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QJsonArray read =
            resultData(runCli({"get-table", "-p", project, "--id", "veTable1"})).value("values").toArray();
        QCOMPARE(read.at(0).toArray().at(0).toDouble(), 250.0);

        CliRun run = runCli({"set-table", "-p", project, "--id", "veTable1", "--values",
                             QString::fromUtf8(QJsonDocument(read).toJson(QJsonDocument::Compact))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("note").toString(),
                 QString("VE Table: 2 values lie above its maximum 200; left as held."));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
        run = runCli({"get-field", "-p", project, "--name", "veTable"});
        QCOMPARE(resultData(run).value("arrayValues").toArray().at(0).toDouble(), 250.0);

        QJsonArray first = read.at(0).toArray();
        first[0] = 240;
        read[0] = first;
        run = runCli({"set-table", "-p", project, "--id", "veTable1", "--values",
                      QString::fromUtf8(QJsonDocument(read).toJson(QJsonDocument::Compact))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("note").toString(),
                 QString("VE Table: 240 is above its maximum 200; 200 kept; holds 230, above its maximum 200; left "
                         "as held."));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList({"1:8"}));
        pages[1][8] = char(200);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
    }

    // Values changed on the ECU behind the project: an edit's push is
    // skipped and its answer says so; a burn writes nothing the ECU holds
    // otherwise and refuses in the same words. In step again, a burn
    // writes what the user chose offline and nothing else.
    void aBurnWritesOnlyWhatTheUserChose()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        CliRun run = runCli({"set-scalar", "-p", project, "--name", "rpmLimit", "--value", "6100", "--offline"});
        QVERIFY(!resultData(run).contains("note"));

        pages[1][4] = char(9);  // trim
        pages[1][8] = char(77); // veTable[0]
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        const QString skipped = QStringLiteral(
            "ECU sync skipped: the ECU's tune differs from the project in %1 fields; the change is saved in the "
            "project, and 'burn' lists each difference and each way out.");
        run = runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "10.5"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("saved").toBool(), true);
        // The two fields the burn lists: rpmLimit, chosen, goes with the set.
        QCOMPARE(resultData(run).value("note").toString(), skipped.arg(2));
        run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).startsWith("The ECU's tune differs from the project in 2 field(s) the project did not "
                                         "change since the ECU was last read: trim (ECU 9, project 7), veTable (1 "
                                         "element(s) differ). Nothing was written. Ways out: "),
                 qPrintable(errorOf(run)));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});

        // read-tune takes the ECU's trim and cell and keeps the user's
        // reqFuel and rpmLimit, which the burn then writes with the new cell.
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        run = runCli({"set-field", "-p", project, "--name", "veTable", "--index", "5", "--value", "90", "--offline"});
        QCOMPARE(run.exitCode, 0);
        run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("burned").toBool(), true);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages),
                 QStringList({"1:0", "1:2", "1:3", "1:13"}));
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    // A cell is named in a note as the tuner reads it: by the table's
    // title, its row from the top and its column as the project draws the
    // table (high values on top or not), and the axes it lies at in the
    // project and, where the ECU holds other axes, on the ECU. A number
    // given back where the cell holds another is refused by that name too.
    void notesNameACellAsTheTableIsDrawn_data()
    {
        QTest::addColumn<bool>("highOnTop");
        QTest::addColumn<int>("row");
        QTest::newRow("the first row on top") << false << 1;
        QTest::newRow("high values on top") << true << 3;
    }
    void notesNameACellAsTheTableIsDrawn()
    {
        QFETCH(bool, highOnTop);
        QFETCH(int, row);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        {
            QFile file(project);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            root.insert("tableDisplay", QJsonObject{{"flipXy", false}, {"invertX", false}, {"invertY", highOnTop}});
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(root).toJson());
        }
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        // veTable[1]: storage row 0, column 1, at veRpm 2500 and veLoad 136.
        const QString cell = QStringLiteral("VE Table, row %1 from the top, column 2").arg(row);
        CliRun run = runCli({"set-table-cell", "-p", project, "--id", "veTable1", "--row", "0", "--col", "1",
                             "--value", "NaN", "--offline"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run), QStringLiteral("Value at row 0, column 1 (%1 at veRpm 2500 rpm, veLoad 136 kPa) is NaN, "
                                              "which only an element that holds it already takes (it holds 49.000000)")
                                   .arg(cell));
        QCOMPARE(runCli({"set-table-cell", "-p", project, "--id", "veTable1", "--row", "0", "--col", "1", "--value",
                         "60", "--offline"})
                     .exitCode,
                 0);
        // Another tool changes the cell and the RPM axis it lies at.
        pages[1][9] = char(70);
        pages[1][21] = char(30);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        run = runCli({"read-tune", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(envelope(run).value("notes").toArray(),
                 QJsonArray({QStringLiteral("Kept the project's own changes since the ECU was last read: %1 at veRpm "
                                            "2500 rpm, veLoad 136 kPa in the project and veRpm 3000 rpm, veLoad 136 kPa "
                                            "on the ECU: 60 (the ECU holds 70, both changed from 49); 'burn' writes them, and 'read-tune "
                                            "--replace' takes the ECU's values in their place.")
                                 .arg(cell)}));
    }

    // A write that leaves an element as the ECU holds it chooses nothing:
    // the unchanged cells of a whole-table write and a number given back.
    // Another tool's changes on the ECU are then no one's choice here: the
    // burn names them as changed on the ECU, read-tune takes them and keeps
    // the one cell changed, and the burn after it writes that cell alone.
    void aWriteThatLeavesTheEcusNumbersChoosesNothing()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QJsonArray rows = resultData(runCli({"get-table", "-p", project, "--id", "veTable1"})).value("values").toArray();
        QJsonArray second = rows.at(1).toArray();
        QCOMPARE(second.at(1).toDouble(), 53.0); // veTable[5]: row 1, column 1
        second[1] = 60;
        rows[1] = second;
        QCOMPARE(runCli({"set-table", "-p", project, "--id", "veTable1", "--values",
                         QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)), "--offline"})
                     .exitCode,
                 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "6.7", "--offline"}).exitCode, 0);
        const double read = double(quint8(pages[1][0])) / 10;
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", QString::number(read),
                         "--offline"})
                     .exitCode,
                 0);

        // Another tool changes reqFuel and another cell.
        pages[1][0] = char(quint8(pages[1][0]) + 2);
        pages[1][17] = char(69); // veTable[9]: row 2, column 1
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        // sync names each element that differs with both numbers and who
        // changed it.
        CliRun run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray diffs = resultData(run).value("diffs").toArray();
        QCOMPARE(diffs.size(), 2);
        QCOMPARE(diffs.at(0).toObject().value("field").toString(), QString("reqFuel"));
        QCOMPARE(diffs.at(0).toObject().value("changedOn").toString(), QString("ecu"));
        const QJsonObject table = diffs.at(1).toObject();
        QCOMPARE(table.value("field").toString(), QString("veTable"));
        QCOMPARE(table.value("changedOn").toString(), QString("mixed"));
        QCOMPARE(table.value("differingElements").toInt(), 2);
        QCOMPARE(table.value("elements").toArray(),
                 QJsonArray({QJsonObject{{"element", "veTable[row 1, col 1]"}, {"index", 5}, {"ecuValue", 53},
                                         {"localValue", 60}, {"changedOn", "project"}},
                             QJsonObject{{"element", "veTable[row 2, col 1]"}, {"index", 9}, {"ecuValue", 69},
                                         {"localValue", 57}, {"changedOn", "ecu"}}}));

        run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).startsWith(QStringLiteral("The ECU's tune differs from the project in 2 field(s) the "
                                                        "project did not change since the ECU was last read: reqFuel "
                                                        "(ECU %1, project %2), veTable (1 element(s) differ). Nothing "
                                                        "was written.")
                                             .arg(read + 0.2)
                                             .arg(read)),
                 qPrintable(errorOf(run)));
        QVERIFY2(!errorOf(run).contains("both"), qPrintable(errorOf(run)));

        run = runCli({"read-tune", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(envelope(run).value("notes").toArray(),
                 QJsonArray({"Kept the project's own changes since the ECU was last read: VE Table, row 2 from the "
                             "top, column 2 at veRpm 2500 rpm, veLoad 173 kPa: 60 (the ECU holds 53); 'burn' writes "
                             "them, and 'read-tune --replace' takes the ECU's values in their place."}));
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:13"});
    }

    // A burn refused because the ECU changed since it was read lists what
    // differs, field by field, a field changed on both sides with both
    // numbers, and names each way out; each one it names works: the burn
    // of the project over the ECU, and read-tune, which keeps the user's
    // own changes (and says so) for the next burn to write.
    void aRefusedBurnNamesEachWayOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("burn --overwrite") << "overwrite";
        QTest::newRow("read-tune, then burn") << "read-tune";
        QTest::newRow("read-tune --replace, then burn") << "replace";
    }

    void aRefusedBurnNamesEachWayOut()
    {
        QFETCH(QString, way);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const double rpmLimit = resultData(runCli({"get-scalar", "-p", project, "--name", "rpmLimit"})).value("value").toDouble();
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "10.5", "--offline"}).exitCode, 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "rpmLimit", "--value", "6100", "--offline"}).exitCode, 0);
        pages[1][0] = char(90); // reqFuel 9.0, changed on both sides
        pages[1][4] = char(9);  // trim 9, changed on the ECU alone
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));

        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run),
                 QString("The ECU's tune differs from the project in 1 field(s) the project did not change since the "
                         "ECU was last read: trim (ECU 9, project 7). 1 field(s) were changed both on the ECU and in "
                         "the project: reqFuel (ECU 9, project 10.5, both changed from 1.6). Nothing was written. "
                         "Ways out: 'burn --overwrite' writes the project's fields over the ECU's pages, these values "
                         "included (a byte or bit of no field keeps the ECU's); 'read-tune' takes the ECU's values and "
                         "keeps the project's own changes (each one named), after which 'burn' writes those; 'sync' "
                         "lists every difference."));
        const QJsonObject refused = envelope(run).value("data").toObject();
        QCOMPARE(refused.value("differences").toInt(), 2);
        const QJsonArray diffs = refused.value("diffs").toArray();
        QCOMPARE(diffs.size(), 2);
        QCOMPARE(diffs.at(0).toObject(), QJsonObject({{"field", "reqFuel"}, {"ecuValue", 9.0}, {"localValue", 10.5},
                                                      {"lastReadValue", 1.6}, {"changedOn", "both"}}));
        QCOMPARE(diffs.at(1).toObject().value("field").toString(), QString("trim"));
        QCOMPARE(diffs.at(1).toObject().value("changedOn").toString(), QString("ecu"));
        QCOMPARE(refused.value("waysOut").toArray(), QJsonArray({"burn --overwrite", "read-tune", "sync"}));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});

        if (way == "overwrite") {
            run = runCli({"burn", "-p", project, "--overwrite"});
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(resultData(run).value("burned").toBool(), true);
            // The project's values, bytes of no field kept as read.
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages),
                     QStringList({"1:0", "1:2", "1:3", "1:4"}));
        } else if (way == "replace") {
            // Every value the ECU's, each offline change it replaces named.
            run = runCli({"read-tune", "-p", project, "--replace"});
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(envelope(run).value("notes").toArray(),
                     QJsonArray({QString("Replaced 2 of the project's own changes by the ECU's values, as asked: "
                                         "rpmLimit 6100 by the ECU's %1, reqFuel 10.5 by the ECU's 9.")
                                     .arg(rpmLimit)}));
            QCOMPARE(resultData(runCli({"get-scalar", "-p", project, "--name", "reqFuel"})).value("value").toDouble(),
                     9.0);
            QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
            QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
            return;
        } else {
            run = runCli({"read-tune", "-p", project});
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(envelope(run).value("notes").toArray(),
                     QJsonArray({QString("Kept the project's own changes since the ECU was last read: rpmLimit 6100 "
                                         "(the ECU holds %1), reqFuel 10.5 (the ECU holds 9, both changed from 1.6); "
                                         "'burn' writes them, and 'read-tune --replace' takes the ECU's values in "
                                         "their place.")
                                     .arg(rpmLimit)}));
            QCOMPARE(resultData(runCli({"get-scalar", "-p", project, "--name", "trim"})).value("value").toDouble(), 9.0);
            run = runCli({"burn", "-p", project});
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList({"1:0", "1:2", "1:3"}));
        }
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
        QCOMPARE(resultData(runCli({"get-scalar", "-p", project, "--name", "reqFuel"})).value("value").toDouble(), 10.5);
    }

    // A number of the tune file that its storage cannot hold is held at
    // open, and nobody chose the number held: the burn writes none of it,
    // also after another edit saved the project, and names it with the
    // file's number, the number held and the ECU's; the user's other choice
    // waits with it. Setting the field makes the number set a choice.
    void aValueHeldAtOpenIsNotChosen_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("set the field") << "set";
        QTest::newRow("burn --overwrite") << "overwrite";
        QTest::newRow("another edit saved first") << "another edit";
        QTest::newRow("read-tune") << "read-tune";
    }

    void aValueHeldAtOpenIsNotChosen()
    {
        QFETCH(QString, way);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        const vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "rpmLimit", "--value", "6100", "--offline"}).exitCode, 0);
        const QString tunePath = QFileInfo(project).dir().filePath("Agent.vltune");
        QJsonObject document = QJsonDocument::fromJson(contents(tunePath)).object();
        QJsonObject fields = document.value("fields").toObject();
        QJsonObject reqFuel = fields.value("reqFuel").toObject();
        reqFuel["scalarValue"] = 99;
        fields["reqFuel"] = reqFuel;
        document["fields"] = fields;
        {
            QFile file(tunePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(document).toJson());
        }
        if (way == "another edit")
            QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "trim", "--value", "5", "--offline"}).exitCode, 0);

        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).startsWith("1 field(s) hold numbers their storage held when the project was opened, "
                                         "which nobody chose: reqFuel (the file holds 99, held at 25.5, the ECU "
                                         "holds 1.6). Nothing was written."),
                 qPrintable(errorOf(run)));
        QVERIFY2(errorOf(run).contains("setting a held field (set-scalar, set-table, set-curve) makes the number set "
                                       "the user's choice, which 'burn' then writes"),
                 qPrintable(errorOf(run)));
        const QJsonObject refused = envelope(run).value("data").toObject();
        QCOMPARE(refused.value("diffs").toArray(),
                 QJsonArray({QJsonObject({{"field", "reqFuel"}, {"ecuValue", 1.6}, {"localValue", 25.5},
                                          {"lastReadValue", 1.6}, {"fileValue", 99}, {"heldValue", 25.5},
                                          {"changedOn", "heldAtOpen"}})}));
        QCOMPARE(refused.value("waysOut").toArray(),
                 QJsonArray({"burn --overwrite", "read-tune", "set the held field", "sync"}));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});

        if (way == "set") {
            QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "25.5", "--offline"}).exitCode,
                     0);
            QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages),
                     QStringList({"1:0", "1:2", "1:3"}));
        } else if (way == "overwrite") {
            QCOMPARE(runCli({"burn", "-p", project, "--overwrite"}).exitCode, 0);
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages),
                     QStringList({"1:0", "1:2", "1:3"}));
        } else if (way == "read-tune") {
            run = runCli({"read-tune", "-p", project});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(QJsonDocument(envelope(run).value("notes").toArray()).toJson().contains(
                         "Took the ECU's numbers in place of those held when the project was opened, which nobody "
                         "chose: reqFuel (the file holds 99, held at 25.5, the ECU holds 1.6)."),
                     QJsonDocument(envelope(run)).toJson().constData());
            QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList({"1:2", "1:3"}));
        }
    }

    // A project saved before the record of the ECU was kept, with one offline
    // edit: the burn cannot tell who changed it, so it refuses naming it and
    // the ways out; the burn of the project writes the edit and nothing else,
    // and read-tune names the value it replaces.
    void anOlderProjectIsNotLockedOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("burn --overwrite") << "overwrite";
        QTest::newRow("read-tune") << "read-tune";
    }

    void anOlderProjectIsNotLockedOut()
    {
        QFETCH(QString, way);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        const vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        // The edit made by the earlier version, which kept no record of it.
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "10.5", "--offline"}).exitCode, 0);
        const QString tunePath = QFileInfo(project).dir().filePath("Agent.vltune");
        QJsonObject document = QJsonDocument::fromJson(contents(tunePath)).object();
        for (const char *member : {"ecuPages", "ecuPagesUnder", "storedUnder", "chosen"})
            document.remove(member);
        {
            QFile file(tunePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(document).toJson());
        }

        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run),
                 QString("The project was saved by an earlier version, which kept no record of what the user chose, "
                         "and differs from the ECU's tune in 1 field(s): reqFuel (ECU 1.6, project 10.5). Nothing was "
                         "written. Ways out: 'burn --overwrite' writes the project's fields over the ECU's pages, "
                         "these values included (a byte or bit of no field keeps the ECU's), the earlier version's "
                         "edits with them in one step; 'read-tune' takes the ECU's values in place of the project's "
                         "(each one it replaces named); 'sync' lists every difference."));
        QCOMPARE(envelope(run).value("data").toObject().value("diffs").toArray().at(0).toObject().value("changedOn"),
                 QJsonValue("unknown"));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});

        if (way == "overwrite") {
            QCOMPARE(runCli({"burn", "-p", project, "--overwrite"}).exitCode, 0);
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:0"});
        } else {
            run = runCli({"read-tune", "-p", project});
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(envelope(run).value("notes").toArray(),
                     QJsonArray({"Replaced 1 value(s) of the project that the ECU holds otherwise (the project, "
                                 "saved by an earlier version, held no record of what the user chose): reqFuel 10.5 by "
                                 "the ECU's 1.6."}));
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
        }
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
        // From here the project keeps a record: an offline edit is burned alone.
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "trim", "--value", "3", "--offline"}).exitCode, 0);
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QStringList changed = way == "overwrite" ? QStringList{"1:0", "1:4"} : QStringList{"1:4"};
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), changed);
    }

    // The definition replaced by one of the same signature with a field
    // moved: the record of the ECU, taken under the other layout, is
    // dropped and told, and the burn writes nothing over the ECU.
    void aRecordOfAnotherLayoutIsDropped()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        const vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const QString copy = QFileInfo(project).dir().filePath("mainController.ini");
        QByteArray text = contents(copy);
        const QByteArray at = "rpmLimit  = scalar, U16, 2,";
        QVERIFY(text.contains(at));
        text.replace(at, "rpmLimit  = scalar, U16, 6,");
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        }
        const CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        const QJsonArray notes = envelope(run).value("notes").toArray();
        QVERIFY2(notes.contains("The record in Agent.vltune of what the ECU was last seen to hold was dropped: it was "
                                "taken under another layout of the definition's pages (the definition file changed "
                                "since). Until the ECU is read again, no value counts as changed in the project "
                                "since."),
                 QJsonDocument(notes).toJson().constData());
        QVERIFY2(errorOf(run).contains("rpmLimit (ECU "), qPrintable(errorOf(run)));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
    }

    // What the open makes of a tune file is nobody's choice: a number its
    // storage under the stored options cannot hold, a "storedUnder" that
    // names options the numbers were not stored under, a project switched
    // to other options over a file that does not say. The burn writes none
    // of it and says why; read-tune keeps none of it as the user's and
    // names what it takes; the burn after it changes no byte.
    void whatTheOpenMakesUpIsNeverChosen_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("readNote");
        QTest::newRow("a number held under the stored options")
            << "held" << "reqFuel (the file holds 99, held at 25.5, the ECU holds 1.6)"
            << "Took the ECU's numbers in place of those held when the project was opened, which nobody chose: "
               "reqFuel (the file holds 99, held at 25.5, the ECU holds 1.6).";
        QTest::newRow("a storedUnder the numbers were not stored under")
            << "claimed"
            << "field(s) that nobody chose in this program (its numbers were read under other options when the "
               "project was opened): wueBins (6 element(s) differ)"
            << "Took the ECU's values where the project held others that nobody chose in this program: wueBins (6 "
               "element(s)).";
        QTest::newRow("options switched over a file that does not say")
            << "switched" << QString() << "Took the ECU's values where the project held others that nobody chose "
               "in this program: wueBins (6 element(s)).";
    }

    void whatTheOpenMakesUpIsNeverChosen()
    {
        QFETCH(QString, made);
        QFETCH(QString, refusal);
        QFETCH(QString, readNote);
        QTemporaryDir dir;
        const QString definition = temperatureDefinition(dir);
        QVERIFY(!definition.isEmpty());
        SimEcu ecu(definition);
        vl::comms::PageImages pages = variedPages();
        for (int i = 0; i < 6; ++i)
            pages[2][i] = char(100 + i); // bins the storage holds in either unit
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const QString tunePath = QFileInfo(project).dir().filePath("Agent.vltune");
        const auto celsius = [](QJsonObject &document, const char *member) {
            QJsonObject options = document.value(member).toObject();
            options["settingGroupSelections"] = QJsonObject{{"temperatureDisplay", "CELSIUS"}};
            document[member] = options;
        };
        if (made == "held") {
            QVERIFY(editJson(tunePath, [](QJsonObject &document) {
                QJsonObject fields = document.value("fields").toObject();
                QJsonObject reqFuel = fields.value("reqFuel").toObject();
                reqFuel["scalarValue"] = 99;
                fields["reqFuel"] = reqFuel;
                document["fields"] = fields;
            }));
            QVERIFY(editJson(project, [&](QJsonObject &document) { celsius(document, "iniSettings"); }));
        } else if (made == "claimed") {
            QVERIFY(editJson(tunePath, [&](QJsonObject &document) { celsius(document, "storedUnder"); }));
        } else {
            QVERIFY(editJson(tunePath, [](QJsonObject &document) { document.remove("storedUnder"); }));
            QVERIFY(editJson(project, [&](QJsonObject &document) { celsius(document, "iniSettings"); }));
        }

        CliRun run = runCli({"burn", "-p", project});
        if (!refusal.isEmpty()) {
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(errorOf(run).contains(refusal), qPrintable(errorOf(run)));
            QVERIFY2(errorOf(run).contains("Nothing was written."), qPrintable(errorOf(run)));
            QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
        }
        if (made == "held")
            QVERIFY2(QJsonDocument(envelope(run).value("notes").toArray())
                         .toJson()
                         .contains("Their storage under those options could not hold 1 number(s), which were held "
                                   "and which nobody chose; a burn does not write them: reqFuel 99 held at 25.5."),
                     run.out.constData());
        run = runCli({"read-tune", "-p", project});
        QCOMPARE(run.exitCode, 0);
        const QByteArray notes = QJsonDocument(envelope(run).value("notes").toArray()).toJson();
        QVERIFY2(!notes.contains("Kept the project's own changes"), notes.constData());
        QVERIFY2(notes.contains(readNote.toUtf8()), notes.constData());
        run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
    }

    // A project saved by an earlier version, which kept neither pages nor a
    // record of what was chosen, with one offline edit: the burn names the
    // step that writes it, and that step writes the edit over the ECU's
    // pages and nothing else, bytes and bits of no field kept as the ECU
    // holds them.
    void anEarlierVersionsEditsBurnInOneNamedStep()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        const vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "rpmLimit", "--value", "6100", "--offline"}).exitCode,
                 0);
        const QString tunePath = QFileInfo(project).dir().filePath("Agent.vltune");
        QVERIFY(editJson(tunePath, [](QJsonObject &document) {
            for (const char *member : {"pages", "ecuPages", "ecuPagesUnder", "storedUnder", "chosen", "valueForm"})
                document.remove(member);
        }));
        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).startsWith("The project was saved by an earlier version, which kept no record of what "
                                         "the user chose, and differs from the ECU's tune in 1 field(s): rpmLimit "),
                 qPrintable(errorOf(run)));
        QVERIFY2(errorOf(run).contains("'burn --overwrite' writes the project's fields over the ECU's pages, these "
                                       "values included (a byte or bit of no field keeps the ECU's), the earlier "
                                       "version's edits with them in one step"),
                 qPrintable(errorOf(run)));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
        QCOMPARE(runCli({"burn", "-p", project, "--overwrite"}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList({"1:2", "1:3"}));
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    // A cell changed offline and on the ECU since it was read: read-tune
    // keeps the user's number and names the cell with both numbers and the
    // one both changed from; --replace names it as given up.
    void readTuneKeepsACellChosenOnBothSides_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("read-tune") << false;
        QTest::newRow("read-tune --replace") << true;
    }

    void readTuneKeepsACellChosenOnBothSides()
    {
        QFETCH(bool, replace);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "veTable", "--index", "0", "--value", "50", "--offline"})
                     .exitCode,
                 0);
        pages[1][8] = char(77);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).contains("1 field(s) were changed both on the ECU and in the project: veTable (1 "
                                       "element(s) differ, changed on both sides)."),
                 qPrintable(errorOf(run)));

        run = runCli(replace ? QStringList{"read-tune", "-p", project, "--replace"}
                             : QStringList{"read-tune", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(envelope(run).value("notes").toArray(),
                 QJsonArray({replace ? "Replaced 1 of the project's own changes by the ECU's values, as asked: "
                                       "VE Table, row 1 from the top, column 1 at veRpm 24400 rpm, veLoad 136 kPa: 50 "
                                       "by the ECU's 77."
                                     : "Kept the project's own changes since the ECU was last read: VE Table, row 1 "
                                       "from the top, column 1 at veRpm 24400 rpm, veLoad 136 kPa: 50 (the ECU holds "
                                       "77, both changed from 48); 'burn' writes them, and 'read-tune --replace' takes "
                                       "the ECU's values in their place."}));
        run = runCli({"get-field", "-p", project, "--name", "veTable"});
        QCOMPARE(resultData(run).value("arrayValues").toArray().at(0).toDouble(), replace ? 77.0 : 50.0);
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages),
                 replace ? QStringList{} : QStringList{"1:8"});
    }

    // A table whose cells differ for more than one reason, a cell chosen
    // and changed on the ECU too, another changed on the ECU alone: the
    // refusal counts each by its own side, and the burn after read-tune
    // writes the user's cell and keeps the ECU's.
    void refusalCountsTheCellsOfATableByTheirSide()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "veTable", "--index", "0", "--value", "50", "--offline"})
                     .exitCode,
                 0);
        pages[1][8] = char(77);
        pages[1][13] = char(99); // veTable[row 1, col 1]
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).contains("1 field(s) were changed both on the ECU and in the project: veTable (2 "
                                       "element(s) differ: 1 changed on both sides, 1 changed on the ECU)."),
                 qPrintable(errorOf(run)));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:8"});
    }

    // Two tables over the same bytes (one table in two units) that differ
    // in the same cells are one change of the ECU's: a refused burn counts
    // it once, named by the table declared first, and says which other
    // reads those bytes. A field over only some of them, or tables that
    // differ in other cells, are counted each. The answer's data still
    // lists every field that differs, and nothing is written.
    void aRefusalCountsBytesTwoTablesShareOnce_data()
    {
        QTest::addColumn<QList<int>>("changed"); // offsets the ECU changes on its own
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("one cell under both tables")
            << QList<int>{9} << "in 1 field(s) the project did not change since the ECU was last read: veTable (1 "
                                "element(s) differ; the same bytes as veHalf)."
            << QStringList{"veTable", "veHalf"};
        QTest::newRow("two cells and the trim")
            << QList<int>{4, 8, 10}
            << "in 2 field(s) the project did not change since the ECU was last read: trim (ECU 9, project 5), "
               "veTable (2 element(s) differ; the same bytes as veHalf)."
            << QStringList{"trim", "veTable", "veHalf"};
        QTest::newRow("a cell a shorter field shares too")
            << QList<int>{17} << "in 2 field(s) the project did not change since the ECU was last read: lastRow (1 "
                                 "element(s) differ), veTable (1 element(s) differ; the same bytes as veHalf)."
            << QStringList{"veTable", "veHalf", "lastRow"};
    }

    void aRefusalCountsBytesTwoTablesShareOnce()
    {
        QFETCH(QList<int>, changed);
        QFETCH(QString, told);
        QFETCH(QStringList, listed);
        const QString definition = projectFixture("aliased-tables.ini");
        SimEcu ecu(definition);
        vl::comms::PageImages pages;
        pages.insert(1, QByteArray(64, '\0'));
        pages[1][4] = char(5);
        for (int i = 8; i < 20; ++i)
            pages[1][i] = char(40 + i);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        for (const int offset : changed)
            pages[1][offset] = char(offset == 4 ? 9 : 100 + offset);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        const CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).startsWith("The ECU's tune differs from the project " + told + " Nothing was written."),
                 qPrintable(errorOf(run)));
        QStringList fields;
        for (const QJsonValue &entry : envelope(run).value("data").toObject().value("diffs").toArray())
            fields.append(entry.toObject().value("field").toString());
        fields.sort();
        listed.sort();
        QCOMPARE(fields, listed);
        QCOMPARE(envelope(run).value("data").toObject().value("differences").toInt(), int(listed.size()));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
    }

    // A choice is of bytes: a cell set through either of two tables over
    // the same bytes, or through a row over some of them, is burned
    // whichever field reads those bytes, and nothing else is written. Of
    // two steps on the same bytes the later one's bytes are burned. A
    // read-tune before the burn keeps the choice in every field over its
    // bytes, and after the burn the ECU and the project agree.
    void aChoiceOnAFieldOverSharedBytesIsBurned_data()
    {
        QTest::addColumn<QStringList>("steps");    // "field index value", in order
        QTest::addColumn<bool>("readFirst");       // a read-tune between the steps and the burn
        QTest::addColumn<QList<int>>("burned");    // offset, byte, offset, byte ...
        QTest::addColumn<QStringList>("reads");    // "field index value" the project reads after
        QTest::newRow("the first table") << QStringList{"veTable 5 77"} << false << QList<int>{13, 77}
                                         << QStringList{"veTable 5 77", "veHalf 5 38.5"};
        QTest::newRow("the second table") << QStringList{"veHalf 5 30"} << false << QList<int>{13, 60}
                                          << QStringList{"veTable 5 60", "veHalf 5 30"};
        QTest::newRow("the second table, read first") << QStringList{"veHalf 5 30"} << true << QList<int>{13, 60}
                                                      << QStringList{"veTable 5 60", "veHalf 5 30"};
        QTest::newRow("a row over the table's last cells")
            << QStringList{"lastRow 1 88"} << false << QList<int>{17, 88}
            << QStringList{"lastRow 1 88", "veTable 9 88", "veHalf 9 44"};
        QTest::newRow("a cell of the table under the row, read first")
            << QStringList{"veHalf 9 33"} << true << QList<int>{17, 66}
            << QStringList{"lastRow 1 66", "veTable 9 66", "veHalf 9 33"};
        QTest::newRow("both tables, the later step wins")
            << QStringList{"veTable 5 77", "veHalf 5 30"} << false << QList<int>{13, 60}
            << QStringList{"veTable 5 60", "veHalf 5 30"};
        QTest::newRow("both tables the other way, read first")
            << QStringList{"veHalf 5 30", "veTable 5 77"} << true << QList<int>{13, 77}
            << QStringList{"veTable 5 77", "veHalf 5 38.5"};
        QTest::newRow("two cells through two fields")
            << QStringList{"veHalf 0 21", "lastRow 3 99"} << false << QList<int>{8, 42, 19, 99}
            << QStringList{"veTable 0 42", "veTable 11 99", "veHalf 11 49.5"};
    }

    void aChoiceOnAFieldOverSharedBytesIsBurned()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, readFirst);
        QFETCH(QList<int>, burned);
        QFETCH(QStringList, reads);
        const QString definition = projectFixture("aliased-tables.ini");
        SimEcu ecu(definition);
        vl::comms::PageImages pages;
        pages.insert(1, QByteArray(64, '\0'));
        pages[1][4] = char(5);
        for (int i = 8; i < 20; ++i)
            pages[1][i] = char(40 + i);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        for (const QString &step : steps) {
            const QStringList words = step.split(u' ');
            QCOMPARE(runCli({"set-field", "-p", project, "--name", words[0], "--index", words[1], "--value", words[2],
                             "--offline"})
                         .exitCode,
                     0);
        }
        if (readFirst)
            QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const CliRun run = runCli({"burn", "-p", project});
        QVERIFY2(run.exitCode == 0, qPrintable(errorOf(run)));
        for (qsizetype i = 0; i + 1 < burned.size(); i += 2)
            pages[1][burned[i]] = char(burned[i + 1]);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        for (const QString &read : reads) {
            const QStringList words = read.split(u' ');
            const QJsonObject value = resultData(runCli({"get-field", "-p", project, "--name", words[0]}));
            QCOMPARE(value.value("arrayValues").toArray().at(words[1].toInt()).toDouble(), words[2].toDouble());
        }
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
    }

    // An edit made online through either of two tables over the same bytes
    // is pushed to the ECU when it holds the project's tune; where the ECU
    // changed bytes of its own the push is skipped, and the bytes the two
    // tables read are counted once.
    void anOnlineEditOverSharedBytesCountsBytesOnce_data()
    {
        QTest::addColumn<QList<int>>("changed"); // offsets the ECU changes on its own
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("told");
        QTest::addColumn<QList<int>>("pushed"); // offset, byte the ECU then holds
        const QByteArray skipped = "[CLI] ECU sync skipped: the ECU's tune differs from the project in %1 fields; "
                                   "the change is saved in the project, and 'burn' lists each difference and each "
                                   "way out.\n";
        QTest::newRow("the second table, the ECU as read")
            << QList<int>{} << "veHalf" << "30" << QByteArray("[CLI] ECU sync: pushed changes for set-field(veHalf[5])\n")
            << QList<int>{13, 60};
        QTest::newRow("the row, the ECU as read")
            << QList<int>{} << "lastRow" << "88" << QByteArray("[CLI] ECU sync: pushed changes for set-field(lastRow[1])\n")
            << QList<int>{17, 88};
        QTest::newRow("a cell under both tables changed on the ECU")
            << QList<int>{9} << "veHalf" << "30" << QByteArray(skipped).replace("%1", "1") << QList<int>{};
        QTest::newRow("a cell under the row too")
            << QList<int>{17} << "veTable" << "30" << QByteArray(skipped).replace("%1", "2") << QList<int>{};
        QTest::newRow("the trim and a cell")
            << QList<int>{4, 10} << "veTable" << "30" << QByteArray(skipped).replace("%1", "2") << QList<int>{};
    }

    void anOnlineEditOverSharedBytesCountsBytesOnce()
    {
        QFETCH(QList<int>, changed);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QByteArray, told);
        QFETCH(QList<int>, pushed);
        const QString definition = projectFixture("aliased-tables.ini");
        SimEcu ecu(definition);
        vl::comms::PageImages pages;
        pages.insert(1, QByteArray(64, '\0'));
        pages[1][4] = char(5);
        for (int i = 8; i < 20; ++i)
            pages[1][i] = char(40 + i);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        for (const int offset : changed)
            pages[1][offset] = char(offset == 4 ? 9 : 100 + offset);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        const CliRun run = runCli({"set-field", "-p", project, "--name", field, "--index", field == "lastRow" ? "1" : "5",
                                   "--value", value});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, told);
        for (qsizetype i = 0; i + 1 < pushed.size(); i += 2)
            pages[1][pushed[i]] = char(pushed[i + 1]);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
    }

    // A field whose scale reads a value the user chose keeps its bytes: the
    // burn writes the choice alone, and read-tune, which keeps the choice,
    // reads the field anew from the ECU's bytes.
    void aFieldWhoseScaleReadsAChoiceKeepsItsBytes()
    {
        QTemporaryDir dir;
        QByteArray text = contents(agentFixture("agent-ecu.ini"));
        const QByteArray trim = "   trim      = scalar, S08, 4,";
        QVERIFY(text.contains(trim));
        text.replace(trim, "   ratio     = scalar, U08, 6, \"x\", { reqFuel / 10 }, 0, 0, 255, 3\n" + trim);
        const QString definition = dir.filePath("scaled.ini");
        {
            QFile file(definition);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        SimEcu ecu(definition);
        vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "10.5", "--offline"}).exitCode, 0);
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:0"});

        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "12", "--offline"}).exitCode, 0);
        pages[1][0] = char(105);
        pages[1][4] = char(9);
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:0"});
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    // The temperature option changed in the project file outside the
    // window: the open reads the values from their bytes and says so in the
    // answer; an edit and a burn then change the edit's bytes alone.
    void optionsChangedInTheProjectFileWriteNothingOfTheirOwn()
    {
        QTemporaryDir dir;
        QByteArray text = contents(agentFixture("agent-ecu.ini"));
        const QByteArray bins = "   wueBins   = array, U08, 0, [6], \"C\", 1, -40, -40, 215, 0\n";
        QVERIFY(text.contains(bins));
        text.replace(bins, "#if CELSIUS\n" + bins + "#else\n"
                           "   wueBins   = array, U08, 0, [6], \"F\", 1.8, -22.2222, -40, 419, 0\n#endif\n");
        const QString definition = dir.filePath("temperatures.ini");
        {
            QFile file(definition);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        SimEcu ecu(definition);
        const vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QJsonObject document = QJsonDocument::fromJson(contents(project)).object();
        QJsonObject options = document.value("iniSettings").toObject();
        options["settingGroupSelections"] = QJsonObject{{"temperatureDisplay", "CELSIUS"}};
        document["iniSettings"] = options;
        {
            QFile file(project);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(document).toJson());
        }

        CliRun run = runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "10.5"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(envelope(run).value("notes").toArray(),
                 QJsonArray({"The values in Agent.vltune were stored under other options (Temperature Display as the "
                             "definition sets it, now Celsius); they were read from their bytes under the project's, "
                             "as a change in Project Settings reads them: no byte changed."}));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:0"});
        run = runCli({"get-field", "-p", project, "--name", "wueBins"});
        QCOMPARE(resultData(run).value("arrayValues").toArray().at(0).toDouble(), double(quint8(pages[2][0])) - 40);
        run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!envelope(run).contains("notes"));
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:0"});
    }

    // A project whose tune document predates the pages entry, in step with
    // an ECU whose pages hold bytes of no field: after a sync, an edit
    // pushed and a burn, the project keeps the bytes the ECU holds.
    void olderProjectKeepsTheBytesRead()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        const vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        const QString tunePath = QFileInfo(project).dir().filePath("Agent.vltune");
        QJsonObject document = QJsonDocument::fromJson(contents(tunePath)).object();
        QVERIFY(document.contains("pages"));
        document.remove("pages");
        {
            QFile file(tunePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(document).toJson());
        }

        CliRun run = runCli({"sync", "-p", project});
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
        run = runCli({"set-scalar", "-p", project, "--name", "rpmLimit", "--value", "6100"});
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync: pushed changes for set-scalar(rpmLimit)\n"));
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);

        const vl::comms::PageImages held = EcuPages(ecu.port(), definition).read();
        QCOMPARE(differingBytes(held, pages), QStringList({"1:2", "1:3"}));
        const QJsonObject saved = QJsonDocument::fromJson(contents(tunePath)).object().value("pages").toObject();
        vl::comms::PageImages savedPages;
        for (auto it = saved.begin(); it != saved.end(); ++it)
            savedPages.insert(it.key().toInt(), QByteArray::fromBase64(it.value().toString().toLatin1()));
        QCOMPARE(savedPages.keys(), held.keys());
        QCOMPARE(differingBytes(savedPages, held), QStringList{});
    }

    void readChannelsMove()
    {
        CliRun run = runCli({"read-channels", "-p", m_project, "--count", "3", "--channels", "rpm, map"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject data = resultData(run);
        QCOMPARE(data.value("readCount").toInt(), 3);
        const QJsonArray readings = data.value("readings").toArray();
        QCOMPARE(readings.at(0).toObject().keys(), QStringList({"map", "rpm"}));
        QVERIFY(readings.at(0).toObject().value("rpm").toDouble() != readings.at(1).toObject().value("rpm").toDouble());
        run = runCli({"read-channels", "-p", m_project, "--channels", "coolant,afr,nothing"});
        const QJsonArray channels = resultData(run).value("channels").toArray();
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels.at(0).toObject().value("name").toString(), QString("afr"));
        QCOMPARE(channels.at(0).toObject().value("value").toDouble(), 14.7);
        QCOMPARE(channels.at(1).toObject().value("units").toString(), QString("C"));
        run = runCli({"read-channels", "-p", m_project, "--count", "100000"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run), QString("Option '--count' must lie between 0 and 10000"));
    }

    void rawCommands()
    {
        CliRun run = runCli({"send-command", "-p", m_project, "--name", "cmd_reset"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("sent").toBool(), true);
        run = runCli({"send-command", "-p", m_project, "--name", "CMD_RESET"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run),
                 QString("Command 'CMD_RESET' not found in INI. Use list-commands to see available commands."));
    }

    void datalogReadsBack()
    {
        QTemporaryDir out;
        const CliRun run = runCli({"datalog", "-p", m_project, "--duration", "2", "--output", out.filePath("logs/run.csv")});
        if (errorOf(run) == QLatin1String("No datalog entries defined in INI"))
            QSKIP("the definition parser does not read [Datalog] in this build");
        QCOMPARE(run.exitCode, 0);
        const QJsonObject data = resultData(run);
        QCOMPARE(data.value("file").toString(), QDir::toNativeSeparators(out.filePath("logs/run.mlg")));
        QVERIFY(data.value("records").toInt() > 0);
        const CliRun dump = runCli({"dump-mlg", out.filePath("logs/run.mlg"), out.filePath("run.csv")});
        QCOMPARE(dump.exitCode, 0);
        QVERIFY(run.err.contains("[CLI] Datalog complete: "));
    }

    void datalogDurationIsBounded()
    {
        const CliRun run = runCli({"datalog", "-p", m_project, "--duration", "100000", "--output", "x"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFile::exists("x.mlg"));
    }

    void mismatchedEcuIsNeverWrittenOrRead()
    {
        SimEcu foreign(agentFixture("agent-ecu.ini"), {"--signature", "other 2.0"});
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, foreign.port()));
        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run), QString("Signature mismatch: ECU='other 2.0', INI='agent 1.0'. Refusing to burn."));
        run = runCli({"read-tune", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run),
                 QString("Signature mismatch: ECU='other 2.0', INI='agent 1.0'. Refusing to read the tune."));
        run = runCli({"set-scalar", "-p", project, "--name", "trim", "--value", "4"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray("[CLI] ECU sync skipped: Signature mismatch: ECU='other 2.0', INI='agent 1.0'. "
                                     "Refusing to write.\n"));
        run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 1);
        run = runCli({"connect", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("signatureMatch").toBool(), false);
    }

    // An ECU that does not know the definition's chunk-write command answers
    // 0x83: nothing was written, so the burn fails.
    // A burn the ECU never acknowledged (the link dropped at the burn
    // command) leaves the written pages in its working memory only: the
    // choice stays, through a read that finds the working memory holding
    // it and through the ECU switched off and on, until a burn the ECU
    // acknowledges writes it to flash. Alike for an online set whose push
    // lost its burn.
    void aBurnTheEcuNeverAcknowledgedKeepsTheChoice_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("burn after an offline set") << false;
        QTest::newRow("an online set's push") << true;
    }

    void aBurnTheEcuNeverAcknowledgedKeepsTheChoice()
    {
        QFETCH(bool, online);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        pages[1][0] = char(57); // reqFuel 5.7
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);

        QVERIFY(ecu.dropAt("burn"));
        if (online) {
            const CliRun run = runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "6.5"});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(resultData(run).value("note").toString().contains("sent, not burned"), run.out.constData());
        } else {
            QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "6.5", "--offline"})
                         .exitCode,
                     0);
            const CliRun run = runCli({"burn", "-p", project});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(errorOf(run).contains("sent, not burned"), qPrintable(errorOf(run)));
        }
        QCOMPARE(EcuPages(ecu.port(), definition).read().value(1).at(0), char(65));

        // The working memory holds 6.5: the read keeps the choice and says so.
        CliRun run = runCli({"read-tune", "-p", project});
        QCOMPARE(run.exitCode, 0);
        const QString notes = QJsonDocument(envelope(run).value("notes").toArray()).toJson();
        QVERIFY2(notes.contains("reqFuel 6.5 (sent, not burned"), qPrintable(notes));

        QVERIFY(ecu.powerCycle());
        QCOMPARE(EcuPages(ecu.port(), definition).read().value(1).at(0), char(57));
        run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray diffs = resultData(run).value("diffs").toArray();
        QCOMPARE(diffs.size(), 1);
        QCOMPARE(diffs.at(0).toObject().value("field").toString(), QString("reqFuel"));
        QCOMPARE(diffs.at(0).toObject().value("changedOn").toString(), QString("project"));
        run = runCli({"read-tune", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(runCli({"get-scalar", "-p", project, "--name", "reqFuel"}).exitCode, 0);
        QCOMPARE(resultData(runCli({"get-scalar", "-p", project, "--name", "reqFuel"})).value("value").toDouble(), 6.5);

        run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(ecu.powerCycle());
        vl::comms::PageImages burned = pages;
        burned[1][0] = char(65);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{"1:0"});
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), burned), QStringList{});
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    // A burn the ECU never acknowledged, whose tune file then cannot take
    // the mark of what was sent: the answer claims no mark the file does
    // not hold, and says how the choice still reaches the flash. Once the
    // file can be saved, the burn it names writes the choice, which a
    // switch off and on keeps.
    void anUnsavedMarkOfWhatWasSentIsNotClaimed_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("read-only tune file") << false;
        QTest::newRow("tune file a symbolic link") << true;
    }

    void anUnsavedMarkOfWhatWasSentIsNotClaimed()
    {
        QFETCH(bool, link);
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        vl::comms::PageImages pages = variedPages();
        pages[1][0] = char(57); // reqFuel 5.7
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "6.5", "--offline"}).exitCode,
                 0);

        const QString tune = QFileInfo(project).absoluteDir().filePath("Agent.vltune");
        const QString real = dir.filePath("elsewhere.vltune");
        if (link) {
            QVERIFY(QFile::rename(tune, real));
            QVERIFY(QFile::link(real, tune));
        } else {
            QVERIFY(QFile::setPermissions(tune, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        const QByteArray kept = contents(tune);
        QVERIFY(ecu.dropAt("burn"));
        CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        const QString error = errorOf(run);
        QVERIFY2(!error.contains("The project keeps its changes, sent, not burned"), qPrintable(error));
        QVERIFY2(error.contains("The tune file could not record them as sent and not burned (reqFuel 6.5)"),
                 qPrintable(error));
        QVERIFY2(error.contains("Run 'burn' again once the file can be saved, before any 'read-tune'"),
                 qPrintable(error));
        QCOMPARE(contents(tune), kept);
        QCOMPARE(EcuPages(ecu.port(), definition).read().value(1).at(0), char(65));

        if (link) {
            QVERIFY(QFile::remove(tune));
            QVERIFY(QFile::rename(real, tune));
        } else {
            QVERIFY(QFile::setPermissions(tune, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(ecu.powerCycle());
        QCOMPARE(EcuPages(ecu.port(), definition).read().value(1).at(0), char(65));
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    // A get and a set of the same numbers leaves every element as it is
    // held: of every table, curve and scalar of a real definition whose
    // ECU holds numbers of every byte, many outside the definition's
    // limits, none is written or chosen, and the burn after them changes
    // no byte of the ECU. Each element outside its limits is named as left
    // as held.
    void aGetThenSetOfEverythingChangesNoByte()
    {
        if (!QFile::exists(realDefinition()))
            QSKIP("the generated ECU definition is not beside the sources");
        QTemporaryDir dir;
        const QString definition = withoutCanId(realDefinition(), dir);
        QVERIFY(!definition.isEmpty());
        SimEcu ecu(definition);
        QVERIFY(ecu.port() != 0);
        const vl::ini::IniFile parsed = vl::ini::IniParser().parse(definition);
        const vl::comms::PageImages blank = EcuPages(ecu.port(), definition).read();
        vl::comms::PageImages pages;
        for (const auto &[number, page] : parsed.Pages) {
            QByteArray bytes(blank.value(number).size(), '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 73 + number * 29 + 11) & 0xFF);
            // A stoichiometric ratio the lambda scales can divide by.
            for (const vl::ini::IniField &field : page.Fields) {
                if (field.Name == QLatin1StringView("stoich") && field.Offset < bytes.size())
                    bytes[field.Offset] = char(147);
            }
            pages.insert(number, bytes);
        }
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        pages = EcuPages(ecu.port(), definition).read();
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);

        QStringList notes;
        const auto set = [&](const QStringList &arguments) {
            const CliRun run = runCli(arguments + QStringList{"-p", project, "--offline"});
            if (run.exitCode != 0)
                return QString::fromUtf8(run.out);
            notes.append(resultData(run).value("note").toString());
            return QString();
        };
        for (const QJsonValue &table : resultData(runCli({"list-tables", "-p", project})).value("tables").toArray()) {
            const QString id = table.toObject().value("id").toString();
            const QJsonArray values = resultData(runCli({"get-table", "-p", project, "--id", id})).value("values").toArray();
            const QString failed =
                set({"set-table", "--id", id, "--values", QString::fromUtf8(QJsonDocument(values).toJson())});
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        for (const QJsonValue &curve : resultData(runCli({"list-curves", "-p", project})).value("curves").toArray()) {
            const QString id = curve.toObject().value("id").toString();
            const QJsonArray values = resultData(runCli({"get-curve", "-p", project, "--id", id})).value("yValues").toArray();
            const QString failed =
                set({"set-curve", "--id", id, "--values", QString::fromUtf8(QJsonDocument(values).toJson())});
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        for (const QJsonValue &scalar : resultData(runCli({"list-scalars", "-p", project})).value("scalars").toArray()) {
            const QString name = scalar.toObject().value("name").toString();
            const double value = resultData(runCli({"get-scalar", "-p", project, "--name", name})).value("value").toDouble();
            const QString failed = set({"set-scalar", "--name", name, "--value", QString::number(value, 'g', 17)});
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        notes.removeAll(QString());
        QVERIFY2(!notes.isEmpty(), "no element held outside its limits was named");
        for (const QString &note : std::as_const(notes))
            QVERIFY2(note.endsWith("; left as held."), qPrintable(note));

        const CliRun burned = runCli({"burn", "-p", project});
        QVERIFY2(burned.exitCode == 0, burned.out.constData());
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList{});
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    // An online set while a choice made offline waits for a burn writes
    // both, as the burn would: the ECU differs from the project only where
    // the user chose, so nothing is skipped and no note sends the user to
    // a burn that would list nothing.
    void anOnlineSetCarriesAChoicePending()
    {
        SimEcu ecu;
        const QString definition = agentFixture("agent-ecu.ini");
        const vl::comms::PageImages pages = variedPages();
        QVERIFY(EcuPages(ecu.port(), definition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, ecu.port()));
        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "6.5", "--offline"}).exitCode, 0);
        const CliRun run = runCli({"set-scalar", "-p", project, "--name", "rpmLimit", "--value", "6100"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!resultData(run).contains("note"), run.out.constData());
        QVERIFY2(run.err.contains("[CLI] ECU sync: pushed changes for set-scalar(rpmLimit)"), run.err.constData());
        QCOMPARE(differingBytes(EcuPages(ecu.port(), definition).read(), pages), QStringList({"1:0", "1:2", "1:3"}));
        QCOMPARE(resultData(runCli({"sync", "-p", project})).value("differences").toInt(), 0);
    }

    void burnRejectedByEcuFails()
    {
        QTemporaryDir dir;
        QFile fixture(agentFixture("agent-ecu.ini"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray text = fixture.readAll();
        const QByteArray known = "pageChunkWrite  = \"C%2i%2o%2c%v\", \"C%2i%2o%2c%v\"";
        QVERIFY(text.contains(known));
        text.replace(known, "pageChunkWrite  = \"X%2i%2o%2c%v\", \"X%2i%2o%2c%v\"");
        QFile unknown(dir.filePath("unknown-write.ini"));
        QVERIFY(unknown.open(QIODevice::WriteOnly));
        unknown.write(text);
        unknown.close();

        // An ECU that holds the new project's values: the burn is written.
        SimEcu ecu;
        const QString project = createAgentProject(dir, unknown.fileName());
        QVERIFY(useBridge(project, ecu.port()));
        const CliRun run = runCli({"burn", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run),
                 QString("Burn failed: Failed to write page 1 at offset 0: Unknown command (status 0x83)"));
    }

    // The command line records what the window's recorder records: every
    // computed channel evaluated over the poll (the coolant is its raw byte
    // less 40), only the entries whose enabled condition holds, and the
    // time first; read-channels gives a computed channel asked for by name.
    void datalogRecordsComputedChannels()
    {
        if (!QFile::exists(realDefinition()))
            QSKIP("the generated ECU definition is not beside the sources");
        QTemporaryDir dir;
        SimEcu ecu(realDefinition());
        QVERIFY(ecu.port() != 0);
        const QString project = createAgentProject(dir, realDefinition());
        QVERIFY(useBridge(project, ecu.port()));
        QVERIFY(inCelsius(project));

        CliRun run = runCli({"read-channels", "-p", project, "--channels", "coolant,coolantRaw,afr"});
        QCOMPARE(run.exitCode, 0);
        QHash<QString, double> read;
        for (const QJsonValue &channel : resultData(run).value("channels").toArray())
            read.insert(channel.toObject().value("name").toString(), channel.toObject().value("value").toDouble());
        QCOMPARE(read.keys().size(), 3);
        QCOMPARE(read.value("coolant"), read.value("coolantRaw") - 40);

        run = runCli({"datalog", "-p", project, "--duration", "1", "--output", dir.filePath("run.mlg")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(resultData(run).value("records").toInt() > 0);
        QCOMPARE(runCli({"dump-mlg", dir.filePath("run.mlg"), dir.filePath("run.csv")}).exitCode, 0);
        const QHash<QString, QString> record = firstRecord(dir.filePath("run.csv"));
        QVERIFY(record.contains("Time"));
        QCOMPARE(record.value("CLT").toDouble(), read.value("coolantRaw") - 40);
        QCOMPARE(record.value("CLT").toDouble(), 45.0);
        QVERIFY(record.value("RPM").toDouble() > 0);
        QVERIFY(record.value("Duty Cycle").toDouble() > 0);
        // Flex fuel is off in this tune: its entries are not recorded.
        QVERIFY(!record.contains("Correction_Flex"));
        QCOMPARE(resultData(run).value("channels").toInt(), record.size() - 3);
    }

    // The entries' enabled conditions are worked out on the live values,
    // as the window's recorder works them out: one that holds while the
    // engine turns is recorded, one that does not is left out.
    void datalogDecidesItsColumnsOnLiveValues()
    {
        if (!QFile::exists(realDefinition()))
            QSKIP("the generated ECU definition is not beside the sources");
        QTemporaryDir dir;
        QFile source(realDefinition());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        const QByteArray dfco = "entry = DFCOOn,          \"DFCO\",                    int,    \"%d\"";
        const QByteArray secl = "entry = secl,            \"SecL\",                    int,    \"%d\"";
        QVERIFY(text.contains(dfco) && text.contains(secl));
        text.replace(dfco, dfco + ", { rpm > 100 }");
        text.replace(secl, secl + ", { rpm < 0 }");
        QFile copy(dir.filePath("live-conditions.ini"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        copy.close();
        SimEcu ecu(copy.fileName());
        QVERIFY(ecu.port() != 0);
        const QString project = createAgentProject(dir, copy.fileName());
        QVERIFY(useBridge(project, ecu.port()));
        const CliRun run = runCli({"datalog", "-p", project, "--duration", "1", "--output", dir.filePath("run.mlg")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(runCli({"dump-mlg", dir.filePath("run.mlg"), dir.filePath("run.csv")}).exitCode, 0);
        const QHash<QString, QString> record = firstRecord(dir.filePath("run.csv"));
        QVERIFY(record.value("RPM").toDouble() > 100);
        QVERIFY2(record.contains("DFCO"), qPrintable(QStringList(record.keys()).join(u',')));
        QVERIFY(!record.contains("SecL"));
    }

    // A computed channel that has no number says why in the notes of
    // read-channels and of datalog; one that reads its number says nothing.
    void aMissingNumberSaysWhy()
    {
        if (!QFile::exists(realDefinition()))
            QSKIP("the generated ECU definition is not beside the sources");
        QTemporaryDir dir;
        QFile source(realDefinition());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        QVERIFY(text.contains("\n[OutputChannels]\n"));
        text.replace("\n[OutputChannels]\n", "\n[OutputChannels]\nringA = { ringB + 1 }\nringB = { ringA + 1 }\n"
                                              "rpmPlus = { rpm + 1 }\n");
        text.replace("  entry = rpm,             \"RPM\",", "  entry = ringA, \"Ring A\", float, \"%.1f\"\n"
                                                        "  entry = rpm,             \"RPM\",");
        QFile copy(dir.filePath("ring.ini"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        copy.close();
        SimEcu ecu(copy.fileName());
        QVERIFY(ecu.port() != 0);
        const QString project = createAgentProject(dir, copy.fileName());
        QVERIFY(useBridge(project, ecu.port()));
        const QString why = QStringLiteral("reads itself");
        const auto notesOf = [](const CliRun &run) {
            QStringList notes;
            for (const QJsonValue note : envelope(run).value("notes").toArray())
                notes << note.toString();
            return notes.join(u'\n');
        };
        CliRun run = runCli({"read-channels", "-p", project, "--channels", "ringA,rpmPlus"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(notesOf(run).contains(QStringLiteral("ringA has no value: ")) && notesOf(run).contains(why),
                 qPrintable(notesOf(run)));
        QVERIFY(!notesOf(run).contains(QStringLiteral("rpmPlus")));
        run = runCli({"read-channels", "-p", project, "--count", "2", "--channels", "ringB"});
        QVERIFY2(notesOf(run).contains(QStringLiteral("ringB has no value: ")), qPrintable(notesOf(run)));
        run = runCli({"datalog", "-p", project, "--duration", "1", "--output", dir.filePath("run.mlg")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(notesOf(run).contains(QStringLiteral("Ring A (ringA) has no value: ")) && notesOf(run).contains(why),
                 qPrintable(notesOf(run)));
    }

    // The generated definition of a real ECU, over the bridge and then on
    // the in-process simulated ECU of protocol "Mock".
    void realDefinitionEndToEnd_data()
    {
        QTest::addColumn<bool>("canId");
        QTest::newRow("request with CAN id") << true;
        QTest::newRow("request without CAN id") << false;
    }

    void realDefinitionEndToEnd()
    {
        if (!QFile::exists(realDefinition()))
            QSKIP("the generated ECU definition is not beside the sources");
        QFETCH(bool, canId);
        QTemporaryDir dir;
        const QString definition = canId ? realDefinition() : withoutCanId(realDefinition(), dir);
        QVERIFY(!definition.isEmpty());
        SimEcu ecu(definition);
        QVERIFY(ecu.port() != 0);
        const QString project = createAgentProject(dir, definition);
        QVERIFY(useBridge(project, ecu.port()));

        CliRun run = runCli({"read-channels", "-p", project, "--count", "3", "--channels", "rpm,map"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("readCount").toInt(), 3);
        const QJsonArray readings = resultData(run).value("readings").toArray();
        QCOMPARE(readings.at(0).toObject().keys(), QStringList({"map", "rpm"}));
        QVERIFY(readings.at(0).toObject().value("rpm") != readings.at(2).toObject().value("rpm"));

        run = runCli({"datalog", "-p", project, "--duration", "1", "--output", dir.filePath("run.mlg")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(resultData(run).value("records").toInt() > 0);
        QCOMPARE(runCli({"dump-mlg", dir.filePath("run.mlg"), dir.filePath("run.csv")}).exitCode, 0);
        QCOMPARE(filesStartingWith(dir.path(), "run.mlg."), QStringList());

        run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
        run = runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "9.1"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("[CLI] ECU sync: pushed changes for set-scalar(reqFuel)"), run.err.constData());
        run = runCli({"sync", "-p", project});
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
        run = runCli({"get-scalar", "-p", project, "--name", "reqFuel"});
        QCOMPARE(resultData(run).value("value").toDouble(), 9.1);

        QVERIFY(setConnection(project, {{"protocol", "Mock"}}));
        run = runCli({"connect", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("ecuSignature").toString(), QString("speeduino 202504-dev"));
        QCOMPARE(resultData(run).value("signatureMatch").toBool(), true);
        run = runCli({"get-signature", "-p", project});
        QCOMPARE(resultData(run).value("match").toBool(), true);
        run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
        run = runCli({"read-channels", "-p", project, "--count", "3"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("readCount").toInt(), 3);
    }

    // An ECU whose pages hold what no new tune holds: every byte 0xFF, so
    // that nearly every number lies past its limits, or bytes at random.
    // Reading, comparing and burning change none of its bytes; a number
    // typed past a bound that follows other settings is held to the bound
    // those settings give now and told with it, and a change of a setting
    // the bound reads leaves the held number's byte as it is.
    void anEcuOfOddBytesKeepsThemUntilAWriteIsHeld_data()
    {
        QTest::addColumn<int>("fill");
        QTest::newRow("every byte 0xFF") << 0xFF;
        QTest::newRow("bytes at random") << -1;
    }

    void anEcuOfOddBytesKeepsThemUntilAWriteIsHeld()
    {
        if (!QFile::exists(realDefinition()))
            QSKIP("the generated ECU definition is not beside the sources");
        QFETCH(int, fill);
        const vl::ini::IniFile definition = vl::ini::IniParser().parse(realDefinition());
        QRandomGenerator random(160);
        vl::comms::PageImages pages;
        for (int number = 1; number <= int(definition.PageSizes.size()); ++number) {
            QByteArray page(definition.PageSizes[size_t(number - 1)], char(fill));
            if (fill < 0) {
                for (char &byte : page)
                    byte = char(random.bounded(256));
            }
            pages.insert(number, page);
        }
        SimEcu ecu(realDefinition());
        QVERIFY(ecu.port() != 0);
        QVERIFY(EcuPages(ecu.port(), realDefinition()).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, realDefinition());
        QVERIFY(useBridge(project, ecu.port()));

        QCOMPARE(runCli({"read-tune", "-p", project}).exitCode, 0);
        CliRun run = runCli({"sync", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("differences").toInt(), 0);
        QCOMPARE(runCli({"burn", "-p", project}).exitCode, 0);
        QCOMPARE(differingBytes(EcuPages(ecu.port(), realDefinition()).read(), pages), QStringList{});

        // A stepper's valve limit follows its home position, in steps of 3.
        QCOMPARE(runCli({"set-bits", "-p", project, "--name", "iacAlgorithm", "--value", "7"}).exitCode, 0);
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "iacStepHome", "--value", "300"}).exitCode, 0);
        run = runCli({"set-field", "-p", project, "--name", "iacCLmaxValue", "--value", "1000"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("newValue").toDouble(), 297.0);
        QCOMPARE(resultData(run).value("note").toString(),
                 QString("Maximum valve value: 1000 is above its maximum 297, which follows Idle control type and "
                         "Home steps; 297 kept."));
        const QStringList written{byteOf(definition, "iacAlgorithm"), byteOf(definition, "iacStepHome"),
                                  byteOf(definition, "iacCLmaxValue")};
        vl::comms::PageImages read = EcuPages(ecu.port(), realDefinition()).read();
        QStringList changed = differingBytes(read, pages);
        QVERIFY2(changed.contains(written.last()), qPrintable(changed.join(' ')));
        for (const QString &byte : std::as_const(changed))
            QVERIFY2(written.contains(byte), qPrintable(byte));
        const QByteArray held = read.value(written.last().section(':', 0, 0).toInt());
        const int heldAt = written.last().section(':', 1).toInt();
        QCOMPARE(int(quint8(held.at(heldAt))), 99);

        run = runCli({"set-field", "-p", project, "--name", "iacStepHome", "--value", "30"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(resultData(run).value("note").toString().contains(
                     "Maximum valve value now reads 297, above its maximum 27, which follows Idle control type and "
                     "Home steps."),
                 run.out.constData());
        read = EcuPages(ecu.port(), realDefinition()).read();
        QCOMPARE(int(quint8(read.value(written.last().section(':', 0, 0).toInt()).at(heldAt))), 99);
        for (const QString &byte : differingBytes(read, pages))
            QVERIFY2(written.contains(byte), qPrintable(byte));
        run = runCli({"get-field", "-p", project, "--name", "iacCLmaxValue"});
        QCOMPARE(resultData(run).value("scalarValue").toDouble(), 297.0);
        QCOMPARE(resultData(run).value("max").toDouble(), 27.0);
    }

    void bitChannelsAreReadThroughTheirRange()
    {
        SimEcu ecu(agentFixture("bit-channels.ini"));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, agentFixture("bit-channels.ini"));
        QVERIFY(useBridge(project, ecu.port()));
        const CliRun run =
            runCli({"read-channels", "-p", project, "--channels", "highNibble,lowBits,tail,rawByte"});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray channels = resultData(run).value("channels").toArray();
        QCOMPARE(channels.size(), 4);
        // One block: the parts of byte 5 agree with the byte itself.
        const int raw = channels.at(3).toObject().value("value").toInt();
        QVERIFY2(raw > 0 && raw < 256, qPrintable(QString::number(raw)));
        QCOMPARE(channels.at(0).toObject().value("value").toDouble(), double(raw >> 4));
        QCOMPARE(channels.at(1).toObject().value("value").toDouble(), double(raw & 3));
        QCOMPARE(channels.at(2).toObject().value("value").toDouble(), double(raw));
    }

    // An ECU that never answers: reading and logging fail and say what was
    // sent; a file already at the log's path stays as it was.
    void silentEcuIsAFailure()
    {
        SilentEcu silent;
        QVERIFY(silent.port() != 0);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QVERIFY(useBridge(project, silent.port()));

        CliRun run = runCli({"read-channels", "-p", project, "--count", "2"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(errorOf(run).startsWith("No output-channel reply from the ECU to the request 72 00 30 00 00 0C 00"),
                 qPrintable(errorOf(run)));
        QVERIFY(errorOf(run).endsWith("none of 2 polls was answered."));

        const QString log = dir.filePath("run.mlg");
        QFile previous(log);
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("an earlier log");
        previous.close();
        run = runCli({"datalog", "-p", project, "--duration", "1", "--output", log});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(contents(log), QByteArray("an earlier log"));
        const QStringList left = filesStartingWith(dir.path(), "run.mlg.");
        QCOMPARE(left.size(), 1);
        QVERIFY2(errorOf(run).startsWith("No output-channel reply from the ECU to the request 72 00 30"),
                 qPrintable(errorOf(run)));
        QVERIFY(errorOf(run).endsWith("The log holds only its header: " + dir.filePath(left.first())));
        QVERIFY(contents(dir.filePath(left.first())).startsWith("MLVLG"));

        run = runCli({"datalog", "-p", project, "--duration", "0", "--output", log});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("records").toInt(), 0);
        QVERIFY(contents(log).startsWith("MLVLG"));
    }

    // A recording that is killed leaves the file at the log's path as it
    // was; what was recorded stays in the temporary file it named.
    void killedDatalogLeavesTheOldLog()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.mlg");
        QFile previous(log);
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("an earlier log");
        previous.close();
        QProcess recording;
        recording.start(QStringLiteral(VL_CLI_PATH),
                        {"datalog", "-p", m_project, "--duration", "60", "--output", log});
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += recording.readAllStandardError()).contains("until the recording ends."),
                                 20000);
        const QStringList left = filesStartingWith(dir.path(), "run.mlg.");
        QCOMPARE(left.size(), 1);
        QVERIFY(err.contains(dir.filePath(left.first()).toUtf8()));
        const qint64 header = QFileInfo(dir.filePath(left.first())).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath(left.first())).size() > header, 20000);
        recording.kill();
        recording.waitForFinished(5000);
        QCOMPARE(contents(log), QByteArray("an earlier log"));
        QVERIFY(QFileInfo(dir.filePath(left.first())).size() > header);
    }

    void unreachableEcu()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        CliRun run = runCli({"connect", "-p", project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorOf(run), QString("No COM port configured in project connection settings"));
    }
};

QTEST_GUILESS_MAIN(AgentEcuTest)
#include "tst_agentecu.moc"
