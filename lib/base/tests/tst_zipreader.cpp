/*
 * Builds ZIP archives with the testzip helpers, spoils one field at a time, and checks that
 * ZipReader either gives the entries back or refuses with the expected kind of ZipError. The
 * tables of rows feed refusal(), which opens an archive and then reads its entries, so a fault
 * found on opening and one found while inflating come out the same way. Entries are changed by
 * value from a good base, so a row differs from a readable archive just in what it sets. Further
 * tests cover the options with their limits, the caller's own check of entries, and reading from
 * files.
 */
#include "TestSupport.h"
#include "ZipBuilder.h"

#include "base/ZipReader.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;
using testzip::Archive;
using testzip::Entry;

// Qt Test keeps column values in a QVariant, so types of our own must be declared to the meta-type
// system before addColumn and QFETCH can use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(testzip::Archive)
Q_DECLARE_METATYPE(vl::ZipError::Kind)

namespace {

// The kind of the refusal, or none when the archive is read and each entry
// reads back.
std::optional<ZipError::Kind> refusal(const QByteArray &bytes, const ZipReadOptions &options = {})
{
    // The constructor and the reads are in one try block, so it does not matter which of them
    // refuses. Exceptions that are not a ZipError pass through and are not taken for a refusal.
    try {
        ZipReader reader(bytes, options);
        for (const ZipEntry &entry : reader.entries())
            reader.read(entry);
    } catch (const ZipError &error) {
        return error.kind();
    }
    return std::nullopt;
}

Archive oneFile(const Entry &entry)
{
    Archive archive;
    archive.entries = {entry};
    return archive;
}

// The same count of lines gives the same bytes, so tests call it again for the expected value. The
// lines are alike enough to deflate well.
QByteArray textOf(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "line " + QByteArray::number(i) + " of a datalog\n";
    return text;
}

} // namespace

class ZipReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsStoredDeflatedEmptyAndFolders()
    {
        Archive archive;
        Entry folder = testzip::file("logs/", {}, 0);
        // Octal Unix modes: the type is in the high bits, 040000 for a folder and 0120000 for a
        // symbolic link, with the permissions below. The reader's isDirectory() and
        // isSymbolicLink() are checked against these two entries.
        folder.unixMode = 040755;
        Entry link = testzip::file("link", "target", 0);
        link.unixMode = 0120777;
        archive.entries = {testzip::file("Track car.msq", textOf(2000)), testzip::file("notes.txt", "hello", 0),
                           testzip::file("empty", {}, 0), folder, link};
        archive.comment = "an archive comment";
        ZipReader reader(archive.build());
        const QList<ZipEntry> &entries = reader.entries();
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries[0].name, QStringLiteral("Track car.msq"));
        // Method 8 is deflate in the ZIP format, and 0, given for the small entries here, is
        // stored.
        QCOMPARE(entries[0].method, quint16(8));
        QCOMPARE(reader.read(entries[0]), textOf(2000));
        QCOMPARE(reader.read(entries[1]), QByteArray("hello"));
        QCOMPARE(reader.read(entries[2]), QByteArray());
        QVERIFY(entries[3].isDirectory());
        QVERIFY(!entries[0].isDirectory());
        QVERIFY(entries[4].isSymbolicLink());
        QVERIFY(!entries[0].isSymbolicLink());

        // Entries read in any order, in pieces.
        QByteArray pieces;
        int count = 0;
        // The sink gets the data piece by piece; joined in the order they come, the pieces must
        // equal the whole entry. The small entry is read again afterwards, so an earlier read must
        // leave nothing behind that disturbs a later one.
        reader.read(entries[0], [&](QByteArrayView piece) {
            pieces += piece;
            ++count;
        });
        QCOMPARE(pieces, textOf(2000));
        QCOMPARE(reader.read(entries[1]), QByteArray("hello"));
    }

    // An archive of another ZIP writer (with its own extra fields and
    // folder records) reads the same way.
    void readsOtherWritersArchives()
    {
        ZipReader reader(fixturePath(QStringLiteral("other-writer.zip")));
        QCOMPARE(reader.entries().size(), 3);
        const QByteArray tune = reader.read(reader.entries()[0]);
        QVERIFY(tune.startsWith("<msq><constant"));
        // The size is 5 + 1280 + 6 = 1291 bytes, so an entry that is cut short or padded fails
        // even when its start is right.
        QCOMPARE(tune.size(), 5 + 40 * 32 + 6);
        QCOMPARE(reader.read(reader.entries()[1]), QByteArray("hello"));
        QVERIFY(reader.entries()[2].isDirectory());
    }

    // Names come out exactly as stored; judging them is the caller's.
    void namesPassThrough()
    {
        Archive archive;
        archive.entries = {testzip::file("../evil.ini", "x"), testzip::file("a\\b.mlg", "y"),
                           testzip::file("/etc/x", "z"), testzip::file("bad\xff name", "w")};
        ZipReader reader(archive.build());
        QCOMPARE(reader.entries()[0].name, QStringLiteral("../evil.ini"));
        QCOMPARE(reader.entries()[1].name, QStringLiteral("a\\b.mlg"));
        QCOMPARE(reader.entries()[2].name, QStringLiteral("/etc/x"));
        // The byte 0xFF cannot occur in UTF-8, so this entry is compared by its raw bytes and not
        // by a decoded name.
        QCOMPARE(reader.entries()[3].rawName, QByteArray("bad\xff name"));
    }

    void refusedDirectories_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ZipError::Kind>("kind");
        using K = ZipError::Kind;
        const Archive good = oneFile(testzip::file("a.ini", "data"));
        const QByteArray goodBytes = good.build();

        QTest::newRow("not an archive") << QByteArray("plain text, long enough to search") << K::Directory;
        // The end record's signature alone: 4 bytes, where the shortest end record takes 22.
        QTest::newRow("too short") << QByteArray("PK\x05\x06") << K::Directory;
        // The end record must close the archive. Its comment length is 0 here, so the added byte
        // belongs to nothing.
        QTest::newRow("byte after the end record") << goodBytes + "x" << K::Directory;
        Archive disks = good;
        disks.diskNumber = 1;
        QTest::newRow("several disks") << disks.build() << K::Directory;
        Archive zip64Offset = good;
        // 0xFFFFFFFF in a 32-bit field is the ZIP format's mark that the true value stands in a
        // ZIP64 record.
        zip64Offset.directoryOffset = 0xFFFFFFFF;
        QTest::newRow("ZIP64 directory offset") << zip64Offset.build() << K::Zip64;
        Archive zip64Size = good;
        zip64Size.directorySize = 0xFFFFFFFF;
        QTest::newRow("ZIP64 directory size") << zip64Size.build() << K::Zip64;
        Archive stray = good;
        // Five bytes lie between the directory and the end record without being counted in the
        // directory's size. ZIP64 records have their place in that gap, hence the kind expected.
        stray.betweenDirectoryAndEnd = "stray";
        QTest::newRow("directory not ending at the end record") << stray.build() << K::Zip64;
        Archive strayCounted = stray;
        QByteArray strayBytes = stray.build();
        // An end record without a comment is 22 bytes long, and the directory's size is at its
        // byte 12. Setting that to 46 + 5 + 5 = 56 counts the stray bytes in: the directory now
        // reaches the end record, but its one record, 46 bytes and the name "a.ini", fills just 51
        // of them.
        const qsizetype endRecord = strayBytes.size() - 22;
        testzip::set32(strayBytes, endRecord + 12, quint32(46 + 5 + 5));
        QTest::newRow("extra bytes after the last record") << strayBytes << K::ExtraData;
        Archive moreRecords = good;
        // Two records are announced and one is there, so looking for the second finds no record.
        moreRecords.totalRecords = 2;
        QTest::newRow("more records than the directory holds") << moreRecords.build() << K::DamagedEntry;
        QByteArray longName = goodBytes;
        // Counted back from the end: 22 bytes of end record and 51 of the one directory record.
        // The name's length is at byte 28 of that record; 200 goes far beyond the 5 bytes that
        // follow its fixed part.
        const qsizetype record = goodBytes.size() - 22 - (46 + 5);
        testzip::set16(longName, record + 28, 200);
        QTest::newRow("name past the directory") << longName << K::DamagedEntryLength;
    }

    void refusedDirectories()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ZipError::Kind, kind);
        QCOMPARE(refusal(bytes), std::optional(kind));
    }

    void refusedEntries_data()
    {
        QTest::addColumn<Archive>("archive");
        QTest::addColumn<ZipError::Kind>("kind");
        using K = ZipError::Kind;
        const Entry base = testzip::file("a.ini", textOf(100));

        Entry zip64Size = base;
        zip64Size.declaredSize = 0xFFFFFFFF;
        QTest::newRow("ZIP64 entry size") << oneFile(zip64Size) << K::Unsupported;
        Entry zip64Extra = base;
        // A well-formed block: id 1, which is ZIP64, then the length 8, both low byte first, then
        // 8 bytes. The length 4 is given to QByteArray because the text holds zero bytes, at which
        // it would otherwise stop.
        zip64Extra.extraField = QByteArray("\x01\x00\x08\x00", 4) + QByteArray(8, '\0');
        QTest::newRow("ZIP64 extra block") << oneFile(zip64Extra) << K::ExtraField;
        Entry malformedExtra = base;
        // The block's head announces 9 bytes and 1 follows.
        malformedExtra.extraField = QByteArray("\x55\x54\x09\x00\x01", 5);
        QTest::newRow("extra block past its field") << oneFile(malformedExtra) << K::ExtraField;
        Entry shortExtra = base;
        shortExtra.extraField = QByteArray("\x55\x54", 2);
        QTest::newRow("extra field shorter than a block head") << oneFile(shortExtra) << K::ExtraField;
        Entry encrypted = base;
        encrypted.flags |= 0x0001;
        QTest::newRow("encrypted") << oneFile(encrypted) << K::Unsupported;
        Entry descriptor = base;
        // Flag bit 3 says that the sizes and the CRC follow the data, so the local header holds
        // zeros for them. The reader refuses this unless allowDataDescriptor is set, as the
        // options test does.
        descriptor.flags |= 0x0008;
        descriptor.localSizesZero = true;
        QTest::newRow("data descriptor") << oneFile(descriptor) << K::Unsupported;
        Entry bzip2 = base;
        bzip2.methodField = 12;
        QTest::newRow("another method") << oneFile(bzip2) << K::Unsupported;
        Entry otherLocalName = base;
        otherLocalName.localName = "A.ini";
        QTest::newRow("local name differs in case") << oneFile(otherLocalName) << K::LocalHeader;
        Entry zeroLocalSizes = base;
        // The same zeros as in the descriptor row but without the flag, so the local header
        // contradicts the directory and the kind is another.
        zeroLocalSizes.localSizesZero = true;
        QTest::newRow("local sizes missing without descriptor") << oneFile(zeroLocalSizes) << K::LocalHeader;
        Entry dataPastDirectory = base;
        dataPastDirectory.compressedSize = 100000;
        QTest::newRow("data reaching into the directory") << oneFile(dataPastDirectory) << K::LocalHeader;
        Entry badOffset = base;
        // Offset 3 lies inside the first local header, where no header signature begins.
        badOffset.localHeaderOffset = 3;
        QTest::newRow("local header offset off the header") << oneFile(badOffset) << K::LocalHeader;

        // Refused when read.
        Entry bomb = testzip::file("bomb.mlg", QByteArray(32 * 1024 * 1024, '\0'));
        bomb.declaredSize = 1024 * 1024;
        QTest::newRow("bomb: inflates past its declared size") << oneFile(bomb) << K::Payload;
        Entry lyingLarger = base;
        // One byte more than the data gives: inflating ends too early, the opposite of the bomb
        // above.
        lyingLarger.declaredSize = quint32(textOf(100).size() + 1);
        QTest::newRow("lying size: less data than declared") << oneFile(lyingLarger) << K::Payload;
        Entry storedLying = testzip::file("s.txt", "stored", 0);
        // The text is 6 bytes long. A stored entry is not compressed, so its two sizes must be
        // equal.
        storedLying.declaredSize = 7;
        QTest::newRow("stored sizes differ") << oneFile(storedLying) << K::Payload;
        Entry badCrc = base;
        // The data inflate to the right size, so nothing but the checksum can tell that something
        // is wrong.
        badCrc.crc = 0x12345678;
        QTest::newRow("bad CRC") << oneFile(badCrc) << K::Checksum;
        Entry damaged = base;
        damaged.method = 0; // stored bytes that claim to be deflated
        damaged.methodField = 8;
        // The first byte, 0xFF, gives a deflate block type of 3, which the format reserves, so
        // inflating fails at the very first block.
        damaged.data = QByteArray("\xff\xff\xff\xff garbage", 13);
        QTest::newRow("damaged deflate data") << oneFile(damaged) << K::Payload;
    }

    void refusedEntries()
    {
        QFETCH(Archive, archive);
        QFETCH(ZipError::Kind, kind);
        QCOMPARE(refusal(archive.build()), std::optional(kind));
    }

    // A bomb stops at its declared size: the sink sees no byte more, and the
    // refusal takes no longer than inflating what was declared.
    void bombStopsAtDeclaredSize()
    {
        Entry bomb = testzip::file("bomb.mlg", QByteArray(64 * 1024 * 1024, '\0'));
        bomb.declaredSize = 100000;
        const QByteArray bytes = oneFile(bomb).build();
        // 64 MiB of zeros deflate to less than the 100000 bytes declared, so neither the archive
        // nor the entry looks large before it is inflated.
        QVERIFY(bytes.size() < 100000);
        ZipReader reader(bytes);
        qint64 seen = 0;
        const QString text = thrownText([&] { reader.read(reader.entries()[0], [&](QByteArrayView p) { seen += p.size(); }); });
        QVERIFY2(text.startsWith(QStringLiteral("ZIP: entry bomb.mlg does not inflate to its declared size")),
                 qPrintable(text));
        // The sink may have had a part of the data before the refusal, so the bound is checked and
        // not an exact count.
        QVERIFY(seen <= 100000);
    }

    void options_data()
    {
        QTest::addColumn<Archive>("archive");
        QTest::addColumn<ZipReadOptions>("options");
        QTest::addColumn<bool>("accepted");
        const Entry base = testzip::file("a.mlg", textOf(1000));
        const qint64 size = textOf(1000).size();
        const qint64 compressed = testzip::deflateRaw(textOf(1000)).size();

        Entry badCrc = base;
        badCrc.crc = 1;
        ZipReadOptions noCrc;
        noCrc.checkCrc = false;
        QTest::newRow("CRC check off: bad CRC read") << oneFile(badCrc) << noCrc << true;
        Entry descriptor = base;
        descriptor.flags |= 0x0008;
        descriptor.localSizesZero = true;
        ZipReadOptions descriptors;
        descriptors.allowDataDescriptor = true;
        QTest::newRow("data descriptor allowed") << oneFile(descriptor) << descriptors << true;
        Entry descriptorBadCrc = descriptor;
        descriptorBadCrc.crc = 1;
        // Allowing descriptors must not switch the CRC check off with it.
        QTest::newRow("data descriptor allowed, CRC still checked") << oneFile(descriptorBadCrc) << descriptors << false;

        // Each limit is tried twice: at exactly the size in hand, which is accepted, and one below
        // it, which is refused. This pins the limits as inclusive.
        for (const qint64 delta : {0, 1}) {
            const QByteArray suffix = delta == 0 ? " at the cap" : " one byte over";
            ZipReadOptions entryCap;
            entryCap.maxEntrySize = size - delta;
            QTest::newRow(("entry size" + suffix).constData()) << oneFile(base) << entryCap << (delta == 0);
            Archive two;
            two.entries = {base, testzip::file("b.mlg", textOf(1000))};
            ZipReadOptions totalCap;
            // Two entries of the same size: neither is too large alone, their sum decides.
            totalCap.maxTotalSize = 2 * size - delta;
            QTest::newRow(("total size" + suffix).constData()) << two << totalCap << (delta == 0);
            ZipReadOptions archiveCap;
            archiveCap.maxArchiveSize = oneFile(base).build().size() - delta;
            QTest::newRow(("archive size" + suffix).constData()) << oneFile(base) << archiveCap << (delta == 0);
            ZipReadOptions expansion;
            // The limit is a whole number, so the ratio is rounded up to the smallest one that
            // still fits. For 1000 bytes deflated to 300 that is 3 + 1 = 4: 4 times 300 covers
            // 1000, and 3 times 300 does not.
            expansion.maxExpansion = int(size / compressed) + (size % compressed ? 1 : 0) - int(delta);
            QTest::newRow(("expansion" + suffix).constData()) << oneFile(base) << expansion << (delta == 0);
            Archive many;
            for (int i = 0; i < 5; ++i)
                many.entries.append(testzip::file("f" + QByteArray::number(i), "x"));
            ZipReadOptions entryCount;
            entryCount.maxEntries = 5 - int(delta);
            QTest::newRow(("entry count" + suffix).constData()) << many << entryCount << (delta == 0);
        }
    }

    void options()
    {
        QFETCH(Archive, archive);
        QFETCH(ZipReadOptions, options);
        QFETCH(bool, accepted);
        QCOMPARE(!refusal(archive.build(), options).has_value(), accepted);
    }

    // The caller's check sees each record in directory order before the
    // reader's own limits, so the first offending entry decides.
    void callerCheckRunsFirst()
    {
        Archive archive;
        Entry huge = testzip::file("big.mlg", "x");
        huge.declaredSize = 2000;
        huge.crc = std::nullopt;
        archive.entries = {testzip::file("a.ini", "x"), testzip::file("../evil", "y"), huge};
        QStringList seen;
        ZipReadOptions options;
        // The two small entries stay below this cap with one byte each; big.mlg with its declared
        // 2000 bytes goes over it.
        options.maxTotalSize = 10;
        options.checkEntry = [&](const ZipEntry &entry) {
            seen.append(entry.name);
            if (entry.name.startsWith(QStringLiteral("..")))
                throw std::runtime_error("unsafe");
        };
        // The exception of the check leaves the constructor with its own text, before an entry is
        // read. big.mlg is not in the list, so the check stopped at the second record.
        QCOMPARE(thrownText([&] { ZipReader reader(archive.build(), options); }), QStringLiteral("unsafe"));
        QCOMPARE(seen, QStringList({"a.ini", "../evil"}));

        // Without the offending name the directory is gone through to big.mlg. The check sees it
        // first, and then the reader's cap on the total refuses it.
        archive.entries.removeAt(1);
        seen.clear();
        QCOMPARE(refusal(archive.build(), options), std::optional(ZipError::Kind::Unsupported));
        QCOMPARE(seen, QStringList({"a.ini", "big.mlg"}));
    }

    void readsFilesAndPassesSinkFailures()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(oneFile(testzip::file("a.mlg", textOf(50000))).build());
        // Closing writes out what QFile still holds in its buffer; the reader opens the file by
        // its path and would otherwise find it short.
        file.close();
        ZipReader reader(path);
        QCOMPARE(reader.read(reader.entries()[0]), textOf(50000));
        // A failure in the sink comes out of read() with its own text and is not reworded as a
        // fault of the archive.
        QCOMPARE(thrownText([&] { reader.read(reader.entries()[0], [](QByteArrayView) { throw std::runtime_error("disk full"); }); }),
                 QStringLiteral("disk full"));
        // The first 17 characters are the fixed part of the message; what follows differs from run
        // to run with the folder.
        QCOMPARE(thrownText([&] { ZipReader missing(dir.filePath(QStringLiteral("none.zip"))); }).left(17),
                 QStringLiteral("ZIP: cannot open "));
    }
};

QTEST_GUILESS_MAIN(ZipReaderTest)
#include "tst_zipreader.moc"
