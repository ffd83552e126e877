// Reading .vlplugin packages: crafted archives against each directory rule,
// extraction from the bytes read once, and the manifest and signature checks
// that follow.

#include "PluginTestSigner.h"
#include "SpecialFiles.h"
#include "ZipBuilder.h"

#include "plugins/PackageArchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace vl::plugins;

namespace {

// Holds the private keys that sign the test packages and the public key, as hex text, that goes
// into the trust store.
const QString kKeyDir = QStringLiteral(VL_PLUGIN_TEST_KEY_DIR);
const QString kEntry = QStringLiteral("payload/linux-x64/plugin-echo.so");

// One library, one asset without content and one licence. The empty asset makes the good package
// cover a file of zero length.
PackageFiles packageFiles()
{
    return {{kEntry, fakeElfLibrary()}, {"assets/empty.txt", {}}, {"licenses/LICENSE", "MIT"}};
}

// Both the signed archive and the check in goodPackage use these bytes, so the two must come from
// the same canonical form.
QByteArray manifestBytesOf(const PackageFiles &files)
{
    return canonicalJson(packageManifest(files, kEntry));
}

// A correctly signed package of the files, as archive entries.
testzip::Archive signedArchive(const PackageFiles &files = packageFiles())
{
    // The bytes that are signed are the very bytes stored as plugin.json. Building them twice in
    // different forms would break the signature.
    const QByteArray manifest = manifestBytesOf(files);
    testzip::Archive archive;
    // The order matters to rows further down: index 0 is plugin.json and index 1 is
    // signature.json.
    archive.entries << testzip::file("plugin.json", manifest)
                    << testzip::file("signature.json",
                                     signatureFile(kKeyDir + "/thirdparty.pem", "dev.velmora.test", manifest));
    // Payload files follow in map order. A file without content is stored (method 0), the others
    // are deflated (method 8).
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        archive.entries << testzip::file(it.key().toUtf8(), it.value(), it.value().isEmpty() ? 0 : 8);
    return archive;
}

// The reference points into the archive's entry list, so it must not be kept across an insertion
// or removal. A name that matches nothing aborts the run, so a misspelt row cannot pass unnoticed.
testzip::Entry &entryNamed(testzip::Archive &archive, const QByteArray &name)
{
    for (testzip::Entry &e : archive.entries) {
        if (e.name == name)
            return e;
    }
    qFatal("no entry %s", name.constData());
}

using Craft = std::function<QByteArray(testzip::Archive &)>;

// The archive after a change to its entries.
Craft change(std::function<void(testzip::Archive &)> edit)
{
    // The edit runs before build(), so the archive is written from the changed entries. Rows that
    // must damage finished bytes use a Craft of their own instead.
    return [edit](testzip::Archive &archive) {
        edit(archive);
        return archive.build();
    };
}

Craft changeEntry(const QByteArray &name, std::function<void(testzip::Entry &)> edit)
{
    return change([name, edit](testzip::Archive &archive) { edit(entryNamed(archive, name)); });
}

// A 32-bit field of the end record (an archive without comment).
quint32 endField(const QByteArray &bytes, int offset)
{
    // Without a comment the end record is the last 22 bytes of the file. Offset 12 holds the
    // directory's size and offset 16 its position. The bytes are little-endian: 10 02 00 00 gives
    // 0x210, or 528. Reading them as unsigned keeps values from 0x80 up from turning negative.
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + bytes.size() - 22 + offset);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

// The entry goes in after the package was signed, so the manifest does not list it.
Craft addEntry(testzip::Entry entry)
{
    return change([entry](testzip::Archive &archive) { archive.entries << entry; });
}

testzip::Entry directoryEntry(const QByteArray &name)
{
    testzip::Entry e = testzip::file(name, {}, 0);
    // Octal 040000 is the Unix directory type and 0755 the permissions. The type has to agree with
    // a name that ends in a slash.
    e.unixMode = 040755;
    return e;
}

} // namespace

Q_DECLARE_METATYPE(Craft)

class TestPackageArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void goodPackage();
    void craftedArchives_data();
    void craftedArchives();
    void fileBounds();
    void bombStopsAtDeclaredSize();

private:
    // Returns the error text, which is empty when the package was accepted.
    QString verify(const QByteArray &bytes, PackageInfo *info = nullptr);

    QTemporaryDir m_dir;
    QString m_trust;
};

void TestPackageArchive::initTestCase()
{
    QFile hex(kKeyDir + "/thirdparty.hex");
    QVERIFY(hex.open(QIODevice::ReadOnly));
    // The key id matches the one signedArchive signs with. Without this entry no test package
    // would be trusted.
    const QJsonObject store{{"schema", 1},
                            {"keys", QJsonArray{QJsonObject{{"publisher", "dev.velmora"},
                                                            {"keyId", "dev.velmora.test"},
                                                            {"publicKey", QString::fromLatin1(hex.readAll())},
                                                            {"revoked", false}}}}};
    m_trust = m_dir.filePath("plugin-trust.json");
    QFile file(m_trust);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(store).toJson());
}

QString TestPackageArchive::verify(const QByteArray &bytes, PackageInfo *info)
{
    const QString path = m_dir.filePath("package.vlplugin");
    // All calls share one path, and Truncate keeps the tail of a longer earlier archive out of a
    // shorter one.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QStringLiteral("(test could not write the package)");
    // Closing flushes the buffered bytes, which must be on disk before verifyPackageFile opens the
    // path by itself.
    file.close();
    PackageInfo local;
    QString error = QStringLiteral("stale text");
    const bool ok = verifyPackageFile(path, m_trust, info ? info : &local, &error);
    // Success must come with an empty text and refusal with a filled one. A mismatch is returned
    // as a text that no row expects, so the calling test fails.
    if (ok != error.isEmpty())
        return QStringLiteral("(result and error disagree: %1)").arg(error);
    return error;
}

void TestPackageArchive::goodPackage()
{
    PackageInfo info;
    QCOMPARE(verify(signedArchive().build(), &info), QString());
    QCOMPARE(info.id, QStringLiteral("dev.velmora.echo"));
    QCOMPARE(info.entry, kEntry);
    QVERIFY(info.files);
    // The map from an archive includes the two metadata files next to the payload, in sorted
    // order.
    QCOMPARE(info.files->keys(), (QStringList{"assets/empty.txt", "licenses/LICENSE", kEntry, "plugin.json",
                                              "signature.json"}));
    QCOMPARE(info.files->value("plugin.json"), manifestBytesOf(packageFiles()));
    QCOMPARE(info.files->value(kEntry), fakeElfLibrary());
    QVERIFY(info.files->value("assets/empty.txt").isEmpty());
}

void TestPackageArchive::craftedArchives_data()
{
    QTest::addColumn<Craft>("craft");
    QTest::addColumn<QString>("error");
    const QString ok;

    // Accepted shapes.
    QTest::newRow("65535-byte comment") << change([](auto &a) { a.comment = QByteArray(65535, 'c'); }) << ok;
    // A search from the end of the file meets this false signature first. The 34 bytes are enough
    // for a full 22-byte record, but its comment length would read as "cc", 0x6363 or 25443, far
    // more than the 12 bytes left. The search has to go on to the real record.
    QTest::newRow("end signature inside the comment")
        << change([](auto &a) { a.comment = QByteArray("PK\x05\x06", 4) + QByteArray(30, 'c'); }) << ok;
    // A mode of 0 carries no file type, as when the archive was not made on Unix, and the entry
    // counts as a plain file.
    QTest::newRow("entry without unix file type") << changeEntry("licenses/LICENSE", [](auto &e) { e.unixMode = 0; })
                                                  << ok;
    // Each prepend goes to the front, so payload/linux-x64/ comes before payload/: a folder may be
    // listed ahead of its parent. Neither needs a line in the manifest.
    QTest::newRow("directory entries") << change([](auto &a) {
        a.entries.prepend(directoryEntry("payload/"));
        a.entries.prepend(directoryEntry("payload/linux-x64/"));
    }) << ok;
    // Moves plugin.json behind the payload and leaves signature.json first, so metadata must be
    // found by name and not by position.
    QTest::newRow("metadata at the end") << change([](auto &a) { a.entries.move(0, a.entries.size() - 1); }) << ok;

    // The end record.
    QTest::newRow("only an empty end record") << Craft([](auto &) {
        // Ignores the signed archive it is given and builds one without entries.
        testzip::Archive empty;
        return empty.build();
    }) << "Invalid ZIP directory";
    // With one more byte, the comment length in the end record no longer reaches exactly to the
    // end of the file.
    QTest::newRow("byte after the comment") << Craft([](auto &a) { return a.build() + 'x'; })
                                            << "Invalid ZIP directory";
    QTest::newRow("second disk") << change([](auto &a) { a.diskNumber = 1; }) << "Invalid ZIP directory";
    // Only the count in the end record changes; the archive still has its five entries.
    QTest::newRow("4099 records") << change([](auto &a) { a.totalRecords = 4099; }) << "Invalid ZIP directory";
    QTest::newRow("directory offset off by one") << Craft([](auto &a) {
        QByteArray bytes = a.build();
        // The directory offset is changed in the finished bytes, where the end record starts 22
        // bytes before the end.
        const qsizetype end = bytes.size() - 22;
        testzip::set32(bytes, end + 16, endField(bytes, 16) + 1);
        return bytes;
    }) << "ZIP64 or inconsistent ZIP directory";
    // 0xFFFFFFFF in this field is the ZIP marker for a value kept in a ZIP64 record.
    QTest::newRow("ZIP64 directory size") << change([](auto &a) { a.directorySize = 0xFFFFFFFF; })
                                          << "ZIP64 or inconsistent ZIP directory";
    QTest::newRow("bytes between directory and end record") << Craft([](auto &a) {
        // A first build tells the true directory size. The second adds four zero bytes after the
        // directory and counts them in, so offset plus size still meets the end record. What
        // remains to notice is that the records end four bytes early.
        const quint32 size = endField(a.build(), 12);
        a.betweenDirectoryAndEnd = QByteArray(4, '\0');
        a.directorySize = size + 4;
        return a.build();
    }) << "ZIP directory has extra data";

    // Directory records.
    QTest::newRow("data descriptor") << changeEntry("licenses/LICENSE", [](auto &e) { e.flags = 0x0808; })
                                     << "Unsupported or unsafe ZIP entry";
    // Bit 0 (0x0001) marks the entry as encrypted, next to the UTF-8 bit.
    QTest::newRow("encrypted") << changeEntry("licenses/LICENSE", [](auto &e) { e.flags = 0x0801; })
                               << "Unsupported or unsafe ZIP entry";
    QTest::newRow("method 12") << changeEntry("licenses/LICENSE", [](auto &e) { e.methodField = 12; })
                               << "Unsupported or unsafe ZIP entry";
    QTest::newRow("symbolic link") << changeEntry("licenses/LICENSE", [](auto &e) { e.unixMode = 0120777; })
                                   << "Unsupported or unsafe ZIP entry";
    QTest::newRow("fifo") << changeEntry("licenses/LICENSE", [](auto &e) { e.unixMode = 010644; })
                          << "Unsupported or unsafe ZIP entry";
    // The mode says directory while the name has no trailing slash, and such a contradiction is
    // refused.
    QTest::newRow("file marked as directory") << changeEntry("licenses/LICENSE", [](auto &e) { e.unixMode = 040755; })
                                              << "Unsupported or unsafe ZIP entry";
    QTest::newRow("directory entry with data") << addEntry([] {
        testzip::Entry e = directoryEntry("payload/");
        e.data = "x";
        return e;
    }()) << "Unsupported or unsafe ZIP entry";
    // 67108865 is 64 MiB plus one byte. The compressed size of 1000000 keeps the expansion near 67
    // times, below the ratio limit, so the size alone causes the refusal.
    QTest::newRow("entry over 64 MiB") << changeEntry("licenses/LICENSE", [](auto &e) {
        e.declaredSize = 67108865;
        e.compressedSize = 1000000;
    }) << "Unsupported or unsafe ZIP entry";
    // One stored byte declared as 101 bytes is an expansion of 101, the first whole ratio that is
    // refused.
    QTest::newRow("101 times expansion") << changeEntry("licenses/LICENSE", [](auto &e) {
        e.method = 0;
        e.data = "M";
        e.declaredSize = 101;
    }) << "Unsupported or unsafe ZIP entry";
    // Exactly 100 is still admitted. The refusal comes later, when the payload yields one byte in
    // place of the declared 100.
    QTest::newRow("100 times expansion passes the directory") << changeEntry("licenses/LICENSE", [](auto &e) {
        e.method = 0;
        e.data = "M";
        e.declaredSize = 100;
    }) << "Damaged ZIP payload";
    // The entry still declares content, and content cannot come from zero compressed bytes.
    QTest::newRow("no compressed bytes") << changeEntry("licenses/LICENSE", [](auto &e) { e.compressedSize = 0; })
                                         << "Unsupported or unsafe ZIP entry";

    // Paths.
    const QString path = QStringLiteral("Unsafe, duplicate or case-colliding ZIP path");
    QTest::newRow("case collision") << addEntry(testzip::file("LICENSES/license", "MIT")) << path;
    // Once the slash is dropped both entries are called assets, and one path cannot be a folder
    // and a file.
    QTest::newRow("directory and file of one path")
        << change([](auto &a) { a.entries << directoryEntry("assets/") << testzip::file("assets", "x"); }) << path;
    // This path would resolve to evil, inside the package, and is refused all the same: a parent
    // step is not resolved first.
    QTest::newRow("parent step") << addEntry(testzip::file("assets/../evil", "x")) << path;
    QTest::newRow("absolute") << addEntry(testzip::file("/etc/evil", "x")) << path;
    QTest::newRow("invalid UTF-8") << addEntry(testzip::file("assets/\xff.txt", "x")) << path;
    // Byte 0xC3 opens a two-byte sequence, and the dot after it cannot continue one. The UTF-8
    // flag is cleared, so the name must be checked whatever the flag says.
    QTest::newRow("invalid UTF-8 without flag") << addEntry([] {
        testzip::Entry e = testzip::file("assets/\xc3.txt", "x");
        e.flags = 0;
        return e;
    }()) << path;

    // Extra fields and local headers.
    QTest::newRow("ZIP64 extra block") << changeEntry("licenses/LICENSE", [](auto &e) {
        e.extraField = QByteArray("\x01\x00\x00\x00", 4);
    }) << "ZIP64 or malformed extra field";
    // The block header announces nine bytes of data (09 00, little-endian), but a single byte
    // follows.
    QTest::newRow("extra block past the field") << changeEntry("licenses/LICENSE", [](auto &e) {
        e.extraField = QByteArray("\x55\x54\x09\x00\x01", 5);
    }) << "ZIP64 or malformed extra field";
    // The local header alone gets this name. The directory keeps licenses/LICENSE, and the two
    // must match byte for byte.
    QTest::newRow("local name differs in case")
        << changeEntry("licenses/LICENSE", [](auto &e) { e.localName = "licenses/license"; })
        << "ZIP local entry disagrees with directory";
    // The directory points nearly 2 GiB into the file, past all local entries, so no header can be
    // read there.
    QTest::newRow("local header inside the directory")
        << changeEntry("licenses/LICENSE", [](auto &e) { e.localHeaderOffset = 0x7FFFFFF0; })
        << "ZIP local entry disagrees with directory";

    // Payload and metadata.
    QTest::newRow("inflates short of its size")
        << changeEntry(kEntry.toUtf8(), [](auto &e) { e.declaredSize = quint32(e.data.size() + 1); })
        << "Damaged ZIP payload";
    // Index 1 is signature.json, by the order in signedArchive.
    QTest::newRow("no signature") << change([](auto &a) { a.entries.removeAt(1); })
                                  << "Missing or oversized package metadata";
    // Stored and not deflated, so the entry has zero bytes on both sides and passes the directory
    // rules. The metadata check is then the one that refuses it.
    QTest::newRow("empty manifest") << changeEntry("plugin.json", [](auto &e) {
        e.data.clear();
        e.method = 0;
    }) << "Missing or oversized package metadata";
    QTest::newRow("manifest not an object") << changeEntry("plugin.json", [](auto &e) { e.data = "[1]"; })
                                            << "Package manifest is not a JSON object";
    QTest::newRow("unlisted file") << addEntry(testzip::file("assets/extra.txt", "x")) << "Unlisted package payload";
    // The manifest and its signature stay intact and the length is the same, so the file's hash
    // has to catch this.
    QTest::newRow("changed library byte") << changeEntry(kEntry.toUtf8(), [](auto &e) { e.data[30] = 'x'; })
                                          << "Package payload hash or length mismatch";
    // The text stays valid JSON of the same length, but its digest no longer matches the one in
    // signature.json. The row depends on the helper's manifest containing these words.
    QTest::newRow("changed manifest byte") << changeEntry("plugin.json", [](auto &e) {
        e.data.replace("Answers events", "Answers eventz");
    }) << "Signature metadata mismatch";
}

void TestPackageArchive::craftedArchives()
{
    QFETCH(Craft, craft);
    QFETCH(QString, error);
    // A fresh archive per row, since the craft changes it in place.
    testzip::Archive archive = signedArchive();
    QCOMPARE(verify(craft(archive)), error);
}

void TestPackageArchive::fileBounds()
{
    PackageInfo info;
    QString error;
    QVERIFY(!verifyPackageFile(m_dir.filePath("missing.vlplugin"), m_trust, &info, &error));
    QCOMPARE(error, QStringLiteral("Cannot open bounded plugin package"));
    // 21 bytes is one short of the smallest possible end record.
    QCOMPARE(verify(QByteArray(21, 'x')), QStringLiteral("Package archive size is invalid"));

    const QString big = m_dir.filePath("big.vlplugin");
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte above the limit, which has to be refused when the file is opened.
    QVERIFY(file.resize(kMaxPackageBytes + 1)); // sparse
    file.close();
    QVERIFY(!verifyPackageFile(big, m_trust, &info, &error));
    QCOMPARE(error, QStringLiteral("Cannot open bounded plugin package"));

    // A named pipe or a device as the package is refused at once.
    for (const SpecialFile kind : {SpecialFile::Pipe, SpecialFile::LinkToZero}) {
        const QString special = m_dir.filePath(kind == SpecialFile::Pipe ? "pipe.vlplugin" : "zero.vlplugin");
        QVERIFY(makeSpecialFile(special, kind));
        // A plain blocking open of a pipe would wait for a writer and hang the test here.
        QVERIFY(!verifyPackageFile(special, m_trust, &info, &error));
        QCOMPARE(error, QStringLiteral("Plugin package is not a regular file"));
    }
}

// An entry that inflates far past its declared size is cut off at that size,
// so the reader never holds more than the directory admits.
void TestPackageArchive::bombStopsAtDeclaredSize()
{
#if defined(__SANITIZE_ADDRESS__)
    // QSKIP returns from the test, so the fork below is not reached. The sanitizer reserves far
    // more address space than the limit would allow.
    QSKIP("address space limits do not apply under the address sanitizer");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("address space limits do not apply under the address sanitizer");
#endif
#endif
    testzip::Archive archive = signedArchive();
    testzip::Entry &entry = entryNamed(archive, kEntry.toUtf8());
    // Deflate shrinks data by at most about 1032 times, so 256 MiB of zeros leaves at least 260
    // KB.
    const QByteArray bomb = testzip::deflateRaw(QByteArray(256 * 1024 * 1024, '\0'), 9);
    // Written as they stand, declared as deflated to 8 MiB.
    entry.method = 0;
    entry.methodField = 8;
    entry.data = bomb;
    // Against 260 KB or more, 8 MiB is an expansion of about 32 times at most. The entry therefore
    // passes the limit of 100 and reaches the inflating step.
    entry.declaredSize = 8 * 1024 * 1024;
    const QByteArray bytes = archive.build();
    const QString path = m_dir.filePath("bomb.vlplugin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // The memory limit is set in a child process, so it does not affect the test runner or later
    // tests.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A reader that never finishes is killed by SIGALRM after 60 seconds, which the parent
        // reports as a signal.
        alarm(60);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        QFile status("/proc/self/statm");
        status.open(QIODevice::ReadOnly);
        // The first number in statm is the process's whole address space, counted in pages.
        const qint64 pages = status.readAll().split(' ').value(0).toLongLong();
        // The limit is what the child already uses plus 96 MiB. That leaves room for the package
        // and 8 MiB of output, but not for the full 256 MiB.
        limit.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + 96LL * 1024 * 1024);
        setrlimit(RLIMIT_AS, &limit);
        try {
            PackageInfo info;
            QString error;
            const bool ok = verifyPackageFile(path, m_trust, &info, &error);
            // _exit ends the child at once. Returning would carry on with the test run a second
            // time in the copied process. Status 0 needs the exact refusal text, not just any
            // failure.
            _exit(!ok && error == QLatin1String("Damaged ZIP payload") ? 0 : 1);
        } catch (...) {
            // A failed allocation under the limit arrives here as an exception and gives status 2,
            // apart from a wrong result's 1.
            _exit(2);
        }
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Separates a child killed by a signal from one that exited, because the exit status means
    // something only in the second case.
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestPackageArchive)
#include "tst_packagearchive.moc"
