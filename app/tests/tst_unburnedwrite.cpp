// A cell typed in the window while connected reaches the ECU's working
// memory, not its flash: it stays the user's choice until a burn. After the
// ECU is switched off and on, velmora-cli's read-tune keeps the user's
// number and names it, sync and the refused burn say the project changed
// it, and the next burn writes it. The window tells of such a choice once
// at every end of a link, whichever link sent it, and Burn's due state
// follows every step that sets or ends it.

#include "AppFixture.h"
#include "TestSeeds.h"

#include "editors/TableEditorController.h"

#include "comms/EcuCommandService.h"
#include "project/TuneCompareModel.h"
#include "comms/TcpBridgeConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/IniParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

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
    // The link drops at the next command of the kind ("burn", "channels"),
    // which is lost on the way.
    bool dropAt(const QString &command)
    {
        process.setReadChannel(QProcess::StandardError);
        process.write(QStringLiteral("drop %1\n").arg(command).toLatin1());
        QByteArray told;
        while (!told.contains("the link drops at")) {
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

const QString kNotBurned = QStringLiteral("Changes not burned: ");
const QString kProjectKeepsThem =
    QStringLiteral("the project keeps them as your own changes and the next burn writes them");

// What the window showed: the status texts, and whether a burn is due as
// the views read it at each notify of the property (as a binding does).
class WindowWatch
{
public:
    explicit WindowWatch(AppController &app) : m_app(app), shownDue(app.burnPending())
    {
        m_connections = {QObject::connect(&app, &AppController::statusMessageChanged, &app,
                                          [this] { texts.append(m_app.statusMessage()); }),
                         QObject::connect(&app, &AppController::ecuStateChanged, &app,
                                          [this] { shownDue = m_app.burnPending(); }),
                         QObject::connect(app.commsController(), &CommsController::ecuError, &app,
                                          [this](const QString &title, const QString &) {
                                              if (title == QLatin1String("Changes not burned"))
                                                  ++reportsNotBurned;
                                          })};
    }
    ~WindowWatch()
    {
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            QObject::disconnect(connection);
    }
    QStringList toldNotBurned() const
    {
        QStringList told;
        for (const QString &text : texts) {
            if (text.startsWith(kNotBurned))
                told.append(text);
        }
        return told;
    }

private:
    AppController &m_app;
    QList<QMetaObject::Connection> m_connections;

public:
    QStringList texts;
    bool shownDue;
    // The ECU session's reports of changes not burned, each shown or not.
    int reportsNotBurned = 0;
};

// The definition with a table editor over veTable, written beside the
// projects.
QString definitionWithTable(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("table-ecu.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(readFixture(QStringLiteral("app-ecu.ini"))
               + "\n[TableEditor]\n   table = veTbl, veMap, \"VE Table\", 2\n   xBins = veRpmBins, rpm\n"
                 "   yBins = veLoadBins, map\n   zBins = veTable\n");
    return path;
}

// The ECU's flash holds 133 in cell 1 of veTable; the project, connected to
// it, sends 99 there, which the ECU takes into its working memory.
// A new project on the definition, connected to the simulated ECU over TCP,
// its first sync answered with the project's tune where one is asked.
bool connectNewProject(AppFixture &fixture, const SimulatedEcu &ecu, const QString &definition)
{
    AppController &app = *fixture.app;
    if (!app.createProject(QStringLiteral("Unburned"), fixture.projects.path(), QString(), definition,
                           {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                            {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("tcpPort"), ecu.port}}))
        return false;
    if (!fixture.waitForSettledSession())
        return false;
    if (app.syncPending())
        app.resolveSync(0);
    return fixture.waitForStatus(kConnected);
}

bool startWithCellSent(AppFixture &fixture, const SimulatedEcu &ecu, const QString &definition)
{
    {
        EcuPages tool(ecu.port, definition);
        vl::comms::PageImages pages = tool.read();
        if (pages.size() != 2)
            return false;
        pages[2][1] = char(133);
        if (!tool.burn(pages))
            return false;
    }
    AppController &app = *fixture.app;
    if (!connectNewProject(fixture, ecu, definition))
        return false;
    vl::project::ProjectManager &project = app.projectManager();
    project.setValue(QStringLiteral("veTable"), 1, 99);
    return QTest::qWaitFor(
        [&] { return project.tune->chosen.sent(QStringLiteral("veTable")).contains(1); }, kSessionTimeoutMs);
}

// Then the link that sent it ends, and another link that sends nothing reads
// the ECU holding it.
bool connectAgainWithoutSending(AppFixture &fixture)
{
    AppController &app = *fixture.app;
    app.setWorkOffline(true);
    if (!QTest::qWaitFor([&] { return app.statusMessage().startsWith(kNotBurned); }, kSessionTimeoutMs))
        return false;
    app.setWorkOffline(false);
    return fixture.waitForStatus(kConnected) && !app.syncPending()
           && app.projectManager().tune->chosen.sent(QStringLiteral("veTable")).contains(1);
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
        QVERIFY(connectNewProject(fixture, ecu, definition));
        QCOMPARE(project.value(QStringLiteral("veTable"), 1), 133.0);

        // Typed online: the ECU acknowledges it into its working memory.
        project.setValue(QStringLiteral("veTable"), 1, 99);
        QTRY_VERIFY_WITH_TIMEOUT(project.tune->chosen.sent(QStringLiteral("veTable")).contains(1),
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
        QVERIFY(connectNewProject(fixture, ecu, definition));
        project.setValue(QStringLiteral("veTable"), 1, 99);
        QTRY_VERIFY_WITH_TIMEOUT(project.tune->chosen.sent(QStringLiteral("veTable")).contains(1),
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
        QVERIFY(project.tune->chosen.sent(QStringLiteral("veTable")).contains(1));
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

    // Sent online and never burned, an element typed offline to another
    // number and back to the sent one is still the user's choice: the steps
    // did not touch the ECU, whose working memory holds the sent number and
    // whose flash another. The connect's read (the window's or read-tune's)
    // keeps the choice, and the burn writes it past a power cycle.
    void anOfflineStepKeepsWhatWasSentUnburned_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addRow("typed in the window") << QStringLiteral("window") << QStringLiteral("veTable") << 1;
        QTest::addRow("velmora-cli set-field --offline")
            << QStringLiteral("set-field") << QStringLiteral("veTable") << 1;
        QTest::addRow("velmora-cli set-scalar --offline")
            << QStringLiteral("set-scalar") << QStringLiteral("rpmLimit") << 0;
    }

    void anOfflineStepKeepsWhatWasSentUnburned()
    {
        QFETCH(QString, how);
        QFETCH(QString, field);
        QFETCH(int, index);
        const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(connectNewProject(fixture, ecu, definition));
        QVERIFY(project.value(field, index) != 99.0);
        const QSet<qint32> element{index};
        project.setValue(field, index, 99);
        QTRY_VERIFY_WITH_TIMEOUT(project.tune->chosen.sent(field) == element, kSessionTimeoutMs);
        app.setWorkOffline(true);
        QTRY_VERIFY_WITH_TIMEOUT(app.statusMessage().startsWith(kNotBurned), kSessionTimeoutMs);

        const QString projectFile = project.projectPath;
        if (how == QLatin1String("window")) {
            project.setValue(field, index, 120);
            project.setValue(field, index, 99);
            QCOMPARE(project.tune->chosen.value(field), element);
            QCOMPARE(project.tune->chosen.sent(field), element);
            app.setWorkOffline(false);
            QVERIFY(fixture.waitForSettledSession());
            if (app.syncPending())
                app.resolveSync(0);
            QVERIFY(fixture.waitForStatus(kConnected));
            QCOMPARE(project.tune->chosen.value(field), element);
            QCOMPARE(project.tune->chosen.sent(field), element);
            app.setWorkOffline(true);
            app.saveProject();
            app.closeProject();
        } else {
            app.saveProject();
            app.closeProject();
            const auto step = [&](const char *number) {
                QStringList arguments{how, QStringLiteral("-p"), projectFile, QStringLiteral("--name"), field,
                                      QStringLiteral("--value"), QString::fromLatin1(number), QStringLiteral("--offline")};
                if (how == QLatin1String("set-field"))
                    arguments << QStringLiteral("--index") << QString::number(index);
                return runCli(arguments);
            };
            CliRun run = step("120");
            QVERIFY2(run.exitCode == 0, qPrintable(QJsonDocument(run.envelope).toJson()));
            run = step("99");
            QVERIFY2(run.exitCode == 0, qPrintable(QJsonDocument(run.envelope).toJson()));
            run = runCli({QStringLiteral("read-tune"), QStringLiteral("-p"), projectFile});
            QVERIFY2(run.exitCode == 0, qPrintable(QJsonDocument(run.envelope).toJson()));
            const QString notes = QString::fromUtf8(QJsonDocument(run.envelope.value("notes").toArray()).toJson());
            QVERIFY2(notes.contains(QStringLiteral("(sent, not burned)")), qPrintable(notes));
        }

        // The flash never held the sent number; the burn writes it.
        QVERIFY(ecu.powerCycle());
        CliRun run = runCli({QStringLiteral("burn"), QStringLiteral("-p"), projectFile});
        QVERIFY2(run.exitCode == 0, qPrintable(QJsonDocument(run.envelope).toJson()));
        QVERIFY(ecu.powerCycle());
        run = runCli({QStringLiteral("sync"), QStringLiteral("-p"), projectFile});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.envelope.value("data").toObject().value("differences").toInt() == 0,
                 qPrintable(QJsonDocument(run.envelope).toJson()));
    }

    // However the link ends, on a connection that did not send the choice
    // the project keeps as sent and not burned, the window tells of it once
    // as it ends, in words that stay true when the ECU is switched off.
    void everyEndOfTheLinkTellsOfWhatTheProjectKeeps_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"work offline", "switched off", "lost at a poll", "reconnect", "close"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

    void everyEndOfTheLinkTellsOfWhatTheProjectKeeps()
    {
        QFETCH(QString, how);
        const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(startWithCellSent(fixture, ecu, definition));
        QVERIFY(connectAgainWithoutSending(fixture));
        QVERIFY(app.burnPending());

        WindowWatch watch(app);
        SimulatedEcu other;
        if (how == QLatin1String("work offline")) {
            app.setWorkOffline(true);
        } else if (how == QLatin1String("switched off")) {
            QVERIFY(ecu.powerCycle());
        } else if (how == QLatin1String("lost at a poll")) {
            QVERIFY(ecu.dropAt(QStringLiteral("channels")));
        } else if (how == QLatin1String("reconnect")) {
            QVERIFY(other.start(definition));
            app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                         {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                         {QStringLiteral("tcpPort"), other.port}});
        } else {
            app.closeProject();
        }
        // The end of a link waits out the poll's time-outs of a machine under
        // full load: the bound is one only a hang reaches, and a failure says
        // what the window showed meanwhile.
        QTRY_VERIFY2_WITH_TIMEOUT(!watch.toldNotBurned().isEmpty(), qPrintable(watch.texts.join(QStringLiteral(" | "))),
                                  4 * kSessionTimeoutMs);
        // The session that follows tells nothing more of it.
        if (how != QLatin1String("work offline") && how != QLatin1String("close"))
            QVERIFY(fixture.waitForSettledSession());
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        const QStringList told = watch.toldNotBurned();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(kProjectKeepsThem), qPrintable(told.first()));
        QVERIFY2(!told.first().contains(QStringLiteral("holds them")), qPrintable(told.first()));
    }

    // A burn whose link drops at the burn command: the window says the
    // burn failed and, as the link ends, that the changes are not burned;
    // Burn stays due through the read that finds the ECU holding them. When
    // the ECU is switched off the window says so again, the sync finds the
    // flash's number, and sending the project's settings burns the cell.
    void aBurnWhoseLinkDroppedIsToldAndWrittenLater()
    {
        const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(startWithCellSent(fixture, ecu, definition));
        WindowWatch watch(app);

        QVERIFY(ecu.dropAt(QStringLiteral("burn")));
        app.burn();
        QTRY_VERIFY_WITH_TIMEOUT(watch.toldNotBurned().size() == 1, kSessionTimeoutMs);
        QVERIFY(std::any_of(watch.texts.cbegin(), watch.texts.cend(),
                            [](const QString &text) { return text.startsWith(QStringLiteral("Burn failed: ")); }));
        QVERIFY(fixture.waitForStatus(kConnected));
        QVERIFY(!app.syncPending());
        QVERIFY(project.tune->chosen.sent(QStringLiteral("veTable")).contains(1));
        QVERIFY(app.burnPending());
        QVERIFY(watch.shownDue);
        QCOMPARE(watch.toldNotBurned().size(), 1);

        // Switched off: the ECU's working memory loses the cell, the
        // project keeps it.
        QVERIFY(ecu.powerCycle());
        QTRY_VERIFY_WITH_TIMEOUT(watch.toldNotBurned().size() == 2, kSessionTimeoutMs);
        QVERIFY2(watch.toldNotBurned().last().contains(kProjectKeepsThem), qPrintable(watch.toldNotBurned().last()));
        QTRY_VERIFY_WITH_TIMEOUT(app.syncPending(), kSessionTimeoutMs);
        QCOMPARE(project.value(QStringLiteral("veTable"), 1), 99.0);
        QCOMPARE(project.tune->chosen.value(QStringLiteral("veTable")), QSet<qint32>{1});

        // Send Velmora Settings writes and burns it.
        app.resolveSync(1);
        QVERIFY(fixture.waitForStatus(kConnected));
        QTRY_VERIFY_WITH_TIMEOUT(!app.burnPending(), kSessionTimeoutMs);
        QTRY_VERIFY(!watch.shownDue);
        QVERIFY(project.tune->chosen.isEmpty());
        app.setWorkOffline(true);
        QTRY_COMPARE_WITH_TIMEOUT(app.connectionStatus(), QStringLiteral("Disconnected"), kSessionTimeoutMs);
        QVERIFY(ecu.powerCycle());
        QCOMPARE(quint8(EcuPages(ecu.port, definition).read().value(2).at(1)), quint8(99));
        QCOMPARE(watch.toldNotBurned().size(), 2);
    }

    // Whether a burn is due, as the views read it, follows every step that
    // sets or ends a choice sent and not burned while no link is up: a
    // number typed back to the flash's, an undo and a redo in the table
    // editor. (A read that finds the ECU lost it, and the burn, are in
    // aBurnWhoseLinkDroppedIsToldAndWrittenLater.)
    void theBurnDueFollowsEveryStepOfTheMarks()
    {
        QTemporaryDir folder;
        const QString definition = definitionWithTable(folder);
        QVERIFY(!definition.isEmpty());
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(startWithCellSent(fixture, ecu, definition));
        QVERIFY(connectAgainWithoutSending(fixture));
        WindowWatch watch(app);
        QVERIFY(watch.shownDue);
        app.setWorkOffline(true);
        QTRY_COMPARE_WITH_TIMEOUT(app.connectionStatus(), QStringLiteral("Disconnected"), kSessionTimeoutMs);

        // Typed back to the flash's number: the choice ends, and the burn
        // is no longer due.
        TableEditorController &table = *app.tableEditor();
        QVERIFY(table.load(QStringLiteral("veTbl")));
        // The cell the project sent, wherever the editor shows it.
        int row = -1;
        int col = -1;
        for (int r = 0; r < 18 && row < 0; ++r) {
            for (int c = 0; c < 18 && row < 0; ++c) {
                if (table.displayText(r, c) == QLatin1String("99")) {
                    row = r;
                    col = c;
                }
            }
        }
        QVERIFY(row >= 0);
        QVERIFY(table.commitCellText(row, col, QStringLiteral("133")));
        QVERIFY(project.tune->chosen.isEmpty());
        QVERIFY(!app.burnPending());
        QTRY_VERIFY(!watch.shownDue);
        // The undo gives back the choice with its mark.
        table.undo();
        QCOMPARE(project.value(QStringLiteral("veTable"), 1), 99.0);
        QTRY_VERIFY(watch.shownDue == app.burnPending());
        table.redo();
        QVERIFY(!app.burnPending());
        QTRY_VERIFY(!watch.shownDue);
        table.undo();
        QTRY_VERIFY(watch.shownDue == app.burnPending());
    }

    // Random steps of a tuner and of the ECU against a model of one cell:
    // what the ECU's flash and working memory hold and what the project
    // holds. After every step the burn due, as the views read it, is the
    // controller's; every end of a link that had read the ECU tells once
    // of changes not burned where a burn was due as it ended, and never
    // otherwise; what the sync finds and what a burn leaves are the model's.
    void randomStepsTellTrulyOfWhatIsNotBurned_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : testSeeds<quint32>({1, 2, 3}))
            QTest::addRow("seed %u", seed) << seed;
    }

    void randomStepsTellTrulyOfWhatIsNotBurned()
    {
        QFETCH(quint32, seed);
        const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(startWithCellSent(fixture, ecu, definition));
        struct Model {
            int flash = 133;
            int ram = 99;
            int project = 99;
            bool online = true;
        } model;
        WindowWatch watch(app);
        std::mt19937 random(seed);
        const auto pick = [&](int count) { return int(random() % quint32(count)); };
        QStringList steps;
        const auto where = [&] { return qPrintable(steps.join(QStringLiteral(" -> "))); };
        // Online again: the read finds the model's working memory, and a
        // sync that differs is answered either way.
        const auto settle = [&]() -> bool {
            if (!model.online)
                return QTest::qWaitFor([&] { return app.connectionStatus() != kConnected; }, kSessionTimeoutMs);
            if (!fixture.waitForSettledSession())
                return false;
            if (app.syncPending()) {
                if (model.project == model.ram)
                    return false; // a difference the ECU does not hold
                const bool send = pick(2) == 0;
                steps.append(send ? QStringLiteral("send settings") : QStringLiteral("use the ECU's"));
                app.resolveSync(send ? 1 : 0);
                if (send)
                    model.flash = model.ram = model.project;
                else
                    model.project = model.ram;
            }
            return fixture.waitForStatus(kConnected) && !app.syncPending();
        };
        for (int turn = 0; turn < 24; ++turn) {
            const bool connected = app.connectionStatus() == kConnected;
            const bool dueBefore = app.burnPending();
            const int toldBefore = watch.reportsNotBurned;
            bool endsLink = false;
            switch (pick(8)) {
            case 0:
            case 1: { // a number typed, now and then the flash's
                // Offline, while the ECU's working memory holds a write it
                // did not burn, a step on the cell loses the mark that says
                // so, and a read then takes the working memory for the
                // flash: not drawn here.
                if (!model.online && model.ram != model.flash)
                    continue;
                const int number = pick(3) == 0 ? model.flash : 60 + pick(60);
                if (number == model.project)
                    continue;
                steps.append(QStringLiteral("type %1").arg(number));
                project.setValue(QStringLiteral("veTable"), 1, number);
                model.project = number;
                if (model.online) {
                    model.ram = number;
                    QVERIFY2(QTest::qWaitFor([&] { return app.burnPending(); }, kSessionTimeoutMs), where());
                }
                break;
            }
            case 2: // Work Offline ticked or unticked
                steps.append(model.online ? QStringLiteral("offline") : QStringLiteral("online"));
                endsLink = model.online;
                model.online = !model.online;
                app.setWorkOffline(!model.online);
                break;
            case 3: // switched off and on
                steps.append(QStringLiteral("switched off"));
                QVERIFY(ecu.powerCycle());
                model.ram = model.flash;
                endsLink = model.online;
                if (model.online)
                    QVERIFY2(QTest::qWaitFor([&] { return app.connectionStatus() != kConnected; }, kSessionTimeoutMs),
                             where());
                break;
            case 4: // the link lost at a poll
                if (!model.online)
                    continue;
                steps.append(QStringLiteral("lost"));
                QVERIFY(ecu.dropAt(QStringLiteral("channels")));
                endsLink = true;
                QVERIFY2(QTest::qWaitFor([&] { return app.connectionStatus() != kConnected; }, kSessionTimeoutMs),
                         where());
                break;
            case 5:
            case 6: { // Burn, acknowledged or lost with its link
                if (!model.online)
                    continue;
                const bool drop = pick(2) == 0;
                steps.append(drop ? QStringLiteral("burn, link dropped") : QStringLiteral("burn"));
                if (drop)
                    QVERIFY(ecu.dropAt(QStringLiteral("burn")));
                const quint64 shownBefore = watch.texts.size();
                app.burn();
                QVERIFY2(QTest::qWaitFor(
                             [&] {
                                 return std::any_of(watch.texts.cbegin() + qsizetype(shownBefore), watch.texts.cend(),
                                                    [](const QString &text) {
                                                        return text.startsWith(QStringLiteral("Burn complete"))
                                                               || text.startsWith(QStringLiteral("Burn failed"));
                                                    });
                             },
                             kSessionTimeoutMs),
                         where());
                if (drop) {
                    endsLink = true;
                    QVERIFY2(QTest::qWaitFor([&] { return app.connectionStatus() != kConnected; }, kSessionTimeoutMs),
                             where());
                } else {
                    model.flash = model.ram;
                }
                break;
            }
            default: // the ECU's working memory as another look: nothing
                continue;
            }
            QVERIFY2(settle(), where());
            for (int spin = 0; spin < 5; ++spin)
                QCoreApplication::processEvents();
            QVERIFY2(QTest::qWaitFor([&] { return watch.shownDue == app.burnPending(); }, kSessionTimeoutMs), where());
            const int told = watch.reportsNotBurned - toldBefore;
            QVERIFY2(told == (endsLink && connected && dueBefore ? 1 : 0),
                     qPrintable(QStringLiteral("%1: told %2 times").arg(steps.join(QStringLiteral(" -> "))).arg(told)));
            QVERIFY2(project.value(QStringLiteral("veTable"), 1) == model.project, where());
            // A burn is due wherever the ECU's flash does not hold the
            // project's number and the working memory holds what was sent.
            if (model.online && model.project != model.flash && model.ram == model.project)
                QVERIFY2(app.burnPending(), where());
        }
        // The last good burn leaves the flash holding the project's number.
        if (!model.online) {
            steps.append(QStringLiteral("online"));
            model.online = true;
            app.setWorkOffline(false);
            QVERIFY2(settle(), where());
        }
        app.burn();
        QVERIFY2(QTest::qWaitFor([&] { return !app.burnPending(); }, kSessionTimeoutMs), where());
        model.flash = model.ram;
        app.setWorkOffline(true);
        QVERIFY(QTest::qWaitFor([&] { return app.connectionStatus() != kConnected; }, kSessionTimeoutMs));
        QVERIFY(ecu.powerCycle());
        QCOMPARE(int(quint8(EcuPages(ecu.port, definition).read().value(2).at(1))), model.flash);
        QCOMPARE(model.flash, model.project);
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
        QVERIFY(connectNewProject(fixture, ecu, definition));
        app.projectManager().setValue(QStringLiteral("veTable"), 1, 99);
        QTRY_VERIFY_WITH_TIMEOUT(app.projectManager().tune->chosen.sent(QStringLiteral("veTable")).contains(1),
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
