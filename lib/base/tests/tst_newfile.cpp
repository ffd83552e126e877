// A file put beside others never takes the place of one that is there.

#include "base/NewFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vl;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class NewFileTest : public QObject
{
    Q_OBJECT

private slots:
    // A copy takes the permission bits of the file it copies, whatever the
    // umask; a model that is no file leaves the umask's 0644.
    void theCopyTakesTheModelsPermissions_data()
    {
        QTest::addColumn<int>("model"); // -1: none there
        QTest::addColumn<int>("mode");
        QTest::newRow("0400") << 0400 << 0400;
        QTest::newRow("0600") << 0600 << 0600;
        QTest::newRow("0664 over the umask") << 0664 << 0664;
        QTest::newRow("no model") << -1 << (0644 & ~0022);
    }

    void theCopyTakesTheModelsPermissions()
    {
        QFETCH(int, model);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString modelPath = dir.filePath("tune.vltune");
        if (model >= 0) {
            QFile file(modelPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QCOMPARE(::chmod(QFile::encodeName(modelPath).constData(), mode_t(model)), 0);
        }
        const mode_t before = ::umask(0022);
        const NewFileResult written = writeNewFile(dir.filePath("kept.msq"), "values", modelPath);
        ::umask(before);
        QCOMPARE(written.error, QString());
        struct stat kept {};
        QCOMPARE(::stat(QFile::encodeName(written.path).constData(), &kept), 0);
        QCOMPARE(int(kept.st_mode & 07777), mode);
        QCOMPARE(bytesOf(written.path), QByteArray("values"));
    }

    // Each write under a name already taken gets a name of its own; the
    // files there keep their bytes, and no temporary file is left.
    void aTakenNameIsPassedOver_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::newRow("suffix") << "P unsaved 2027-01-01_09-33-26.msq"
                                << QStringList{"P unsaved 2027-01-01_09-33-26.msq",
                                               "P unsaved 2027-01-01_09-33-26 (2).msq"};
        QTest::newRow("no suffix") << "notes" << QStringList{"notes", "notes (2)"};
        QTest::newRow("a dot in the name") << "P.v2 unsaved.msq" << QStringList{"P.v2 unsaved.msq"};
        // A name holding "%" and a digit is a name like any other.
        QTest::newRow("percent and a digit") << "Boost 100%1 unsaved 2027-01-01_09-33-26.msq"
                                             << QStringList{"Boost 100%1 unsaved 2027-01-01_09-33-26.msq"};
        QTest::newRow("percent two") << "Boost 100%2.msq" << QStringList{"Boost 100%2.msq"};
        QTest::newRow("percent three") << "A%3%1.msq" << QStringList{"A%3%1.msq"};
    }

    void aTakenNameIsPassedOver()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        for (const QString &other : taken) {
            QFile file(dir.filePath(other));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(other.toUtf8());
        }
        const NewFileResult first = writeNewFile(path, "first");
        const NewFileResult second = writeNewFile(path, "second");
        QCOMPARE(first.error, QString());
        QCOMPARE(second.error, QString());
        QVERIFY(first.path != second.path);
        QVERIFY(!taken.contains(QFileInfo(first.path).fileName()));
        QVERIFY(!taken.contains(QFileInfo(second.path).fileName()));
        QCOMPARE(QFileInfo(first.path).absolutePath(), QFileInfo(path).absolutePath());
        QCOMPARE(bytesOf(first.path), QByteArray("first"));
        QCOMPARE(bytesOf(second.path), QByteArray("second"));
        // Each keeps the chosen name's stem and suffix, so the choosers that
        // filter by suffix show it.
        const QString chosen = QFileInfo(path).fileName();
        const QString stem = chosen.contains(u'.') ? chosen.left(chosen.lastIndexOf(u'.')) : chosen;
        const QString suffix = chosen.mid(stem.size());
        for (const QString &written : {first.path, second.path}) {
            const QString writtenName = QFileInfo(written).fileName();
            QVERIFY2(writtenName.startsWith(stem) && writtenName.endsWith(suffix), qPrintable(writtenName));
        }
        for (const QString &other : taken)
            QCOMPARE(bytesOf(dir.filePath(other)), other.toUtf8());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), taken.size() + 2);
    }

    // A link, dangling or not, is a taken name: nothing is written through
    // it nor in its place.
    void aLinkAtTheNameStays()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        const QString link = dir.filePath("kept.msq");
        QVERIFY(QFile::link(target, link));
        const NewFileResult written = writeNewFile(link, "values");
        QCOMPARE(written.path, dir.filePath("kept (2).msq"));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // A folder that is not there: the system's reason, nothing written.
    void theReasonWhenNothingCanBeWritten()
    {
        QTemporaryDir dir;
        const NewFileResult written = writeNewFile(dir.filePath("missing/kept.msq"), "values");
        QCOMPARE(written.path, QString());
        QCOMPARE(written.error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
};

QTEST_GUILESS_MAIN(NewFileTest)
#include "tst_newfile.moc"
