/*
 * Checks how default setting groups enter an IniFile: a flag whose name matches an option of a
 * default group pulls that group in and then leaves the flag list. Small helpers build the
 * defaults and the flags, and the earlier cases run the select and merge functions on a
 * hand-filled IniFile. The last two go through IniParser on one fixture, with and without a
 * default list, to show the effect on conditions.
 */
#include "ini/IniParser.h"
#include "ini/IniSettingGroupMerge.h"

#include <QTest>

using namespace vl::ini;

namespace {

IniSettingGroup group(const QString &name, const QStringList &options, const QString &selected)
{
    IniSettingGroup g{name, name + QStringLiteral(" shown"), {}, selected};
    // Marks the option equal to selected, so a group selecting "" has its empty-named option
    // marked.
    for (const QString &option : options)
        g.Options.push_back({option, option + QStringLiteral(" label"), option == selected});
    return g;
}

// Order matters here: the two lambdaDisplay entries test that the first one wins, and a test
// compares against index 0. The empty option of mapBaro is there for the empty-name case.
std::vector<IniSettingGroup> defaults()
{
    return {group("lambdaDisplay", {"LAMBDA", "AFR"}, "AFR"),
            group("temperatureDisplay", {"FAHRENHEIT", "CELSIUS"}, "FAHRENHEIT"),
            group("mapBaro", {"", "MAPbaro"}, ""),
            group("lambdaDisplay", {"OTHER"}, "OTHER")};
}

void addFlag(IniFile &definition, const QString &name, bool declared = true)
{
    definition.SettingFlags.insertOrAssign(name, {name, declared, declared, declared});
}

} // namespace

class IniSettingGroupMergeTest : public QObject
{
    Q_OBJECT

private slots:
    void noFlagsNoGroups()
    {
        IniFile d;
        d.SettingGroups.insertOrAssign("own", group("own", {"A"}, "A"));
        mergeDefaultSettingGroups(defaults(), d);
        QCOMPARE(d.SettingGroups.keys(), QStringList({"own"}));
    }

    void flagAddsItsGroup()
    {
        IniFile d;
        d.SettingGroups.insertOrAssign("own", group("own", {"A"}, "A"));
        // The flags on either side show that removal keeps order: "after" moves from index 2 to 1
        // and must still be found by name. Lower-case "afr" matches option AFR, so option names
        // compare without case.
        addFlag(d, "before");
        addFlag(d, "afr");
        addFlag(d, "after");
        mergeDefaultSettingGroups(defaults(), d);
        QCOMPARE(d.SettingGroups.keys(), QStringList({"own", "lambdaDisplay"}));
        QCOMPARE(*d.SettingGroups.find("lambdaDisplay"), defaults()[0]);
        QCOMPARE(d.SettingFlags.keys(), QStringList({"before", "after"}));
        QCOMPARE(d.SettingFlags.find("after")->Name, QString("after"));
        QCOMPARE(d.SettingFlags.indexOf("after"), 1);
    }

    void ownGroupWinsButFlagStillLeaves()
    {
        IniFile d;
        d.SettingGroups.insertOrAssign("lambdaDisplay", group("lambdaDisplay", {"Afr"}, "Afr"));
        addFlag(d, "afr");
        mergeDefaultSettingGroups(defaults(), d);
        QCOMPARE(d.SettingGroups.size(), 1);
        // The default group would have LAMBDA as its first option, so "Afr" proves the file's own
        // group was kept.
        QCOMPARE(d.SettingGroups.find("lambdaDisplay")->Options[0].Name, QString("Afr"));
        QVERIFY(d.SettingFlags.isEmpty());
    }

    void bothOptionsOfOneGroup()
    {
        IniFile d;
        // Both temperature flags name options of one group, which must be added once while both
        // flags go.
        addFlag(d, "CELSIUS");
        d.SettingFlags.insertOrAssign("FAHRENHEIT", {"FAHRENHEIT", false, false, true});
        addFlag(d, "MAPbaro", false); // only tested by a condition
        mergeDefaultSettingGroups(defaults(), d);
        QCOMPARE(d.SettingGroups.keys(), QStringList({"temperatureDisplay", "mapBaro"}));
        QVERIFY(d.SettingFlags.isEmpty());
    }

    void emptyOptionNameSelectsNothing()
    {
        IniFile d;
        // Without special handling this name would equal the empty option of mapBaro and select
        // that group.
        addFlag(d, "");
        QVERIFY(selectDefaultSettingGroups(defaults(), d).empty());
    }

    void groupNamesCompareExactly()
    {
        IniFile d;
        d.SettingGroups.insertOrAssign("LambdaDisplay", group("LambdaDisplay", {"X"}, "X"));
        addFlag(d, "LAMBDA");
        const auto selected = selectDefaultSettingGroups(defaults(), d);
        QCOMPARE(selected.size(), size_t(1));
        QCOMPARE(selected[0].Name, QString("lambdaDisplay"));
        QCOMPARE(selected[0].Options.size(), size_t(2)); // the first of two same-named defaults
        mergeDefaultSettingGroups(defaults(), d);
        QCOMPARE(d.SettingGroups.keys(), QStringList({"LambdaDisplay", "lambdaDisplay"}));
    }

    // A merged group governs the symbol: #set LAMBDA no longer makes the
    // condition true while the group selects AFR.
    void mergedGroupDecidesConditions()
    {
        // The parser is given only the address of this list, so it has to outlive both parse
        // calls.
        const std::vector<IniSettingGroup> list = defaults();
        IniParser parser;
        parser.defaultSettingGroups = &list;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/flags-only.ini"));
        QCOMPARE(d.Signature, QString("afr"));
        QCOMPARE(d.SettingFlags.keys(), QStringList({"KEEP_ME"}));
        QCOMPARE(d.SettingGroups.keys(), QStringList({"lambdaDisplay"}));

        parser.settingGroupSelections = IniParser::GroupSelections{{"lambdaDisplay", "LAMBDA"}};
        QCOMPARE(parser.parse(QStringLiteral(VL_FIXTURE_DIR "/flags-only.ini")).Signature, QString("lambda"));
    }

    void withoutDefaultsNothingMerges()
    {
        IniParser parser;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/flags-only.ini"));
        QCOMPARE(d.SettingFlags.keys(), QStringList({"afr", "KEEP_ME", "LAMBDA"}));
        QVERIFY(d.SettingGroups.isEmpty());
        // The signature is "afr" with defaults too, so the flag and group lists are what tell the
        // two cases apart.
        QCOMPARE(d.Signature, QString("afr"));
    }
};

QTEST_GUILESS_MAIN(IniSettingGroupMergeTest)
#include "tst_inisettinggroupmerge.moc"
