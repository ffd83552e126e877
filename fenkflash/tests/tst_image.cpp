// Firmware images: Intel HEX and raw binary readers, merging, coalescing, bounds.

#include "FlashTestSupport.h"
#include "fenkflash/Image.h"

#include <unistd.h>

using namespace fenkflash;
using flashtest::elaRecord;
using flashtest::hexRecord;

namespace {

// The end-of-file record: no data, address 0, type 1. Its bytes 01 and FF add up to 0x100, so the
// low byte is zero as the checksum demands.
const std::string eof = ":00000001FF";

// The ending follows every record, the last one included. Tests pass "\r\n" to get a file with
// Windows line ends.
std::string lines(std::initializer_list<std::string> records, const char *ending = "\n")
{
    std::string text;
    for (const std::string &record : records)
        text += record + ending;
    return text;
}

std::vector<std::uint8_t> filled(std::size_t size, std::uint8_t value)
{
    return std::vector<std::uint8_t>(size, value);
}

// Writes a layout as text, for example "08000000+16 08000020+16": the address as eight hex digits,
// then the size in decimal. A wrong layout then shows up readably in the failure message.
QString spansOf(const Image &image)
{
    QStringList parts;
    for (const ImageSpan &span : image.spans)
        parts << QStringLiteral("%1+%2").arg(span.address, 8, 16, QLatin1Char('0')).arg(span.data.size());
    return parts.join(' ');
}

// The file is closed on return, so the readers under test see all the bytes.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Most tests are table driven: a _data function lists inputs with the expected layout or error,
// and the function of the same name runs them. thrownText gives an empty string when nothing was
// thrown, so one comparison covers both success and failure.
class TestImage : public QObject {
    Q_OBJECT

private slots:
    // The messages are compared whole, including the line number. They also fix the order of the
    // checks where a record is wrong in more than one way.
    void hexErrors_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const auto row = [](const char *name, const std::string &text, const char *message) {
            QTest::newRow(name) << QByteArray::fromStdString(text) << QString::fromUtf8(message);
        };
        row("leading blank", "\n :00000001FF\n", "fw.hex:2: Intel HEX lines start with ':'");
        row("too short", ":0000001FF\n", "fw.hex:1: truncated HEX record");
        // The line is 12 characters long with its colon. Whole bytes need two digits each, so a
        // sound record has an odd length.
        row("even digit count", ":00000001FF0\n", "fw.hex:1: truncated HEX record");
        row("bad digit", ":0000000G01\n", "fw.hex:1: invalid hex digit");
        // This record claims one data byte and carries none, and its bytes add up to 1. The
        // checksum is reported, so it is checked before the length.
        row("checksum before length", ":0100000000\n", "fw.hex:1: checksum mismatch");
        // The checksum holds here (02 + FE = 0x100), which leaves the length at fault: it says two
        // bytes, but there is one.
        row("length field", ":0200000000FE\n", "fw.hex:1: length field does not match the record");
        row("type 6", hexRecord(6, 0, {}) + "\n", "fw.hex:1: unsupported HEX record type 0x06");
        row("short ESA", hexRecord(2, 0, {1}) + "\n", "fw.hex:1: bad ESA record");
        row("long ELA", hexRecord(4, 0, {1, 2, 3}) + "\n", "fw.hex:1: bad ELA record");
        row("only end of file", eof + "\n", "fw.hex contains no data records");
        // An empty data record is legal, yet it adds no bytes, so the file counts as having no
        // data.
        row("only empty data records", hexRecord(0, 0, {}) + "\n", "fw.hex contains no data records");
        row("line counted across a run of blank lines", std::string(20, '\n') + ":0000000G01\n",
            "fw.hex:21: invalid hex digit");
        row("blank run ends inside an indented line", hexRecord(0, 0, {1}) + std::string(10, '\n') + " \t:00000001FF\n",
            "fw.hex:11: Intel HEX lines start with ':'");
        // The length field is one byte and cannot say 300, so such a record can never match its
        // own length.
        row("record longer than 255 bytes", hexRecord(0, 0, filled(300, 1)) + "\n",
            "fw.hex:1: length field does not match the record");
        // The bad digit comes after the 300 data bytes and is still what gets reported, so digits
        // are checked to the end of the line before the length is.
        row("bad digit past 255 bytes", hexRecord(0, 0, filled(300, 1)) + "G0\n", "fw.hex:1: invalid hex digit");
        // The data would start at 0xFFFF0000 + 0xFFF8 = 0xFFFFFFF8 and needs 16 bytes, of which
        // only 8 fit below the end of the 32-bit range.
        row("record past the address space", lines({elaRecord(0xFFFF), hexRecord(0, 0xFFF8, filled(16, 1))}),
            "fw.hex:2: HEX record runs past address 0xFFFFFFFF");
    }
    void hexErrors()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(thrownText([&] { parseIntelHex("fw.hex", text.toStdString()); }), FETCHED(QString, message));
    }

    void hexLayouts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("spans");
        const auto a = filled(16, 0xA1), b = filled(16, 0xB2);
        // A space and a tab after the record, followed by the CR, must all be dropped before the
        // digits are counted.
        QTest::newRow("CRLF and trailing blanks")
            << QByteArray::fromStdString(lines({elaRecord(0x0800), hexRecord(0, 0, a) + " \t", eof}, "\r\n"))
            << "08000000+16";
        // The upper record comes first in the file; the spans are still sorted by address and
        // joined into one.
        QTest::newRow("adjacent records join")
            << QByteArray::fromStdString(lines({elaRecord(0x0800), hexRecord(0, 0x10, b), hexRecord(0, 0, a)}))
            << "08000000+32";
        // The first record ends at 0x10 and the second starts at 0x20. The parser leaves the hole
        // alone; filling it is the work of coalesceImage.
        QTest::newRow("gap keeps two spans")
            << QByteArray::fromStdString(lines({elaRecord(0x0800), hexRecord(0, 0, a), hexRecord(0, 0x20, b)}))
            << "08000000+16 08000020+16";
        // The segment 0x1000 adds 0x10000 and the linear base adds 0x08000000. With the record's
        // own 0x10 that makes 0x08010010, so neither base replaces the other.
        QTest::newRow("ESA and ELA both added")
            << QByteArray::fromStdString(lines({hexRecord(2, 0, {0x10, 0x00}), elaRecord(0x0800), hexRecord(0, 0x10, a)}))
            << "08010010+16";
        // The last line would be an error if it were parsed, so a clean result shows that reading
        // stops at the end record.
        QTest::newRow("records after end of file are not read")
            << QByteArray::fromStdString(lines({elaRecord(0x0800), hexRecord(0, 0, a), eof, ":garbage"}))
            << "08000000+16";
        QTest::newRow("no end-of-file record") << QByteArray::fromStdString(lines({hexRecord(0, 0x100, a)}))
                                                << "00000100+16";
        // Types 5 and 3 hold a start address and no flash contents. They must neither fail nor
        // change the base of the data that follows.
        QTest::newRow("start address records ignored")
            << QByteArray::fromStdString(lines({hexRecord(5, 0, {8, 0, 1, 0xC1}), hexRecord(3, 0, {0, 0, 0, 0}),
                                                hexRecord(0, 0, a)}))
            << "00000000+16";
    }
    void hexLayouts()
    {
        QFETCH(QByteArray, text);
        const Image image = parseIntelHex("fw.hex", text.toStdString());
        QCOMPARE(spansOf(image), FETCHED(QString, spans));
    }

    // A text without its end-of-file record still reads; the caller is told.
    void endRecordIsTold_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("endRecord");
        const auto a = filled(16, 0xA1), b = filled(16, 0xB2);
        const auto row = [](const char *name, const std::string &text, bool end) {
            QTest::newRow(name) << QByteArray::fromStdString(text) << end;
        };
        // The rows pair rising and falling record order with and without the end record, since the
        // flag must be right whichever way the records are ordered.
        row("in order, with the record", lines({hexRecord(0, 0, a), hexRecord(0, 0x10, b), eof}), true);
        row("in order, cut before the record", lines({hexRecord(0, 0, a), hexRecord(0, 0x10, b)}), false);
        row("out of order, with the record", lines({hexRecord(0, 0x10, b), hexRecord(0, 0, a), eof}), true);
        row("out of order, cut before the record", lines({hexRecord(0, 0x10, b), hexRecord(0, 0, a)}), false);
        row("record followed by garbage", lines({hexRecord(0, 0, a), eof, ":garbage"}), true);
    }
    void endRecordIsTold()
    {
        QFETCH(QByteArray, text);
        // Starts as the opposite of the expected value, so the test passes only if the parser
        // writes the flag in both cases, true and false.
        bool endRecord = !FETCHED(bool, endRecord);
        const Image image = parseIntelHex("fw.hex", text.toStdString(), &endRecord);
        QCOMPARE(endRecord, FETCHED(bool, endRecord));
        // The count is 32 bytes, or 16 in the row that has no B2 record.
        QCOMPARE(image.bytesInRecords, std::uint64_t(32 - (text.contains("B2") ? 0 : 16)));
    }

    void laterAddressWinsOverlap()
    {
        // the record with the higher start wins, whatever the file order
        const std::string text = lines({hexRecord(0, 0x08, filled(16, 0xBB)), hexRecord(0, 0, filled(16, 0xAA))});
        // The records cover 0 to 15 and 8 to 23. The second one in the file starts lower, so it
        // gives way from address 8 on and the result is 24 bytes long.
        const Image image = parseIntelHex("fw.hex", text);
        QCOMPARE(spansOf(image), QString("00000000+24"));
        QCOMPARE(image.spans[0].data[7], std::uint8_t(0xAA));
        QCOMPARE(image.spans[0].data[8], std::uint8_t(0xBB));
        QCOMPARE(image.spans[0].data[23], std::uint8_t(0xBB));
        QCOMPARE(image.start, 0u);
        QCOMPARE(image.end, 24u);
        // The eight shared bytes are counted once: 24, not the 32 that the two records hold.
        QCOMPARE(image.bytesInRecords, std::uint64_t(24));
    }

    // Records in rising order are joined as they come; one that lands below
    // the end of the previous ones gives the same bytes as sorting them all.
    void laterRecordBelowJoinedOnes()
    {
        // Sorted by start, the records lie at 0x00, 0x08, 0x10 and 0x40. Each later one overwrites
        // its predecessor, so the third record in the file keeps only bytes 8 to 15: the AA bytes
        // below it stay, and the BB record covers its upper half.
        const std::string text = lines({hexRecord(0, 0x00, filled(16, 0xAA)), hexRecord(0, 0x10, filled(16, 0xBB)),
                                        hexRecord(0, 0x08, filled(16, 0xCC)), hexRecord(0, 0x40, filled(4, 0xDD))});
        const Image image = parseIntelHex("fw.hex", text);
        QCOMPARE(spansOf(image), QString("00000000+32 00000040+4"));
        const std::vector<std::uint8_t> &bytes = image.spans[0].data;
        QCOMPARE(bytes[7], std::uint8_t(0xAA));
        QCOMPARE(bytes[8], std::uint8_t(0xCC));  // starts above the first record
        QCOMPARE(bytes[15], std::uint8_t(0xCC));
        QCOMPARE(bytes[16], std::uint8_t(0xBB)); // starts above the third
        QCOMPARE(bytes[31], std::uint8_t(0xBB));
        // 32 + 4 bytes after merging, although the four records carry 52 between them.
        QCOMPARE(image.bytesInRecords, std::uint64_t(36));
    }

    // What a file is follows from its bytes, never from its name.
    void loadImageChoosesByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("spans");
        const QByteArray hex = QByteArray::fromStdString(lines({elaRecord(0x0800), hexRecord(0, 0, filled(16, 1)), eof}));
        // The vector from applicationBytes lives until the end of this statement, and QByteArray
        // copies from it before then, so the pointer does not outlive its data.
        const QByteArray app(reinterpret_cast<const char *>(flashtest::applicationBytes(4096).data()), 4096);
        QTest::newRow("upper-case HEX") << "FW.HEX" << hex << "08000000+16";
        QTest::newRow("HEX text named .bin") << "fw.bin" << hex << "08000000+16";
        QTest::newRow("HEX text without an extension") << "hex" << hex << "08000000+16";
        // Blank lines before the first colon do not turn HEX text into a raw image.
        QTest::newRow("HEX text after blank lines") << "fw.img" << "\r\n\n" + hex << "08000000+16";
        // Editors on some systems open a UTF-8 text with a byte-order mark.
        QTest::newRow("HEX text after a byte-order mark") << "fw.hex" << "\xEF\xBB\xBF" + hex << "08000000+16";
        QTest::newRow("HEX text after a byte-order mark, named .bin") << "fw.bin" << "\xEF\xBB\xBF" + hex << "08000000+16";
        QTest::newRow("HEX text after a byte-order mark and blank lines") << "fw.hex" << "\xEF\xBB\xBF\r\n" + hex
                                                                          << "08000000+16";
        // No colon starts these bytes, so the .hex name is ignored and the image is placed at the
        // base address passed to loadImage.
        QTest::newRow("raw image named .hex") << "fw.hex" << app << "08000000+4096";
        QTest::newRow("raw image named .hex.bak") << "fw.hex.bak" << app << "08000000+4096";
    }
    void loadImageChoosesByContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(FETCHED(QString, name));
        writeBytes(path, FETCHED(QByteArray, bytes));
        // The flag must come back true in every row, the raw images included: they have no end
        // record that could be missing, so loadImage reports them as complete.
        bool endRecord = false;
        QCOMPARE(spansOf(loadImage(path.toStdString(), 0x08000000, &endRecord)), FETCHED(QString, spans));
        QVERIFY(endRecord);
    }

    // An image is taken only as Intel HEX or as raw bytes that begin with a
    // vector table; anything else is refused, naming what it looks like. A
    // DFU suffix counts only with its CRC.
    void onlyImagesAreRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind"); // empty: read as a raw image
        const QByteArray app(reinterpret_cast<const char *>(flashtest::applicationBytes(4096).data()), 4096);
        // Appends a 16-byte DFU suffix: eight bytes of fields, "UFD", the length 16, and a CRC
        // over everything before it, low byte first. dfuForm chooses between the complemented CRC
        // and the plain CRC-32, and both must be recognised.
        const auto suffixed = [](const QByteArray &payload, bool dfuForm) {
            // Device, product, vendor, DFU version, signature, length, then the CRC.
            QByteArray file = payload + QByteArray::fromHex("ffff11df83041a01") + "UFD" + char(16);
            std::uint32_t crc = fenkflash::crc32(reinterpret_cast<const std::uint8_t *>(file.constData()), std::size_t(file.size()));
            if (dfuForm)
                crc = ~crc;
            for (int i = 0; i < 4; ++i)
                file += char(crc >> (8 * i));
            return file;
        };
        const QByteArray dfuse = "DfuSe" + QByteArray::fromHex("01") + QByteArray(5, '\0') + char(1) + "Target" + app;
        // This file also ends in a valid DFU suffix, but the signature at its start decides, so
        // the message names the more exact kind.
        QTest::newRow("DfuSe file") << "fw.dfu" << suffixed(dfuse, true) << "a DfuSe file (.dfu)";
        QTest::newRow("DfuSe file named .bin") << "fw.bin" << dfuse << "a DfuSe file (.dfu)";
        QTest::newRow("image with a DFU suffix") << "fw.bin" << suffixed(app, true) << "a DFU file (it ends in a DFU suffix)";
        QTest::newRow("DFU suffix with a plain CRC-32") << "fw.bin" << suffixed(app, false) << "a DFU file (it ends in a DFU suffix)";
        // One byte is gone, so the suffix is no longer in its place at the end. The reader must
        // still find what is left of it and tell how many bytes are missing.
        QTest::newRow("DFU file cut by one byte") << "fw.bin" << suffixed(app, true).chopped(1)
                                                  << "a DFU file cut short by 1 byte (its DFU suffix is incomplete)";
        QTest::newRow("DFU file padded by one byte") << "fw.bin" << suffixed(app, true) + '\xFF'
                                                     << "a DFU file with 1 byte after its DFU suffix";
        QTest::newRow("DFU file cut by three bytes") << "fw.bin" << suffixed(app, true).chopped(3)
                                                     << "a DFU file cut short by 3 bytes (its DFU suffix is incomplete)";
        // Bytes after the suffix move it away from the end of the file. The suffix is still found,
        // and the padding is counted in the message.
        QTest::newRow("DFU file padded by 40 bytes") << "fw.bin" << suffixed(app, true) + QByteArray(40, '\0')
                                                     << "a DFU file with 40 bytes after its DFU suffix";
        // The image and its suffix take 4096 + 16 bytes; another 4080 bring the file to 8192.
        QTest::newRow("DFU file padded to a 4 KiB boundary") << "fw.bin" << suffixed(app, true) + QByteArray(4096 - 16, '\xFF')
                                                             << "a DFU file with 4080 bytes after its DFU suffix";
        // "UFD" and 16 where a suffix would be, but no CRC of the file after them.
        QByteArray marked = app;
        // Counted from the end, a suffix has "UFD" at 8 and its length at 5, with the CRC in the
        // last four bytes. Four bytes are replaced by four, so the file keeps its size.
        marked.replace(4096 - 8, 4, "UFD\x10");
        QTest::newRow("raw image that merely reads UFD near its end") << "fw.bin" << marked << "";
        // One rule for a file that ends in a DFU suffix, whatever it holds
        // before it: it is a DFU file, refused.
        const QByteArray hex = QByteArray::fromStdString(lines({elaRecord(0x0800), hexRecord(0, 0, filled(16, 1)), eof}));
        // The text starts with a colon and would parse as HEX, so the suffix must be looked for
        // before the text is parsed.
        QTest::newRow("HEX text with a DFU suffix") << "fw.hex" << suffixed(hex, true) << "a DFU file (it ends in a DFU suffix)";
        QTest::newRow("HEX text with a DFU suffix, padded") << "fw.hex" << suffixed(hex, true) + '\n'
                                                            << "a DFU file with 1 byte after its DFU suffix";
        QTest::newRow("HEX text after a byte-order mark, with a DFU suffix") << "fw.hex" << suffixed("\xEF\xBB\xBF" + hex, false)
                                                                             << "a DFU file (it ends in a DFU suffix)";
        // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
        // escape. In this row and the ones below, a sound image follows the signature, so the file
        // is refused for its first bytes.
        QTest::newRow("ELF") << "fw.elf" << QByteArray("\x7F" "ELF\x01\x01\x01") + app << "an ELF file";
        QTest::newRow("ZIP bundle") << "bundle.bin" << QByteArray("PK\x03\x04") + app << "a ZIP archive";
        QTest::newRow("gzip") << "fw.bin.gz" << QByteArray("\x1F\x8B\x08") + app << "a gzip archive";
        // The size is given because the signature contains zero bytes, where a QByteArray made
        // from a plain literal would stop.
        QTest::newRow("xz") << "fw.bin" << QByteArray("\xFD" "7zXZ\0\0\x04", 8) + app << "an xz archive";
        QTest::newRow("bzip2") << "fw.bin" << QByteArray("BZh91AY&SY") + app << "a bzip2 archive";
        QTest::newRow("zstd") << "fw.bin" << QByteArray("\x28\xB5\x2F\xFD\x04\x00") + app << "a zstd archive";
        QTest::newRow("7z") << "fw.bin" << QByteArray("7z\xBC\xAF\x27\x1C\x00\x04") + app << "a 7z archive";
        // A tar file has its mark at offset 257 and not at the start: 11 bytes of name and 246
        // zeros come before it.
        QByteArray tar = QByteArray("dralvex.bin") + QByteArray(257 - 11, '\0') + "ustar\x00" "00" + app;
        QTest::newRow("tar") << "fw.bin" << tar << "a tar archive";
        QTest::newRow("Windows executable") << "fw.bin" << QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + app << "a Windows executable";
        QTest::newRow("UF2") << "fw.uf2" << QByteArray("UF2\n\x57\x51\x5D\x9E") + app << "a UF2 file";
        QTest::newRow("S-record text") << "fw.srec" << QByteArray("S00F000068656C6C6F20202020200000\nS1130000") << "Motorola S-record text";
        QTest::newRow("plain text") << "notes.bin" << QByteArray("firmware for the ECU, version 3\n") << "text";
        // Told apart from other data without a vector table, so the user learns that the file is a
        // dump of empty flash.
        QTest::newRow("erased flash") << "blank.bin" << QByteArray(4096, '\xFF') << "erased flash (every byte 0xFF)";
        // A vector table check needs the stack pointer and the reset vector, eight bytes in all. A
        // shorter file gets its own message, with "byte" in the singular here.
        QTest::newRow("one byte") << "fw.bin" << QByteArray("D") << "1 byte of data, too short to hold a vector table";
        QByteArray evenReset = app;
        // Byte 4 is the low byte of the reset vector, so 0x080001C1 becomes 0x080001C0. Cortex-M
        // code runs in Thumb state, and its vectors must have the lowest bit set.
        evenReset[4] = '\xC0';
        QTest::newRow("even reset vector") << "fw.bin" << evenReset
            << "data that does not begin with an STM32 vector table (stack pointer 0x20020000, reset vector 0x080001C0)";
        // The image now ends at 0x08000100, while its reset vector still points to 0x080001C1,
        // past the last byte.
        QByteArray resetPastEnd = app.left(0x100);
        QTest::newRow("reset vector past the image") << "fw.bin" << resetPastEnd
            << "data that does not begin with an STM32 vector table (stack pointer 0x20020000, reset vector 0x080001C1)";
        QTest::newRow("raw image") << "fw.bin" << app << "";
    }
    void onlyImagesAreRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(FETCHED(QString, name));
        writeBytes(path, bytes);
        // loadImage picks the reader from the content and readBinary takes the file as raw from
        // the start. Both must give the same verdict, so no caller gets round the check by calling
        // readBinary directly.
        const QString error = thrownText([&] { loadImage(path.toStdString(), 0x08000000); });
        const QString raw = thrownText([&] { readBinary(path.toStdString(), 0x08000000); });
        if (kind.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(raw, QString());
            // A raw image becomes one span at the base address, with every byte of the file in it.
            QCOMPARE(spansOf(readBinary(path.toStdString(), 0x08000000)), QStringLiteral("08000000+%1").arg(bytes.size()));
            return;
        }
        QCOMPARE(error, path + " is " + kind + ", not a raw firmware image; flash the .hex or .bin build instead");
        QCOMPARE(raw, error);
        // The failure code is derived from the message text, so a change to that wording can also
        // change the code the user gets. This line ties the two together.
        QCOMPARE(classifyFailure("Preflight", error.toStdString()).code, std::string("IMAGE_INVALID"));
    }

    // A raw image is read without a device: its stack pointer may lie in the
    // RAM of any family, up to a region's end, but not where no family has RAM.
    void stackInAnyFamilysRam_data()
    {
        // The rows stand on both sides of each boundary. A region's end itself is allowed, because
        // the processor lowers the stack pointer before it stores, so a full-size stack starts one
        // past the last RAM byte: 0x10010000 is taken and 0x10010004 is not.
        QTest::addColumn<uint>("stack");
        QTest::addColumn<bool>("taken");
        QTest::newRow("F4 CCM RAM") << 0x1000FFF0u << true;
        QTest::newRow("F4 CCM RAM, its end") << 0x10010000u << true;
        QTest::newRow("past the CCM RAM") << 0x10010004u << false;
        QTest::newRow("below the CCM RAM") << 0x0FFFFFF0u << false;
        QTest::newRow("F4 SRAM") << 0x2001FFF0u << true;
        QTest::newRow("F7 SRAM, its end") << 0x20080000u << true;
        QTest::newRow("past every SRAM at 0x20000000") << 0x20080004u << false;
        QTest::newRow("H7 AXI SRAM") << 0x2407FFF0u << true;
        QTest::newRow("past the AXI SRAM") << 0x24100004u << false;
        // The lowest address of a region is taken as well, not just the addresses inside it.
        QTest::newRow("H7 SRAM1") << 0x30000000u << true;
        QTest::newRow("past the H7 SRAM3") << 0x30048004u << false;
        QTest::newRow("H7 SRAM4") << 0x3800FFF0u << true;
        // This address lies just below the region at 0x30000000, so the families' RAM areas are
        // checked one by one and not as one wide range.
        QTest::newRow("no RAM at 0x2FFFFFF0") << 0x2FFFFFF0u << false;
    }
    void stackInAnyFamilysRam()
    {
        QFETCH(uint, stack);
        std::vector<std::uint8_t> bytes = flashtest::applicationBytes(4096);
        // Overwrites the first word, the initial stack pointer, low byte first: 0x1000FFF0 is
        // stored as F0 FF 00 10. The reset vector stays valid, so the verdict depends on the stack
        // pointer alone.
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(i)] = std::uint8_t(stack >> (8 * i));
        QTemporaryDir dir;
        const QString path = dir.filePath("fw.bin");
        writeBytes(path, QByteArray(reinterpret_cast<const char *>(bytes.data()), 4096));
        const QString error = thrownText([&] { loadImage(path.toStdString(), 0x08000000); });
        // The address is padded to eight digits, since 0x0FFFFFF0 would otherwise print as FFFFFF0
        // and not match the message.
        QCOMPARE(error, FETCHED(bool, taken) ? QString()
                                             : path + QStringLiteral(" is data that does not begin with an STM32 vector "
                                                                     "table (stack pointer 0x%1, reset vector 0x080001C1), "
                                                                     "not a raw firmware image; flash the .hex or .bin "
                                                                     "build instead")
                                                          .arg(QString::number(stack, 16).toUpper().rightJustified(8, QChar('0'))));
    }

    void fileBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<uint>("base");
        QTest::addColumn<QString>("message"); // %1 is the path
        QTest::newRow("empty binary") << "e.bin" << qint64(0) << 0x08000000u << "%1 is empty";
        // One byte over the limit; the file need not hold a vector table, because its size is
        // checked first.
        QTest::newRow("binary over 16 MiB") << "big.bin" << qint64(16 * 1024 * 1024 + 1) << 0x08000000u
                                            << "%1 is larger than 16 MiB; this is not a firmware image";
        // 0xFFFFFFF0 + 32 is 0x100000010, which no longer fits in 32 bits. The end has to be
        // worked out in a wider type, or it would wrap round to 0x10 and look valid.
        QTest::newRow("binary past the address space") << "top.bin" << qint64(32) << 0xFFFFFFF0u
                                                       << "%1 at 0xFFFFFFF0 runs past address 0xFFFFFFFF";
        // The limit is higher than for raw files because HEX text spends more than two characters
        // on each data byte.
        QTest::newRow("HEX over 64 MiB") << "big.hex" << qint64(64 * 1024 * 1024 + 1) << 0u
                                         << "%1 is larger than 64 MiB; this is not a firmware HEX file";
        // The size -1 means that no file is created, so the path given to loadImage does not
        // exist.
        QTest::newRow("missing file") << "" << qint64(-1) << 0u << "cannot open %1";
    }
    void fileBounds()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(name.isEmpty() ? "missing.bin" : name);
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Without the colon the file would start with a zero byte, be taken as raw, and fail
            // with the 16 MiB message instead.
            if (name.endsWith(".hex"))
                file.write(":"); // HEX text, as far as its first byte tells
            QVERIFY(file.resize(size)); // sparse: nothing is read before the size check
        }
        QCOMPARE(thrownText([&] { loadImage(path.toStdString(), FETCHED(uint, base)); }),
                 FETCHED(QString, message).arg(path));
    }

    void coalesceFillsGaps()
    {
        Image image;
        image.path = "fw.hex";
        // The spans are set by hand here, so normalize() has to run before the image is passed on,
        // as it does in coalesceExtent below.
        image.spans = {{0x08000000, filled(16, 1)}, {0x08000100, filled(16, 2)}};
        image.normalize();
        const Image one = coalesceImage(image);
        // The second span ends at 0x100 + 16 = 0x110, which is 272 bytes from the start. The hole
        // from 0x10 to 0xFF is filled with 0xFF, the value of erased flash.
        QCOMPARE(spansOf(one), QString("08000000+272"));
        // After coalescing, the filled bytes are counted too: 272 instead of the 32 that the spans
        // held.
        QCOMPARE(one.bytesInRecords, std::uint64_t(0x110));
        QCOMPARE(one.end, 0x08000110u);
        QCOMPARE(one.spans[0].data[0x10], std::uint8_t(0xFF));
        QCOMPARE(one.spans[0].data[0xFF], std::uint8_t(0xFF));
        QCOMPARE(one.spans[0].data[0x100], std::uint8_t(2));
    }

    // The limit of 16 MiB includes its last value. It bounds the memory that two stray records far
    // apart can make the filled image take.
    void coalesceExtent_data()
    {
        QTest::addColumn<uint>("extent");
        QTest::addColumn<bool>("fits");
        QTest::newRow("exactly 16 MiB") << uint(16 * 1024 * 1024) << true;
        QTest::newRow("one byte more") << uint(16 * 1024 * 1024 + 1) << false;
    }
    void coalesceExtent()
    {
        QFETCH(uint, extent);
        Image image;
        // Two single bytes, one at the first address and one at the last, so the extent is exact
        // while the test data stays tiny.
        image.spans = {{0x08000000, filled(1, 1)}, {0x08000000 + extent - 1, filled(1, 2)}};
        image.normalize();
        const QString error = thrownText([&] { coalesceImage(image); });
        // Checks first whether it threw at all, then the wording, so a row that should fit does
        // not need a message of its own.
        QCOMPARE(error.isEmpty(), FETCHED(bool, fits));
        if (!error.isEmpty())
            QCOMPARE(error, QString("hex spans are too far apart to coalesce into one flash image"));
    }

    void writeFileEmptyAndNull()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("empty.bin").toStdString();
        // An empty vector is a valid request and leaves a file of zero bytes; it must not be
        // mistaken for the null buffer case below, which has a size but no data.
        writeFile(path, std::vector<std::uint8_t>{});
        QVERIFY(QFileInfo::exists(QString::fromStdString(path)));
        QCOMPARE(QFileInfo(QString::fromStdString(path)).size(), 0);
        QCOMPARE(thrownText([&] { writeFile(path, nullptr, 4); }), QString::fromStdString("cannot write " + path + ": null buffer"));
        // The parent folder "no" does not exist and is not created on the way; the error names the
        // full path.
        QCOMPARE(thrownText([&] { writeFile(dir.filePath("no/x.bin").toStdString(), std::vector<std::uint8_t>{1}); }),
                 "cannot create " + dir.filePath("no/x.bin"));
    }
};

// Runs the tests with a core application and no GUI, so they also work on a machine without a
// display.
QTEST_GUILESS_MAIN(TestImage)
#include "tst_image.moc"
