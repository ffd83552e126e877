// The plain reader against the XML reader: on the markup tune files are
// written in it gives the same document; on anything else it declines and
// leaves the file (and every failure) to the XML reader.

#include "MsqDocumentDifference.h"

#include "tune/MsqMarkup.h"
#include "tune/MsqReader.h"

#include <QTest>

#include <optional>
#include <stdexcept>

using namespace vl::tune;

namespace {

// The root carries the MSQ namespace as its default, so unprefixed elements in the body belong to
// it. The text is already decoded, so the encoding in the declaration is only markup for the
// readers to accept or decline, not something that changes the characters here.
QString tune(const QString &body, const QString &declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"))
{
    return declaration + QStringLiteral("<msq xmlns=\"http://www.msefi.com/:msq\">\n") + body
           + QStringLiteral("\n</msq>\n");
}

QString page(const QString &children)
{
    return QStringLiteral("<page number=\"1\">") + children + QStringLiteral("</page>");
}

// Names of a given length as an element and as an attribute, each with and
// without a processing instruction (which sends the file to the XML reader).
struct LongName {
    // Kept as a plain C string because it is handed straight to QTest::newRow, and to the %s of
    // QTest::addRow.
    const char *row;
    QString text;
};

// The constant "a" is in each of the texts, so a reader that takes one has a field to show for it.
// The long name itself adds nothing to the document: it is an unknown empty element in one form
// and an unknown attribute in the other.
QList<LongName> longNames(int length)
{
    const QString name(length, u'n');
    const QString element = QStringLiteral("<constant name=\"a\">1</constant><") + name + QStringLiteral("/>");
    const QString attribute = QStringLiteral("<constant name=\"a\" ") + name + QStringLiteral("=\"1\">1</constant>");
    const QString pi = QStringLiteral("<?pi x?>");
    return {{"element", tune(page(element))},
            {"attribute", tune(page(attribute))},
            {"element after a processing instruction", tune(page(pi + element))},
            {"attribute after a processing instruction", tune(page(pi + attribute))}};
}

} // namespace

class MsqPlainMarkupTest : public QObject
{
    Q_OBJECT

private slots:
    // The "taken" column says whether the plain reader must accept the text. True rows go on to a
    // comparison with the XML reader; false rows only ask for the refusal. When the plain reader
    // learns a new construct, its row moves from false to true and is then compared as well.
    void sameDocumentAsXmlReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        const QString constant = QStringLiteral("<constant name=\"a\">1</constant>");

        // Holds the usual pieces side by side: header elements, a comment, a scalar, an array
        // spread over indented lines, a quoted label and a PC variable. "reqFuel" stands on both
        // pages, so the readers also have to agree on which of two constants of one name is kept.
        QTest::newRow("written tune")
            << tune(QStringLiteral(
                   "  <bibliography author=\"me\" tuneComment=\"base\" writeDate=\"today\"/>\n"
                   "  <versionInfo fileFormat=\"5.0\" nPages=\"2\" signature=\"sig 1\"/>\n"
                   "  <!-- a comment -->\n"
                   "  <page number=\"0\" size=\"128\">\n"
                   "    <constant digits=\"1\" name=\"reqFuel\" units=\"ms\">12.5</constant>\n"
                   "    <constant cols=\"2\" digits=\"0\" name=\"bins\" rows=\"2\" units=\"\u00b0C\">\n"
                   "         -40.0 0.0\n         40.0 80.0\n      </constant>\n"
                   "    <constant name=\"mode\">\"Semi-Sequential\"</constant>\n"
                   "  </page>\n"
                   "  <page number=\"1\"><pcVariable name=\"p\" digits=\"0\">7000.0</pcVariable>"
                   "<constant name=\"reqFuel\">3</constant></page>"))
            << true;
        QTest::newRow("no namespace")
            << QStringLiteral("<msq><versionInfo signature=\"s\"/><page><constant name=\"a\">5</constant></page></msq>")
            << true;
        QTest::newRow("no declaration, comments around the root")
            << QStringLiteral("<!-- before -->\n<msq>") + page(constant) + QStringLiteral("</msq>\n<!-- after -->\n")
            << true;
        QTest::newRow("declaration variants")
            << tune(page(constant), QStringLiteral("<?xml version='1.0' encoding = 'ascii' standalone='yes' ?>")) << true;
        // &#xB0; and &#176; are the same character in hexadecimal and decimal (0xB0 is 176).
        // &#x1F600; lies above U+FFFF, so it has to become two UTF-16 units in the result.
        QTest::newRow("references")
            << tune(page(QStringLiteral("<constant name=\"a&amp;b\" units=\"&#xB0;&#176;&quot;&apos;\">&lt;1&gt;"
                                        "&#x1F600;</constant>")))
            << true;
        // Has CR LF, a lone CR and a lone LF in the content, and a tab, CR LF and a lone CR in the
        // attribute, so a difference in how either reader treats line ends shows up in one of
        // them.
        QTest::newRow("line ends and tabs kept")
            << tune(page(QStringLiteral("<constant name=\"a\" units=\"x\ty\r\nz\rw\">\r\n1\r2\n</constant>"))) << true;
        QTest::newRow("whitespace-only runs and text around children")
            << tune(page(QStringLiteral("<constant name=\"a\">  <x> </x>1<y>2<z/>3</y> \n</constant>"))) << true;
        QTest::newRow("empty, self-closed and unnamed constants")
            << tune(page(QStringLiteral("<constant name=\"\"/><constant name=\"b\"></constant><constant>1</constant>")))
            << true;
        QTest::newRow("quotes and spacing in tags")
            << tune(page(QStringLiteral("<constant  name = 'a'\n digits\t=\"2\" >1</constant >"))) << true;
        QTest::newRow("other namespace ignored")
            << tune(page(QStringLiteral("<constant xmlns=\"urn:x\" name=\"a\">1</constant>") + constant)) << true;
        // Outside the basic plane, so the QString holds a surrogate pair. A proper pair is taken,
        // while half of one, further down, is declined.
        QTest::newRow("supplementary character") << tune(page(QStringLiteral("<constant name=\"a\">\U0001F600</constant>")))
                                                 << true;

        QTest::newRow("nested pages") << tune(page(page(constant))) << false;
        QTest::newRow("page inside a constant")
            << tune(page(QStringLiteral("<constant name=\"a\">") + page(constant) + QStringLiteral("</constant>"))) << false;
        // xmlns="" takes the second page and the constant in it out of the default namespace that
        // the root set, so the document has both qualified and unqualified pages.
        QTest::newRow("pages in two namespaces")
            << tune(page(constant) + QStringLiteral("<page xmlns=\"\">") + constant + QStringLiteral("</page>")) << false;
        QTest::newRow("unqualified constant in a qualified page")
            << tune(page(QStringLiteral("<constant xmlns=\"\" name=\"b\">1</constant>") + constant)) << false;
        QTest::newRow("CDATA") << tune(page(QStringLiteral("<constant name=\"a\"><![CDATA[1]]></constant>"))) << false;
        QTest::newRow("processing instruction") << tune(page(QStringLiteral("<?pi x?>") + constant)) << false;
        QTest::newRow("document type") << QStringLiteral("<!DOCTYPE msq><msq/>") << false;
        QTest::newRow("prefixed names")
            << QStringLiteral("<m:msq xmlns:m=\"http://www.msefi.com/:msq\"><m:page/></m:msq>") << false;
        QTest::newRow("undeclared entity") << tune(page(QStringLiteral("<constant name=\"a\">&e;</constant>"))) << false;
        QTest::newRow("character reference to a non-character")
            << tune(page(QStringLiteral("<constant name=\"a\">&#1;</constant>"))) << false;
        QTest::newRow("control character") << tune(page(QStringLiteral("<constant name=\"a\">\x01</constant>"))) << false;
        QTest::newRow("lone surrogate") << tune(page(QStringLiteral("<constant name=\"a\">") + QChar(0xD800)
                                                     + QStringLiteral("</constant>")))
                                        << false;
        QTest::newRow("CDATA end in text") << tune(page(QStringLiteral("<constant name=\"a\">]]></constant>"))) << false;
        QTest::newRow("double hyphen in a comment") << tune(QStringLiteral("<!-- a -- b -->")) << false;
        // A well-formed comment, declined all the same: markup declarations are not looked for in
        // context here, the text goes to the XML reader.
        QTest::newRow("declaration in a comment")
            << tune(QStringLiteral("<!-- <!ENTITY e \"x\"> -->") + page(constant)) << false;
        QTest::newRow("duplicate attribute") << tune(page(QStringLiteral("<constant name=\"a\" name=\"b\"/>"))) << false;
        QTest::newRow("attributes without space between")
            << tune(page(QStringLiteral("<constant name=\"a\"digits=\"1\"/>"))) << false;
        QTest::newRow("less-than in a value") << tune(page(QStringLiteral("<constant name=\"a<\"/>"))) << false;
        QTest::newRow("reserved namespace")
            << QStringLiteral("<msq xmlns=\"http://www.w3.org/2000/xmlns/\"/>") << false;
        QTest::newRow("mismatched end tag") << QStringLiteral("<msq><page></msq>") << false;
        QTest::newRow("unclosed root") << QStringLiteral("<msq><page/>") << false;
        QTest::newRow("two roots") << QStringLiteral("<msq/><msq/>") << false;
        // The content is in the second root, so a reader that went on after the self-closed one
        // would return a constant instead of declining.
        QTest::newRow("self-closed root, then a root with content")
            << QStringLiteral("<msq/><msq><page><constant name=\"a\">1</constant></page></msq>") << false;
        QTest::newRow("text after the root") << QStringLiteral("<msq/>x") << false;
        QTest::newRow("empty text") << QString() << false;
        QTest::newRow("space before the declaration") << QStringLiteral(" <?xml version=\"1.0\"?><msq/>") << false;
        QTest::newRow("other XML version") << QStringLiteral("<?xml version=\"1.1\"?><msq/>") << false;
        QTest::newRow("other encoding name") << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?><msq/>")
                                             << false;
        // 257 elements inside one another, one more than the 256 that the reader allows.
        QTest::newRow("too deep") << QStringLiteral("<a>").repeated(257) + QStringLiteral("</a>").repeated(257) << false;
        QString attributes;
        // Runs from a0 to a64, which is 65 different names, one above the limit of 64. The names
        // differ so that the row is not declined for a duplicate attribute.
        for (int i = 0; i < 65; ++i)
            attributes += QStringLiteral(" a%1=\"1\"").arg(i);
        QTest::newRow("too many attributes") << QStringLiteral("<msq") + attributes + QStringLiteral("/>") << false;
        // The XML reader takes names of up to 4,096 characters.
        for (const LongName &longName : longNames(4096)) {
            // Read off the text itself: of the four forms, the two with the processing instruction
            // must be declined although their names are within the limit.
            const bool pi = longName.text.contains(u"<?pi");
            QTest::addRow("name of 4,096 letters as %s", longName.row) << longName.text << !pi;
        }
        // One letter more and all four forms are declined, with or without the processing
        // instruction.
        for (const LongName &longName : longNames(4097))
            QTest::addRow("name of 4,097 letters as %s", longName.row) << longName.text << false;
    }

    void sameDocumentAsXmlReader()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        const std::optional<MsqDocument> plain = readPlainMsqMarkup(text);
        QCOMPARE(plain.has_value(), taken);
        // Declined rows end here. What the XML reader makes of them, a document or an error, is no
        // concern of this test.
        if (!plain)
            return;
        MsqDocument full;
        // The plain reader may take only what the XML reader takes too, so an exception here is a
        // failure of the row and its message is reported.
        try {
            full = readMsqMarkup(text);
        } catch (const std::runtime_error &error) {
            QFAIL(error.what());
        }
        QCOMPARE(msqtest::documentDifference(*plain, full), QString());
        // Two empty documents would also compare equal. A taken row must therefore yield a field,
        // a PC variable or a signature, or the comparison above would prove nothing.
        QVERIFY(!plain->fields.isEmpty() || !plain->pcVariables.isEmpty() || !plain->signature.isEmpty());
    }

    // A name too long for the XML reader is refused alike whichever reader
    // the file starts in.
    void tooLongNameRefusedOnBothPaths_data()
    {
        QTest::addColumn<QString>("text");
        for (const LongName &longName : longNames(4097))
            QTest::newRow(longName.row) << longName.text;
    }

    void tooLongNameRefusedOnBothPaths()
    {
        QFETCH(QString, text);
        try {
            // The text is plain ASCII, so its UTF-8 bytes are the same as in the ISO-8859-1 that
            // the declaration names. parseMsq is used, not one of the two readers directly, so
            // that its own choice between them is part of the test.
            parseMsq(text.toUtf8());
            QFAIL("read");
        } catch (const std::runtime_error &error) {
            // Only the start of the message is compared, as the rest is the parser's own wording.
            // The full text is printed when the check fails.
            QVERIFY2(QByteArray(error.what()).startsWith("MSQ: XML parse error: "), error.what());
        }
    }
};

QTEST_GUILESS_MAIN(MsqPlainMarkupTest)
#include "tst_msqplainmarkup.moc"
