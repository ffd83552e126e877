/*
 * Tests writeMsq, which turns a definition and a tune into the bytes of an MSQ file. Some tests
 * compare literal text: a whole file, or the start tag or content of one field, cut out by two
 * helpers that build a one-field definition. The round-trip tests start from raw page bytes,
 * decode them with TuneCodec, write the tune, read the file with parseMsq and compare raw numbers
 * or bytes. Each test builds its own definition, so no state passes between them.
 */
#include "DefinitionBuilder.h"
#include "TestTuneValues.h"

#include "tune/MsqReader.h"
#include "tune/MsqWriter.h"
#include "tune/StorageType.h"
#include "tune/TuneCodec.h"

#include <QTest>

#include <limits>

using namespace vl::tune;
using namespace testdef;

// QTest carries data columns as QVariant, and the export test uses an IniFile as a column.
Q_DECLARE_METATYPE(vl::ini::IniFile)

namespace {

// The element text of the only field of a one-field definition.
QByteArray contentOf(const IniField &field, const TuneValue &value)
{
    // The page has 64 bytes and the field has to fit in it: there is no branch here for a field
    // that was not written.
    IniFile definition;
    addPage(definition, 1, 64, {field});
    Tune tune;
    tune.fields.findOrInsert(field.Name) = value;
    const QByteArray file = writeMsq(definition, tune, {});
    const qsizetype open = file.indexOf("<constant");
    // The first '>' ends the start tag, because attribute values carry that character as &gt;.
    const qsizetype start = file.indexOf('>', open) + 1;
    return file.mid(start, file.indexOf("</constant>") - start);
}

// The start tag of the only field.
QByteArray startTagOf(const IniField &field, const Tune &tune = {})
{
    // With the default empty tune, the tag shows what the definition alone decides.
    IniFile definition;
    addPage(definition, 1, 64, {field});
    const QByteArray file = writeMsq(definition, tune, {});
    const qsizetype open = file.indexOf("<constant");
    // An empty result means that the writer left the field out, which the arrays test relies on.
    if (open < 0)
        return {};
    return file.mid(open, file.indexOf('>', open) + 1 - open);
}

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once per row.
class MsqWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeFile()
    {
        // Pages go in as 2, 0, 1 and come out in ascending order. Page 0 becomes the unnumbered
        // page of PC variables, page 1 is written as number 0 and page 2 as number 1, and nPages
        // counts those last two. pcOnPage is declared on page 1 but is written in the unnumbered
        // page.
        IniFile definition;
        definition.Signature = QStringLiteral("speeduino 202504");
        definition.VersionInfo = QStringLiteral("fw \"1.0\" & <x>");
        IniField units = scalar("displayUnits", "U08", 0);
        units.Units = QStringLiteral("\u00b0C");
        addPage(definition, 2, 4, {scalar("second", "U08", 0, 1, 0, 2)});
        addPage(definition, 0, 0, {pcVariable(units)});
        IniField reqFuel = scalar("reqFuel", "U16", 0, 0.1, 0, 1);
        reqFuel.Units = QStringLiteral("ms");
        addPage(definition, 1, 32,
                {reqFuel, bits("algorithm", "U08", 2, 0, 1, {"Speed Density", "Alpha-N"}),
                 array("table", "U08", 3, {2, 2}, 1, 0, 1), array("curve", "U08", 7, {3}),
                 string("name", 10, {8}), pcVariable(scalar("pcOnPage", "U08", 20))});

        // algorithm, second and pcOnPage get no value. They are written all the same, with the
        // first label for the bits field and zero for the numbers.
        Tune tune;
        tune.fields.findOrInsert("reqFuel") = number(12.3);
        tune.fields.findOrInsert("table") = numbers({1, 2, 3, 4});
        tune.fields.findOrInsert("curve") = numbers({5, 6, 7});
        TuneValue name;
        name.stringValue = QStringLiteral("line1\nline2");
        tune.fields.findOrInsert("name") = name;
        tune.fields.findOrInsert("displayUnits") = number(1);

        const MsqBibliography bibliography{QStringLiteral("Velmora"), QStringLiteral("Thu Jan 01 1970"),
                                           QStringLiteral("two\nlines")};
        // The comparison is byte for byte, so CRLF, attribute order and the missing line end after
        // the last tag all count. \xb0 is the degree sign in ISO-8859-1; the literal is split
        // before C because C is a hex digit and would be read as part of the escape. The curve of
        // shape {3} becomes one column with three rows.
        const QByteArray expected =
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
            "<msq xmlns=\"http://www.msefi.com/:msq\">\r\n"
            "<bibliography author=\"Velmora\" tuneComment=\"two&#xA;lines\" writeDate=\"Thu Jan 01 1970\" />\r\n"
            "<versionInfo fileFormat=\"5.0\" firmwareInfo=\"fw &quot;1.0&quot; &amp; &lt;x&gt;\" nPages=\"2\""
            " signature=\"speeduino 202504\" valueForm=\"2\" />\r\n"
            "<page>\r\n"
            "<pcVariable name=\"displayUnits\" digits=\"0\" units=\"\xb0" "C\">1.0</pcVariable>\r\n"
            "<pcVariable name=\"pcOnPage\" digits=\"0\">0.0</pcVariable>\r\n"
            "</page>\r\n"
            "<page number=\"0\" size=\"32\">\r\n"
            "<constant name=\"reqFuel\" digits=\"1\" units=\"ms\">12.3</constant>\r\n"
            "<constant name=\"algorithm\">\"Speed Density\"</constant>\r\n"
            "<constant name=\"table\" cols=\"2\" rows=\"2\" digits=\"1\">\r\n"
            "         1.0 2.0 \r\n"
            "         3.0 4.0 \r\n"
            "      </constant>\r\n"
            "<constant name=\"curve\" cols=\"1\" rows=\"3\" digits=\"0\">\r\n"
            "         5.0 \r\n"
            "         6.0 \r\n"
            "         7.0 \r\n"
            "      </constant>\r\n"
            "<constant name=\"name\">\r\nline1\r\nline2\r\n</constant>\r\n"
            "</page>\r\n"
            "<page number=\"1\" size=\"4\">\r\n"
            "<constant name=\"second\" digits=\"2\">0.00</constant>\r\n"
            "</page>\r\n"
            "</msq>";
        QCOMPARE(writeMsq(definition, tune, bibliography), expected);
    }

    void noPcVariablesNoUnnumberedPage()
    {
        IniFile definition;
        addPage(definition, 1, 1, {scalar("a", "U08", 0)});
        const QByteArray file = writeMsq(definition, Tune(), {});
        // Without PC variables the unnumbered page is absent, not empty.
        QVERIFY(!file.contains("<page>"));
        QVERIFY(file.contains("nPages=\"1\""));
        QVERIFY(file.endsWith("</page>\r\n</msq>"));
    }

    void pageSizeFallsBackToTheDeclaredSize()
    {
        IniFile definition;
        addPage(definition, 1, 12, {scalar("a", "U08", 0)});
        QVERIFY(writeMsq(definition, Tune(), {}).contains("<page number=\"0\" size=\"12\">"));
        // The page's own Size decides: set to 7, it replaces the 12 that came from addPage.
        definition.Pages.find(1)->Size = 7;
        QVERIFY(writeMsq(definition, Tune(), {}).contains("<page number=\"0\" size=\"7\">"));
    }

    // The count of decimals is the largest of digits, what the scale needs, and one. Digits 1 with
    // scale 0.01 gives 12.34, scale 1/256 needs eight and turns 0.5 into 0.50000000, and digits -2
    // still leave one. For F32 the value itself can ask for more: 123.456 keeps three decimals
    // despite digits 1.
    void numberTexts_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        IniField expressionScale = scalar("x", "U16", 0, 0.01);
        expressionScale.ScaleExpression = QStringLiteral("{ 0.01 }");
        QTest::newRow("whole number gets one decimal") << scalar("x", "U08", 0) << 4.0 << QByteArray("4.0");
        // The double nearest to 1.005 lies just below it, so rounding the stored value gives 1.00,
        // not 1.01.
        QTest::newRow("digits 2") << scalar("x", "U08", 0, 1, 0, 2) << 1.005 << QByteArray("1.00");
        QTest::newRow("scale 0.1") << scalar("x", "U08", 0, 0.1) << 12.3 << QByteArray("12.3");
        QTest::newRow("scale 0.01 over digits 1") << scalar("x", "U16", 0, 0.01, 0, 1) << 12.34 << QByteArray("12.34");
        QTest::newRow("scale 1/256") << scalar("x", "U08", 0, 0.00390625) << 0.5 << QByteArray("0.50000000");
        QTest::newRow("negative scale") << scalar("x", "S08", 0, -0.5) << -3.5 << QByteArray("-3.5");
        QTest::newRow("f32 in lower case") << scalar("x", "f32", 0) << 0.1 << QByteArray("0.1");
        QTest::newRow("F32 needs more digits") << scalar("x", "F32", 0, 1, 0, 1) << 123.456 << QByteArray("123.456");
        QTest::newRow("F32 whole number") << scalar("x", "F32", 0) << 1e10 << QByteArray("10000000000.0");
        QTest::newRow("evaluated scale expression") << expressionScale << 12.34 << QByteArray("12.34");
        QTest::newRow("negative zero") << scalar("x", "S08", 0) << -0.0 << QByteArray("-0.0");
        // 0.125 and 0.375 are exact in binary and so are true ties, where the even last digit
        // wins. 2.25 becomes 2.2 by the same rule.
        QTest::newRow("tie to even down") << scalar("x", "U08", 0, 1, 0, 2) << 0.125 << QByteArray("0.12");
        QTest::newRow("tie to even up") << scalar("x", "U08", 0, 1, 0, 2) << 0.375 << QByteArray("0.38");
        QTest::newRow("negative digits") << scalar("x", "U08", 0, 1, 0, -2) << 2.25 << QByteArray("2.2");
        QTest::newRow("NaN") << scalar("x", "U08", 0) << nan << QByteArray("NaN");
        QTest::newRow("infinity") << scalar("x", "F32", 0) << -inf << QByteArray("-Infinity");
        // The count stops at 1074 decimals, which is enough to write any double exactly.
        QTest::newRow("huge digits are bounded") << scalar("x", "U08", 0, 1, 0, 2000000000) << 0.5
                                                 << QByteArray("0.5") + QByteArray(1073, '0');
    }

    void numberTexts()
    {
        QFETCH(IniField, field);
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(contentOf(field, number(value)), text);
    }

    void attributes_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<QByteArray>("tag");
        // digits goes into the tag as declared, even when negative. The euro sign has no place in
        // ISO-8859-1 and becomes a character reference, while the degree sign is one byte.
        IniField withUnits = scalar("a", "U08", 0, 1, 0, -1);
        withUnits.Units = QStringLiteral("\u20ac/\u00b0");
        IniField bitsWithDigits = bits("b", "U08", 0, 0, 1);
        bitsWithDigits.Digits = 2;
        bitsWithDigits.Units = QStringLiteral("x");
        // Units and digits are set here to show that a string field writes neither of them.
        IniField stringWithUnits = string("s", 0, {4});
        stringWithUnits.Units = QStringLiteral("x");
        stringWithUnits.Digits = 3;
        IniField braced = scalar("c", "U08", 0);
        // useKpa is in neither the definition nor the tune; the condition comes out false, which
        // selects psi.
        braced.UnitsExpression = QStringLiteral("{ useKpa ? \"kPa\" : \"psi\" }");
        IniField control = scalar("d\tx", "U08", 0);
        // Tab and carriage return are written as references, since an XML parser would turn
        // literal ones in an attribute into spaces. U+0001, the unpaired surrogate U+D800 and
        // U+FFFE are not XML 1.0 characters even as references, so they are dropped.
        control.Units = QStringLiteral("a") + QChar(1) + QChar(0xD800) + QChar(0xFFFE) + QStringLiteral("\r");
        QTest::newRow("scalar: digits always, units escaped")
            << withUnits << QByteArray("<constant name=\"a\" digits=\"-1\" units=\"&#x20AC;/\xb0\">");
        QTest::newRow("bits without digits") << bits("b", "U08", 0, 0, 1) << QByteArray("<constant name=\"b\">");
        QTest::newRow("bits with digits and units")
            << bitsWithDigits << QByteArray("<constant name=\"b\" digits=\"2\" units=\"x\">");
        QTest::newRow("string: name only") << stringWithUnits << QByteArray("<constant name=\"s\">");
        QTest::newRow("array without shape") << array("t", "U08", 0, {}) << QByteArray("<constant name=\"t\" digits=\"0\">");
        QTest::newRow("braced units evaluated") << braced << QByteArray("<constant name=\"c\" digits=\"0\" units=\"psi\">");
        QTest::newRow("characters without an XML form are left out")
            << control << QByteArray("<constant name=\"d&#x9;x\" digits=\"0\" units=\"a&#xD;\">");
    }

    void attributes()
    {
        QFETCH(IniField, field);
        QFETCH(QByteArray, tag);
        QCOMPARE(startTagOf(field), tag);
    }

    void textValues()
    {
        // With both a raw number and a label set, the label is written. The outer quotes belong to
        // the content, and quotes inside the label stay unescaped in element text. The emoji is
        // dropped here, leaving two spaces, whereas an attribute gets a reference for it.
        TuneValue label;
        label.bitsRawValue = 1;
        label.enumValue = QStringLiteral("a<b & \"c\" \U0001F600 \u20ac");
        QCOMPARE(contentOf(bits("b", "U08", 0, 0, 1), label),
                 QByteArray("\"a&lt;b &amp; \"c\"  &#x20AC;\""));
        // A value that no option names keeps its number; an empty label stays empty.
        QCOMPARE(contentOf(bits("b", "U08", 0, 0, 7), rawBits(171)), QByteArray("\"171\""));
        IniField emptyLabel = bits("b", "U08", 0, 0, 1, {"Off", ""});
        QCOMPARE(contentOf(emptyLabel, rawBits(1)), QByteArray("\"\""));
        TuneValue text;
        // A lone CR and a CRLF each count as one line break and come out as one CRLF.
        text.stringValue = QStringLiteral("x\ry\r\nz") + QChar(0x1) + QChar(0xDC00);
        QCOMPARE(contentOf(string("s", 0, {16}), text), QByteArray("\r\nx\r\ny\r\nz\r\n"));
    }

    void arrays()
    {
        // An empty shape counts as a single element.
        QCOMPARE(contentOf(array("t", "U08", 0, {}), numbers({7})), QByteArray("\r\n         7.0 \r\n      "));
        // A dimension of 0 gives an array without lines, even though the tune holds a value.
        QCOMPARE(contentOf(array("t", "U08", 0, {3, 0}), numbers({7})), QByteArray("\r\n      "));
        // Missing elements are written as 0.
        QCOMPARE(contentOf(array("t", "U08", 0, {2}), numbers({7})),
                 QByteArray("\r\n         7.0 \r\n         0.0 \r\n      "));
        // An array that cannot lie in its page is left out.
        QVERIFY(startTagOf(array("t", "U08", 60, {8})).isEmpty());
        // A negative dimension also leaves the field out, like the array above, whose 8 one-byte
        // elements from offset 60 would end at 68 in a page of 64.
        QVERIFY(startTagOf(array("t", "U08", 0, {-1, 2})).isEmpty());
    }

    // Every raw number a field can hold, decoded and written, reads back to
    // the same raw number; scales that never become whole at a power of ten
    // take more decimals, one count for the whole field.
    void everyRawValueReadsBack_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<int>("decimals");
        // 0.1 / 14.7 equals 1/147, about 0.0068. Two decimals would write raw 1 and raw 2 (0.0068
        // and 0.0136) both as 0.01. Three decimals err by at most 0.0005, well below half a step,
        // so neighbouring raw numbers stay apart.
        IniField lambda = array("t", "U08", 0, {16, 16}, 1, 0, 2);
        lambda.ScaleExpression = QStringLiteral("0.1 / stoich");
        IniField lambdaThree = lambda;
        lambdaThree.Digits = 3;
        // One decimal errs by at most 0.05 against a step of 1.8, so the second decimal of the
        // translation is not needed to find the raw number again.
        IniField translated = array("t", "U08", 0, {16, 16}, 1.8, 0, 1);
        translated.TranslateExpression = QStringLiteral("{ -22.23 }");
        IniField wide = array("t", "S16", 0, {64, 16}, 1.0 / 3, 0, 1);
        QTest::newRow("1/147, digits 2") << array("t", "U08", 0, {16, 16}, 1.0 / 147, 0, 2) << 3;
        QTest::newRow("0.1 / stoich, digits 2") << lambda << 3;
        QTest::newRow("0.1 / stoich, digits 3") << lambdaThree << 3;
        // A third is whole at 10^9 within the relative 1e-9 the earlier rule allows.
        QTest::newRow("1/3, digits 1") << array("t", "U08", 0, {16, 16}, 1.0 / 3, 0, 1) << 9;
        QTest::newRow("1.8 and -22.23, digits 1") << array("t", "U08", 0, {16, 16}, 1.8, -22.23, 1) << 1;
        QTest::newRow("1.8 and translate expression") << translated << 1;
        QTest::newRow("S16 1/3 negative values") << wide << 9;
        QTest::newRow("0.1 keeps one decimal") << array("t", "U08", 0, {16, 16}, 0.1, 0, 1) << 1;
    }

    void everyRawValueReadsBack()
    {
        QFETCH(IniField, field);
        QFETCH(int, decimals);
        IniFile definition;
        // stoich takes the byte right after the array: 64 by 16 S16 elements fill 2048 bytes, so
        // it lies at 2048 in a page of 2049. The shape must have two dimensions.
        const int bytes = field.Shape[0] * field.Shape[1] * TuneCodec().elementSize(field);
        addPage(definition, 1, bytes + 1, {field, scalar("stoich", "U08", bytes, 0.1, 0, 1)});
        QByteArray image(bytes + 1, '\0');
        const qint64 count = qint64(field.Shape[0]) * field.Shape[1];
        // Element i holds raw number low + i, so its position tells what to expect: 0 to 255 for
        // the U08 arrays, -512 to 511 for the S16 one.
        const double low = field.DataType == u"S16" ? -512 : 0;
        for (qint64 i = 0; i < count; ++i)
            TuneCodec().writeRawValue(image, int(i * TuneCodec().elementSize(field)), field.DataType, false, low + double(i));
        // Raw 147 at scale 0.1 is 14.7, the divisor in the scale expressions; a zero byte would
        // make them divide by zero.
        image[bytes] = char(147);
        const Tune tune = TuneCodec().decodePages({{1, image}}, definition);

        const QByteArray file = writeMsq(definition, tune, {});
        const MsqDocument document = parseMsq(file);
        const MsqConstant *written = document.fields.find(QStringLiteral("t"));
        QVERIFY(written && written->arrayValues);
        // The attribute keeps the declared digits even where the numbers carry more decimals.
        QCOMPARE(written->digits, field.Digits);
        QCOMPARE(written->arrayValues->size(), count);
        // The comparison is made on raw numbers, because the written decimals are rounded and need
        // not equal the decoded values.
        const auto [scale, translate] = TuneCodec().scalingOf(field, tune, definition);
        for (qint64 i = 0; i < count; ++i) {
            const double raw = TuneCodec().storedRawOf(field, written->arrayValues->at(i), scale, translate);
            if (raw != low + double(i))
                QFAIL(qPrintable(QStringLiteral("raw %1 reads back as %2").arg(low + double(i)).arg(raw)));
        }
        // One count of decimals for the whole field.
        const qsizetype open = file.indexOf("<constant name=\"t\"");
        const QByteArray content = file.mid(file.indexOf('>', open) + 1, file.indexOf("</constant>", open));
        const QByteArray first = content.trimmed().split(' ').front();
        // Raw 0 at scale 1/147 is written as 0.000: five characters with the point at index 1,
        // which gives 3.
        QCOMPARE(int(first.size() - first.indexOf('.') - 1), decimals);
    }

    // A varied tune exported and read back into the tune, as an import takes
    // every field, gives back every byte: tables in lambda over the bytes of
    // tables in AFR, temperatures in Fahrenheit, texts in quotes, labels.
    void ownExportGivesBackEveryByte_data()
    {
        QTest::addColumn<IniFile>("definition");
        QTest::addColumn<QByteArray>("text");
        IniField vehicle = string("vehicleName", 290, {32});
        {
            // Shaped like the FOME definitions: a fixed 1/147 scale.
            IniFile definition;
            // Both tables cover bytes 0 to 255, so each must lead back to the same byte. Raw 2 is
            // 0.0136 as lambda; written as 0.014 it gives 2.06 and rounds to 2, while 0.01 would
            // give 1.47 and put 1 in its place.
            addPage(definition, 1, 322,
                    {array("afrTable", "U08", 0, {16, 16}, 0.1, 0, 1), array("lambdaTable", "U08", 0, {16, 16}, 1.0 / 147, 0, 2),
                     scalar("clt", "S16", 256, 0.01, 0, 1), bits("mode", "U08", 258, 0, 1, {"Off", "On", "Auto", "Launch"}),
                     array("bins", "U16", 260, {15}, 1.0 / 3, 0, 1), vehicle});
            // Quotes and outer spaces are part of the stored text and have to survive. A pair of
            // quotes alone is a text of two characters, not an empty one.
            for (const char *name : {"\"Miata\"", "\"\"", "\"say \"hi\"\"", "  \"x\"  "})
                QTest::newRow(qPrintable(QStringLiteral("FOME-like, text %1").arg(QLatin1String(name)))) << definition << QByteArray(name);
        }
        {
            // Shaped like the Speeduino definition: lambda over "0.1 / stoich",
            // Fahrenheit temperatures, one byte read as AFR and as lambda.
            IniFile definition;
            IniField lambda = array("lambdaTable", "U08", 0, {16, 16}, 1, 0, 3);
            lambda.ScaleExpression = QStringLiteral("{ 0.1 / stoich }");
            IniField egoLambda = scalar("ego_min_lambda", "U08", 257, 1, 0, 3);
            egoLambda.ScaleExpression = QStringLiteral("{0.1 / stoich}");
            addPage(definition, 1, 322,
                    {array("afrTable", "U08", 0, {16, 16}, 0.1, 0, 1), lambda, scalar("stoich", "U08", 256, 0.1, 0, 1),
                     scalar("ego_min_afr", "U08", 257, 0.1, 0, 1), egoLambda,
                     array("cltBins", "U08", 258, {30}, 1.8, -22.23, 1), vehicle});
            QTest::newRow("Speeduino-like") << definition << QByteArray("\"Miata\"");
        }
    }

    void ownExportGivesBackEveryByte()
    {
        QFETCH(IniFile, definition);
        QFETCH(QByteArray, text);
        QByteArray image(322, '\0');
        // The fixed seed gives the same bytes on every run. Bits 16 to 23 are used because the
        // lowest bits of such a generator repeat after a short period.
        quint32 state = 12345;
        for (int i = 0; i < 290; ++i) {
            state = state * 1103515245u + 12345u;
            image[i] = char(state >> 16);
        }
        // The field count tells the two definitions apart: the one with seven fields has stoich at
        // byte 256, the one with six has clt there.
        if (definition.Pages.find(1)->Fields.size() == 7)
            image[256] = char(147); // stoich 14.7
        // Replacing as many bytes as the text has keeps the page at 322 bytes, with zeros after
        // the text.
        image.replace(290, text.size(), text);
        const Tune tune = TuneCodec().decodePages({{1, image}}, definition);
        const MsqDocument document = parseMsq(writeMsq(definition, tune, {QStringLiteral("Velmora"), {}, {}}));

        // Starting from a copy gives each field an entry to overwrite. The loop dereferences what
        // find returns, so every field also needs a constant in the file.
        Tune imported = tune;
        for (const IniField &field : definition.Pages.find(1)->Fields) {
            const MsqConstant &constant = *document.fields.find(field.Name);
            TuneValue &value = *imported.fields.find(field.Name);
            if (field.Type == IniFieldKind::Array) {
                value.arrayValues = *constant.arrayValues;
            } else if (field.Type == IniFieldKind::String) {
                value.stringValue = constant.stringValue;
            } else if (field.Type == IniFieldKind::Bits) {
                // With the raw number gone, the label alone has to lead back to the bits.
                value.bitsRawValue.reset();
                value.enumValue = constant.stringValue;
            } else {
                value.scalarValue = constant.numericValue;
            }
        }
        QCOMPARE(imported.fields.find("vehicleName")->stringValue, QString::fromLatin1(text));
        // Bytes and bits that no field covers are not the tune's.
        const QByteArray held = TuneCodec().encodePages(tune, definition).value(1);
        // Up to byte 257 fields cover everything. Beyond that there are gaps, such as byte 259
        // with six fields or bytes 288 and 289 with seven, so the rest is compared with the
        // encoded original tune instead of the random bytes.
        QCOMPARE(held.left(258), image.left(258));
        image = held;
        const QByteArray back = TuneCodec().encodePages(imported, definition).value(1);
        for (int i = 0; i < image.size(); ++i) {
            if (back.at(i) != image.at(i))
                QFAIL(qPrintable(QStringLiteral("byte %1: %2 written back as %3").arg(i).arg(quint8(image.at(i))).arg(quint8(back.at(i)))));
        }
    }

    void bibliographyCharacters()
    {
        // A character beyond U+FFFF becomes one reference to its code point, not two for its
        // surrogates. The apostrophe stays as it is, and the null date still yields an empty
        // attribute.
        const MsqBibliography bibliography{QStringLiteral("\U0001F600 it's"), QString(), QStringLiteral("\t<&>")};
        const QByteArray file = writeMsq(IniFile(), Tune(), bibliography);
        QVERIFY(file.contains("author=\"&#x1F600; it's\""));
        QVERIFY(file.contains("tuneComment=\"&#x9;&lt;&amp;&gt;\""));
        QVERIFY(file.contains("writeDate=\"\""));
    }
};

// The tests run without a GUI application. The moc output is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(MsqWriterTest)
#include "tst_msqwriter.moc"
