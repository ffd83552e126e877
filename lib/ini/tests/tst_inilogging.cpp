/*
 * Parses two fixture files once and checks the resulting IniFile objects: reference tables in one,
 * datalog entries, datalog views and logger definitions in the other. Qt Test runs initTestCase
 * before the test slots, and these only read the two stored results, so they don't depend on each
 * other. loggerKeywords parses an altered copy of its own, while formatFlags and loggerFieldLine
 * need no file and take their input from the rows of the matching _data slot. Expected values are
 * tied to the fixtures' text, so an edit there usually means an edit here.
 */
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

class IniLoggingTest : public QObject
{
    Q_OBJECT

private:
    // Filled in initTestCase and left unchanged afterwards; a test that needs other input has to
    // parse its own, as loggerKeywords does.
    IniFile m_logging;
    IniFile m_reference;

private slots:
    void initTestCase()
    {
        // One parser reads both files in turn, so the reference tables are also checked on a
        // parser that has already been used.
        IniParser parser;
        m_logging = parser.parse(fixture("logging.ini"));
        m_reference = parser.parse(fixture("reference-tables.ini"));
    }

    void referenceTables()
    {
        // The comparison covers order as well as content. QCOMPARE leaves the function when it
        // fails, so the unchecked dereference of find() below is reached only when both keys
        // exist.
        QCOMPARE(m_reference.ReferenceTables.keys(), QStringList({"std_thermistor", "std_o2"}));
        const IniReferenceTable &t = *m_reference.ReferenceTables.find("std_thermistor");
        QCOMPARE(t.Title, QString("Calibrate Thermistor Tables"));
        QCOMPARE(t.TopicHelp, QString("thermHelp"));
        QCOMPARE(t.TableIdentifiers.keys(), QList<qint32>({0, 1, 3}));
        QCOMPARE(*t.TableIdentifiers.find(1), QString("Air Temperature (renamed)"));
        QCOMPARE(*t.TableIdentifiers.find(3), QString("Three"));
        // Identifiers and limits are separate maps with their own keys: table 3 has a name above
        // but no limits here.
        QCOMPARE(t.TableLimits.keys(), QList<qint32>({0, 1}));
        // The outer parentheses keep the preprocessor from splitting the array's commas into extra
        // macro arguments.
        QCOMPARE(*t.TableLimits.find(0), (std::array<double, 3>{-40, 150, 350}));
        QCOMPARE(*t.TableLimits.find(1), (std::array<double, 3>{-30, 0, 200}));
        QCOMPARE(t.AdcCount, 1024);
        QCOMPARE(t.BytesPerAdc, 2);
        QCOMPARE(t.Scale, 0.1);
        QCOMPARE(t.TableStartOffset, 3072);
        QCOMPARE(t.SolutionsLabel, QString("Common Sensors"));

        QCOMPARE(t.TableGenerators.size(), size_t(2));
        const IniTableGenerator &linear = t.TableGenerators[0];
        QCOMPARE(QStringList({linear.Type, linear.Label, linear.XUnits, linear.YUnits}),
                 QStringList({"linear", "Linear Generator", "Volts", "Temp"}));
        QCOMPARE(QList<double>({linear.XLow, linear.XHigh, linear.YLow, linear.YHigh}), QList<double>({0, 5, -40, 120}));
        const IniTableGenerator &bare = t.TableGenerators[1];
        QVERIFY(bare.Label.isEmpty() && bare.XUnits.isEmpty());
        // A generator without label or units still takes its place in the list, with all four
        // bounds at 0.
        QCOMPARE(QList<double>({bare.XLow, bare.XHigh, bare.YLow, bare.YHigh}), QList<double>({0, 0, 0, 0}));

        QCOMPARE(t.ThermOptions.size(), size_t(2));
        const IniThermOption &gm = t.ThermOptions[0];
        QCOMPARE(gm.Name, QString("GM"));
        // The bias resistor comes first, then three pairs of temperature and resistance: -40 with
        // 100700, 30 with 2238 and 99 with 177.
        QCOMPARE(QList<double>({gm.ResistorBias, gm.TempPoint1, gm.ResPoint1, gm.TempPoint2, gm.ResPoint2,
                                gm.TempPoint3, gm.ResPoint3}),
                 QList<double>({2490, -40, 100700, 30, 2238, 99, 177}));
        QCOMPARE(t.ThermOptions[1].Name, QString("Extra"));
        QCOMPARE(t.ThermOptions[1].ResPoint3, 0.0);

        QCOMPARE(t.Solutions.size(), size_t(2));
        QCOMPARE(t.Solutions[0].Name, QString("Custom"));
        QCOMPARE(t.Solutions[0].Expression, QString("1.8 * x + 32"));
        QVERIFY(!t.Solutions[0].IsGenerator);
        QCOMPARE(t.Solutions[1].Expression, QString("linear"));
        // Expression holds either a formula or a generator's type, and IsGenerator tells which:
        // "linear" is the Type of the first generator above, while "1.8 * x + 32" is a formula.
        QVERIFY(t.Solutions[1].IsGenerator);

        // The last one, continued by a later section, stored at the end.
        const IniReferenceTable &o2 = *m_reference.ReferenceTables.find("std_o2");
        QCOMPARE(o2.Scale, 2.0);
        // Nothing carries over from the table before it, whose AdcCount is 1024.
        QCOMPARE(o2.AdcCount, 0);
    }

    void datalogEntries()
    {
        const std::vector<IniDatalogEntry> &entries = m_logging.DatalogEntries;
        QCOMPARE(entries.size(), size_t(9));
        QCOMPARE(entries[0].ChannelName, QString("beforeCategory"));
        // An entry may have no category at all; later ones share theirs, as entries 7 and 8 do
        // with "Fuel".
        QVERIFY(entries[0].Category.isEmpty());
        QCOMPARE(entries[1].ChannelName, QString("rpm"));
        QCOMPARE(entries[1].Category, QString("Engine"));
        QCOMPARE(entries[1].Format, QString("%d"));
        QVERIFY(entries[1].EnabledCondition.isEmpty() && entries[1].Lag.isEmpty());
        QCOMPARE(entries[2].EnabledCondition, QString("mapOn"));
        QCOMPARE(entries[2].Lag, QString("lagExpr"));
        QCOMPARE(entries[3].EnabledCondition, QString("plainCondition"));
        QVERIFY(entries[3].IsBooleanFormat());
        // A ";" that belongs to a value must not cut the line short: label, format and condition
        // of this entry each hold one.
        QCOMPARE(entries[4].Label, QString("Semi;colon"));
        QCOMPARE(entries[4].Format, QString("hex;fmt"));
        QCOMPARE(entries[4].EnabledCondition, QString("a; b"));
        // The format "hex;fmt" starts with "hex" but isn't a hex format, so a match on the
        // beginning would be wrong.
        QVERIFY(!entries[4].IsHexFormat());
        // An escaped quote inside quotes is a character; outside quotes it
        // opens nothing, so the ";" after it starts the comment.
        QCOMPARE(entries[5].Label, QString("Say \\\"hi;\\\" now"));
        QCOMPARE(entries[5].Format, QString("ONOFF"));
        // The C++ literal stands for cond\"x: the backslash is stored together with the quote.
        QCOMPARE(entries[6].EnabledCondition, QString("cond\\\"x"));
        QCOMPARE(entries[7].ChannelName, QString("afr"));
        QCOMPARE(entries[7].Category, QString("Fuel"));
        QVERIFY(entries[7].EnabledCondition.isEmpty());
        // The lag is found although the condition is empty, so a missing condition must not move
        // the lag into its place.
        QCOMPARE(entries[7].Lag, QString("afrLag"));
        QCOMPARE(entries[8].Category, QString("Fuel"));
        QVERIFY(entries[8].IsHexFormat());
        QVERIFY(!entries[8].IsBooleanFormat());
    }

    void formatFlags_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<bool>("hex");
        QTest::newRow("yesNo") << "yesNo" << true << false;
        QTest::newRow("ONOFF") << "ONOFF" << true << false;
        // Letter case doesn't matter: "highlow", "yesNo" and "ONOFF" all count as boolean.
        QTest::newRow("highLow") << "highlow" << true << false;
        QTest::newRow("activeInactive") << "activeInactive" << true << false;
        // The format isn't trimmed before it is matched, so one blank at the end is enough to make
        // it an ordinary format.
        QTest::newRow("trailing blank") << "onOff " << false << false;
        QTest::newRow("HEX") << "HEX" << false << true;
        QTest::newRow("empty") << "" << false << false;
    }
    void formatFlags()
    {
        QFETCH(QString, format);
        QFETCH(bool, boolean);
        QFETCH(bool, hex);
        IniDatalogEntry entry;
        entry.Format = format;
        QCOMPARE(entry.IsBooleanFormat(), boolean);
        QCOMPARE(entry.IsHexFormat(), hex);
    }

    void datalogViews()
    {
        const std::vector<IniDatalogView> &views = m_logging.DatalogViews;
        QCOMPARE(views.size(), size_t(3));
        QVERIFY(views[0].Name.isEmpty());
        // A view without a name still keeps its traces.
        QCOMPARE(views[0].GraphTraces.keys(), QStringList({"graph0"}));
        QCOMPARE(views[1].Name, QString("Engine view"));
        QCOMPARE(views[1].GraphTraces.keys(), QStringList({"graph0", "Graph1"}));
        // The first view has a "graph0" too; traces are held per view, so the two don't collide.
        QCOMPARE(*views[1].GraphTraces.find("graph0"), QString("rpm again"));
        QCOMPARE(*views[1].GraphTraces.find("Graph1"), QString("map"));
        // Pending at the end of the parse, stored without traces.
        QCOMPARE(views[2].Name, QString("Unused"));
        QVERIFY(views[2].GraphTraces.isEmpty());
    }

    void loggers()
    {
        // This list keeps duplicates and their order, whereas the definitions below are keyed by
        // name and hold "tooth" once.
        QCOMPARE(m_logging.StdLoggers, QStringList({"composite", "tooth", "composite"}));
        QCOMPARE(m_logging.LoggerDefinitions.keys(), QStringList({"tooth", "defaults"}));

        // Declared again: replaced in place, and continued by the reopened section.
        const IniLoggerDefinition &again = *m_logging.LoggerDefinitions.find("tooth");
        QCOMPARE(again.DisplayName, QString("Tooth Logger again"));
        QCOMPARE(again.Type, QString("composite"));
        QCOMPARE(again.DataLength, 99);
        // The replacement starts afresh: the first declaration has five record fields, as
        // loggerKeywords shows, and none of them remain.
        QVERIFY(again.RecordFields.empty());

        const IniLoggerDefinition &d = *m_logging.LoggerDefinitions.find("defaults");
        QCOMPARE(d.Type, QString("csv"));
        QCOMPARE(d.DataReadTimeout, -1);
        QVERIFY(d.ContinuousRead);
        QCOMPARE(d.OverlaidDatasetCount, 1);
        QCOMPARE(d.DataPage, -1);
    }

    void loggerKeywords()
    {
        // The first "tooth" declaration, read from a copy in which the
        // second one has another name.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The replaced text must match the fixture exactly. Otherwise replace() changes nothing,
        // the second "tooth" overwrites the first again, and the display name check below fails.
        const IniFile d = parseText(dir, readFixture(QStringLiteral("logging.ini"))
                                             .replace("loggerDef = tooth, \"Tooth Logger again\"",
                                                      "loggerDef = second, \"Second\""));
        QVERIFY(d.LoggerDefinitions.find("tooth"));
        const IniLoggerDefinition &t = *d.LoggerDefinitions.find("tooth");
        QCOMPARE(t.DisplayName, QString("Tooth Logger"));
        QCOMPARE(t.Type, QString("tooth"));
        QCOMPARE(t.StartCommand, QString("H"));
        QCOMPARE(t.StopCommand, QString("h"));
        // Stored as written: \x00 remains four characters rather than becoming a zero byte, and
        // \$tsCanId keeps its backslash.
        QCOMPARE(t.DataReadCommand, QString("T\\$tsCanId\\x00"));
        QCOMPARE(t.DataReadyCondition, QString("toothLogReady == 1"));
        QCOMPARE(t.DataReadTimeout, 5000);
        QVERIFY(!t.ContinuousRead); // 1 is not "true"
        QCOMPARE(t.DataLength, 256);
        QCOMPARE(t.HeaderLength, 0);
        QCOMPARE(t.FooterLength, 2);
        QCOMPARE(t.RecordLength, 0);
        QCOMPARE(t.DefaultXAxis, QString("ToothNumber"));
        QCOMPARE(t.OverlaidDatasetCount, 2);
        // The quotes are part of this value, unlike DisplayName, which is stored without them.
        QCOMPARE(t.LogProcessorType, QString("\"processor\""));
        QCOMPARE(t.SlavePort, 3);
        QVERIFY(t.StopOnExit);

        QCOMPARE(t.HeaderFields.size(), size_t(1));
        QCOMPARE(t.HeaderFields[0].BitCount, 8);
        QCOMPARE(t.RecordFields.size(), size_t(5));
        const IniLoggerField &plain = t.RecordFields[0];
        QCOMPARE(plain.StartBit, 0);
        QCOMPARE(plain.BitCount, 32);
        // Scale and Translate are text because they can hold expressions such as {s * 2}; "1.0"
        // and "0" are what a field has when its line sets neither.
        QCOMPARE(plain.Scale, QString("1.0"));
        QCOMPARE(plain.Translate, QString("0"));
        QVERIFY(plain.Units.isEmpty());
        QCOMPARE(t.RecordFields[1].Scale, QString("0.5"));
        QCOMPARE(t.RecordFields[1].Units, QString("ms"));
        const IniLoggerField &translated = t.RecordFields[2];
        QCOMPARE(translated.Translate, QString("0"));
        QCOMPARE(translated.Units, QString("us"));
        QCOMPARE(translated.UpdateCondition, QString("updateMe"));
        QVERIFY(translated.Hidden);
        // The braces and inner blanks stay in the units, and the expression isn't mistaken for an
        // update condition.
        QCOMPARE(t.RecordFields[3].Units, QString("{ unitsCondition }"));
        QVERIFY(t.RecordFields[3].UpdateCondition.isEmpty());
        // A quoted sixth value is the units even when it holds a number.
        QCOMPARE(t.RecordFields[4].Units, QString("12"));
        QCOMPARE(t.RecordFields[4].Translate, QString("0"));

        QCOMPARE(t.CalcFields.size(), size_t(1));
        QCOMPARE(t.CalcFields[0].Expression, QString("60000 / toothTime"));
        QVERIFY(t.CalcFields[0].Hidden);
        QCOMPARE(t.VerticalMarkers.size(), size_t(2));
        QCOMPARE(t.VerticalMarkers[0].Position, 0.5);
        QCOMPARE(t.VerticalMarkers[1].Position, 0.0);
        // "second" comes last because it is a new key, added after "defaults". Under its fixture
        // name it takes over the existing place of "tooth", which is why loggers() finds "tooth"
        // first.
        QCOMPARE(d.LoggerDefinitions.keys(), QStringList({"tooth", "defaults", "second"}));
    }

    void loggerFieldLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("translate");
        QTest::addColumn<QString>("units");
        // Three values are too few: the line is refused and the field keeps its starting scale,
        // translate and units.
        QTest::newRow("three values") << "a, \"A\", 0" << false << "1.0" << "0" << "";
        QTest::newRow("scale only") << "a, \"A\", 0, 8, {s * 2}" << true << "{s * 2}" << "0" << "";
        // The sixth value decides by its form: the unquoted number -5. is the translate, kept as
        // text with its final dot, whereas the quoted "deg" in the next row is the units and
        // leaves translate at "0".
        QTest::newRow("translate without units") << "a, \"A\", 0, 8, 1, -5." << true << "1" << "-5." << "";
        QTest::newRow("units alone") << "a, \"A\", 0, 8, 1, \"deg\", hidden" << true << "1" << "0" << "deg";
    }
    void loggerFieldLine()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, scale);
        QFETCH(QString, translate);
        QFETCH(QString, units);
        IniLoggerField field;
        QCOMPARE(parseLoggerFieldLine(text, field), ok);
        // Compared for refused lines as well, so the rows also fix what the field holds after a
        // failure.
        QCOMPARE(field.Scale, scale);
        QCOMPARE(field.Translate, translate);
        QCOMPARE(field.Units, units);
    }
};

// Supplies main() with a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(IniLoggingTest)
#include "tst_inilogging.moc"
