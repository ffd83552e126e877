// The trace log: start records, record format, names, bundle identity, threads.

#include "FlashTestSupport.h"

#include <QDir>
#include <sys/stat.h>
#include <thread>

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so
// st_mode 0100600 gives 0600. If stat fails, the result is -1, which equals no mode, so a
// comparison with 0600 fails.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

// The trace is one state for the whole process: startTrace opens it, traceEvent writes to
// whichever trace is open and closeTrace ends it. Every test has to begin with no trace open,
// which cleanup ensures. Tests that call startTrace without a TraceCapture can add the result of
// checkTraceGrammar to malformedTraceLines; cleanup then fails on whatever was gathered there.
class TestTrace : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Closing comes first because a failing QCOMPARE returns at once. A trace left open by a
        // test that stopped halfway would make the next startTrace keep the old file.
        closeTrace();
        QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList());
    }

    void eventsWithoutTraceAreDropped()
    {
        QVERIFY(!traceIsOpen());
        traceEvent("INFO", "X", "Y", {{"a", "b"}});
        QVERIFY(tracePath().empty());
    }

    void startWritesHeaderAndStartRecords()
    {
        TraceCapture trace;
        QVERIFY(traceIsOpen());
        QCOMPARE(QString::fromStdString(tracePath()), trace.path());
        const QStringList lines = trace.lines();
        // One header line without a number, then two start records. The index of a line therefore
        // equals its seq, which threadsWriteWholeLinesInSequence relies on.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].contains(" seq=1 level=INFO category=SESSION event=START trace_format=\"1\""));
        QCOMPARE(traceField(lines[1], "log_path"), trace.path());
        QCOMPARE(traceField(lines[1], "executable_crc32").size(), 8);
        QVERIFY(lines[2].contains(" seq=2 level=INFO category=HOST event=ENVIRONMENT "));
        QCOMPARE(traceField(lines[2], "pointer_bits"), QString::number(sizeof(void *) * 8));
        QVERIFY(startTrace({}, "/elsewhere/ignored.log")); // already open: unchanged
        QCOMPARE(QString::fromStdString(tracePath()), trace.path());
    }

    void restartTruncatesAndCountsFromOne()
    {
        TraceCapture trace;
        traceEvent("INFO", "A", "B");
        closeTrace();
        traceEvent("INFO", "LOST", "AFTER_CLOSE");
        QVERIFY(startTrace({}, trace.path().toStdString()));
        traceEvent("INFO", "C", "D");
        const QStringList lines = trace.lines();
        // Header, two start records and C: record A went with the truncated content. Had the
        // counter run on, A would have been 3, the new start records 4 and 5, and C 6 instead of
        // 3.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[3].contains(" seq=3 level=INFO category=C event=D"));
        QVERIFY(!lines.join('\n').contains("LOST"));
    }

    void sanitizeToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("token");
        QTest::newRow("slash and blank") << "flash stage/2" << 40 << "flash-stage-2";
        QTest::newRow("only punctuation") << "!!/" << 40 << "unknown";
        QTest::newRow("run of gaps") << "a  ::  b" << 40 << "a-b";
        QTest::newRow("leading gap") << "  a" << 40 << "a";
        QTest::newRow("cut at the limit") << QString(60, 'k') << 48 << QString(48, 'k');
        // The first four characters would be "abc-". The dash at the cut is dropped, so a token
        // can be shorter than the limit.
        QTest::newRow("gap dash in the last place") << "abc def" << 4 << "abc";
        QTest::newRow("upper-case names unchanged") << "UPLOAD_STALL_RETRY" << 64 << "UPLOAD_STALL_RETRY";
    }
    void sanitizeToken()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        // The qualified name is needed because this slot has the same name and hides the function.
        QCOMPARE(QString::fromStdString(fenkflash::sanitizeToken(text.toStdString(), std::size_t(maxLength))),
                 FETCHED(QString, token));
    }

    void namesAreTokensAndValuesEscaped()
    {
        TraceCapture trace;
        const std::string longKey(60, 'k');
        traceEvent("WARN", "flash stage/2", "E V", {{longKey, "q\"b\\n\n\xC3\t"}});
        const QString line = trace.lines().back();
        QVERIFY(line.contains(" category=flash-stage-2 event=E-V "));
        // A backslash is doubled, so the backslash and n in the value stay distinct from the real
        // newline, which is written as one backslash and n. The lone byte 0xC3 is not valid UTF-8
        // and appears as a hex escape.
        QVERIFY(line.endsWith(QString(48, 'k') + "=\"q\\\"b\\\\n\\n\\xC3\\t\""));
    }

    // A path given by the caller is the only place tried. The bundle folder exists and could take
    // the file, yet startTrace returns false, and the error names the path that was asked for.
    void explicitPathInMissingFolderFails()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("missing/t.log").toStdString();
        QVERIFY(!startTrace(dir.path().toStdString(), path));
        QVERIFY(!traceIsOpen());
        QCOMPARE(lastTraceError(), "cannot create trace " + path);
    }

    void generatedNameInBundleFolder()
    {
        QTemporaryDir dir;
        QVERIFY(startTrace(dir.path().toStdString(), {}));
        const QString path = QString::fromStdString(tracePath());
        closeTrace();
        const QString name = QFileInfo(path).fileName();
        QCOMPARE(QFileInfo(path).absolutePath(), dir.path());
        const QRegularExpression pattern(QStringLiteral("^dralvex-flash_%1_\\d{8}T\\d{6}-\\d{3}Z_pid%2\\.trace\\.log$")
                                             .arg(QFileInfo(dir.path()).fileName())
                                             .arg(QCoreApplication::applicationPid()));
        QVERIFY2(pattern.match(name).hasMatch(), qPrintable(name));
        flashtest::malformedTraceLines() << flashtest::checkTraceGrammar(flashtest::readTraceLines(path));
    }

    void missingBundleFolderFallsBackToWorkingFolder()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The working folder belongs to the whole process. It is put back before the first check,
        // because a failed QVERIFY returns at once and would leave later tests in a folder that
        // QTemporaryDir has removed.
        QDir::setCurrent(dir.path());
        const bool started = startTrace("/nonexistent/bundle", {});
        const QString path = QString::fromStdString(tracePath());
        closeTrace();
        QDir::setCurrent(previous);
        QVERIFY(started);
        // The bundle part is the last component of the folder that does not exist. Without a slash
        // the path is relative, so it has to be joined to dir to read the file below.
        QVERIFY2(path.startsWith("dralvex-flash_bundle_") && !path.contains('/'), qPrintable(path));
        flashtest::malformedTraceLines() << flashtest::checkTraceGrammar(flashtest::readTraceLines(dir.filePath(path)));
    }

    // Traces hold device serials and paths: only their owner may read them.
    void newTraceIsReadableByItsOwnerOnly()
    {
        QTemporaryDir dir;
        QVERIFY(startTrace(dir.path().toStdString(), {}));
        const QString generated = QString::fromStdString(tracePath());
        closeTrace();
        const QString named = dir.filePath("named.trace.log");
        QVERIFY(startTrace({}, named.toStdString()));
        closeTrace();
        // Generated and named files must both match exactly. Under the common umask 022, a file
        // created with default permissions would show 0644.
        QCOMPARE(modeOf(generated), 0600);
        QCOMPARE(modeOf(named), 0600);
    }

    // Only a folder closed to group and others may be used. Mode 0750 lets the group in without
    // letting it write, and that is already enough to refuse it.
    void temporaryFolderOnlyWhenPrivate_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("used");
        QTest::newRow("shared like /tmp") << 01777 << false;
        QTest::newRow("group may enter") << 0750 << false;
        QTest::newRow("this user's alone") << 0700 << true;
    }
    void temporaryFolderOnlyWhenPrivate()
    {
        QFETCH(int, mode);
        QFETCH(bool, used);
        QTemporaryDir temporary;
        QCOMPARE(::chmod(QFile::encodeName(temporary.path()).constData(), mode_t(mode)), 0);
        // Neither the bundle folder nor the working folder can take the file:
        // the first is missing, the second removed while it is current.
        QTemporaryDir gone;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(gone.path()));
        // The process keeps the removed folder as its current one, but no file can be created
        // there. That leaves TMPDIR as the place to try.
        QVERIFY(gone.remove());
        const QByteArray previousTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.path().toUtf8());
        const bool started = startTrace("/nonexistent/bundle", {});
        const QString path = QString::fromStdString(tracePath());
        closeTrace();
        QDir::setCurrent(previous);
        // A null array means that the variable was not set, which differs from an empty value, so
        // it is removed again instead of being set to nothing.
        if (previousTemporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemporary);

        QCOMPARE(started, used);
        QCOMPARE(QDir(temporary.path()).entryList(QDir::Files).size(), used ? 1 : 0);
        if (used)
            QCOMPARE(QFileInfo(path).absolutePath(), temporary.path());
        else
            QVERIFY(QString::fromStdString(lastTraceError()).startsWith("cannot create trace dralvex-flash_bundle_"));
    }

    void traceFileNameReducesItsParts()
    {
        QCOMPARE(traceFileName("my bundle", "20261215T142618-042Z", 77),
                 std::string("dralvex-flash_my-bundle_20261215T142618-042Z_pid77.trace.log"));
    }

    void identifyBundle_data()
    {
        QTest::addColumn<QStringList>("files"); // name=content pairs
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("ini");
        const QString dralvex = "dralvex_a.ini=signature = \"dralvex 2026.1\"\n";
        const QString rusefi = "rusefi_f407.ini=   signature= \"rusEFI master\"\n";
        QTest::newRow("dralvex beats rusefi") << QStringList{dralvex, rusefi} << "dralvex 2026.1" << "dralvex_a.ini";
        QTest::newRow("dralvex without signature lets rusefi decide")
            << QStringList{"dralvex_a.ini=[Constants]\n", rusefi} << "rusEFI master" << "rusefi_f407.ini";
        // In byte order 'B' (0x42) comes before 'b' (0x62); an order that follows the locale could
        // choose the other file. The row needs a file system that tells the two names apart.
        QTest::newRow("two dralvex in byte order")
            << QStringList{"dralvex_b.ini=signature = \"second\"\n", "dralvex_B.ini=signature = \"first\"\n"} << "first"
            << "dralvex_B.ini";
        QTest::newRow("no INI") << QStringList{"notes.txt=signature = \"x\"\n"} << "" << "";
    }
    void identifyBundle()
    {
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        for (const QString &file : files) {
            // Only the first equals sign separates name and content, since the content has its
            // own. In the "dralvex_a.ini=signature = ..." row it stands at index 13 and the
            // content begins at 14.
            const qsizetype eq = file.indexOf('=');
            writeText(dir.filePath(file.left(eq)), file.mid(eq + 1).toUtf8());
        }
        const BundleIdentity bundle = fenkflash::identifyBundle(dir.path().toStdString());
        const QString signature = FETCHED(QString, signature);
        const QString ini = FETCHED(QString, ini);
        QCOMPARE(QString::fromStdString(bundle.signature), signature);
        QCOMPARE(QString::fromStdString(bundle.iniPath), ini.isEmpty() ? QString() : dir.filePath(ini));
        const QString expectedId = signature.isEmpty() ? QFileInfo(dir.path()).fileName() : signature;
        QCOMPARE(QString::fromStdString(bundle.id), QString::fromStdString(fenkflash::sanitizeToken(expectedId.toStdString(), 96)));
    }

    void dotFolderIsUnknownBundle()
    {
        QCOMPARE(fenkflash::identifyBundle(".").id, std::string("unknown-bundle"));
    }

    void threadsWriteWholeLinesInSequence()
    {
        TraceCapture trace;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 1000; ++i)
                    traceEvent("DEBUG", "LOAD", "TICK",
                               {{"thread", std::to_string(t)}, {"i", std::to_string(i)}, {"pad", std::string(40, 'p')}});
            });
        threads.emplace_back([] { traceFailure("Program", ProtocolError("verify mismatch at 0x08000000 (expected 0x01, got 0x02)")); });
        for (auto &thread : threads)
            thread.join();
        const QStringList lines = trace.lines();
        QCOMPARE(lines.size(), 1 + 2 + 8000 + 2);
        static const QRegularExpression seq(QStringLiteral(" seq=(\\d+) "));
        // Line i must carry number i, so a lost, doubled or swapped record fails here. That
        // requires taking a number and writing its line as one step; otherwise another thread
        // could write a higher number first.
        for (qsizetype i = 1; i < lines.size(); ++i)
            QCOMPARE(seq.match(lines[i]).captured(1).toLongLong(), qint64(i));
        qsizetype failure = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(" FENKFLASH_FAILURE "))
                failure = i;
        // The two records of one failure must be neighbours even while eight other threads write,
        // so traceFailure has to keep other records from getting in between.
        QVERIFY(failure > 0);
        QVERIFY(lines[failure + 1].contains(" FENKFLASH_SUMMARY ") && lines[failure + 1].contains(" event=END "));
    }
};

QTEST_GUILESS_MAIN(TestTrace)
#include "tst_trace.moc"
