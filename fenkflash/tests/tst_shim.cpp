// Choosing, starting and stopping the TS shim. Only processes the test started
// are ever signalled.

#include "FlashTestSupport.h"
#include "ShimSeams.h"
#include "fenkflash/TsShim.h"

#include <QDir>
#include <QProcess>
#include <csignal>
#include <sys/wait.h>

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

// Runs the shim functions against files in temporary folders, and reads what they did mostly from
// captured trace events. Which processes a stop picks is tested on a made-up process folder,
// filled by addProcess() and put in place with setProcRoot(), while setSignalSender() replaces the
// real kill. Both hooks are global to the process, so cleanup() resets them after each test. One
// test uses real shell scripts and the real /proc instead, with a sender that lets a signal
// through to its own child only.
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

// A /proc entry: the links to the executable and the working folder (none when
// empty, as for another user's process), the command line arguments joined by
// NUL, and the process name.
void addProcess(const QString &root, long pid, const QString &executable, const QStringList &args,
                const QByteArray &comm, const QString &workingFolder = {})
{
    const QString dir = root + '/' + QString::number(pid);
    QDir().mkpath(dir);
    // An entry without this link stands for a process whose executable cannot be read. Linux ends
    // each argument in cmdline with a NUL, the last one too, and comm with a line feed, so both
    // are written that way below.
    if (!executable.isEmpty())
        QVERIFY(QFile::link(executable, dir + "/exe"));
    if (!workingFolder.isEmpty())
        QVERIFY(QFile::link(workingFolder, dir + "/cwd"));
    writeFile(dir + "/cmdline", args.join(QChar(0)).toUtf8() + QByteArray(1, '\0'));
    writeFile(dir + "/comm", comm + '\n');
}

} // namespace

class TestShim : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // This also runs after a failed test. It matters for the sender, because the tests install
        // lambdas that refer to their own local variables, which are gone by the time the next
        // test runs.
        detail::setProcRoot("/proc");
        detail::setSignalSender({});
        QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList());
    }

    void selectsTheExecutable()
    {
        TraceCapture trace;
        QTemporaryDir dir;
        // In an empty folder the selection still returns the plain ts_shim path, with only a
        // warning in the trace; it is the start that throws. The files added below then show the
        // order of preference: ts_shim.exe is taken while it is alone, and ts_shim wins once both
        // exist.
        TsShimBinary none = selectTsShimBinary(dir.path().toStdString());
        QCOMPARE(QString::fromStdString(none.path), dir.filePath("ts_shim"));
        QVERIFY(trace.events("SHIM", "BINARY_SELECTED").back().contains(" level=WARN "));
        QCOMPARE(thrownText([&] { startTsShim(none.path, dir.path().toStdString()); }), "ts_shim binary not found: " + dir.filePath("ts_shim"));
        writeFile(dir.filePath("ts_shim.exe"), "x");
        QCOMPARE(selectTsShimBinary(dir.path().toStdString()).name, std::string("ts_shim.exe"));
        writeFile(dir.filePath("ts_shim"), "x");
        QCOMPARE(selectTsShimBinary(dir.path().toStdString()).name, std::string("ts_shim"));
        // For the current folder the path has no "./" in front, and the name is returned even
        // though no such file is set up there.
        QCOMPARE(selectTsShimBinary(".").path, std::string("ts_shim"));
    }

    void startConfirmsTheExec_data()
    {
        QTest::addColumn<bool>("executableBit");
        QTest::addColumn<bool>("missingFolder");
        QTest::addColumn<QString>("error"); // %1 path
        QTest::newRow("exits at once, still started") << true << false << "";
        QTest::newRow("not executable") << false << false << "failed to start %1: Permission denied";
        // The script exists and is executable, so the error is about the folder, although the text
        // names the script.
        QTest::newRow("working folder missing") << true << true << "failed to start %1: No such file or directory";
    }
    void startConfirmsTheExec()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ts_shim");
        writeFile(path, "#!/bin/sh\nexit 0\n", FETCHED(bool, executableBit) ? executable : QFile::ReadOwner | QFile::WriteOwner);
        const QString folder = FETCHED(bool, missingFolder) ? dir.filePath("missing") : dir.path();
        TraceCapture trace;
        // The script ends at once, so a start must not be taken for a failure just because the
        // process is already gone. An error from the exec itself still has to reach the caller as
        // an exception.
        QCOMPARE(thrownText([&] { startTsShim(path.toStdString(), folder.toStdString()); }), FETCHED(QString, error).arg(path));
        if (FETCHED(QString, error).isEmpty()) {
            const long pid = traceField(trace.events("SHIM", "START_OK").front(), "pid").toLong();
            QVERIFY(pid > 0);
            ::waitpid(pid_t(pid), nullptr, 0); // our child: reap it
        }
    }

    // Only the shim of the program folder is stopped: by its executable, or by
    // its script under an interpreter. Another tool's shim, a process that
    // merely names one, and this process and its ancestors are left alone.
    void stopMatchesTheProgramFolderShim()
    {
        QTemporaryDir files;
        const QString program = files.filePath("program");
        const QString other = files.filePath("other");
        const QString bin = files.filePath("bin");
        const QString build = files.filePath("build");
        for (const QString &folder : {program, other, bin, build})
            QDir().mkpath(folder);
        for (const QString &path : {program + "/ts_shim", other + "/ts_shim", other + "/ts_shim.py",
                                    bin + "/python3.11", bin + "/dash", bin + "/vim", build + "/shim-x86_64"})
            writeFile(path, "x", executable);
        // ts_shim.exe is a link to a file in another folder. A running process shows the resolved
        // target as its executable, so entry 104 can match only if the program folder's link is
        // followed too.
        QVERIFY(QFile::link(build + "/shim-x86_64", program + "/ts_shim.exe"));

        QTemporaryDir proc;
        const QString root = proc.path();
        // Four entries that must match: the executable itself, a script after the interpreter
        // option -u, a relative script path that resolves only through the working folder, and the
        // target of the link.
        addProcess(root, 101, program + "/ts_shim", {program + "/ts_shim", "--port", "29001"}, "ts_shim");
        addProcess(root, 102, bin + "/python3.11", {"python3", "-u", program + "/ts_shim"}, "python3");
        addProcess(root, 103, bin + "/dash", {"/bin/sh", "./ts_shim"}, "ts_shim", program);
        addProcess(root, 104, build + "/shim-x86_64", {"shim-x86_64"}, "shim-x86_64");
        // Entries that must not match: 201 and 202 run another folder's shim, 203 merely edits the
        // file, 204 passes the name as code after -c, and 205 has no executable link to back up
        // its command line. This process and process 1, an ancestor of it, are spared although
        // they look like perfect matches.
        addProcess(root, 201, other + "/ts_shim", {other + "/ts_shim"}, "ts_shim");
        addProcess(root, 202, bin + "/python3.11", {"python3", other + "/ts_shim.py"}, "python3");
        addProcess(root, 203, bin + "/vim", {"vim", program + "/ts_shim"}, "vim");
        addProcess(root, 204, bin + "/python3.11", {"python3", "-c", "ts_shim"}, "python3", program);
        addProcess(root, 205, {}, {program + "/ts_shim"}, "ts_shim");
        addProcess(root, long(getpid()), program + "/ts_shim", {program + "/ts_shim"}, "ts_shim");
        addProcess(root, 1, program + "/ts_shim", {program + "/ts_shim"}, "ts_shim");
        QDir().mkpath(proc.filePath("self"));
        QList<long> signalled;
        detail::setProcRoot(root.toStdString());
        detail::setSignalSender([&](pid_t pid, int signal) {
            signalled << long(pid);
            // Process 103 is asked but refuses, so it appears among the signalled ones and not in
            // the count of 3 or the stopped list.
            return signal == SIGTERM && pid != 103 ? 0 : -1; // 103 refuses, as another user's would
        });
        TraceCapture trace;
        QCOMPARE(stopTsShim(program.toStdString()), 3);
        // The order in which a folder is read is not fixed, so both lists are sorted before they
        // are compared.
        std::sort(signalled.begin(), signalled.end());
        QCOMPARE(signalled, (QList<long>{101, 102, 103, 104}));
        QStringList stopped;
        for (const QString &line : trace.events("SHIM", "PROCESS_STOPPED"))
            stopped << traceField(line, "pid") + ':' + traceField(line, "name");
        stopped.sort();
        QCOMPARE(stopped, (QStringList{"101:ts_shim", "102:python3", "104:shim-x86_64"}));
        QCOMPARE(traceField(trace.events("SHIM", "STOP_SCAN_END").front(), "killed"), QString("3"));
    }

    // The shim this library started is stopped even when the stop names another
    // program folder; a shim that another tool started is not even asked.
    void stopsARealShimItStarted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ts_shim");
        writeFile(path, "#!/bin/sh\nwhile :; do sleep 0.1; done\n", executable);
        QTemporaryDir otherDir;
        const QString otherPath = otherDir.filePath("ts_shim");
        writeFile(otherPath, "#!/bin/sh\nwhile :; do sleep 0.1; done\n", executable);
        QProcess otherTool;
        otherTool.start(otherPath, {});
        QVERIFY(otherTool.waitForStarted());
        TraceCapture trace;
        startTsShim(path.toStdString(), dir.path().toStdString());
        const pid_t child = pid_t(traceField(trace.events("SHIM", "START_OK").front(), "pid").toLong());
        // Until the exec has gone through, a new process does not yet show its script in the
        // command line, and the check that the other shim is not asked would prove nothing.
        QTest::qWait(200); // the shells are running their scripts
        QList<long> refused;
        // The scan now reads the real /proc, so the sender passes on signals for the started child
        // alone and records the rest as refused.
        detail::setSignalSender([&](pid_t pid, int signal) {
            if (pid != child) {
                refused << long(pid);
                return -1;
            }
            return ::kill(pid, signal);
        });
        QTemporaryDir elsewhere;
        // The folder given here holds no shim, so the count of 1 can come only from the library
        // remembering the child it started.
        QCOMPARE(stopTsShim(elsewhere.path().toStdString()), 1);
        int status = 0;
        // waitpid blocks until the child has ended and returns its id only if it has not been
        // reaped before. The status then shows that SIGTERM ended it, not an exit of its own.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        QVERIFY(!refused.contains(long(otherTool.processId())));
        QCOMPARE(otherTool.state(), QProcess::Running);
        otherTool.kill();
        otherTool.waitForFinished();
    }

    void nothingToStop()
    {
        QTemporaryDir proc;
        detail::setProcRoot(proc.path().toStdString());
        TraceCapture trace;
        QCOMPARE(stopTsShim(proc.path().toStdString()), 0);
        QCOMPARE(traceField(trace.events("SHIM", "STOP_SCAN_END").front(), "killed"), QString("0"));
        // A process folder that does not exist counts as nothing to stop: the result is 0 and no
        // exception.
        detail::setProcRoot(proc.filePath("missing").toStdString());
        QCOMPARE(stopTsShim(proc.path().toStdString()), 0);
    }
};

QTEST_GUILESS_MAIN(TestShim)
#include "tst_shim.moc"
