/*
 * Checks what the parser keeps of the table and curve sections of one fixture. The definition is
 * parsed once before the first test, and tables() and curves() only read it, so they do not depend
 * on each other's order. Because a later declaration in the fixture replaces the first table,
 * tableKeywords() parses its own altered copy of the text to see the values that the shared
 * definition has lost.
 */
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

class IniTablesCurvesTest : public QObject
{
    Q_OBJECT

private:
    // Filled in initTestCase(), which Qt Test runs before the other slots; the tests treat it as
    // read-only.
    IniFile m_definition;

private slots:
    void initTestCase()
    {
        IniParser parser;
        m_definition = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/tables-curves.ini"));
    }

    void tables()
    {
        // Keys come in order of first declaration, so the table declared twice still leads.
        // QCOMPARE returns on failure, so the results of find() below are dereferenced only once
        // these three names are known to exist.
        QCOMPARE(m_definition.Tables.keys(), QStringList({"veTable1Tbl", "badPage", "onlyId"}));

        // Declared again: every member starts afresh in the old place.
        const IniTable &ve = *m_definition.Tables.find("veTable1Tbl");
        QCOMPARE(ve.Map3dId, QString("replacedMap"));
        QCOMPARE(ve.Title, QString("Replaced"));
        // The first declaration had page 1, four labels, a read-only x axis and grid height 3.0,
        // as tableKeywords() shows. Here they read 0, none, false and 2.0, so nothing leaked
        // through the replacement.
        QCOMPARE(ve.Page, 0);
        QVERIFY(ve.XyLabels.isEmpty());
        QVERIFY(!ve.XBinReadOnly);
        QCOMPARE(ve.GridHeight, 2.0);
        // The reopened section went on with the last table.
        QCOMPARE(ve.ZBinVariable, QString("reopenedZ"));

        // The title's ";" cut the line: the page after it is lost.
        const IniTable &bad = *m_definition.Tables.find("badPage");
        QCOMPARE(bad.Title, QString("Bad"));
        QCOMPARE(bad.Page, 0);
        QCOMPARE(bad.GridHeight, 2.0);
        const IniTable &only = *m_definition.Tables.find("onlyId");
        QVERIFY(only.Map3dId.isEmpty() && only.Title.isEmpty());
    }

    void tableKeywords()
    {
        // The first declaration, before it was replaced.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Renaming the second declaration makes it a separate table, and the first survives under
        // its own name. If the fixture's wording changes so that replace() finds nothing, the map
        // name check below fails with "replacedMap".
        const IniFile d = parseText(dir, readFixture(QStringLiteral("tables-curves.ini"))
                                             .replace("table = veTable1Tbl, replacedMap", "table = other, replacedMap"));
        QVERIFY(d.Tables.find("veTable1Tbl"));
        const IniTable &ve = *d.Tables.find("veTable1Tbl");
        QCOMPARE(ve.Map3dId, QString("veTable1Map"));
        QCOMPARE(ve.Title, QString("VE Table"));
        QCOMPARE(ve.Page, 1);
        QCOMPARE(ve.XBinVariable, QString("rpmBins2"));
        QCOMPARE(ve.XBinSource, QString("rpm2"));
        QVERIFY(ve.XBinReadOnly);
        QCOMPARE(ve.YBinVariable, QString("mapBins"));
        QCOMPARE(ve.YBinSource, QString("map"));
        QVERIFY(!ve.YBinReadOnly);
        QCOMPARE(ve.ZBinVariable, QString("veTable1"));
        // The labels are split into a list, while the up/down label and the grid orientation below
        // stay one text with their commas.
        QCOMPARE(ve.XyLabels, QStringList({"RPM", "MAP", "X2", "Y2"}));
        QCOMPARE(ve.UpDownLabel, QString("UP, DOWN"));
        QCOMPARE(ve.GridOrient, QString("250, 0, 340"));
        QCOMPARE(ve.TopicHelp, QString("veHelp"));
        QCOMPARE(ve.GridHeight, 3.0);
        // The password is kept as written, with its quotes and the text after the comma.
        QCOMPARE(ve.UserPassword, QString("\"secret\" , more"));
        QVERIFY(!d.Tables.contains("beforeAnyTable"));
    }

    void curves()
    {
        QCOMPARE(m_definition.Curves.keys(), QStringList({"warmup", "readOnlyAxis", "noAxis"}));
        const IniCurve &c = *m_definition.Curves.find("warmup");
        QCOMPARE(c.Title, QString("Warmup"));
        QCOMPARE(c.ColumnLabels, QStringList({"Coolant", "WUE"}));
        QCOMPARE(c.XAxis, QString("-40, 102, 9"));
        QCOMPARE(c.YAxis, QString("0, 240, 6"));
        QCOMPARE(c.XBinVariable, QString("wueBins"));
        QCOMPARE(c.XBinChannel, QString("coolant"));
        QVERIFY(!c.XBinReadOnly); // a third value is not read
        QCOMPARE(c.YBinVariable, QString("wueRates4"));
        QCOMPARE(c.Gauge, QString("cltGauge"));
        QCOMPARE(c.TopicHelp, QString("wueHelp"));
        QVERIFY(c.ShowTextValues);
        QCOMPARE(c.LineLabels, QStringList({"First", "Second", "Third"}));
        // The extra parentheses keep the commas between the template arguments from being read as
        // separators of macro arguments.
        QCOMPARE(c.Size, (std::optional<std::pair<qint32, qint32>>(std::pair(400, 300))));
        QVERIFY(c.SuppressGraph);

        // Checked before the indexing below, since a failure returns. The cast gives both sides of
        // QCOMPARE the same type.
        QCOMPARE(c.AdditionalYBins.size(), size_t(4));
        QCOMPARE(c.AdditionalYBins[0].Variable, QString("wueRates"));
        QVERIFY(c.AdditionalYBins[0].Channel.isEmpty() && c.AdditionalYBins[0].Condition.isEmpty());
        // A quoted channel keeps its quotes; it holds no condition.
        QCOMPARE(c.AdditionalYBins[1].Channel, QString("\"{ braced } channel\""));
        QVERIFY(c.AdditionalYBins[1].Condition.isEmpty());
        // A braced second value is the condition, with every brace removed.
        QVERIFY(c.AdditionalYBins[2].Channel.isEmpty());
        QCOMPARE(c.AdditionalYBins[2].Condition, QString("condition nested"));
        // With three values, the plain second one is the channel and the third the condition, so
        // both members are filled.
        QCOMPARE(c.AdditionalYBins[3].Channel, QString("clt"));
        QCOMPARE(c.AdditionalYBins[3].Condition, QString("lineOn"));

        const IniCurve &r = *m_definition.Curves.find("readOnlyAxis");
        QVERIFY(r.Title.isEmpty());
        QVERIFY(r.XBinReadOnly);
        // An axis can be read-only without having a channel; neither implies the other.
        QVERIFY(r.XBinChannel.isEmpty());
        // A curve without a size leaves the optional unset, which differs from a size of zero by
        // zero.
        QVERIFY(!r.Size);
        // The reopened section went on with the last curve.
        const IniCurve &n = *m_definition.Curves.find("noAxis");
        // "warmup" turned this on earlier in the fixture; the later curve starts from false again.
        QVERIFY(!n.ShowTextValues);
        QCOMPARE(n.LineLabels, QStringList({"Reopened label"}));
    }
};

QTEST_GUILESS_MAIN(IniTablesCurvesTest)
#include "tst_initablescurves.moc"
