// The crash reporter in child processes: this program starts itself again
// with VL_CRASH_CHILD set, and the child installs crash reporting and then
// crashes as the variables ask.

#include "startup/CrashReporter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace {

// Links named like this process's report for the next few seconds, all to the
// file VL_CRASH_VICTIM names, as another user could plant them in a shared
// crash folder.
void plantReportLinks(const QByteArray &folder)
{
    // The exact second of the crash is not known yet, so one link is made for each second from one
    // before now to five after, seven in all. At 12:00:00 they cover 11:59:59 to 12:00:05.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int second = -1; second <= 5; ++second) {
        // The name has to match the reporter's own pattern of UTC date, time and process id, or
        // the links would not stand in its way. applicationPid() is static and works although the
        // child has no application object.
        const QString name = QStringLiteral("crash-%1-%2.txt")
                                 .arg(now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                 .arg(QCoreApplication::applicationPid());
        // QFile::link takes the existing file first and the name of the new link second.
        QFile::link(QFile::decodeName(qgetenv("VL_CRASH_VICTIM")), QDir(QFile::decodeName(folder)).filePath(name));
    }
}

using Function = void (*)();
// The pointer itself is volatile, so the compiler must read it at each call and cannot use the
// value it has just seen stored.
Function volatile crashTarget = nullptr;

// Prints where a return address lies as the report writes it: the module's
// file name and the offset from the module's base.
void printFrame(const void *returnAddress)
{
    Dl_info info{};
    // If the address belongs to no known module, nothing is printed, and the test then fails on
    // its check for a leading "+0x".
    if (::dladdr(returnAddress, &info) == 0)
        return;
    // With a return address of 0x5555555561a0 and a base of 0x555555554000 this prints "+0x21a0".
    // The base changes between runs but the offset does not, and the test puts the program's file
    // name in front of it.
    std::printf("+0x%llx\n", static_cast<unsigned long long>(std::uintptr_t(returnAddress)
                                                               - std::uintptr_t(info.dli_fbase)));
    // Standard output is a pipe here and therefore buffered. Without the flush the line would be
    // lost when the process dies.
    std::fflush(stdout);
}

// Fails in the way the variable names, one call below its caller: a store to
// address 0, a call through a null function pointer, or a call into data (a
// freed object's vtable reads as such).
[[gnu::noinline]] void crashInNestedCall(const QByteArray &kind)
{
    // This is the address in callerOfTheCrash just after its call. It must be taken in this
    // function, which is never inlined, and printed before the failure.
    printFrame(__builtin_return_address(0));
    if (kind == "null-call") {
        crashTarget = nullptr;
        // The jump itself works and the fetch at its target fails. The target address therefore
        // becomes frame 0, this function frame 1 and its caller frame 2.
        crashTarget();
    } else if (kind == "data-call") {
        static char data[64];
        crashTarget = reinterpret_cast<Function>(static_cast<void *>(data));
        crashTarget();
    } else {
        // The volatile pointer hides from the compiler that the address is null, and the volatile
        // int keeps the store from being dropped. The store fails inside this function, so its
        // caller is already frame 1.
        volatile int *volatile address = nullptr;
        *address = 0;
    }
    // With a statement after the calls above, the compiler cannot turn them into plain jumps that
    // would take this function's frame off the stack.
    asm volatile("");
}

// Exists to be found in the report: its frame is the one whose offset printFrame writes out. The
// empty asm keeps the call from becoming a tail call, which would remove that frame.
[[gnu::noinline]] void callerOfTheCrash(const QByteArray &kind)
{
    crashInNestedCall(kind);
    asm volatile("");
}

// The body of the child process. Reporting is installed first, so whatever fails later is caught.
// The modes "plant" and "log70" only prepare something and then go on to the crash at the end, and
// "crash" matches no branch and goes there directly.
int runChild(const QByteArray &mode)
{
    installCrashReporting(false);
    // The retention test needs the installation alone, so this mode ends normally with code 0.
    if (mode == "install")
        return 0;
    if (mode == "plant")
        plantReportLinks(qgetenv("VL_CRASH_DIR"));
    // Both loops write more than the report keeps: 70 warnings against 64 log lines, and 40
    // graphics lines against 32 lines of run information.
    if (mode == "log70") {
        for (int i = 0; i < 70; ++i)
            qWarning("log line %d", i);
        for (int i = 0; i < 40; ++i)
            QMessageLogger(nullptr, 0, nullptr, "qt.scenegraph.general").debug("graphics line %d", i);
    }
    if (mode == "nested")
        callerOfTheCrash(qgetenv("VL_CRASH_TEST"));
    runCrashTest(qgetenv("VL_CRASH_TEST"));
}

// What a finished child leaves behind. The exit code has a meaning only when the status is
// NormalExit, and the fields stand in the order in which runCrashingChild fills them.
struct ChildRun {
    int exitCode = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Starts this same program with its orders in the environment. The mode must not be empty, since
// main() would then take the child for a normal run and start the whole test suite again.
ChildRun runCrashingChild(const QString &crashDir, const QByteArray &mode, const QByteArray &crashTest,
                          const QString &victim = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VL_CRASH_VICTIM"), victim);
    environment.insert(QStringLiteral("VL_CRASH_CHILD"), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("VL_CRASH_DIR"), crashDir);
    environment.insert(QStringLiteral("VL_CRASH_TEST"), QString::fromLatin1(crashTest));
    // Logging settings inherited from the tester's shell could hide messages or add some, and the
    // tests count the log lines exactly.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("QSG_INFO"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(30000);
    return {child.exitCode(), child.exitStatus(), child.readAllStandardOutput(), child.readAllStandardError()};
}

// The filter also lets through links that point to files, so the test with planted links has to
// sort those out itself.
QStringList reportsIn(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("crash-*.txt")}, QDir::Files, QDir::Name);
}

// Reads at most 4 MiB. A file that cannot be opened gives an empty string, which then fails the
// caller's checks on the content.
QString readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4 * 1024 * 1024));
}

} // namespace

// The crashes happen in child processes, so the test program itself survives them. Each test uses
// a temporary folder of its own, which lets it count the reports exactly.
class TestCrashReporter : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a skip here skips them all.
    void init()
    {
#ifdef VL_SANITIZED_BUILD
        QSKIP("the sanitizers own the fatal signals in this build");
#endif
    }

    // Each row names a crash, the texts its report must contain and whether it has a signal line.
    // Fatal messages and uncaught exceptions are reported with a reason in place of the signal.
    void crashTestWritesOnePrivateReport_data()
    {
        QTest::addColumn<QByteArray>("crashTest");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<bool>("hasSignalLine");

        QTest::newRow("fatal") << QByteArray("fatal")
                               << QStringList{QStringLiteral("Reason: Qt fatal message: crash test fatal message")}
                               << false;
        QTest::newRow("abort") << QByteArray("abort")
                               << QStringList{QStringLiteral("Signal: 6 (SIGABRT, abort() was called), code -6")}
                               << true;
        // The type appears in its mangled form: "St" stands for the std namespace and 13 is the
        // length of "runtime_error".
        QTest::newRow("throw") << QByteArray("throw")
                               << QStringList{QStringLiteral(
                                      "Reason: uncaught C++ exception St13runtime_error: crash test exception")}
                               << false;
        // The expected text stops before the number, so any signal code is accepted for the stack
        // overflow.
        QTest::newRow("overflow") << QByteArray("overflow")
                                  << QStringList{QStringLiteral("Signal: 11 (SIGSEGV, invalid memory access), code ")}
                                  << true;
        QTest::newRow("other") << QByteArray("null-store")
                               << QStringList{QStringLiteral("Signal: 11 (SIGSEGV, invalid memory access), code 1"),
                                              QStringLiteral("The thread tried to use address 0x0000000000000000")}
                               << true;
    }

    // Runs one crash and checks the report from the outside in: the count, permissions and name of
    // the file, then its heading, its reason and its sections.
    void crashTestWritesOnePrivateReport()
    {
        QFETCH(QByteArray, crashTest);
        QFETCH(QStringList, expectedLines);
        QFETCH(bool, hasSignalLine);

        QTemporaryDir dir;
        const ChildRun run = runCrashingChild(dir.path(), "crash", crashTest);
        // Writing the report must not turn the crash into a normal exit; the process still has to
        // end as crashed.
        QCOMPARE(run.status, QProcess::CrashExit);

        const QStringList reports = reportsIn(dir.path());
        QCOMPARE(reports.size(), 1);
        const QString path = QDir(dir.path()).filePath(reports.first());
        // Qt keeps owner, user, group and others in one hex digit each. The expected value is
        // 0x6600: read and write for the owner and the current user, nothing for the other two.
        QCOMPARE(QFileInfo(path).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^crash-\\d{8}-\\d{6}-\\d+\\.txt$"))));

        const QString report = readReport(path);
        // The version is spelled out, so this line has to change whenever the reported version
        // does.
        QVERIFY(report.startsWith(QStringLiteral("Velmora crash report\nVersion: 0.10.13\n")));
        for (const QString &line : expectedLines)
            QVERIFY2(report.contains(line), qPrintable(report.left(2000)));
        QCOMPARE(report.contains(QStringLiteral("\nSignal: ")), hasSignalLine);
        // One failure can lead into another, as when a fatal Qt message ends in abort(). A single
        // heading shows that only one report was written into the file.
        QCOMPARE(report.count(QStringLiteral("Velmora crash report")), 1);
        for (const QString &section : {QStringLiteral("Stack (frame 0 is the failing instruction"),
                                       QStringLiteral("\nRun information:\n"),
                                       QStringLiteral("\nLast log lines (oldest first):\n"),
                                       QStringLiteral("\nModules (base, path):\n")})
            QVERIFY(report.contains(section));
        // Every line of the report also went to standard error.
        QVERIFY(QString::fromUtf8(run.standardError).contains(expectedLines.first()));
    }

    // A link planted under the report's name is never written through: the
    // report takes the next free name and the linked file stays as it was.
    void plantedLinkIsNotFollowed()
    {
        // The links and the report go into one folder and the file they point to into another, so
        // the folder listing below does not include that file.
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
        {
            // The block closes the file before the child starts, so its content is on disk by
            // then.
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me\n");
        }
        const ChildRun run = runCrashingChild(dir.path(), "plant", "abort", victim);
        QCOMPARE(run.status, QProcess::CrashExit);

        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me\n"));
        QStringList written;
        for (const QString &name : reportsIn(dir.path())) {
            const QFileInfo info(QDir(dir.path()).filePath(name));
            // The planted links match the report pattern too. Without them exactly one file must
            // remain, which is the real report.
            if (!info.isSymLink())
                written << info.filePath();
        }
        QCOMPARE(written.size(), 1);
        QVERIFY(readReport(written.first()).startsWith(QStringLiteral("Velmora crash report\n")));
        // The mask covers the group and other bits, and none of them may be set on the report that
        // took another name.
        QCOMPARE(QFileInfo(written.first()).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // However the program's own code fails, the stack starts at the failing
    // instruction and holds the caller of the failing function, with no frame
    // of the crash handler before it.
    void stackHoldsTheCallersOfTheFailingCode_data()
    {
        // callerFrame is the position at which callerOfTheCrash must appear. An empty firstFrame
        // means that frame 0 is not compared, because its text is not known beforehand.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("callerFrame");
        QTest::addColumn<QString>("firstFrame");

        QTest::newRow("store to address 0") << QByteArray("store") << 1 << QString();
        // A call adds one frame for the bad target, so the caller moves from 1 to 2. Address 0
        // lies in no module, which the report shows as "?".
        QTest::newRow("call through a null pointer")
            << QByteArray("null-call") << 2 << QStringLiteral("  #0  0x0000000000000000  ?");
        QTest::newRow("call into data") << QByteArray("data-call") << 2 << QString();
    }

    // The child prints where its caller frame must be, and the report is then searched for that
    // same offset. This ties the stack to the running program without any fixed addresses.
    void stackHoldsTheCallersOfTheFailingCode()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, callerFrame);
        QFETCH(QString, firstFrame);

        QTemporaryDir dir;
        const ChildRun run = runCrashingChild(dir.path(), "nested", kind);
        QCOMPARE(run.status, QProcess::CrashExit);
        const QString offset = QString::fromLatin1(run.standardOutput.trimmed());
        QVERIFY(offset.startsWith(QStringLiteral("+0x")));
        const QStringList reports = reportsIn(dir.path());
        QCOMPARE(reports.size(), 1);
        const QString report = readReport(QDir(dir.path()).filePath(reports.first()));
        // Cuts out the text between the end of the stack heading and the blank line before the run
        // information. With one frame on each line, the list index equals the frame number.
        const QStringList frames = report.section(QStringLiteral("return addresses):\n"), 1)
                                       .section(QStringLiteral("\n\nRun information:"), 0, 0)
                                       .split(QLatin1Char('\n'));
        // Must come before the access by index below, which would stop the program on a list that
        // is too short.
        QVERIFY2(frames.size() > callerFrame, qPrintable(frames.join(QLatin1Char('\n'))));
        if (!firstFrame.isEmpty())
            QCOMPARE(frames.first(), firstFrame);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString caller = frames.at(callerFrame);
        // The width of -2 pads the number on the right, so frame 1 starts with "  #1  ". The line
        // has to end with the program name and the printed offset, for example "+0x21a0".
        QVERIFY2(caller.startsWith(QStringLiteral("  #%1 ").arg(callerFrame, -2))
                     && caller.endsWith(QStringLiteral("  ") + program + offset),
                 qPrintable(frames.join(QLatin1Char('\n')) + QStringLiteral("\nexpected ") + program + offset));
        // The frames the failing code came through are all in the program.
        for (int i = 1; i <= callerFrame; ++i)
            QVERIFY2(frames.at(i).contains(QStringLiteral("  ") + program + QStringLiteral("+0x")),
                     qPrintable(frames.join(QLatin1Char('\n'))));
    }

    // The message that ends the program has to reach the log buffer before the report is written.
    // Only the end of the line is compared, so any text before the level is left open.
    void fatalMessageIsTheLastLogLine()
    {
        QTemporaryDir dir;
        runCrashingChild(dir.path(), "crash", "fatal");
        const QStringList reports = reportsIn(dir.path());
        QCOMPARE(reports.size(), 1);
        const QString report = readReport(QDir(dir.path()).filePath(reports.first()));
        const QString logSection = report.section(QStringLiteral("Last log lines (oldest first):\n"), 1)
                                       .section(QStringLiteral("\n\nModules"), 0, 0);
        QVERIFY(logSection.trimmed().split(QLatin1Char('\n')).last().endsWith(
            QStringLiteral("fatal: crash test fatal message")));
    }

    // The two buffers fill in opposite ways: the log drops its oldest lines, while the run
    // information keeps the first ones and ignores the rest.
    void keepsTheLastLogLinesAndTheFirstRunInformation()
    {
        QTemporaryDir dir;
        runCrashingChild(dir.path(), "log70", "abort");
        const QStringList reports = reportsIn(dir.path());
        QCOMPARE(reports.size(), 1);
        const QString report = readReport(QDir(dir.path()).filePath(reports.first()));

        const QStringList logLines = report.section(QStringLiteral("Last log lines (oldest first):\n"), 1)
                                         .section(QStringLiteral("\n\nModules"), 0, 0)
                                         .split(QLatin1Char('\n'));
        // Of the 70 warnings, 0 to 5 have been pushed out, which leaves 6 to 69, or 64 lines.
        QCOMPARE(logLines.size(), 64);
        QVERIFY(logLines.first().endsWith(QStringLiteral("warning: log line 6")));
        QVERIFY(logLines.last().endsWith(QStringLiteral("warning: log line 69")));

        const QStringList runLines = report.section(QStringLiteral("Run information:\n"), 1)
                                         .section(QStringLiteral("\n\nLast log lines"), 0, 0)
                                         .split(QLatin1Char('\n'));
        // Of the 40 graphics lines, 0 to 31 are kept. They stand without a level, and the last
        // check makes sure that they did not take up room in the log as well.
        QCOMPARE(runLines.size(), 32);
        QCOMPARE(runLines.first(), QStringLiteral("  graphics line 0"));
        QCOMPARE(runLines.last(), QStringLiteral("  graphics line 31"));
        QVERIFY(!report.contains(QStringLiteral("debug: graphics line")));
    }

    // Twelve old reports are laid out and one installation has to remove the two oldest. A report
    // may consist of a .txt and a .dmp file with the same stem, which count as one and are removed
    // together.
    void retentionKeepsTheNewestTenReports()
    {
        QTemporaryDir dir;
        QStringList stems;
        // The number is padded to two digits, from crash-20240101-000001-100 to
        // crash-20240101-000012-100, so the order by name is also the order by time.
        for (int i = 1; i <= 12; ++i)
            stems << QStringLiteral("crash-20240101-0000%1-100").arg(i, 2, 10, QLatin1Char('0'));
        auto touch = [&](const QString &name) {
            QFile file(QDir(dir.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        for (const QString &stem : stems)
            touch(stem + QStringLiteral(".txt"));
        touch(stems.at(11) + QStringLiteral(".dmp")); // newest has both files
        touch(stems.at(1) + QStringLiteral(".dmp"));  // one of the two oldest too
        touch(QStringLiteral("notes.txt"));

        const ChildRun run = runCrashingChild(dir.path(), "install", {});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);

        QStringList expected;
        // Indexes 2 to 11 are the ten newest stems. With the dump of the newest one, eleven files
        // remain, which shows that the limit counts reports and not files.
        for (int i = 2; i < 12; ++i)
            expected << stems.at(i) + QStringLiteral(".txt");
        expected << stems.at(11) + QStringLiteral(".dmp");
        // The directory listing comes sorted by name, so the expected list needs the same order:
        // the .dmp of a stem goes before its .txt.
        expected.sort();
        QStringList remaining =
            QDir(dir.path()).entryList({QStringLiteral("crash-*")}, QDir::Files, QDir::Name);
        QCOMPARE(remaining, expected);
        // This name does not match the crash pattern, so the listing above leaves it out and it
        // needs a check of its own.
        QVERIFY(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("notes.txt"))));
    }
};

// The child branch comes before the application object and the test runner are created. A child
// therefore prints no test output, and its standard output holds just the offset that the stack
// test reads.
int main(int argc, char **argv)
{
    const QByteArray childMode = qgetenv("VL_CRASH_CHILD");
    if (!childMode.isEmpty())
        return runChild(childMode);
    QCoreApplication application(argc, argv);
    TestCrashReporter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashreporter.moc"
