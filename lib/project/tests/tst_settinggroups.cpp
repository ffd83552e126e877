/*
 * Checks how the built-in setting groups and a parsed definition become the list of choices
 * offered to a user, and how requested choices are merged into stored settings. The tests load the
 * store, point the parser at its groups, parse a path and hand the result to describe. Small
 * helpers reduce the described choices to name lists, so one comparison covers both content and
 * order. The last test passes the described choices on to resolveSettingGroupSelections.
 */
#include "project/SettingGroupStore.h"
#include "project/SettingGroups.h"

#include "ini/IniParser.h"

#include <QTest>

using namespace vl::project;

namespace {

// VL_FIXTURE_DIR must expand to a string literal, because it is joined to the file name at compile
// time.
const char kChoices[] = VL_FIXTURE_DIR "/setting-choices.ini";

QStringList names(const SettingGroups &groups)
{
    QStringList result;
    for (const SettingGroupChoice &choice : groups)
        result.append(choice.name);
    return result;
}

QStringList displayNames(const SettingGroupChoice &choice)
{
    QStringList result;
    for (const auto &option : choice.options)
        result.append(option.DisplayName);
    return result;
}

// Returns a pointer into the given list, so the list must outlive its use. The first match wins,
// and an unknown name gives null, which callers must check before reading.
const SettingGroupChoice *choiceNamed(const SettingGroups &groups, const QString &name)
{
    for (const SettingGroupChoice &choice : groups)
        if (choice.name == name)
            return &choice;
    return nullptr;
}

} // namespace

class SettingGroupsTest : public QObject
{
    Q_OBJECT

private slots:
    void describeOffersUsedGroupsThenFlags()
    {
        SettingGroupStore store;
        store.loadDefaults();
        vl::ini::IniParser parser;
        // The parser holds only a pointer to the store's list, so the store has to be filled
        // before parse and stay alive during it.
        parser.defaultSettingGroups = &store.groups();
        const SettingGroups groups = store.describe(parser.parse(kChoices));
        // Built-in mapBaro first (store order), the file's used group, then
        // the declared flags; unusedGroup, TUNERSTUDIO_* and ONLY_TESTED are
        // not offered. The parser hands a flag that a group's option governs
        // to that group, so MAPbaro is offered through mapBaro only.
        QCOMPARE(names(groups), QStringList({"mapBaro", "ecuModel", "WIDE_LOG"}));
        // A failed QCOMPARE leaves the test, so the name check above also ensures three entries
        // before they are indexed. The options come in a different order from the store's own
        // list, where the "MAP Baro off" option is at index 0.
        QCOMPARE(displayNames(groups[0]),
                 QStringList({"MAP Baro ON - Must match Other Fuel Settings", "MAP Baro off (Default)"}));
        QCOMPARE(groups[0].selected, QString());
        QVERIFY(!groups[0].isFlag);
        QCOMPARE(groups[1].displayName, QString("ECU Model"));
        QCOMPARE(groups[1].selected, QString("ECU_A"));

        // A flag is described as a choice of two options: index 0 switches it on, index 1 off. The
        // off option is named after the flag with _OFF appended, and that name is also what
        // selected holds while the flag is unset.
        const SettingGroupChoice &flag = groups[2];
        QVERIFY(flag.isFlag);
        QCOMPARE(displayNames(flag), QStringList({"Activated", "Deactivated"}));
        QVERIFY(!flag.options[0].IsDefault); // declared with #unset
        QVERIFY(flag.options[1].IsDefault);
        QCOMPARE(flag.options[1].Name, QString("WIDE_LOG_OFF"));
        QCOMPARE(flag.selected, QString("WIDE_LOG_OFF"));
    }

    // An on/off symbol takes the label of the option-less setting group that
    // the definition gives it, and is not offered a second time as a group;
    // an empty label or no group leaves the symbol's own name.
    void flagTakesItsGroupsLabel()
    {
        SettingGroupStore store;
        store.loadDefaults();
        vl::ini::IniParser parser;
        parser.defaultSettingGroups = &store.groups();
        const SettingGroups groups = store.describe(parser.parse(VL_FIXTURE_DIR "/labelled-flags.ini"));
        QCOMPARE(names(groups), QStringList({"HW_TEST", "BIG_LOG", "PLAIN_FLAG"}));
        QStringList labels;
        for (const SettingGroupChoice &choice : groups) {
            QVERIFY(choice.isFlag);
            labels.append(choice.displayName);
        }
        QCOMPARE(labels, QStringList({"Enable Hardware Test Page", "BIG_LOG", "PLAIN_FLAG"}));
        QCOMPARE(displayNames(groups[0]), QStringList({"Activated", "Deactivated"}));
        // The option name is built from the symbol, not from the label "Enable Hardware Test
        // Page".
        QCOMPARE(groups[0].selected, QString("HW_TEST_OFF"));
    }

    // An override changes which option is selected, not which one is the default: selected moves
    // from WIDE_LOG_OFF to WIDE_LOG, while Deactivated stays marked as default because the
    // definition declares the flag unset.
    void overriddenUnsetFlag()
    {
        SettingGroupStore store;
        store.loadDefaults();
        vl::ini::IniParser parser;
        parser.defaultSettingGroups = &store.groups();
        parser.flagOverrides = vl::ini::IniParser::FlagOverrides{{"WIDE_LOG", true}};
        const SettingGroups groups = store.describe(parser.parse(kChoices));
        const SettingGroupChoice *flag = choiceNamed(groups, "WIDE_LOG");
        QVERIFY(flag);
        QCOMPARE(flag->selected, QString("WIDE_LOG"));
        QVERIFY(!flag->options[0].IsDefault); // Activated
        QVERIFY(flag->options[1].IsDefault);  // Deactivated
    }

    void missingFileDescribesEmpty()
    {
        SettingGroupStore store;
        store.loadDefaults();
        vl::ini::IniParser parser;
        parser.defaultSettingGroups = &store.groups();
        // The store still holds its built-in groups here, yet none is offered, and parsing the
        // absent file must not throw.
        QVERIFY(store.describe(parser.parse("/nonexistent/definition.ini")).empty());
    }

    void resolveKeepsOnlyOfferedChoices()
    {
        SettingGroupStore store;
        store.loadDefaults();
        vl::ini::IniParser parser;
        parser.defaultSettingGroups = &store.groups();
        const SettingGroups groups = store.describe(parser.parse(kChoices));

        // The starting settings hold a group the definition does not offer and a flag that is on,
        // to show what a merge preserves and what it replaces.
        IniSettings current;
        current.settingGroupSelections.insertOrAssign("kept", "X");
        current.flagOverrides.insertOrAssign("WIDE_LOG", true);
        vl::ini::OrderedMap<QString, QString> requested;
        requested.insertOrAssign("ecuModel", "ECU_C");     // no such option
        requested.insertOrAssign("nosuchgroup", "A");      // no such group
        requested.insertOrAssign("mapBaro", "MAPbaro");
        requested.insertOrAssign("WIDE_LOG", "WIDE_LOG_OFF");
        const IniSettings resolved = resolveSettingGroupSelections(groups, requested, current);
        // Only requests are filtered: "kept" survives although it is not offered. The refused
        // ecuModel request leaves no entry at all, not even the preselected ECU_A.
        QCOMPARE(resolved.settingGroupSelections.keys(), QList<QString>({"kept", "mapBaro"}));
        QCOMPARE(*resolved.settingGroupSelections.find("mapBaro"), QString("MAPbaro"));
        QCOMPARE(resolved.flagOverrides.keys(), QList<QString>({"WIDE_LOG"}));
        // A flag request is stored as a boolean override rather than a group selection, so
        // WIDE_LOG_OFF turns the earlier true into false.
        QCOMPARE(*resolved.flagOverrides.find("WIDE_LOG"), false);
    }
};

QTEST_GUILESS_MAIN(SettingGroupsTest)
#include "tst_settinggroups.moc"
