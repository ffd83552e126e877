/*
 * Checks a file writer that collects its bytes in a temporary file and puts that in the target's
 * place on commit. The calls go in order: construct with the target path, open, append as often as
 * needed, then commit. Until commit the target keeps its old bytes.
 */
#include "base/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using vl::StagedFile;

namespace {

// A file that can't be opened reads as empty, so the tests compare with non-empty bytes to tell
// the two apart.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here returns from this helper only, and the calling test goes on. The bytes
// reach the disk when the local QFile closes on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class StagedFileTest : public QObject
{
    Q_OBJECT

private slots:
    void commitReplacesTheTargetOnlyAtTheEnd()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("run.mlg");
        writeFile(target, "old log");
        StagedFile file(target);
        QVERIFY(file.open());
        // The temporary file lies in the target's own folder, which keeps both on one file system,
        // as an atomic rename needs.
        QCOMPARE(QFileInfo(file.temporaryPath()).absolutePath(), QFileInfo(target).absolutePath());
        QVERIFY(file.append("new "));
        QVERIFY(file.append("log"));
        QCOMPARE(contents(target), QByteArray("old log"));
        // Appended bytes can be read back through another handle before commit, so they aren't
        // held in the writer's memory.
        QCOMPARE(contents(file.temporaryPath()), QByteArray("new log"));
        QVERIFY(file.commit());
        QCOMPARE(contents(target), QByteArray("new log"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.mlg"});
    }

    // Dropping the object without commit leaves the target alone and also keeps the temporary
    // file, so partial data can be recovered. Its path is copied out before the object goes.
    void uncommittedWritesStayInTheTemporaryFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("run.mlg");
        writeFile(target, "old log");
        QString kept;
        {
            StagedFile file(target);
            QVERIFY(file.open());
            QVERIFY(file.append("partial"));
            kept = file.temporaryPath();
        }
        QCOMPARE(contents(target), QByteArray("old log"));
        QCOMPARE(contents(kept), QByteArray("partial"));
    }

    // A link at the target path is replaced itself; the file it points at
    // keeps its bytes.
    void linkAtTargetIsReplacedNotFollowed()
    {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere.txt");
        writeFile(elsewhere, "keep me");
        const QString target = dir.filePath("run.mlg");
        QVERIFY(QFile::link(elsewhere, target));
        StagedFile file(target);
        QVERIFY(file.open());
        QVERIFY(file.append("log"));
        QVERIFY(file.commit());
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(contents(target), QByteArray("log"));
        QCOMPARE(contents(elsewhere), QByteArray("keep me"));
    }

    // Constructing with a bad path is allowed; the failure comes from open, which fills in the
    // message if given a string.
    void missingFolderIsReported()
    {
        QTemporaryDir dir;
        StagedFile file(dir.filePath("no/such/folder/run.mlg"));
        QString error;
        QVERIFY(!file.open(&error));
        QVERIFY2(error.startsWith("Cannot create "), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(StagedFileTest)
#include "tst_stagedfile.moc"
