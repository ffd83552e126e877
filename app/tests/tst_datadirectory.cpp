// The crash folder of the self-test: "velmora-crashes" in the temporary folder
// only while it is this user's alone; otherwise a new private folder.

#include "startup/DataDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What lstat reports about one path. A default-constructed Entry, with exists false, also stands
// for a path that could not be examined, so check exists before trusting the other fields.
struct Entry {
    bool exists = false;
    bool directory = false;
    bool link = false;
    uid_t owner = 0;
    int mode = 0;
};

// Uses lstat rather than stat, so a symbolic link is described itself and not the folder it points
// to. The mask 07777 drops the file type bits, which lets mode be compared directly with 0700.
Entry entryAt(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, S_ISDIR(info.st_mode), S_ISLNK(info.st_mode), info.st_uid, int(info.st_mode & 07777)};
}

} // namespace

class TestDataDirectory : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Cleared before each row so that a value inherited from the calling shell cannot
        // influence the folder that is chosen.
        qunsetenv("VL_CRASH_DIR");
        m_previousTemporary = qgetenv("TMPDIR");
    }
    void cleanup()
    {
        // A null array means TMPDIR was not set at all, which differs from set but empty; putting
        // back an empty value would leave the variable defined.
        if (m_previousTemporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previousTemporary);
    }

    void selfTestCrashFolder_data()
    {
        QTest::addColumn<QString>("planted"); // what is at <temp>/velmora-crashes beforehand
        QTest::addColumn<bool>("used");
        QTest::newRow("nothing: made private") << "" << true;
        QTest::newRow("own private folder") << "folder 0700" << true;
        QTest::newRow("open to everyone") << "folder 0777" << false;
        QTest::newRow("group may read") << "folder 0750" << false;
        QTest::newRow("another user's folder") << "foreign 0700" << false;
        QTest::newRow("link to a private folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
    }
    void selfTestCrashFolder()
    {
        QFETCH(QString, planted);
        QFETCH(bool, used);
        QTemporaryDir temporary;
        QTemporaryDir target;
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const QString shared = QDir(temporary.path()).filePath(QStringLiteral("velmora-crashes"));
        const QByteArray sharedPath = QFile::encodeName(shared);
        if (planted.startsWith(QStringLiteral("folder ")) || planted.startsWith(QStringLiteral("foreign "))) {
            QCOMPARE(::mkdir(sharedPath.constData(), 0700), 0);
            // mkdir applies the umask, so 0777 could become 0755; chmod sets the exact mode. The
            // text after the space is read as octal: "folder 0750" gives 0750.
            QCOMPARE(::chmod(sharedPath.constData(), mode_t(planted.section(u' ', 1).toInt(nullptr, 8))), 0);
            if (planted.startsWith(QStringLiteral("foreign "))) {
                if (::geteuid() != 0)
                    QSKIP("giving a folder to another user needs root");
                QCOMPARE(::chown(sharedPath.constData(), 4242, 4242), 0);
            }
        } else if (planted == QStringLiteral("link")) {
            QVERIFY(QFile::link(target.path(), shared));
        } else if (planted == QStringLiteral("file")) {
            QFile file(shared);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Taken before the call, so that the refused rows can prove below that the planted entry
        // kept its mode and owner.
        const Entry before = entryAt(shared);

        const QString folder = crashDirectory(true);
        // Checks both directions: a usable folder must be returned under its own path, and a
        // refused one must be replaced by another path in the same parent.
        QCOMPARE(folder == shared, used);
        QCOMPARE(QFileInfo(folder).absolutePath(), temporary.path());
        const Entry chosen = entryAt(folder);
        QVERIFY(chosen.directory && !chosen.link);
        QCOMPARE(chosen.owner, ::geteuid());
        QCOMPARE(chosen.mode, 0700);
        if (!used) {
            const Entry after = entryAt(shared);
            QCOMPARE(after.mode, before.mode);
            QCOMPARE(after.owner, before.owner);
            QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("velmora-crashes-")));
            // The first private folder still exists here, so a second call has to create a new
            // name rather than return the same one.
            QVERIFY(crashDirectory(true) != folder); // every run gets its own
        }
    }

private:
    QByteArray m_previousTemporary;
};

QTEST_GUILESS_MAIN(TestDataDirectory)
#include "tst_datadirectory.moc"
