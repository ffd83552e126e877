// The program's worker session, against the real worker with the native
// test plug-ins and against a stand-in worker for what reaches the process.

#include "plugins/PluginSession.h"
#include "plugins/WorkerServerName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

using vl::plugins::PluginSession;

namespace {

// VL_BIN_DIR, VL_FAKE_WORKER and VL_TEST_PLUGIN_DIR are macros from the build that expand to
// string literals, which is what lets them join the text beside them.
const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kFakeWorker = QStringLiteral(VL_FAKE_WORKER);

QString manifest(const QString &name)
{
    return QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-%1.json").arg(name);
}

// The nice level of every thread of process pid, from its /proc stat lines.
QList<int> threadNiceLevels(qint64 pid)
{
    QList<int> levels;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        // A thread may end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The name in parentheses may itself hold spaces or brackets, so splitting starts after
        // the last ")".
        const QByteArray line = stat.read(4096);
        // After "pid (comm) " the nice level is the 17th field.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Index 0 is the state, the third field of the whole line, so index 16 is field 19, the
        // nice level.
        if (fields.size() > 16)
            levels.append(fields.at(16).toInt());
    }
    return levels;
}

} // namespace

// start(), sendEvent() and stop() return before the worker has reacted. The QTRY macros run the
// event loop while they wait, and that is what lets the session move on; a plain QCOMPARE right
// after a call sees the state before any reply.
class TestPluginSession : public QObject
{
    Q_OBJECT

private slots:
    void startEventAndStop();
    void refusesBeforeLaunching_data();
    void refusesBeforeLaunching();
    void workerFailureBecomesError();
    void restartsRightAfterAFailure();
    void startupTimeout();
    void aStallOfTheProgramIsNotTheWorkersFault_data();
    void aStallOfTheProgramIsNotTheWorkersFault();
    void workerGetsCleanEnvironmentAndNoDescriptors();
    void workerRunsBelowTheProgram();
    void sendEventRules();
    void pluginRootOfDevelopmentManifest();
    void socketPathBoundIsTheSocketLayers();
    void startsUnderATemporaryFolderOfAnyDepth_data();
    void startsUnderATemporaryFolderOfAnyDepth();
};

void TestPluginSession::startEventAndStop()
{
    PluginSession session;
    QSignalSpy states(&session, &PluginSession::stateChanged);
    QSignalSpy logs(&session, &PluginSession::logMessage);
    QSignalSpy finished(&session, &PluginSession::operationFinished);
    QSignalSpy exited(&session, &PluginSession::workerExited);
    QVERIFY(session.start(kWorker, manifest("echo"), true, false));
    QCOMPARE(session.state(), PluginSession::Starting);
    // A session holds one worker at a time: a second start during start-up returns false and does
    // not disturb the first.
    QVERIFY(!session.start(kWorker, manifest("echo"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
    QVERIFY(session.tokenCleared());
    QVERIFY(session.processId() > 0);

    // The number returned here comes back as the first argument of operationFinished, which is how
    // a caller matches an answer to its event. Zero is never a valid number, since it stands for a
    // refused event.
    const quint32 request = session.sendEvent("hello");
    QVERIFY(request > 0);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toUInt(), request);
    QCOMPARE(finished[0][1].toInt(), 0);
    // The log line and the finished signal are separate messages, so the test waits for the text
    // and assumes no order between them.
    QTRY_VERIFY(std::any_of(logs.begin(), logs.end(), [](const QList<QVariant> &l) {
        return l[1].toString() == QLatin1String("echo: hello");
    }));

    // Without a read host the session answers reads itself with code 7.
    session.sendEvent("read");
    QTRY_VERIFY(std::any_of(logs.begin(), logs.end(), [](const QList<QVariant> &l) {
        return l[1].toString() == QLatin1String("read code=7");
    }));
    session.sendEvent("ui");
    QTRY_VERIFY(std::any_of(logs.begin(), logs.end(), [](const QList<QVariant> &l) {
        return l[1].toString() == QLatin1String("define code=7");
    }));

    session.stop();
    // No event loop has run since stop(), so Stopping is still visible here. Stopped and the
    // single workerExited follow once the process has ended, and an orderly stop leaves no error
    // text.
    QCOMPARE(session.state(), PluginSession::Stopping);
    QTRY_COMPARE(session.state(), PluginSession::Stopped);
    QTRY_COMPARE(exited.size(), 1);
    QCOMPARE(session.error(), QString());
}

void TestPluginSession::refusesBeforeLaunching_data()
{
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("manifestPath");
    QTest::addColumn<bool>("development");
    QTest::addColumn<bool>("safeMode");
    QTest::addColumn<QString>("error");
    // The trailing underscore is needed because "unsigned" is a keyword. Both of the first two
    // rows expect this text: safe mode wins over development mode, and without development mode
    // the start is refused even outside safe mode.
    const QString unsigned_ = "Unsigned plugins require explicit development mode; safe mode disables all plugins";
    QTest::newRow("safe mode") << kWorker << manifest("echo") << true << true << unsigned_;
    QTest::newRow("no development mode") << kWorker << manifest("echo") << false << false << unsigned_;
    QTest::newRow("relative worker") << "velmora-plugin-host" << manifest("echo") << true << false
                                     << "Worker path must name an existing absolute executable";
    QTest::newRow("missing manifest") << kWorker << "/nonexistent.json" << true << false
                                      << "Manifest missing or oversized";
}

void TestPluginSession::refusesBeforeLaunching()
{
    QFETCH(QString, worker);
    QFETCH(QString, manifestPath);
    QFETCH(bool, development);
    QFETCH(bool, safeMode);
    QFETCH(QString, error);
    PluginSession session;
    QSignalSpy states(&session, &PluginSession::stateChanged);
    // These refusals happen inside start() itself, so the state is checked without waiting. The
    // single stateChanged shows that the session goes straight to Failed and never announces
    // Starting.
    QVERIFY(!session.start(worker, manifestPath, development, safeMode));
    QCOMPARE(session.state(), PluginSession::Failed);
    QCOMPARE(session.error(), error);
    QCOMPARE(states.size(), 1);
}

void TestPluginSession::workerFailureBecomesError()
{
    PluginSession session;
    // start() succeeds because the manifest is readable; the fault is found by the worker and
    // arrives later as a message. The session puts "Worker error" and the worker's code, here 2,
    // in front of its text.
    QVERIFY(session.start(kWorker, manifest("bad-abi"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Failed);
    QCOMPARE(session.error(), QStringLiteral("Worker error 2: Invalid plugin table, identity, or capabilities"));
    // A new start works once the worker has ended.
    QTRY_COMPARE(session.processId(), 0);
    QVERIFY(session.start(kWorker, manifest("echo"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
}

// A hung worker is killed when its session fails; a restart at that moment
// waits for the old process to end instead of refusing.
void TestPluginSession::restartsRightAfterAFailure()
{
    PluginSession session;
    // Unlike workerFailureBecomesError(), this test does not wait for processId() to reach 0
    // before starting again.
    QVERIFY(session.start(kWorker, manifest("fault"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
    QVERIFY(session.sendEvent("hang") > 0);
    QElapsedTimer timer;
    timer.start();
    // Handles events in short slices for up to ten seconds and leaves as soon as the state is
    // Failed, so the start below can come while the killed process still exists.
    while (session.state() != PluginSession::Failed && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCOMPARE(session.state(), PluginSession::Failed);
    QVERIFY(session.start(kWorker, manifest("fault"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
    session.stop();
    QTRY_COMPARE(session.state(), PluginSession::Stopped);
}

void TestPluginSession::startupTimeout()
{
    qputenv("VL_FAKE_WORKER_MODE", "silent");
    PluginSession session;
    QVERIFY(session.start(kFakeWorker, manifest("echo"), true, false));
    QTRY_COMPARE_WITH_TIMEOUT(session.state(), PluginSession::Failed, 5000);
    QCOMPARE(session.error(), QStringLiteral("Worker startup timeout"));
    qunsetenv("VL_FAKE_WORKER_MODE");
}

void TestPluginSession::aStallOfTheProgramIsNotTheWorkersFault_data()
{
    QTest::addColumn<bool>("eventBefore");
    QTest::newRow("idle") << false;
    QTest::newRow("an event answered during the stall") << true;
}

// The program's own thread stalls past the heartbeat time-out (a busy
// machine, a long step of the program): a worker that answered everything
// it was sent is not failed for it, and goes on answering.
void TestPluginSession::aStallOfTheProgramIsNotTheWorkersFault()
{
    QFETCH(bool, eventBefore);
    PluginSession session;
    QSignalSpy finished(&session, &PluginSession::operationFinished);
    QVERIFY(session.start(kWorker, manifest("echo"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
    // With eventBefore set, the answer arrives while this thread sleeps and lies unread until the
    // event loop runs again. The session has to take in such waiting answers before it judges the
    // worker by elapsed time.
    quint32 request = eventBefore ? session.sendEvent("before") : 0;
    // Blocks the event loop, so neither timers nor socket data are handled until one second past
    // the time-out.
    QThread::msleep(PluginSession::kHeartbeatTimeoutMs + 1000);
    // In the idle row the event is sent after the stall and proves that the worker still answers.
    // Either way exactly one event is sent, hence the one finished signal below.
    if (!eventBefore)
        request = session.sendEvent("after");
    QVERIFY(request > 0);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toUInt(), request);
    QCOMPARE(session.error(), QString());
    QCOMPARE(session.state(), PluginSession::Ready);
    session.stop();
    QTRY_COMPARE(session.state(), PluginSession::Stopped);
}

void TestPluginSession::workerGetsCleanEnvironmentAndNoDescriptors()
{
    QTemporaryDir dir;
    const QString report = dir.filePath("report.txt");
    qputenv("VL_FAKE_WORKER_MODE", "probe");
    qputenv("VL_FAKE_WORKER_OUT", report.toUtf8());
    // Puts the loader variables into this process's environment, so that there is something for
    // the session to keep from the worker.
    for (const char *name : {"LD_PRELOAD", "LD_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES", "DYLD_LIBRARY_PATH"})
        qputenv(name, "");
    // Opened without O_CLOEXEC, the descriptor would pass through exec into the worker unless the
    // session closes it.
    const int stray = ::open("/dev/null", O_RDONLY); // inheritable on purpose
    PluginSession session;
    QVERIFY(session.start(kFakeWorker, manifest("echo"), true, false));
    // The probe ends by itself without completing start-up, so Failed is the expected end here. By
    // then the process has exited and its report can be read.
    QTRY_COMPARE(session.state(), PluginSession::Failed);
    ::close(stray);
    for (const char *name : {"LD_PRELOAD", "LD_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES", "DYLD_LIBRARY_PATH"})
        qunsetenv(name);
    qunsetenv("VL_FAKE_WORKER_MODE");
    QCOMPARE(session.error(), QStringLiteral("Worker exited unexpectedly (code 2)"));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is compared, so one extra line in the report fails the test.
    QCOMPARE(file.readAll(), QByteArray("args 0\n"));
}

// Every thread of the worker runs ten nice levels below the program, whose
// own level stays as it was.
void TestPluginSession::workerRunsBelowTheProgram()
{
    // getpriority() may return -1 as a genuine nice level, so an error can be told apart only by
    // clearing errno first and checking it afterwards.
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    // 19 is the highest nice level, so no worker could run below a program that is already there.
    if (own >= 19)
        QSKIP("The test runs at the lowest priority already");
    PluginSession session;
    QVERIFY(session.start(kWorker, manifest("echo"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
    // Linux keeps the nice level per thread, so looking at the process's main thread alone would
    // miss one that was started before the change.
    const QList<int> levels = threadNiceLevels(session.processId());
    QVERIFY(!levels.isEmpty());
    // From level 0 the worker is expected at 10; from level 12 the sum of 22 is capped at 19.
    for (int level : levels)
        QCOMPARE(level, qMin(own + PluginSession::kWorkerNiceIncrement, 19));
    QCOMPARE(::getpriority(PRIO_PROCESS, 0), own);
    session.stop();
    QTRY_COMPARE(session.state(), PluginSession::Stopped);
}

void TestPluginSession::sendEventRules()
{
    PluginSession session;
    // Without a running worker the event is refused, and 0 reports it.
    QCOMPARE(session.sendEvent("x"), 0u);
    QVERIFY(session.start(kWorker, manifest("echo"), true, false));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
    // The limit is 4096 characters: 4097 are refused and exactly 4096 accepted. The letters are
    // one byte each in UTF-8, so the cases do not tell characters from bytes. A zero character is
    // refused at any length.
    QCOMPARE(session.sendEvent(QString(4097, 'a')), 0u);
    QCOMPARE(session.sendEvent(QString("a") + QChar(0)), 0u);
    QVERIFY(session.sendEvent(QString(4096, 'a')) > 0);

    PluginSession noEvents;
    QVERIFY(noEvents.start(kWorker, manifest("bad-abi"), true, false));
    // No event loop has run since start(), so this session is still starting, and an event sent
    // before Ready is refused.
    QCOMPARE(noEvents.sendEvent("x"), 0u);
}

void TestPluginSession::pluginRootOfDevelopmentManifest()
{
    PluginSession session;
    QVERIFY(session.start(kWorker, manifest("echo"), true, false));
    // The root is known as soon as start() returns, before the worker is ready. It is the
    // manifest's folder with links resolved, hence the canonical path on the right.
    QCOMPARE(session.pluginRoot(), QFileInfo(QStringLiteral(VL_TEST_PLUGIN_DIR)).canonicalFilePath());
    session.stop();
}


namespace {

const QString kSessionId = QStringLiteral("00000000-0000-0000-0000-000000000000");
// 46 bytes long: 10 for the prefix and 36 for the id. The length sums below rely on it being plain
// ASCII, one byte per character.
const QString kServerFile = QStringLiteral("vl-plugin-") + kSessionId;

// A folder whose path is `length` bytes long, under `base`, or under /tmp
// when `base` leaves no room for it.
QString folderOfLength(const QString &base, qsizetype length)
{
    // Room is needed for at least a slash and one letter, hence the 2.
    QString folder = QFile::encodeName(base).size() + 2 <= length ? base : QStringLiteral("/tmp");
    // Room is counted in encoded bytes, not characters. From a room of 100 the names take 40, 40
    // and 17 letters, each with its slash. From 42 the first name gets 39, leaving 2 for "/d"; a
    // name of 40 would leave one byte, which a slash alone cannot fill usefully.
    for (qsizetype room = length - QFile::encodeName(folder).size(); room > 0;
         room = length - QFile::encodeName(folder).size()) {
        // "/" and a name of at most 40, never leaving a single byte.
        const qsizetype name = room <= 41 ? room - 1 : std::min<qsizetype>(40, room - 3);
        folder += QStringLiteral("/") + QString(name, u'd');
    }
    return folder;
}

} // namespace

// The bound is the socket layer's own: a server listens, and is reached,
// under a path of exactly kMaxSocketPath bytes, and under none longer.
void TestPluginSession::socketPathBoundIsTheSocketLayers()
{
    // Placed in /tmp by name, whatever TMPDIR says, to keep the base short enough to be extended
    // to an exact length.
    QTemporaryDir base(QStringLiteral("/tmp/vl-XXXXXX"));
    QVERIFY(base.isValid());
    for (const qsizetype length : {vl::plugins::kMaxSocketPath, vl::plugins::kMaxSocketPath + 1}) {
        // The 2 bytes held back are for "/s", the socket's own name.
        const QString folder = folderOfLength(base.path(), length - 2);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/s");
        QCOMPARE(QFile::encodeName(path).size(), length);
        QLocalServer server;
        const bool listens = server.listen(path);
        QCOMPARE(listens, length <= vl::plugins::kMaxSocketPath);
        // The longer path has proved its point by not listening, and there is no server to connect
        // to.
        if (!listens)
            continue;
        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY2(socket.waitForConnected(30000), qPrintable(socket.errorString()));
        QTRY_VERIFY(server.hasPendingConnections());
    }
}

void TestPluginSession::startsUnderATemporaryFolderOfAnyDepth_data()
{
    // The deepest folder that still fits, after taking off the slash and the 46 bytes of the file
    // name. A bound of 100 would give 100 - 1 - 46 = 53.
    const qsizetype edge = vl::plugins::kMaxSocketPath - 1 - kServerFile.size();
    QTest::addColumn<qsizetype>("depth"); // 0: the temporary folder as it is
    QTest::addColumn<int>("inTemporaryFolder"); // -1: as the path fits
    // The length of the machine's own temporary folder is not known in advance, so this row sets
    // no expectation.
    QTest::newRow("as it is") << qsizetype(0) << -1;
    QTest::newRow("longest socket path") << edge << 1;
    QTest::newRow("one byte more") << edge + 1 << 0;
    // A checkout in a deep folder whose tests set TMPDIR inside it.
    QTest::newRow("96 characters") << qsizetype(96) << 0;
    QTest::newRow("200 characters") << qsizetype(200) << 0;
}

// The worker's server is reached whatever TMPDIR holds: where its path
// would not fit, it lies in a short folder only this user may enter.
void TestPluginSession::startsUnderATemporaryFolderOfAnyDepth()
{
    QFETCH(qsizetype, depth);
    QFETCH(int, inTemporaryFolder);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = depth == 0 ? base.path() : folderOfLength(base.path(), depth);
    QVERIFY(QDir().mkpath(folder));
    const bool fits = QFile::encodeName(folder).size() + 1 + kServerFile.size() <= vl::plugins::kMaxSocketPath;
    // Checks the table against the real folder, so a row cannot silently exercise the other
    // branch.
    if (inTemporaryFolder >= 0)
        QCOMPARE(fits, inTemporaryFolder == 1);
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
    // A failing check returns from the function at once; the guard puts TMPDIR back on that path
    // too, and before base removes its folder.
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", before); });
    QCOMPARE(QDir::tempPath(), folder);

    const QString name = vl::plugins::workerServerName(kSessionId);
    // A name without a slash is placed by QLocalServer in the temporary folder, so the bare file
    // name suffices when it fits. Otherwise the result is a full path, which Qt uses as given.
    QCOMPARE(name == kServerFile, fits);
    if (!fits) {
        QVERIFY(name.endsWith(QStringLiteral("/") + kServerFile));
        QVERIFY(QFile::encodeName(name).size() <= vl::plugins::kMaxSocketPath);
        struct stat info {};
        // lstat() does not follow links, so a link in place of the folder would fail the directory
        // check below.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(name).path()).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        // The mask drops the file type bits and leaves the permissions: full access for the owner,
        // none for group and others.
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    PluginSession session;
    // Runs a real worker under the same TMPDIR, since a well-formed name alone does not show that
    // the worker can connect to it.
    QVERIFY2(session.start(kWorker, manifest("echo"), true, false), qPrintable(session.error()));
    QTRY_COMPARE(session.state(), PluginSession::Ready);
    session.stop();
    QTRY_COMPARE(session.state(), PluginSession::Stopped);
    QCOMPARE(session.error(), QString());
}

QTEST_GUILESS_MAIN(TestPluginSession)
#include "tst_pluginsession.moc"
