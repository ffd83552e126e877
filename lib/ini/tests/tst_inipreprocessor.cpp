/*
 * Covers the way from the bytes of a definition file to the lines the sections are read from:
 * decoding, line breaks, includes, setting flags and groups, conditions and macros. parse() runs
 * these steps together, and some slots also call a single step such as decodeDefinitionLines(),
 * defineMacro() or resolveInclude() directly. Setting choices have to be put on the parser before
 * parse(), because they decide which branches are kept. Lines left out by a condition are not lost
 * but stay with the definition, up to fixed bounds, and readAlternativeFields() reads fields from
 * them.
 */
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

namespace {

// Gives the keys in the map's own order, which the comparisons below check too; the expected lists
// are not alphabetical, as mainKey after nestedKey shows.
QStringList keysOf(const TextMap &map)
{
    return map.keys();
}

} // namespace

class IniPreprocessorTest : public QObject
{
    Q_OBJECT

private slots:
    void encodings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("UTF-8 with mark") << "encoding-utf8-bom.ini";
        QTest::newRow("Latin-1 without mark") << "encoding-latin1.ini";
        QTest::newRow("UTF-16 LE with mark") << "encoding-utf16le-bom.ini";
        QTest::newRow("UTF-16 BE with mark") << "encoding-utf16be-bom.ini";
    }
    void encodings()
    {
        QFETCH(QString, file);
        // Starts as false, so the check passes only if the reader sets it.
        bool ok = false;
        const QStringList lines = readDefinitionLines(QStringLiteral(VL_FIXTURE_DIR "/") + file, &ok);
        QVERIFY(ok);
        // Decoding leaves the indentation and the quotes in place; trimming and unquoting happen
        // later in the parse, as the bare signature below shows.
        QCOMPARE(lines, QStringList({"[MegaTune]", QString::fromUtf8("   signature = \"20\u00b0C\"")}));
        IniParser parser;
        QCOMPARE(parser.parse(QStringLiteral(VL_FIXTURE_DIR "/") + file).Signature, QString::fromUtf8("20\u00b0C"));
    }

    // Without a mark, bytes that are valid UTF-8 read as UTF-8 (the degree
    // sign of a unit is one character, not "Â°"); any byte UTF-8 cannot hold
    // makes the whole file Latin-1, one character per byte.
    void unmarkedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // The literals are split after \xB0 because a C++ hex escape takes as many hex digits as
        // follow, and the C of the unit would be read as one more.
        QTest::newRow("UTF-8 degree sign") << QByteArray("u = \"\xC2\xB0""C\"\nv = 1") << QStringList({QStringLiteral("u = \"\u00b0C\""), "v = 1"});
        QTest::newRow("UTF-8 three-byte sign") << QByteArray("u = \"\xE2\x80\xB0\"") << QStringList({QStringLiteral("u = \"\u2030\"")});
        QTest::newRow("lone 0xB0 is Latin-1") << QByteArray("u = \"\xB0""C\"") << QStringList({QStringLiteral("u = \"\u00b0C\"")});
        // The choice holds for the whole file: the lone byte on the second line also turns the
        // valid pair on the first into two characters.
        QTest::newRow("UTF-8 then a lone byte is Latin-1")
            << QByteArray("a = \xC2\xB0\nb = \xB0") << QStringList({QStringLiteral("a = \u00c2\u00b0"), QStringLiteral("b = \u00b0")});
        // C0 B0 would decode to 0x30, a plain zero that fits in one byte, and UTF-8 forbids such
        // longer spellings.
        QTest::newRow("overlong form is Latin-1") << QByteArray("a = \xC0\xB0") << QStringList({QStringLiteral("a = \u00c0\u00b0")});
        // E2 announces two more bytes and one follows, so the end of the data must count as an
        // error and must not be read past.
        QTest::newRow("cut sequence at the end is Latin-1") << QByteArray("a = \xE2\x80") << QStringList({QStringLiteral("a = \u00e2\u0080")});
        // ED A0 80 works out to 0xD800, the first of the surrogate codes, which UTF-8 may not
        // hold.
        QTest::newRow("surrogate form is Latin-1") << QByteArray("a = \xED\xA0\x80") << QStringList({QStringLiteral("a = \u00ed\u00a0\u0080")});
        // The byte stands at index 11, behind a run of plain text, so a decoder that steps over
        // ASCII in blocks still has to notice it.
        QTest::newRow("lone byte after eight plain ones")
            << QByteArray("abcdefgh = \xB0") << QStringList({QStringLiteral("abcdefgh = \u00b0")});
        QTest::newRow("UTF-8 sign after eight plain ones")
            << QByteArray("abcdefgh = \xC2\xB0") << QStringList({QStringLiteral("abcdefgh = \u00b0")});
        QTest::newRow("UTF-8 sign after sixteen plain ones")
            << QByteArray("abcdefghijklmnop = \xC2\xB0") << QStringList({QStringLiteral("abcdefghijklmnop = \u00b0")});
        // Mixes the three line breaks with plain and multi-byte lines, and ends without a break,
        // so the last line must still appear.
        QTest::newRow("plain lines between UTF-8 ones")
            << QByteArray("a = \xC2\xB0\nthe plain line of many bytes\r\nc = 2\rd = \xE2\x80\xB0\ne")
            << QStringList({QStringLiteral("a = \u00b0"), "the plain line of many bytes", "c = 2",
                            QStringLiteral("d = \u2030"), "e"});
        QTest::newRow("plain ASCII") << QByteArray("a = 1\r\nb") << QStringList({"a = 1", "b"});
    }
    void unmarkedBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(decodeDefinitionLines(bytes), lines);
    }

    // The rule on random files: without a mark, bytes that are valid UTF-8
    // (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF)
    // read as UTF-8, any other bytes as Latin-1, one character per byte;
    // lines break at LF, CR and CR LF. The model below is written from that
    // rule alone; each seed builds a file of plain text, valid sequences,
    // stray bytes and line breaks and compares the two line lists.
    void unmarkedBytesFollowTheRule()
    {
        // Decodes one sequence at a time: the lead byte gives the number of following bytes and
        // the first bits, every following byte adds six bits, and the finished code is then
        // checked against its range.
        const auto validUtf8 = [](const QByteArray &bytes) {
            qsizetype i = 0;
            while (i < bytes.size()) {
                const uchar c = uchar(bytes[i]);
                int more = 0;
                uint code = 0;
                if (c < 0x80) {
                    ++i;
                    continue;
                }
                // C0 and C1 are missing from the range because they could start nothing but
                // overlong forms; 80 to BF are following bytes and fall through to the rejection
                // as well.
                if (c >= 0xC2 && c <= 0xDF) {
                    more = 1;
                    code = c & 0x1F;
                } else if (c >= 0xE0 && c <= 0xEF) {
                    more = 2;
                    code = c & 0x0F;
                } else if (c >= 0xF0 && c <= 0xF4) {
                    // The lead stops at F4, since F5 and above would start codes past U+10FFFF.
                    more = 3;
                    code = c & 0x07;
                } else {
                    return false;
                }
                // i + more is the index of the sequence's last byte. For E2 80 alone, i is 0 and
                // more is 2, which reaches the size of 2, so the form is cut short.
                if (i + more >= bytes.size())
                    return false;
                for (int k = 1; k <= more; ++k) {
                    const uchar d = uchar(bytes[i + k]);
                    if ((d & 0xC0) != 0x80)
                        return false;
                    // For C2 B0 the lead leaves 2, and (2 << 6) | 0x30 gives 0xB0, the degree
                    // sign.
                    code = (code << 6) | (d & 0x3F);
                }
                // Holds the smallest code that needs the given number of following bytes, so
                // anything below it is overlong. Entry 0 just keeps the index equal to more. The
                // upper limit is still needed: F4 90 80 80 passes the lead check but gives
                // 0x110000.
                const uint least[] = {0, 0x80, 0x800, 0x10000};
                if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                i += more + 1;
            }
            return true;
        };
        // Decides the encoding once for the whole input and splits afterwards, so the breaks are
        // found among characters and not among bytes.
        const auto modelLines = [&](const QByteArray &bytes) {
            const QString text = validUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
            QStringList lines;
            QString line;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] == u'\r' || text[i] == u'\n') {
                    lines.append(line);
                    line.clear();
                    // Steps over the LF of a CR LF pair, which would otherwise add an empty line;
                    // an LF followed by CR still makes two breaks.
                    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                        ++i;
                } else {
                    line += text[i];
                }
            }
            // Text after the last break is a line of its own, but a final break adds no empty one:
            // "a\n" gives one line and "\n" gives one empty line.
            if (!line.isEmpty())
                lines.append(line);
            return lines;
        };
        // The order matters: the nine pieces at indexes 0 to 8 are valid text and the rest are
        // stray bytes, and the draw below relies on that border. Neighbours can also join into
        // something valid, as E2 80 followed by 80 does, so validity is judged on the finished
        // bytes and not on the pieces.
        const QList<QByteArray> pieces = {"a", "x = 1", " ", "\n", "\r", "\r\n", "\xC2\xB0", "\xE2\x80\xB0",
                                          "\xF0\x9F\x94\xA7", "\xB0", "\xC0\xB0", "\xED\xA0\x80", "\xE2\x80",
                                          "\xF4\x90\x80\x80", "\xFF", "\x80"};
        for (quint32 seed = 1; seed <= 400; ++seed) {
            // Seeding with the loop number makes a run repeatable, so the seed in a failure
            // message rebuilds the same bytes.
            QRandomGenerator random(seed);
            QByteArray bytes;
            // The upper bound is exclusive, so a file has 1 to 23 pieces.
            const int count = random.bounded(1, 24);
            // Most files are clean text: invalid pieces only in some.
            const bool strays = random.bounded(3) == 0;
            for (int i = 0; i < count; ++i) {
                int at = random.bounded(pieces.size());
                // In a clean file an index of 9 or more is drawn again from the first nine, which
                // keeps the strays out.
                if (!strays && at >= 9)
                    at = random.bounded(9);
                bytes += pieces[at];
            }
            // The model speaks of unmarked bytes, so input that opens with a UTF-8 or UTF-16 mark
            // is passed over.
            if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
                continue;
            const QStringList read = decodeDefinitionLines(bytes);
            QVERIFY2(read == modelLines(bytes),
                     qPrintable(QStringLiteral("seed %1: bytes %2").arg(seed).arg(QString::fromLatin1(bytes.toHex(' ')))));
        }
    }

    // Each file of a parse is read in its own form: a UTF-8 main file may
    // include a Latin-1 one.
    void includesReadEachInItsOwnForm()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Returns a bool for the caller to check, since QVERIFY leaves the function it stands in.
        // The QFile is closed when the helper returns, so the bytes are on disk before the parser
        // opens the file.
        const auto write = [&dir](const char *name, const QByteArray &bytes) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write("main.ini", "[MegaTune]\n   signature = \"main \xC2\xB0""C\"\n#include old.ini\n"));
        QVERIFY(write("old.ini", "[Constants]\n   unitText = \"\xB0""F\"\n"));
        IniParser parser;
        const IniFile definition = parser.parse(dir.filePath("main.ini"));
        QVERIFY(parser.readError().isEmpty());
        QCOMPARE(definition.Signature, QStringLiteral("main \u00b0C"));
        // The header value keeps its quotes, while the signature above is stored without them;
        // what matters here is that both degree signs are one character.
        QCOMPARE(*definition.Constants.find("unitText"), QStringLiteral("\"\u00b0F\""));
    }

    // A file that holds UTF-8 text and one byte no UTF-8 text holds is read
    // as Latin-1, and the parse says which line holds that byte and how its
    // UTF-8 text then reads; a file of Latin-1, UTF-8 or plain ASCII has
    // nothing to say. An included file is named by its own name.
    void aFileReadAsLatin1SaysWhy_data()
    {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QByteArray>("included");
        QTest::addColumn<QStringList>("notes");
        const QByteArray header = "[MegaTune]\n   signature = \"x\"\n#include more.ini\n";
        // QString::arg() replaces the lowest-numbered place that is left, so the rows must fill
        // file, line, byte, character, line and reading in this order. The call with two strings
        // fills the byte and the character together.
        const QString broken = QStringLiteral("INI: %1 is read as Latin-1, one byte to a character: line %2 holds "
                                              "the byte 0x%3, which no UTF-8 text holds, so its UTF-8 text reads "
                                              "otherwise (\"%4\" on line %5 reads %6).");
        QTest::newRow("one byte past the UTF-8")
            << header + "[Constants]\n u = \"\xC2\xB0""C\"\n\n v = \"\xFF\"\n" << QByteArray()
            << QStringList{broken.arg("main.ini").arg(7).arg("FF", QStringLiteral("\u00b0")).arg(5).arg(QStringLiteral("\"\u00c2\u00b0\""))};
        QTest::newRow("the byte before the UTF-8, lines ended by \\r")
            << QByteArray("a = \xB0\rb = 1\r\nc = \xE2\x80\xB0\r") << QByteArray()
            << QStringList{broken.arg("main.ini").arg(1).arg("B0", QStringLiteral("\u2030")).arg(3).arg("as 3 other characters")};
        QTest::newRow("a character that shows as Latin-1 told before one that does not")
            << QByteArray("a = \xE2\x80\x93\nb = \xB0\nc = \xC2\xB0\n") << QByteArray()
            << QStringList{broken.arg("main.ini").arg(2).arg("B0", QStringLiteral("\u00b0")).arg(3).arg(QStringLiteral("\"\u00c2\u00b0\""))};
        // The line numbers start again in the included file, and both findings stand on its second
        // line.
        QTest::newRow("in the included file")
            << header << QByteArray("[Constants]\n u = \"\xC2\xB0\" \xC0\xB0\n")
            << QStringList{broken.arg("more.ini").arg(2).arg("C0", QStringLiteral("\u00b0")).arg(2).arg(QStringLiteral("\"\u00c2\u00b0\""))};
        QTest::newRow("Latin-1") << header + "u = \"\xB0""C\"\n" << QByteArray("v = \xB0") << QStringList{};
        QTest::newRow("UTF-8") << header + "u = \"\xC2\xB0""C\"\n" << QByteArray("v = \xE2\x80\xB0") << QStringList{};
        QTest::newRow("plain ASCII") << header << QByteArray("v = 1") << QStringList{};
    }
    void aFileReadAsLatin1SaysWhy()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, included);
        QFETCH(QStringList, notes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto write = [&dir](const char *name, const QByteArray &bytes) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write("main.ini", main));
        // Written for every row, though a main file without an #include line does not read it.
        QVERIFY(write("more.ini", included));
        IniParser parser;
        parser.parse(dir.filePath("main.ini"));
        // The Latin-1 reading is a note and not an error, so a caller that looks at readError()
        // alone will not hear of it.
        QVERIFY(parser.readError().isEmpty());
        QCOMPARE(parser.textNotes(), notes);
        // The repeated parse also shows that notes do not pile up on a parser used twice.
        parser.parse(dir.filePath("main.ini"), main); // from memory alike
        QCOMPARE(parser.textNotes(), notes);
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const QStringList three = {"a", "", "b"};
        QTest::newRow("LF") << QByteArray("a\n\nb\n") << three;
        QTest::newRow("CR") << QByteArray("a\r\rb\r") << three;
        QTest::newRow("CR LF") << QByteArray("a\r\n\r\nb\r\n") << three;
        QTest::newRow("no final break") << QByteArray("a\n\nb") << three;
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << three;
        // No bytes give no lines at all, whereas a single break gives one empty line.
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("one break") << QByteArray("\n") << QStringList({""});
    }
    void lineBreaks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(decodeDefinitionLines(bytes), lines);
    }

    void missingFile()
    {
        // Starts as true, so the reader has to clear it on failure; leaving it untouched would not
        // pass.
        bool ok = true;
        QVERIFY(readDefinitionLines(fixture("no-such-file.ini"), &ok).isEmpty());
        QVERIFY(!ok);
    }

    void includes()
    {
        IniParser parser;
        const IniFile definition = parser.parse(fixture("includes/main.ini"));
        // A quoted name looks for a file whose name holds the quotes; a
        // missing file and a line without a name are passed over.
        QCOMPARE(keysOf(definition.Constants), QStringList({"commonKey", "extraKey", "nestedKey", "mainKey"}));
        // The value shows which extra.ini was read: the one in the projectCfg folder beside the
        // main file, the fallback that resolveInclude() below checks directly.
        QCOMPARE(*definition.Constants.find("extraKey"), QString("fromProjectCfg"));
    }

    // A main file given in memory stands for the file at its path: the
    // includes beside that path are read, the file itself never is, and a
    // file beyond the size limit is refused as on disk.
    void mainFileFromMemory()
    {
        IniParser parser;
        // No such file exists, so a parser that went to the disk for the main file would report an
        // error.
        const QString path = fixture("includes/not-on-disk.ini");
        QFile main(fixture("includes/main.ini"));
        QVERIFY(main.open(QIODevice::ReadOnly));
        const IniFile definition = parser.parse(path, main.readAll());
        QVERIFY(parser.readError().isEmpty());
        QCOMPARE(keysOf(definition.Constants), QStringList({"commonKey", "extraKey", "nestedKey", "mainKey"}));

        // One byte over the limit is enough for a refusal; the content does not matter.
        parser.parse(path, QByteArray(kMaxDefinitionFileBytes + 1, ' '));
        QCOMPARE(parser.readError(),
                 QStringLiteral("INI: file is too large (the limit is %1 bytes): %2").arg(kMaxDefinitionFileBytes).arg(path));
    }

    void includeCycleReadsEachFileOncePerChain()
    {
        IniParser parser;
        const IniFile definition = parser.parse(fixture("include-cycle.ini"));
        // partner stands between the main file's two keys because an include is read at the place
        // of its line. The partner's way back to the first file is passed over, or the reading
        // would not end.
        QCOMPARE(keysOf(definition.Constants), QStringList({"before", "partner", "after"}));
        QVERIFY(parser.readError().isEmpty());
    }

    void flagsAndGroups()
    {
        IniParser parser;
        const IniFile definition = parser.parse(fixture("conditions.ini"));

        // find() gives null for an unknown name, so the pointer is tested before its members.
        const IniSettingFlag *on = definition.SettingFlags.find("FLAG_ON");
        QVERIFY(on && on->DefaultValue && on->IsActive && on->IsDeclared);
        const IniSettingFlag *off = definition.SettingFlags.find("FLAG_OFF");
        QVERIFY(off && !off->DefaultValue && !off->IsActive && off->IsDeclared);
        const IniSettingFlag *twice = definition.SettingFlags.find("TWICE");
        QVERIFY(twice && twice->DefaultValue && twice->IsActive);
        // A flag that is used but not declared still gets an entry, switched off and marked by
        // IsDeclared.
        const IniSettingFlag *undeclared = definition.SettingFlags.find("UNDECLARED");
        QVERIFY(undeclared && !undeclared->DefaultValue && !undeclared->IsActive && !undeclared->IsDeclared);
        // Pass 1 reads dropped branches too.
        QVERIFY(definition.SettingFlags.contains("FLAG_FROM_DROPPED"));
        // Options of a group are no flags.
        QVERIFY(!definition.SettingFlags.contains("SENSOR_A"));
        QVERIFY(!definition.SettingFlags.contains("DEFAULT"));

        // Flags and group options share this list, whereas SettingFlags holds flags alone:
        // SENSOR_A appears here but has no entry there.
        QCOMPARE(definition.SettingNames,
                 QStringList({"FLAG_ON", "FLAG_OFF", "TWICE", "UNDECLARED", "FLAG_FROM_DROPPED", "SENSOR_A",
                              "SENSOR_B", "METRIC", "DEFAULT"}));

        QCOMPARE(definition.SettingGroups.keys(), QStringList({"units", "sensor", "duplicate", "empty"}));
        const IniSettingGroup &units = *definition.SettingGroups.find("units");
        // The default is the second of the three options, so the selected one is not simply the
        // first.
        QCOMPARE(units.SelectedOption, QString("DEFAULT"));
        QCOMPARE(units.Options.size(), size_t(3));
        QVERIFY(units.Options[1].IsDefault);
        QVERIFY(!units.Options[0].IsDefault);
        const IniSettingGroup &sensor = *definition.SettingGroups.find("sensor");
        QCOMPARE(sensor.DisplayName, QString("Sensor"));
        // With no saved choice the sensor group still has an option selected; an empty selection
        // is expected for the group without options.
        QCOMPARE(sensor.SelectedOption, QString("SENSOR_A"));
        QCOMPARE(sensor.Options[0].DisplayName, QString("A"));
        QCOMPARE(definition.SettingGroups.find("empty")->SelectedOption, QString());
    }

    void conditions_data()
    {
        QTest::addColumn<bool>("withChoices");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("defaults") << false
                                  << QStringList({"ifOn=yes", "chain1=elif", "chain2=if", "chain3=else",
                                                  "sensorA=yes", "imperial=yes", "unbalancedEndifIgnored=yes"});
        // With FLAG_ON switched off, ifOn disappears and chain1 falls from its #elif to its #else,
        // while the sensor choice swaps sensorA for sensorB. Within a chain one branch survives
        // either way.
        QTest::newRow("saved choices") << true
                                       << QStringList({"chain1=else", "chain2=else", "chain3=else", "sensorB=yes",
                                                       "imperial=yes", "unbalancedEndifIgnored=yes"});
    }
    void conditions()
    {
        QFETCH(bool, withChoices);
        QFETCH(QStringList, kept);
        IniParser parser;
        if (withChoices) {
            // Saved choices may be out of date: a flag, an option or a group that the definition
            // does not know is passed over without an error.
            parser.flagOverrides = IniParser::FlagOverrides{{"FLAG_ON", false}, {"NOT_A_FLAG", true}};
            parser.settingGroupSelections =
                IniParser::GroupSelections{{"sensor", "SENSOR_B"}, {"units", "NO_SUCH_OPTION"}, {"nope", "X"}};
        }
        const IniFile definition = parser.parse(fixture("conditions.ini"));
        QStringList actual;
        for (const auto &[key, value] : definition.Constants)
            actual.append(key + u'=' + value);
        QCOMPARE(actual, kept);
        if (withChoices) {
            QVERIFY(!definition.SettingFlags.find("FLAG_ON")->IsActive);
            // An override changes IsActive and leaves DefaultValue alone, so the declared state
            // can still be told from the chosen one.
            QVERIFY(definition.SettingFlags.find("FLAG_ON")->DefaultValue);
            QCOMPARE(definition.SettingGroups.find("sensor")->SelectedOption, QString("SENSOR_B"));
            // The unknown option did not leave the group empty; it fell back to its default.
            QCOMPARE(definition.SettingGroups.find("units")->SelectedOption, QString("DEFAULT"));
        }
    }

    // The constants and PC variables of the branches the choices leave out
    // are read with the terms that keep them: another choice's declaration
    // of a field, without a second parse. A bits field, which has no units
    // or scale, is not kept.
    void leftOutBranchesGiveTheirFields_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QStringList>("alternatives");
        // By default neither BIG nor HUGE is set and the #else declaration of pins is kept, so the
        // U16 and U32 ones are left out. The terms of an #elif branch include the denial of the
        // branches before it, hence "!BIG HUGE".
        QTest::newRow("default choices")
            << ""
            << QStringList{"pcTemp F page 0 when IMPERIAL", "pins U16 page 1 when BIG",
                           "pins U32 page 1 when !BIG HUGE", "boost U08 page 1 when IMPERIAL BIG"};
        // Choosing BIG keeps the U16 declaration, and the #else one joins the alternatives with
        // both earlier conditions denied.
        QTest::newRow("another board")
            << "BIG"
            << QStringList{"pcTemp F page 0 when IMPERIAL", "pins U32 page 1 when !BIG HUGE",
                           "pins U08 page 1 when !BIG !HUGE", "boost U08 page 1 when IMPERIAL BIG"};
    }
    void leftOutBranchesGiveTheirFields()
    {
        QFETCH(QString, board);
        QFETCH(QStringList, alternatives);
        // The bits field and the menu line are left out by the choices too but must not appear
        // among the alternatives. boost stands under two nested conditions and so carries both
        // terms.
        const QByteArray text = "[SettingGroups]\n"
                                "   settingGroup = units, \"Units\"\n"
                                "   settingOption = DEFAULT, \"Metric\"\n"
                                "   settingOption = IMPERIAL, \"Imperial\"\n"
                                "   settingGroup = board, \"Board\"\n"
                                "   settingOption = DEFAULT, \"Small\"\n"
                                "   settingOption = BIG, \"Big\"\n"
                                "   settingOption = HUGE, \"Huge\"\n"
                                "[PcVariables]\n"
                                "#if IMPERIAL\n"
                                "   pcTemp = scalar, U08, \"F\", 1, 0, 0, 255, 0\n"
                                "#else\n"
                                "   pcTemp = scalar, U08, \"C\", 1, 0, 0, 255, 0\n"
                                "#endif\n"
                                "[Constants]\n"
                                "   nPages = 1\n"
                                "   pageSize = 16\n"
                                "page = 1\n"
                                "#if BIG\n"
                                "   pins = scalar, U16, 0, \"\", 1, 0, 0, 65535, 0\n"
                                "   mode = bits, U08, 2, [0:1], \"Off\", \"On\"\n"
                                "#elif HUGE\n"
                                "   pins = scalar, U32, 0, \"\", 1, 0, 0, 65535, 0\n"
                                "#else\n"
                                "   pins = scalar, U08, 0, \"\", 1, 0, 0, 255, 0\n"
                                "#endif\n"
                                "#if IMPERIAL\n"
                                "   #if BIG\n"
                                "   ; a comment\n"
                                "   boost = scalar, U08, 4, \"psi\", 1, 0, 0, 255, 0\n"
                                "   #endif\n"
                                "#endif\n"
                                "[Menu]\n"
                                "#if IMPERIAL\n"
                                "   menu = \"&Imperial\"\n"
                                "#endif\n";
        IniParser parser;
        // An empty board means no saved choice, which leaves the group at its default.
        if (!board.isEmpty())
            parser.settingGroupSelections = IniParser::GroupSelections{{"board", board}};
        const IniFile definition = parser.parse(QStringLiteral("options.ini"), text);
        QVERIFY(parser.readError().isEmpty());
        QStringList actual;
        // Works on the finished definition, after parse() has returned, from the lines it set
        // aside.
        for (const IniAlternativeField &alternative : readAlternativeFields(definition)) {
            QStringList terms;
            for (const IniConditionTerm &term : alternative.When)
                terms.append((term.Holds ? "" : "!") + term.Symbol);
            const IniField &field = alternative.Field;
            // The two pcTemp declarations are both U08 and differ in their unit, so a PC variable
            // prints its unit where a constant prints its data type.
            actual.append(QStringLiteral("%1 %2 page %3 when %4")
                              .arg(field.Name, field.IsPcVariable ? field.Units : field.DataType)
                              .arg(alternative.Page)
                              .arg(terms.join(u' ')));
            // PC variables belong to no page and carry page 0; the constants here are on page 1.
            QCOMPARE(field.IsPcVariable, alternative.Page == 0);
            // None holds under the choices the parse read.
            QVERIFY(!conditionTermsHold(definition, alternative.When));
        }
        QCOMPARE(actual, alternatives);
    }

    // A chain of more branches than the bound is read, each branch's terms
    // bounded, while the lines it leaves out stand in its first branches;
    // a line left out in a later one refuses the definition.
    void longChainsKeepABoundedNumberOfBranches()
    {
        for (const bool lineInALaterBranch : {false, true}) {
            QByteArray text = "[Constants]\n   nPages = 1\n   pageSize = 8\npage = 1\n";
            // Builds one chain with three times as many branches as the bound. None of the S
            // symbols is set, so the #else at the end is the branch that is kept.
            for (int i = 0; i < 3 * kMaxAlternativeTerms; ++i) {
                text += (i == 0 ? "#if S" : "#elif S") + QByteArray::number(i) + "\n";
                // Branch i needs i denied terms and its own, i + 1 in all, so the last branch that
                // may hold a line is kMaxAlternativeTerms - 1. The extra line of the second round
                // would need 2 * kMaxAlternativeTerms + 1 terms.
                if (i < kMaxAlternativeTerms || (lineInALaterBranch && i == 2 * kMaxAlternativeTerms))
                    text += "   f = scalar, U08, 0, \"\", 1, 0, 0, 255, 0\n";
            }
            text += "#else\n   kept = scalar, U08, 1, \"\", 1, 0, 0, 255, 0\n#endif\n";
            IniParser parser;
            const IniFile definition = parser.parse(QStringLiteral("chain.ini"), text);
            if (lineInALaterBranch) {
                QCOMPARE(parser.readError(),
                         QStringLiteral("INI: the constant or PC variable line f, which the setting choices leave out, "
                                        "stands under more than %1 #if and #elif conditions")
                             .arg(kMaxAlternativeTerms));
                // The refusal also drops the lines from the earlier branches, which were within
                // the bound.
                QVERIFY(definition.LeftOutLines.empty());
                continue;
            }
            QVERIFY(parser.readError().isEmpty());
            QCOMPARE(definition.LeftOutLines.size(), size_t(kMaxAlternativeTerms));
            for (const IniLeftOutLine &alternative : definition.LeftOutLines)
                QVERIFY(alternative.When.size() <= size_t(kMaxAlternativeTerms));
            // The one field is kept, from the #else branch; the f lines did not reach the page.
            QCOMPARE(definition.Pages.find(1)->Fields.size(), size_t(1));
        }
    }

    // A definition keeps every left-out line up to the bound; past it, it
    // is refused instead of dropping the rest.
    void leftOutLinesAreBounded()
    {
        // The first round stops exactly at the bound and must pass; the second goes ten lines past
        // it.
        for (const qsizetype lines : {kMaxLeftOutLines, kMaxLeftOutLines + 10}) {
            QByteArray text = "[Constants]\n   nPages = 1\n   pageSize = 8\npage = 1\n#if NEVER\n";
            for (qsizetype i = 0; i < lines; ++i)
                text += "   f = scalar, U08, 0, \"\", 1, 0, 0, 255, 0\n";
            text += "#endif\n   kept = scalar, U08, 1, \"\", 1, 0, 0, 255, 0\n";
            IniParser parser;
            const IniFile definition = parser.parse(QStringLiteral("many.ini"), text);
            if (lines > kMaxLeftOutLines) {
                QVERIFY(parser.readError().startsWith(u"INI: the setting choices leave out more than"));
                // A refused definition comes back without pages, although the line after #endif
                // was valid.
                QVERIFY(definition.Pages.isEmpty());
                continue;
            }
            QVERIFY(parser.readError().isEmpty());
            QCOMPARE(qsizetype(definition.LeftOutLines.size()), kMaxLeftOutLines);
            QCOMPARE(definition.Pages.find(1)->Fields.size(), size_t(1));
        }
    }

    void preprocessOutput()
    {
        IniParser parser;
        IniFile definition;
        // parse() is not called here, so the base directory is set by hand; without one an
        // #include finds no file.
        parser.baseDirectory = QStringLiteral(VL_FIXTURE_DIR);
        // The scan comes before preprocess(), which gets the definition it filled.
        parser.scanSettings(fixture("include-cycle.ini"), definition);
        const QStringList lines = parser.preprocess(fixture("include-cycle.ini"), definition);
        // The #include lines are gone, the included lines stand in their place, and the
        // indentation is kept.
        QCOMPARE(lines, QStringList({"[Constants]", "   before = 1", "   partner = 3", "   after = 2"}));
    }

    void macros()
    {
        IniParser parser;
        const IniFile definition = parser.parse(fixture("macros.ini"));
        QCOMPARE(*definition.Constants.find("early"), QString("42"));
        QCOMPARE(*definition.Constants.find("usesFirst"), QString("three"));
        QCOMPARE(*definition.Constants.find("dropped"), QString("dropped"));
        QCOMPARE(*definition.Constants.find("noEquals"), QString("text with spaces"));
        // A name without a definition stays in the value as written, dollar sign included.
        QCOMPARE(*definition.Constants.find("unknown"), QString("$nothing_here"));
        QCOMPARE(definition.Defines.keys(),
                 QStringList({"later_macro", "keep_first", "second", "only_dropped", "plain"}));
        QCOMPARE(*definition.Defines.find("keep_first"), QString("three"));
    }

    void defineLines()
    {
        IniParser parser;
        // One parser takes all five lines, so macros collect across calls. The equals sign is
        // optional, a comment is cut off, and the two lines without a name add nothing.
        parser.defineMacro(u"#define a = 1");
        parser.defineMacro(u"#define b 2 ; note");
        parser.defineMacro(u"#define c=3");
        parser.defineMacro(u"#define = 4");
        parser.defineMacro(u"#define");
        QCOMPARE(parser.macros.keys(), QStringList({"a", "b", "c"}));
        QCOMPARE(*parser.macros.find("b"), QString("2"));
        QCOMPARE(*parser.macros.find("c"), QString("3"));
    }

    void defineForms_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("value");
        QTest::newRow("tabs around the sign") << "#define\tspan\t=\t5" << QStringList{"span"} << "5";
        QTest::newRow("no sign") << "#define span  5" << QStringList{"span"} << "5";
        // The first equals sign separates name and value; a second one belongs to the value, so
        // "== 5" leaves "= 5".
        QTest::newRow("second sign kept") << "#define span == 5" << QStringList{"span"} << "= 5";
        QTest::newRow("name ends at a sign") << "#define span=a=b" << QStringList{"span"} << "a=b";
        QTest::newRow("empty value") << "#define span =" << QStringList{"span"} << "";
        QTest::newRow("no blank after the keyword") << "#definespan = 5" << QStringList{} << "";
        // The keyword is looked for along the line and not just at its start, so the second one
        // counts after the first fails for want of a blank.
        QTest::newRow("a later keyword is read") << "#definex #define span = 5" << QStringList{"span"} << "5";
        QTest::newRow("non-ASCII name") << "#define \u00e9t\u00e9 = 1" << QStringList{"\u00e9t\u00e9"} << "1";
        QTest::newRow("non-ASCII value") << "#define span = \"\u00b0C\"" << QStringList{"span"} << "\"\u00b0C\"";
    }

    void defineForms()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, names);
        QFETCH(QString, value);
        IniParser parser;
        parser.defineMacro(line);
        QCOMPARE(parser.macros.keys(), names);
        // Without a name nothing was stored, so there is no value to look up and the row's empty
        // value is not compared.
        if (!names.isEmpty())
            QCOMPARE(*parser.macros.find(names.first()), value);
    }

    void defineValueComments_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        // The quotes stay in the macro's text, because it can later be set into a list of option
        // labels, where they mark off the members.
        QTest::newRow("comment after a quoted label") << "#define pins = \"Virtual\" ;128th" << "\"Virtual\"";
        QTest::newRow("comment after a list") << "#define pins = \"A\", \"B\"   ; two pins" << "\"A\", \"B\"";
        QTest::newRow("quoted semicolon and comma") << "#define marks = \";\", \",\"" << "\";\", \",\"";
        QTest::newRow("semicolon inside braces") << "#define expr = { a ; b }" << "{ a ; b }";
        QTest::newRow("comment only") << "#define empty = ; nothing" << "";
        QTest::newRow("no comment") << "#define plain = 1, 2" << "1, 2";
    }

    void defineValueComments()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        IniParser parser;
        parser.defineMacro(line);
        // The size check comes first because begin() of an empty map must not be dereferenced.
        QCOMPARE(parser.macros.size(), 1);
        QCOMPARE(parser.macros.begin()->second, value);
    }

    void macroTextsInOptionLabels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("comment after a #define value")
            << "define-comments.ini" << "pinSel" << QStringList({"Board", "Virtual"});
        QTest::newRow("quoted semicolon keeps the whole value")
            << "define-comments.ini" << "markSel"
            << QStringList({";", ","});
        QTest::newRow("value without a comment") << "define-comments.ini" << "plainSel" << QStringList({"Off", "On"});
        // The unknown name must survive whole; replacing a shorter macro name inside it would
        // leave a stray rest.
        QTest::newRow("undefined longer name in a macro's value")
            << "prefix-macro.ini" << "statusSel" << QStringList({"seconds", "bits", "$status_5"});
        // The longer name must match in full even though a shorter one that begins it comes
        // earlier in the list.
        QTest::newRow("longer name listed after the shorter")
            << "prefix-macro.ini" << "digitSel" << QStringList({"14", "1", "2", "3", "4"});
        QTest::newRow("undefined name that starts with a macro's name")
            << "prefix-macro.ini" << "keptText"
            << QStringList({"$fourteenth", "1", "2", "3", "4"});
    }

    void macroTextsInOptionLabels()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QStringList, labels);
        IniParser parser;
        // The temporary QByteArray lives until the end of the full expression, so the pointer from
        // constData() stays valid during the call.
        const IniFile definition = parser.parse(fixture(file.toUtf8().constData()));
        QStringList read;
        // A field missing from page 1 leaves the list empty, and the comparison below then fails.
        for (const IniField &field : definition.Pages.find(1)->Fields) {
            if (field.Name == name) {
                for (const IniBitLabel &value : field.BitValues)
                    read.append(value.OptionText);
            }
        }
        QCOMPARE(read, labels);
    }

    void resolveInclude()
    {
        IniParser parser;
        // With no base directory set there is nothing to look in, and the result is empty.
        QCOMPARE(parser.resolveInclude(u"#include common.ini"), QString());
        parser.baseDirectory = QStringLiteral(VL_FIXTURE_DIR "/includes");
        // A tab separates as well as a space, and the name ends at the next blank, so the trailing
        // words are ignored.
        QCOMPARE(parser.resolveInclude(u"#include\tcommon.ini  trailing words"),
                 QStringLiteral(VL_FIXTURE_DIR "/includes/common.ini"));
        // The file is not beside the main one, so the projectCfg folder below the base directory
        // is tried.
        QCOMPARE(parser.resolveInclude(u"#include extra.ini"),
                 QStringLiteral(VL_FIXTURE_DIR "/includes/projectCfg/extra.ini"));
        // Quotes count as part of the name and no file has such a name, so the result is empty.
        QCOMPARE(parser.resolveInclude(u"#include \"common.ini\""), QString());
        QCOMPARE(parser.resolveInclude(u"#include"), QString());
    }
};

QTEST_GUILESS_MAIN(IniPreprocessorTest)
#include "tst_inipreprocessor.moc"
