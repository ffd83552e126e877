// Which request payloads count as reads for a proxy peer that may not change
// the ECU: the definition's own read commands, matched by their fixed bytes,
// and the usual letters of a kind the definition does not name.

#include "TestDefinition.h"

#include "comms/ReadRequests.h"

#include "ini/IniParser.h"

#include <QTest>

using namespace vl::comms;

namespace {

// Kept as plain int in the test table, so the enum needs no metatype. kNone means that allows()
// passes a null pointer, whatever definitionOf() returns for it.
enum DefinitionKind { kNone, kNamesNoReads, kNamesReads, kTableCrc };

// The CRC commands of a definition for the newer protocol mode: a page CRC
// and a table CRC of any part of a page.
constexpr char kTableCrcDefinition[] = R"([MegaTune]
signature = "tables 1.0"
[Constants]
endianness = little
nPages = 2
pageSize = 128, 64
pageIdentifier = "\$tsCanId\x01", "\$tsCanId\x02"
burnCommand = "b%2i", "b%2i"
pageReadCommand = "p%2i%2o%2c", "p%2i%2o%2c"
crc32CheckCommand = "d%2i", "d%2i"
tableCrcCommand = "k\$tsCanId%2i%2o%2c" ; CRC of part of a page
blockingFactor = 256
)";

vl::ini::IniFile definitionOf(int kind)
{
    // This kind is parsed from text, so the table CRC command arrives the way the parser stores
    // it. The raw string literal hands the parser the backslashes and dollar signs unchanged.
    if (kind == kTableCrc)
        return vl::ini::IniParser().parse(QStringLiteral("tables.ini"), kTableCrcDefinition);
    TestDefinitionShape shape;
    shape.endianness = QStringLiteral("big");
    shape.pageSizes = {128, 64};
    // Returning here leaves out every command set below, so the rows for this kind expect the
    // usual letters R, A and l to count as reads while the burn command stays refused.
    if (kind == kNamesNoReads) {
        shape.pageReadCommand.clear();
        return testDefinition(shape);
    }
    shape.pageReadCommand = QStringLiteral("p%2i%2o%2c");
    shape.crc32CheckCommand = QStringLiteral("d%2i");
    vl::ini::IniFile definition = testDefinition(shape);
    // The doubled backslash keeps the escape as text, which the matching has to decode: the
    // command stands for six payload bytes, a zero and the five letters.
    definition.QueryCommand = QStringLiteral("\\x00Hello");
    // No format follows this percent sign, so it has to match as an ordinary byte.
    definition.VersionInfo = QStringLiteral("S%");
    // The CAN id matches any byte, while 30 after it is fixed. The payload r 05 30 00 00 00 7a
    // fits, with offset 0 and count 122; the same request with 31 in the third byte is refused.
    definition.OchGetCommand = QStringLiteral("r\\$tsCanId\\x30%2o%2c");
    definition.ScatteredOchGetCommand = QStringLiteral("9");
    vl::ini::IniLoggerDefinition logger;
    logger.Name = QStringLiteral("composite");
    logger.StartCommand = QStringLiteral("J");
    // Here the CAN id is written without a backslash, unlike in the output channel command, and
    // still stands for one byte.
    logger.DataReadCommand = QStringLiteral("T$tsCanId\\x00\\x00\\x00\\x02\\x7B");
    definition.LoggerDefinitions.insertOrAssign(logger.Name, logger);
    // Being named in the definition does not make a command a read: the row with exactly these
    // bytes expects a refusal.
    definition.Commands.insertOrAssign(QStringLiteral("cmd_stop_engine"), QStringLiteral("Z\\x00\\x79\\x00\\x00"));
    return definition;
}

} // namespace

class ReadRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void allows_data()
    {
        QTest::addColumn<int>("definition");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("allowed");
        // The size is passed because most of these payloads contain zero bytes, at which a plain C
        // string would end.
        const auto bytes = [](const char *text, int size) { return QByteArray(text, size); };
        // Lengths and page numbers must fit as well as letters. In p 00 02 00 10 00 20 the
        // big-endian fields are page 2, offset 16 and count 32, seven bytes in all; six bytes or
        // page 3 are refused. The table CRC command has eight bytes: the letter, the CAN id and
        // three two-byte fields. So k 00 00 01, the usual CRC check, is too short for that
        // definition.
        const struct {
            const char *name;
            int definition;
            QByteArray payload;
            bool allowed;
        } rows[] = {
            {"no definition: signature", kNone, "Q", true},
            {"no definition: page read R", kNone, bytes("R\x00\x01\x00\x00\x10\x00", 7), true},
            {"no definition: page read r", kNone, bytes("r\x00\x0f\x00\x00\x00\x14", 7), true},
            {"no definition: CRC check", kNone, bytes("k\x00\x00\x01", 4), true},
            {"no definition: output channels A", kNone, "A", true},
            {"no definition: output channels O", kNone, bytes("O\x00\x00\x00\x10", 5), true},
            {"no definition: logger", kNone, bytes("l\x03", 2), true},
            {"no definition: burn", kNone, bytes("B\x00\x01", 3), false},
            {"no definition: chunk write", kNone, bytes("C\x00\x01\x00\x00\x01\x00\x2a", 8), false},
            {"no definition: console", kNone, "Ereboot", false},
            {"no definition: controller command", kNone, bytes("Z\x00\xbb\x00\x00", 5), false},
            {"no definition: empty payload", kNone, QByteArray(), false},
            {"signature query with a byte more", kNone, "QQ", false},
            {"definition without reads: usual page read", kNamesNoReads, bytes("R\x00\x01\x00\x00\x10\x00", 7), true},
            {"definition without reads: usual channels", kNamesNoReads, "A", true},
            {"definition without reads: usual logger", kNamesNoReads, bytes("l\x01", 2), true},
            {"definition without reads: its burn", kNamesNoReads, bytes("B\x00\x01", 3), false},
            {"query the definition names", kNamesReads, bytes("\x00Hello", 6), true},
            {"version with a plain percent", kNamesReads, "S%", true},
            {"usual version letter", kNamesReads, "V", true},
            {"page read, second page", kNamesReads, bytes("p\x00\x02\x00\x10\x00\x20", 7), true},
            {"page read, page it lacks", kNamesReads, bytes("p\x00\x03\x00\x10\x00\x20", 7), false},
            {"page read cut short", kNamesReads, bytes("p\x00\x02\x00\x10\x00", 6), false},
            {"usual page read letter it replaced", kNamesReads, bytes("R\x00\x01\x00\x00\x10\x00", 7), false},
            {"CRC check", kNamesReads, bytes("d\x00\x01", 3), true},
            {"usual CRC letter it replaced", kNamesReads, bytes("k\x00\x00\x01", 4), false},
            {"output channels, any CAN id", kNamesReads, bytes("r\x05\x30\x00\x00\x00\x7a", 7), true},
            {"output channels, other sub-command", kNamesReads, bytes("r\x00\x31\x00\x00\x00\x7a", 7), false},
            {"scattered output channels", kNamesReads, "9", true},
            {"usual channel letter it replaced", kNamesReads, "A", false},
            {"logger start", kNamesReads, "J", true},
            {"logger read", kNamesReads, bytes("T\x00\x00\x00\x00\x02\x7b", 7), true},
            {"usual logger letter it replaced", kNamesReads, bytes("l\x03", 2), false},
            {"controller command", kNamesReads, bytes("Z\x00\x79\x00\x00", 5), false},
            {"page value write letter", kNamesReads, bytes("W\x00\x01\x00\x00\x2a", 6), false},
            {"old write letter", kNamesReads, bytes("M\x00\x01\x00\x00\x2a", 6), false},
            {"table CRC definition: page CRC", kTableCrc, bytes("d\x00\x02", 3), true},
            {"table CRC definition: table CRC", kTableCrc, bytes("k\x00\x00\x01\x00\x00\x00\x10", 8), true},
            {"table CRC definition: table CRC, second page, another CAN id", kTableCrc,
             bytes("k\x04\x00\x02\x20\x00\x10\x00", 8), true},
            {"table CRC definition: table CRC of a page it lacks", kTableCrc,
             bytes("k\x00\x00\x03\x00\x00\x00\x10", 8), false},
            {"table CRC definition: table CRC cut short", kTableCrc, bytes("k\x00\x00\x01\x00\x00\x00", 7), false},
            {"table CRC definition: usual CRC letter", kTableCrc, bytes("k\x00\x00\x01", 4), false},
            {"table CRC definition: its burn", kTableCrc, bytes("b\x00\x01", 3), false},
        };
        // The row name is what a failing run reports, so each one has to tell its case apart.
        for (const auto &row : rows)
            QTest::newRow(row.name) << row.definition << row.payload << row.allowed;
    }

    void allows()
    {
        QFETCH(int, definition);
        QFETCH(QByteArray, payload);
        QFETCH(bool, allowed);
        const vl::ini::IniFile ini = definitionOf(definition);
        // The definition is declared before the object that gets its address, so it is destroyed
        // after it.
        const ReadRequests reads(definition == kNone ? nullptr : &ini);
        QCOMPARE(reads.allows(payload), allowed);
    }
};

// Supplies main() and runs the slots. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(ReadRequestsTest)
#include "tst_readrequests.moc"
