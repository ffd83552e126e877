// The title a field is shown by, read once for the whole definition or for
// one field: both give the same title for every name, in the same
// precedence (a dialog row, a table's or curve's values, an axis, the
// program's own screens, the place of a field called unused, the name).

#include "ini/IniParser.h"
#include "tune/FieldTitles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vl;

namespace {

// The pieces join into one text, so each needs its own \n or two entries would run together. The
// U08 arrays take one byte per element and the offsets leave no overlap: unused1_22_29 fills 22 to
// 29 and knock_unused2 starts at 30. Blank titles and labels, stray spaces and trailing colons are
// there for the rows of titles_data, which depend on the order of tables and dialog rows as well.
const QByteArray kDefinition = "[MegaTune]\n   signature = \"titles\"\n"
                               "[Constants]\n   nPages = 1\n   pageSize = 64\npage = 1\n"
                               "   veTable = array, U08, 0, [2x2], \"%\", 1, 0, 0, 255, 0\n"
                               "   rpmBins = array, U08, 4, [2], \"rpm\", 1, 0, 0, 255, 0\n"
                               "   mapBins = array, U08, 6, [2], \"kPa\", 1, 0, 0, 255, 0\n"
                               "   wueRates = array, U08, 8, [2], \"%\", 1, 0, 0, 255, 0\n"
                               "   wueBins = array, U08, 10, [2], \"C\", 1, 0, 0, 255, 0\n"
                               "   dwell = scalar, U08, 12, \"ms\", 1, 0, 0, 255, 0\n"
                               "   reqFuel = scalar, U08, 13, \"ms\", 1, 0, 0, 255, 0\n"
                               "   plain = scalar, U08, 14, \"ms\", 1, 0, 0, 255, 0\n"
                               "   untitledAxis = array, U08, 16, [2], \"\", 1, 0, 0, 255, 0\n"
                               "   veRpm = array, U08, 18, [2], \"rpm\", 1, 0, 0, 255, 0\n"
                               "   secondAxis = array, U08, 20, [2], \"\", 1, 0, 0, 255, 0\n"
                               "   unused1_22_29 = array, U08, 22, [8], \"%\", 1, 0, 0, 100, 0\n"
                               "   knock_unused2 = bits, U08, 30, [3:4], \"INVALID\", \"1\", \"2\", \"3\"\n"
                               "   shownUnused = scalar, U08, 31, \"\", 1, 0, 0, 255, 0\n"
                               "[TableEditor]\n"
                               "   table = hidden, hiddenMap, \"  \", 1\n"
                               "      xBins = untitledAxis, rpm\n"
                               "      zBins = plain\n"
                               "   table = veTbl, veMap, \"VE Table\", 1\n"
                               "      xBins = veRpm, rpm\n"
                               "      yBins = mapBins, map\n"
                               "      zBins = veTable\n"
                               "      xyLabels = \"RPM:\", \"\"\n"
                               "   table = second, secondMap, \"Second\", 1\n"
                               "      xBins = secondAxis, rpm\n"
                               "      zBins = rpmBins\n"
                               "      xyLabels = \" Speed :: \", \"Y\"\n"
                               "[CurveEditor]\n"
                               "   curve = warmup, \"Warmup\"\n"
                               "      columnLabel = \"Coolant : \", \"WUE\"\n"
                               "      xBins = wueBins, coolant\n"
                               "      yBins = wueRates\n"
                               "[UserDefined]\n"
                               "   dialog = first, \"First\"\n"
                               "      field = \"  \", dwell\n"
                               "      field = \" Dwell time \", dwell\n"
                               "      field = \"Fuel required\", reqFuel\n"
                               "      field = \"Spare input\", shownUnused\n"
                               "   dialog = second, \"Second\"\n"
                               "      field = \"Second dwell\", dwell\n";

} // namespace

// The definition is parsed once and then serves each row of titles(); the last test builds its own
// empty one instead.
class FieldTitlesTest : public QObject
{
    Q_OBJECT

private:
    // QTemporaryDir deletes the folder and the file in it when the test object is destroyed.
    QTemporaryDir m_dir;
    ini::IniFile m_definition;

private slots:
    // QtTest runs this slot before the tests, and a failed check here keeps them from running
    // against a half-read definition.
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("titles.ini"));
        QFile file(path);
        // write() returns the number of bytes taken, so comparing it with the size also catches a
        // partial write.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kDefinition) == kDefinition.size());
        // QFile buffers its output; closing it puts the full text on disk before the parser opens
        // the same path.
        file.close();
        ini::IniParser parser;
        m_definition = parser.parse(path);
        QVERIFY2(parser.readError().isEmpty(), qPrintable(parser.readError()));
        // The count of three includes the table with the blank title. If the parser dropped it,
        // the rows for plain and untitledAxis would still pass, but without testing that a blank
        // title is passed over.
        QVERIFY(m_definition.Tables.size() == 3 && m_definition.Curves.size() == 1);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // Three rows name dwell: the first has a blank label and is skipped, the second gives its
        // label without the outer spaces, and the one in the later dialog comes too late.
        QTest::newRow("the first dialog row with a label") << "dwell" << "Dwell time";
        QTest::newRow("a dialog row before the built-in title") << "reqFuel" << "Fuel required";
        QTest::newRow("table values") << "veTable" << "VE Table";
        QTest::newRow("a later table's values before an axis") << "rpmBins" << "Second";
        QTest::newRow("an axis by its label") << "veRpm" << "VE Table RPM axis";
        // The label " Speed :: " loses its spaces and both colons, and is then set between the
        // table's title and the word axis.
        QTest::newRow("an axis label's colons left out") << "secondAxis" << "Second Speed axis";
        // The second entry of xyLabels is empty, so the letter Y stands in for it.
        QTest::newRow("an axis without a label") << "mapBins" << "VE Table Y axis";
        QTest::newRow("curve values") << "wueRates" << "Warmup";
        QTest::newRow("curve axis") << "wueBins" << "Warmup Coolant axis";
        QTest::newRow("only in a table without a title") << "plain" << "plain";
        QTest::newRow("an axis of a table without a title") << "untitledAxis" << "untitledAxis";
        QTest::newRow("a name the definition does not have") << "noSuchField" << "noSuchField";
        QTest::newRow("called unused, by its place") << "unused1_22_29" << "Unused field at page 1, offset 22";
        // The name holds no offset, so the 30 can only come from the field's declaration.
        QTest::newRow("unused bits, by their place") << "knock_unused2" << "Unused field at page 1, offset 30";
        QTest::newRow("called unused but titled") << "shownUnused" << "Spare input";
        // Without a declaration there is no page or offset to report, so the name comes back
        // unchanged.
        QTest::newRow("called unused, not in the definition") << "unused9_1" << "unused9_1";
    }

    void titles()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(tune::fieldTitle(m_definition, name), title);
        // Both ways are held to the same literal title, not just to each other, so an error common
        // to both is caught too. A failed QCOMPARE leaves the function, so this line runs only if
        // the single lookup was right.
        QCOMPARE(tune::FieldTitles(m_definition).of(name), title);
    }

    // With no dialog row to override it, reqFuel gets the program's own title; in titles() the row
    // labelled "Fuel required" wins over it.
    void builtInTitleWhereTheDefinitionGivesNone()
    {
        ini::IniFile bare;
        QCOMPARE(tune::fieldTitle(bare, QStringLiteral("reqFuel")), QStringLiteral("Required fuel"));
        QCOMPARE(tune::FieldTitles(bare).of(QStringLiteral("reqFuel")), QStringLiteral("Required fuel"));
        // A default-constructed FieldTitles has no definition behind it and gives dwell back as
        // its own title.
        QCOMPARE(tune::FieldTitles().of(QStringLiteral("dwell")), QStringLiteral("dwell"));
    }
};

// This main creates a QCoreApplication, so the tests need no display. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file; without it the
// program does not link.
QTEST_GUILESS_MAIN(FieldTitlesTest)
#include "tst_fieldtitles.moc"
