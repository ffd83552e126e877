// Whole-file writes through the save-file: a write that fails, in the first
// piece or only when the last buffered bytes go out, leaves the old file and
// no temporary file behind; and the read limit's boundary.

#include "base/FileIo.h"

#include "FileSizeCap.h"
#include "FileSystemUser.h"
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
#include <sys/sysmacros.h>
#include <sys/xattr.h>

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

// Every entry, pipes, sockets and devices among them.
QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The kind of entry at the path (S_IFREG, S_IFIFO, …), a link not followed.
mode_t kindOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : mode_t(0);
}

// The extended attributes of the file at path, by name.
QMap<QByteArray, QByteArray> attributesOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QMap<QByteArray, QByteArray> attributes;
    QByteArray list(65536, '\0');
    const ssize_t size = ::llistxattr(name.constData(), list.data(), list.size());
    for (const QByteArray &key : list.left(qMax<ssize_t>(size, 0)).split('\0')) {
        if (key.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t got = ::lgetxattr(name.constData(), key.constData(), value.data(), value.size());
        attributes.insert(key, value.left(qMax<ssize_t>(got, 0)));
    }
    return attributes;
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// An access control list that also gives the user 4242 read and write
// access, in the kernel's form: version 2, then (tag, permissions, id)
// entries for the owner, the named user, the owning group, the mask and
// the others.
QByteArray aclGivingUser4242()
{
    QByteArray acl;
    const auto put32 = [&acl](quint32 value) {
        for (int i = 0; i < 4; ++i)
            acl.append(char((value >> (8 * i)) & 0xff));
    };
    const auto entry = [&](quint16 tag, quint16 permissions, quint32 id) {
        acl.append(char(tag & 0xff)).append(char(tag >> 8));
        acl.append(char(permissions & 0xff)).append(char(permissions >> 8));
        put32(id);
    };
    put32(2);
    entry(0x01, 6, quint32(-1)); // owner: rw
    entry(0x02, 6, 4242);        // user 4242: rw
    entry(0x04, 4, quint32(-1)); // owning group: r
    entry(0x10, 6, quint32(-1)); // mask: rw
    entry(0x20, 0, quint32(-1)); // others: none
    return acl;
}

struct Ownership {
    uid_t user = 0;
    gid_t group = 0;
    bool operator==(const Ownership &other) const { return user == other.user && group == other.group; }
};

Ownership ownershipOf(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return {status.st_uid, status.st_gid};
}

// Puts an entry that is no regular file at path: a named pipe, a socket or
// a device like /dev/null (made only where this process may: the reason
// it could not otherwise).
QString makeNode(const QString &path, const QString &kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("pipe"))
        return makeSpecialFile(path, SpecialFile::Pipe) ? QString() : systemText(errno);
    if (kind == QLatin1String("socket"))
        return makeSpecialFile(path, SpecialFile::Socket) ? QString() : systemText(errno);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) ? QString() : QStringLiteral("cannot make a folder");
    return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? QString() : systemText(errno);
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

    // Neither a save nor a settings save replaces what is no regular file:
    // a pipe, a socket, a device (a settings link to /dev/null keeps a
    // program from storing its settings) or a folder stays what it is,
    // whether it stands at the path or a settings link leads to it, and the
    // save says why.
    void neverReplacesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("behindLink");
        QTest::addColumn<QString>("reason");
        for (const bool link : {false, true}) {
            const char *how = link ? "behind a settings link" : "at the path";
            QTest::addRow("named pipe %s", how) << "pipe" << link << "it is a named pipe, not a regular file";
            QTest::addRow("socket %s", how) << "socket" << link << "it is a socket, not a regular file";
            QTest::addRow("device %s", how) << "device" << link << "it is a device, not a regular file";
        }
        QTest::newRow("folder behind a settings link") << "folder" << true << "it is a folder";
    }

    void neverReplacesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, behindLink);
        QFETCH(QString, reason);
        QTemporaryDir data(QDir::tempPath() + QStringLiteral("/data. #XXXXXX"));
        QTemporaryDir elsewhere;
        const QString node = elsewhere.filePath(QStringLiteral("node"));
        if (const QString why = makeNode(node, kind); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no %1 can be made in the test folder: %2").arg(kind, why)));
        const mode_t made = kindOf(node);
        const QString path = behindLink ? data.filePath(QStringLiteral("settings.json")) : node;
        if (behindLink)
            QVERIFY(QFile::link(node, path));

        QString error;
        QString notKept = QStringLiteral("stale");
        QVERIFY(!vl::writeSettingsFileAtomically(path, "new", &error, &notKept));
        QCOMPARE(error, reason);
        QVERIFY(notKept.isEmpty());
        if (!behindLink) {
            error.clear();
            QVERIFY(!vl::writeFileAtomically(path, "new", &error));
            QCOMPARE(error, reason);
            vl::SaveFileWriter writer(path);
            QVERIFY(!writer.open());
            QVERIFY(!writer.commit(&error));
            QCOMPARE(error, reason);
        }
        QCOMPARE(kindOf(node), made);
        QCOMPARE(entriesIn(elsewhere.path()), QStringList{QStringLiteral("node")});
        if (behindLink) {
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(entriesIn(data.path()), QStringList{QStringLiteral("settings.json")});
        }
    }

    // A settings file made read-only, itself or the file its link leads to,
    // is kept as it is, and the save says so.
    void readOnlySettingsFileIsKept_data()
    {
        QTest::addColumn<bool>("behindLink");
        QTest::newRow("read-only file") << false;
        QTest::newRow("link to a read-only file") << true;
    }

    void readOnlySettingsFileIsKept()
    {
        QFETCH(bool, behindLink);
        QTemporaryDir data;
        QTemporaryDir dotfiles;
        const QString real = (behindLink ? dotfiles : data).filePath(QStringLiteral("settings.json"));
        QVERIFY(vl::writeFileAtomically(real, "old"));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0444) == 0);
        const QString path = data.filePath(QStringLiteral("settings.json"));
        if (behindLink)
            QVERIFY(QFile::link(real, path));
        QString error;
        QVERIFY(!vl::writeSettingsFileAtomically(path, "new", &error));
        QCOMPARE(error, QStringLiteral("it is read-only and was left as it is"));
        QCOMPARE(readAll(real), QByteArray("old"));
        QCOMPARE(modeOf(real), mode_t(0444));
        QCOMPARE(QFileInfo(path).isSymLink(), behindLink);

        // Made writable again, the next save goes through.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0644) == 0);
        QVERIFY2(vl::writeSettingsFileAtomically(path, "new", &error), qPrintable(error));
        QCOMPARE(readAll(real), QByteArray("new"));
    }

    // A save keeps what the replaced file carried: its permissions, its
    // extended attributes (a value holding NULs, an empty one), its access
    // control list, and its owner and group where the saving user may give
    // them. An access control list the folder gives new files, which the old
    // file did not have, is not added. A file's capabilities are not carried
    // over to new bytes, and the save says so.
    void replacedFileKeepsItsAttributes_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("notKept");
        QTest::newRow("extended attributes") << "attributes" << "";
        QTest::newRow("access control list") << "acl" << "";
        QTest::newRow("no access control list the folder would give") << "inherited acl" << "";
        QTest::newRow("owner and group") << "owner" << "";
        QTest::newRow("capabilities") << "capabilities" << "its capabilities";
    }

    void replacedFileKeepsItsAttributes()
    {
        QFETCH(QString, what);
        QFETCH(QString, notKept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tune.msq"));
        QVERIFY(vl::writeFileAtomically(path, "old"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        if (!setAttribute(path, "user.origin", QByteArray("ecu\0bench", 9)))
            QSKIP(qPrintable("the test folder keeps no user extended attributes: " + systemText(errno)));
        QVERIFY(setAttribute(path, "user.empty", {}));
        if (what == QLatin1String("acl") && !setAttribute(path, "system.posix_acl_access", aclGivingUser4242()))
            QSKIP(qPrintable("the test folder keeps no access control list: " + systemText(errno)));
        if (what == QLatin1String("inherited acl")
            && !setAttribute(dir.path(), "system.posix_acl_default", aclGivingUser4242()))
            QSKIP(qPrintable("the test folder gives no access control list: " + systemText(errno)));
        if (what == QLatin1String("owner") && ::chown(QFile::encodeName(path).constData(), 4242, 4243) != 0)
            QSKIP(qPrintable("only the superuser can give a file of its own to another user: " + systemText(errno)));
        // Version 2, effective, with the right to bind low ports.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    20);
        if (what == QLatin1String("capabilities") && !setAttribute(path, "security.capability", capability))
            QSKIP(qPrintable("only the superuser can give a file capabilities: " + systemText(errno)));
        QMap<QByteArray, QByteArray> attributes = attributesOf(path);
        const Ownership owner = ownershipOf(path);
        const mode_t mode = modeOf(path);

        QString error;
        QString told = QStringLiteral("stale");
        QVERIFY2(vl::writeFileAtomically(path, "new", &error, &told), qPrintable(error));
        QCOMPARE(told, notKept);
        QCOMPARE(readAll(path), QByteArray("new"));
        attributes.remove("security.capability");
        QCOMPARE(attributesOf(path), attributes);
        QCOMPARE(modeOf(path), mode);
        QVERIFY(ownershipOf(path) == owner);
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("tune.msq")});
    }

    // Saving as another user (the superuser's test acts as one): what the
    // system does not let that user give the new file is named with the
    // system's reason, and the rest is kept.
    void attributesTheSystemRefusesAreNamed_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("notKept");
        QTest::newRow("another user's file")
            << 4242 << "its owner (%1) and its group (%1)";
        QTest::newRow("another user's file of the saver's group") << 0 << "its owner (%1)";
    }

    void attributesTheSystemRefusesAreNamed()
    {
        QFETCH(int, group);
        QFETCH(QString, notKept);
        if (::geteuid() != 0)
            QSKIP("only the superuser can make a file of another user to save");
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QString path = dir.filePath(QStringLiteral("tune.msq"));
        QVERIFY(vl::writeFileAtomically(path, "old"));
        QVERIFY(::chown(QFile::encodeName(path).constData(), 4242, gid_t(group)) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        const bool attribute = setAttribute(path, "user.origin", "bench");
        bool saved = false;
        QString error;
        QString told;
        {
            FileSystemUser saver(4243);
            QVERIFY(saver.active());
            saved = vl::writeFileAtomically(path, "new", &error, &told);
        }
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(told, notKept.arg(systemText(EPERM)));
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(modeOf(path), mode_t(0666));
        QCOMPARE(ownershipOf(path).user, uid_t(4243));
        if (attribute)
            QCOMPARE(attributesOf(path).value("user.origin"), QByteArray("bench"));
    }

    // Where the system refuses a save, the save gives the system's reason.
    void failuresGiveTheSystemsReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("asAnotherUser");
        QTest::newRow("its folder is a file") << "file.msq/out.msq" << int(ENOTDIR) << false;
        QTest::newRow("a name too long") << QString(300, u'x') << int(ENAMETOOLONG) << false;
        QTest::newRow("a folder the user may not write") << "out.msq" << int(EACCES) << true;
    }

    // A save by a user who may not write the folder: the superuser's test
    // saves as another user, who may not.
    static bool saveInFolderNotWritable(const QString &folder, const QString &path, QString *reason)
    {
        if (::geteuid() == 0) {
            FileSystemUser saver(4243);
            return saver.active() ? vl::writeFileAtomically(path, "new", reason) : true;
        }
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        const bool saved = vl::writeFileAtomically(path, "new", reason);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        return saved;
    }

    void failuresGiveTheSystemsReason()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QFETCH(bool, asAnotherUser);
        QTemporaryDir dir;
        QVERIFY(vl::writeFileAtomically(dir.filePath(QStringLiteral("file.msq")), "kept"));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString path = dir.filePath(name);
        QString reason;
        const bool saved = asAnotherUser ? saveInFolderNotWritable(dir.path(), path, &reason)
                                         : vl::writeFileAtomically(path, "new", &reason);
        QVERIFY(!saved);
        QCOMPARE(reason, systemText(error));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("file.msq")});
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
