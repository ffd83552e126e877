/*
 * Parses two fixtures once, in initTestCase(), and lets the slots examine the stored results
 * section by section: analyzer maps and filters, the port editor, key actions, shortcuts and page
 * refreshes. Qt Test runs initTestCase() before the other slots, so they can rely on both members
 * being filled and must leave them unchanged for one another. Cases that need a definition of
 * their own use parseText instead. Several checks address filters by index, so a new line in a
 * fixture can shift what they look at.
 */
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

class IniPeripheryTest : public QObject
{
    Q_OBJECT

private:
    // Filled by initTestCase() from analyze.ini, which has no port editor section; portEditor()
    // depends on that.
    IniFile m_analyze;
    IniFile m_periphery;
    QTemporaryDir m_dir;


private slots:
    void initTestCase()
    {
        IniParser parser;
        // The same parser object reads both files, so nothing of the first may show up in the
        // second result.
        m_analyze = parser.parse(fixture("analyze.ini"));
        m_periphery = parser.parse(fixture("periphery.ini"));
    }

    void veAnalyzeMaps()
    {
        // VeAnalyze merges what the map lines say, while VeAnalyzeMaps keeps one entry per map
        // line.
        const IniVeAnalyze &merged = m_analyze.VeAnalyze;
        // The second, shorter map line leaves the earlier trailing names in the merged view.
        QCOMPARE(QStringList({merged.VeTableName, merged.LambdaTargetTableName, merged.LambdaChannelName,
                              merged.EgoCorrectionChannelName, merged.ActiveCondition}),
                 QStringList({"veTable2Tbl", "afrTable2Tbl", "afr", "egoCorrection", "{ running }"}));
        // The merged list joins the lists in file order: "early" from before the first map, the
        // first map's four and the second map's one, six in all. Empty and repeated names stay, so
        // positions match the lines.
        QCOMPARE(merged.LambdaTargetTables,
                 QStringList({"early", "afrTable1Tbl", "afrTSCustom", "", "afrTable1Tbl", "afrTable2Tbl"}));

        QCOMPARE(m_analyze.VeAnalyzeMaps.size(), size_t(2));
        const IniVeAnalyze &first = m_analyze.VeAnalyzeMaps[0];
        QCOMPARE(first.ActiveCondition, QString("{ running }"));
        QCOMPARE(first.LambdaTargetTables, QStringList({"afrTable1Tbl", "afrTSCustom", "", "afrTable1Tbl"}));
        const IniVeAnalyze &second = m_analyze.VeAnalyzeMaps[1];
        // The second map's own entry shows its short line: the names it leaves out are empty here
        // and are not inherited from the first map.
        QVERIFY(second.LambdaChannelName.isEmpty() && second.ActiveCondition.isEmpty());
        QCOMPARE(second.LambdaTargetTables, QStringList({"afrTable2Tbl"}));

        QStringList mergedNames;
        for (const IniAnalyzerFilter &filter : merged.Filters)
            mergedNames.append(filter.Name);
        // The merged view holds custom filters and none of the std_ ones, which appear in the
        // per-map lists alone. The first map has three std_ filters and five custom ones.
        QCOMPARE(mergedNames, QStringList({"earlyCustom", "minCltFilter", "tabbed", "ops", "bitwise", "tabTokens",
                                           "second", "reopened"}));
        QStringList firstNames;
        for (const IniAnalyzerFilter &filter : first.Filters)
            firstNames.append(filter.Name);
        QCOMPARE(firstNames, QStringList({"std_xAxisMin", "std_Expression", "std_Expression", "minCltFilter", "tabbed",
                                          "ops", "bitwise", "tabTokens"}));
        QCOMPARE(second.Filters.size(), size_t(3)); // std_DeadLambda, second, reopened
    }

    void veFilters()
    {
        const std::vector<IniAnalyzerFilter> &filters = m_analyze.VeAnalyzeMaps[0].Filters;
        // A std_ filter carries no operator of its own, unlike a custom one, where "<" stands in
        // when none is recognised.
        const IniAnalyzerFilter &builtIn = filters[0];
        QVERIFY(builtIn.Operator.isEmpty());
        QCOMPARE(builtIn.DefaultValue, 0.0);
        QVERIFY(builtIn.UserAdjustable);
        QVERIFY(builtIn.DisplayName.isEmpty());

        QCOMPARE(filters[1].DisplayName, QString("Expression filter"));
        QCOMPARE(filters[1].FilterExpression, QString("rpm > limit"));
        QVERIFY(filters[1].UserAdjustable);
        // Without its fourth member the line leaves the flag false, while the fuller line before
        // it reads true.
        QVERIFY(!filters[2].UserAdjustable); // stops before its fourth member

        const IniAnalyzerFilter &clt = filters[3];
        QCOMPARE(clt.ChannelName, QString("coolant"));
        QCOMPARE(clt.Operator, QString("<"));
        QCOMPARE(clt.DefaultValue, 160.0);
        QVERIFY(clt.UserAdjustable);

        // Channel and operator separated by a tab; later a number and a flag.
        const IniAnalyzerFilter &tabbed = filters[4];
        QCOMPARE(tabbed.ChannelName, QString("map"));
        QCOMPARE(tabbed.Operator, QString(">="));
        QCOMPARE(tabbed.DefaultValue, 30.0);
        QVERIFY(!tabbed.UserAdjustable);

        // The first operator word wins; a second number sets the flag.
        const IniAnalyzerFilter &ops = filters[5];
        QCOMPARE(ops.Operator, QString(">"));
        QCOMPARE(ops.DefaultValue, 5.0);
        QVERIFY(ops.UserAdjustable);

        // An operator outside the six words is ignored and leaves "<".
        const IniAnalyzerFilter &bitwise = filters[6];
        QCOMPARE(bitwise.Operator, QString("<"));
        QCOMPARE(bitwise.DefaultValue, 16.0);
        QVERIFY(!bitwise.UserAdjustable);

        // Tokens split at tabs within one member.
        const IniAnalyzerFilter &tabTokens = filters[7];
        QCOMPARE(tabTokens.Operator, QString("!="));
        QCOMPARE(tabTokens.DefaultValue, 12.0);
        QVERIFY(!tabTokens.UserAdjustable);

        // The custom filter before the first map is in the merged view only.
        QCOMPARE(m_analyze.VeAnalyze.Filters[0].Operator, QString(">"));
        QCOMPARE(m_analyze.VeAnalyze.Filters[0].DefaultValue, 100.0);
    }

    void wueAnalyze()
    {
        const IniWueAnalyze &wue = m_analyze.WueAnalyze;
        QCOMPARE(QStringList({wue.WueTableName, wue.TargetTableName, wue.ChannelName, wue.ActiveCondition}),
                 QStringList({"warmupCurve", "afrTargetCurve", "afr", "{ clt < 60 }"}));
        QCOMPARE(wue.Filters.size(), size_t(4));
        const IniAnalyzerFilter &accel = wue.Filters[0];
        // The & is kept as an operator here, whereas a VE filter ignores a word outside its six;
        // the two sections read their filters by different rules.
        QCOMPARE(accel.Operator, QString("&"));
        QCOMPARE(accel.DefaultValue, 16.0);
        QVERIFY(accel.UserAdjustable);
        QVERIFY(wue.Filters[1].UserAdjustable); // a sixth member has no effect
        QCOMPARE(wue.Filters[2].DefaultValue, 1.5);
        QVERIFY(!wue.Filters[2].UserAdjustable); // a seventh member 1 is no "true"
        QCOMPARE(wue.Filters[3].DefaultValue, 0.0);
        // A missing number reads as 0.0 and a missing expression as empty text, so neither can be
        // told from a value given that way.
        QVERIFY(wue.Filters[3].FilterExpression.isEmpty());
    }

    void portEditor()
    {
        // PortEditor is optional, and its presence says that the section exists.
        QVERIFY(!m_analyze.PortEditor);
        QVERIFY(m_periphery.PortEditor);
        const IniPortEditor &e = *m_periphery.PortEditor;
        QCOMPARE(e.Name, QString("std_port_edit"));
        QCOMPARE(e.Title, QString("Programmable Outputs"));
        QCOMPARE(e.TopicHelp, QString("portHelp"));
        QCOMPARE(e.EnabledFieldName, QString("portEnabled"));
        QCOMPARE(e.EnabledPorts, QStringList({"Port 1", "Port 2", "Port 3"}));
        QCOMPARE(e.OperatorsFieldName, QString("operatorField"));
        QCOMPARE(e.Operators, QStringList({"<", "=", ">"}));
        QCOMPARE(e.ConditionRelationshipFieldName, QString("relationField"));
        QCOMPARE(e.ConditionRelationships, QStringList({"AND", "OR"}));
        // Two names stay one string with the comma in it; this value is not split into a list as
        // the ports and operators are.
        QCOMPARE(e.ThresholdFieldName, QString("thresholdA, thresholdB"));
        // The quotes belong to the stored value here, unlike the title above.
        QCOMPARE(e.HysteresisFieldName, QString("\"hystField\""));
        QCOMPARE(e.PowerOnValueFieldName, QString("powerOn"));
        QCOMPARE(e.TriggerValueFieldName, QString("triggerField"));
        QCOMPARE(e.OutputOffsetFieldName, QString("offsetField"));
        QCOMPARE(e.OutputSizeFieldName, QString("sizeField"));
        QCOMPARE(e.OutputNameFieldName, QString("nameField"));
        QCOMPARE(e.OutputCanIdFieldName, QString("canIdField"));
        QCOMPARE(e.ActiveDelayFieldName, QString("activeDelay"));
        QCOMPARE(e.InactiveDelayFieldName, QString("inactiveDelay"));
        QCOMPARE(e.ConditionsPerPort, 3);
        QVERIFY(e.ExtendedDataInSize);
        QVERIFY(e.Filter32BitChannels);
    }

    void emptyPortEditorSection()
    {
        // A section header followed by nothing usable still creates the editor with its defaults:
        // three conditions per port and no extended data.
        const IniFile d = parseText(m_dir, "[PortEditor]\n; only a comment\nunknown = 1\n");
        QVERIFY(d.PortEditor);
        QVERIFY(d.PortEditor->Name.isEmpty());
        QCOMPARE(d.PortEditor->ConditionsPerPort, 3);
        QVERIFY(!d.PortEditor->ExtendedDataInSize);
    }

    void keyActions()
    {
        QCOMPARE(m_periphery.KeyActions.size(), size_t(1));
        const IniKeyAction &action = m_periphery.KeyActions[0];
        QCOMPARE(action.ActionType, QString("showPanel"));
        // The quotes remain in the stored combination and dialog name.
        QCOMPARE(action.KeyCombination, QString("\"ctrl+shift+V\""));
        QCOMPARE(action.TargetDialog, QString("\"veDialog\""));
    }

    void userShortcuts()
    {
        // toTable is defined twice and still stands first, so a later definition does not move the
        // entry.
        QCOMPARE(m_periphery.UserShortcuts.keys(), QStringList({"toTable", "toCurve", "toDialogLater", "toScalar",
                                                                "toArray", "toChannel", "toShared", "toNothing",
                                                                "toEmpty"}));
        // Returns the type that was fixed when the shortcut's line was read, which can differ from
        // what targetType() finds in the finished definition.
        const auto type = [this](const char *id) { return m_periphery.UserShortcuts.find(id)->TargetType; };
        QCOMPARE(type("toCurve"), QString("Curve"));
        QCOMPARE(type("toDialogLater"), QString("Unknown")); // defined later in the file
        QCOMPARE(type("toScalar"), QString("Field"));        // the scalar index comes after the last line
        QCOMPARE(type("toArray"), QString("Field"));
        QCOMPARE(type("toChannel"), QString("OutputChannel"));
        QCOMPARE(type("toShared"), QString("Table"));
        QCOMPARE(type("toNothing"), QString("Unknown"));
        QCOMPARE(type("toEmpty"), QString("Unknown"));

        // Defined again: the second line's members in the first one's place.
        const IniUserShortcut &replaced = *m_periphery.UserShortcuts.find("toTable");
        QCOMPARE(replaced.Name, QString("Replaced"));
        QCOMPARE(replaced.Modifiers, QString("shift"));
        QCOMPARE(replaced.TargetType, QString("Curve"));
        QVERIFY(!replaced.IsToggle);

        const IniUserShortcut &curve = *m_periphery.UserShortcuts.find("toCurve");
        QCOMPARE(curve.Key, QString("C"));
        QCOMPARE(curve.Target, QString("wueCurve"));
        QVERIFY(!curve.IsToggle); // 1 is not "true"
    }

    void shortcutToggleAndCondition()
    {
        // The table section has to come first, because the target's type is looked up while the
        // shortcut line is read.
        const IniFile d = parseText(m_dir, "[TableEditor]\ntable = veTbl, m, \"VE\", 1\n"
                                    "[UserShortcuts]\n"
                                    "shortcut = toTable, \"Open VE\", \"V\", \"ctrl\", veTbl, TRUE, { connected }, x\n");
        const IniUserShortcut &s = *d.UserShortcuts.find("toTable");
        QCOMPARE(s.TargetType, QString("Table"));
        // The word is matched without regard to case; a 1 in its place would leave the flag false.
        QVERIFY(s.IsToggle);
        QCOMPARE(s.Condition, QString("{ connected }"));
    }

    void targetTypeOrder()
    {
        // sharedName stands for more than one kind of thing, and the table is the kind that wins.
        QCOMPARE(targetType(m_periphery, QStringLiteral("sharedName")), QString("Table"));
        QCOMPARE(targetType(m_periphery, QStringLiteral("laterDialog")), QString("Dialog"));
        // On the finished definition a scalar constant is "Scalar", whereas a shortcut read during
        // the parse gets "Field".
        QCOMPARE(targetType(m_periphery, QStringLiteral("scalarConst")), QString("Scalar"));
        QCOMPARE(targetType(m_periphery, QStringLiteral("arrayConst")), QString("Field"));
        QCOMPARE(targetType(m_periphery, QString()), QString("Unknown"));
        // Names are compared with their case, so the capitals match nothing.
        QCOMPARE(targetType(m_periphery, QStringLiteral("SCALARCONST")), QString("Unknown"));
    }

    void eventTriggers()
    {
        QStringList refreshes;
        for (const IniPageRefresh &refresh : m_periphery.TriggeredPageRefreshes)
            refreshes.append(QString::number(refresh.PageNumber) + u'|' + refresh.Condition);
        // The list keeps file order and does not sort by page: 3 comes before 2. A timer is stored
        // as "timer:" plus its number in the same Condition text, and a negative number passes
        // through.
        QCOMPARE(refreshes, QStringList({"3|engineRunning && rpm > 0", "2|timer:250", "5|timer:75", "6|timer:-10"}));
    }
};

QTEST_GUILESS_MAIN(IniPeripheryTest)
#include "tst_iniperiphery.moc"
