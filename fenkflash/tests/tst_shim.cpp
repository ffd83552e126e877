// Choosing, starting and stopping the TS shim. Only processes the test started
// are ever signalled.

#include "FlashTestSupport.h"
#include "ShimSeams.h"
#include "fenkflash/TsShim.h"

#include <QDir>
#include <csignal>
#include <sys/wait.h>

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

void writeFile(const QString &path, const QByteArray &text, QFile::Permissions permissions = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A /proc entry: command line arguments joined by NUL, and the process name.
void addProcess(const QString &root, long pid, const QStringList &args, const QByteArray &comm)
{
    const QString dir = root + '/' + QString::number(pid);
    QDir().mkpath(dir);
    writeFile(dir + "/cmdline", args.join(QChar(0)).toUtf8() + QByteArray(1, '\0'));
    writeFile(dir + "/comm", comm + '\n');
}

} // namespace

class TestShim : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        detail::setProcRoot("/proc");
        detail::setSignalSender({});
        QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList());
    }

    void selectsTheExecutable()
    {
        TraceCapture trace;
        QTemporaryDir dir;
        TsShimBinary none = selectTsShimBinary(dir.path().toStdString());
        QCOMPARE(QString::fromStdString(none.path), dir.filePath("ts_shim"));
        QVERIFY(trace.events("SHIM", "BINARY_SELECTED").back().contains(" level=WARN "));
        QCOMPARE(thrownText([&] { startTsShim(none.path, dir.path().toStdString()); }), "ts_shim binary not found: " + dir.filePath("ts_shim"));
        writeFile(dir.filePath("ts_shim.exe"), "x");
        QCOMPARE(selectTsShimBinary(dir.path().toStdString()).name, std::string("ts_shim.exe"));
        writeFile(dir.filePath("ts_shim"), "x");
        QCOMPARE(selectTsShimBinary(dir.path().toStdString()).name, std::string("ts_shim"));
        QCOMPARE(selectTsShimBinary(".").path, std::string("ts_shim"));
    }

    void startConfirmsTheExec_data()
    {
        QTest::addColumn<bool>("executableBit");
        QTest::addColumn<bool>("missingFolder");
        QTest::addColumn<QString>("error"); // %1 path
        QTest::newRow("exits at once, still started") << true << false << "";
        QTest::newRow("not executable") << false << false << "failed to start %1: Permission denied";
        QTest::newRow("working folder missing") << true << true << "failed to start %1: No such file or directory";
    }
    void startConfirmsTheExec()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ts_shim");
        writeFile(path, "#!/bin/sh\nexit 0\n", FETCHED(bool, executableBit) ? executable : QFile::ReadOwner | QFile::WriteOwner);
        const QString folder = FETCHED(bool, missingFolder) ? dir.filePath("missing") : dir.path();
        TraceCapture trace;
        QCOMPARE(thrownText([&] { startTsShim(path.toStdString(), folder.toStdString()); }), FETCHED(QString, error).arg(path));
        if (FETCHED(QString, error).isEmpty()) {
            const long pid = traceField(trace.events("SHIM", "START_OK").front(), "pid").toLong();
            QVERIFY(pid > 0);
            ::waitpid(pid_t(pid), nullptr, 0); // our child: reap it
        }
    }

    void stopMatchesByProgramName()
    {
        QTemporaryDir proc;
        addProcess(proc.path(), 101, {"/opt/velmora/ts_shim", "--port", "29001"}, "ts_shim");
        addProcess(proc.path(), 102, {"/usr/bin/python3", "/opt/shim/ts_shim.py"}, "python3");
        addProcess(proc.path(), 103, {"./ts_shim_aarch64"}, "ts_shim_aarch64");
        addProcess(proc.path(), 104, {"/opt/ts_shim_tests", "--all"}, "ts_shim_tests");
        addProcess(proc.path(), 105, {"/usr/bin/vim", "ts_shim.cpp"}, "vim");
        addProcess(proc.path(), 106, {"/usr/bin/grep", "ts_shim"}, "grep");
        addProcess(proc.path(), 107, {"/usr/bin/python3", "serve.py", "ts_shim"}, "python3");
        addProcess(proc.path(), long(getpid()), {"/opt/ts_shim"}, "ts_shim");
        addProcess(proc.path(), 1, {"/opt/ts_shim"}, "ts_shim");
        QDir().mkpath(proc.filePath("self"));
        QList<long> signalled;
        detail::setProcRoot(proc.path().toStdString());
        detail::setSignalSender([&](pid_t pid, int signal) {
            signalled << long(pid);
            return signal == SIGTERM && pid != 103 ? 0 : -1; // 103 refuses, as another user's would
        });
        TraceCapture trace;
        QCOMPARE(stopTsShim(), 2);
        std::sort(signalled.begin(), signalled.end());
        QCOMPARE(signalled, (QList<long>{101, 102, 103}));
        QStringList stopped;
        for (const QString &line : trace.events("SHIM", "PROCESS_STOPPED"))
            stopped << traceField(line, "pid") + ':' + traceField(line, "name");
        stopped.sort();
        QCOMPARE(stopped, (QStringList{"101:ts_shim", "102:python3"}));
        QCOMPARE(traceField(trace.events("SHIM", "STOP_SCAN_END").front(), "killed"), QString("2"));
    }

    void stopsARealShimItStarted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ts_shim");
        writeFile(path, "#!/bin/sh\nsleep 30\n", executable);
        TraceCapture trace;
        startTsShim(path.toStdString(), dir.path().toStdString());
        const pid_t child = pid_t(traceField(trace.events("SHIM", "START_OK").front(), "pid").toLong());
        QTest::qWait(200); // the shell is running the script
        QList<long> refused;
        detail::setSignalSender([&](pid_t pid, int signal) {
            if (pid != child) {
                refused << long(pid);
                return -1;
            }
            return ::kill(pid, signal);
        });
        QCOMPARE(stopTsShim(), 1);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    }

    void nothingToStop()
    {
        QTemporaryDir proc;
        detail::setProcRoot(proc.path().toStdString());
        TraceCapture trace;
        QCOMPARE(stopTsShim(), 0);
        QCOMPARE(traceField(trace.events("SHIM", "STOP_SCAN_END").front(), "killed"), QString("0"));
        detail::setProcRoot(proc.filePath("missing").toStdString());
        QCOMPARE(stopTsShim(), 0);
    }
};

QTEST_GUILESS_MAIN(TestShim)
#include "tst_shim.moc"
