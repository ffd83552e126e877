// What a fingerprint tells of a file changed since it was taken: the content
// decides, whatever its size, time or inode; what could not be read then or
// now is changed; and a fingerprint of a read is of exactly the bytes read.

#include "base/DiskFingerprint.h"

#include "base/FileIo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vl::DiskChange;
using vl::DiskFingerprint;

// Fingerprints small files in a temporary folder, changes them in known ways and checks what
// vl::changeSince says of each. Two data-driven tests take one print per way of making it (looked
// at, read, written, with the bytes held or digested) before the file is touched, then ask every
// print for the same answer. A third test looks inside the prints, at their bytes, digests and
// flags. The order is fixed: write, take prints, change, compare. DiskChange is made a metatype so
// that it can be a column of test data.
Q_DECLARE_METATYPE(vl::DiskChange)

namespace {

// Small, so that a row can pass it with one byte more: 65 bytes are refused where 64 are read.
constexpr qint64 kLimit = 64;
// Three full pieces of 65536 bytes and a fourth of 3392, so the rows below can hit both sides of a
// piece boundary and the short tail.
constexpr qsizetype kLargeSize = 200000;
// Well above kLargeSize, so the limit plays no part in the large-file test.
constexpr qint64 kLargeLimit = 1 << 20;

// Truncating keeps the inode, unlike writeByRename. The file is closed, and its buffer flushed,
// when it goes out of scope, so the bytes are out before the caller's next step.
bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A new file renamed over the old one, as another program's save does.
bool writeByRename(const QString &path, const QByteArray &bytes)
{
    // Beside the target, because rename() works only within one file system. The name at path then
    // leads to a new inode; where no file was, one appears.
    const QString other = path + QStringLiteral(".other");
    return writeInPlace(other, bytes) && ::rename(QFile::encodeName(other).constData(),
                                                  QFile::encodeName(path).constData()) == 0;
}

// An earlier modification time, the content left.
bool backdate(const QString &path)
{
    // Access time first, then modification time: both 1000000 seconds after the epoch, in January
    // 1970, so earlier than any time a print here could have seen.
    const timespec times[2] = {{1000000, 0}, {1000000, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A fingerprint that held the bytes written, then gave them up for their
// digest.
DiskFingerprint heldDigested(const QString &path, const QByteArray &bytes)
{
    DiskFingerprint print = DiskFingerprint::ofWrittenHeld(path, bytes);
    print.digestHeld();
    return print;
}

// The two-step way: with BytesRead::ByCaller the print comes back with neither bytes nor digest,
// and holdRead must hand it the bytes before digestHeld has anything to digest.
DiskFingerprint readHeld(const QString &path, qint64 limit, bool digested)
{
    vl::FileReadResult read;
    DiskFingerprint print = DiskFingerprint::ofRead(path, limit, read, vl::BytesRead::ByCaller);
    print.holdRead(read.bytes);
    if (digested)
        print.digestHeld();
    return print;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot named the same with
// _data added. Each row builds its own temporary folder, so no row sees another's file.
class DiskFingerprintTest : public QObject
{
    Q_OBJECT

private slots:
    void aChangeIsTheContents_data()
    {
        QTest::addColumn<QByteArray>("before"); // null: no file then
        QTest::addColumn<QString>("step");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<DiskChange>("change");
        const QByteArray text("{\"a\": 1}\n");
        QTest::newRow("left as it is") << text << "none" << QByteArray() << DiskChange::None;
        QTest::newRow("the same bytes written in place") << text << "in place" << text << DiskChange::None;
        QTest::newRow("the same bytes in a new file") << text << "rename" << text << DiskChange::None;
        QTest::newRow("only its time changed") << text << "backdate" << QByteArray() << DiskChange::None;
        QTest::newRow("other bytes of the same size") << text << "in place" << QByteArray("{\"a\": 2}\n")
                                                      << DiskChange::Changed;
        // The step names both actions and the test looks for each by substring; the time is set
        // back after the write, which would otherwise leave a fresh one.
        QTest::newRow("other bytes, time set back") << text << "in place, backdate" << QByteArray("{\"a\": 2}\n")
                                                    << DiskChange::Changed;
        QTest::newRow("a byte more") << text << "rename" << text + ' ' << DiskChange::Changed;
        QTest::newRow("emptied") << text << "in place" << QByteArray("") << DiskChange::Changed;
        QTest::newRow("grown past the limit") << text << "in place" << QByteArray(kLimit + 1, ' ')
                                              << DiskChange::Changed;
        // The limit is inclusive: 64 bytes are still read and compared.
        QTest::newRow("exactly at the limit") << QByteArray(kLimit, 'x') << "none" << QByteArray()
                                              << DiskChange::None;
        // Nothing touches the file, yet the answer is Changed: content that could not be read
        // cannot be shown to be the same.
        QTest::newRow("past the limit then and now") << QByteArray(kLimit + 1, 'x') << "none" << QByteArray()
                                                     << DiskChange::Changed;
        QTest::newRow("removed") << text << "remove" << QByteArray() << DiskChange::Removed;
        QTest::newRow("made since") << QByteArray() << "rename" << text << DiskChange::Appeared;
        QTest::newRow("absent then and now") << QByteArray() << "none" << QByteArray() << DiskChange::None;
        QTest::newRow("a folder in its place") << text << "folder" << QByteArray() << DiskChange::Changed;
    }

    // Each fingerprint a caller takes, of a file it found, read or wrote,
    // compares alike.
    void aChangeIsTheContents()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, step);
        QFETCH(QByteArray, after);
        QFETCH(DiskChange, change);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.vltune"));
        // Null means no file, which an empty array would not: that would make an empty file.
        if (!before.isNull())
            QVERIFY(writeInPlace(path, before));
        vl::FileReadResult read;
        // All prints are taken here, before the step. Where there was no file, ofAbsent is what a
        // writer would hold. Where the content is past the limit, the three ofWritten entries are
        // ofAbsent too, and the loop below leaves them out.
        const std::pair<const char *, DiskFingerprint> prints[] = {
            {"of", DiskFingerprint::of(path, kLimit)},
            {"ofRead", DiskFingerprint::ofRead(path, kLimit, read)},
            {"ofRead, held", readHeld(path, kLimit, false)},
            {"ofRead, held, then digested", readHeld(path, kLimit, true)},
            {"ofWritten", before.isNull() || before.size() > kLimit ? DiskFingerprint::ofAbsent(path)
                                                                     : DiskFingerprint::ofWritten(path, before)},
            {"ofWrittenHeld", before.isNull() || before.size() > kLimit
                                  ? DiskFingerprint::ofAbsent(path)
                                  : DiskFingerprint::ofWrittenHeld(path, before)},
            {"ofWrittenHeld, then digested", before.isNull() || before.size() > kLimit
                                                 ? DiskFingerprint::ofAbsent(path)
                                                 : heldDigested(path, before)},
        };
        if (step.contains(QStringLiteral("in place")))
            QVERIFY(writeInPlace(path, after));
        if (step == QStringLiteral("rename"))
            QVERIFY(writeByRename(path, after));
        if (step.contains(QStringLiteral("backdate")))
            QVERIFY(backdate(path));
        if (step == QStringLiteral("remove"))
            QVERIFY(QFile::remove(path));
        // The file has to go first, since mkdir fails on a name already in use.
        if (step == QStringLiteral("folder"))
            QVERIFY(QFile::remove(path) && QDir(dir.path()).mkdir(QStringLiteral("t.vltune")));
        for (const auto &[how, print] : prints) {
            // For the 65-byte row these entries say that no file was there, which is not the case
            // under test. The ofRead entries do not match the prefix and are still checked.
            if (before.size() > kLimit && std::string_view(how).starts_with("ofWritten"))
                continue;
            // The label names the way that failed, as one row checks up to seven prints.
            QVERIFY2(vl::changeSince(print, kLimit) == change, how);
        }
    }

    void oneByteOfALargeFile_data()
    {
        QTest::addColumn<qsizetype>("at"); // -1: the file left as it was
        QTest::addColumn<bool>("changedBack");
        QTest::addColumn<DiskChange>("change");
        QTest::newRow("its first byte") << qsizetype(0) << false << DiskChange::Changed;
        QTest::newRow("the last byte of a piece read") << qsizetype(65535) << false << DiskChange::Changed;
        QTest::newRow("the first byte of the next") << qsizetype(65536) << false << DiskChange::Changed;
        QTest::newRow("in its last stripe") << qsizetype(kLargeSize - 20) << false << DiskChange::Changed;
        QTest::newRow("its last byte") << qsizetype(kLargeSize - 1) << false << DiskChange::Changed;
        // The original bytes are written back last, so the file has a new time but its old
        // content: no change.
        QTest::newRow("changed, then changed back") << qsizetype(4321) << true << DiskChange::None;
    }

    // A change of one byte that keeps the size, anywhere in a file read in
    // several pieces, is a change, whichever way the fingerprint was taken.
    void oneByteOfALargeFile()
    {
        QFETCH(qsizetype, at);
        QFETCH(bool, changedBack);
        QFETCH(DiskChange, change);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.vltune"));
        QByteArray bytes(kLargeSize, Qt::Uninitialized);
        // A period of 23 does not divide 65536, so the pieces differ: the first starts with 'a',
        // the second with 'j' (65536 % 23 is 9). A piece skipped or read twice would not go
        // unnoticed as it might in a uniform file.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char('a' + i % 23);
        QVERIFY(writeInPlace(path, bytes));
        vl::FileReadResult read;
        const std::pair<const char *, DiskFingerprint> prints[] = {
            {"of", DiskFingerprint::of(path, kLargeLimit)},
            {"ofRead", DiskFingerprint::ofRead(path, kLargeLimit, read)},
            {"ofRead, held", readHeld(path, kLargeLimit, false)},
            {"ofRead, held, then digested", readHeld(path, kLargeLimit, true)},
            {"ofWritten", DiskFingerprint::ofWritten(path, bytes)},
            {"ofWrittenHeld", DiskFingerprint::ofWrittenHeld(path, bytes)},
            {"ofWrittenHeld, then digested", heldDigested(path, bytes)},
        };
        QByteArray changed = bytes;
        // Flipping this bit turns a lowercase letter into its capital, 'a' (0x61) into 'A' (0x41),
        // so the byte always differs and the size stays. Writing to the copy detaches it; bytes
        // keeps the original for changing back.
        changed[at] = char(changed[at] ^ 0x20);
        QVERIFY(writeInPlace(path, changed));
        QVERIFY(backdate(path));
        if (changedBack)
            QVERIFY(writeInPlace(path, bytes));
        for (const auto &[how, print] : prints)
            QVERIFY2(vl::changeSince(print, kLargeLimit) == change, how);
    }

    // The bytes a read gives are those its fingerprint is of, and a read
    // refused gives no bytes, a fingerprint that is not readable and the
    // reason the reader gives.
    void aReadIsFingerprintedAsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.vltune"));
        QVERIFY(writeInPlace(path, "abc"));
        vl::FileReadResult read;
        const DiskFingerprint print = DiskFingerprint::ofRead(path, kLimit, read);
        QVERIFY(read.ok);
        QCOMPARE(read.bytes, QByteArray("abc"));
        QVERIFY(print.exists && print.readable);
        QCOMPARE(print.size, 3);
        // A digest must not depend on how the print was made, or a file just saved would look
        // changed when next read.
        QCOMPARE(print.contentHash, DiskFingerprint::ofWritten(path, "abc").contentHash);
        QCOMPARE(print.contentHash, DiskFingerprint::of(path, kLimit).contentHash);
        const DiskFingerprint held = DiskFingerprint::ofWrittenHeld(path, "abc");
        // A print has its content either as bytes or as a digest; digestHeld moves it from the
        // first form to the second.
        QVERIFY(held.contentHash.isEmpty() && held.content == "abc");
        const DiskFingerprint digested = heldDigested(path, "abc");
        QVERIFY(digested.content.isNull());
        QCOMPARE(digested.contentHash, print.contentHash);
        // A read that keeps its bytes shares them with the caller's copy.
        DiskFingerprint readKept = DiskFingerprint::ofRead(path, kLimit, read, vl::BytesRead::ByCaller);
        QVERIFY(readKept.contentHash.isEmpty() && readKept.content.isNull());
        readKept.holdRead(read.bytes);
        // Sharing means the same buffer, so holding a read costs no second copy of the file.
        QVERIFY(readKept.content.isSharedWith(read.bytes));
        readKept.digestHeld();
        QVERIFY(readKept.content.isNull());
        QCOMPARE(readKept.contentHash, print.contentHash);

        // The result object is used again on purpose: it still has ok set and "abc" from the last
        // read, so the checks below also prove that a refused read clears both.
        QVERIFY(writeInPlace(path, QByteArray(kLimit + 1, 'x')));
        const DiskFingerprint large = DiskFingerprint::ofRead(path, kLimit, read);
        QVERIFY(!read.ok);
        QVERIFY(read.bytes.isEmpty());
        // Compared with the reader's own answer, not a fixed text, so the wording can change
        // without touching this test.
        QCOMPARE(read.reason, vl::readFileLimited(path, kLimit).reason);
        QVERIFY(large.exists && !large.readable);

        const QString missing = dir.filePath(QStringLiteral("none.vltune"));
        const DiskFingerprint none = DiskFingerprint::ofRead(missing, kLimit, read);
        QVERIFY(!read.ok);
        QCOMPARE(read.reason, vl::readFileLimited(missing, kLimit).reason);
        // Absence is a finding too: the print counts as taken, which lets a later comparison
        // report that the file appeared.
        QVERIFY(none.taken() && !none.exists);
    }
};

QTEST_GUILESS_MAIN(DiskFingerprintTest)
#include "tst_diskfingerprint.moc"
