// Whole-file writes through the save-file: a write that fails, in the first
// piece or only when the last buffered bytes go out, leaves the old file and
// no temporary file behind; and the read limit's boundary.

#include "base/FileIo.h"

#include "FileSizeCap.h"
#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : mode_t(-1);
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
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("tune.msq")});

        QVERIFY(vl::writeFileAtomically(path, bytes, &error));
        QCOMPARE(readAll(path), bytes);
    }

    // What is no file to be written: the save says why, and the link's
    // file (or the folder) is as it was. A link is not written through,
    // wherever it leads.
    void refusesWhatIsNoFileToWrite_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link to a file") << "link.msq" << "it is a symbolic link";
        QTest::newRow("a link to nothing") << "dangling.msq" << "it is a symbolic link";
        QTest::newRow("a folder") << "dir.msq" << "it is a folder";
        QTest::newRow("a missing folder") << "missing/out.msq" << "its folder %1/missing does not exist";
    }

    void refusesWhatIsNoFileToWrite()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/save. #XXXXXX"));
        const QString kept = dir.filePath(QStringLiteral("kept.msq"));
        QVERIFY(vl::writeFileAtomically(kept, "kept"));
        QVERIFY(QFile::link(kept, dir.filePath(QStringLiteral("link.msq"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.msq")), dir.filePath(QStringLiteral("dangling.msq"))));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.msq")));
        const QStringList before = filesIn(dir);
        const QString path = dir.filePath(name);
        QString error;
        QVERIFY(!vl::writeFileAtomically(path, "new", &error));
        QCOMPARE(error, QString(reason).replace(QStringLiteral("%1"), dir.path()));
        vl::SaveFileWriter writer(path);
        QVERIFY(!writer.open(&error));
        QVERIFY(!writer.write("new"));
        error.clear();
        QVERIFY(!writer.commit(&error));
        QCOMPARE(error, QString(reason).replace(QStringLiteral("%1"), dir.path()));
        QCOMPARE(readAll(kept), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone.msq"))));
        QCOMPARE(filesIn(dir), before);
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

    // Another program swaps the name for a link to a file in another folder
    // and back again while the saves run: a save either refuses the link it
    // finds or puts its new file in the name's place, and never writes the
    // file the link leads to.
    void linkSwappedInWhileSavingIsNotWrittenThrough()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QString outside = elsewhere.filePath(QStringLiteral("outside.json"));
        QVERIFY(vl::writeFileAtomically(outside, "outside"));
        QVERIFY(vl::writeFileAtomically(path, "first"));
        const QByteArray name = QFile::encodeName(path);
        const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("swap.link")));
        const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("swap.file")));
        const QByteArray target = QFile::encodeName(outside);
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            while (!done) {
                ::unlink(link.constData());
                if (::symlink(target.constData(), link.constData()) == 0)
                    ::rename(link.constData(), name.constData());
                std::this_thread::yield();
                if (FILE *plain = std::fopen(file.constData(), "w")) {
                    std::fclose(plain);
                    ::rename(file.constData(), name.constData());
                }
                std::this_thread::yield();
            }
        });
        int saved = 0;
        for (int i = 0; i < 10000; ++i)
            saved += vl::writeFileAtomically(path, QByteArray::number(i)) ? 1 : 0;
        done = true;
        swapper.join();
        QCOMPARE(readAll(outside), QByteArray("outside"));
        QVERIFY(saved > 0);
        // Only the swapper's own names and the name itself are left.
        for (const QString &entry : filesIn(dir))
            QVERIFY2(!entry.startsWith(QStringLiteral("settings.json.")), qPrintable(entry));
    }

    // A settings file that is a link the user made (a dotfiles folder):
    // the save writes the file it leads to, through a chain of links too,
    // and the links stay; the file's own permissions stay as they were.
    void settingsFileIsSavedThroughTheUsersLink()
    {
        QTemporaryDir data(QDir::tempPath() + QStringLiteral("/data. #XXXXXX"));
        QTemporaryDir dotfiles;
        const QString real = dotfiles.filePath(QStringLiteral("velmora-settings.json"));
        QVERIFY(vl::writeFileAtomically(real, "old"));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0600) == 0);
        const QString middle = dotfiles.filePath(QStringLiteral("current.json"));
        QVERIFY(QFile::link(real, middle));
        const QString path = data.filePath(QStringLiteral("settings.json"));
        QVERIFY(QFile::link(middle, path));
        QCOMPARE(vl::settingsFileTarget(path), real);

        QString error;
        QVERIFY2(vl::writeSettingsFileAtomically(path, "new", &error), qPrintable(error));
        QCOMPARE(readAll(real), QByteArray("new"));
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(middle).isSymLink());
        QCOMPARE(modeOf(real), mode_t(0600));

        // A link to a file not made yet: the file is made where it leads.
        const QString later = dotfiles.filePath(QStringLiteral("later.json"));
        const QString pending = data.filePath(QStringLiteral("updates.json"));
        QVERIFY(QFile::link(later, pending));
        QVERIFY(vl::writeSettingsFileAtomically(pending, "made", &error));
        QCOMPARE(readAll(later), QByteArray("made"));
        QVERIFY(QFileInfo(pending).isSymLink());

        // No link: the file itself. A plain write still refuses the link.
        const QString plain = data.filePath(QStringLiteral("discord.json"));
        QCOMPARE(vl::settingsFileTarget(plain), plain);
        QVERIFY(vl::writeSettingsFileAtomically(plain, "plain"));
        QCOMPARE(readAll(plain), QByteArray("plain"));
        QVERIFY(!vl::writeFileAtomically(path, "refused", &error));
        QCOMPARE(error, QStringLiteral("it is a symbolic link"));
        QCOMPARE(readAll(real), QByteArray("new"));
    }

    // The new file keeps the old one's permissions; a new file gets the
    // user's usual ones.
    void replacedFileKeepsItsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tune.msq"));
        QVERIFY(vl::writeFileAtomically(path, "old"));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(modeOf(path), mode_t(0666 & ~mask));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(vl::writeFileAtomically(path, "new"));
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(modeOf(path), mode_t(0640));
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
    // A named pipe or a device where a file is expected is refused
    // at once as no regular file, before a byte is read.
    void refusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("named pipe without a writer") << int(SpecialFile::Pipe);
        QTest::newRow("link to /dev/zero") << int(SpecialFile::LinkToZero);
    }

    void refusesWhatIsNoRegularFile()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("document"));
        QVERIFY(makeSpecialFile(path, SpecialFile(kind)));
        const vl::FileReadResult result = vl::readFileLimited(path, 1024);
        QVERIFY(!result.ok);
        QCOMPARE(result.refusal, vl::FileRefusal::NotRegular);
        QCOMPARE(result.error, path + QStringLiteral(" is not a regular file."));
        QByteArray bytes("kept");
        QVERIFY(!vl::readRegularFile(path, 1024, vl::LastLink::Follow, &bytes));
        QCOMPARE(bytes, QByteArray("kept"));
        QFile file;
        QCOMPARE(vl::openRegularFile(file, path, 1024).refusal, vl::FileRefusal::NotRegular);
        QVERIFY(!file.isOpen());
    }

    void refusalKinds()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.ini"));
        const vl::FileReadResult absent = vl::readFileLimited(missing, 1024);
        QCOMPARE(absent.refusal, vl::FileRefusal::CannotOpen);
        // The reason is the C library's, in the user's language.
        QCOMPARE(absent.error, QStringLiteral("Cannot open %1: %2").arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT))));
        const vl::FileReadResult folder = vl::readFileLimited(dir.path(), 1024);
        QCOMPARE(folder.refusal, vl::FileRefusal::CannotOpen);
        QCOMPARE(folder.error, QStringLiteral("Cannot open %1: %2").arg(dir.path(), QString::fromLocal8Bit(std::strerror(EISDIR))));

        const QString big = dir.filePath(QStringLiteral("big.ini"));
        QVERIFY(vl::writeFileAtomically(big, QByteArray(2000, 'x')));
        const vl::FileReadResult tooLarge = vl::readFileLimited(big, 1024);
        QCOMPARE(tooLarge.refusal, vl::FileRefusal::TooLarge);
        QCOMPARE(tooLarge.error, QStringLiteral("%1 is too large (2000 bytes; the limit is 1024 bytes).").arg(big));

        // A link to a regular file is followed unless refused.
        const QString link = dir.filePath(QStringLiteral("link.ini"));
        QVERIFY(QFile::link(big, link));
        QFile file;
        QVERIFY(vl::openRegularFile(file, link, 4096));
        QCOMPARE(file.readAll().size(), 2000);
        QFile refused;
        QCOMPARE(vl::openRegularFile(refused, link, 4096, vl::LastLink::Refuse).refusal, vl::FileRefusal::NotRegular);
    }
};

QTEST_GUILESS_MAIN(FileIoTest)
#include "tst_fileio.moc"
