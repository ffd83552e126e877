// The ECU session on its "comms" thread against the simulated ECU: connect,
// tune sync decisions, queued writes, burn with its page CRC check, late
// answers tagged with their set-up, a signature mismatch over a TCP bridge
// and an attempt cut short by the GUI thread.

#include "SessionHarness.h"

#include "comms/EcuCommandService.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QTcpServer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>

using vl::comms::SimEcuConnection;

namespace {

// The tests drive a CommsController that lives on a second thread: they attach signal spies, post
// the set-up and further calls to it, and wait with QTRY macros for the signals that come back.
// State without a signal is mostly read through blocking calls, which run between two slots of
// that thread. Posted calls run in the order of posting, and several tests use this in place of a
// wait. Faults come from two subclasses of the simulated ECU, a TCP server that never answers,
// ports that cannot be opened and an external simulator process.
constexpr int kConnectTimeoutMs = 10000;

// A simulated ECU whose page CRC answers are corrupted for the first
// `corruptAnswers` requests (all of them when negative).
class FlakyCrcEcu : public SimEcuConnection
{
public:
    // Any count other than 0 starts with the corruption on. A negative count is never cleared by
    // write, so it lasts for the whole session. crcCorruption belongs to the base class, hence the
    // assignment in the body.
    FlakyCrcEcu(const vl::ini::IniFile *definition, vl::comms::PageImages pages, int corruptAnswers)
        : SimEcuConnection(definition, std::move(pages)), m_corruptAnswers(corruptAnswers)
    {
        crcCorruption = corruptAnswers == 0 ? 0 : 0x10;
    }

    // The corruption is switched off before the base class handles the request, because the
    // simulated ECU answers inside write. With m_corruptAnswers = 1 the first 'd' request tests 0
    // >= 1 and stays corrupted, the second tests 1 >= 1 and clears it. The count stands last in
    // the condition, so it rises for page CRC requests alone, and not at all when the limit is
    // negative.
    qint64 write(const QByteArray &data) override
    {
        // A framed page CRC request: 2 length bytes, then 'd'.
        if (data.size() > 2 && data.at(2) == 'd' && m_corruptAnswers >= 0 && m_crcRequests++ >= m_corruptAnswers)
            crcCorruption = 0;
        return SimEcuConnection::write(data);
    }

private:
    int m_corruptAnswers;
    int m_crcRequests = 0;
};

// A simulated ECU that refuses chunk writes while `refuse` is set: in their
// place it meets a request it does not know and answers "unknown command".
class RefusingWritesEcu : public SimEcuConnection
{
public:
    // The flag is shared and atomic because the test thread flips it while write reads it on the
    // comms thread. The controller builds the ECU through the factory, so the test keeps its own
    // pointer to the flag.
    RefusingWritesEcu(const vl::ini::IniFile *definition, vl::comms::PageImages pages,
                      std::shared_ptr<std::atomic<bool>> refuse)
        : SimEcuConnection(definition, std::move(pages)), m_refuse(std::move(refuse))
    {
    }

    qint64 write(const QByteArray &data) override
    {
        // A framed chunk write: 2 length bytes, then 'C'.
        if (data.size() > 2 && data.at(2) == 'C' && m_refuse->load()) {
            // The base class is called directly, so the ECU sees one complete unknown frame in
            // place of the chunk write and its RAM stays as it was.
            SimEcuConnection::write(vl::comms::EcuCommandService::frameCommand("Z"));
            // Gives the length of the caller's frame, not of the substitute: the caller sees a
            // complete write, and the refusal reaches it only through the ECU's answer.
            return data.size();
        }
        return SimEcuConnection::write(data);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_refuse;
};

// pageIndex counts from 0 while simulatorPage counts from 1: a command for page index 1 at offset
// 16 shows up at byte 16 of simulatorPage(2).
QByteArray chunkCommand(const vl::ini::IniFile &definition, int pageIndex, int offset, const QByteArray &data)
{
    return vl::comms::TuneCommsService::buildChunkWriteCommand(definition, pageIndex, offset, data).value();
}

// Searches the whole history of the spy, so a test that connects a second time has to clear the
// spy first, or the earlier "Connected" ends the wait at once. On a time-out the macro returns
// from this helper only: the test is marked as failed, but its following lines still run.
void waitForConnected(QSignalSpy &status)
{
    QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connected")), kConnectTimeoutMs);
}

// Connected to the simulated ECU, with one write to its RAM not burned.
void connectWithUnburnedWrite(SessionHarness &session, QSignalSpy &status, QSignalSpy &burnPending)
{
    session.configure();
    waitForConnected(status);
    // The two bytes are 0x2710 with the low byte first, which is 10000, at offset 2 of the first
    // page. writtenPagesSurviveReconnectUntilNextProject finds this number again as rpmLimit.
    const QByteArray command = chunkCommand(session.definition, 0, 2, QByteArray("\x10\x27", 2));
    QMetaObject::invokeMethod(session.controller, [c = session.controller, command] {
        c->queueChunkWrite(command, 0, 2, QByteArray("\x10\x27", 2));
    });
    // The signal shows that the ECU has acknowledged the write. Callers count later signals from
    // this 1.
    QTRY_COMPARE(burnPending.size(), 1);
}

// Posts the change and returns before it has run, so callers wait for the status they expect. The
// settings are replaced by mockSettings() too, so this helper suits sessions on the simulated ECU
// only.
void setOffline(SessionHarness &session, bool offline)
{
    const vl::project::ConnectionSettings settings = mockSettings();
    QMetaObject::invokeMethod(session.controller,
                              [c = session.controller, settings, offline] { c->updateSettings(settings, offline); });
}

// Read between two slots of the comms thread, never while a write is out.
int pendingWrites(SessionHarness &session)
{
    int count = -1;
    // The call blocks until the lambda has run, so its reference to the local variable stays valid
    // and the count is set on return.
    session.onCommsThread([&] { count = session.controller->liveData().pendingWriteCount(); });
    return count;
}

// The project's tune edited while the ECU kept the old one.
vl::tune::Tune editedTune(vl::tune::Tune tune)
{
    // 12.3 ends up as the byte 123 at the start of page 1, where sessionTune seeds 1; the table
    // edit changes a single cell. The sync tests therefore expect exactly two differing fields.
    // Both names have to exist in the fixture, as the results of find are dereferenced directly.
    tune.fields.find(QStringLiteral("reqFuel"))->scalarValue = 12.3;
    (*tune.fields.find(QStringLiteral("veTable"))->arrayValues)[0] = 120;
    return tune;
}

} // namespace

// Qt Test runs the private slots in the order declared here, not in the order of their
// definitions, and runs a test once for each row of the slot that has the same name plus _data. A
// new test has to be declared here to run at all. Each test builds its own controller and thread,
// so no session state passes from one to the next.
class CommsControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void connectsThroughProgressToConnected();
    void noAttemptWithoutAReason_data();
    void noAttemptWithoutAReason();
    void offlineEditAsksForSync_data();
    void offlineEditAsksForSync();
    void chunkWritesReachEcuRam_data();
    void chunkWritesReachEcuRam();
    void acknowledgedWriteOutsideCacheSetsBurnPending();
    void writtenPagesSurviveReconnectUntilNextProject();
    void failedReconnectAfterDefinitionRereadTellsUnburnedLost_data();
    void failedReconnectAfterDefinitionRereadTellsUnburnedLost();
    void flaggedPageIsReadAndReported();
    void pluginReadBack_data();
    void pluginReadBack();
    void burnChecksPageCrc_data();
    void burnChecksPageCrc();
    void unacknowledgedWriteStaysQueuedAndFailsBurn();
    void editWhileLinkDownNeverReachesEcu();
    void flaggedPageWaitsForItsQueuedWrites();
    void flaggedPageTakesEcuCopyWhenWritesFailForGood();
    void lateAnswersCarryTheirSetUp();
    void signatureMismatchOverTcpBridge();
    void abortEndsAttemptOnSilentEcu();
    void goingOfflineEndsAttemptOnSilentEcu();
    void failedAttemptLeavesAnIntervalBeforeTheNext();
    void j2534DeviceNamingAnotherFileLoadsNothing();
    void failedOpenIsReported_data();
    void failedOpenIsReported();
    void overridesPublishOnTheCommsThread();
    void fastLinkStreamsOrIsOffered_data();
    void fastLinkStreamsOrIsOffered();
    void pollPauseFollowsRequestRate_data();
    void pollPauseFollowsRequestRate();
    void realLinkWithoutRatePollsWithoutPause();
    void outsideSimulatorServesTheDefinitionsChannels();
    void pollsRecordTheirIntervals();
};

// The spies are attached before configure posts the set-up; attached later they could miss the
// first status or progress report, and the exact list of statuses below would not hold.
void CommsControllerTest::connectsThroughProgressToConnected()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy progress(session.controller, &CommsController::progressChanged);
    QSignalSpy info(session.controller, &CommsController::ecuInfoChanged);
    QSignalSpy ticks(session.controller, &CommsController::dataTick);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    session.configure();

    waitForConnected(status);
    // The exact list also rules out a repeated "Connecting" or a passing error on the way.
    QCOMPARE(statusTexts(status), QStringList({QStringLiteral("Connecting"), QStringLiteral("Connected")}));
    // The last progress report follows the status change.
    QTRY_COMPARE(progress.last(), QVariantList({100, QStringLiteral("Connected"), false}));
    QList<int> percents;
    for (const QList<QVariant> &arguments : progress)
        percents << arguments.at(0).toInt();
    // Only the first value and three steps in between are fixed, so further progress steps may be
    // added without breaking the test.
    QCOMPARE(percents.first(), 5);
    QVERIFY(percents.contains(20) && percents.contains(60) && percents.contains(90));
    QCOMPARE(progress.last(), QVariantList({100, QStringLiteral("Connected"), false}));
    QCOMPARE(info.size(), 1);
    // The simulated ECU starts from the same tune as the project, so there is no difference to ask
    // about.
    QVERIFY(sync.isEmpty());
    // Several ticks are awaited because a single one would not show that polling repeats.
    QTRY_VERIFY(ticks.size() >= 3);
    QTRY_VERIFY(session.controller->messagesPerSecond() > 0);
}

// Each row takes away one thing an attempt needs and leaves the others in place: the online state,
// the host name or the definition.
void CommsControllerTest::noAttemptWithoutAReason_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("withDefinition");

    QTest::newRow("project works offline") << "Mock" << true << true;
    QTest::newRow("TCP bridge without a host") << "TcpBridge" << false << true;
    QTest::newRow("no definition") << "Mock" << false << false;
}

// Nothing to connect to: the monitor makes no attempt and the status stays.
void CommsControllerTest::noAttemptWithoutAReason()
{
    QFETCH(QString, protocol);
    QFETCH(bool, offline);
    QFETCH(bool, withDefinition);

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    vl::project::ConnectionSettings settings;
    settings.protocol = protocol;
    auto snapshot = std::make_shared<vl::tune::Tune>(session.tune);
    const vl::ini::IniFile *ini = withDefinition ? &session.definition : nullptr;
    // configureProject is called directly because the harness's configure passes its own
    // definition each time, and one row needs a null pointer.
    QMetaObject::invokeMethod(session.controller, [c = session.controller, ini, snapshot, settings, offline] {
        c->configureProject(ini, snapshot, settings, offline, 1);
    });
    QTest::qWait(2300); // two monitor ticks
    QVERIFY(status.isEmpty());
}

void CommsControllerTest::offlineEditAsksForSync_data()
{
    QTest::addColumn<int>("decision");
    QTest::addColumn<QString>("finalStatus");
    QTest::addColumn<bool>("ecuTakesProjectTune");
    QTest::addColumn<bool>("projectTakesEcuTune");

    QTest::newRow("use the ECU's tune") << 0 << "Connected" << false << true;
    QTest::newRow("send the project's tune") << 1 << "Connected" << true << false;
    QTest::newRow("work offline") << 2 << "Disconnected" << false << false;
    QTest::newRow("any other value keeps both") << 7 << "Connected" << false << false;
}

// The difference is made by going offline, giving the controller an edited snapshot and going
// online again while the simulated ECU keeps its old pages. The reconnect then has to stop and
// ask, and each row answers with another decision. Generation 42 marks the set-up, so that the
// answer can be traced to it.
void CommsControllerTest::offlineEditAsksForSync()
{
    QFETCH(int, decision);
    QFETCH(QString, finalStatus);
    QFETCH(bool, ecuTakesProjectTune);
    QFETCH(bool, projectTakesEcuTune);

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    QSignalSpy useEcu(session.controller, &CommsController::useEcuTune);
    session.configure(mockSettings(), false, 42);
    waitForConnected(status);
    // Taken while connected, since simulatorPage returns an empty array when there is no simulated
    // ECU. It is the reference for the rows in which the ECU's tune must not change.
    const QByteArray ecuPage1 = session.simulatorPage(1);

    setOffline(session, true);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Disconnected"), kConnectTimeoutMs);
    auto edited = std::make_shared<vl::tune::Tune>(editedTune(session.tune));
    // Posted before the return to online; as posted calls run in order, the reconnect is sure to
    // compare against the edited tune and not the old one.
    QMetaObject::invokeMethod(session.controller, [c = session.controller, edited] { c->updateTuneSnapshot(edited); });
    setOffline(session, false);

    QTRY_COMPARE_WITH_TIMEOUT(sync.size(), 1, kConnectTimeoutMs);
    // Two fields differ: reqFuel and veTable. A table counts as one field however many of its
    // cells differ, and reports the cell count in its own row.
    QCOMPARE(sync.at(0).at(0).toInt(), 2);
    const QVariantList rows = sync.at(0).at(1).toList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toMap().value(QStringLiteral("field")).toString(), QStringLiteral("reqFuel"));
    QCOMPARE(rows.at(0).toMap().size(), 5);
    const QVariantMap table = rows.at(1).toMap();
    QCOMPARE(table.value(QStringLiteral("field")).toString(), QStringLiteral("veTable"));
    QCOMPARE(table.value(QStringLiteral("cellsDiffer")).toInt(), 1);
    // The two sides have to give equally many rows, or they could not be shown next to each other.
    QCOMPARE(table.value(QStringLiteral("localRows")).toList().size(),
             table.value(QStringLiteral("remoteRows")).toList().size());
    // The question leaves the session between two states: it is not "Connected" until resolveSync
    // brings a decision.
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Connecting"));

    QMetaObject::invokeMethod(session.controller, [c = session.controller, decision] { c->resolveSync(decision); });
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), finalStatus, kConnectTimeoutMs);

    // Compared without a wait, so useEcuTune has to be emitted no later than the final status.
    // Decisions other than 0 must not hand a tune to the project.
    QCOMPARE(useEcu.size(), projectTakesEcuTune ? 1 : 0);
    if (projectTakesEcuTune) {
        const auto remote = useEcu.at(0).at(0).value<std::shared_ptr<vl::tune::Tune>>();
        QVERIFY(remote);
        // The tune handed over holds the ECU's value, which is still the one from session.tune,
        // and not the edited 12.3.
        QCOMPARE(*remote->fields.find(QStringLiteral("reqFuel"))->scalarValue,
                 *session.tune.fields.find(QStringLiteral("reqFuel"))->scalarValue);
        QCOMPARE(useEcu.at(0).at(1).toULongLong(), 42ULL);
    }
    // Decision 2 ends disconnected, so the ECU's pages are compared only for the rows that end in
    // a connection.
    if (decision != 2) {
        const QByteArray page1 = session.simulatorPage(1);
        // Byte 0 of page 1 is 123 only if the project's tune was sent, as 12.3 is stored in
        // tenths. In the other rows the whole page has to equal the copy taken before the edit.
        QCOMPARE(page1.at(0) == char(123), ecuTakesProjectTune);
        QCOMPARE(page1 == ecuPage1, !ecuTakesProjectTune);
    }
}

// The 300 bytes split into 2 * 128 + 44 or 4 * 64 + 44. A factor of 200 lies above the limit of
// 128 and gives the same pieces as no factor.
void CommsControllerTest::chunkWritesReachEcuRam_data()
{
    QTest::addColumn<int>("blockingFactor");
    QTest::addColumn<QList<int>>("pieceSizes");

    QTest::newRow("no blocking factor: 128-byte pieces") << 0 << QList<int>{128, 128, 44};
    QTest::newRow("blocking factor 64") << 64 << QList<int>{64, 64, 64, 64, 44};
    QTest::newRow("blocking factor above 128") << 200 << QList<int>{128, 128, 44};
}

// A 300-byte range at offset 16 of the table page, cut as the application
// cuts it, reaches the ECU's RAM in order and marks the ECU as burn pending.
void CommsControllerTest::chunkWritesReachEcuRam()
{
    QFETCH(int, blockingFactor);
    QFETCH(QList<int>, pieceSizes);

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
    session.configure();
    waitForConnected(status);

    // Each byte has its top bit set, while sessionTune seeds bytes below 0x80. A byte that was not
    // written can therefore not pass for a written one. The low seven bits count up, so pieces in
    // the wrong place show as well.
    QByteArray range(300, Qt::Uninitialized);
    for (qsizetype i = 0; i < range.size(); ++i)
        range[i] = char(0x80 | (i & 0x7F));
    // Factors from 1 to 128 are used as they are; 0 and 200 both fall back to 128. The factor only
    // steers the cut made here and is not passed to the session.
    const int chunk = blockingFactor >= 1 && blockingFactor <= 128 ? blockingFactor : 128;
    QList<int> sizes;
    for (int k = 0; k < range.size(); k += chunk) {
        const QByteArray piece = range.mid(k, chunk);
        sizes << int(piece.size());
        // Each piece moves on by its distance k from the start of the range: with 128-byte pieces
        // the offsets are 16, 144 and 272.
        const QByteArray command = chunkCommand(session.definition, 1, 16 + k, piece);
        QMetaObject::invokeMethod(session.controller, [c = session.controller, command, k, piece] {
            c->queueChunkWrite(command, 1, 16 + k, piece);
        });
    }
    QCOMPARE(sizes, pieceSizes);

    QTRY_COMPARE(session.simulatorPage(2).mid(16, 300), range);
    // One change to true is expected for the whole range, not one for each piece, since the state
    // is already pending after the first acknowledgement.
    QTRY_COMPARE(burnPending.size(), 1);
    QCOMPARE(burnPending.at(0).at(0).toBool(), true);
}

// The ECU took the bytes, so flash differs from RAM even when this object
// holds no copy of the page the write names.
void CommsControllerTest::acknowledgedWriteOutsideCacheSetsBurnPending()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
    session.configure();
    waitForConnected(status);

    // The command addresses page index 1, but the call below names page index 9, which the
    // two-page definition lacks. The ECU goes by the bytes of the command, so page 2 changes
    // although the session cannot update a copy of page 9.
    const QByteArray command = chunkCommand(session.definition, 1, 0, QByteArray(4, 'x'));
    QMetaObject::invokeMethod(session.controller,
                              [c = session.controller, command] { c->queueChunkWrite(command, 9, 0, "xxxx"); });
    QTRY_COMPARE(burnPending.size(), 1);
    QCOMPARE(session.simulatorPage(2).left(4), QByteArray("xxxx"));
}

// Unburned changes are held across a re-read of the definition for the
// reconnect that follows it. When that reconnect fails (the ECU is off, the
// port is gone) they are told lost, as for any connection that drops with
// unburned changes; when it comes up they stay due.
void CommsControllerTest::failedReconnectAfterDefinitionRereadTellsUnburnedLost_data()
{
    QTest::addColumn<bool>("ecuThere");
    QTest::newRow("ECU off") << false;
    QTest::newRow("ECU still there") << true;
}

void CommsControllerTest::failedReconnectAfterDefinitionRereadTellsUnburnedLost()
{
    QFETCH(bool, ecuThere);
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    connectWithUnburnedWrite(session, status, burnPending);
    // Runs blocking, so the suspension is complete when the next line checks that no change to
    // false was announced with it.
    session.onCommsThread([c = session.controller] { c->suspendForDefinitionReread(); });
    QCOMPARE(burnPending.size(), 1);
    // Cleared so that the checks below see only what the reconnect reports.
    status.clear();
    errors.clear();

    vl::project::ConnectionSettings settings = mockSettings();
    // A serial port that does not exist makes the reconnect fail at the open, which stands for an
    // ECU that is off.
    if (!ecuThere) {
        settings.protocol = QStringLiteral("Serial");
        settings.port = QStringLiteral("/dev/velmora-no-such-port");
    }
    // The generation stays at its default of 1, as in the first set-up;
    // writtenPagesSurviveReconnectUntilNextProject passes 2 for its next project.
    session.configure(settings);
    if (ecuThere) {
        // The ECU holds the unburned value the snapshot lacks: it asks.
        QTRY_COMPARE_WITH_TIMEOUT(sync.size(), 1, kConnectTimeoutMs);
        // Still the single change to true from the write: the changes remain due, so neither a
        // change to false nor a report of their loss may appear while the question is open.
        QCOMPARE(burnPending.size(), 1);
        QVERIFY(burnPending.last().at(0).toBool());
        for (const QList<QVariant> &error : std::as_const(errors))
            QVERIFY(error.at(0).toString() != QStringLiteral("Changes not burned"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(errors.begin(), errors.end(),
                                         [](const QList<QVariant> &error) {
                                             return error.at(0).toString() == QStringLiteral("Changes not burned");
                                         }),
                             kConnectTimeoutMs);
    // The first signal is the true from the write, the second the false that goes with the loss.
    QCOMPARE(burnPending.size(), 2);
    QCOMPARE(burnPending.last().at(0).toBool(), false);
}

// Pages written to the simulated ECU stay in it across reconnects of one
// project (so the next connection finds the difference), and dropping the
// connection with unburned changes says they are lost. The next project
// starts a fresh simulated ECU from its own tune.
void CommsControllerTest::writtenPagesSurviveReconnectUntilNextProject()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    connectWithUnburnedWrite(session, status, burnPending);

    // Unlike the suspension for a re-read, going offline gives up the unburned changes at once:
    // the second burnPendingChanged is false and the error tells of the loss.
    setOffline(session, true);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Disconnected"), kConnectTimeoutMs);
    QCOMPARE(burnPending.size(), 2);
    QCOMPARE(burnPending.last().at(0).toBool(), false);
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Changes not burned"));

    setOffline(session, false);
    QTRY_COMPARE_WITH_TIMEOUT(sync.size(), 1, kConnectTimeoutMs);
    // The value written before the drop comes back as the remote side, 0x2710 = 10000, which
    // proves that the simulated ECU kept its RAM across the reconnect.
    const QVariantMap row = sync.at(0).at(1).toList().first().toMap();
    QCOMPARE(row.value(QStringLiteral("field")).toString(), QStringLiteral("rpmLimit"));
    QCOMPARE(row.value(QStringLiteral("remote")).toString().toDouble(), 10000.0);

    // Without this the earlier "Connected" would end the wait before the next project has
    // connected.
    status.clear();
    session.configure(mockSettings(), false, 2);
    waitForConnected(status);
    // Still 1 from the earlier reconnect: the fresh ECU starts from the project's own tune, so the
    // second project connects without a question.
    QCOMPARE(sync.size(), 1);
}

// The refresh fixture makes the simulated ECU flag a page while it is polled. The report has to
// carry the page number counted from 1, the bytes now in the ECU and the generation of the set-up,
// 9, so that a late report can be told from a current one.
void CommsControllerTest::flaggedPageIsReadAndReported()
{
    SessionHarness session({}, QStringLiteral("session-ecu-refresh.ini"));
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy refreshed(session.controller, &CommsController::ecuPageRefreshed);
    session.configure(mockSettings(), false, 9);
    waitForConnected(status);

    QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 5000);
    QCOMPARE(refreshed.at(0).at(0).toInt(), 2);
    QCOMPARE(refreshed.at(0).at(1).toByteArray(), session.simulatorPage(2));
    QCOMPARE(refreshed.at(0).at(2).toULongLong(), 9ULL);
}

// An empty set matches since there is nothing to contradict it. A page that cannot be read gives
// the same answer and text as a differing one, so the receiver does not have to tell the two
// apart.
void CommsControllerTest::pluginReadBack_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<bool>("alter");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("detail");

    QTest::newRow("nothing to compare") << QList<int>{} << false << true << "ECU RAM readback matches";
    QTest::newRow("both pages as expected") << QList<int>{1, 2} << false << true << "ECU RAM readback matches";
    QTest::newRow("one byte differs")
        << QList<int>{1, 2} << true << false << "ECU RAM differs or read failed; use normal tune synchronization";
    QTest::newRow("page the definition lacks")
        << QList<int>{3} << false << false << "ECU RAM differs or read failed; use normal tune synchronization";
}

void CommsControllerTest::pluginReadBack()
{
    QFETCH(QList<int>, pages);
    QFETCH(bool, alter);
    QFETCH(bool, matches);
    QFETCH(QString, detail);

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy verified(session.controller, &CommsController::pluginTuneVerified);
    QSignalSpy ticks(session.controller, &CommsController::dataTick);
    session.configure();
    waitForConnected(status);

    QMap<int, QByteArray> expected;
    // Pages 1 and 2 are copied from the ECU, so they match by construction. Page 3 gets eight zero
    // bytes as a filler, as the session cannot read such a page.
    for (int page : pages)
        expected.insert(page, page <= 2 ? session.simulatorPage(page) : QByteArray(8, '\0'));
    // Flipping the lowest bit is sure to change the byte: where sessionTune seeds (100 * 7 + 2) &
    // 0x7F = 62, the result is 63. One byte on one page has to be enough to fail the whole
    // comparison.
    if (alter)
        expected[2][100] = char(expected[2][100] ^ 0x01);
    QMetaObject::invokeMethod(session.controller,
                              [c = session.controller, expected] { c->verifyPluginTune(77, expected); });
    QTRY_COMPARE(verified.size(), 1);
    // 77 is the request number passed in; it comes back with the answer so that the asker can
    // match the two.
    QCOMPARE(verified.at(0), QVariantList({77ULL, matches, detail}));
    // Polling goes on afterwards.
    ticks.clear();
    QTRY_VERIFY(ticks.size() >= 2);
}

// The rows separate the three outcomes of the check: the CRC agrees at once, agrees on the retry
// after the page was read back, or never agrees. The last row has the same corrupt answers as the
// third, but the burn succeeds without a retry because verifyOnBurn is off.
void CommsControllerTest::burnChecksPageCrc_data()
{
    QTest::addColumn<int>("corruptAnswers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retryLine");
    QTest::addColumn<bool>("verifyOnBurn");

    QTest::newRow("CRC agrees") << 0 << true << "Burned All Data" << false << true;
    QTest::newRow("CRC wrong once, right after the read-back") << 1 << true << "Burned All Data" << true << true;
    QTest::newRow("CRC always wrong")
        << -1 << false
        << "Burn Page 1 failed CRC Check. The page read back matches Velmora's copy, but the ECU's CRC answer "
           "disagrees. Reconnect to compare and resync the tune."
        << true << true;
    QTest::newRow("CRC always wrong, check switched off") << -1 << true << "Burned All Data" << false << false;
}

void CommsControllerTest::burnChecksPageCrc()
{
    QFETCH(int, corruptAnswers);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(bool, retryLine);
    QFETCH(bool, verifyOnBurn);

    // The factory captures the row's count by value, because the ECU is built later on the comms
    // thread. The harness sets the factory before it starts that thread.
    SessionHarness session([corruptAnswers](const vl::ini::IniFile *definition, vl::comms::PageImages pages) {
        return std::make_unique<FlakyCrcEcu>(definition, std::move(pages), corruptAnswers);
    });
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy burned(session.controller, &CommsController::burnFinished);
    QSignalSpy console(session.controller, &CommsController::consoleText);
    vl::project::ConnectionSettings settings = mockSettings();
    // The check is a setting of the connection, so it has to be in place before configure posts
    // the settings.
    settings.verifyOnBurn = verifyOnBurn;
    session.configure(settings, false, 5);
    waitForConnected(status);

    QMetaObject::invokeMethod(session.controller, &CommsController::requestBurn);
    QTRY_COMPARE(burned.size(), 1);
    QCOMPARE(burned.at(0).at(0).toBool(), ok);
    QCOMPARE(burned.at(0).at(1).toString(), message);
    QCOMPARE(burned.at(0).at(2).toULongLong(), 5ULL);
    QStringList lines;
    for (const QList<QVariant> &arguments : console)
        lines << arguments.at(0).toString();
    // Searches all console lines, as other output may stand before or after the retry.
    const QStringList retries = lines.filter(QStringLiteral("Retrying CRC call"));
    QCOMPARE(!retries.isEmpty(), retryLine);
    if (retryLine)
        QVERIFY2(retries.first().startsWith(QLatin1String("Retrying CRC call to see if it agrees after read: page 1 ECU ")),
                 qPrintable(retries.first()));
    // A failed burn writes the text of burnFinished to the console as well, as its last line.
    if (!ok)
        QCOMPARE(lines.last(), message);
    // A failed CRC check is a result of the burn and not a link error, so the connection stays up
    // in every row.
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Connected"));
}

// The queued command is a valid frame with a request the ECU refuses, so the link works and only
// the write fails. The page, offset and bytes given with it describe the write to the session; the
// ECU never sees them.
void CommsControllerTest::unacknowledgedWriteStaysQueuedAndFailsBurn()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    QSignalSpy burned(session.controller, &CommsController::burnFinished);
    QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
    session.configure();
    waitForConnected(status);

    // A request the ECU does not know: it answers "unknown command".
    const QByteArray refused = vl::comms::EcuCommandService::frameCommand("Z");
    QMetaObject::invokeMethod(session.controller,
                              [c = session.controller, refused] { c->queueChunkWrite(refused, 1, 0, "zz"); });
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Tune write failed"));
    QTest::qWait(200);
    QCOMPARE(errors.size(), 1); // reported once, though sent again on every poll
    QCOMPARE(pendingWrites(session), 1);

    // A burn now would store RAM that lacks the queued edit, so it has to fail with a text that
    // gives a reason. The write stays in the queue afterwards, and burnPending stays silent
    // because the ECU has taken no bytes.
    QMetaObject::invokeMethod(session.controller, &CommsController::requestBurn);
    QTRY_COMPARE(burned.size(), 1);
    QCOMPARE(burned.at(0).at(0).toBool(), false);
    QVERIFY(burned.at(0).at(1).toString() != QLatin1String("Burned All Data"));
    QVERIFY(!burned.at(0).at(1).toString().isEmpty());
    QVERIFY(burnPending.isEmpty());
    QCOMPARE(pendingWrites(session), 1);
}

// The GUI may post an edit while its copy of the status still says
// "Connected" though the link is already down. The edit is not kept for the
// next connection: it is reported once, stays in the project's tune, which
// the sync offers, and choosing the ECU's tune leaves the ECU's RAM as it was.
void CommsControllerTest::editWhileLinkDownNeverReachesEcu()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
    QSignalSpy ticks(session.controller, &CommsController::dataTick);
    session.configure();
    waitForConnected(status);
    // Both pages are copied while connected, as the reference for the check that the ECU's RAM
    // never changed.
    const QByteArray ecuPage1 = session.simulatorPage(1);
    const QByteArray ecuPage2 = session.simulatorPage(2);

    setOffline(session, true);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Disconnected"), kConnectTimeoutMs);
    // 0x2710 = 10000 for offset 2 of the first page and 0x78 = 120 for the first byte of the
    // second, the value that editedTune gives the first table cell. The two writes go to different
    // pages, so a leak to either one would show.
    const QByteArray limit("\x10\x27", 2);
    const QByteArray cell("\x78", 1);
    const QByteArray limitCommand = chunkCommand(session.definition, 0, 2, limit);
    const QByteArray cellCommand = chunkCommand(session.definition, 1, 0, cell);
    // Posted after "Disconnected" was seen, so both writes are sure to meet a link that is down.
    QMetaObject::invokeMethod(session.controller, [=, c = session.controller] {
        c->queueChunkWrite(limitCommand, 0, 2, limit);
        c->queueChunkWrite(cellCommand, 1, 0, cell);
    });
    auto edited = std::make_shared<vl::tune::Tune>(editedTune(session.tune));
    QMetaObject::invokeMethod(session.controller, [c = session.controller, edited] { c->updateTuneSnapshot(edited); });
    setOffline(session, false);

    QTRY_COMPARE_WITH_TIMEOUT(sync.size(), 1, kConnectTimeoutMs);
    // The two fields are those of editedTune, reqFuel and veTable. Had the queued writes reached
    // the ECU, the limit would add a third difference and the cell would take veTable off the
    // list.
    QCOMPARE(sync.at(0).at(0).toInt(), 2);

    QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->resolveSync(0); });
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Connected"), kConnectTimeoutMs);
    // Queued writes go out with the polls, so a few polls after the reconnect give any write that
    // was kept the chance to reach the ECU before the pages are compared.
    ticks.clear();
    QTRY_VERIFY(ticks.size() >= 3);
    QCOMPARE(session.simulatorPage(1), ecuPage1);
    QCOMPARE(session.simulatorPage(2), ecuPage2);
    QCOMPARE(pendingWrites(session), 0);
    QVERIFY(burnPending.isEmpty());

    // Filters by title, since dropping and restoring the link may report other things too. Two
    // writes were skipped, but one report is expected for both.
    QList<QVariantList> skipped;
    for (const QList<QVariant> &arguments : errors)
        if (arguments.at(0).toString() == QLatin1String("ECU write skipped"))
            skipped << arguments;
    QCOMPARE(skipped.size(), 1);
    QCOMPARE(skipped.at(0).at(1).toString(),
             QStringLiteral("Not sent to the ECU: the connection is down; the change stays in the project."));
}

// The ECU flags its table page while a write to that page is refused: the
// page is not read over the unacknowledged edit, and once the ECU takes the
// write the refresh reports the page with the edit in it.
void CommsControllerTest::flaggedPageWaitsForItsQueuedWrites()
{
    // Starts as false so that connecting runs as usual. The factory and the test hold the same
    // flag, which lets the test change the behaviour of an ECU already in use.
    auto refuse = std::make_shared<std::atomic<bool>>(false);
    SessionHarness session(
        [refuse](const vl::ini::IniFile *definition, vl::comms::PageImages pages) {
            return std::make_unique<RefusingWritesEcu>(definition, std::move(pages), refuse);
        },
        QStringLiteral("session-ecu-refresh.ini"));
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    QSignalSpy refreshed(session.controller, &CommsController::ecuPageRefreshed);
    session.configure();
    waitForConnected(status);

    // Set before the write is posted, so that the very first try is refused.
    refuse->store(true);
    const QByteArray edit(4, '\x5A');
    const QByteArray command = chunkCommand(session.definition, 1, 8, edit);
    QMetaObject::invokeMethod(session.controller,
                              [c = session.controller, command, edit] { c->queueChunkWrite(command, 1, 8, edit); });
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Tune write failed"));
    // Refreshes from before the refused write are of no interest; from here on none may come while
    // the write is queued.
    refreshed.clear();
    QTest::qWait(2500); // the ECU flags the page at least once meanwhile
    QVERIFY(refreshed.isEmpty());
    QCOMPARE(pendingWrites(session), 1);

    // The next try now goes through, which empties the queue and lets the page be read.
    refuse->store(false);
    QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 5000);
    QCOMPARE(refreshed.at(0).at(0).toInt(), 2);
    // The four bytes at offset 8 show that the write reached the ECU before the page was read; the
    // other order would report a page without the edit.
    QCOMPARE(refreshed.at(0).at(1).toByteArray().mid(8, 4), edit);
    QCOMPARE(pendingWrites(session), 0);
    // Only the first refusal was reported: the write succeeded in the end, so it must not be
    // announced as dropped.
    QCOMPARE(errors.size(), 1);
}

// A write the ECU never takes does not hold the page back for ever: after a
// while it has failed for good, leaves the queue with a report, and the
// refresh hands the project the ECU's copy of the page.
void CommsControllerTest::flaggedPageTakesEcuCopyWhenWritesFailForGood()
{
    SessionHarness session({}, QStringLiteral("session-ecu-refresh.ini"));
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    QSignalSpy refreshed(session.controller, &CommsController::ecuPageRefreshed);
    session.configure();
    waitForConnected(status);

    // A request the ECU does not know: it answers "unknown command".
    const QByteArray refused = vl::comms::EcuCommandService::frameCommand("Z");
    // The frame itself is unknown to the ECU, so unlike in flaggedPageWaitsForItsQueuedWrites no
    // later try can succeed. It is queued for page index 1, the page that the fixture's ECU flags.
    QMetaObject::invokeMethod(session.controller,
                              [c = session.controller, refused] { c->queueChunkWrite(refused, 1, 0, "zz"); });
    QTRY_COMPARE(errors.size(), 1);
    refreshed.clear();
    // The long limit leaves room for the time the session goes on trying before it gives the write
    // up.
    QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 12000);

    // Checked without a wait: the report of the dropped write has to come no later than the
    // refresh that replaces the edit, so the loss does not go unexplained. The message counts
    // pages from 1, so index 1 reads as page 2.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("Tune write dropped"));
    QCOMPARE(errors.at(1).at(1).toString(),
             QStringLiteral("The ECU changed page 2 while it refused 1 queued write(s) to it. Those writes are no "
                            "longer sent; the project takes the ECU's copy of the page."));
    QCOMPARE(pendingWrites(session), 0);
    QCOMPARE(refreshed.at(0).at(0).toInt(), 2);
    QCOMPARE(refreshed.at(0).at(1).toByteArray(), session.simulatorPage(2));
}

// Answers that reach the GUI after the project changed say which set-up
// they belong to, and a decision asked for by an earlier set-up is void.
void CommsControllerTest::lateAnswersCarryTheirSetUp()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    QSignalSpy useEcu(session.controller, &CommsController::useEcuTune);
    QSignalSpy configErrors(session.controller, &CommsController::configErrorDetected);
    QSignalSpy burned(session.controller, &CommsController::burnFinished);
    // Generation 3 marks the first set-up and 5 the second, so that each answer below shows which
    // one it belongs to.
    session.configure(mockSettings(), false, 3);
    waitForConnected(status);
    // Not waited for, so the signal has to come before "Connected".
    QVERIFY(!configErrors.isEmpty());
    QCOMPARE(configErrors.last().at(1).toULongLong(), 3ULL);

    setOffline(session, true);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Disconnected"), kConnectTimeoutMs);
    auto edited = std::make_shared<vl::tune::Tune>(editedTune(session.tune));
    QMetaObject::invokeMethod(session.controller, [c = session.controller, edited] { c->updateTuneSnapshot(edited); });
    setOffline(session, false);
    QTRY_COMPARE_WITH_TIMEOUT(sync.size(), 1, kConnectTimeoutMs);

    // The decision is queued behind the next project's set-up.
    session.configure(mockSettings(), false, 5);
    // Decision 0 would normally emit useEcuTune. It runs after the second set-up has replaced the
    // first, whose question is no longer open, so it must have no effect.
    QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->resolveSync(0); });
    // The burn request also serves as a marker. Posted calls run in order, so once burnFinished
    // arrives resolveSync has already run, and an empty useEcu spy is proof and not just an early
    // look.
    QMetaObject::invokeMethod(session.controller, &CommsController::requestBurn);
    QTRY_COMPARE(burned.size(), 1);
    QVERIFY(useEcu.isEmpty());
    QCOMPARE(burned.at(0).at(2).toULongLong(), 5ULL);

    // The new set-up goes on to connect on its own.
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Connected"), kConnectTimeoutMs);
}

// Needs the external simulator, whose path the build passes in as VL_SIM_ECU; without it the test
// is skipped. The simulator serves the same definition under another signature, so the signature
// alone can cause the refusal.
void CommsControllerTest::signatureMismatchOverTcpBridge()
{
#ifndef VL_SIM_ECU
    QSKIP("velmora-sim-ecu is not built");
#else
    QProcess server;
    server.start(QStringLiteral(VL_SIM_ECU),
                 {fixturePath(QStringLiteral("session-ecu.ini")), QStringLiteral("--signature"),
                  QStringLiteral("other firmware 2.0")});
    QVERIFY(server.waitForStarted());
    QVERIFY(server.waitForReadyRead(10000));
    // The simulator prints its port as its first line of output, which is why the test waits for
    // output and not just for the start of the process. Text that is not a number converts to 0
    // and fails the next check.
    const int port = server.readLine().trimmed().toInt();
    QVERIFY(port > 0);

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    QSignalSpy mismatch(session.controller, &CommsController::signatureMismatch);
    vl::project::ConnectionSettings settings;
    settings.protocol = QStringLiteral("TcpBridge");
    settings.host = QStringLiteral("127.0.0.1");
    settings.tcpPort = port;
    session.configure(settings, false, 11);

    QTRY_COMPARE_WITH_TIMEOUT(mismatch.size(), 1, 20000);
    // The order is the expected signature, the received one and the generation of the set-up.
    QCOMPARE(mismatch.at(0),
             QVariantList({QStringLiteral("session 1.0"), QStringLiteral("other firmware 2.0"), 11ULL}));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Error"));
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Signature mismatch"));
    QCOMPARE(errors.last().at(1).toString(),
             QStringLiteral("Expected 'session 1.0'\nGot 'other firmware 2.0'\n\nCheck that the project INI matches "
                            "the connected ECU firmware."));
    // Offline from now on: no further attempt.
    const qsizetype statuses = status.size();
    QTest::qWait(2500);
    QCOMPARE(status.size(), statuses);
    // Stops the simulator and waits for its end. If a check above fails and returns early, the
    // destructor of QProcess kills it instead.
    server.kill();
    server.waitForFinished();
#endif
}

namespace {

// A listening QTcpServer is enough for the connection to succeed, as the system completes it.
// Nothing here reads or answers, so the attempt gets past the open and hangs in the signature
// check. The caller keeps the server alive for as long as the attempt is to last.
vl::project::ConnectionSettings silentBridge(const QTcpServer &silent)
{
    vl::project::ConnectionSettings settings;
    settings.protocol = QStringLiteral("TcpBridge");
    settings.host = QStringLiteral("127.0.0.1");
    settings.tcpPort = silent.serverPort();
    return settings;
}

// Whether the progress reports from index `from` on hold a hidden one.
qsizetype hiddenProgressFrom(const QSignalSpy &progress, qsizetype from)
{
    // Returns the index of the first hidden report or -1: visible, visible, hidden from 0 gives 2.
    // Callers need the position to tell later reports from the one that ended the attempt.
    for (qsizetype i = from; i < progress.size(); ++i)
        if (!progress.at(i).at(2).toBool())
            return i;
    return -1;
}

} // namespace

// A TCP peer that accepts the connection and never answers: stopping the
// session from the GUI thread ends the attempt after the wait in progress
// instead of after every signature try.
void CommsControllerTest::abortEndsAttemptOnSilentEcu()
{
    QTcpServer silent;
    // Port 0 lets the system pick a free port, so parallel test runs do not collide.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    session.configure(silentBridge(silent));
    QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connecting")), kConnectTimeoutMs);
    // Gives the attempt time to get past the open and into a wait for an answer, the state the
    // abort has to end.
    QTest::qWait(300);

    QElapsedTimer stopping;
    stopping.start();
    // Called straight from the test thread and not posted: the comms thread is busy inside the
    // attempt and would run a posted call only after the attempt had ended by itself.
    session.controller->abortConnectionAttempt();
    // Returns once the comms thread is free and has shut down, so the elapsed time covers the end
    // of the attempt. The destructor of the harness calls shutdown again, which therefore has to
    // bear a second call.
    QMetaObject::invokeMethod(session.controller, "shutdown", Qt::BlockingQueuedConnection);
    // One attempt against a silent ECU lasts well over five seconds.
    QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Disconnected"));
    // An attempt ended on request is not a failure, so nothing is reported.
    QVERIFY(errors.isEmpty());
}

// Going offline while an attempt waits for a silent ECU ends the attempt
// after the wait in progress; going online again makes new attempts.
void CommsControllerTest::goingOfflineEndsAttemptOnSilentEcu()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy progress(session.controller, &CommsController::progressChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    const vl::project::ConnectionSettings settings = silentBridge(silent);
    session.configure(settings);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(2).toBool(), kConnectTimeoutMs);

    QElapsedTimer offline;
    offline.start();
    // The direct call reaches the busy comms thread at once and ends the attempt; the posted
    // updateSettings can only run after that and makes the change lasting. With the posted call
    // alone, the attempt would run to its own end first.
    session.controller->announceWorkOffline(true);
    QMetaObject::invokeMethod(session.controller, [c = session.controller, settings] {
        c->updateSettings(settings, true);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!progress.last().at(2).toBool(), 3000);
    QVERIFY2(offline.elapsed() < 3000, qPrintable(QString::number(offline.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Disconnected"), 3000);
    QVERIFY(errors.isEmpty());
    // No report may be added in the next 2200 ms, which shows that the monitor makes no new
    // attempt while offline.
    const qsizetype reports = progress.size();
    QTest::qWait(2200);
    QCOMPARE(progress.size(), reports);

    // The announcement has to be taken back as well as the setting, in the same order as above.
    session.controller->announceWorkOffline(false);
    QMetaObject::invokeMethod(session.controller, [c = session.controller, settings] {
        c->updateSettings(settings, false);
    });
    QTRY_VERIFY_WITH_TIMEOUT(progress.size() > reports && progress.last().at(2).toBool(), kConnectTimeoutMs);
    // Ends the new attempt, so that the blocking shutdown in the harness's destructor does not
    // have to sit through its waits.
    session.controller->abortConnectionAttempt();
}

// An attempt against an ECU that never answers ends within its time-outs
// (the waits of the signature check and read), and the next one starts a
// monitor interval after it, so that the progress is hidden in between.
void CommsControllerTest::failedAttemptLeavesAnIntervalBeforeTheNext()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SessionHarness session;
    QSignalSpy progress(session.controller, &CommsController::progressChanged);
    session.configure(silentBridge(silent));
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(2).toBool(), kConnectTimeoutMs);
    QElapsedTimer attempt;
    attempt.start();
    QTRY_VERIFY_WITH_TIMEOUT(hiddenProgressFrom(progress, 0) >= 0, 30000);
    QVERIFY2(attempt.elapsed() < 30000, qPrintable(QString::number(attempt.elapsed())));
    // The index of the report that hid the progress; if it is 4, the spy holds 5 entries as long
    // as no new attempt has begun.
    const qsizetype ended = hiddenProgressFrom(progress, 0);
    QTest::qWait(700);
    // 700 ms later the hidden report has to be the last one still. An attempt that followed at
    // once would have added a visible one.
    QCOMPARE(progress.size(), ended + 1);
    QTRY_VERIFY_WITH_TIMEOUT(progress.size() > ended + 1 && progress.last().at(2).toBool(), 3000);
    // The second attempt has only begun; aborting it keeps the destructor from waiting for its
    // time-outs.
    session.controller->abortConnectionAttempt();
}

// The project file may only choose among the installed drivers; a library
// it names itself is never loaded.
void CommsControllerTest::j2534DeviceNamingAnotherFileLoadsNothing()
{
    // A driver set in the environment of the machine would be a legitimate choice and change the
    // outcome. For the same reason the expected message holds only where no driver is installed.
    qunsetenv("J2534_LIBRARY");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile library(folder.filePath(QStringLiteral("libplanted.so")));
    QVERIFY(library.open(QIODevice::WriteOnly));
    // The file exists but is no library. An attempt to load it would give another error than the
    // expected text, which speaks only of installed drivers.
    library.write("not a driver");
    library.close();

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    vl::project::ConnectionSettings settings;
    settings.protocol = QStringLiteral("J2534");
    settings.j2534Device = library.fileName();
    session.configure(settings);

    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kConnectTimeoutMs);
    QCOMPARE(errors.at(0).at(1).toString(),
             QStringLiteral("No J2534 driver is installed. Install the driver that came with the cable, or set "
                            "$J2534_LIBRARY to the driver file."));
    QTest::qWait(2200); // two more attempts: the message is not repeated
    QCOMPARE(errors.size(), 1);
    // The session keeps trying, yet no attempt may get as far as a connection.
    QVERIFY(!statusTexts(status).contains(QStringLiteral("Connected")));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Disconnected"));
}

// The reasons are only the beginnings of the messages, because the path and the port number differ
// from run to run.
void CommsControllerTest::failedOpenIsReported_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("reason");

    QTest::newRow("serial port that is not there") << "Serial" << "Failed to open port: ";
    QTest::newRow("TCP bridge that refuses") << "TcpBridge" << "Failed to connect to 127.0.0.1:";
}

// A transport that cannot open says why once, not on each retry, and again
// when the settings are given anew (Work Offline unticked).
void CommsControllerTest::failedOpenIsReported()
{
    QFETCH(QString, protocol);
    QFETCH(QString, reason);

    vl::project::ConnectionSettings settings;
    settings.protocol = protocol;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The temporary folder is new and empty, so the port cannot exist. Both transports are filled
    // in for each row, and the protocol decides which of them is used.
    settings.port = folder.filePath(QStringLiteral("ttyUSB0"));
    // Listening on port 0 and closing again yields a port number that was free a moment ago, so a
    // connection to it is refused and does not time out.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    settings.host = QStringLiteral("127.0.0.1");
    settings.tcpPort = closed.serverPort();
    closed.close();

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy errors(session.controller, &CommsController::ecuError);
    session.configure(settings);
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kConnectTimeoutMs);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("ECU Communication Error"));
    QVERIFY2(errors.at(0).at(1).toString().startsWith(reason), qPrintable(errors.at(0).at(1).toString()));
    QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("Disconnected"));
    QTest::qWait(2200); // two more attempts: the reason is not repeated
    QCOMPARE(errors.size(), 1);
    // Two or more entries show that the session did retry, so the single error above comes from
    // holding back repeats and not from a lack of attempts.
    QVERIFY(statusTexts(status).count(QStringLiteral("Connecting")) >= 2);
    QVERIFY(!statusTexts(status).contains(QStringLiteral("Connected")));

    // Both calls are posted in turn: offline, then online with the same settings. The second
    // counts as new settings, so the unchanged reason is told again.
    QMetaObject::invokeMethod(session.controller, [c = session.controller, settings] { c->updateSettings(settings, true); });
    QMetaObject::invokeMethod(session.controller, [c = session.controller, settings] { c->updateSettings(settings, false); });
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 2, kConnectTimeoutMs);
    QCOMPARE(errors.at(1).at(1).toString(), errors.at(0).at(1).toString());
}

void CommsControllerTest::fastLinkStreamsOrIsOffered_data()
{
    QTest::addColumn<int>("switchInEcu");
    QTest::addColumn<bool>("streams");

    QTest::newRow("switched on: streams") << 1 << true;
    QTest::newRow("switched off: offered") << 0 << false;
}

void CommsControllerTest::fastLinkStreamsOrIsOffered()
{
    QFETCH(int, switchInEcu);
    QFETCH(bool, streams);

    SessionHarness session({}, QStringLiteral("session-ecu-fastlink.ini"));
    // Set before configure, which copies the tune into the snapshot from which the simulated ECU
    // starts. The switch is therefore already in the ECU when the session connects.
    session.tune.fields.find(QStringLiteral("fenkRfcEnable"))->bitsRawValue = switchInEcu;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy linkChanged(session.controller, &CommsController::fastLinkChanged);
    QSignalSpy offered(session.controller, &CommsController::fastLinkOffered);
    QSignalSpy console(session.controller, &CommsController::consoleText);
    QSignalSpy ticks(session.controller, &CommsController::dataTick);
    session.configure();
    waitForConnected(status);

    // Polls run only once the session is up, so by the third tick the choice between streaming and
    // offering has been made and its signals can be counted without a wait.
    QTRY_VERIFY(ticks.size() >= 3);
    // Just one of the two may happen: a stream is announced but not offered, and a link that is
    // switched off is offered but not opened.
    QCOMPARE(linkChanged.size(), streams ? 1 : 0);
    QCOMPARE(offered.size(), streams ? 0 : 1);
    if (streams) {
        QVERIFY(console.first().at(0).toString().startsWith(QLatin1String("Fast link streaming at ")));
        // The ratio needs some streamed data before it rises above 0, hence the separate wait.
        QTRY_VERIFY_WITH_TIMEOUT(session.controller->fastLinkRatio() > 0, 5000);
    }

    // Going offline closes the link and says so.
    setOffline(session, true);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Disconnected"), kConnectTimeoutMs);
    // Opening and closing give one signal each, 2 in all. Without a stream nothing was opened, so
    // going offline adds nothing.
    QCOMPARE(linkChanged.size(), streams ? 2 : 0);
    QCOMPARE(session.controller->fastLinkRatio(), 0.0);
}

// The simulated ECU answers inside write: without a listed rate it is
// polled every 2 ms, as at 500 requests/s, instead of in a loop that never
// waits; a listed rate gives 1000 / rate ms, also over the fast link and
// when the rate changes while connected.
void CommsControllerTest::pollPauseFollowsRequestRate_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("changedRate");
    QTest::addColumn<int>("changedIntervalMs");

    // A rate of 100 gives 1000 / 100 = 10 ms, 250 gives 4 ms and 25 gives 40 ms. 30 is not among
    // the listed rates, so it counts as no rate and gives 2 ms. The second pair of each row is
    // applied while connected.
    QTest::newRow("no rate, then 100") << "session-ecu.ini" << 0 << 2 << 100 << 10;
    QTest::newRow("unlisted 30, then 250") << "session-ecu.ini" << 30 << 2 << 250 << 4;
    QTest::newRow("25, then no rate") << "session-ecu.ini" << 25 << 40 << 0 << 2;
    QTest::newRow("fast link, no rate, then 50") << "session-ecu-fastlink.ini" << 0 << 2 << 50 << 2;
}

void CommsControllerTest::pollPauseFollowsRequestRate()
{
    QFETCH(QString, fixture);
    QFETCH(int, rate);
    QFETCH(int, intervalMs);
    QFETCH(int, changedRate);
    QFETCH(int, changedIntervalMs);

    SessionHarness session({}, fixture);
    // The fast-link fixture needs its switch set in the tune before configure, or the link would
    // only be offered.
    if (fixture.contains(QLatin1String("fastlink")))
        session.tune.fields.find(QStringLiteral("fenkRfcEnable"))->bitsRawValue = 1;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy ticks(session.controller, &CommsController::dataTick);
    vl::project::ConnectionSettings settings = mockSettings();
    settings.requestRateHz = rate;
    session.configure(settings);
    waitForConnected(status);
    QTRY_VERIFY(ticks.size() >= 3);
    int interval = -1;
    // Read on the comms thread, where the polls run, so the value cannot change halfway through
    // the read.
    session.onCommsThread([&] { interval = session.controller->pollIntervalMs(); });
    QCOMPARE(interval, intervalMs);

    settings.requestRateHz = changedRate;
    // No wait is needed between the two calls: the blocking read is queued behind the posted
    // update, so it sees the new interval.
    QMetaObject::invokeMethod(session.controller, [c = session.controller, settings] { c->updateSettings(settings, false); });
    session.onCommsThread([&] { interval = session.controller->pollIntervalMs(); });
    QCOMPARE(interval, changedIntervalMs);
}

// Over a TCP bridge each poll waits for the answer on the socket, so no
// rate still means no pause of its own.
void CommsControllerTest::realLinkWithoutRatePollsWithoutPause()
{
#ifndef VL_SIM_ECU
    QSKIP("velmora-sim-ecu is not built");
#else
    QProcess server;
    server.start(QStringLiteral(VL_SIM_ECU), {fixturePath(QStringLiteral("session-ecu.ini"))});
    QVERIFY(server.waitForStarted());
    QVERIFY(server.waitForReadyRead(10000));
    const int port = server.readLine().trimmed().toInt();
    QVERIFY(port > 0);

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy ticks(session.controller, &CommsController::dataTick);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    vl::project::ConnectionSettings settings;
    settings.protocol = QStringLiteral("TcpBridge");
    settings.host = QStringLiteral("127.0.0.1");
    settings.tcpPort = port;
    session.configure(settings);
    // The external simulator has its own tune, so the session may ask for a decision before it
    // connects. The test takes either way and answers a question with 0, the ECU's tune, which
    // leaves the simulator unchanged.
    QTRY_VERIFY_WITH_TIMEOUT(!sync.isEmpty() || statusTexts(status).contains(QStringLiteral("Connected")),
                             kConnectTimeoutMs);
    if (!sync.isEmpty())
        QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->resolveSync(0); });
    waitForConnected(status);
    QTRY_VERIFY(ticks.size() >= 3);
    int interval = -1;
    session.onCommsThread([&] { interval = session.controller->pollIntervalMs(); });
    // 0 is the counterpart of the 2 ms that the simulated ECU gets for the same missing rate.
    QCOMPARE(interval, 0);
    server.kill();
    server.waitForFinished();
#endif
}

// The outside simulator writes each output channel where and how the
// definition it serves places it: the readings are the simulator's own
// values (running time from 1 s, rpm and MAP on their curves), not bytes of
// another layout.
void CommsControllerTest::outsideSimulatorServesTheDefinitionsChannels()
{
#ifndef VL_SIM_ECU
    QSKIP("velmora-sim-ecu is not built");
#else
    QProcess server;
    server.start(QStringLiteral(VL_SIM_ECU), {fixturePath(QStringLiteral("session-ecu.ini"))});
    QVERIFY(server.waitForStarted());
    QVERIFY(server.waitForReadyRead(10000));
    const int port = server.readLine().trimmed().toInt();
    QVERIFY(port > 0);

    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy ticks(session.controller, &CommsController::dataTick);
    QSignalSpy sync(session.controller, &CommsController::syncRequired);
    vl::project::ConnectionSettings settings;
    settings.protocol = QStringLiteral("TcpBridge");
    settings.host = QStringLiteral("127.0.0.1");
    settings.tcpPort = port;
    session.configure(settings);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.isEmpty() || statusTexts(status).contains(QStringLiteral("Connected")),
                             kConnectTimeoutMs);
    // The tune does not matter here, only the channels, so any question is settled with the ECU's
    // side.
    if (!sync.isEmpty())
        QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->resolveSync(0); });
    waitForConnected(status);
    QTRY_VERIFY(ticks.size() >= 5);
    // The values are taken before the simulator is killed, so they come from a working link and a
    // lost connection cannot disturb them.
    const vl::comms::LiveDataService::ValueTable values = session.controller->liveData().snapshot();
    server.kill();
    server.waitForFinished();
    // The fallback of -1 lies outside each of the ranges below and differs from the 0 expected of
    // hasCriticalError, so a channel that is missing fails its check.
    const double seconds = values.value(QStringLiteral("seconds"), -1);
    const double rpm = values.value(QStringLiteral("rpm"), -1);
    const double map = values.value(QStringLiteral("map"), -1);
    QVERIFY2(seconds >= 1 && seconds < 600, qPrintable(QString::number(seconds)));
    QVERIFY2(rpm >= 0 && rpm <= 8000, qPrintable(QString::number(rpm)));
    QVERIFY2(map >= 30 && map <= 90, qPrintable(QString::number(map)));
    QCOMPARE(values.value(QStringLiteral("hasCriticalError"), -1), 0.0);
#endif
}

// Each successful poll adds the time since the one before to the sample
// queue's poll-interval record; taking the record starts a new series, so
// that the intervals taken next all lie inside the window between the two
// takes, and a stopped poll adds nothing.
void CommsControllerTest::pollsRecordTheirIntervals()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    vl::project::ConnectionSettings settings = mockSettings();
    // 100 requests per second give a poll every 10 ms, so the 20 intervals awaited below take
    // about 200 ms.
    settings.requestRateHz = 100;
    session.configure(settings);
    waitForConnected(status);
    LiveSampleQueue &queue = session.controller->sampleQueue();
    // The comms thread fills the list, so its size is read under the queue's mutex. The lock ends
    // with the lambda and is not held between two tries of QTRY_VERIFY, which would stop the
    // polls.
    const auto stored = [&queue] {
        const QMutexLocker lock(&queue.mutex);
        return queue.pollIntervalsMs.size();
    };
    QTRY_VERIFY(stored() >= 3);

    QElapsedTimer window;
    window.start();
    // The result is dropped: this call only ends the old series. The clock starts before it, so
    // each interval of the new series lies inside the measured window.
    queue.takePollIntervals();
    QTRY_VERIFY(stored() >= 20);
    const QList<double> intervals = queue.takePollIntervals();
    const double windowMs = double(window.elapsed());
    QVERIFY(intervals.size() >= 20);
    double sum = 0;
    for (double interval : intervals) {
        QVERIFY2(interval >= 0, qPrintable(QString::number(interval)));
        sum += interval;
    }
    // The intervals follow one another without overlap, so their sum cannot exceed the window. The
    // 1 ms allows for elapsed() cutting off fractions: a window of 203.7 ms reads as 203.
    QVERIFY2(sum <= windowMs + 1, qPrintable(QStringLiteral("%1 > %2").arg(sum).arg(windowMs)));

    setOffline(session, true);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Disconnected"), kConnectTimeoutMs);
    // Clears what the last polls left behind. In the 100 ms that follow, a session still polling
    // at 10 ms would add several entries.
    queue.takePollIntervals();
    QTest::qWait(100);
    QCOMPARE(stored(), 0);
    // Locked only after the last call of stored(), which takes the same mutex and would block for
    // ever if this thread already held it.
    const QMutexLocker lock(&queue.mutex);
    QVERIFY(!queue.hasLastPoll);
}

// Builds a QCoreApplication, whose event loop the waits above need, without requiring a display.
// The test defined below this line still runs, because the class declares it as a slot.
QTEST_GUILESS_MAIN(CommsControllerTest)
// Overrides set on the GUI thread reach the views the way polled values do:
// published from the controller's own (comms) thread.
void CommsControllerTest::overridesPublishOnTheCommsThread()
{
    // Works without the harness and never configures the controller, so no session polls and the
    // override is the only thing that can cause a dataTick.
    QThread comms;
    auto *controller = new CommsController;
    controller->moveToThread(&comms);
    connect(&comms, &QThread::finished, controller, &QObject::deleteLater);
    comms.start();
    // Stops the thread even when a check fails and returns early. The guard is declared after the
    // thread and so runs before its destructor, which must not meet a running thread.
    const auto stop = qScopeGuard([&comms] {
        comms.quit();
        comms.wait(5000);
    });
    std::atomic<QThread *> publisher{nullptr};
    // With a direct connection the lambda runs in the thread that emits the signal, so
    // currentThread() names the publisher. A queued connection would run it on the controller's
    // thread whoever emitted, and the test would prove nothing.
    connect(controller, &CommsController::dataTick, controller, [&publisher] { publisher = QThread::currentThread(); },
            Qt::DirectConnection);
    // Called from the test thread, so publishing straight from the call would record this thread
    // and fail the comparison below.
    controller->liveData().setValueOverrides({{QStringLiteral("rpm"), 900.0}});
    QTRY_VERIFY(publisher.load() != nullptr);
    QCOMPARE(publisher.load(), &comms);
}

#include "tst_commscontroller.moc"
