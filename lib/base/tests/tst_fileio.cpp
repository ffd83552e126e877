// Whole-file writes through the save-file: a write that fails, in the first
// piece or only when the last buffered bytes go out, leaves the old file and
// no temporary file behind; and the read limit's boundary.

#include "base/FileIo.h"

#include "FileSizeCap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class FileIoTest : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("size");
        // Small enough to stay in the device's buffer until commit.
        QTest::newRow("fails at commit") << 64 << 3000;
        QTest::newRow("fails while writing") << 4096 << 200000;
    }

    void failedWriteKeepsTheOldFile()
    {
        QFETCH(int, cap);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tune.msq"));
        QVERIFY(vl::writeFileAtomically(path, "old"));
        const QByteArray bytes(size, 'x');
        QString error;
        bool written = true;
        {
            FileSizeCap limit{rlim_t(cap)};
            QVERIFY(limit.active());
            written = vl::writeFileAtomically(path, bytes, &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("tune.msq")});

        QVERIFY(vl::writeFileAtomically(path, bytes, &error));
        QCOMPARE(readAll(path), bytes);
    }

    void piecewiseWriterCommitsOnlyWhatWasWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.mlg"));
        QVERIFY(vl::writeFileAtomically(path, "old"));
        {
            FileSizeCap limit(100);
            vl::SaveFileWriter writer(path);
            QVERIFY(writer.open());
            writer.write(QByteArray(80, 'a'));
            writer.write(QByteArray(80, 'b'));
            QString error;
            QVERIFY(!writer.commit(&error));
            QVERIFY(!error.isEmpty());
        }
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("log.mlg")});

        // A writer dropped before commit leaves nothing new.
        {
            vl::SaveFileWriter writer(path);
            QVERIFY(writer.open());
            writer.write("never committed");
        }
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("log.mlg")});
    }

    void readLimitBoundary_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("at the limit") << qint64(1024) << true;
        QTest::newRow("one byte more") << qint64(1025) << false;
    }

    void readLimitBoundary()
    {
        QFETCH(qint64, size);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.ini"));
        QVERIFY(vl::writeFileAtomically(path, QByteArray(size, 'x')));
        const vl::FileReadResult result = vl::readFileLimited(path, 1024);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.bytes.size(), ok ? size : 0);
        QCOMPARE(result.error.isEmpty(), ok);
    }
};

QTEST_GUILESS_MAIN(FileIoTest)
#include "tst_fileio.moc"
