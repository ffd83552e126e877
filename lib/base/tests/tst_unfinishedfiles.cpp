// A program ended while it writes a file under a name of its own (a
// save-file before its commit, a new file before it takes its name)
// leaves nothing under that name, and the file it was to replace stays as
// it was. Each case runs in a program of its own: this one, started again
// with the case's name in VL_UNFINISHED_CASE.

#include "base/FileIo.h"
#include "base/NewFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace vl;

namespace {

const QByteArray kOld = "the file as it was\n";
const QByteArray kNew = "the file as it is to be\n";
constexpr qint64 kNewFileBytes = 4 * 1024 * 1024;

std::atomic<bool> g_ownHandlerRan{false};

void onOwnSignal(int)
{
    g_ownHandlerRan = true;
}

// What a case does in its own program, in the folder given; what it
// returns is its exit code, where it is not ended by a signal.
int runCase(const QByteArray &name, const QString &folder)
{
    // A core dump for SIGQUIT is of no use here.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const QString path = QDir(folder).filePath("P.vltune");
    const QList<QByteArray> parts = name.split(':');
    const QByteArray kind = parts.value(0);
    const int signal = parts.value(1).toInt();
    if (kind == "new-file") {
        // New files written one after another on another thread, the
        // signal taken on this one while one of them is under way.
        std::thread writer([&] {
            const QByteArray bytes(kNewFileBytes, 'x');
            for (;;)
                writeNewFile(QDir(folder).filePath("kept.bin"), bytes);
        });
        writer.detach();
        for (;;) {
            const QStringList names = QDir(folder).entryList({"kept.bin.*"}, QDir::Files);
            if (!names.isEmpty())
                std::raise(signal);
        }
    }
    SaveFileWriter writer(path);
    if (!writer.open())
        return 90;
    writer.write(kNew);
    if (kind == "finished" && !writer.finish())
        return 91;
    if (kind == "exit")
        std::exit(3);
    if (kind == "ignored")
        std::signal(signal, SIG_IGN);
    if (kind == "handled")
        std::signal(signal, onOwnSignal);
    std::raise(signal);
    if (kind == "ignored" || (kind == "handled" && g_ownHandlerRan))
        return writer.commit() ? 0 : 92;
    return 93; // the signal should have ended the program
}

} // namespace

class UnfinishedFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void anEndLeavesNoTemporaryFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("signal");  // the signal that ends the case, 0 for none
        QTest::addColumn<int>("exitCode"); // where it ends by itself
        QTest::addColumn<QByteArray>("file"); // P.vltune after the end
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            QTest::addRow("written, signal %d", signal)
                << QStringLiteral("written:%1").arg(signal) << signal << 0 << kOld;
            QTest::addRow("on the disk, signal %d", signal)
                << QStringLiteral("finished:%1").arg(signal) << signal << 0 << kOld;
        }
        QTest::newRow("exit() with the file open") << "exit" << 0 << 3 << kOld;
        // A signal the program ignores, or handles itself, does not end the
        // save: it is committed as usual.
        QTest::newRow("an ignored SIGHUP") << QStringLiteral("ignored:%1").arg(SIGHUP) << 0 << 0 << kNew;
        QTest::newRow("a SIGTERM handled by the program")
            << QStringLiteral("handled:%1").arg(SIGTERM) << 0 << 0 << kNew;
        QTest::newRow("a new file on another thread, SIGTERM")
            << QStringLiteral("new-file:%1").arg(SIGTERM) << SIGTERM << 0 << kOld;
    }

    void anEndLeavesNoTemporaryFile()
    {
        QFETCH(QString, which);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("P.vltune");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(kOld);
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VL_UNFINISHED_CASE", which);
        environment.insert("VL_UNFINISHED_FOLDER", dir.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        if (signal != 0) {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.exitCode(), signal);
        } else {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), exitCode);
        }
        QFile result(path);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), file);
        // Nothing but the file, and the new files that took their names, whole.
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name == QLatin1String("P.vltune"))
                continue;
            QVERIFY2(name.startsWith(QLatin1String("kept")) && name.endsWith(QLatin1String(".bin")),
                     qPrintable(QStringLiteral("left %1").arg(name)));
            QCOMPARE(QFileInfo(dir.filePath(name)).size(), kNewFileBytes);
        }
    }
};

int main(int argc, char **argv)
{
    const QByteArray which = qgetenv("VL_UNFINISHED_CASE");
    if (!which.isEmpty())
        return runCase(which, qEnvironmentVariable("VL_UNFINISHED_FOLDER"));
    QCoreApplication application(argc, argv);
    UnfinishedFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unfinishedfiles.moc"
