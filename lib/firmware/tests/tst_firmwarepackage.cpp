// Image inspection against its INI, bundle unpacking and the re-check.

#include "FirmwareFixtures.h"
#include "ZipBuilder.h"

#include "firmware/FirmwareFiles.h"
#include "firmware/FirmwarePackage.h"

#include <fenkflash/Util.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::firmware;

namespace {

// The tests compare messages whole, so rewording one of these in the library fails every row that
// expects it. Two of them stand for two stages: kBadVector appears below only for HEX images,
// because a raw binary with a bad vector table is turned away earlier with a longer message that
// names its path.
const QString kNoMatch = QStringLiteral(
    "Firmware and INI build signatures do not match (or image identity is missing/ambiguous). "
    "Select the INI shipped with this exact firmware.");
const QString kUnsupported = QStringLiteral("Image is not a supported STM32 Internal Flash image at 0x08000000.");
const QString kBadVector = QStringLiteral("Firmware has an invalid STM32 stack/reset vector.");
const QString kIncomplete = QStringLiteral("Firmware image is incomplete: no end-of-file record.");

// An empty result means the call did not throw, which is why an empty error column in the tables
// below stands for success. Only std::runtime_error is caught; an exception of another kind leaves
// this function and fails the test.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// A sparse file of that size (no disk space used).
bool sparseFile(const QString &path, qint64 size)
{
    // The file must be open for writing before resize can extend it. A failure of either step
    // gives false, so callers wrap this in QVERIFY rather than test against a file of the wrong
    // size.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace

// Each slot with a _data partner runs once per row of that partner's table. The temporary folder
// belongs to the object, not to a row, so files of earlier rows and slots are still there; a test
// that needs an empty folder has to make its own, as bundles() does.
class TestFirmwarePackage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // Returns the path so that a call can write its input and name it in one expression. Writing
    // to a name again replaces the content, which verifyUnchanged() uses to alter a file after its
    // inspection.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        fwtest::writeBytes(path(name), bytes);
        return path(name);
    }

private slots:
    void inspectsAMatchingPair()
    {
        const QByteArray image = fwtest::makeImage();
        const FirmwarePackage package = inspectFirmware(write("fw.bin", image), write("fw.ini", fwtest::makeIni()));
        QCOMPARE(package.signature, QString::fromLatin1(fwtest::kSignature));
        QCOMPARE(package.board, QStringLiteral("testboard"));
        QCOMPARE(package.imageSize, image.size());
        QCOMPARE(package.imageSha256, sha256Hex(image));
        // SHA-256 gives 32 bytes, so its hex form has 64 digits.
        QCOMPARE(package.imageSha256.size(), 64);
        // The package carries the bytes of the INI itself, not just what was parsed from them.
        QCOMPARE(package.iniData, fwtest::makeIni());
        QVERIFY(QFileInfo(package.imagePath).isAbsolute());
        QCOMPARE(package.imagePath, path("fw.bin"));
    }

    // An empty error means that the pair is accepted. In the other rows "%1" stands for the path
    // of the image, which is known only once imageChecks() has written it.
    void imageChecks_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("imageName");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("error");
        using fwtest::ImageSpec;
        const QString id = QStringLiteral("rusEFI ") + fwtest::kIdentity;
        // Starts from a fresh default ImageSpec each time, so a row differs from a valid image
        // only in what its change sets.
        auto image = [](auto change) {
            ImageSpec spec;
            change(spec);
            return fwtest::makeImage(spec);
        };
        const QByteArray ini = fwtest::makeIni();
        // Repeating the same identity is not ambiguous: what counts is how many different builds
        // are named.
        QTest::newRow("identity twice, one build") << image([&](ImageSpec &s) { s.identities = {id, id}; }) << "a.bin"
                                                   << ini << "";
        // The INI may well match one of the two, but the image is refused because it does not say
        // which build it is.
        QTest::newRow("two builds") << image([&](ImageSpec &s) {
            s.identities = {id, QStringLiteral("rusEFI master.2024.05.02.testboard.78")};
        }) << "a.bin" << ini << kNoMatch;
        QTest::newRow("no identity") << image([](ImageSpec &s) { s.identities = {}; }) << "a.bin" << ini << kNoMatch;
        // The fixed part of the text is 21 characters, so 258 times "x" brings it to 279. This row
        // and the next pin the length limit from both sides.
        QTest::newRow("identity of 279 bytes")
            << image([](ImageSpec &s) { s.identities = {"rusEFI a.b.c.d.board." + QString(279 - 21, 'x')}; })
            << "a.bin" << fwtest::makeIni("rusEFI a.b.c.d.board." + QString(279 - 21, 'x')) << "";
        // One "x" more makes 280 bytes. Image and INI carry the same text, so only its length can
        // cause the refusal: the identity is passed over and the image counts as having none.
        QTest::newRow("identity of 280 bytes ignored")
            << image([](ImageSpec &s) { s.identities = {"rusEFI a.b.c.d.board." + QString(280 - 21, 'x')}; })
            << "a.bin" << fwtest::makeIni("rusEFI a.b.c.d.board." + QString(280 - 21, 'x')) << kNoMatch;
        // An identity counts only when a zero byte ends it; text that runs to the end of the image
        // might be cut short.
        QTest::newRow("no zero byte before the end") << image([](ImageSpec &s) { s.terminate = false; }) << "a.bin"
                                                     << ini << kNoMatch;
        // The leading brand word takes no part in the match, only the build text after it does.
        // The next row checks the same with the two sides swapped.
        QTest::newRow("Dralvex image, rusEFI INI")
            << image([](ImageSpec &s) { s.identities = {QStringLiteral("Dralvex ") + fwtest::kIdentity}; }) << "a.bin"
            << ini << "";
        QTest::newRow("rusEFI image, Dralvex INI")
            << fwtest::makeImage() << "a.bin" << fwtest::makeIni(QStringLiteral("Dralvex ") + fwtest::kIdentity) << "";
        // Raw bytes are an image only when they begin with a vector table;
        // the loader refuses anything else, naming what it looks like.
        QTest::newRow("7-byte binary") << QByteArray(7, 0x11) << "a.bin" << ini
                                       << "%1 is 7 bytes of data, too short to hold a vector table" ", not a raw firmware image; flash the .hex or .bin build instead";
        // The name says nothing about the format here, so the content must be recognised as HEX.
        // The seven bytes then get past the check for raw binaries and are refused by the later
        // check of the image.
        QTest::newRow("7-byte HEX image") << fwtest::toIntelHex(fwtest::makeImage().left(7)) << "a.dat" << ini << kUnsupported;
        // The size is 4194305 bytes, one more than 4 MiB.
        QTest::newRow("binary past 4 MiB") << image([](ImageSpec &s) { s.size = 4 * 1024 * 1024 + 1; }) << "a.bin"
                                           << ini << kUnsupported;
        // The records are valid, but they start 0x4000 above 0x08000000, where an image has to
        // begin.
        QTest::newRow("hex above the base") << fwtest::toIntelHex(fwtest::makeImage(), 0x08004000) << "a.hex" << ini
                                            << kUnsupported;
        QTest::newRow("hex at the base") << fwtest::toIntelHex(fwtest::makeImage()) << "a.HEX" << ini << "";
        const QByteArray hex = fwtest::toIntelHex(fwtest::makeImage());
        const QList<QByteArray> hexLines = hex.split('\n');
        // Cuts just before the last end-of-file record, so every data record is whole and only the
        // end mark is lacking.
        QTest::newRow("hex without its end record")
            << hex.left(hex.lastIndexOf(":00000001FF")) << "a.hex" << ini << kIncomplete;
        // The cut falls between lines and the last line gets its newline back. No record is
        // damaged, so the refusal can come only from the end record that is not there.
        QTest::newRow("hex cut after a third of its lines")
            << hexLines.mid(0, hexLines.size() / 3).join('\n') + '\n' << "a.hex" << ini << kIncomplete;
        QTest::newRow("hex with its end record, then blank lines") << hex + "\n\n" << "a.hex" << ini << "";
        QTest::newRow("hex after a byte-order mark") << "\xEF\xBB\xBF" + hex << "a.hex" << ini << "";
        // Content decides over the name: HEX text in a file called .bin is still read as HEX. The
        // inner QByteArray is a copy, because replace() changes the array it is called on and
        // later rows need hex as it was.
        QTest::newRow("hex after a byte-order mark, CRLF lines, named .bin")
            << "\xEF\xBB\xBF" + QByteArray(hex).replace("\n", "\r\n") << "a.bin" << ini << "";
        // A file that ends in a DFU suffix is a DFU file, whatever it holds before it.
        QByteArray suffixed = hex + QByteArray::fromHex("ffff11df83041a01") + "UFD" + char(16);
        // The checksum covers everything before its own four bytes, so it has to be computed
        // before the loop below appends them. The complement of crc32's result is what gets
        // stored.
        const quint32 crc = ~fenkflash::crc32(reinterpret_cast<const std::uint8_t *>(suffixed.constData()), std::size_t(suffixed.size()));
        // Appends the lowest byte first: 0x12345678 would be written as 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            suffixed += char(crc >> (8 * i));
        QTest::newRow("hex with a DFU suffix") << suffixed << "a.hex" << ini
            << "%1 is a DFU file (it ends in a DFU suffix), not a raw firmware image; flash the .hex or .bin build instead";
        // Brand texts whose zero byte lies far beyond an identity's length
        // are passed over; the terminated identity after them counts.
        QByteArray brands = image([](ImageSpec &s) {
            s.size = 64 * 1024;
            s.identities = {};
        });
        // The text is 7 bytes long and so is the step, so 4608 copies fill 0x200 to 0x8000 with no
        // gap and no zero byte between them.
        for (qsizetype at = 0x200; at < 0x8000; at += 7)
            brands.replace(at, 7, "rusEFI ");
        // The replaced length includes the zero byte, so the image keeps its size of 64 KiB.
        brands.replace(0x9000, id.size() + 1, id.toLatin1() + '\0');
        QTest::newRow("brand texts without their zero byte, then the identity") << brands << "a.bin" << ini << "";
        // Identity texts that overlap, each brand word starting one: several
        // builds, however many there are; one text many times names one.
        QByteArray overlapping = image([](ImageSpec &s) {
            s.size = 64 * 1024;
            s.identities = {};
        });
        // Copied before the loop writes anything, so both images start out without an identity.
        QByteArray repeated = overlapping;
        // Stopping at 0xF000 leaves room for the last text, which starts below that mark and ends
        // well before 0x10000. A replacement running past the end would make the image grow.
        for (qsizetype at = 0x200, n = 0; at < 0xF000; ++n) {
            // The counter is the last field, so each text names a build of its own. With n = 0 the
            // text is 50 bytes and its zero byte makes 51, so the next one starts at 0x233.
            const QByteArray text = QByteArray("rusEFI rusEFI rusEFI master.2024.05.01.testboard.") + QByteArray::number(n);
            overlapping.replace(at, text.size() + 1, text + '\0');
            repeated.replace(at, id.size() + 1, id.toLatin1() + '\0');
            at += text.size() + 1;
        }
        QTest::newRow("overlapping identity texts") << overlapping << "a.bin" << ini << kNoMatch;
        QTest::newRow("one identity many times") << repeated << "a.bin" << ini << "";
        // Cortex-M cores run Thumb code only, which bit 0 of the reset vector has to show:
        // 0x08000101 is valid, 0x08000100 is not.
        QTest::newRow("even reset vector") << image([](ImageSpec &s) { s.reset = 0x08000100; }) << "a.bin" << ini
                                           << "%1 is data that does not begin with an STM32 vector table (stack pointer 0x20020000, reset vector 0x08000100)"
                                           ", not a raw firmware image; flash the .hex or .bin build instead";
        // The same fault as in the row before, but HEX text is not judged as raw data, so the
        // refusal comes from the later check and has its shorter message.
        QTest::newRow("even reset vector in a HEX image")
            << fwtest::toIntelHex(image([](ImageSpec &s) { s.reset = 0x08000100; })) << "a.hex" << ini << kBadVector;
        // The stack may lie in the RAM of any family: the device is not known yet.
        QTest::newRow("stack in CCM RAM") << image([](ImageSpec &s) { s.stack = 0x1000FFF0; }) << "a.bin" << ini << "";
        QTest::newRow("stack in CCM RAM in a HEX image")
            << fwtest::toIntelHex(image([](ImageSpec &s) { s.stack = 0x1000FFF0; })) << "a.hex" << ini << "";
        // 0x24080000 is the address just past 512 KiB counted from 0x24000000. An initial stack
        // pointer may be such an end address, since a push lowers it before it stores.
        QTest::newRow("stack in AXI SRAM") << image([](ImageSpec &s) { s.stack = 0x24080000; }) << "a.bin" << ini << "";
        // The first address of the region is accepted as well.
        QTest::newRow("stack in the H7's SRAM1 in a HEX image")
            << fwtest::toIntelHex(image([](ImageSpec &s) { s.stack = 0x30000000; })) << "a.hex" << ini << "";
        QTest::newRow("stack 0x2FFFFFF0, where no family has RAM")
            << image([](ImageSpec &s) { s.stack = 0x2FFFFFF0; }) << "a.bin" << ini
            << "%1 is data that does not begin with an STM32 vector table (stack pointer 0x2FFFFFF0, reset vector 0x08000101)"
               ", not a raw firmware image; flash the .hex or .bin build instead";
        QTest::newRow("stack 0x2FFFFFF0 in a HEX image")
            << fwtest::toIntelHex(image([](ImageSpec &s) { s.stack = 0x2FFFFFF0; })) << "a.hex" << ini << kBadVector;
        // Some STM32 devices also show their flash at 0x00200000. The address 0x00200101 lies as
        // far into that range as 0x08000101 does into the usual one.
        QTest::newRow("reset through the instruction bus")
            << image([](ImageSpec &s) { s.reset = 0x00200101; }) << "a.bin" << ini << "";
        // Without bit 0 the address is 0x08001000, that is offset 4096 in the image. The row holds
        // only while the default image is no longer than that.
        QTest::newRow("reset past the image end") << image([](ImageSpec &s) { s.reset = 0x08001001; }) << "a.bin"
                                                  << ini << "%1 is data that does not begin with an STM32 vector table (stack pointer 0x20020000, reset vector 0x08001001)"
                                           ", not a raw firmware image; flash the .hex or .bin build instead";
        QTest::newRow("reset past the image end in a HEX image")
            << fwtest::toIntelHex(image([](ImageSpec &s) { s.reset = 0x08001001; })) << "a.hex" << ini << kBadVector;
        // 0x00100001 has bit 0 set, so it is the address alone that is refused: it lies in neither
        // of the flash ranges used above.
        QTest::newRow("reset below flash") << image([](ImageSpec &s) { s.reset = 0x00100001; }) << "a.bin" << ini
                                           << "%1 is data that does not begin with an STM32 vector table (stack pointer 0x20020000, reset vector 0x00100001)"
                                           ", not a raw firmware image; flash the .hex or .bin build instead";
        // The signature matches the image here; the definition is refused for its page count of 0.
        QTest::newRow("INI without pages") << fwtest::makeImage() << "a.bin" << fwtest::makeIni(fwtest::kSignature, 0)
                                           << "The chosen definition declares no tune pages. Choose the definition "
                                              "shipped with this exact firmware.";
        // This "%1" is the signature and is filled in by arg() in the rows themselves, so none is
        // left for imageChecks() to replace with the image path.
        const QString noBoard = QStringLiteral(
            "The chosen definition's signature \"%1\" names no firmware build and board (as "
            "<branch>.<year>.<month>.<day>.<board>.<build>), which a firmware image is matched against here. "
            "Choose the definition shipped with this exact firmware.");
        QTest::newRow("INI signature without board") << fwtest::makeImage() << "a.bin"
                                                     << fwtest::makeIni("rusEFI 2024.05.01")
                                                     << noBoard.arg("rusEFI 2024.05.01");
        // An ECU's own definition: a signature and pages, but no build.
        QTest::newRow("a signature that names no build, with pages")
            << fwtest::makeImage() << "a.bin" << fwtest::makeIni("speeduino 202504-dev", 3)
            << noBoard.arg("speeduino 202504-dev");
        QTest::newRow("no signature") << fwtest::makeImage() << "a.bin" << fwtest::makeIni("")
                                      << "The chosen definition has no signature, so no firmware image can be "
                                         "matched to it. Choose the definition shipped with this exact firmware.";
        // Naming the right board is not enough; the build has to be the same one too.
        QTest::newRow("other build in the INI") << fwtest::makeImage() << "a.bin"
                                                << fwtest::makeIni("rusEFI master.2024.05.01.testboard.78") << kNoMatch;
    }
    void imageChecks()
    {
        QFETCH(QByteArray, image);
        QFETCH(QString, imageName);
        QFETCH(QByteArray, ini);
        QFETCH(QString, error);
        const QString imagePath = write(imageName, image);
        const QString iniPath = write("check.ini", ini);
        // replace() leaves a message without "%1" as it is, where arg() would print a warning. An
        // accepted pair gives a null string, which compares equal to the empty error.
        QCOMPARE(failureOf([&] { inspectFirmware(imagePath, iniPath); }), QString(error).replace("%1", imagePath));
    }

    // A DfuSe file wraps the image in its own headers; as a raw image it
    // would be written with them. It is refused by its kind, whatever its name.
    void dfuseFileIsNamed_data()
    {
        QTest::addColumn<QString>("imageName");
        QTest::newRow(".dfu") << "fw.dfu";
        QTest::newRow(".bin") << "fw.bin";
    }
    void dfuseFileIsNamed()
    {
        QFETCH(QString, imageName);
        // The zero bytes come from a QByteArray because a zero inside a string literal would end
        // the text there when it is converted.
        const QByteArray dfuse = "DfuSe\x01" + QByteArray(5, '\0') + char(1) + "Target" + fwtest::makeImage();
        const QString imagePath = write(imageName, dfuse);
        const QString iniPath = write("check.ini", fwtest::makeIni());
        QCOMPARE(failureOf([&] { inspectFirmware(imagePath, iniPath); }),
                 imagePath + " is a DfuSe file (.dfu), not a raw firmware image; flash the .hex or .bin build instead");
    }

    void readLimits()
    {
        const QString ini = write("limit.ini", fwtest::makeIni());
        const QString exact = path("exact.bin");
        QVERIFY(sparseFile(exact, kImageReadLimit));
        // Read whole; the loader then refuses it for its own reasons.
        const QString atLimit = failureOf([&] { inspectFirmware(exact, ini); });
        // The limit is inclusive. The file holds no valid image, so some failure is expected, and
        // the test only rules out the one about size.
        QVERIFY2(!atLimit.startsWith("File exceeds size limit"), qPrintable(atLimit));
        const QString over = path("over.bin");
        QVERIFY(sparseFile(over, kImageReadLimit + 1));
        QCOMPARE(failureOf([&] { inspectFirmware(over, ini); }), "File exceeds size limit: " + over);
        QVERIFY(sparseFile(path("big.ini"), kIniReadLimit + 1));
        // The image is a good one, so the failure can come only from the INI, which has a limit of
        // its own.
        QCOMPARE(failureOf([&] { inspectFirmware(write("ok.bin", fwtest::makeImage()), path("big.ini")); }),
                 "File exceeds size limit: " + path("big.ini"));
        QCOMPARE(failureOf([&] { readFileLimited(path("missing"), 10); }), "Cannot read " + path("missing"));
        QVERIFY(sparseFile(path("ten"), 10));
        QCOMPARE(readFileLimited(path("ten"), 10).size(), 10);
    }

    // A file hashed piece by piece gives the hash of its bytes, across the
    // piece boundaries; its limit and read failures are those of a whole read.
    void fileHash_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("one byte") << qsizetype(1);
        QTest::newRow("one piece exactly") << qsizetype(1024 * 1024);
        QTest::newRow("pieces and a bit") << qsizetype(3 * 1024 * 1024 + 5);
    }

    void fileHash()
    {
        QFETCH(qsizetype, size);
        QByteArray bytes(size, Qt::Uninitialized);
        // The first term repeats every 256 bytes; the second moves that cycle on by one in each 4
        // KiB block. Byte 0 is 0, for example, and byte 4096 is 1.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 4096);
        const QString file = write("hashed", bytes);
        QCOMPARE(sha256HexOfFile(file, size), sha256Hex(bytes));
        // An empty file is left out because its limit would be -1.
        if (size > 0)
            QCOMPARE(failureOf([&] { sha256HexOfFile(file, size - 1); }), "File exceeds size limit: " + file);
        QCOMPARE(failureOf([&] { sha256HexOfFile(path("missing"), 10); }), "Cannot read " + path("missing"));
    }

    void verifyUnchanged()
    {
        const QByteArray image = fwtest::makeImage();
        const FirmwarePackage package = inspectFirmware(write("v.bin", image), write("v.ini", fwtest::makeIni()));
        package.verifyUnchanged();
        // What counts is the content, so writing the file anew with the same bytes is no change.
        write("v.bin", image); // the same bytes again
        package.verifyUnchanged();
        QByteArray touched = image;
        // One byte differs and the length stays the same, so a comparison of sizes would not
        // notice. The byte at 100 must not be zero in the fixture image, or nothing would change.
        touched[100] = 0;
        write("v.bin", touched);
        QCOMPARE(failureOf([&] { package.verifyUnchanged(); }),
                 QStringLiteral("Firmware or INI changed after inspection. Load the package again before flashing."));
        // The image is restored first, so that the next failure can be caused by the INI alone.
        write("v.bin", image);
        write("v.ini", fwtest::makeIni() + "\n");
        QCOMPARE(failureOf([&] { package.verifyUnchanged(); }),
                 QStringLiteral("Firmware or INI changed after inspection. Load the package again before flashing."));
    }

    void saveFileFailure()
    {
        // "Cannot save " takes 12 of the 24 characters and the start of the path the rest.
        // Whatever follows in the message is left unchecked.
        QCOMPARE(failureOf([&] { saveFile(path("no/such/folder/x"), "x"); }).left(24),
                 QStringLiteral("Cannot save %1").arg(path("no/such/folder/x")).left(24));
        saveFile(path("saved"), "abc");
        QCOMPARE(readFileLimited(path("saved"), 3), QByteArray("abc"));
    }

    // The extracted column lists what is in the output folder afterwards, for failing rows too:
    // files written before a failure stay there.
    void bundles_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("chosenImage");
        QTest::addColumn<QStringList>("extracted");
        const QByteArray image = fwtest::makeImage();
        const QByteArray hex = fwtest::toIntelHex(image);
        const QByteArray ini = fwtest::makeIni();
        const QByteArray other = fwtest::makeImage({.identities = {"rusEFI master.2024.06.01.testboard.90"}});
        const QByteArray otherIni = fwtest::makeIni("rusEFI master.2024.06.01.testboard.90");
        const QString unsafe = QStringLiteral("Unsafe firmware bundle entry.");
        const QString noPair = QStringLiteral("No matching firmware/INI pair for this board was found in the bundle.");
        // Gives the braced lists in the rows a parameter type to convert to.
        auto bundle = [](QList<QPair<QByteArray, QByteArray>> files) { return fwtest::makeBundle(files); };

        // The HEX is chosen though the binary of the same build comes first, and the board matches
        // whatever its case. Numbers are given only to files that are extracted, so the folder and
        // the text file use none up. Folders are dropped from the names, and the number keeps
        // equal names apart.
        QTest::newRow("bin and hex of one build: hex")
            << bundle({{"fw/rusefi.bin", image}, {"fw/", {}}, {"readme.txt", "x"}, {"fw/RUSEFI.hex", hex},
                       {"fw/rusefi_testboard.ini", ini}})
            << "TestBoard" << "" << "1-rusefi.hex" << QStringList{"0-rusefi.bin", "1-rusefi.hex", "2-rusefi_testboard.ini"};
        // An empty board accepts the pair of any board. Names are put in lower case: a.INI becomes
        // 1-a.ini.
        QTest::newRow("any board") << bundle({{"dralvex.bin", image}, {"a.INI", ini}}) << "" << "" << "0-dralvex.bin"
                                   << QStringList{"0-dralvex.bin", "1-a.ini"};
        // Both pairs are valid and for the wanted board, so there is no ground to prefer one.
        QTest::newRow("two builds") << bundle({{"rusefi.bin", image}, {"a.ini", ini}, {"dralvex.bin", other},
                                               {"b.ini", otherIni}})
                                    << "testboard"
                                    << "Bundle contains multiple firmware builds; select the HEX/BIN and INI explicitly."
                                    << "" << QStringList{"0-rusefi.bin", "1-a.ini", "2-dralvex.bin", "3-b.ini"};
        // Matching comes after extraction, so both files are there although no pair was found.
        QTest::newRow("another board") << bundle({{"rusefi.bin", image}, {"a.ini", ini}}) << "otherboard" << noPair
                                       << "" << QStringList{"0-rusefi.bin", "1-a.ini"};
        QTest::newRow("INI names another build") << bundle({{"rusefi.bin", image}, {"a.ini", otherIni}}) << "testboard"
                                                 << noPair << "" << QStringList{"0-rusefi.bin", "1-a.ini"};
        // The path would still resolve to a place inside the folder, yet any ".." part is refused.
        // Entries are handled in order, so the first file has already been written.
        QTest::newRow("dot-dot part") << bundle({{"rusefi.bin", image}, {"x/../rusefi.bin", image}}) << "" << unsafe
                                      << "" << QStringList{"0-rusefi.bin"};
        QTest::newRow("absolute") << bundle({{"/rusefi.bin", image}}) << "" << unsafe << "" << QStringList{};
        QTest::newRow("drive letter") << bundle({{"C:/rusefi.bin", image}}) << "" << unsafe << "" << QStringList{};
        // Backslashes count as separators too; otherwise the whole name would pass as one harmless
        // part.
        QTest::newRow("backslash dot-dot") << bundle({{"a\\..\\rusefi.bin", image}}) << "" << unsafe << ""
                                           << QStringList{};
        testzip::Archive link;
        // The mode is octal: 0120000 is the Unix file type of a symbolic link and 0777 its
        // permissions.
        link.entries.append({"rusefi.bin", "target", 0, 0x0800, 0120777});
        QTest::newRow("symbolic link") << link.build() << "" << unsafe << "" << QStringList{};
        testzip::Archive lying;
        lying.entries.append({"rusefi.bin", image});
        // The header promises 10 bytes more than the data holds. No partly written file may be
        // left behind.
        lying.entries.last().declaredSize = quint32(image.size() + 10);
        QTest::newRow("lying size") << lying.build() << "" << "Truncated firmware bundle entry." << ""
                                    << QStringList{};
        testzip::Archive large;
        large.entries.append({"a.ini", ini});
        // The entry really holds only the small INI. That the size message appears, not the one
        // about truncation, shows that the declared size is checked before the data is.
        large.entries.last().declaredSize = quint32(kBundleIniEntryLimit + 1);
        QTest::newRow("INI entry over 8 MiB") << large.build() << "" << "Firmware bundle content exceeds size limit."
                                              << "" << QStringList{};
        QTest::newRow("not a ZIP") << QByteArray("PK nothing") << "" << "Cannot open firmware bundle ZIP." << ""
                                   << QStringList{};
    }
    void bundles()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, board);
        QFETCH(QString, error);
        QFETCH(QString, chosenImage);
        QFETCH(QStringList, extracted);
        // A new folder for each row, so the listing below shows only what this row extracted.
        QTemporaryDir out;
        const QString zipPath = write("bundle.zip", zip);
        FirmwarePackage package;
        QCOMPARE(failureOf([&] { package = unpackBundle(zipPath, out.filePath("x"), board); }), error);
        QStringList files = QDir(out.filePath("x")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, extracted);
        // After a failure the package was never assigned and has no image path to check.
        if (error.isEmpty())
            QCOMPARE(QFileInfo(package.imagePath).fileName(), chosenImage);
    }

    void bundleLimits()
    {
        QTemporaryDir out;
        QVERIFY(sparseFile(path("huge.zip"), kBundleFileLimit + 1));
        QCOMPARE(failureOf([&] { unpackBundle(path("huge.zip"), out.path(), ""); }),
                 QStringLiteral("Firmware bundle exceeds 256 MiB."));
        QCOMPARE(failureOf([&] { unpackBundle(path("absent.zip"), out.path(), ""); }),
                 QStringLiteral("Cannot open firmware bundle ZIP."));
        testzip::Archive many;
        // The loop includes the limit itself and so adds one entry too many.
        for (int i = 0; i <= kBundleEntryLimit; ++i)
            many.entries.append({"d" + QByteArray::number(i) + "/", {}, 0});
        QCOMPARE(failureOf([&] { unpackBundle(write("many.zip", many.build()), out.path(), ""); }),
                 QStringLiteral("Too many entries in firmware bundle."));
        // Exactly the limit is accepted. The archive holds only folders, so the run then ends for
        // want of a pair.
        many.entries.removeLast();
        QCOMPARE(failureOf([&] { unpackBundle(write("many.zip", many.build()), out.path(), ""); }),
                 QStringLiteral("No matching firmware/INI pair for this board was found in the bundle."));
        // Declared sizes: exactly the entry limit passes the limit check (and
        // then fails on the short data), one byte more fails the limit.
        for (const auto &[name, limit] : {std::pair{"rusefi.bin", kBundleImageEntryLimit}, std::pair{"a.ini", kBundleIniEntryLimit}}) {
            for (const qint64 size : {limit, limit + 1}) {
                testzip::Archive archive;
                // One stored byte is enough, because only the declared size varies; the archive
                // stays tiny even at the image limit.
                archive.entries.append({name, "x", 0});
                archive.entries.last().declaredSize = quint32(size);
                QCOMPARE(failureOf([&] { unpackBundle(write("limit.zip", archive.build()), out.path(), ""); }),
                         size == limit ? QStringLiteral("Truncated firmware bundle entry.")
                                       : QStringLiteral("Firmware bundle content exceeds size limit."));
            }
        }
    }
};

// This main creates a QCoreApplication, so the tests run without a display. The include after it
// is needed because the Q_OBJECT class is defined in a .cpp file, and its generated code has to
// see that definition.
QTEST_GUILESS_MAIN(TestFirmwarePackage)
#include "tst_firmwarepackage.moc"
