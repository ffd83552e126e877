// The application controller with the real ECU session on its "comms"
// thread, mostly against the simulated ECU of the "Mock" protocol.

#include "AppFixture.h"
#include "EditorTestSupport.h"
#include "HeavyRefreshes.h"
#include "KeptAside.h"
#include "SpecialFiles.h"

#include "appcontroller/livevalues/LiveExpression.h"
#include "appcontroller/ProgramServices.h"
#include "dashboard/DashboardController.h"

#include "comms/LiveDataService.h"
#include "project/ProjectDocument.h"
#include "project/SettingsWriter.h"
#include "project/TuneDocument.h"
#include "project/TuneCompareModel.h"
#include "tune/MsqReader.h"
#include "tune/TuneCodec.h"
#include "tune/TuneComparison.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJSEngine>
#include <QProcess>
#include <QMutex>
#include <QSignalSpy>

#include <cmath>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace {

// Drives the application controller from outside: a test makes a project, waits for the session to
// reach a state, acts, and compares status texts, tune values and the files on disk. The session
// works on a thread of its own, so its results are awaited rather than expected at once, and code
// that touches its handlers is invoked on that thread. Tests of the settings files instead prepare
// a data folder first and then start a controller or the whole set of services on it. The helpers
// here feed live values, record what is sent to the ECU and run a simulated ECU as a process.
const QString kConnected = QStringLiteral("Connected");

// Reads index 0 of the field, which is the whole value of a scalar but just the first cell of an
// array.
double tuneValue(AppController &app, const QString &field)
{
    return app.projectManager().value(field, 0);
}

// Feeds the live values through the session's value overrides and waits
// until the views have seen the tick.
bool deliverLive(AppController &app, const QHash<QString, double> &values)
{
    // The revision is noted before the values are set, so that a tick arriving at once still
    // counts as a newer one. Without a new tick within 5 s the result is false.
    const int before = app.displayRevision();
    app.commsController()->liveData().setValueOverrides(values);
    return QTest::qWaitFor([&] { return app.displayRevision() > before; }, 5000);
}

// Runs the simulated ECU as a separate process and learns from the first line it prints which TCP
// port it listens on. The object has to outlive the project that talks to it, because its
// destructor kills the process.
class SimulatedEcuServer
{
public:
    bool start(const QString &signature)
    {
        process.start(QStringLiteral(VL_SIM_ECU),
                      {fixturePath(QStringLiteral("app-ecu.ini")), QStringLiteral("--signature"), signature});
        // Up to 5 s for the process to start and 10 s for its first output. On failure port stays
        // 0.
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return false;
        // Text that is no number converts to 0, so the test for a positive port refuses it along
        // with a bad start.
        port = QString::fromLatin1(process.readLine()).trimmed().toInt();
        return port > 0;
    }
    ~SimulatedEcuServer()
    {
        process.kill();
        // Waits for the end, since a QProcess destroyed while its process still runs complains and
        // has to kill it itself.
        process.waitForFinished();
    }

    QProcess process;
    int port = 0;
};

// Ends every line with a line feed, the last one too. A failed QVERIFY leaves only this helper:
// the test is marked as failed, but its caller goes on.
void writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// Undoes writeLines: the final line feed makes an empty last piece, which is dropped, so "a\nb\n"
// gives two lines. A file that does not open gives none.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Records every chunk write that the session's live-data service sends,
// then lets the session handle it as before. Installed on the comms thread.
using Chunks = QList<QPair<int, int>>; // offset, size of each chunk write

// The list is filled on the comms thread and read on the test's thread, so both sides take the
// mutex. Install it once the session exists, because it replaces a handler of that session's
// live-data service.
struct ChunkRecorder {
    // Shared with the writer installed on the comms thread, which may still
    // send after the recorder is gone.
    struct Writes {
        QMutex mutex;
        QList<QPair<int, int>> list; // offset, size
    };
    // Shared by the recorder and by the installed handler, which holds its own copy; whichever
    // goes last frees the list.
    std::shared_ptr<Writes> state = std::make_shared<Writes>();

    void install(CommsController *comms)
    {
        // The blocking call returns when the handler is in place, so an edit made after install is
        // recorded from its first chunk. It has to come from another thread than the comms one,
        // where a blocking queued call would wait for itself.
        QMetaObject::invokeMethod(
            comms,
            [shared = state, comms] {
                // The earlier handler is copied out before it is replaced. Called through the
                // member instead, the new handler would end up calling itself.
                auto previous = comms->liveData().onChunkWritten;
                comms->liveData().onChunkWritten = [shared, previous](int page, int offset, const QByteArray &data) {
                    {
                        // The lock covers the append alone and is released before the earlier
                        // handler runs, so a slow write to the ECU does not hold up taken().
                        QMutexLocker lock(&shared->mutex);
                        shared->list.append({offset, int(data.size())});
                    }
                    if (previous)
                        previous(page, offset, data);
                };
            },
            Qt::BlockingQueuedConnection);
    }
    // Hands out a copy and leaves the list as it is, so that a test can poll it and watch it grow.
    QList<QPair<int, int>> taken()
    {
        QMutexLocker lock(&state->mutex);
        return state->list;
    }
};

// Writes a copy of the fixture's definition with another blocking factor and returns its path. The
// searched text has to match the fixture to the space, because replace leaves a text without it
// unchanged.
QString definitionWithBlockingFactor(const QTemporaryDir &dir, int factor)
{
    QString text = QString::fromUtf8(readFixture(QStringLiteral("app-ecu.ini")));
    text.replace(QStringLiteral("blockingFactor    = 128"), QStringLiteral("blockingFactor    = %1").arg(factor));
    const QString path = dir.filePath(QStringLiteral("factor.ini"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

} // namespace

// Each private slot is one test with a fixture or services of its own, so no open project passes
// from one to the next. A slot whose name ends in _data supplies the rows for the slot of the same
// name, which then runs once for each row.
class TestAppController : public QObject
{
    Q_OBJECT

private slots:
    void aMockProjectConnects()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QCOMPARE(app.commsThread()->objectName(), QStringLiteral("comms"));
        QVERIFY(app.commsThread()->isRunning());
        // The spy has to be there before the project is made, because the progress of the
        // connection starts with it.
        QSignalSpy progress(&app, &AppController::connectProgressChanged);

        QVERIFY(fixture.createProject(QStringLiteral("Alpha")));
        QCOMPARE(app.viewKind(), QStringLiteral("dashboard"));
        QCOMPARE(app.projectVersion(), QStringLiteral("velmora app 1.0"));
        QVERIFY(fixture.waitForStatus(kConnected));
        QVERIFY(!app.syncPending());
        QVERIFY(app.canBurn());
        QVERIFY(!progress.isEmpty());
        // Awaited, since the overlay may stay up for a moment after the status already says
        // connected.
        QTRY_VERIFY(!app.connectOverlayVisible());
        QVERIFY(!app.workOffline());
    }

    // A definition in UTF-8 with one byte UTF-8 does not allow is read as
    // Latin-1: the create and the open say which line holds that byte.
    void aDefinitionReadAsLatin1SaysWhichLineMadeIt()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        const QByteArray definition = readFixture(QStringLiteral("app-ecu.ini"));
        // Counts the lines of the definition; a last line without a line feed is one more than the
        // line feeds found.
        const qsizetype lines = definition.count('\n') + (definition.endsWith('\n') ? 0 : 1);
        // For a definition of n lines that ends in a line feed, the added text leaves line n + 1
        // empty, puts the degree sign on n + 2 and the lone 0xFF on n + 3. The literal is split
        // before the C because a hex escape takes every hex digit that follows: "\xB0C" would be
        // one escape.
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Odd"),
                                                  "\n; 20 \xC2\xB0""C\n; \xFF\n"));
        // The bytes C2 B0 are the degree sign in UTF-8. Read one by one as Latin-1 they give two
        // characters, which is the misreading the message quotes.
        const QString said = QStringLiteral("line %1 holds the byte 0xFF, which no UTF-8 text holds, so its UTF-8 text "
                                            "reads otherwise (\"\u00b0\" on line %2 reads \"\u00c2\u00b0\")")
                                 .arg(lines + 3)
                                 .arg(lines + 2);
        QVERIFY2(app.statusMessage().startsWith(QStringLiteral("Project created: Odd. ")), qPrintable(app.statusMessage()));
        QVERIFY2(app.statusMessage().contains(said), qPrintable(app.statusMessage()));
        const QString path = app.projectManager().projectPath;
        app.closeProject();
        // The notice has to come again here, as the definition is read anew when the project is
        // opened.
        QVERIFY(app.openProject(path));
        QVERIFY2(app.statusMessage().contains(said), qPrintable(app.statusMessage()));
    }

    // An edit made while the session is off leaves the project and the ECU apart by one field, so
    // going online must stop at a sync question with exactly that row.
    void anOfflineEditGivesSyncRowsWhenOnline()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Beta")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const double ecuLimit = tuneValue(app, QStringLiteral("rpmLimit"));

        app.setWorkOffline(true);
        // The choice has to be in the project's document too, not just in the running controller.
        QVERIFY(fixture.projectDocument().value(QStringLiteral("workOffline")).toBool());
        // Waits until the session has really ended, so that the edit below is not sent to the ECU
        // and the difference remains.
        QVERIFY(fixture.waitForStatus(QStringLiteral("Disconnected")));
        app.projectManager().setValue(QStringLiteral("rpmLimit"), 0, ecuLimit + 321);
        QVERIFY(app.tuneModified());
        app.setWorkOffline(false);

        // The question comes only after the session has connected and compared the two sides on
        // its own thread.
        QTRY_VERIFY_WITH_TIMEOUT(app.syncPending(), kSessionTimeoutMs);
        QCOMPARE(app.syncDiffCount(), 1);
        const QVariantMap row = app.syncDiffs().first().toMap();
        QCOMPARE(row.value(QStringLiteral("field")).toString(), QStringLiteral("rpmLimit"));
        QVERIFY(app.syncCompare()->ready());
        QCOMPARE(app.syncCompare()->aLabel(), QStringLiteral("PC (your tune)"));
    }

    // "Burn complete" tells of a tune in step with the ECU's flash: the next
    // edit, which makes Burn wait again, ends it.
    void burnCompleteEndsWithTheNextEdit()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Burned")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const double limit = tuneValue(app, QStringLiteral("rpmLimit"));
        app.projectManager().setValue(QStringLiteral("rpmLimit"), 0, limit + 100);
        // The edit travels to the ECU through the session, so Burn starts to wait some time after
        // setValue returned.
        QTRY_VERIFY_WITH_TIMEOUT(app.burnPending(), kSessionTimeoutMs);
        app.burn();
        QTRY_COMPARE_WITH_TIMEOUT(app.statusMessage(), QStringLiteral("Burn complete"), kSessionTimeoutMs);
        // Awaited separately from the text before it, since the two need not change in the same
        // turn of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!app.burnPending(), kSessionTimeoutMs);

        app.projectManager().setValue(QStringLiteral("rpmLimit"), 0, limit + 200);
        QTRY_VERIFY_WITH_TIMEOUT(app.burnPending(), kSessionTimeoutMs);
        // Compared without waiting: once Burn waits again, the old text must already be gone.
        QCOMPARE(app.statusMessage(), QStringLiteral("Ready"));
    }

    // A text that tells of something done to the tune no longer describes
    // it after a later edit that says nothing itself: the edit ends it; an
    // edit's own text stays.
    void aLaterEditEndsWhatWasDone_data()
    {
        // The action picks a branch in the test, and the status is the text that branch must leave
        // behind before the next edit ends it.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::newRow("restore point") << "restore point" << "Restore point created";
        QTest::newRow("import") << "import" << "Imported 1 field(s)";
        QTest::newRow("project settings") << "project settings" << "Project settings saved";
    }
    void aLaterEditEndsWhatWasDone()
    {
        QFETCH(QString, action);
        QFETCH(QString, status);
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Told")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const QString field = QStringLiteral("rpmLimit");
        const double limit = tuneValue(app, field);
        if (action == QLatin1String("restore point")) {
            app.projectManager().setValue(field, 0, limit + 100);
            QVERIFY(app.createRestorePoint(QStringLiteral("Before the next pull")));
        } else if (action == QLatin1String("import")) {
            // A tune document built in memory with a single field, so that the import reports
            // exactly one.
            vl::tune::MsqDocument document;
            vl::tune::MsqConstant constant;
            constant.name = field;
            constant.numericValue = limit + 100;
            constant.isNumeric = true;
            document.fields.insertOrAssign(constant.name, constant);
            app.importMsqDocument(document, {field}, false, QString(), nullptr);
        } else {
            app.applyProjectSettings({{"description", "Told"}});
        }
        QCOMPARE(app.statusMessage(), status);

        // This value is within the limits and is stored without a word, so the text of the action
        // before it must give way to Ready.
        QVERIFY(app.setTuneFieldValue(field, limit + 200));
        QCOMPARE(app.statusMessage(), QStringLiteral("Ready"));

        // An edit that tells something keeps its own text until the next.
        QVERIFY(app.setTuneFieldValue(field, 12000));
        // 12000 is above the field's upper limit, so 9000 is stored instead, and the status has to
        // name the limit that held the value.
        QCOMPARE(tuneValue(app, field), 9000.0);
        QVERIFY2(app.statusMessage().contains(QStringLiteral("9000")), qPrintable(app.statusMessage()));
        // Back within the limits: the edit has nothing to tell, so the text about 9000 ends as
        // well.
        QVERIFY(app.setTuneFieldValue(field, limit + 400));
        QCOMPARE(app.statusMessage(), QStringLiteral("Ready"));
    }

    // A number typed into a dialog's field, whose maximum lies between two
    // steps of its storage, is stored as the nearest step inside its
    // limits; the status line tells the limit that held it, and the byte
    // the tune holds is the one stored.
    void aTypedNumberRoundsInsideItsLimits_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("status");
        // Stored values are multiples of 4. The maximum 255 lies between 63 * 4 = 252 and 64 * 4 =
        // 256; 256 is nearer but past the limit, so 252 is kept.
        QTest::newRow("past the maximum") << 300.0 << 252.0
                                          << "eventCount: 300 is above its maximum 255; 252 kept.";
        // 255 is not above the maximum, so nothing is told, although the nearest step inside the
        // limits is again 252.
        QTest::newRow("the maximum") << 255.0 << 252.0 << "Ready";
        // 100 = 25 * 4 falls on a step and is stored as typed.
        QTest::newRow("inside") << 100.0 << 100.0 << "Ready";
    }
    void aTypedNumberRoundsInsideItsLimits()
    {
        QFETCH(double, typed);
        QFETCH(double, stored);
        QFETCH(QString, status);
        AppFixture fixture;
        AppController &app = *fixture.app;
        // Adds a field of one unsigned byte at offset 8 of page 1, with scale 4 and limits 4 to
        // 255.
        QVERIFY(fixture.createProjectWithSections(
            QStringLiteral("Steps"),
            QByteArrayLiteral("\n[Constants]\npage = 1\n"
                              "   eventCount = scalar, U08, 8, \"\", 4.0, 0.0, 4.0, 255.0, 0\n")));
        QVERIFY(fixture.waitForStatus(kConnected));
        QVERIFY(app.setTuneFieldValue(QStringLiteral("eventCount"), typed));
        QCOMPARE(tuneValue(app, QStringLiteral("eventCount")), stored);
        QCOMPARE(app.statusMessage(), status);
        // The byte holds the number of steps: 252 / 4 = 63 for the first two rows and 100 / 4 = 25
        // for the last.
        QCOMPARE(int(quint8(app.projectManager().pageImages().value(1).at(8))), int(stored / 4));
    }

    void syncDecisions_data()
    {
        QTest::addColumn<int>("decision");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("projectKeepsEdit");

        // The one decision that gives up the project's edit; in the other rows the tune keeps the
        // ECU's limit plus 100.
        QTest::newRow("0 use the controller's settings") << 0 << kConnected << false << false;
        QTest::newRow("1 send Velmora's settings") << 1 << kConnected << false << true;
        QTest::newRow("2 work offline") << 2 << QStringLiteral("Disconnected") << true << true;
        QTest::newRow("7 any other value completes the connection") << 7 << kConnected << false << true;
    }

    void syncDecisions()
    {
        QFETCH(int, decision);
        QFETCH(QString, status);
        QFETCH(bool, offline);
        QFETCH(bool, projectKeepsEdit);

        // An edit made offline and then a reconnect raise the sync question with one known
        // difference, from which each decision starts.
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Gamma")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const double ecuLimit = tuneValue(app, QStringLiteral("rpmLimit"));
        app.setWorkOffline(true);
        QVERIFY(fixture.waitForStatus(QStringLiteral("Disconnected")));
        app.projectManager().setValue(QStringLiteral("rpmLimit"), 0, ecuLimit + 100);
        app.setWorkOffline(false);
        QTRY_VERIFY_WITH_TIMEOUT(app.syncPending(), kSessionTimeoutMs);

        // Made only now, so that it counts the signals of the decision and not those that raised
        // the question.
        QSignalSpy syncState(&app, &AppController::syncStateChanged);
        app.resolveSync(decision);
        // The question is closed by the call itself, whereas the status and the tune it leads to
        // are awaited below.
        QVERIFY(!app.syncPending());
        QVERIFY(!syncState.isEmpty());
        QVERIFY(fixture.waitForStatus(status));
        QCOMPARE(app.workOffline(), offline);
        QTRY_COMPARE(tuneValue(app, QStringLiteral("rpmLimit")), projectKeepsEdit ? ecuLimit + 100 : ecuLimit);
        if (decision == 0) {
            // Since the decision throws away an edit of the user, the status has to give the
            // field, the number lost and the number that took its place.
            QTRY_COMPARE(app.statusMessage(), QStringLiteral("Loaded tune from ECU; it replaced 1 of your own changes: "
                                                             "rpmLimit %1 by the ECU's %2.")
                                                  .arg(ecuLimit + 100)
                                                  .arg(ecuLimit));
            QVERIFY(!app.tuneModified()); // the adopted tune was saved
        }
        if (decision == 1) {
            // The ECU now holds the project's tune: a reconnect finds nothing to settle.
            app.setWorkOffline(true);
            QVERIFY(fixture.waitForStatus(QStringLiteral("Disconnected")));
            app.setWorkOffline(false);
            // Awaited before the check, because syncPending is also false while the session has
            // not compared the two sides yet.
            QVERIFY(fixture.waitForSettledSession());
            QVERIFY(!app.syncPending());
        }
    }

    // Taking the controller's settings takes what its pages hold and keeps
    // what the project holds outside them: a load limit the load axis reads
    // as its maximum and a sensor name stay, and a cell typed within the
    // limit is stored as typed.
    void useControllerSettingsKeepsThePcVariables()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(app.createProject(QStringLiteral("Kept"), fixture.projects.path(), QString(),
                                  fixturePath(QStringLiteral("pc-variables-ecu.ini")), AppFixture::mockConnection()));
        QVERIFY(fixture.waitForSettledSession());
        // A new project may already differ from what the simulated ECU holds. Taking the ECU's
        // tune here gives both sides the same pages, so that the edit below is the only
        // difference.
        if (app.syncPending())
            app.resolveSync(0);
        QVERIFY(fixture.waitForStatus(kConnected));
        // The pages as the ECU holds them, to compare with after the sync has dropped the edit.
        const QMap<int, QByteArray> ecuPages = project.pageImages();
        const double ecuLimit = tuneValue(app, QStringLiteral("rpmLimit"));
        project.setValue(QStringLiteral("loadMax"), 0, 300);
        project.setValueText(QStringLiteral("sensorAlias"), QStringLiteral("Ethanol"), 0);
        // The number of entries in the tune; the sync must neither lose one nor add one.
        const qsizetype entries = project.tune->fields.size();

        app.setWorkOffline(true);
        QVERIFY(fixture.waitForStatus(QStringLiteral("Disconnected")));
        project.setValue(QStringLiteral("rpmLimit"), 0, ecuLimit + 100);
        app.setWorkOffline(false);
        // Only rpmLimit differs on the pages. The two values set before are no part of them and
        // must raise no row.
        QTRY_VERIFY_WITH_TIMEOUT(app.syncPending(), kSessionTimeoutMs);
        app.resolveSync(0);
        QTRY_COMPARE(app.statusMessage(), QStringLiteral("Loaded tune from ECU; it replaced 1 of your own changes: "
                                                         "rpmLimit %1 by the ECU's %2.")
                                              .arg(ecuLimit + 100)
                                              .arg(ecuLimit));

        QCOMPARE(tuneValue(app, QStringLiteral("rpmLimit")), ecuLimit);
        QCOMPARE(project.tune->fields.size(), entries);
        QCOMPARE(tuneValue(app, QStringLiteral("loadMax")), 300.0);
        QCOMPARE(project.tune->fields.find(QStringLiteral("sensorAlias"))->stringValue, QStringLiteral("Ethanol"));
        // Byte for byte the pages of before the edit: restoring the values outside the pages must
        // not have touched them.
        QCOMPARE(project.pageImages(), ecuPages);
        // With loadMax still at 300, 280 is inside the limit, and the byte's own largest value
        // holds it at 255. Had the limit been lost and read as 0, the value would have been held
        // there. 60 then passes unchanged and leaves no note.
        project.setValue(QStringLiteral("veLoadBins"), 2, 280);
        QCOMPARE(project.value(QStringLiteral("veLoadBins"), 2), 255.0); // its byte's bound, not the limit's 0
        project.setValue(QStringLiteral("veLoadBins"), 2, 60);
        QCOMPARE(project.value(QStringLiteral("veLoadBins"), 2), 60.0);
        QCOMPARE(project.limitNote(), QString());

        // And so it is saved.
        const QString path = project.projectPath;
        app.closeProject();
        // The test makes no save of its own, so a value found after reopening shows that the sync
        // left the project saved with it.
        QVERIFY(app.openProject(path));
        QCOMPARE(tuneValue(app, QStringLiteral("loadMax")), 300.0);
    }

    void editsTravelInChunks_data()
    {
        QTest::addColumn<int>("blockingFactor");
        QTest::addColumn<Chunks>("chunks");
        // 300 bytes from offset 16 end at 316. Two full chunks reach 16 + 256 = 272, and the last
        // one holds the remaining 44.
        const Chunks byDefault{{16, 128}, {144, 128}, {272, 44}};
        QTest::newRow("factor 0 means 128") << 0 << byDefault;
        // Four chunks of 64 reach the same offset 272, which leaves the same rest of 44.
        QTest::newRow("factor 64") << 64 << Chunks{{16, 64}, {80, 64}, {144, 64}, {208, 64}, {272, 44}};
        QTest::newRow("factor 200 is capped at 128") << 200 << byDefault;
    }

    void editsTravelInChunks()
    {
        QFETCH(int, blockingFactor);
        QFETCH(Chunks, chunks);
        ChunkRecorder recorder; // outlives the session that calls it
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(app.createProject(QStringLiteral("Chunks"), fixture.projects.path(), {},
                                  definitionWithBlockingFactor(fixture.projects, blockingFactor),
                                  AppFixture::mockConnection()));
        QVERIFY(fixture.waitForStatus(kConnected));
        // Installed once the session is connected, so that nothing but the writes of the edit
        // below is recorded.
        recorder.install(app.commsController());

        // The pattern counts 0 to 96 and starts over; each value stays below 128, so the cast to
        // char changes none.
        QByteArray bytes(300, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 97);
        QByteArray stored;
        // The returned text is the reason for a refusal; an empty one means the bytes were taken.
        QCOMPARE(app.projectManager().overwriteRawBytes(2, 16, bytes, &stored), QString());
        // The count is awaited first and the list compared afterwards, so that wrong offsets show
        // as a difference between two lists and not as a timeout.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.taken().size(), chunks.size(), kSessionTimeoutMs);
        QCOMPARE(recorder.taken(), chunks);
    }

    void editsOfflineAreNotSent()
    {
        ChunkRecorder recorder; // outlives the session that calls it
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Quiet")));
        QVERIFY(fixture.waitForStatus(kConnected));
        recorder.install(app.commsController());
        // The handler is in place before the session goes off, so that a write slipping out during
        // the change would be caught too.
        app.setWorkOffline(true);
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 950);
        // A write that must not happen gives nothing to wait for, so the session gets 300 ms in
        // which it could send one.
        QTest::qWait(300);
        QVERIFY(recorder.taken().isEmpty());
    }

    // Each answer of the session carries the number of the set-up it belongs to. One that arrives
    // under an older number must leave the project now open as it is: its tune, file, status and
    // connection.
    void answersOfAnEarlierSetUpChangeNothing()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("First")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const quint64 earlier = app.connectionGeneration();
        // A copy of the first project's tune. It is given a limit below that the second project
        // does not hold, so that taking it by mistake would show.
        vl::tune::Tune foreign = *app.projectManager().tune;

        QVERIFY(fixture.createProject(QStringLiteral("Second")));
        QVERIFY(fixture.waitForStatus(kConnected));
        QVERIFY(app.connectionGeneration() > earlier);
        const QString secondPath = app.projectManager().projectPath;
        // Noted to show later that the file of the second project was not written again either.
        const QDateTime savedAt = QFileInfo(secondPath).lastModified();
        const double limit = tuneValue(app, QStringLiteral("rpmLimit"));
        const QString status = app.statusMessage();

        foreign.fields.find(QStringLiteral("rpmLimit"))->scalarValue = limit + 555;
        CommsController *comms = app.commsController();
        // Emitted by hand in place of late answers: a tune to adopt, a failed burn, a
        // configuration error, a foreign signature and a page the ECU changed. Each would alter
        // something checked below if its number were ignored.
        emit comms->useEcuTune(std::make_shared<vl::tune::Tune>(foreign), earlier);
        emit comms->burnFinished(false, QStringLiteral("Burn Page 1 failed."), earlier);
        emit comms->configErrorDetected(QStringLiteral("old error"), earlier);
        emit comms->signatureMismatch(app.projectVersion(), QStringLiteral("other"), earlier);
        emit comms->ecuPageRefreshed(1, QByteArray(32, '\x11'), earlier);
        // Lets queued deliveries run, so that the checks do not pass merely because nothing has
        // arrived yet.
        QCoreApplication::processEvents();

        QCOMPARE(tuneValue(app, QStringLiteral("rpmLimit")), limit);
        QVERIFY(!app.tuneModified());
        QCOMPARE(QFileInfo(secondPath).lastModified(), savedAt);
        QCOMPARE(app.statusMessage(), status);
        QCOMPARE(app.configError(), QString());
        QVERIFY(!app.signatureMismatchPending());
        QVERIFY(!app.workOffline());

        // The same answer of the current set-up is taken.
        emit comms->configErrorDetected(QStringLiteral("current error"), app.connectionGeneration());
        // The counterpart to the checks above, which would also pass if the signals reached
        // nobody.
        QCOMPARE(app.configError(), QStringLiteral("current error"));
    }

    // The pages the ECU was last seen to hold take the bytes it burned from
    // the window, so that a later burn from the command line counts as
    // chosen only what the ECU never burned, and still sees a change the ECU
    // made on its own. A write it only took into its working memory stays
    // chosen, marked as sent.
    void theEcuRecordHoldsWhatTheEcuTookFromTheWindow()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("Recorded")));
        QVERIFY(fixture.waitForStatus(kConnected));
        // Mirrors page 1 as the ECU holds it, starting from the project's page, which equals the
        // ECU's once the session is connected.
        EcuPageMirror ecu;
        ecu.install(app.commsController(), 1, project.pageImages().value(1));
        QVERIFY(project.tune->ecuPages);
        QCOMPARE(project.tune->ecuPages->value(1), ecu.current());

        const double limit = tuneValue(app, QStringLiteral("rpmLimit"));
        // The bytes read at connection, which the record has to keep until a burn.
        const QByteArray read = ecu.current();
        project.setValue(QStringLiteral("rpmLimit"), 0, limit + 100);
        // Queued is not taken: the record moves only with the ECU's answer.
        QCOMPARE(project.tune->ecuPages->value(1), read);
        const QByteArray edited = project.pageImages().value(1);
        QTRY_COMPARE_WITH_TIMEOUT(ecu.current(), edited, kSessionTimeoutMs);
        // The mirror shows that the bytes arrived; the mark on the choice shows that the project
        // has learned of it. Both are needed before the record is looked at.
        QTRY_VERIFY_WITH_TIMEOUT(!project.tune->chosen.sent(QStringLiteral("rpmLimit")).isEmpty(), kSessionTimeoutMs);
        // Sent is not burned: the record still holds the bytes first read, and index 0, the one
        // cell of the scalar, stays chosen.
        QCOMPARE(project.tune->ecuPages->value(1), read);
        QCOMPARE(project.tune->chosen.value(QStringLiteral("rpmLimit")), QSet<qint32>{0});
        app.burn();
        // The burn moves the record to the edited page and ends both the choice and its sent mark,
        // without changing the project's own bytes.
        QTRY_COMPARE_WITH_TIMEOUT(project.tune->ecuPages->value(1), edited, kSessionTimeoutMs);
        QVERIFY(!project.tune->chosen.anySent());
        QVERIFY(!project.tune->chosen.contains(QStringLiteral("rpmLimit")));
        QCOMPARE(project.pageImages().value(1), edited);

        // A write the ECU did not acknowledge is not taken either.
        CommsController *comms = app.commsController();
        // Reports a failed write by hand. It runs on the comms thread, as the session's own calls
        // of this handler do, and blocks until the handler has returned. The two refused bytes are
        // for offset 2, where rpmLimit lies.
        QMetaObject::invokeMethod(
            comms,
            [comms] {
                vl::comms::LiveDataService::ChunkWrite refused;
                refused.pageIndex = 0;
                refused.offset = 2;
                refused.data = QByteArray::fromHex("0102");
                refused.failures = 1;
                comms->liveData().onChunkWriteFailed(refused, QStringLiteral("no answer"));
            },
            Qt::BlockingQueuedConnection);
        // The message is awaited first, so that the record is compared after the failure has been
        // dealt with.
        QTRY_VERIFY_WITH_TIMEOUT(app.statusMessage().startsWith(QStringLiteral("Tune write failed")), kSessionTimeoutMs);
        QCOMPARE(project.tune->ecuPages->value(1), edited);

        // An edit made offline never reaches the ECU, and the ECU changes a
        // setting behind the project.
        app.setWorkOffline(true);
        QVERIFY(fixture.waitForStatus(QStringLiteral("Disconnected")));
        const double idle = tuneValue(app, QStringLiteral("idleTarget"));
        project.setValue(QStringLiteral("idleTarget"), 0, idle + 50);
        // Nothing was sent, so the record stays at what the ECU burned, while the project's page
        // already holds the new idle target.
        QCOMPARE(project.tune->ecuPages->value(1), edited);
        app.saveProject();
        const QString path = project.projectPath;
        app.closeProject();
        QVERIFY(app.openProject(path));
        vl::project::ProjectManager &reopened = app.projectManager();
        QVERIFY(reopened.tune->ecuPages);
        // The record was saved and read back as it stood, without the offline edit in it.
        QCOMPARE(reopened.tune->ecuPages->value(1), edited);

        // The burn's reading: the chosen values are those that differ from the
        // record; the ECU must hold the record everywhere else.
        const vl::ini::IniFile &definition = *reopened.definition;
        vl::tune::TuneCodec codec;
        // Turns the recorded bytes into a tune of its own, so that a comparison by field gives
        // what the project wants and the ECU does not hold.
        const vl::tune::Tune seen = codec.decodePages(*reopened.tune->ecuPages, definition);
        QStringList chosen;
        for (const auto &change : vl::tune::compareFields(seen, *reopened.tune, definition).fields)
            chosen << change.first;
        // rpmLimit is not in the list, because its burn moved the record; only the edit made
        // offline still counts as chosen.
        QCOMPARE(chosen, QStringList{QStringLiteral("idleTarget")});

        // The tune as a burn would leave it: the ECU's page decoded, with the chosen fields of the
        // project laid over it.
        const auto burned = [&](const QByteArray &ecuPage) {
            vl::tune::Tune written = codec.decodePages({{1, ecuPage}}, definition);
            for (const QString &name : chosen)
                written.fields.insertOrAssign(name, *reopened.tune->fields.find(name));
            return written;
        };
        // When the ECU still holds the record, laying the chosen field over it gives exactly the
        // project's tune, and encoding that gives the project's page.
        const vl::tune::Tune untouched = burned(edited);
        QVERIFY(vl::tune::compareFields(untouched, *reopened.tune, definition).fields.isEmpty());
        const QByteArray sent = codec.encodePages(untouched, definition).value(1);
        QCOMPARE(sent, reopened.pageImages().value(1));
        QVERIFY(sent != edited); // the ECU's bytes with the offline edit made on them

        QByteArray changedByEcu = edited;
        // Steps to the next of the four modes and keeps the two low bits, so 3 becomes 0. The byte
        // therefore changes whatever it held, and stays a valid mode.
        changedByEcu[4] = char((changedByEcu.at(4) + 1) & 0x03); // launchMode
        QStringList elsewhere;
        for (const auto &change : vl::tune::compareFields(burned(changedByEcu), *reopened.tune, definition).fields)
            elsewhere << change.first;
        // The overlay covers idleTarget but not launchMode, so the change the ECU made on its own
        // is left as the one difference.
        QCOMPARE(elsewhere, QStringList{QStringLiteral("launchMode")});
    }

    // A project saved while its writes still wait for the ECU (an import
    // saves at once) gets the record of what the ECU then took (sent, and
    // then burned) on disk, without another save by the user; a project with
    // unsaved values keeps the file as the user saved it.
    void theSavedRecordFollowsWhatTheEcuTook()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("Imported")));
        QVERIFY(fixture.waitForStatus(kConnected));
        EcuPageMirror ecu;
        ecu.install(app.commsController(), 1, project.pageImages().value(1));
        // The tune file has the project file's name with another suffix.
        const QString tunePath = vl::project::changeSuffix(project.projectPath, QStringLiteral(".vltune"));
        const auto contents = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Reads the file anew at each call, so that waiting on it watches the disk and not the
        // project in memory. A file without a record gives empty bytes.
        const auto savedRecord = [&tunePath] {
            const vl::tune::Tune saved = vl::project::loadTuneFile(tunePath);
            return saved.ecuPages ? saved.ecuPages->value(1) : QByteArray();
        };

        const double limit = tuneValue(app, QStringLiteral("rpmLimit"));
        project.setValue(QStringLiteral("rpmLimit"), 0, limit + 100);
        // Saved straight after the edit, when the write may still be on its way. What the ECU
        // takes later can only reach the file by a save of the program's own.
        app.saveProject();
        const QByteArray edited = project.pageImages().value(1);
        QTRY_COMPARE_WITH_TIMEOUT(ecu.current(), edited, kSessionTimeoutMs);
        // The sent mark is looked for in the file. No further saveProject is called, so the mark
        // got there by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!vl::project::loadTuneFile(tunePath).chosen.sent(QStringLiteral("rpmLimit")).isEmpty(),
                                 kSessionTimeoutMs);
        app.burn();
        QTRY_COMPARE_WITH_TIMEOUT(savedRecord(), edited, kSessionTimeoutMs);
        // Bringing the saved record up to date must not leave the project looking unsaved.
        QVERIFY(!app.tuneModified());

        // Unsaved: the file stays as saved, the record in memory moves.
        const QByteArray before = contents(tunePath);
        project.setValue(QStringLiteral("rpmLimit"), 0, limit + 200);
        const QByteArray again = project.pageImages().value(1);
        QTRY_VERIFY_WITH_TIMEOUT(!project.tune->chosen.sent(QStringLiteral("rpmLimit")).isEmpty(), kSessionTimeoutMs);
        app.burn();
        QTRY_COMPARE_WITH_TIMEOUT(project.tune->ecuPages->value(1), again, kSessionTimeoutMs);
        // limit + 200 was never saved, so the project stays modified. Had the file taken the new
        // record here, it would say the ECU burned a page that does not match the values beside
        // it.
        QVERIFY(app.tuneModified());
        QCOMPARE(contents(tunePath), before);
    }

    // A page the ECU changed on its own replaces the project's values of that
    // page, and the status names each field whose value it replaced.
    void anEcuPageRefreshNamesTheFieldsItChanged()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Refreshed")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const double idle = tuneValue(app, QStringLiteral("idleTarget"));
        QByteArray page = app.projectManager().pageImages().value(1);
        // Bytes 2 to 4 are written below, so the page needs at least five.
        QVERIFY(page.size() >= 5);
        // rpmLimit is two bytes with the low one first: 0xE1 + 256 * 0x10 = 225 + 4096 = 4321.
        page[2] = char(0xE1); // rpmLimit 4321
        page[3] = char(0x10);
        page[4] = char((page.at(4) + 1) & 0x03); // launchMode

        // Carries the current connection number; under an older one the page would be ignored.
        emit app.commsController()->ecuPageRefreshed(1, page, app.connectionGeneration());
        QCOMPARE(tuneValue(app, QStringLiteral("rpmLimit")), 4321.0);
        QCOMPARE(tuneValue(app, QStringLiteral("idleTarget")), idle);
        QVERIFY(app.tuneModified());
        // idleTarget is on the same page but kept its value, so it must not be named.
        QCOMPARE(app.statusMessage(),
                 QStringLiteral("ECU changed its settings; tune updated from ECU: rpmLimit, launchMode"));
    }

    // A page the ECU changed on its own: the record of what it holds follows
    // the read. A choice it still holds in its working memory stays a
    // choice, sent and not burned, and the record keeps what its flash
    // held there; a choice whose number the ECU replaced takes the ECU's
    // number like every other value of the page, ends, and is named with
    // both numbers. Of a table, cell by cell.
    void anEcuPageRefreshKeepsTheChoicesTheEcuHolds()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("RefreshedChoices")));
        QVERIFY(fixture.waitForStatus(kConnected));
        // One mirror for each of the two pages, both installed before the edits so that no write
        // is missed.
        EcuPageMirror settings;
        settings.install(app.commsController(), 1, project.pageImages().value(1));
        EcuPageMirror table;
        table.install(app.commsController(), 2, project.pageImages().value(2));
        QVERIFY(project.tune->ecuPages);
        // What the ECU's flash holds before any edit. Where a choice stays unburned, the record
        // has to keep these bytes.
        const QByteArray flash = project.tune->ecuPages->value(1);
        const QByteArray tableFlash = project.tune->ecuPages->value(2);

        const double idle = tuneValue(app, QStringLiteral("idleTarget"));
        const double limit = tuneValue(app, QStringLiteral("rpmLimit"));
        const double cell0 = project.value(QStringLiteral("veTable"), 0);
        const double cell1 = project.value(QStringLiteral("veTable"), 1);
        // Two scalars on page 1 and two cells on page 2 are chosen. Of each pair, the ECU will
        // keep one and replace the other.
        project.setValue(QStringLiteral("idleTarget"), 0, idle + 50);
        project.setValue(QStringLiteral("rpmLimit"), 0, limit + 100);
        project.setValue(QStringLiteral("veTable"), 0, cell0 + 10);
        project.setValue(QStringLiteral("veTable"), 1, cell1 + 10);
        // Both the bytes and the sent marks have to be in place before the refresh, since the
        // outcome depends on what the ECU already holds of each choice.
        QTRY_COMPARE_WITH_TIMEOUT(settings.current(), project.pageImages().value(1), kSessionTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(table.current(), project.pageImages().value(2), kSessionTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(project.tune->chosen.sent(QStringLiteral("veTable")), (QSet<qint32>{0, 1}),
                                  kSessionTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!project.tune->chosen.sent(QStringLiteral("rpmLimit")).isEmpty()
                                     && !project.tune->chosen.sent(QStringLiteral("idleTarget")).isEmpty(),
                                 kSessionTimeoutMs);

        // The ECU sets rpmLimit 4321 and another launch mode itself.
        QByteArray page = settings.current();
        // Starts from the ECU's own page, so the bytes of idleTarget are those it took. The limit
        // becomes 0xE1 + 256 * 0x10 = 4321 in place of the number sent, and the mode moves on by
        // one.
        page[2] = char(0xE1);
        page[3] = char(0x10);
        page[4] = char((page.at(4) + 1) & 0x03);
        emit app.commsController()->ecuPageRefreshed(1, page, app.connectionGeneration());
        QCOMPARE(tuneValue(app, QStringLiteral("rpmLimit")), 4321.0);
        QCOMPARE(tuneValue(app, QStringLiteral("idleTarget")), idle + 50);
        // The ECU still holds the chosen idle target in its working memory, so the choice lives on
        // and stays marked as sent.
        QCOMPARE(project.tune->chosen.value(QStringLiteral("idleTarget")), QSet<qint32>{0});
        QVERIFY(!project.tune->chosen.sent(QStringLiteral("idleTarget")).isEmpty());
        // The ECU's number replaced this choice. It ends altogether, with its sent mark, so that a
        // later burn does not count it as the user's wish.
        QVERIFY(!project.tune->chosen.contains(QStringLiteral("rpmLimit")));
        QVERIFY(project.tune->chosen.sent(QStringLiteral("rpmLimit")).isEmpty());
        // Bytes 0 and 1 hold idleTarget, which is sent but not burned, so the record keeps the
        // flash's bytes there. From byte 2 on it follows the page just read.
        QCOMPARE(project.tune->ecuPages->value(1).left(2), flash.left(2));
        QCOMPARE(project.tune->ecuPages->value(1).mid(2), page.mid(2));
        QCOMPARE(project.pageImages().value(1), page);
        // Both changed fields are listed, but only rpmLimit was a choice of the user, so it alone
        // counts as replaced and is given with both numbers.
        QCOMPARE(app.statusMessage(),
                 QStringLiteral("ECU changed its settings; tune updated from ECU: rpmLimit, launchMode; it replaced "
                                "1 of your own changes: rpmLimit %1 by the ECU's 4321.")
                     .arg(limit + 100));

        // Of the two cells chosen, the ECU replaces the second.
        QByteArray cells = table.current();
        // The second cell is the byte at offset 1, and 99 is stored as it stands. The first cell
        // keeps the byte the ECU took.
        cells[1] = char(99);
        emit app.commsController()->ecuPageRefreshed(2, cells, app.connectionGeneration());
        QCOMPARE(project.value(QStringLiteral("veTable"), 0), cell0 + 10);
        QCOMPARE(project.value(QStringLiteral("veTable"), 1), 99.0);
        // A table's choice is a set of cell indexes: cell 1 leaves it, while cell 0 stays chosen
        // and sent.
        QCOMPARE(project.tune->chosen.value(QStringLiteral("veTable")), QSet<qint32>{0});
        QCOMPARE(project.tune->chosen.sent(QStringLiteral("veTable")), QSet<qint32>{0});
        // For the table the same split runs between single bytes: the flash's value for cell 0,
        // the page just read for the rest.
        QCOMPARE(project.tune->ecuPages->value(2).at(0), tableFlash.at(0));
        QCOMPARE(project.tune->ecuPages->value(2).mid(1), cells.mid(1));

        // The burn ends the choices the ECU held, and the record is the pages.
        app.burn();
        QTRY_VERIFY_WITH_TIMEOUT(project.tune->chosen.isEmpty(), kSessionTimeoutMs);
        // With the choices burned, no byte is held back any more, and the record equals the full
        // pages the ECU has.
        QCOMPARE(project.tune->ecuPages->value(1), page);
        QCOMPARE(project.tune->ecuPages->value(2), cells);
        QVERIFY(!project.tune->chosen.anySent());
    }

    void aSignatureMismatchOverTcpBridgeSavesTheProjectOffline()
    {
        // Declared before the fixture, so it is destroyed after it and the session does not lose
        // its ECU while the project is still open.
        SimulatedEcuServer server;
        QVERIFY(server.start(QStringLiteral("other ecu 2.0")));
        AppFixture fixture;
        AppController &app = *fixture.app;
        // Connects over TCP on the loopback address to the port the process printed, so the
        // signature comes through a real connection.
        QVERIFY(fixture.createProject(QStringLiteral("Mismatch"),
                                      {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                       {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                       {QStringLiteral("tcpPort"), server.port}}));
        QTRY_VERIFY_WITH_TIMEOUT(app.signatureMismatchPending(), kSessionTimeoutMs);
        QCOMPARE(app.expectedSignature(), QStringLiteral("velmora app 1.0"));
        QCOMPARE(app.detectedSignature(), QStringLiteral("other ecu 2.0"));
        // The controller goes offline by itself, and the project's document says so too, so a
        // reopened project does not connect to the wrong ECU again.
        QVERIFY(app.workOffline());
        QVERIFY(fixture.projectDocument().value(QStringLiteral("workOffline")).toBool());
        QVERIFY(app.statusMessage().startsWith(QStringLiteral("Signature mismatch: ")));

        app.setWorkOffline(false); // refused while the mismatch is pending
        QVERIFY(app.workOffline());

        // Accepting the definition as it is ends the question but not the offline state.
        app.keepMismatchedProjectOffline();
        QVERIFY(!app.signatureMismatchPending());
        QVERIFY(app.workOffline());
        QCOMPARE(app.statusMessage(), QStringLiteral("Working offline with the existing project definition."));
    }

    void ecuRestartDismissesThePowerCycleWarning_data()
    {
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<bool>("stillRequired");
        // The step from 101 to 5 s can only come from an ECU that started again, which is what the
        // warning asks for.
        QTest::newRow("100 101 5: uptime went back") << QList<double>{100, 101, 5} << false;
        // Taken as a reading, the 0 after 100 would look like a restart; skipped, the uptime just
        // goes from 100 to 101.
        QTest::newRow("100 0 101: a zero is no reading") << QList<double>{100, 0, 101} << true;
        // NaN is no reading either: from 100 to 120 the uptime has only grown.
        QTest::newRow("NaN in between") << QList<double>{100, qQNaN(), 120} << true;
    }

    void ecuRestartDismissesThePowerCycleWarning()
    {
        QFETCH(QList<double>, seconds);
        QFETCH(bool, stillRequired);
        AppFixture fixture;
        AppController &app = *fixture.app;
        // Raised by hand, so the test needs neither a project nor a setting that asks for a power
        // cycle.
        app.projectManager().powerCycleRequiredChanged(true);
        QVERIFY(app.powerCycleRequired());
        // One tick for each value, awaited before the next, so that no reading is overwritten
        // before the controller has seen it.
        for (const double value : seconds)
            QVERIFY(deliverLive(app, {{QStringLiteral("seconds"), value}}));
        QCOMPARE(app.powerCycleRequired(), stillRequired);
    }

    // However long a tick's handlers take, the views keep half the GUI
    // thread for input and frames over the ticks.
    void heavyTicksLeaveTheViewsHalfTheTime()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Heavy")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const HeavyRefreshes refreshes(app, 30'000'000);
        // Judges the pauses over at least eight refreshes, and gives up after a minute if they do
        // not come.
        QVERIFY(QTest::qWaitFor([&] { return refreshes.count() >= 8; }, 60000));
        // Names the first refresh that left the views too little time; an empty text means there
        // was none.
        const QString tooSoon = refreshes.firstTooSoon();
        QVERIFY2(tooSoon.isEmpty(), qPrintable(tooSoon));
    }

    void liveObjectsAreSharedPerText()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QObject *rpm = app.liveChannel(QStringLiteral("rpm"));
        // One object per text, so that many views showing one channel share it. Channels and
        // expressions are kept apart even for equal text, and a leading space makes another
        // channel, as the text is not trimmed here.
        QCOMPARE(app.liveChannel(QStringLiteral("rpm")), rpm);
        QVERIFY(app.liveExpression(QStringLiteral("rpm")) != rpm);
        QVERIFY(app.liveChannel(QStringLiteral(" rpm")) != rpm);
        QCOMPARE(app.liveExpression(QStringLiteral("rpm")), app.liveExpression(QStringLiteral("rpm")));
        QCOMPARE(rpm->parent(), &app);
        // CppOwnership keeps the script engine's garbage collector away from an object that
        // belongs to the controller and that several views may hold.
        QCOMPARE(QJSEngine::objectOwnership(rpm), QJSEngine::CppOwnership);
        // An empty expression counts as 1, which is true where it stands for a condition.
        QCOMPARE(app.liveExpression(QString())->property("value").toDouble(), 1.0);
    }

    void watchedLiveObjectsSignalRealChangesOnly()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        auto *rpm = qobject_cast<LiveExpression *>(app.liveChannel(QStringLiteral("rpm")));
        auto *unwatched = qobject_cast<LiveExpression *>(app.liveChannel(QStringLiteral("map")));
        // The spy's connection is what makes this object watched; the one for map has no listener
        // and so is left to go stale.
        QSignalSpy changes(rpm, &LiveExpression::valueChanged);

        QVERIFY(deliverLive(app, {{QStringLiteral("rpm"), qQNaN()}, {QStringLiteral("map"), 40}}));
        // From the resting number to NaN is one change. NaN never compares equal to itself, so the
        // next tick shows whether two of them are taken as the same.
        QCOMPARE(changes.size(), 1);
        QVERIFY(std::isnan(rpm->value()));
        QVERIFY(unwatched->isStale());

        QVERIFY(deliverLive(app, {{QStringLiteral("rpm"), qQNaN()}, {QStringLiteral("map"), 41}}));
        QCOMPARE(changes.size(), 1); // NaN to NaN is no change

        QVERIFY(deliverLive(app, {{QStringLiteral("rpm"), 0}, {QStringLiteral("map"), 42}}));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(unwatched->value(), 42.0); // a stale object computes on its read
        QVERIFY(!unwatched->isStale());
    }

    // Before the ECU sends anything, a sensor sent as a byte offset by 40
    // reads -40 whether the channel or a formula applies the offset, in
    // every way a view reads it (the readouts' expressions, the lists' rows
    // and single reads); a signed hundredth of a degree reads 0.
    void channelsReadAlikeBeforeAnyData()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        // Set before there is a project, so that no connection is made and no data can arrive.
        app.setWorkOffline(true);
        QVERIFY(app.createProject(QStringLiteral("Resting"), fixture.projects.path(), QString(),
                                  fixturePath(QStringLiteral("datalog-views-ecu.ini")), AppFixture::mockConnection()));
        QCOMPARE(app.connectionStatus(), QStringLiteral("Disconnected"));
        // A byte of 0 less the offset of 40 gives -40. One of the two names applies the offset in
        // the channel and the other in a formula, and both must read alike.
        for (const QString &name : {QStringLiteral("iat"), QStringLiteral("intake")}) {
            QCOMPARE(app.liveValue(name), -40.0);
            QCOMPARE(app.dialogExpression(name), -40.0);
            QCOMPARE(app.widgetListValue({{QStringLiteral("channelName"), name}}).toDouble(), -40.0);
        }
        QCOMPARE(app.liveValue(QStringLiteral("coolant")), 0.0);
        QCOMPARE(app.dialogExpression(QStringLiteral("coolant")), 0.0);
        // -40 + 40 = 0: a formula starts from the channel's offset value, not from the bare byte.
        QCOMPARE(app.dialogExpression(QStringLiteral("iat + 40")), 0.0);
        QVERIFY(!app.engineRunning());
    }

    // Before the ECU sends anything a computed channel reads its formula
    // over zero bytes as the first record gives it, worked out once for the
    // tune it reads: however many views read it and however many refreshes
    // come, a running sum stays at its first step; an edit of a constant
    // the formula reads, and the edit given back, show at once in every
    // read, the project closed and opened again alike; a formula that reads
    // the wall clock follows it.
    void aComputedChannelRestsOnceForTheTuneItReads()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QByteArray text = readFixture(QStringLiteral("app-ecu.ini"));
        const QByteArray doubled("   doubleRpm        = { rpm * 2 }");
        // The new lines go in behind a known one. Without this check a changed fixture would leave
        // the text as it was, and the test would fail later for a reason hard to see.
        QVERIFY(text.contains(doubled));
        // counted grows by 1 at each evaluation, halfLimit reads a constant and a channel,
        // sumOfBoth reads those two, and wallClock reads the time.
        text.replace(doubled, doubled + "\n   counted = { accumulate(1) }\n   halfLimit = { rpmLimit / 2 + map }"
                                        "\n   sumOfBoth = { counted + halfLimit }\n   wallClock = { timeNow() }");
        const QString definition = fixture.projects.filePath(QStringLiteral("resting-ecu.ini"));
        QFile file(definition);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QVariantMap offline = AppFixture::mockConnection();
        // Part of the connection settings, so the project is offline from its creation.
        offline.insert(QStringLiteral("workOffline"), true);
        QVERIFY(app.createProject(QStringLiteral("Resting"), fixture.projects.path(), QString(), definition, offline));
        QCOMPARE(app.connectionStatus(), QStringLiteral("Disconnected"));

        QObject receiver;
        // An empty handler is enough to make a live object watched. The receiver ties these
        // connections to the test's scope.
        const auto watch = [&](QObject *object) {
            auto *live = qobject_cast<LiveExpression *>(object);
            QObject::connect(live, &LiveExpression::valueChanged, &receiver, [] {});
            return live;
        };
        const QString counted = QStringLiteral("counted");
        LiveExpression *readout = watch(app.liveExpression(counted));
        LiveExpression *channel = watch(app.liveChannel(counted));
        LiveExpression *sum = watch(app.liveExpression(QStringLiteral("sumOfBoth")));
        // Fifteen signals that set views reading again. If a refresh evaluated the formula anew,
        // the sum would have grown past 1 by the reads below.
        for (int i = 0; i < 5; ++i) {
            emit app.liveDataChanged();
            emit app.connectionChanged();
            emit app.projectChanged();
        }
        QCOMPARE(app.liveValue(counted), 1.0);
        QCOMPARE(app.dialogExpression(counted), 1.0);
        QCOMPARE(app.dialogExpression(QStringLiteral("counted * 3")), 3.0);
        QCOMPARE(app.widgetListValue({{QStringLiteral("channelName"), counted}}).toDouble(), 1.0);
        QCOMPARE(readout->value(), 1.0);
        QCOMPARE(channel->value(), 1.0);
        // A formula that reads the wall clock follows it from second to second.
        const double started = app.liveValue(QStringLiteral("wallClock"));
        QVERIFY(started > 0);
        // The exception to the resting values: this formula depends on more than the tune, so it
        // must move on although nothing was edited.
        QTRY_VERIFY_WITH_TIMEOUT(app.liveValue(QStringLiteral("wallClock")) > started, 5000);
        QCOMPARE(app.connectionStatus(), QStringLiteral("Disconnected"));

        vl::project::ProjectManager &project = app.projectManager();
        const QString halfLimit = QStringLiteral("halfLimit");
        LiveExpression *half = watch(app.liveExpression(halfLimit));
        const double limit = project.value(QStringLiteral("rpmLimit"), 0);
        // map rests at 0 here, so halfLimit is rpmLimit / 2 alone, and sumOfBoth is that plus the
        // 1 of counted.
        QCOMPARE(app.liveValue(halfLimit), limit / 2);
        QCOMPARE(sum->value(), 1 + limit / 2);
        project.setValue(QStringLiteral("rpmLimit"), 0, limit + 100);
        // Read straight after the edit, without waiting: the resting number was worked out for the
        // old limit and must not be given again.
        QCOMPARE(app.liveValue(halfLimit), (limit + 100) / 2);
        QCOMPARE(app.dialogExpression(halfLimit), (limit + 100) / 2);
        QCOMPARE(half->value(), (limit + 100) / 2);
        QCOMPARE(sum->value(), 1 + (limit + 100) / 2);
        {
            // The guard marks the edit as one being given back; the block ends it before the
            // values are read.
            vl::project::ProjectManager::Restoring restoring(project);
            project.setValue(QStringLiteral("rpmLimit"), 0, limit);
        }
        QCOMPARE(app.liveValue(halfLimit), limit / 2);
        QCOMPARE(half->value(), limit / 2);
        // The edits touched no constant that counted reads, so its sum must not have taken another
        // step.
        QCOMPARE(app.liveValue(counted), 1.0);
        // Read within an edit group, before the views are told of it.
        project.beginEditGroup();
        project.setValue(QStringLiteral("rpmLimit"), 0, limit + 300);
        QCOMPARE(app.liveValue(halfLimit), (limit + 300) / 2);
        project.endEditGroup();
        // With the group closed the watched object has the value as well, without a tick from an
        // ECU.
        QCOMPARE(half->value(), (limit + 300) / 2);

        project.setValue(QStringLiteral("rpmLimit"), 0, limit + 200);
        app.saveProject();
        const QString path = project.projectPath;
        app.closeProject();
        // With the project closed the channel is unknown, and an unknown channel reads 0.
        QCOMPARE(app.liveValue(halfLimit), 0.0);
        QVERIFY(app.openProject(path));
        QCOMPARE(app.connectionStatus(), QStringLiteral("Disconnected"));
        QCOMPARE(app.liveValue(halfLimit), (limit + 200) / 2);
        // Opening the project again starts the running sum anew, at its first step.
        QCOMPARE(app.liveValue(counted), 1.0);
    }

    // A chain of 120 computed channels, each reading the one before, reads
    // right at its end offline and streaming alike, in every way a view
    // reads it; a ring of two has no number.
    void aLongChainOfComputedChannelsReadsRight()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        // xoc0 is the limit itself and each following channel adds 1, so xoc119 has to read the
        // limit plus 119.
        QByteArray chain("\n   xoc0 = { rpmLimit * 1 }");
        for (int i = 1; i < 120; ++i)
            chain += QStringLiteral("\n   xoc%1 = { xoc%2 + 1 }").arg(i).arg(i - 1).toLatin1();
        // Two channels that need each other: neither can be worked out first, so the answer must
        // be NaN and not an endless recursion.
        chain += "\n   ringA = { ringB + 1 }\n   ringB = { ringA + 1 }";
        QByteArray text = readFixture(QStringLiteral("app-ecu.ini"));
        const QByteArray doubled("   doubleRpm        = { rpm * 2 }");
        QVERIFY(text.contains(doubled));
        text.replace(doubled, doubled + chain);
        const QString definition = fixture.projects.filePath(QStringLiteral("chain-ecu.ini"));
        QFile file(definition);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QVariantMap offline = AppFixture::mockConnection();
        offline.insert(QStringLiteral("workOffline"), true);
        QVERIFY(app.createProject(QStringLiteral("Chain"), fixture.projects.path(), QString(), definition, offline));
        const QString last = QStringLiteral("xoc119");
        // The limit is read at each call, because connecting may change the tune. The difference
        // of two links, 119 - 63 = 56, does not depend on it at all.
        const auto readsRight = [&app, &last] {
            const double limit = tuneValue(app, QStringLiteral("rpmLimit"));
            return app.liveValue(last) == limit + 119 && app.dialogExpression(last) == limit + 119
                   && app.dialogExpression(QStringLiteral("xoc119 - xoc63")) == 56
                   && app.liveValue(QStringLiteral("xoc63")) == limit + 63
                   && std::isnan(app.liveValue(QStringLiteral("ringA")));
        };
        QVERIFY(readsRight());

        app.setWorkOffline(false);
        QVERIFY(fixture.waitForStatus(kConnected));
        // Streamed values must have arrived before the second check, or it would test the resting
        // values once more.
        QTRY_VERIFY_WITH_TIMEOUT(app.commsController()->liveData().hasValues(), kSessionTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(readsRight(), kSessionTimeoutMs);
    }

    void liveValuesAndChannels()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QCOMPARE(app.liveValue(QStringLiteral("unknown")), 0.0);
        QVERIFY(!app.isPlainChannel(QStringLiteral("rpm"))); // no project
        QVERIFY(!app.engineRunning());
        QVERIFY(fixture.createProject(QStringLiteral("Live")));
        // Spaces around the name are ignored here, and a computed or unknown name is no plain
        // channel.
        QVERIFY(app.isPlainChannel(QStringLiteral(" rpm ")));
        QVERIFY(!app.isPlainChannel(QStringLiteral("doubleRpm")));
        QVERIFY(!app.isPlainChannel(QStringLiteral("nothing")));

        QVERIFY(deliverLive(app, {{QStringLiteral("rpm"), 900}}));
        const QVariantList values = app.liveValues({QStringLiteral("rpm"), QString(), QStringLiteral("map")});
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.at(0).toDouble(), 900.0);
        // An empty name keeps its place in the answer as an invalid value, so results can be
        // matched to the names by index.
        QVERIFY(!values.at(1).isValid());
        QCOMPARE(app.dialogExpression(QStringLiteral("rpm")), 900.0);
        QCOMPARE(app.dialogExpression(QStringLiteral("rpm + 100")), 1000.0);
        QVERIFY(app.engineRunning());
        // engineRunning answers from the values just delivered, while engineOn is given time to
        // follow.
        QTRY_VERIFY(app.engineOn());

        // A computed channel reads what its poll published, in every way a
        // view reads it, never a second evaluation on the GUI thread.
        const QString doubled = QStringLiteral("doubleRpm");
        // 5 is not what the formula gives for 900, which is 1800, so a read that evaluated it
        // again would show at once.
        QVERIFY(deliverLive(app, {{QStringLiteral("rpm"), 900}, {doubled, 5}}));
        QCOMPARE(app.liveValue(doubled), 5.0);
        QCOMPARE(app.dialogExpression(doubled), 5.0);
        QCOMPARE(app.widgetListValue({{QStringLiteral("channelName"), doubled}}).toDouble(), 5.0);
        // Inside an expression as well: a readout of "doubleRpm * 2", a
        // dialog's condition or a text's number.
        QCOMPARE(app.dialogExpression(QStringLiteral("doubleRpm * 2")), 10.0);
        QCOMPARE(app.dialogExpression(QStringLiteral("{ doubleRpm > 4 }")), 1.0);
        // 5 + 900 = 905: the published value is used beside a plain channel too.
        QCOMPARE(app.displayNumber(QStringLiteral("doubleRpm + rpm")), 905.0);
    }

    void recentProjectsKeepTenLinesAndShowFive()
    {
        AppFixture fixture;
        QDir().mkpath(fixture.dataDir());
        const QString recent = QDir(fixture.dataDir()).filePath(QStringLiteral("recent_projects.txt"));
        QStringList lines;
        // Twenty lines, twice as many as the file keeps. The project files are created empty,
        // since a line whose file does not exist is not shown.
        for (int i = 0; i < 20; ++i) {
            const QString path = fixture.projects.filePath(QStringLiteral("old%1.vlproj").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            lines << QStringLiteral("Old %1|%2|Alpha build.x.y.z").arg(i).arg(path);
        }
        // Its file was never created, so the line must stay out of the view; it is still kept in
        // the list, as the comparison with the written file shows.
        lines[0] = QStringLiteral("Gone|%1|Alpha build.x").arg(fixture.projects.filePath(QStringLiteral("gone.vlproj")));
        // A line without the third field, the signature: it is shown, with signature and ECU left
        // empty.
        lines[1] = QStringLiteral("Two fields|%1").arg(fixture.projects.filePath(QStringLiteral("old1.vlproj")));
        writeLines(recent, lines);

        AppController &app = *fixture.app;
        app.loadRecentProjects();
        QCOMPARE(app.recentProjects().size(), 5);
        const QVariantMap twoFields = app.recentProjects().first().toMap();
        // The first line is passed over because its file is gone, so the second one leads the five
        // shown.
        QCOMPARE(twoFields.value(QStringLiteral("name")).toString(), QStringLiteral("Two fields"));
        QCOMPARE(twoFields.value(QStringLiteral("signature")).toString(), QString());
        QCOMPARE(twoFields.value(QStringLiteral("ecu")).toString(), QString());
        QCOMPARE(app.recentProjects().at(1).toMap().value(QStringLiteral("ecu")).toString(),
                 QStringLiteral("Alpha \u00B7 y"));

        QVERIFY(fixture.createProject(QStringLiteral("Newest")));
        const QStringList written = readLines(recent);
        // The new project and the first nine of the old lines make ten, the one with the absent
        // file among them; the other eleven old lines are dropped.
        QCOMPARE(written.size(), 10);
        QCOMPARE(written.first(), QStringLiteral("Newest|%1|velmora app 1.0").arg(app.projectManager().projectPath));
        QCOMPARE(written.mid(1), lines.mid(0, 9));
        QCOMPARE(app.recentProjects().size(), 5);
        // Of the signature "velmora app 1.0" only the first word is shown, as it has no build part
        // like the old lines.
        QCOMPARE(app.recentProjects().first().toMap().value(QStringLiteral("ecu")).toString(),
                 QStringLiteral("velmora"));
    }

    // A project whose settings file does not read opens with defaults and
    // says, in one message, which file, why and where it is kept; the kept
    // file outlives the writes of the open. Put back, it opens as it was.
    // Valid JSON with a value of another kind than text does not read
    // either: the layout pasted in as the object an export gives, or a
    // number, would be read as none and the user's pages written over.
    void anUnreadableSettingsFileIsKeptAndTold_data()
    {
        QTest::addColumn<int>("breakage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("trailing comma") << 0 << "Failed to parse settings file: object is missing after a comma";
        QTest::newRow("layout as an object")
            << 1 << "Failed to parse settings file: the value of \"DashboardLayout\" is an object where text belongs";
        QTest::newRow("number for a text")
            << 2 << "Failed to parse settings file: the value of \"DashboardLayout\" is a number where text belongs";
    }

    void anUnreadableSettingsFileIsKeptAndTold()
    {
        QFETCH(int, breakage);
        QFETCH(QString, reason);
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Kept")));
        const QString projectPath = app.projectManager().projectPath;
        // The renamed page is the mark by which the test tells the user's layout from the default
        // one.
        app.dashboard()->renamePage(0, QStringLiteral("My page"));
        app.closeProject();
        const QString file = vl::project::changeSuffix(projectPath, QStringLiteral(".vlsettings"));
        QByteArray good = bytesOnDisk(file);
        QVERIFY(good.contains("My page"));
        QJsonObject settings = QJsonDocument::fromJson(good).object();
        // The settings hold the layout as a text that is itself JSON. Parsing it gives the object
        // that the second row puts in place of the text.
        const QJsonObject layout =
            QJsonDocument::fromJson(settings.value(QStringLiteral("DashboardLayout")).toString().toUtf8()).object();
        QVERIFY(!layout.isEmpty());
        if (breakage == 1)
            settings.insert(QStringLiteral("DashboardLayout"), layout);
        else if (breakage == 2)
            settings.insert(QStringLiteral("DashboardLayout"), 3);
        // The first row cuts the file before its last brace and adds a comma and a brace, so both
        // stand on the last line. Its number is the count of line feeds plus one, and the parser
        // stops behind the two characters, at column 3.
        const QByteArray broken = breakage == 0 ? good.left(good.lastIndexOf('}')) + ",}" // a trailing comma
                                                : QJsonDocument(settings).toJson();
        QVERIFY(putFileBytes(file, broken));
        // A text that does not parse is told with the place it stopped at.
        if (breakage == 0)
            reason += QStringLiteral(" at line %1, column 3").arg(broken.count('\n') + 1);

        QSignalSpy errors(&app, &AppController::errorOccurred);
        QVERIFY(app.openProject(projectPath));
        // One message for the whole open, and one kept file, although the open itself writes
        // settings again.
        QCOMPARE(errors.size(), 1);
        const QStringList kept = keptAsideCopies(file);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Unreadable settings kept aside"));
        const QString message = errors.first().at(1).toString();
        // The start and the end are compared separately, leaving room for other text between them.
        QVERIFY2(message.startsWith(QStringLiteral("The project settings file %1 could not be read (%2). ").arg(file, reason)),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("It is kept as %1; the project opened with default settings.")
                                      .arg(kept.first())),
                 qPrintable(message));
        QVERIFY(app.statusMessage().startsWith(QStringLiteral("Project loaded: Kept")));
        QVERIFY(app.statusMessage().contains(QStringLiteral("kept aside")));
        // The open went on with default pages; the user's layout is now only in the kept file.
        QVERIFY(app.dashboard()->layout().pages.first().title != QStringLiteral("My page"));
        // The open stored a default layout: a new file, the kept one untouched.
        app.saveProject();
        app.closeProject();
        QVERIFY(bytesOnDisk(file).contains("DashboardLayout"));
        QCOMPARE(keptAsideCopies(file), kept);
        // Byte for byte the broken file, so that it can be mended by hand.
        QCOMPARE(bytesOnDisk(kept.first()), broken);

        // Mended by hand and put back: nothing was lost.
        QVERIFY(QFile::remove(file));
        QVERIFY(putFileBytes(file, good));
        errors.clear();
        QVERIFY(app.openProject(projectPath));
        QCOMPARE(errors.size(), 0);
        QCOMPARE(app.dashboard()->layout().pages.first().title, QStringLiteral("My page"));
    }

    // The files of the data directory that are written back whole: one that
    // does not read is kept aside at start and told once the start ends.
    void unreadableFilesAtStartAreKeptAndTold_data()
    {
        // The text told is the start of the message, with %1 standing for the file's path.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<QString>("told");
        QTest::newRow("settings") << "settings.json" << QByteArray("{\"Theme\": 1,}")
                                  << "The application settings file %1 could not be read (Failed to parse app "
                                     "settings: ";
        QTest::newRow("recent projects, not text")
            << "recent_projects.txt" << QByteArray("Old|/p/old.vlproj\xff\xfe|sig\n")
            << "The recent projects list %1 could not be read (it is not UTF-8 text). It is kept as ";
        // 1024 * 1024 + 1 = 1048577 bytes, one more than the limit. The path occurs twice in the
        // text, and arg fills both places.
        QTest::newRow("recent projects, too large")
            << "recent_projects.txt" << QByteArray(1024 * 1024 + 1, 'a')
            << "The recent projects list %1 could not be read (%1 is too large (1048577 bytes; the limit is 1048576 "
               "bytes)). It is kept as ";
    }

    void unreadableFilesAtStartAreKeptAndTold()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, broken);
        QFETCH(QString, told);
        AppFixture fixture;
        const QString file = QDir(fixture.dataDir()).filePath(name);
        // The files are read when a controller is made, so the first one has to go before the
        // broken file is put in place; it could otherwise write over it.
        fixture.app.reset();
        QVERIFY(putFileBytes(file, broken));
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        AppController &app = *fixture.app;
        const QStringList kept = keptAsideCopies(file);
        // The copy is made while the controller is constructed, before start is called and before
        // anybody can be told.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(bytesOnDisk(kept.first()), broken);

        // Connected before start, which is when the message is sent.
        QSignalSpy errors(&app, &AppController::errorOccurred);
        app.start();
        QCOMPARE(errors.size(), 1);
        const QString message = errors.first().at(1).toString();
        QVERIFY2(message.startsWith(told.arg(file)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("It is kept as %1; ").arg(kept.first())), qPrintable(message));

        // The program's later writes make a new file beside the kept one.
        QVERIFY(fixture.createProject(QStringLiteral("After")));
        // Makes the program store its settings, as creating the project made it store the recent
        // list, so that the broken file of either kind gets a successor.
        app.completeFirstRun(false);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(keptAsideCopies(file), kept);
        QCOMPARE(bytesOnDisk(kept.first()), broken);
        // The later writes succeed and repeat nothing.
        QCOMPARE(errors.size(), 1);
    }

    // Page bytes of the tune document that are no base64 text are told when
    // the project opens; the fields' values stay.
    void unreadTunePagesAreToldAtOpen()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Paged")));
        QVERIFY(fixture.waitForSettledSession());
        // Puts the tune with its page bytes on disk, where the test edits it once the project is
        // closed.
        app.saveProject();
        const QString projectPath = app.projectManager().projectPath;
        const double limit = tuneValue(app, QStringLiteral("rpmLimit"));
        app.closeProject();
        const QString tunePath = vl::project::changeSuffix(projectPath, QStringLiteral(".vltune"));
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject pages = root.value(QStringLiteral("pages")).toObject();
        QVERIFY(pages.contains(QStringLiteral("1")));
        // The at sign is no base64 character, so the entry cannot be decoded, while the document
        // around it stays valid JSON.
        pages.insert(QStringLiteral("1"), QStringLiteral("@@ not base64 @@"));
        root.insert(QStringLiteral("pages"), pages);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
        file.close();

        QSignalSpy errors(&app, &AppController::errorOccurred);
        QVERIFY(app.openProject(projectPath));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Tune bytes not as saved"));
        QCOMPARE(errors.first().at(1).toString(),
                 QStringLiteral("In Paged.vltune, the bytes of page 1 are not base64 and were not read; the fields' "
                                "values were kept. Before the tune is next saved, a copy of Paged.vltune as it is now "
                                "is kept beside it."));
        // The value comes from the fields of the document, which hold it apart from the page
        // bytes.
        QCOMPARE(tuneValue(app, QStringLiteral("rpmLimit")), limit);

        // The save keeps the file as it was before writing it without the
        // entry, and says where.
        const QByteArray before = bytesOnDisk(tunePath);
        errors.clear();
        app.saveProject();
        const QStringList copies = keptAsideCopies(tunePath);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(bytesOnDisk(copies.first()), before);
        // Awaited, as the message about the copy may come after the save has returned.
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY2(errors.first().at(1).toString().contains(QStringLiteral("A copy of it as it was is kept as ") + copies.first()),
                 qPrintable(errors.first().at(1).toString()));
        app.saveProject();
        // The second save finds a file of the program's own making and has nothing more to keep.
        QCOMPARE(keptAsideCopies(tunePath), copies);
    }

    // Stored settings that a reader takes as its defaults when they do not
    // read, and that the next change writes back whole.
    void unreadableStoredObjectsAreKeptAndTold_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("reason");
        const QString comma = QStringLiteral("{\"a\": 1,}");
        // The text is nine bytes long, and the member after the comma is missed at the last of
        // them, the closing brace.
        const QString commaReason = QStringLiteral("object is missing after a comma at byte 9");
        QTest::newRow("dyno") << "DynoSettings" << "dyno settings" << comma << commaReason;
        QTest::newRow("CAN devices") << "canDeviceDefinitions" << "CAN device list" << comma << commaReason;
        QTest::newRow("shortcuts") << "menuShortcuts" << "menu shortcuts" << comma << commaReason;
        QTest::newRow("datalog view") << "DatalogQt/columns" << "datalog view settings" << comma << commaReason;
        // Valid JSON holding a value of a kind its reader does not take.
        QTest::newRow("dyno weight as text")
            << "DynoSettings" << "dyno settings" << "{\"weightLb\":\"heavy\",\"gear\":3}"
            << "the value of \"weightLb\" is text where a number belongs";
        QTest::newRow("CAN device as a number") << "canDeviceDefinitions" << "CAN device list" << "{\"1\":5}"
                                                << "the value of \"1\" is a number where text belongs";
        QTest::newRow("shortcut as an object") << "menuShortcuts" << "menu shortcuts" << "{\"file.open\":{}}"
                                               << "the value of \"file.open\" is an object where text belongs";
        QTest::newRow("datalog graphs as text") << "DatalogQt/graphs" << "datalog view settings"
                                                << "{\"entries\":\"rpm\"}"
                                                << "the value of \"entries\" is text where a list belongs";
        // A key named twice, of which Qt's reader would keep one.
        QTest::newRow("dyno gear twice") << "DynoSettings" << "dyno settings" << "{\"gear\":3,\"gear\":4}"
                                         << "the key \"gear\" is given twice in one object, again at byte 10";
        // Counted from 0, the second key starts at byte 22: the brace takes 1, the first key with
        // its quotes 11, the colon 1, the value 8 and the comma 1.
        QTest::newRow("shortcut twice") << "menuShortcuts" << "menu shortcuts"
                                        << "{\"file.open\":\"Ctrl+O\",\"file.open\":\"\"}"
                                        << "the key \"file.open\" is given twice in one object, again at byte 22";
    }

    void unreadableStoredObjectsAreKeptAndTold()
    {
        QFETCH(QString, key);
        QFETCH(QString, what);
        QFETCH(QString, broken);
        QFETCH(QString, reason);
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Stored")));
        const QString projectPath = app.projectManager().projectPath;
        app.closeProject();
        // A hand edit while the project is closed.
        const QString file = vl::project::changeSuffix(projectPath, QStringLiteral(".vlsettings"));
        // Goes through the program's own reader and writer, so the file as a whole is valid and
        // only the text stored under the key is broken.
        vl::project::ProjectSettings stored = vl::project::loadSettingsFile(file);
        stored.insertOrAssign(key, broken);
        vl::project::saveSettingsFile(file, stored);

        QSignalSpy errors(&app, &AppController::errorOccurred);
        QVERIFY(app.openProject(projectPath));
        QCOMPARE(errors.size(), 1);
        // The broken text moves to a key of its own and the old key is emptied, so that the next
        // change of these settings cannot write over it.
        QCOMPARE(app.projectManager().setting(key + "Unreadable"), broken);
        QCOMPARE(app.projectManager().setting(key), QString());
        // One call of arg with all four texts replaces in a single pass, so a percent sign in the
        // path is not taken for a placeholder.
        QCOMPARE(errors.first().at(1).toString(),
                 QStringLiteral("The stored %1 could not be read (%4). It is kept in the project settings file %2 "
                                "under \"%3Unreadable\"; defaults are used.")
                     .arg(what, file, key, reason));
        app.closeProject();
        QVERIFY(app.openProject(projectPath)); // told once; the kept copy stays
        QCOMPARE(errors.size(), 1);
        QCOMPARE(app.projectManager().setting(key + "Unreadable"), broken);
    }

    // The files the program's services read at start and write back whole.
    void unreadableServiceFilesAreKeptAndTold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<QString>("what");
        // Each broken text fails in its own way: a trailing comma, an unclosed list or object, a
        // list where an object belongs, an unclosed section or a line without an equals sign.
        QTest::newRow("theme") << "ui-theme.json" << QByteArray("{\"accentOverride\": \"#ff0000\",}")
                               << "The theme settings file";
        QTest::newRow("usage statistics") << "telemetry.json" << QByteArray("{\"pending\": [") << "The usage statistics file";
        QTest::newRow("presence") << "discord.json" << QByteArray("{\"enabled\": false") << "The Discord presence settings file";
        QTest::newRow("updates") << "updates.json" << QByteArray("[\"feed\"]") << "The update settings file";
        QTest::newRow("plug-in panels") << "plugin-panels.ini" << QByteArray("[dev.a\n") << "The plug-in panel state file";
        QTest::newRow("plug-in settings") << "plugin-settings.ini" << QByteArray("k\n") << "The plug-in settings file";
        QTest::newRow("plug-in registry") << "plugins/registry.json" << QByteArray("{\"schema\":")
                                          << "The plug-in registry file";
        // Valid JSON with a value of a kind its key never holds: read as the
        // default, it would be written over by the next change.
        QTest::newRow("theme accent as a number") << "ui-theme.json" << QByteArray("{\"accentOverride\": 16711680}")
                                                  << "The theme settings file";
        QTest::newRow("usage statistics id as a number")
            << "telemetry.json" << QByteArray("{\"installationId\": 7, \"pending\": []}") << "The usage statistics file";
        QTest::newRow("presence flag as text") << "discord.json" << QByteArray("{\"enabled\": \"no\"}")
                                               << "The Discord presence settings file";
        QTest::newRow("update feed as an object") << "updates.json" << QByteArray("{\"feed\": {}, \"automaticUpdates\": 1}")
                                                  << "The update settings file";
        QTest::newRow("plug-in list as an object")
            << "plugins/registry.json" << QByteArray("{\"schema\": 1, \"plugins\": {}}") << "The plug-in registry file";
    }

    void unreadableServiceFilesAreKeptAndTold()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, broken);
        QFETCH(QString, what);
        QTemporaryDir data;
        const QString file = QDir(data.path()).filePath(name);
        // One of the names includes a folder, plugins/registry.json, which has to exist before the
        // file can be written.
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(putFileBytes(file, broken));
        ProgramOptions options;
        options.dataDir = data.path();
        options.applicationDir = data.path();
        // The services read their files from here on, so the broken file has to be in place
        // already. The spy can still be made afterwards, since the telling waits for start.
        ProgramServices services(options);
        QSignalSpy errors(&services.app, &AppController::errorOccurred);
        services.app.start();
        QTRY_COMPARE(errors.size(), 1); // the registry is read on the first turn of the event loop
        const QStringList kept = keptAsideCopies(file);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(bytesOnDisk(kept.first()), broken);
        const QString message = errors.first().at(1).toString();
        QVERIFY2(message.startsWith(QStringLiteral("%1 %2 could not be read (").arg(what, file)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("It is kept as %1; ").arg(kept.first())), qPrintable(message));
        // Changes that make services write their files again. A second kept copy, or other bytes
        // in the first, would mean that the broken text did not survive them.
        services.telemetry.startSession();
        services.telemetry.endSession();
        services.theme.setAccentOverride(QStringLiteral("#00ff00"));
        services.presence.setEnabled(false);
        QCOMPARE(keptAsideCopies(file), kept);
        QCOMPARE(bytesOnDisk(kept.first()), broken);
    }

    // The program's own settings files as links into a dotfiles folder, as
    // link-based dotfile managers set them up: each change is saved to the
    // file its link leads to, and the link stays.
    void settingsFilesBehindLinksAreSavedWhereTheyLead_data()
    {
        // The third column is a piece of text that the file must hold once the change has been
        // saved.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("settings") << "settings.json" << QByteArray("{\"NavigationMode\": 2}")
                                  << QByteArray("\"NavigationMode\": 1,");
        QTest::newRow("theme") << "ui-theme.json" << QByteArray("{\"accentOverride\": \"#ff0000\"}")
                               << QByteArray("#00ff00");
        QTest::newRow("presence") << "discord.json" << QByteArray("{\"enabled\": true}")
                                  << QByteArray("\"enabled\": false");
        QTest::newRow("updates") << "updates.json"
                                 << QByteArray("{\"autoCheck\": true, \"autoInstall\": false, \"automaticUpdates\": 1}")
                                 << QByteArray("\"autoCheck\": false");
        QTest::newRow("usage statistics") << "telemetry.json" << QByteArray("{\"pending\": []}")
                                          << QByteArray("installationId");
        QTest::newRow("recent projects") << "recent_projects.txt" << QByteArray("Old|/nowhere/old.vlproj|sig\n")
                                         << QByteArray("Linked|");
    }

    void settingsFilesBehindLinksAreSavedWhereTheyLead()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, saved);
        // The folder's name has a dot, a space and a number sign in it, so paths that need quoting
        // are covered as well.
        QTemporaryDir data(QDir::tempPath() + QStringLiteral("/data. #XXXXXX"));
        QTemporaryDir dotfiles;
        const QString real = dotfiles.filePath(QStringLiteral("velmora/") + name);
        QVERIFY(QDir().mkpath(QFileInfo(real).path()));
        QVERIFY(putFileBytes(real, stored));
        const QString link = QDir(data.path()).filePath(name);
        // The data folder holds only the link; the file itself is in the other folder.
        QVERIFY(QFile::link(real, link));
        ProgramOptions options;
        options.dataDir = data.path();
        options.applicationDir = data.path();
        ProgramServices services(options);
        QSignalSpy errors(&services.app, &AppController::errorOccurred);
        services.app.start();
        // Each run changes all the settings, but only the row's file is a link, so the same steps
        // serve every row.
        services.app.setNavigationMode(1);
        services.theme.setAccentOverride(QStringLiteral("#00ff00"));
        services.presence.setEnabled(false);
        services.updates.setAutoCheck(false);
        services.telemetry.startSession();
        services.telemetry.endSession();
        // The recent list is written when a project is made, which only this row needs.
        if (name == QLatin1String("recent_projects.txt")) {
            const QString ini = fixturePath(QStringLiteral("app-ecu.ini"));
            QVERIFY(services.app.createProject(QStringLiteral("Linked"), dotfiles.path(), {}, ini, {}));
        }
        // A save that renames a new file over the path would leave a plain file here instead of
        // the link.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        const QByteArray now = bytesOnDisk(real);
        // The change is looked for in the real file, and the link still leads there.
        QVERIFY2(now.contains(saved), now.constData());
        QCOMPARE(errors.size(), 0);
    }

    // A settings file saved without all that the file it replaced carried
    // (a file's capabilities never go to new bytes) is told in the status
    // line as saved, never as a settings file not saved.
    void settingsFileSavedWithoutKeepingIsToldAsSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("settings") << "settings.json" << QByteArray("{\"NavigationMode\": 2}");
        QTest::newRow("theme") << "ui-theme.json" << QByteArray("{\"accentOverride\": \"#ff0000\"}");
        QTest::newRow("presence") << "discord.json" << QByteArray("{\"enabled\": true}");
        QTest::newRow("updates")
            << "updates.json" << QByteArray("{\"autoCheck\": true, \"autoInstall\": false, \"automaticUpdates\": 1}");
        QTest::newRow("usage statistics") << "telemetry.json" << QByteArray("{\"pending\": []}");
        QTest::newRow("recent projects") << "recent_projects.txt" << QByteArray("Old|/nowhere/old.vlproj|sig\n");
    }

    void settingsFileSavedWithoutKeepingIsToldAsSaved()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, stored);
        QTemporaryDir data;
        const QString path = QDir(data.path()).filePath(name);
        QVERIFY(putFileBytes(path, stored));
        // Version 2, effective, with the right to bind low ports.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    20);
        // Giving a file capabilities needs a privilege that ordinary users lack, so their run
        // skips the test. The attribute has to be set before the services replace the file.
        if (::setxattr(QFile::encodeName(path).constData(), "security.capability", capability.constData(),
                       size_t(capability.size()), 0)
            != 0)
            QSKIP("only the superuser can give a file capabilities");
        ProgramOptions options;
        options.dataDir = data.path();
        options.applicationDir = data.path();
        ProgramServices services(options);
        QSignalSpy errors(&services.app, &AppController::errorOccurred);
        // Every status text is collected, because a later change may replace the one looked for.
        QStringList shown;
        connect(&services.app, &AppController::statusMessageChanged, this,
                [&] { shown << services.app.statusMessage(); });
        services.app.start();
        services.app.setNavigationMode(1);
        services.theme.setAccentOverride(QStringLiteral("#00ff00"));
        services.presence.setEnabled(false);
        services.updates.setAutoCheck(false);
        services.telemetry.startSession();
        services.telemetry.endSession();
        if (name == QLatin1String("recent_projects.txt")) {
            QTemporaryDir projects;
            const QString ini = fixturePath(QStringLiteral("app-ecu.ini"));
            QVERIFY(services.app.createProject(QStringLiteral("Told"), projects.path(), {}, ini, {}));
        }
        QVERIFY2(shown.contains(path + QStringLiteral(" was saved without keeping its capabilities.")),
                 qPrintable(shown.join(QLatin1Char('\n'))));
        // The settings were saved, so the loss of the capabilities must not be raised as an error.
        QCOMPARE(errors.size(), 0);
    }

    // A settings file that cannot be saved (its link leads into a folder
    // that is gone): told once when the start ends, not again at each
    // change, and again after a save worked and the next one failed.
    void failedSettingsSaveIsToldOnce()
    {
        QTemporaryDir data;
        QTemporaryDir dotfiles;
        const QString gone = dotfiles.filePath(QStringLiteral("gone"));
        const QString real = gone + QStringLiteral("/settings.json");
        // The link's target is in a folder that does not exist, so each save fails until the
        // folder is made.
        QVERIFY(QFile::link(real, QDir(data.path()).filePath(QStringLiteral("settings.json"))));
        ProgramOptions options;
        options.dataDir = data.path();
        options.applicationDir = data.path();
        ProgramServices services(options);
        QSignalSpy errors(&services.app, &AppController::errorOccurred);
        services.app.start();
        // The failure is told when the start ends, although the program has changed nothing the
        // user asked for yet.
        QCOMPARE(errors.size(), 1);
        const QString told = QStringLiteral("The application settings could not be saved to %1 (its folder %2 does not "
                                            "exist); what changed holds only until the program closes.")
                                 .arg(real, gone);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Settings not saved"));
        QCOMPARE(errors.first().at(1).toString(), told);
        // Three more changes fail in the same way. They leave the count of errors at one, and the
        // status line still shows the text.
        services.app.setNavigationMode(1);
        services.app.setAutoHideProjectExplorer(true);
        services.app.setTableOrientation(true, false, false);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(services.app.statusMessage(), told);

        // With the folder there the next save works, which is what lets a later failure be told
        // again.
        QVERIFY(QDir().mkpath(gone));
        services.app.setNavigationMode(0);
        QVERIFY(bytesOnDisk(real).contains("\"NavigationMode\": 0,"));
        QVERIFY(QFile::remove(real));
        QVERIFY(QDir(gone).removeRecursively());
        services.app.setNavigationMode(2);
        QCOMPARE(errors.size(), 2);
        // The change holds in memory even though it could not be stored.
        QCOMPARE(services.app.settingsStore().settings.NavigationMode, 2);
    }

    // A settings file the program may not replace: made read-only, or a
    // link to a named pipe or to a device (a link to /dev/null keeps a
    // program from storing the file). Every change leaves it as it was,
    // and the user is told which file was not saved and why.
    void settingsFileNotToReplaceIsKeptAndTold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Six files made read-only, and three of them also as links to a pipe and to a device,
        // give twelve rows.
        for (const char *name : {"settings.json", "ui-theme.json", "discord.json", "updates.json", "telemetry.json",
                                 "recent_projects.txt"})
            QTest::addRow("%s read-only", name) << name << "read-only";
        for (const char *name : {"settings.json", "ui-theme.json", "recent_projects.txt"}) {
            QTest::addRow("%s a link to a pipe", name) << name << "pipe";
            QTest::addRow("%s a link to a device", name) << name << "device";
        }
    }

    void settingsFileNotToReplaceIsKeptAndTold()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir data(QDir::tempPath() + QStringLiteral("/data. #XXXXXX"));
        QTemporaryDir elsewhere;
        const QString link = QDir(data.path()).filePath(name);
        // In the read-only rows the settings file is itself the node under test; in the others the
        // node is in a second folder and a link leads to it.
        const QString node = kind == QLatin1String("read-only") ? link : elsewhere.filePath(QStringLiteral("node"));
        const QByteArray nodeName = QFile::encodeName(node);
        const QByteArray stored = name.endsWith(QLatin1String(".txt")) ? QByteArray("Old|/nowhere/old.vlproj|sig\n")
                                                                       : QByteArray("{}");
        if (kind == QLatin1String("read-only")) {
            QVERIFY(putFileBytes(node, stored));
            QVERIFY(::chmod(nodeName.constData(), 0444) == 0);
        } else if (kind == QLatin1String("pipe")) {
            QVERIFY(makeSpecialFile(node, SpecialFile::Pipe));
        } else if (::mknod(nodeName.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            // Device number 1, 3 is /dev/null on Linux. Making such a node needs a privilege, so
            // the run of an ordinary user skips these rows.
            QSKIP("only the superuser can make a device like /dev/null in the test folder");
        }
        if (node != link)
            QVERIFY(QFile::link(node, link));
        // lstat looks at the name itself and does not follow links. The node's mode and inode are
        // noted before the services start.
        struct stat before {};
        QVERIFY(::lstat(nodeName.constData(), &before) == 0);

        ProgramOptions options;
        options.dataDir = data.path();
        options.applicationDir = data.path();
        {
            // The block ends the services before the node is looked at again, so what they write
            // on their way out is covered too.
            ProgramServices services(options);
            QSignalSpy told(&services.app, &AppController::errorOccurred);
            services.app.start();
            services.app.setNavigationMode(1);
            services.theme.setAccentOverride(QStringLiteral("#00ff00"));
            services.presence.setEnabled(false);
            services.updates.setAutoCheck(false);
            services.telemetry.startSession();
            services.telemetry.endSession();
            QVERIFY(services.app.createProject(QStringLiteral("Kept"), elsewhere.path(), {},
                                               fixturePath(QStringLiteral("app-ecu.ini")), {}));
            // Several files may be told of in one run, so all messages are joined and searched for
            // the one about this row's file.
            QStringList messages;
            for (const QList<QVariant> &error : std::as_const(told))
                messages << error.at(1).toString();
            const QString all = messages.join(u'\n');
            const QString reason = kind == QLatin1String("read-only")
                                       ? QStringLiteral("could not be saved to %1 (it is read-only and was left as "
                                                        "it is)").arg(node)
                                       : QStringLiteral("could not be saved to %1 (%2 could not be read and is left "
                                                        "as it is)").arg(node, link);
            QVERIFY2(all.contains(reason), qPrintable(all));
            QVERIFY2(all.contains(QStringLiteral("what changed holds only until the program closes")), qPrintable(all));
        }
        struct stat after {};
        QVERIFY(::lstat(nodeName.constData(), &after) == 0);
        // The same mode and inode mean that the node was neither changed nor replaced by a new
        // file under its name.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        if (kind == QLatin1String("read-only"))
            QCOMPARE(bytesOnDisk(node), stored);
        else
            QVERIFY(QFileInfo(link).isSymLink());
    }

    // The welcome view's last-session card: when the project was last saved
    // (the newer of the project and its tune file) and its VE table as
    // saved; a tune that cannot be read leaves only the time, a project that
    // is not there gives nothing.
    void lastSessionShowsTheSavedTableAndTime()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        // The path of a project that does not exist gives an empty map, not an error.
        QVERIFY(app.lastSession(fixture.projects.filePath(QStringLiteral("none.vlproj"))).isEmpty());
        QVERIFY(fixture.createProject(QStringLiteral("Session")));
        QVERIFY(app.setTuneFieldValue(QStringLiteral("veTable"), 201));
        app.saveProject();
        const QString project = app.projectManager().projectPath;
        const QString tunePath = QFileInfo(project).absoluteDir().filePath(QStringLiteral("Session.vltune"));
        QVERIFY(QFileInfo::exists(tunePath));

        // The tune file written a day after the project file.
        const QDateTime projectTime = QFileInfo(project).lastModified();
        // A whole day lies between the two times, so the card can have its time only from the tune
        // file.
        const QDateTime tuneTime = projectTime.addDays(1);
        {
            QFile tune(tunePath);
            QVERIFY(tune.open(QIODevice::ReadWrite));
            // The time is set on the open file, and the block closes it before the card is read.
            QVERIFY(tune.setFileTime(tuneTime, QFileDevice::FileModificationTime));
        }
        const QVariantMap session = app.lastSession(project);
        QCOMPARE(session.value(QStringLiteral("lastSaved")).toString(), tuneTime.toString(Qt::ISODate));
        const QVariantMap table = session.value(QStringLiteral("table")).toMap();
        const QVariantList values = table.value(QStringLiteral("values")).toList();
        // 16 columns by 16 rows give 256 values. 201 is the value set before the save, and it has
        // to be the largest as well.
        QCOMPARE(values.size(), 256);
        QCOMPARE(values.first().toDouble(), 201.0);
        QCOMPARE(table.value(QStringLiteral("columns")).toList().size(), 16);
        QCOMPARE(table.value(QStringLiteral("rows")).toList().size(), 16);
        QCOMPARE(table.value(QStringLiteral("max")).toDouble(), 201.0);

        {
            QFile tune(tunePath);
            QVERIFY(tune.open(QIODevice::WriteOnly | QIODevice::Truncate));
            tune.write("not a tune");
        }
        const QVariantMap unreadable = app.lastSession(project);
        // The file is damaged but still there, so it keeps its time, and the card shows that
        // without a table.
        QVERIFY(!unreadable.value(QStringLiteral("lastSaved")).toString().isEmpty());
        QVERIFY(!unreadable.contains(QStringLiteral("table")));
    }

    // Accepting the fast-link offer turns the link on in the tune and ends
    // the offer; without a project it only ends the offer.
    void enableFastLink()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        // Without a project there is no tune to change; the call must merely end the offer.
        app.enableFastLink();
        QVERIFY(!app.fastLinkOffer());
        QByteArray definition = readFixture(QStringLiteral("app-ecu.ini"));
        const QByteArray launch = "   launchMode = bits,   U08, 4, [0:1], \"Off\", \"On\", \"Auto\", \"Launch\"\n";
        QVERIFY(definition.contains(launch));
        // Puts a one-bit field into the byte at offset 5, right behind launchMode, because the
        // link can only be turned on in a definition that has it.
        definition.replace(launch, launch + "   fenkRfcEnable = bits, U08, 5, [0:0], \"Off\", \"On\"\n");
        const QString path = fixture.projects.filePath(QStringLiteral("fast-ecu.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(definition);
        }
        QVERIFY(app.createProject(QStringLiteral("Fast"), fixture.projects.path(), QString(), path,
                                  AppFixture::mockConnection()));
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(0);
        QVERIFY(fixture.waitForStatus(kConnected));
        // The starting value has to be Off, or the 1 found after the call would prove nothing.
        QCOMPARE(app.tuneFieldInfo(QStringLiteral("fenkRfcEnable")).value(QStringLiteral("value")).toInt(), 0);
        app.enableFastLink();
        QVERIFY(!app.fastLinkOffer());
        QCOMPARE(app.tuneFieldInfo(QStringLiteral("fenkRfcEnable")).value(QStringLiteral("value")).toInt(), 1);
        // A refusal would also show in the status, so its text is checked besides the value.
        QVERIFY2(!app.statusMessage().startsWith(QStringLiteral("Failed to set")), qPrintable(app.statusMessage()));
    }

    // A project created while another is open starts as on a program with
    // none open: the default dashboard, no panel reopened, no clipboard or
    // edit mode, and nothing of the project before it in its settings file.
    void aNewProjectStartsClean()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        const QByteArray dialog = "\n[UserDefined]\n   dialog = idleDialog, \"Idle\"\n"
                                  "      field = \"Idle target\", idleTarget\n";
        // Reduces the pages to their titles, so that two dashboards can be compared without their
        // ids.
        const auto titles = [](const QVariantList &pages) {
            QStringList list;
            for (const QVariant &page : pages)
                list << page.toMap().value(QStringLiteral("title")).toString();
            return list;
        };
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("First"), dialog));
        DashboardController &dashboard = *app.dashboard();
        // Taken before anything is added: what a fresh project shows, to compare the second one
        // with.
        const QStringList defaults = titles(dashboard.pages());
        QVERIFY(!defaults.isEmpty());
        dashboard.addPage(QStringLiteral("Imported page"));
        // Leaves something of each kind behind: a page, a widget on the clipboard, edit mode and
        // an open dialog.
        const QString gauge = dashboard.addWidget(QStringLiteral("Gauge"), QStringLiteral("rpm"));
        QVERIFY(dashboard.copyWidgets({gauge}));
        dashboard.setEditMode(true);
        app.navigate(QStringLiteral("idleDialog"));
        QCOMPARE(app.textViewKind(), QStringLiteral("dialog"));

        // The first project is not closed before, so the create itself has to clear what it left.
        // The definition has the same dialog, so the absence of the panel is not for want of it.
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Second"), dialog));
        QCOMPARE(titles(dashboard.pages()), defaults);
        QVERIFY(!dashboard.canPaste());
        QVERIFY(!dashboard.editMode());
        QVERIFY(dashboard.findWidget(gauge) == nullptr);
        QVERIFY(app.textViewKind().isEmpty());
        QVERIFY(app.projectManager().setting(QStringLiteral("lastTuningView")).isEmpty());
        app.saveProject();
        // The shared writer may still hold the settings when saveProject returns; the flush puts
        // them on disk before the file is read.
        vl::project::SettingsWriter::shared().flush();
        QFile settings(QFileInfo(app.projectManager().projectPath).absoluteDir().filePath(QStringLiteral("Second.vlsettings")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray stored = settings.readAll();
        // Checks the file beside the objects in memory, since traces of the first project could be
        // stored without being shown.
        QVERIFY(!stored.contains("Imported page"));
        QVERIFY(!stored.contains("idleDialog"));
    }

    void startOpensTheLastProjectWhenAsked()
    {
        QString projectPath;
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Remembered")));
        projectPath = fixture.app->projectManager().projectPath;
        fixture.app->closeProject();
        QCOMPARE(fixture.app->viewKind(), QStringLiteral("welcome"));

        // The first controller has to be gone before the settings are changed, or it could write
        // its own over them.
        fixture.app.reset();
        {
            vl::project::AppSettingsService settings(fixture.dataDir());
            // The project is to open on its own with the first run done and automatic opening
            // asked for, so both are set and saved before the next controller reads them.
            settings.settings.FirstRunComplete = true;
            settings.settings.AutoOpenLastProject = true;
            settings.save();
        }
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        fixture.app->start();
        QVERIFY(fixture.app->hasProject());
        // The path was remembered by the first controller and has to come back through the data
        // folder, the only thing the two share.
        QCOMPARE(fixture.app->projectManager().projectPath, projectPath);
        QCOMPARE(fixture.app->viewKind(), QStringLiteral("dashboard"));
    }

    void failuresEndInMessages()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QSignalSpy errors(&app, &AppController::errorOccurred);
        // A failed open shows in three ways: the result is false, one error is sent, and the
        // status takes the error's title.
        QVERIFY(!app.openProject(fixture.projects.filePath(QStringLiteral("missing.vlproj"))));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Failed to open project"));
        QCOMPARE(app.statusMessage(), QStringLiteral("Failed to open project"));

        // The name has a colon in it and is refused under another title than a failed open.
        QVERIFY(!app.createProject(QStringLiteral("bad:name"), fixture.projects.path(), {},
                                   fixturePath(QStringLiteral("app-ecu.ini")), {}));
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Cannot create project"));
    }

    // A project whose definition copy is empty or holds no definition does
    // not open: the reason is published, no project is open, and neither
    // the failed open nor the program's end touches the tune file.
    void noDefinitionInTheCopyFailsTheOpen_data()
    {
        QTest::addColumn<QByteArray>("copy");
        // The head of an archive, with a stray "=" line and an unclosed section.
        static const char garbage[] = "PK\x03\x04\x14\0\0\0\xff\xfe\n = \n[Constants\n";
        QTest::newRow("0 bytes") << QByteArray();
        // The size is given because the text contains zero bytes, at which a plain C string would
        // end; minus one leaves out the terminating zero.
        QTest::newRow("garbage") << QByteArray(garbage, sizeof garbage - 1);
    }

    // Nor is a project made on such a definition: the reason is published
    // and the project's folder is not left behind.
    void noDefinitionMakesNoProjectFolder_data() { noDefinitionInTheCopyFailsTheOpen_data(); }

    void noDefinitionMakesNoProjectFolder()
    {
        QFETCH(QByteArray, copy);
        AppFixture fixture;
        QTemporaryDir sources;
        const QString ini = sources.filePath(QStringLiteral("source.ini"));
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Comparing the written size also suits the empty row, where 0 of 0 bytes is right.
            QCOMPARE(file.write(copy), copy.size());
        }
        AppController &app = *fixture.app;
        QSignalSpy errors(&app, &AppController::errorOccurred);
        QVERIFY(!app.createProject(QStringLiteral("Refused"), fixture.projects.path(), QString(), ini, {}));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Failed to create project"));
        QVERIFY(errors.first().at(1).toString().startsWith(
            QStringLiteral("INI: not an ECU definition (no signature and no page): ")));
        QVERIFY(!app.hasProject());
        // Checked on disk: a folder left behind would be an unusable project under that name.
        QVERIFY(!QFileInfo::exists(fixture.projects.filePath(QStringLiteral("Refused"))));
    }

    void noDefinitionInTheCopyFailsTheOpen()
    {
        QFETCH(QByteArray, copy);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Emptied")));
        const QString projectPath = fixture.app->projectManager().projectPath;
        fixture.app->closeProject();
        // The project keeps its own copy of the definition in its folder, and that copy is what
        // the open reads. The project is closed while it is replaced.
        const QString ini = QFileInfo(projectPath).dir().filePath(QStringLiteral("mainController.ini"));
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(copy), copy.size());
        }
        const QString tunePath = QString(projectPath).replace(QStringLiteral(".vlproj"), QStringLiteral(".vltune"));
        const auto contents = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray tune = contents(tunePath);
        // Makes sure the tune was really read. With a wrong path both reads would be empty, and
        // the comparison at the end would pass for nothing.
        QVERIFY(tune.contains("\"signature\""));

        AppController &app = *fixture.app;
        QSignalSpy errors(&app, &AppController::errorOccurred);
        QVERIFY(!app.openProject(projectPath));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Failed to open project"));
        QCOMPARE(errors.first().at(1).toString(),
                 QStringLiteral("INI: not an ECU definition (no signature and no page): ") + ini);
        QVERIFY(!app.hasProject());
        // Destroying the controller stands for the end of the program, which might still save. The
        // files are compared only after it.
        fixture.app.reset();
        QCOMPARE(contents(tunePath), tune);
        QCOMPARE(contents(ini), copy);
    }
};

// Supplies main, which runs the slots in the order they are declared. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAppController)
#include "tst_appcontroller.moc"
