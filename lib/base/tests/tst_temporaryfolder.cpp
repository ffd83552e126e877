// A temporary folder of the program goes with everything in it however the
// process ends: when its object goes, and when the process ends by exit()
// while the object still stands, as it does when the display goes away.

#include "base/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Made { Shared, Marked };

// The folder a child process made (with a file in it) before it ended by
// exit() without letting the folder's object go; empty where it could not
// tell it.
QString folderOfAChildEndedByExit(Made made, const QString &temporary)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        qputenv("TMPDIR", QFile::encodeName(temporary));
        QTemporaryDir *folder = nullptr;
        if (made == Made::Shared) {
            folder = vl::makeTemporaryFolder().release();
        } else {
            folder = new QTemporaryDir(vl::temporaryTemplate(QStringLiteral("velmora-marked-XXXXXX")));
            vl::removeAtExit(*folder);
        }
        if (!folder || !folder->isValid())
            ::_exit(2);
        QFile inside(QDir(folder->path()).filePath(QStringLiteral("held.txt")));
        if (!inside.open(QIODevice::WriteOnly) || inside.write("held") != 4)
            ::_exit(2);
        inside.close();
        const QByteArray path = QFile::encodeName(folder->path()) + '\n';
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], path.constData(), size_t(path.size()));
        std::exit(0); // the object still stands
    }
    ::close(pipeEnds[1]);
    QByteArray told;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        told.append(buffer, got);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QFile::decodeName(told.trimmed());
}

} // namespace

class TemporaryFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void goesWhenTheProcessEndsByExit_data()
    {
        QTest::addColumn<Made>("made");
        QTest::newRow("made by makeTemporaryFolder") << Made::Shared;
        QTest::newRow("a folder of its own, marked") << Made::Marked;
    }

    void goesWhenTheProcessEndsByExit()
    {
        QFETCH(Made, made);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString folder = folderOfAChildEndedByExit(made, temporary.path());
        QVERIFY2(!folder.isEmpty(), "the child made no folder");
        QVERIFY2(folder.startsWith(temporary.path() + u'/'), qPrintable(folder));
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder + QStringLiteral(" is left")));
        QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TemporaryFolderTest)
#include "tst_temporaryfolder.moc"
