/*
 * Checks what reading an MSQ tune yields: constants and PC variables with their page, units, text
 * and numbers, or the error text when the input is refused. The input is the output of writeMsq, a
 * fixture file, or bytes put together in the test, often by wrapped(). Many tests come in pairs,
 * where the slot ending in _data fills a table and the slot of the same name runs once for each
 * row. errorOf() turns a thrown error into text and success into an empty string, so accepted and
 * refused rows can share one comparison. The tests keep no state between them and can run in any
 * order.
 */
#include "DefinitionBuilder.h"
#include "SpecialFiles.h"

#include "tune/MsqMarkup.h"
#include "tune/MsqReader.h"
#include "tune/MsqWriter.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace vl::tune;
using namespace testdef;

namespace {

// VL_FIXTURE_DIR is joined to "/" by the compiler inside QStringLiteral, so the build has to
// define it as a quoted string literal.
QString fixture(const char *name)
{
    return QStringLiteral(VL_FIXTURE_DIR "/") + QLatin1StringView(name);
}

// An empty result means that the action returned normally. Only std::runtime_error is caught; an
// exception of another type leaves this function and is not mistaken for a reported read error.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Puts the constants on page 3, which contents() checks. With an empty declaration the text starts
// with a line end, which is allowed only because no declaration follows it.
QByteArray wrapped(const QByteArray &constants, const QByteArray &declaration = "<?xml version=\"1.0\"?>")
{
    return declaration + "\n<msq xmlns=\"http://www.msefi.com/:msq\">\n<page number=\"3\">\n" + constants
           + "\n</page>\n</msq>\n";
}

} // namespace

class MsqReaderTest : public QObject
{
    Q_OBJECT

private slots:
    // Takes a definition and a tune through writeMsq and parseMsq. Values are set for "four",
    // "note" and "grid" only; "pc" and "mode" are left out of the tune and must still appear in
    // the file.
    void writerOutputReadsBack()
    {
        IniFile definition;
        // The quotes here and the tab in the version text have to be escaped or kept by the
        // writer, as both must come back exactly as they are.
        definition.Signature = QStringLiteral("sig \"x\"");
        definition.VersionInfo = QStringLiteral("fw\t1");
        addPage(definition, 0, 0, {pcVariable(scalar("pc", "U08", 0))});
        addPage(definition, 2, 16,
                {scalar("four", "U08", 0), bits("mode", "U08", 1, 0, 1, {"Speed Density", "Alpha-N"}),
                 string("note", 2, {12}), array("grid", "U08", 4, {2, 2}, 0.5)});
        Tune tune;
        TuneValue four;
        four.scalarValue = 4;
        tune.fields.findOrInsert("four") = four;
        TuneValue note;
        note.stringValue = QStringLiteral("a\r\nb");
        tune.fields.findOrInsert("note") = note;
        TuneValue grid;
        grid.arrayValues = QList<double>{0.5, 1, 1.5, 2};
        tune.fields.findOrInsert("grid") = grid;
        // Written as an attribute, the comment must keep its line feed, its tab and even the lone
        // CR at its end. That differs from the content of an element, where "note" below comes
        // back with its CR LF turned into a line feed.
        const MsqBibliography bibliography{QStringLiteral("me & you"), QStringLiteral("today"),
                                           QStringLiteral("first\nsecond\tthird\r")};

        const MsqDocument document = parseMsq(writeMsq(definition, tune, bibliography));
        QCOMPARE(document.signature, definition.Signature);
        QCOMPARE(document.firmwareInfo, definition.VersionInfo);
        QCOMPARE(document.fileFormat, QStringLiteral("5.0"));
        QCOMPARE(document.pageCount, 1);
        QCOMPARE(document.author, bibliography.author);
        QCOMPARE(document.tuneComment, bibliography.tuneComment);
        QCOMPARE(document.writeDate, bibliography.writeDate);

        // PC variables and constants are kept in separate lists, so "pc" is expected here and is
        // absent from the keys of the fields.
        QCOMPARE(document.pcVariables.keys(), QStringList{"pc"});
        QCOMPARE(document.pcVariables.find("pc")->pageNumber, 0);
        QVERIFY(document.pcVariables.find("pc")->isPcVariable);
        // Compared as a list, so the order counts: fields come back in the order in which the
        // definition names them, not in that of the tune, which has no "mode".
        QCOMPARE(document.fields.keys(), (QStringList{"four", "mode", "note", "grid"}));

        const MsqConstant &scalarConstant = *document.fields.find("four");
        // The page was added with 2 as its second argument, yet its constants read back with page
        // number 1, and the page count above is 1 as well. Page numbers in the document must not
        // be taken for that argument.
        QCOMPARE(scalarConstant.pageNumber, 1);
        QCOMPARE(scalarConstant.stringValue, QStringLiteral("4.0"));
        QCOMPARE(scalarConstant.numericValue, 4.0);
        QVERIFY(scalarConstant.isNumeric && !scalarConstant.isArray && !scalarConstant.arrayValues);

        // "mode" has no value in the tune and comes back as the first of its two options.
        const MsqConstant &bitsConstant = *document.fields.find("mode");
        QCOMPARE(bitsConstant.stringValue, QStringLiteral("Speed Density"));
        QVERIFY(!bitsConstant.isNumeric);

        // Written with CR LF as every line end is, read back with the line feed.
        QCOMPARE(document.fields.find("note")->stringValue, QStringLiteral("a\nb"));

        const MsqConstant &arrayConstant = *document.fields.find("grid");
        QVERIFY(arrayConstant.isArray);
        QCOMPARE(arrayConstant.rows, 2);
        QCOMPARE(arrayConstant.cols, 2);
        QCOMPARE(arrayConstant.digits, 0);
        QCOMPARE(*arrayConstant.arrayValues, (QList<double>{0.5, 1, 1.5, 2}));
        // A constant is either an array or a text: with arrayValues set, stringValue stays empty,
        // so code that uses a constant has to ask isArray first.
        QCOMPARE(arrayConstant.stringValue, QString());
    }

    // A string value written and read back is the value written, whichever
    // reader takes the file: the line ends that the form puts around it are
    // not part of it, its own line ends, spaces and quotes are. The form
    // writes every line end as CR LF, so line ends read back as line feeds.
    void stringValuesReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        const QString script = QStringLiteral("function onTick() end\nsetTickRate(10)");
        QTest::newRow("one line") << "setTickRate(10)" << "setTickRate(10)";
        QTest::newRow("two lines") << script << script;
        QTest::newRow("two lines CR LF") << "function onTick() end\r\nsetTickRate(10)" << script;
        QTest::newRow("lone CR") << "a\rb" << "a\nb";
        QTest::newRow("leading line end") << "\nsetTickRate(10)" << "\nsetTickRate(10)";
        QTest::newRow("trailing line end") << script + "\n" << script + "\n";
        QTest::newRow("line ends around") << "\n\n" + script + "\n\n" << "\n\n" + script + "\n\n";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one line end") << "\n" << "\n";
        QTest::newRow("only line ends") << "\n\n\n" << "\n\n\n";
        QTest::newRow("only spaces") << "   " << "   ";
        QTest::newRow("spaces around") << "  x = 1  " << "  x = 1  ";
        QTest::newRow("indented lines") << "if a then\n\tb()\nend\n" << "if a then\n\tb()\nend\n";
        // The text reads as a number, but its leading space must survive, so the writer may not
        // reduce it to "12".
        QTest::newRow("a number with spaces") << " 12" << " 12";
        // "&amp;" here is five characters of the value, not a reference. It comes back as five
        // only if the writer escapes the "&" again, and the "]]>" may not stand unescaped in XML
        // text either.
        QTest::newRow("XML-special characters") << "a < b && c > \"d\" 'e' ]]> &amp;"
                                                << "a < b && c > \"d\" 'e' ]]> &amp;";
        QTest::newRow("quote at the end") << "say \"hi\"" << "say \"hi\"";
        // Read from the element's own line, a value in quotes loses one pair. These rows have to
        // come back with the pair, so they depend on the line ends that the written form puts
        // around a string.
        QTest::newRow("in quotes") << "\"Miata\"" << "\"Miata\"";
        QTest::newRow("only a pair of quotes") << "\"\"" << "\"\"";
        QTest::newRow("quotes inside quotes") << "\"say \"hi\"\"" << "\"say \"hi\"\"";
        QTest::newRow("quotes with spaces around") << "  \"x\"  " << "  \"x\"  ";
        QTest::newRow("one quote") << "\"" << "\"";
        QTest::newRow("quoted lines") << "\"a\nb\"" << "\"a\nb\"";
        QTest::newRow("Latin-1") << "Track day\u00b0 tune\n\u00e9t\u00e9" << "Track day\u00b0 tune\n\u00e9t\u00e9";
    }

    void stringValuesReadBack()
    {
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        IniFile definition;
        addPage(definition, 0, 0, {pcVariable(string("pcText", 0, {64}))});
        // The script fills bytes 1 to 62 of a 64-byte page, with a scalar on either side. "after"
        // is read back further down to show that a difficult value does not disturb the constant
        // that follows it.
        addPage(definition, 1, 64, {scalar("before", "U08", 0), string("luaScript", 1, {62}), scalar("after", "U08", 63)});
        Tune tune;
        TuneValue text;
        text.stringValue = value;
        tune.fields.findOrInsert("luaScript") = text;
        tune.fields.findOrInsert("pcText") = text;
        const QByteArray bytes = writeMsq(definition, tune, {});
        // The two readers called directly take decoded text, while parseMsq takes the bytes and
        // decodes them itself. Latin-1 gives one character for each byte, so the degree sign of
        // the last row comes out the same on both ways.
        const QString decoded = QString::fromLatin1(bytes);
        const std::optional<MsqDocument> plain = readPlainMsqMarkup(decoded);
        // Must stand before the loop, which dereferences plain. It also fails the row when the
        // writer's own output is not markup that the plain reader takes.
        QVERIFY(plain);
        for (const MsqDocument &document : {parseMsq(bytes), *plain, readMsqMarkup(decoded)}) {
            const MsqConstant &constant = *document.fields.find("luaScript");
            QCOMPARE(constant.stringValue, readBack);
            QVERIFY(!constant.isArray);
            QCOMPARE(document.pcVariables.find("pcText")->stringValue, readBack);
            // The tune sets no value for "after", so it is written and read as zero.
            QCOMPARE(document.fields.find("after")->stringValue, QStringLiteral("0.0"));
        }
    }

    // Content between line ends that reads as a number is that number and
    // keeps its text as written, as a text in quotes keeps its quotes; a
    // value in quotes on the element's own line loses one pair.
    void numbersAndLabelsBetweenLineEnds_data()
    {
        QTest::addColumn<QByteArray>("constant");
        QTest::addColumn<QString>("stringValue");
        QTest::addColumn<bool>("isNumeric");
        // One line end goes from each side, and the spaces inside stay: "\r\n  12.5 \r\n" gives "
        // 12.5 ", which still counts as a number.
        QTest::newRow("number") << QByteArray("<constant name=\"t\">\r\n  12.5 \r\n</constant>") << "  12.5 " << true;
        QTest::newRow("text in quotes") << QByteArray("<constant name=\"t\">\n\"Speed Density\"\n</constant>")
                                        << "\"Speed Density\"" << false;
        QTest::newRow("inline label") << QByteArray("<constant name=\"t\">\"Speed Density\"</constant>") << "Speed Density"
                                      << false;
        // Starts with a line end but finishes with spaces, so it is not the form that keeps its
        // text as it is. The spaces around are dropped first, and then the pair of quotes.
        QTest::newRow("inline label with spaces around")
            << QByteArray("<constant name=\"t\">\n   \"Speed Density\"  </constant>") << "Speed Density" << false;
        QTest::newRow("inline label holding quotes") << QByteArray("<constant name=\"t\">\"\"say \"hi\"\"\"</constant>")
                                                     << "\"say \"hi\"\"" << false;
        // The spaces before the end tag make the difference from the number row above: the content
        // does not end in a line end, so it is trimmed on both sides and the indentation is lost.
        QTest::newRow("indented text") << QByteArray("<constant name=\"t\">\n    Track day\n  </constant>")
                                       << "Track day" << false;
    }

    void numbersAndLabelsBetweenLineEnds()
    {
        QFETCH(QByteArray, constant);
        QFETCH(QString, stringValue);
        QFETCH(bool, isNumeric);
        // Copied out of the document, which is a temporary and is gone at the end of this
        // statement. A reference or pointer to the constant would be left dangling.
        const MsqConstant read = *parseMsq(wrapped(constant)).fields.find("t");
        QCOMPARE(read.stringValue, stringValue);
        QCOMPARE(read.isNumeric, isNumeric);
    }

    // The expected values mirror the content of the fixture file, so a change to one needs the
    // same change in the other.
    void otherProgramsFile()
    {
        const MsqDocument document = readMsqFile(fixture("other-program.msq"));
        QCOMPARE(document.signature, QStringLiteral("speeduino 202504"));
        QCOMPARE(document.firmwareInfo, QStringLiteral("Speeduino 2025.04"));
        QCOMPARE(document.pageCount, 3);
        QCOMPARE(document.author, QStringLiteral("Another Tuner 3.1"));
        QCOMPARE(document.writeDate, QStringLiteral("Sat Mar 01 10:00:00 CET 2025"));
        QCOMPARE(document.pcVariables.keys(), (QStringList{"tsCanId", "rpmhigh"}));
        QCOMPARE(document.pcVariables.find("tsCanId")->stringValue, QStringLiteral("CAN ID 0"));
        QCOMPARE(document.pcVariables.find("rpmhigh")->units, QStringLiteral("rpm"));
        QCOMPARE(document.pcVariables.find("rpmhigh")->numericValue, 7000.0);
        // The keys are compared in file order, over all the pages of the file together.
        QCOMPARE(document.fields.keys(),
                 (QStringList{"reqFuel", "injLayout", "wueBins", "veTable", "tuneName", "battVCorMode", "idleUnits"}));

        const MsqConstant &reqFuel = *document.fields.find("reqFuel");
        QCOMPARE(reqFuel.digits, 1);
        QCOMPARE(reqFuel.units, QStringLiteral("ms"));
        QCOMPARE(reqFuel.numericValue, 12.5);
        QCOMPARE(document.fields.find("injLayout")->stringValue, QStringLiteral("Semi-Sequential"));

        const MsqConstant &wueBins = *document.fields.find("wueBins");
        QCOMPARE(wueBins.units, QStringLiteral("\u00b0C"));
        QCOMPARE(wueBins.cols, 1);
        QCOMPARE(wueBins.rows, 4);
        // One column and four rows give a flat list of four numbers. Rows and columns are kept
        // beside the list and not in its shape.
        QCOMPARE(*wueBins.arrayValues, (QList<double>{-40, 0, 40, 80}));
        QCOMPARE(*document.fields.find("veTable")->arrayValues, (QList<double>{50, 55.5, 60, 65, 70, 75, 80, 85.5}));
        QCOMPARE(document.fields.find("tuneName")->stringValue, QStringLiteral("Track day\u00b0 tune"));
        QCOMPARE(document.fields.find("battVCorMode")->digits, 2);

        const MsqConstant &idle = *document.fields.find("idleUnits");
        QCOMPARE(idle.pageNumber, 1);
        QVERIFY(!idle.isArray && idle.isNumeric);
        QCOMPARE(idle.numericValue, 3.0);
    }

    void namespaces()
    {
        const MsqDocument plain = readMsqFile(fixture("no-namespace.msq"));
        QCOMPARE(plain.signature, QStringLiteral("plain"));
        QCOMPARE(plain.fields.find("a")->numericValue, 5.0);

        // A tune in a foreign namespace is not an error: nothing is thrown and the document is
        // simply empty. A caller that wants to refuse such a file has to look at what was read,
        // for instance at the signature.
        const MsqDocument elsewhere = readMsqFile(fixture("other-namespace.msq"));
        QVERIFY(elsewhere.signature.isEmpty());
        QVERIFY(elsewhere.fields.isEmpty());
        QCOMPARE(elsewhere.pageCount, 0);

        // Elements in the MSQ namespace win over unqualified ones.
        const MsqDocument mixed = parseMsq(
            "<root xmlns:m=\"http://www.msefi.com/:msq\"><versionInfo signature=\"bare\"/>"
            "<m:versionInfo signature=\"qualified\"/></root>");
        // The unqualified element comes first in the text, so taking the first match would give
        // "bare". The root is neither named msq nor in the MSQ namespace, which does not stop the
        // search.
        QCOMPARE(mixed.signature, QStringLiteral("qualified"));
    }

    void failures()
    {
        const QString missing = fixture("does-not-exist.msq");
        // The path is part of the message, exactly as it was passed in.
        QCOMPARE(errorOf([&] { readMsqFile(missing); }), QStringLiteral("MSQ: cannot open file: ") + missing);
        // A named pipe chosen as the tune file is refused at once.
        QTemporaryDir dir;
        const QString pipe = dir.filePath("tune.msq");
        // Opening a pipe for reading normally waits until something opens it for writing, and
        // nothing does here. If the check for a regular file came after the open, this test would
        // hang instead of failing.
        QVERIFY(makeSpecialFile(pipe, SpecialFile::Pipe));
        QCOMPARE(errorOf([&] { readMsqFile(pipe); }), "MSQ: " + pipe + " is not a regular file.");
        // For markup errors only the prefix is fixed; what follows it comes from the parser. The
        // rows with messages of the reader's own are compared whole.
        QVERIFY(errorOf([] { readMsqFile(fixture("truncated.msq")); }).startsWith("MSQ: XML parse error: "));
        QVERIFY(errorOf([] { parseMsq(QByteArray()); }).startsWith("MSQ: XML parse error: "));
        QVERIFY(errorOf([] { parseMsq("<msq><page></msq>"); }).startsWith("MSQ: XML parse error: "));
        // A second root after a self-closed one was once read as the tune.
        QVERIFY(errorOf([] { parseMsq("<msq/><msq><page><constant name=\"a\">1</constant></page></msq>"); })
                    .startsWith("MSQ: XML parse error: "));
        // An encoding that is not supported is refused by name and not read as something else,
        // even though this text holds nothing but ASCII.
        QCOMPARE(errorOf([] { parseMsq(wrapped("", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>")); }),
                 QStringLiteral("MSQ: unsupported XML encoding 'windows-1252'"));
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("units");
        const QString degrees = QStringLiteral("\u00b0C");
        // The literal is split after \xb0 because "C" is a hexadecimal digit too and would be
        // taken into the escape. The result is the single Latin-1 byte of the degree sign, which
        // is not valid UTF-8 on its own.
        const QByteArray constant = "<constant name=\"t\" units=\"\xb0" "C\">1</constant>";
        QTest::newRow("declared Latin-1") << wrapped(constant, "<?xml version=\"1.0\" encoding=\"latin1\"?>") << degrees;
        // Single quotes, capitals and spaces around the equals sign are all allowed in a
        // declaration, so finding the encoding cannot rely on one fixed spelling.
        QTest::newRow("declared ISO-8859-1 in capitals")
            << wrapped(constant, "<?xml version='1.0' encoding = 'ISO-8859-1' ?>") << degrees;
        QTest::newRow("declared UTF-8 in capitals")
            << wrapped("<constant name=\"t\" units=\"\xc2\xb0" "C\">1</constant>",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
            << degrees;
        QTest::newRow("no declaration reads UTF-8")
            << wrapped("<constant name=\"t\" units=\"\xc2\xb0" "C\">1</constant>", "") << degrees;
        // The mark wins over the declaration. Read as Latin-1, the bytes c2 b0 would give two
        // characters before the "C" instead of the one degree sign.
        QTest::newRow("UTF-8 mark")
            << "\xef\xbb\xbf" + wrapped("<constant name=\"t\" units=\"\xc2\xb0" "C\">1</constant>",
                                        "<?xml version=\"1.0\" encoding=\"latin1\"?>")
            << degrees;
        // The text keeps its latin1 declaration when it is encoded as UTF-16 below, so these rows
        // also need the mark to win over the declaration.
        const QString text = QString::fromLatin1(wrapped(constant, "<?xml version=\"1.0\" encoding=\"latin1\"?>"));
        QStringEncoder little(QStringEncoder::Utf16LE);
        QStringEncoder big(QStringEncoder::Utf16BE);
        // The added "x" leaves a single byte at the end, half a UTF-16 unit, which must not keep
        // the document from being read. The mark is put in by hand, as the encoder does not write
        // one by default.
        QTest::newRow("UTF-16 little-endian mark") << "\xff\xfe" + QByteArray(little.encode(text)) + "x" << degrees;
        QTest::newRow("UTF-16 big-endian mark") << "\xfe\xff" + QByteArray(big.encode(text)) << degrees;
        // The start of the declaration takes 19 bytes and the spaces 260, so the encoding name
        // begins at byte 279, past the 256 that are searched. The text is then read as UTF-8,
        // where the lone \xb0 is invalid and becomes U+FFFD.
        QTest::newRow("declaration beyond 256 bytes is not seen")
            << "<?xml version=\"1.0\"" + QByteArray(260, ' ') + "encoding=\"latin1\"?>" + wrapped(constant, "")
            << QStringLiteral("\ufffdC");
    }

    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, units);
        QCOMPARE(parseMsq(bytes).fields.find("t")->units, units);
    }

    void contents_data()
    {
        QTest::addColumn<QByteArray>("constant");
        QTest::addColumn<QString>("stringValue");
        QTest::addColumn<bool>("isNumeric");
        QTest::addColumn<QList<double>>("arrayValues");
        // A word that is not a number is left out without taking a place: "3.0 x 4.0" gives 3 and
        // 4, so the list has the four values of a 2 by 2 array.
        QTest::newRow("array skips words") << QByteArray("<constant name=\"t\" cols=\"2\" rows=\"2\">1.0 2.0\n3.0 x 4.0</constant>")
                                           << "" << false << QList<double>{1, 2, 3, 4};
        // One of the two attributes is enough to make an array, even for a single value.
        QTest::newRow("only rows") << QByteArray("<constant name=\"t\" rows=\"1\">\t7\r\n</constant>") << "" << false
                                   << QList<double>{7};
        // Size attributes alone do not make an array: zeros, and text that is not a number as in
        // the next row, leave a scalar.
        QTest::newRow("zero rows and cols is a scalar")
            << QByteArray("<constant name=\"t\" rows=\"0\" cols=\"0\">3.5</constant>") << "3.5" << true << QList<double>{};
        QTest::newRow("invalid rows is a scalar")
            << QByteArray("<constant name=\"t\" rows=\"two\">3.5</constant>") << "3.5" << true << QList<double>{};
        // The quotes decide: the text that is left reads "12", but the constant is a label and is
        // not marked as numeric.
        QTest::newRow("quoted number is not numeric") << QByteArray("<constant name=\"t\">\"12\"</constant>") << "12"
                                                      << false << QList<double>{};
        // Three quotes lose the outer pair and leave one. Two leave an empty text, and a single
        // one is kept whole, since a pair takes two characters; the next rows show both.
        QTest::newRow("only quotes") << QByteArray("<constant name=\"t\">\"\"\"</constant>") << "\"" << false
                                     << QList<double>{};
        QTest::newRow("empty label") << QByteArray("<constant name=\"t\">\"\"</constant>") << "" << false
                                     << QList<double>{};
        QTest::newRow("one quote") << QByteArray("<constant name=\"t\">\"</constant>") << "\"" << false
                                   << QList<double>{};
        QTest::newRow("quotes inside kept") << QByteArray("<constant name=\"t\">\"a \"b\" c\"</constant>")
                                            << "a \"b\" c" << false << QList<double>{};
        // Text is gathered from the nested elements in document order, and only the joined "1234"
        // is tested for being a number.
        QTest::newRow("text around children in order")
            << QByteArray("<constant name=\"t\">1<x>2<y>3</y></x>4</constant>") << "1234" << true << QList<double>{};
        // The comment adds nothing, not even a space, so " 1" and "2 " join to " 12 " and are
        // trimmed to "12".
        QTest::newRow("comment ends a text run") << QByteArray("<constant name=\"t\"> 1<!-- c\n-->2 </constant>") << "12"
                                                 << true << QList<double>{};
        QTest::newRow("CDATA") << QByteArray("<constant name=\"t\"><![CDATA[<a&b>]]></constant>") << "<a&b>" << false
                               << QList<double>{};
        QTest::newRow("references") << QByteArray("<constant name=\"t\">&lt;&#xB0;&amp;</constant>")
                                    << QStringLiteral("<\u00b0&") << false << QList<double>{};
        QTest::newRow("line ends inside read as line feeds")
            << QByteArray("<constant name=\"t\">\r\na\rb\nc\r\nd\r\n</constant>") << "a\nb\nc\nd" << false << QList<double>{};
        // NaN counts as numeric, so isNumeric does not promise a finite value.
        QTest::newRow("NaN") << QByteArray("<constant name=\"t\">NaN</constant>") << "NaN" << true << QList<double>{};
    }

    void contents()
    {
        QFETCH(QByteArray, constant);
        QFETCH(QString, stringValue);
        QFETCH(bool, isNumeric);
        QFETCH(QList<double>, arrayValues);
        const MsqConstant read = *parseMsq(wrapped(constant)).fields.find("t");
        QCOMPARE(read.stringValue, stringValue);
        QCOMPARE(read.isNumeric, isNumeric);
        // An array always has its list and a scalar never does, so either of the two members can
        // be asked. The row states an empty list for a scalar, which value_or supplies in the next
        // check.
        QCOMPARE(read.arrayValues.has_value(), read.isArray);
        QCOMPARE(read.arrayValues.value_or(QList<double>{}), arrayValues);
        QCOMPARE(read.pageNumber, 3);
    }

    void attributesKeepTheirWhitespace()
    {
        // A standard XML reader turns tabs and line ends in an attribute into spaces. Here they
        // must arrive as written, CR LF included, while line ends in the content of an element
        // become line feeds.
        const MsqDocument document =
            parseMsq(wrapped("<constant name=\"t\" units=\"a\tb\r\nc\">1</constant>", "<?xml version=\"1.0\"?>"));
        QCOMPARE(document.fields.find("t")->units, QStringLiteral("a\tb\r\nc"));
    }

    // Each constant keeps the units written on it, however many distinct
    // units the file holds and in whatever order they come back; one without
    // the attribute has none (a null text), one with it empty an empty text.
    // Both readers are asked: a processing instruction takes the file to the
    // XML reader.
    void unitsOfEachConstant_data()
    {
        QTest::addColumn<QStringList>("units"); // in file order; a null entry writes no attribute
        QStringList many;
        // The middle round runs from u39 down to u0, so u39 and u0 each come twice in a row where
        // the rounds meet. That gives 120 constants with 40 distinct units, met again both soon
        // and long after their first use.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 40; ++i)
                many << QStringLiteral("u%1").arg(round == 1 ? 39 - i : i);
        }
        QTest::newRow("forty distinct units, forwards, backwards, forwards") << many;
        QTest::newRow("left out, empty and written")
            << QStringList{QString(), QStringLiteral(""), QStringLiteral("ms"), QString(), QStringLiteral(""),
                           QStringLiteral("ms")};
        // "m", "ms" and "ms2" start alike, and so do the two degree units, so matching units by
        // their first characters or only by their length would mix them up.
        QTest::newRow("units that share a start")
            << QStringList{QStringLiteral("m"), QStringLiteral("ms"), QStringLiteral("m"), QStringLiteral("ms2"),
                           QStringLiteral("ms"), QStringLiteral("\u00b0C"), QStringLiteral("\u00b0F")};
    }

    void unitsOfEachConstant()
    {
        QFETCH(QStringList, units);
        QByteArray constants;
        for (qsizetype i = 0; i < units.size(); ++i) {
            // Each constant gets a name of its own, as a repeated name would replace the earlier
            // constant and the sizes would no longer match.
            constants += "<constant name=\"c" + QByteArray::number(i) + "\"";
            if (!units[i].isNull())
                constants += " units=\"" + units[i].toUtf8() + "\"";
            constants += ">1</constant>\n";
        }
        // Without the processing instruction the plain reader can take the text; with it the same
        // constants go through the XML reader.
        for (const QByteArray &before : {QByteArray(), QByteArray("<?pi x?>")}) {
            const MsqDocument document = parseMsq(wrapped(before + constants));
            QCOMPARE(document.fields.size(), units.size());
            for (qsizetype i = 0; i < units.size(); ++i) {
                const MsqConstant &constant = document.fields.at(i).second;
                QCOMPARE(constant.units, units[i]);
                // A null QString and an empty one compare equal, so the check above cannot tell a
                // missing attribute from an empty one. This one can.
                QCOMPARE(constant.units.isNull(), units[i].isNull());
            }
        }
    }

    // One document with five rules in it: a constant without a name is dropped, so is one outside
    // a page, a page number that is not a number reads as 0, a repeated name replaces the earlier
    // constant, and a PC variable may share a name with a constant.
    void namesAndRepeats()
    {
        const MsqDocument document = parseMsq(
            "<msq xmlns=\"http://www.msefi.com/:msq\">"
            "<page number=\"x\"><constant>1</constant><constant name=\"a\" digits=\"1\">1</constant>"
            "<constant name=\"b\">2</constant><pcVariable name=\"a\">9</pcVariable></page>"
            "<constant name=\"outside\">3</constant>"
            "<page number=\"4\"><constant name=\"a\">5</constant></page></msq>");
        // "a" keeps its first place although its value comes from the later page: replacing a
        // constant does not move it to the end.
        QCOMPARE(document.fields.keys(), (QStringList{"a", "b"}));
        const MsqConstant &a = *document.fields.find("a");
        QCOMPARE(a.numericValue, 5.0);
        QCOMPARE(a.pageNumber, 4);
        // The first "a" had digits="1". The later one has no such attribute and replaces the whole
        // constant, so nothing is carried over from the first.
        QCOMPARE(a.digits, 0);
        QCOMPARE(document.fields.find("b")->pageNumber, 0);
        QCOMPARE(document.pcVariables.find("a")->numericValue, 9.0);
    }

    // Each page's own children are read before the pages nested in it,
    // whatever their order in the file, and a constant's content takes in
    // the text of everything inside it.
    void nestedPages()
    {
        const MsqDocument document = parseMsq(
            "<msq xmlns=\"http://www.msefi.com/:msq\">"
            "<page number=\"1\"><constant name=\"a\">1</constant>"
            "<page number=\"2\"><constant name=\"b\">2</constant>"
            "<page number=\"3\"><constant name=\"c\">3</constant></page>"
            "<constant name=\"d\">4<page number=\"5\"><constant name=\"e\">5</constant></page>6</constant></page>"
            "<constant name=\"f\">7</constant></page></msq>");
        // Page 1 gives "a" and "f" before anything nested in it, then page 2 gives "b" and "d",
        // then come "c" of page 3 and "e" of page 5. "f" is last in the text and second here.
        QCOMPARE(document.fields.keys(), (QStringList{"a", "f", "b", "d", "c", "e"}));
        QCOMPARE(document.fields.find("f")->pageNumber, 1);
        // The constant inside page 5 counts twice: its "5" is part of the text of "d", between the
        // "4" and the "6", and it is also read as the constant "e" of its own page.
        QCOMPARE(document.fields.find("d")->stringValue, QStringLiteral("456"));
        QCOMPARE(document.fields.find("e")->pageNumber, 5);
    }

    // Tunes of many constants keep every one in order, whichever reader
    // takes them: a plain tune, and one whose nested page leaves it to the
    // XML reader and its records.
    void manyConstants_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("plain") << QByteArray();
        QTest::newRow("nested page") << QByteArray("<page><page/></page>");
    }

    void manyConstants()
    {
        QFETCH(QByteArray, tail);
        constexpr int count = 10000;
        QByteArray constants;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            constants += "<constant name=\"c" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</constant>";
            names.append(QStringLiteral("c%1").arg(i));
        }
        // wrapped() opens a page before its argument and closes one after it. The "</page>" ends
        // the page with the constants, the tail then stands directly in the root, and the "<page>"
        // gives the closing tag from wrapped() something to close.
        const MsqDocument document = parseMsq(wrapped(constants + "</page>" + tail + "<page>"));
        QCOMPARE(document.fields.keys(), names);
        // The last name follows from the count above, so the two have to change together.
        QCOMPARE(document.fields.find("c9999")->numericValue, 9999.0);
    }

    // The unqualified fallback is decided for each search on its own: for
    // the pages of the document and, per page, for its constants and its PC
    // variables. A nameless element still counts as found.
    void namespaceFallbackPerSearch_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("pcVariables");
        // Only the qualified constant is read, although the unqualified one comes first.
        QTest::newRow("qualified constants hide unqualified ones")
            << QByteArray("<m:page><constant name=\"bare\">1</constant><m:constant name=\"q\">2</m:constant></m:page>")
            << QStringList{"q"} << QStringList{};
        // The first page has no qualified constant, so its unqualified one is read. Neither the
        // qualified PC variable beside it nor the qualified constant on the other page changes
        // that, as these are separate searches.
        QTest::newRow("unqualified constants of a page without qualified ones")
            << QByteArray("<m:page><constant name=\"bare\">1</constant><m:pcVariable name=\"p\">2</m:pcVariable>"
                          "</m:page><m:page><m:constant name=\"q\">3</m:constant></m:page>")
            << QStringList{"bare", "q"} << QStringList{"p"};
        QTest::newRow("nameless qualified constant hides unqualified ones")
            << QByteArray("<m:page><m:constant>1</m:constant><constant name=\"bare\">2</constant></m:page>")
            << QStringList{} << QStringList{};
        // The qualified page is empty, yet it is enough to hide the unqualified page and all that
        // is in it.
        QTest::newRow("unqualified pages only when there is no qualified one")
            << QByteArray("<page><constant name=\"bare\">1</constant></page><m:page/>") << QStringList{}
            << QStringList{};
        // A page in a third namespace is neither qualified nor unqualified and is passed over, so
        // "b" is missing. Inside an unqualified page the search starts again with qualified
        // elements, which is how "p" is found.
        QTest::newRow("unqualified pages")
            << QByteArray("<page><constant name=\"a\">1</constant></page><x:page><constant name=\"b\">2</constant>"
                          "</x:page><page><m:pcVariable name=\"p\">3</m:pcVariable></page>")
            << QStringList{"a"} << QStringList{"p"};
    }

    void namespaceFallbackPerSearch()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, pcVariables);
        // Only prefixes are bound and no default namespace is set, so an element without a prefix
        // in the body is unqualified.
        const MsqDocument document = parseMsq("<r xmlns:m=\"http://www.msefi.com/:msq\" xmlns:x=\"urn:other\">" + body
                                              + "</r>");
        QCOMPARE(document.fields.keys(), fields);
        QCOMPARE(document.pcVariables.keys(), pcVariables);
    }

    // Markup that costs the XML reader more than linear time or memory is
    // refused before the reader sees it; the same markup within the limits
    // reads, and a document type declaration is passed over whole, so a ">"
    // in one of its literals hides nothing from the count.
    void costlyMarkup_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Numbers the names from 0 so that they differ, with the prefix placed before each number.
        // A count of 2 and the prefix "a" give a0="u0" and a1="u1".
        const auto attributes = [](const QByteArray &prefix, int count) {
            QByteArray text;
            for (int i = 0; i < count; ++i)
                text += " " + prefix + QByteArray::number(i) + "=\"u" + QByteArray::number(i) + "\"";
            return text;
        };
        const auto tune = [](const QByteArray &prolog, const QByteArray &rootAttributes,
                             const QByteArray &constantAttributes) {
            return prolog + "<msq" + rootAttributes + "><page><constant name=\"x\"" + constantAttributes
                   + ">1</constant></page></msq>";
        };
        const QString declarations = QStringLiteral("MSQ: entity and attribute-list declarations are not supported");
        const QString tooManyAttributes = QStringLiteral("MSQ: element with more than 64 attributes");
        const QString tooManyNamespaces = QStringLiteral("MSQ: more than 64 namespace declarations");
        // The name attribute of the constant counts too: 63 added ones make exactly 64, and the 64
        // of the next row make 65.
        QTest::newRow("64 attributes") << tune("", "", attributes("a", 63)) << QString();
        QTest::newRow("65 attributes") << tune("", "", attributes("a", 64)) << tooManyAttributes;
        QTest::newRow("64 namespaces") << tune("", attributes("xmlns:p", 64), "") << QString();
        // The limit is on the whole document and not on one element: the root has 60 declarations
        // and the constant brings the total over 64, while each of them stays below the limit on
        // attributes. The default declaration, written with spaces around its equals sign, counts
        // like a prefixed one.
        QTest::newRow("65 namespaces over two elements")
            << tune("", attributes("xmlns:p", 60), attributes("xmlns = \"u\" xmlns:q", 4)) << tooManyNamespaces;
        QTest::newRow("entity declaration")
            << tune("<!DOCTYPE msq [<!ENTITY e \"1\">]>", "", "") << declarations;
        QTest::newRow("attribute-list declaration")
            << tune("<!DOCTYPE msq [<!ATTLIST constant units CDATA \"ms\">]>", "", "") << declarations;
        // A ">" stands in a literal, in a comment and in a processing instruction, and none of
        // them ends the document type. An element declaration is allowed, unlike the two kinds
        // above.
        QTest::newRow("document type without declarations")
            << tune("<!DOCTYPE msq SYSTEM \"a>b\" [<!-- > --><?pi > ?><!ELEMENT msq ANY>]>", "", "") << QString();
        // If the ">" in the literal ended the document type, the "<!--" after it would look like
        // the start of a comment, which would run to the "-->" in the last attribute and hide the
        // others from the count. Skipped as a whole, the literal leaves all 66 attributes of the
        // constant to be counted.
        QTest::newRow("comment opener in a document type literal")
            << tune("<!DOCTYPE msq SYSTEM \"a><!--\">", "", attributes("a", 64) + " z=\"-->\"") << tooManyAttributes;
    }

    void costlyMarkup()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        // A QCOMPARE that fails in the lambda returns only from the lambda. The failure is still
        // recorded, and errorOf() then returns an empty text as it does for success.
        const QString thrown = errorOf([&] { QCOMPARE(parseMsq(text).fields.find("x")->numericValue, 1.0); });
        QCOMPARE(thrown, error);
    }

    void nesting_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("error");
        const QString tooDeep = QStringLiteral("MSQ: elements nested deeper than 256");
        QTest::newRow("256 deep") << QByteArray("a") << 256 << QString();
        QTest::newRow("257 deep") << QByteArray("a") << 257 << tooDeep;
        // Far above the limit, these rows must end in the same message as 257 does. The depth
        // therefore has to be checked before anything that recurses into the elements or takes
        // more than linear time over them.
        QTest::newRow("50,000 nested pages") << QByteArray("page") << 50000 << tooDeep;
        QTest::newRow("200,000 nested elements") << QByteArray("a") << 200000 << tooDeep;
    }

    // Depth counts the root element; the content of the deepest element
    // and the elements after it are read when the depth is allowed.
    void nesting()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, depth);
        QFETCH(QString, error);
        const QByteArray open = "<" + element + " number=\"1\">";
        const QByteArray close = "</" + element + ">";
        // Three levels are written out, msq, the inner page and the constant, so the repeated part
        // is three less than the depth: 253 for 256. The versionInfo follows after all of them are
        // closed, and it is found only if reading goes on to the end. A depth in the table must be
        // at least 3.
        const QByteArray text = "<msq>" + open.repeated(depth - 3) + "<page><constant name=\"deep\">7</constant></page>"
                                + close.repeated(depth - 3) + "<versionInfo signature=\"after\"/></msq>";
        const QString thrown = errorOf([&] {
            const MsqDocument document = parseMsq(text);
            QCOMPARE(document.signature, QStringLiteral("after"));
            QCOMPARE(document.fields.find("deep")->numericValue, 7.0);
        });
        QCOMPARE(thrown, error);
    }
};

QTEST_GUILESS_MAIN(MsqReaderTest)
#include "tst_msqreader.moc"
