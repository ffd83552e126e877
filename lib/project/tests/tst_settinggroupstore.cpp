/*
 * Pins the content and order of the setting groups a store loads by default, and shows a parser
 * resolving a definition's conditions with them. Groups are addressed by position, so reordering
 * the defaults breaks these checks as surely as changing them.
 */
#include "project/SettingGroupStore.h"

#include "ini/IniParser.h"

#include <QTest>

using vl::ini::IniSettingGroup;
using vl::project::SettingGroupStore;

class SettingGroupStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void builtInGroups()
    {
        SettingGroupStore store;
        store.loadDefaults();
        const auto &groups = store.groups();
        QStringList names;
        QList<int> optionCounts;
        for (const IniSettingGroup &group : groups) {
            names.append(group.Name);
            optionCounts.append(int(group.Options.size()));
        }
        QCOMPARE(names, QStringList({"lambdaSensor", "lambdaDisplay", "temperatureDisplay", "mapBaro",
                                     "additionalFuel", "pressureDisplay", "fuelingAlgorithm", "mapSensor"}));
        QCOMPARE(optionCounts, QList<int>({12, 2, 2, 2, 2, 2, 3, 4}));
        // Listed in the same order as the names above, one entry per group.
        const QStringList selected = {"NARROW_BAND_EGO", "AFR", "FAHRENHEIT", "", "", "KPa", "SPEED_DENSITY", "MPX4250"};
        for (size_t i = 0; i < groups.size(); ++i) {
            QCOMPARE(groups[i].SelectedOption, selected[qsizetype(i)]);
            int defaults = 0;
            for (const auto &option : groups[i].Options)
                defaults += option.IsDefault ? 1 : 0;
            // Exactly one option per group carries the default mark; none or two would both fail.
            QCOMPARE(defaults, 1);
        }
        QCOMPARE(groups[0].DisplayName, QString("EGO O2 Sensor"));
        QCOMPARE(groups[0].Options[9].DisplayName, QString("Innovate LC-1 default, 0-5v = 0.5-1.5 lambda"));
        QCOMPARE(groups[3].Options[0].DisplayName, QString("MAP Baro off (Default)"));
    }

    void loadingTwiceKeepsOneList()
    {
        SettingGroupStore store;
        store.loadDefaults();
        store.loadDefaults();
        // A second load replaces the list instead of appending to it, so the size stays 8 rather
        // than growing to 16.
        QCOMPARE(store.groups().size(), size_t(8));
    }

    // A parse that points at the store adds the group a flag uses, and the
    // group's selection then decides the condition.
    void parserUsesTheStore()
    {
        SettingGroupStore store;
        store.loadDefaults();
        vl::ini::IniParser parser;
        parser.defaultSettingGroups = &store.groups();
        const auto definition = parser.parse(VL_FIXTURE_DIR "/flag-selects-default-group.ini");
        QVERIFY(definition.SettingGroups.contains("lambdaDisplay"));
        QVERIFY(!definition.SettingFlags.contains("afr"));
        // The signature reveals which conditional branch was taken: with no selection given, the
        // group's built-in AFR option decides.
        QCOMPARE(definition.Signature, QString("afr"));

        // The selection is picked up by the next parse of the same parser and outranks the
        // built-in AFR, so the same file now yields "lambda".
        parser.settingGroupSelections = vl::ini::IniParser::GroupSelections{{"lambdaDisplay", "LAMBDA"}};
        QCOMPARE(parser.parse(VL_FIXTURE_DIR "/flag-selects-default-group.ini").Signature, QString("lambda"));
    }
};

QTEST_GUILESS_MAIN(SettingGroupStoreTest)
#include "tst_settinggroupstore.moc"
