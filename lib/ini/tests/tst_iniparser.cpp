/*
 * Parses whole definitions and compares the resulting IniFile, from the header keys and page
 * commands to what survives when a section is closed and opened again. Larger cases come from
 * fixture files, while rules that hang on a few lines are written inline and go through parseText
 * with the scratch directory. The last tests cover input that cannot be read: the parse still
 * returns an IniFile with its defaults, and the failure is told by readError() alone, so a caller
 * has to ask for it after parse().
 */
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

class IniParserTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the slots that need a file or directory of their own; Qt removes it with its
    // contents when the test object is destroyed.
    QTemporaryDir m_dir;


private slots:
    void headerSections()
    {
        IniParser parser;
        const IniFile d = parser.parse(fixture("header-sections.ini"));
        QVERIFY(parser.readError().isEmpty());
        QCOMPARE(d.Signature, QString("from megatune"));
        QCOMPARE(d.Endianness, QString("BIG"));
        QCOMPARE(d.QueryCommand, QString("Q"));
        QCOMPARE(d.VersionInfo, QString("S"));
        QCOMPARE(d.MaxUnusedRuntimeRange, 75);

        QCOMPARE(d.NPages, 2);
        // Three sizes stand against an nPages of 2: the list is not cut to the page count, so the
        // two must not be taken as equal.
        QCOMPARE(d.PageSizes, std::vector<qint32>({128, 0, 256}));
        // The identifiers keep their escapes as text, four characters per byte, rather than the
        // bytes they describe.
        QCOMPARE(d.PageIdentifiers, QStringList({"\\x00\\x01", "\\x00\\x02"}));
        QCOMPARE(d.PageReadCommands, QStringList({"r%2i%2o%2c", "r%2i%2o%2c"}));
        QCOMPARE(d.BurnCommands, QStringList({"B%2i", "B%2i"}));
        QCOMPARE(d.PageValueWriteCommands, QStringList({"w%2i%2o%v", "w%2i%2o%v"}));
        QCOMPARE(d.PageChunkWriteCommands, QStringList({"x%2i", "y%2i"}));
        QCOMPARE(d.Crc32CheckCommands, QStringList({"k%2i", "k%2i"}));
        QCOMPARE(d.RetrieveConfigErrorCommand, QString("E"));
        QCOMPARE(d.BlockingFactor, 251);
        QCOMPARE(d.InterWriteDelay, std::optional<qint32>(5));
        QCOMPARE(d.PageActivationDelay, 10);

        // Flattening the map to key=value strings lets one comparison check keys, values and their
        // order together.
        QStringList constants;
        for (const auto &[key, value] : d.Constants)
            constants.append(key + u'=' + value);
        // The first semicolon decides: inside quotes or braces it protects the rest of the line,
        // so even the later bare semicolon stays in the value. In front of it nothing protects
        // cut, which ends there.
        QCOMPARE(constants, QStringList({"tsWriteBlocks=on", "quoted=\"a;b\" ; the first semicolon is inside quotes",
                                         "braced={ a; b } ; the first semicolon is inside braces", "cut=before",
                                         "empty=", "page=1", "afterReopen=a header key again"}));

        QCOMPARE(d.Commands.keys(), QStringList({"cmd_reset", "cmd_test"}));
        QCOMPARE(*d.Commands.find("cmd_reset"), QString("R"));
        // The quotes around Show are part of the stored text; display commands are not unquoted.
        QCOMPARE(d.DisplayCommands, std::vector<QString>({"\"Show\"", "Later"}));

        QCOMPARE(d.ContextHelp.keys(), QStringList({"reqFuel", "nCylinders"}));
        QCOMPARE(*d.ContextHelp.find("reqFuel"), QString("Replaced in place"));

        QCOMPARE(d.HelpDefinitions.keys(), QStringList({"topicA", "generalOnly", "topicB"}));
        const IniHelpTopic &topicA = *d.HelpDefinitions.find("topicA");
        QCOMPARE(topicA.Title, QString("Topic A"));
        QCOMPARE(topicA.TextLines, QStringList({"first line", "second line"}));
        QCOMPARE(topicA.WebHelp, QString("https://example.invalid/a"));
        QVERIFY(topicA.AllTextLines.isEmpty());
        // A topic can exist with an empty title, so finding one does not mean there is a title to
        // show.
        QCOMPARE(d.HelpDefinitions.find("generalOnly")->Title, QString());
        QCOMPARE(d.HelpGeneral, QString("Topic B"));
        QCOMPARE(d.HelpText, QString("second line"));
        QCOMPARE(d.WebHelp, QString("https://example.invalid/a"));

        QCOMPARE(d.Tools.size(), size_t(1));
        QCOMPARE(d.Tools[0].Id, QString("veTableGenerator"));
        QCOMPARE(d.Tools[0].Label, QString("VE Table Generator"));
        QCOMPARE(d.Tools[0].Target, QString("veTable1Tbl"));

        // No section fills these.
        QVERIFY(d.BitValueLists.isEmpty());
        QVERIFY(d.Lists.isEmpty());
    }

    // What a section was reading goes on in its next section of the same
    // name; each section keeps its own comment rule.
    void sectionsOpenedAgainContinue()
    {
        IniParser parser;
        const IniFile d = parser.parse(fixture("composite-reopen.ini"));

        QCOMPARE(d.Menus.size(), size_t(1));
        const std::vector<IniMenuItem> &items = d.Menus[0].Items;
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(items[0].Label, QString("Engine")); // a ";" in quotes ends a menu value
        QCOMPARE(items[1].SubItems.size(), size_t(2)); // the group stayed open
        QCOMPARE(items[2].Label, QString("Second entry"));

        const IniDialog &engine = *d.Dialogs.find("engine");
        QCOMPARE(engine.Label, QString("Engine; constants")); // quotes protect a [UserDefined] ";"
        QCOMPARE(engine.Items[0].Condition, QString("running"));
        QCOMPARE(engine.Items[0].Tooltip, QString("from the first section"));
        QCOMPARE(engine.Items[1].SettingOptions.size(), size_t(1)); // the selector survived
        QVERIFY(d.Dialogs.find("idle")->Items.empty());
        QCOMPARE(d.LiveGraphs.find("graph1")->Channels, QStringList({"rpm"}));
        QCOMPARE(d.IndicatorPanels.find("lamps")->Indicators.size(), size_t(2));
        QCOMPARE(d.HelpDefinitions.find("engineHelp")->TextLines, QStringList({"First line", "Still the pending topic"}));

        const IniTable &table = *d.Tables.find("fuelTbl");
        QCOMPARE(table.Title, QString("Fuel")); // a ";" in quotes ends a table value
        QCOMPARE(table.Page, 0);
        QCOMPARE(table.YBinVariable, QString("loadBins"));
        QCOMPARE(d.Curves.find("idleCurve")->YBinVariable, QString("idleTargets"));

        QCOMPARE(d.DatalogEntries.size(), size_t(2));
        QCOMPARE(d.DatalogEntries[0].Label, QString("RPM; speed")); // quotes protect a [Datalog] ";"
        QCOMPARE(d.DatalogEntries[1].Category, QString("Engine"));
        QCOMPARE(d.Gauges.find("cltGauge")->Category, QString("Main"));
        QCOMPARE(d.FrontPage.GaugeRefs, QStringList({"rpmGauge", "cltGauge"}));
        QCOMPARE(d.LoggerDefinitions.find("tooth")->DataReadTimeout, 500);
        QCOMPARE(d.ReferenceTables.find("std_clt")->BytesPerAdc, 2);
        QCOMPARE(d.DatalogViews.size(), size_t(1));
        QCOMPARE(d.DatalogViews[0].GraphTraces.keys(), QStringList({"graph0", "graph1"}));
        QCOMPARE(d.VeAnalyzeMaps[0].LambdaTargetTables, QStringList({"afrTbl"}));
        QCOMPARE(d.PortEditor->TopicHelp, QString("portsHelp"));
        QCOMPARE(d.PortEditor->Name, QString("ports"));

        // [Constants] does not keep its page across other sections.
        QCOMPARE(d.Pages.find(1)->Fields.size(), size_t(2));
        // With the page forgotten, this line counts as a header key again and lands in Constants
        // instead of becoming a third field of page 1.
        QCOMPARE(*d.Constants.find("afterReopen"), QString("yes"));
    }

    void signatureOrder()
    {
        // The [MegaTune] signature wins whichever section comes first, so the two calls differ in
        // section order alone.
        QCOMPARE(parseText(m_dir, "[TunerStudio]\nsignature = \"ts\"\n[MegaTune]\nsignature = \"mt\"\n").Signature,
                 QString("mt"));
        QCOMPARE(parseText(m_dir, "[MegaTune]\nsignature = \"mt\"\n[TunerStudio]\nsignature = \"ts\"\n").Signature,
                 QString("mt"));
        // Here the value loses its comment and comes out in lower case, while header-sections.ini
        // expects "BIG" in capitals; the case is not folded on every path, so code that compares
        // it should allow for both.
        QCOMPARE(parseText(m_dir, "[MegaTune]\nendianness = Big ; comment\n").Endianness, QString("big"));
    }

    // [SettingGroups] lines are cut at the first ";" unless an odd number of
    // quotes stands before it; braces do not protect it there.
    void settingGroupCommentRule()
    {
        const IniFile d = parseText(m_dir, "[SettingGroups]\n"
                                    "settingGroup = braced, {a; b}\n"
                                    "settingGroup = quoted, \"x;y\" ; z\n"
                                    "settingGroup = plain, \"Plain\" ; comment\n");
        // No quote stands before the first semicolon, so the line is cut there and the name is the
        // remaining "{a".
        QCOMPARE(d.SettingGroups.find("braced")->DisplayName, QString("{a"));
        // One quote stands before the first semicolon, an odd number, so nothing is cut. The
        // member is then the rest of the line; it loses its opening quote, but the closing one is
        // inside the text and stays.
        QCOMPARE(d.SettingGroups.find("quoted")->DisplayName, QString("x;y\" ; z"));
        // Two quotes stand before the semicolon, an even number, so the comment goes and the
        // quotes enclose the whole member.
        QCOMPARE(d.SettingGroups.find("plain")->DisplayName, QString("Plain"));
    }

    void unreadableNumbersKeepDefaults()
    {
        // A negative number counts as unreadable for this key just as a word does, so -5 leaves
        // the default of 50.
        const IniFile d = parseText(m_dir, "[TunerStudio]\nmaxUnusedRuntimeRange = -5\n"
                                    "[Constants]\nnPages = many\nblockingFactor = lots\n");
        QCOMPARE(d.MaxUnusedRuntimeRange, 50);
        QCOMPARE(d.NPages, 0);
        QCOMPARE(d.BlockingFactor, 3000);
        // The delay is optional: unset stays distinct from a delay of 0.
        QVERIFY(!d.InterWriteDelay);
    }

    void missingFileGivesDefaultsAndAnError()
    {
        // One parser serves both parses, which is what shows that an error does not outlive the
        // parse that caused it.
        IniParser parser;
        const QString path = fixture("no-such-file.ini");
        const IniFile d = parser.parse(path);
        QCOMPARE(parser.readError(), QStringLiteral("INI: cannot open file: ") + path);
        QVERIFY(d.Signature.isEmpty());
        QVERIFY(d.Pages.isEmpty());
        QCOMPARE(d.BlockingFactor, 3000);

        // The next parse starts afresh.
        parser.parse(fixture("header-sections.ini"));
        QVERIFY(parser.readError().isEmpty());
    }

    void emptyFileIsReadable()
    {
        IniParser parser;
        const QString path = m_dir.filePath(QStringLiteral("empty.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Opening for writing created the file and closing it without a write leaves it at zero
        // bytes, which must count as read and not as a failure.
        file.close();
        const IniFile d = parser.parse(path);
        QVERIFY(parser.readError().isEmpty());
        QCOMPARE(d.Endianness, QString("little"));
    }

    void directoryIsUnreadable()
    {
        IniParser parser;
        // The path exists but is no file, so a check for existence alone would not catch this
        // case.
        parser.parse(m_dir.path());
        QVERIFY(!parser.readError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(IniParserTest)
#include "tst_iniparser.moc"
