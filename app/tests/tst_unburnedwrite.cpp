// A cell typed in the window while connected reaches the ECU's working
// memory, not its flash: it stays the user's choice until a burn. After the
// ECU is switched off and on, velmora-cli's read-tune keeps the user's
// number and names it, sync and the refused burn say the project changed
// it, and the next burn writes it.

#include "AppFixture.h"

#include "comms/EcuCommandService.h"
#include "project/TuneCompareModel.h"
#include "comms/TcpBridgeConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/IniParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

namespace {

const QString kConnected = QStringLiteral("Connected");

// velmora-sim-ecu on 127.0.0.1, serving the definition.
class SimulatedEcu
{
public:
    bool start(const QString &definition)
    {
        process.start(QStringLiteral(VL_SIM_ECU), {definition});
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return false;
        port = QString::fromLatin1(process.readLine()).trimmed().toInt();
        return port > 0;
    }
    // Switched off and on: waits for the simulator to say so.
    bool powerCycle()
    {
        process.setReadChannel(QProcess::StandardError);
        if (::kill(pid_t(process.processId()), SIGUSR1) != 0)
            return false;
        QByteArray told;
        while (!told.contains("switched off and on")) {
            if (!process.waitForReadyRead(10000) && process.bytesAvailable() == 0)
                return false;
            told += process.readAllStandardError();
        }
        return true;
    }
    ~SimulatedEcu()
    {
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
    int port = 0;
};

// The ECU's pages read or written over a link of its own, as another tool.
class EcuPages
{
public:
    EcuPages(int port, const QString &definition)
        : m_definition(vl::ini::IniParser().parse(definition)), m_connection(QStringLiteral("127.0.0.1"), port),
          m_commands(&m_connection), m_tune(&m_commands)
    {
        m_open = m_connection.open();
        if (m_open)
            m_tune.forceCrcProtocol(&m_connection);
    }
    ~EcuPages() { m_connection.close(); }
    bool burn(const vl::comms::PageImages &pages)
    {
        return m_open && m_tune.writePages(&m_connection, m_definition, pages, true).ok();
    }
    vl::comms::PageImages read() { return m_open ? m_tune.readPages(&m_connection, m_definition) : vl::comms::PageImages(); }

private:
    vl::ini::IniFile m_definition;
    vl::comms::TcpBridgeConnection m_connection;
    vl::comms::EcuCommandService m_commands;
    vl::comms::TuneCommsService m_tune;
    bool m_open = false;
};

struct CliRun {
    int exitCode = -1;
    QJsonObject envelope;
};

CliRun runCli(const QStringList &arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(VL_CLI), arguments);
    CliRun run;
    if (!cli.waitForFinished(60000))
        return run;
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.envelope = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    return run;
}

} // namespace

class TestUnburnedWrite : public QObject
{
    Q_OBJECT

private slots:
    void aCellTheEcuLostIsKeptAndBurned()
    {
        const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        {
            EcuPages tool(ecu.port, definition);
            vl::comms::PageImages pages = tool.read();
            QCOMPARE(pages.size(), 2);
            pages[2][1] = char(133);
            QVERIFY(tool.burn(pages));
        }
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(app.createProject(QStringLiteral("Unburned"), fixture.projects.path(), QString(), definition,
                                  {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                   {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("tcpPort"), ecu.port}}));
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(0);
        QVERIFY(fixture.waitForStatus(kConnected));
        QCOMPARE(project.value(QStringLiteral("veTable"), 1), 133.0);

        // Typed online: the ECU acknowledges it into its working memory.
        project.setValue(QStringLiteral("veTable"), 1, 99);
        QTRY_VERIFY_WITH_TIMEOUT(project.tune->sentNotBurned.value(QStringLiteral("veTable")).contains(1),
                                 kSessionTimeoutMs);
        QCOMPARE(project.tune->chosen.value(QStringLiteral("veTable")), QSet<qint32>{1});
        QVERIFY(app.burnPending());
        app.setWorkOffline(true);
        QTRY_VERIFY_WITH_TIMEOUT(app.statusMessage().startsWith(QStringLiteral("Changes not burned: ")),
                                 kSessionTimeoutMs);

        QVERIFY(ecu.powerCycle());
        QCOMPARE(quint8(EcuPages(ecu.port, definition).read().value(2).at(1)), quint8(133));
        // The status line said so as the link went, and still reads true
        // now that the ECU has been switched off: it does not say that the
        // ECU holds the changes, but that the project keeps them.
        QVERIFY2(!app.statusMessage().contains(QStringLiteral("holds them")), qPrintable(app.statusMessage()));
        QVERIFY2(app.statusMessage().contains(QStringLiteral("the project keeps them as your own changes")),
                 qPrintable(app.statusMessage()));
        app.saveProject();
        const QString projectFile = project.projectPath;

        // sync and the burn refused for another difference say the project
        // changed it.
        CliRun run = runCli({QStringLiteral("sync"), QStringLiteral("-p"), projectFile});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject diff = run.envelope.value("data").toObject().value("diffs").toArray().at(0).toObject();
        QCOMPARE(diff.value("field").toString(), QStringLiteral("veTable"));
        QCOMPARE(diff.value("changedOn").toString(), QStringLiteral("project"));

        // read-tune keeps the user's number and names it.
        run = runCli({QStringLiteral("read-tune"), QStringLiteral("-p"), projectFile});
        QCOMPARE(run.exitCode, 0);
        const QString notes = run.envelope.value("notes").toArray().at(0).toString();
        QVERIFY2(notes.contains(QStringLiteral("veTable[row 0, col 1]: 99 (the ECU holds 133)")), qPrintable(notes));

        // The burn writes it, and nothing else.
        const vl::comms::PageImages before = EcuPages(ecu.port, definition).read();
        run = runCli({QStringLiteral("burn"), QStringLiteral("-p"), projectFile});
        QCOMPARE(run.exitCode, 0);
        vl::comms::PageImages expected = before;
        expected[2][1] = char(99);
        QCOMPARE(EcuPages(ecu.port, definition).read(), expected);
        QVERIFY(ecu.powerCycle());
        QCOMPARE(EcuPages(ecu.port, definition).read(), expected);
        run = runCli({QStringLiteral("sync"), QStringLiteral("-p"), projectFile});
        QCOMPARE(run.envelope.value("data").toObject().value("differences").toInt(), 0);
    }

    // A link that ended before the burn leaves the write in the ECU's working
    // memory; the session connected again knows nothing of it, but the
    // project's record does: Burn still says a burn is due, and going
    // offline again says what the project keeps.
    void aWriteSentBeforeTheLinkEndedStillWaitsForABurn()
    {
        const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(app.createProject(QStringLiteral("Unburned"), fixture.projects.path(), QString(), definition,
                                  {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                   {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("tcpPort"), ecu.port}}));
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(0);
        QVERIFY(fixture.waitForStatus(kConnected));
        project.setValue(QStringLiteral("veTable"), 1, 99);
        QTRY_VERIFY_WITH_TIMEOUT(project.tune->sentNotBurned.value(QStringLiteral("veTable")).contains(1),
                                 kSessionTimeoutMs);
        app.setWorkOffline(true);
        QTRY_VERIFY_WITH_TIMEOUT(app.statusMessage().startsWith(QStringLiteral("Changes not burned: ")),
                                 kSessionTimeoutMs);

        // Online again: the read finds the ECU holding the sent number.
        app.setWorkOffline(false);
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(0);
        QVERIFY(fixture.waitForStatus(kConnected));
        QVERIFY(project.tune->sentNotBurned.value(QStringLiteral("veTable")).contains(1));
        QVERIFY(app.canBurn());
        QVERIFY(app.burnPending());
        QVERIFY2(!app.statusMessage().startsWith(QStringLiteral("Changes not burned")), qPrintable(app.statusMessage()));

        app.setWorkOffline(true);
        QTRY_VERIFY_WITH_TIMEOUT(app.statusMessage().startsWith(QStringLiteral("Changes not burned: ")),
                                 kSessionTimeoutMs);
        QVERIFY2(app.statusMessage().contains(QStringLiteral("the project keeps them as your own changes and the next "
                                                             "burn writes them")),
                 qPrintable(app.statusMessage()));
        QVERIFY(app.burnPending());
    }

    // The same in the window, after a reopen: the sync on connect marks the
    // cell as the user's in Tune Differences, and Use Controller Settings
    // says which of the user's changes it replaced.
    void aCellTheEcuLostIsTheUsersInTheWindow()
    {
        const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        {
            EcuPages tool(ecu.port, definition);
            vl::comms::PageImages pages = tool.read();
            pages[2][1] = char(133);
            QVERIFY(tool.burn(pages));
        }
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(app.createProject(QStringLiteral("Unburned"), fixture.projects.path(), QString(), definition,
                                  {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                   {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("tcpPort"), ecu.port}}));
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(0);
        QVERIFY(fixture.waitForStatus(kConnected));
        app.projectManager().setValue(QStringLiteral("veTable"), 1, 99);
        QTRY_VERIFY_WITH_TIMEOUT(app.projectManager().tune->sentNotBurned.value(QStringLiteral("veTable")).contains(1),
                                 kSessionTimeoutMs);
        app.setWorkOffline(true);
        app.saveProject();
        const QString projectFile = app.projectManager().projectPath;
        app.closeProject();
        QVERIFY(ecu.powerCycle());

        QVERIFY(app.openProject(projectFile));
        QCOMPARE(app.projectManager().value(QStringLiteral("veTable"), 1), 99.0);
        QCOMPARE(app.projectManager().tune->chosen.value(QStringLiteral("veTable")), QSet<qint32>{1});
        app.setWorkOffline(false);
        QVERIFY(fixture.waitForSettledSession());
        QTRY_VERIFY_WITH_TIMEOUT(app.syncPending(), kSessionTimeoutMs);
        const QVariantMap outside = app.syncCompare()->item(QStringLiteral("__outside__"));
        QVariantMap grid;
        for (const QVariant &entry : outside.value(QStringLiteral("grids")).toList()) {
            if (entry.toMap().value(QStringLiteral("field")).toString() == QLatin1String("veTable"))
                grid = entry.toMap();
        }
        QVERIFY(!grid.isEmpty());
        QVariantList marked(256, false);
        marked[1] = true;
        QCOMPARE(grid.value(QStringLiteral("chosen")).toList(), marked);
        app.resolveSync(0);
        QTRY_VERIFY_WITH_TIMEOUT(app.statusMessage().startsWith(QStringLiteral("Loaded tune from ECU")),
                                 kSessionTimeoutMs);
        QCOMPARE(app.statusMessage(), QStringLiteral("Loaded tune from ECU; it replaced 1 of your own changes: "
                                                     "veTable[row 0, col 1]: 99 by the ECU's 133."));
        QCOMPARE(app.projectManager().value(QStringLiteral("veTable"), 1), 133.0);
        QVERIFY(app.projectManager().tune->chosen.isEmpty());
    }
};

QTEST_MAIN(TestUnburnedWrite)
#include "tst_unburnedwrite.moc"
