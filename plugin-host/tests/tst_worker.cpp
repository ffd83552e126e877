// The worker program end to end: started with a bootstrap line against a
// fake program-side host, running the native test plug-ins.

#include "FakePluginHost.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QString workerPath()
{
    return QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
}

QString manifest(const QString &name)
{
    return QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-%1.json").arg(name);
}

// The newline ends the bootstrap line; one row of refusesBadStart takes it away again to prove
// that it is required.
QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// Each test launches its own worker, so none depends on what another left behind. The exit codes
// tell the phases apart: 2 for a launch refused before any message, 1 for a failure once the
// worker has connected, and 0 for an orderly stop.
class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void refusesBadStart_data();
    void refusesBadStart();
    void refusesArguments();
    void refusesBadPluginTable_data();
    void refusesBadPluginTable();
    void startFailureNamesLastServiceFailure();
    void refusesInvalidWelcome();
    void answersPingsAndEvents();
    void servesReadsUiAndJobs();
    void stopDrainsJobsBeforeStopCallback();
    void stuckJobFailsTheStop();
    void closedConnectionAfterReadyExitsWithOne();
    void refusesMalformedStop();
};

// The second value of each row selects a branch in refusesBadStart by its exact text. A new row
// needs a branch there too, or the bootstrap goes out unchanged and valid.
void TestWorker::refusesBadStart_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("eighth key") << "extra";
    QTest::newRow("parent pid as number") << "pidNumber";
    QTest::newRow("no final newline") << "noNewline";
    QTest::newRow("short token") << "shortToken";
    QTest::newRow("id differs from manifest") << "wrongId";
    QTest::newRow("capabilities differ from manifest") << "wrongCaps";
    QTest::newRow("manifest missing") << "noManifest";
}

// Starts from a valid bootstrap and spoils one thing per row, so a refusal can only come from that
// change.
void TestWorker::refusesBadStart()
{
    QFETCH(QString, change);
    FakePluginHost host(workerPath());
    QJsonObject b = host.bootstrap(manifest(QStringLiteral("echo")));
    QByteArray bytes;
    if (change == QLatin1String("extra"))
        b.insert(QStringLiteral("more"), 1);
    // insert replaces the value under an existing key, so the pid itself stays right and only its
    // JSON type changes.
    if (change == QLatin1String("pidNumber"))
        b.insert(QStringLiteral("parentPid"), double(QCoreApplication::applicationPid()));
    if (change == QLatin1String("shortToken"))
        b.insert(QStringLiteral("token"), b.value(QLatin1String("token")).toString().left(63));
    // One letter longer than the id in the manifest, to show that a matching prefix is not enough.
    if (change == QLatin1String("wrongId"))
        b.insert(QStringLiteral("id"), QStringLiteral("dev.velmora.echoo"));
    if (change == QLatin1String("wrongCaps"))
        b.insert(QStringLiteral("capabilities"), 1);
    if (change == QLatin1String("noManifest"))
        b.insert(QStringLiteral("manifest"), QStringLiteral("/nonexistent/plugin.json"));
    // Turned into bytes only after the edits of the object; the newline can be cut off only from
    // the finished bytes.
    bytes = line(b);
    if (change == QLatin1String("noNewline"))
        bytes.chop(1);
    host.launch(bytes);
    QCOMPARE(host.exitCode(), 2);
    // Not even a hello was sent, so the worker refused before it spoke to the host.
    QVERIFY(host.received.isEmpty());
}

// The bootstrap is valid here, which leaves the extra argument as the only reason for exit code 2.
void TestWorker::refusesArguments()
{
    FakePluginHost host(workerPath());
    host.launch(line(host.bootstrap(manifest(QStringLiteral("echo")))), {QStringLiteral("--help")});
    QCOMPARE(host.exitCode(), 2);
}

void TestWorker::refusesBadPluginTable_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::newRow("abi 1.2") << "bad-abi";
    QTest::newRow("id differs by one character") << "bad-id";
    QTest::newRow("events without on_event") << "no-on-event";
}

// Each row is a plug-in of its own with one wrong entry in its table. All of them must give the
// same code and detail.
void TestWorker::refusesBadPluginTable()
{
    QFETCH(QString, plugin);
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(plugin)));
    const int at = host.waitFor(QStringLiteral("error"));
    // waitFor gives an index into received, or a negative number when nothing came, so it is
    // checked before it is used.
    QVERIFY(at >= 0);
    QCOMPARE(host.received[at].body.value("code").toInt(), 2);
    QCOMPARE(host.received[at].body.value("detail").toString(),
             QStringLiteral("Invalid plugin table, identity, or capabilities"));
    QCOMPARE(host.exitCode(), 1);
    // The hello still comes first: the table is judged after the worker has connected, hence exit
    // code 1 and not 2.
    QCOMPARE(host.received.first().type, QStringLiteral("hello"));
}

// A bare result 3 would not say what the plug-in lacked, so the error has to name the last service
// call that failed. The version 65536 is 0x00010000 in decimal.
void TestWorker::startFailureNamesLastServiceFailure()
{
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(QStringLiteral("start-fails"))));
    const int at = host.waitFor(QStringLiteral("error"));
    QVERIFY(at >= 0);
    QCOMPARE(host.received[at].body.value("code").toInt(), 3);
    QCOMPARE(host.received[at].body.value("detail").toString(),
             QStringLiteral("Plugin start failed (result 3). Last diagnostic: get_service vl.jobs.v1 (id 7, version "
                            "65536) (result 3)"));
    // The same diagnostic must also arrive as a log line of its own, apart from the error.
    QVERIFY(host.logs().contains(QStringLiteral("get_service vl.jobs.v1 (id 7, version 65536) (result 3)")));
    QCOMPARE(host.exitCode(), 1);
}

void TestWorker::refusesInvalidWelcome()
{
    FakePluginHost host(workerPath());
    // Keeps the fake host from answering the hello, so that the test can send its own welcome.
    host.autoWelcome = false;
    host.launch(host.bootstrap(manifest(QStringLiteral("echo"))));
    QVERIFY(host.waitFor(QStringLiteral("hello")) >= 0);
    host.send(QStringLiteral("welcome"), {{QStringLiteral("capabilities"), host.capabilities}}, 1);
    const int at = host.waitFor(QStringLiteral("error"));
    QVERIFY(at >= 0);
    QCOMPARE(host.received[at].body.value("code").toInt(), 11);
    QCOMPARE(host.received[at].body.value("detail").toString(), QStringLiteral("Invalid welcome"));
    QCOMPARE(host.exitCode(), 1);
}

// Covers the message loop in one session: a result carries the number of its event, a plug-in's
// failure code is passed on without ending the session, and request numbers must not go backwards.
void TestWorker::answersPingsAndEvents()
{
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(QStringLiteral("echo"))));
    QVERIFY(host.waitFor(QStringLiteral("ready")) >= 0);
    QVERIFY(host.logs().contains(QStringLiteral("echo started")));

    host.send(QStringLiteral("event"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), QStringLiteral("hi")}}, 3);
    int at = host.waitFor(QStringLiteral("result"));
    QVERIFY(at >= 0);
    QCOMPARE(host.received[at].request, 3u);
    // Compares the whole body, so an additional key would fail the test as well.
    QCOMPARE(host.received[at].body, QJsonObject({{QStringLiteral("code"), 0}}));
    QVERIFY(host.logs().contains(QStringLiteral("echo: hi")));

    host.send(QStringLiteral("event"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), QStringLiteral("fail")}}, 4);
    // The search starts behind the first result; from the beginning it would find the answer to
    // event 3 again.
    at = host.waitFor(QStringLiteral("result"), 3000, at + 1);
    QCOMPARE(host.received[at].body.value("code").toInt(), 12);

    // 5 and 7 show that numbers may skip. 6 comes after 7 and is therefore refused with an error
    // that ends the worker.
    host.send(QStringLiteral("ping"), {}, 5);
    host.send(QStringLiteral("ping"), {}, 7);
    host.send(QStringLiteral("ping"), {}, 6);
    const int error = host.waitFor(QStringLiteral("error"));
    QVERIFY(error >= 0);
    QCOMPARE(host.received[error].body.value("detail").toString(), QStringLiteral("Unexpected host message"));
    QList<quint32> pongs;
    for (const WireMessage &m : host.received) {
        if (m.type == QLatin1String("pong"))
            pongs << m.request;
    }
    // Gathered in order of arrival, so this proves both that 6 got no pong and that 5 was answered
    // before 7.
    QCOMPARE(pongs, QList<quint32>({5, 7}));
    QCOMPARE(host.exitCode(), 1);
}

// Each event makes the echo plug-in start one asynchronous call. The log lines prove that the
// completions ran, and the recorded messages show what the worker put on the wire.
void TestWorker::servesReadsUiAndJobs()
{
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(QStringLiteral("echo"))));
    QVERIFY(host.waitFor(QStringLiteral("ready")) >= 0);
    quint32 request = 1;
    for (const char *text : {"read", "ui", "job"})
        host.send(QStringLiteral("event"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), text}}, request++);
    QVERIFY(host.waitForLog(QStringLiteral("read code=0")));
    QVERIFY(host.waitForLog(QStringLiteral("define code=0")));
    QVERIFY(host.waitForLog(QStringLiteral("job code=0 bytes=4")));
    const int read = host.waitFor(QStringLiteral("read"));
    QCOMPARE(host.received[read].request, 1u);
    QCOMPARE(host.received[read].body.value("op").toInt(), 1);
    // The generation travels as a string, since a JSON number held as a double is exact only up to
    // 2^53.
    QCOMPARE(host.received[read].body.value("generation").toString(), QStringLiteral("0"));
    QCOMPARE(host.received[read].body.value("handle").toObject(), QJsonObject());
    const int ui = host.waitFor(QStringLiteral("ui"));
    QCOMPARE(host.received[ui].body.value("op").toString(), QStringLiteral("define"));
    // Both the read and the ui message carry number 1, so each kind is counted separately.
    QCOMPARE(host.received[ui].request, 1u);
}

// Jobs still open at the stop must be completed, here with code 9 and no bytes, before the
// plug-in's stop callback runs.
void TestWorker::stopDrainsJobsBeforeStopCallback()
{
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(QStringLiteral("echo"))));
    QVERIFY(host.waitFor(QStringLiteral("ready")) >= 0);
    host.send(QStringLiteral("event"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), "jobs:2"}}, 1);
    // Once the result is in, the event handler has returned, so the stop cannot overtake the start
    // of the jobs.
    QVERIFY(host.waitFor(QStringLiteral("result")) >= 0);
    host.send(QStringLiteral("stop"));
    QVERIFY(host.waitFor(QStringLiteral("stopped")) >= 0);
    QCOMPARE(host.exitCode(), 0);
    const QStringList logs = host.logs();
    const int stopped = logs.indexOf(QStringLiteral("echo stopped"));
    // An index of -1 would mean that the line is missing.
    QVERIFY(stopped > 0);
    QCOMPARE(logs.count(QStringLiteral("job code=9 bytes=0")), 2);
    // The last of the two completions comes before the stop line, and so the first does too.
    QVERIFY(logs.lastIndexOf(QStringLiteral("job code=9 bytes=0")) < stopped);
}

// The counterpart of the drain test: a job that does not finish turns the stop into an error, and
// no stopped message may follow.
void TestWorker::stuckJobFailsTheStop()
{
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(QStringLiteral("stuck-job"))));
    QVERIFY(host.waitFor(QStringLiteral("ready")) >= 0);
    host.send(QStringLiteral("event"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), "job"}}, 1);
    QVERIFY(host.waitFor(QStringLiteral("result")) >= 0);
    host.send(QStringLiteral("stop"));
    // The error comes only after the worker has given up on the job, so the wait is longer than
    // for an immediate answer.
    const int at = host.waitFor(QStringLiteral("error"), 4000);
    QVERIFY(at >= 0);
    QCOMPARE(host.received[at].body.value("code").toInt(), 6);
    QCOMPARE(host.received[at].body.value("detail").toString(),
             QStringLiteral("Background task failed to drain or completion threw"));
    QCOMPARE(host.exitCode(), 1);
    // The process has already ended, so a short wait is enough to show that nothing more arrives.
    QVERIFY(host.waitFor(QStringLiteral("stopped"), 10) < 0);
}

// A connection that drops without a stop message counts as a failure, even if the plug-in was
// running well.
void TestWorker::closedConnectionAfterReadyExitsWithOne()
{
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(QStringLiteral("echo"))));
    QVERIFY(host.waitFor(QStringLiteral("ready")) >= 0);
    host.disconnectWorker();
    QCOMPARE(host.exitCode(), 1);
}

void TestWorker::refusesMalformedStop()
{
    FakePluginHost host(workerPath());
    host.launch(host.bootstrap(manifest(QStringLiteral("echo"))));
    QVERIFY(host.waitFor(QStringLiteral("ready")) >= 0);
    // An orderly stop is sent without a request number, as in stopDrainsJobsBeforeStopCallback;
    // with number 3 it is refused.
    host.send(QStringLiteral("stop"), {}, 3);
    const int at = host.waitFor(QStringLiteral("error"));
    QVERIFY(at >= 0);
    QCOMPARE(host.received[at].body.value("detail").toString(), QStringLiteral("Unexpected host message"));
    QCOMPARE(host.exitCode(), 1);
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
