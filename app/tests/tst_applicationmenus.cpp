// The main menu records: the fixed menus and their enable rules, developer
// mode, the recording state, and the definition's tools and menus merged in
// or shown by navigation mode.

#include "AppFixture.h"

#include "appcontroller/menus/ProjectTreeModel.h"
#include "datalog/DatalogController.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Menus and tools added to the test controller's definition. rpmLimit is at
// most 9000, so "rpmLimit > 9000" is false and "rpmLimit < 10000" true
// whatever the tune holds.
const char kMenuSections[] = R"(
[TableEditor]
   table = veTable1Tbl, veTable1Map, "VE Table", 2
      xBins = veRpmBins, rpm
      yBins = veLoadBins, map
      zBins = veTable

[Menu]
   menu = "&Tuning"
      subMenu = veTable1Tbl, "&VE Table"
      subMenu = std_separator
      subMenu = hiddenDialog, "Hidden", 0, { rpmLimit < 10000 }, { rpmLimit > 9000 }
      subMenu = greyDialog, "Greyed", 0, {  rpmLimit > 9000  }
      subMenu = std_x, "Std page", 2
      subMenu = std_y, "Std no page"
      subMenu = STD_z, "Upper std", 2
      subMenu = plainDialog, "Plain page", 5
      subMenu = std_separator
      subMenu = std_separator
      groupMenu = "Group"
      groupChildMenu = childDialog, "Child"
   menu = "All hidden"
      subMenu = goneDialog, "Gone", 0, { 1 }, { rpmLimit > 9000 }
   menu = " _T&ools_ "
      subMenu = toolDialog, "Definition tool entry"
   menu = "Data  Logging"
      subMenu = notMergedDialog, "Not merged"
   menu = "DataLogging"
      subMenu = logDialog, "Log settings"
   menu = "data logging"
      subMenu = moreLogDialog, "More log settings"

[Tools]
   addTool = veGenerator, "VE Table Generator", veTable1Tbl
   addTool = caseTool, "Case tool", VETABLE1TBL
   addTool = missingTool, "Missing tool", noSuchTable
)";

// Tables and curves for the list menus: reached from menus directly,
// through a table's map3d id, through nested dialog panels, or not at all.
// Both "Ignition" tables share a map3d id.
const char kListMenuSections[] = R"(
[TableEditor]
   table = fuelTbl, fuelMap, "Fuel", 1
   table = boostTbl, boostMap, "Boost", 1
   table = oldIgnTbl, ignMap, "Ignition", 1
   table = ignTbl, ignMap, "Ignition", 1
   table = lowerTbl, lowerMap, "afr target", 1
   table = digitTbl, digitMap, "2nd fuel", 1
   table = panelTbl, panelMap, "Panel table", 1
   table = zetaTbl, zetaMap, "Zeta", 1

[CurveEditor]
   curve = wueCurve, "Warmup"

[UserDefined]
   dialog = outerDialog, "Outer"
      panel = innerDialog
   dialog = innerDialog, "Inner"
      panel = panelTbl

[Menu]
   menu = "&Fuel"
      subMenu = fuelTbl, "Fuel"
      subMenu = fuelTbl, "Fuel again"
      subMenu = outerDialog, "Outer"
   menu = "Spark"
      subMenu = ignMap, "Ignition by map id"
      subMenu = fuelTbl, "Fuel from spark"
   menu = "F&uel"
      subMenu = boostTbl, "Boost", 0, { 0 }, { 0 }
   menu = "Z"
      subMenu = zetaTbl, "Zeta"
)";

// Built-in "std_" names a definition's menus may carry: the sensor
// calibrations of its reference tables and an SD card browser, which this
// program has no screen for, the screens it draws, and a dialog the
// definition describes itself under such a name.
const char kBuiltInSections[] = R"(
[ReferenceTables]
   referenceTable = std_ms2gentherm, "Calibrate Thermistor Tables."
   referenceTable = std_ms2geno2, "Calibrate AFR Table..."

[UserDefined]
   dialog = std_ownScreen, "Own screen"

[Menu]
   menu = "&Tools"
      subMenu = std_ms2gentherm,  "Calibrate Temperature Sensors", 0
      subMenu = std_ms2geno2,     "Calibrate AFR Sensor", { rpmLimit > 9000 }
      subMenu = std_ms3SdConsole, "Browse / Import SD Card"
      subMenu = std_realtime,     "Realtime Display"
      subMenu = std_constants,    "Engine Constants", 2
      subMenu = std_ms3Rtc,       "Clock"
      subMenu = std_ownScreen,    "Own screen"
)";

// Groups and their entries as "Group[Entry,Entry],-,Letter[Entry]".
QString groupShape(const QVariantList &items)
{
    // Records are flattened into one string, so a single comparison checks the groups, their order
    // and the entries inside them. Tables show up by their "navigate" id and not their title,
    // which tells apart two tables that are both titled "Ignition".
    QStringList groups;
    for (const QVariant &record : items) {
        const QVariantMap map = record.toMap();
        // The value is tested and not the presence of the key, because ordinary entries may carry
        // "separator" as false. A separator must be handled before the rest, since it has no label
        // or sub-menu and would otherwise print as "[]".
        if (map.value(QStringLiteral("separator")).toBool()) {
            groups << QStringLiteral("-");
            continue;
        }
        QStringList entries;
        for (const QVariant &entry : map.value(QStringLiteral("submenu")).toList())
            entries << entry.toMap().value(QStringLiteral("navigate")).toString();
        groups << map.value(QStringLiteral("label")).toString() + QLatin1Char('[') + entries.join(QLatin1Char(','))
                      + QLatin1Char(']');
    }
    return groups.join(QLatin1Char(','));
}

// Matches the title exactly, "&" included, and takes the first hit. A menu that is absent and one
// that has no entries both give an empty list, so a test that cares about the difference must
// check the titles with labels() as well.
QVariantList itemsOf(const QVariantList &menu, const QString &label)
{
    for (const QVariant &record : menu) {
        if (record.toMap().value(QStringLiteral("label")).toString() == label)
            return record.toMap().value(QStringLiteral("items")).toList();
    }
    return {};
}

// Reads one key from each record as text, so the same helper also lists commands, or enabled
// states as "true" and "false". Separators become "-" whatever the key, which keeps positions in
// the list in step with the menu.
QStringList labels(const QVariantList &records, const QString &key = QStringLiteral("label"))
{
    QStringList result;
    for (const QVariant &record : records) {
        const QVariantMap map = record.toMap();
        result << (map.value(QStringLiteral("separator")).toBool() ? QStringLiteral("-") : map.value(key).toString());
    }
    return result;
}

// Searches the given level only and does not go down into sub-menus; the children of a group must
// be passed in separately. An empty map means there is no such entry, and the tests use that to
// check that an entry is left out.
QVariantMap entryOf(const QVariantList &items, const QString &label)
{
    for (const QVariant &record : items) {
        if (record.toMap().value(QStringLiteral("label")).toString() == label)
            return record.toMap();
    }
    return {};
}

// Collects across all the menus in display order. Separators have no "enabled" key, which reads as
// false, so they drop out without a test of their own. Entries inside a sub-menu are not looked
// at.
QStringList enabledEntries(const QVariantList &menu)
{
    QStringList result;
    for (const QVariant &top : menu) {
        for (const QVariant &record : top.toMap().value(QStringLiteral("items")).toList()) {
            if (record.toMap().value(QStringLiteral("enabled")).toBool())
                result << record.toMap().value(QStringLiteral("label")).toString();
        }
    }
    return result;
}

// Listed in display order, because the list comparisons depend on it. With a project open, the
// definition's own menus and the table lists go between "&Tools" and the last title.
const QStringList kFixedMenus{QStringLiteral("&File"),         QStringLiteral("&Edit"),  QStringLiteral("&View"),
                              QStringLiteral("&Data Logging"), QStringLiteral("&Tools"), QStringLiteral("Velm&ora")};

// Entries that need no project, in the order enabledEntries() meets them: six from File, one from
// Tools, three from the last menu. Moving an entry in the menus means moving it here too. The same
// list must hold before any project is opened and after one is closed.
const QStringList kAlwaysEnabled{
    QStringLiteral("New Project..."), QStringLiteral("Open Project..."), QStringLiteral("Import Shared Project (.zip)..."),
    QStringLiteral("Settings..."),    QStringLiteral("Work Offline"),    QStringLiteral("Exit"),
    QStringLiteral("Plugins..."),     QStringLiteral("Firmware Update"), QStringLiteral("Crash Reports"),
    QStringLiteral("About")};

} // namespace

// Each test builds its own AppFixture, so settings, projects and signal counts do not carry over
// from one test or data row to the next. Slots ending in _data supply the rows for the slot of the
// same name.
class ApplicationMenusTest : public QObject
{
    Q_OBJECT

private slots:
    void noProjectEnablesOnlyAlwaysEntries();
    void fixedEntryRecords();
    void recordingSwitchesLoggingEntries();
    void developerModeAddsTwoTools();
    void navigationModes_data();
    void navigationModes();
    void definitionEntries_data();
    void definitionEntries();
    void definitionSeparatorsAndGroups();
    void toolsAndMergedMenus();
    void closingLeavesFixedMenus();
    void tableAndCurveMenus();
    void letterGroups_data();
    void letterGroups();
    void definitionEntriesFollowTheTune();
    void entriesWithoutAScreen_data();
    void entriesWithoutAScreen();

private:
    // An application controller with a project on the test definition plus
    // the menu sections above.
    bool openMenuProject(AppFixture &fixture, const char *sections = kMenuSections);
};

// Returns the result and leaves the check to the caller: a failed QVERIFY only leaves the function
// it stands in, so a check in here would let the calling test run on without a project.
bool ApplicationMenusTest::openMenuProject(AppFixture &fixture, const char *sections)
{
    return fixture.createProjectWithSections(QStringLiteral("Menus"), sections);
}

void ApplicationMenusTest::noProjectEnablesOnlyAlwaysEntries()
{
    AppFixture fixture;
    const QVariantList menu = fixture.app->mainMenu();
    QCOMPARE(labels(menu), kFixedMenus);
    QCOMPARE(enabledEntries(menu), kAlwaysEnabled);
    // A top-level record holds exactly these two keys. QVariantMap keeps its keys sorted, so the
    // expected list must be alphabetical.
    for (const QVariant &top : menu)
        QCOMPARE(top.toMap().keys(), (QStringList{QStringLiteral("items"), QStringLiteral("label")}));
}

void ApplicationMenusTest::fixedEntryRecords()
{
    AppFixture fixture;
    const QVariantList file = itemsOf(fixture.app->mainMenu(), QStringLiteral("&File"));
    QCOMPARE(labels(file, QStringLiteral("command")),
             (QStringList{"new-project", "open-project", "save-project", "close-project", "-", "restore-points",
                          "import-msq", "export-msq", "export-discord", "import-shared-project", "-",
                          "project-settings", "comms-settings", "app-settings", "-", "toggle-offline", "-", "exit"}));
    // Index 4 is the first "-" in the list above, after the four project commands. Comparing the
    // whole map shows that a separator carries its flag and nothing else.
    QCOMPARE(file[4].toMap(), (QVariantMap{{QStringLiteral("separator"), true}}));

    const QVariantMap save = entryOf(file, QStringLiteral("Save Project"));
    // The keys come out alphabetically from the sorted map. A fixed entry has a full record, with
    // "separator" false and an empty "submenu" spelled out, but no "navigate" key: it acts through
    // its command.
    QCOMPARE(save.keys(), (QStringList{"command", "enabled", "icon", "label", "separator", "shortcut", "submenu"}));
    QCOMPARE(save.value(QStringLiteral("shortcut")).toString(), QStringLiteral("Ctrl+S"));
    QCOMPARE(save.value(QStringLiteral("separator")).toBool(), false);
    QCOMPARE(save.value(QStringLiteral("submenu")).toList(), QVariantList());

    // The expected icon lies above U+FFFF and takes two QChars, so it is built from a UTF-32
    // literal.
    const QVariantList logging = itemsOf(fixture.app->mainMenu(), QStringLiteral("&Data Logging"));
    QCOMPARE(entryOf(logging, QStringLiteral("Start Logging")).value(QStringLiteral("icon")).toString(),
             QString::fromUcs4(U"\U0001F534"));
    // Undo and Redo step the table editor's history alone, and say so.
    QCOMPARE(labels(itemsOf(fixture.app->mainMenu(), QStringLiteral("&Edit"))),
             (QStringList{"Undo Table Edit", "Redo Table Edit"}));
    QCOMPARE(labels(itemsOf(fixture.app->mainMenu(), QStringLiteral("Velm&ora"))),
             (QStringList{"Firmware Update", "-", "Open Console", "Open Lua Editor", "Packet Sniffer", "-",
                          "Crash Reports", "About"}));
}

void ApplicationMenusTest::recordingSwitchesLoggingEntries()
{
    AppFixture fixture;
    QVERIFY(fixture.createProject(QStringLiteral("Logging")));
    // Fetches the menu anew at each call, so every check sees the records as they stand at that
    // moment and not a copy taken before the state changed.
    const auto loggingEnabled = [&](const QString &label) {
        return entryOf(itemsOf(fixture.app->mainMenu(), QStringLiteral("&Data Logging")), label)
            .value(QStringLiteral("enabled"))
            .toBool();
    };
    QVERIFY(loggingEnabled(QStringLiteral("Start Logging")));
    QVERIFY(!loggingEnabled(QStringLiteral("Stop Logging")));

    // The spy is created after the project is open, so that signals sent while opening it are not
    // counted.
    QSignalSpy rebuilt(fixture.app.get(), &AppController::menusChanged);
    fixture.app->datalog()->setRecordingState(true, {}, 0, 0, {});
    QCOMPARE(rebuilt.count(), 1);
    QVERIFY(!loggingEnabled(QStringLiteral("Start Logging")));
    QVERIFY(loggingEnabled(QStringLiteral("Stop Logging")));
    // Repeating the same state must not publish the menus again: the count stays at 1.
    fixture.app->datalog()->setRecordingState(true, {}, 0, 0, {});
    QCOMPARE(rebuilt.count(), 1);

    // Stop stays available while recording, with or without a project.
    fixture.app->closeProject();
    // The two entries are not simply opposites. Stop depends on recording alone, while Start needs
    // an open project and no recording, so here Stop is enabled and Start is not, although both
    // had a project a moment ago.
    QVERIFY(loggingEnabled(QStringLiteral("Stop Logging")));
    QVERIFY(!loggingEnabled(QStringLiteral("Start Logging")));
}

void ApplicationMenusTest::developerModeAddsTwoTools()
{
    AppFixture fixture;
    const auto tools = [&] { return labels(itemsOf(fixture.app->mainMenu(), QStringLiteral("&Tools"))); };
    QCOMPARE(tools(), (QStringList{"Custom Channel Editor...", "Add Custom Channel Wizard...", "Compare Tunes...",
                                   "Plugins..."}));

    QSignalSpy rebuilt(fixture.app.get(), &AppController::menusChanged);
    fixture.app->setDevMode(true);
    // The two extra tools go in between the channel wizard and "Compare Tunes...", not at the end,
    // so the whole list is compared and not just its length.
    QCOMPARE(tools(), (QStringList{"Custom Channel Editor...", "Add Custom Channel Wizard...",
                                   "Memory Address Report...", "Tuning View Editor...", "Compare Tunes...",
                                   "Plugins..."}));
    // Setting the mode it already has leaves the menus alone, so the two calls together give one
    // signal.
    fixture.app->setDevMode(true);
    QCOMPARE(rebuilt.count(), 1);
}

void ApplicationMenusTest::navigationModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("menus");

    // "Data  Logging" with two blanks is a menu of its own, while "DataLogging" and "data logging"
    // are merged into the fixed menu and leave no title here; " _T&ools_ " likewise goes into
    // Tools. "&3D Tables" comes from the sections' table and follows the definition's menus.
    const QStringList withDefinitionMenus{"&File",         "&Edit",      "&View",          "&Data Logging", "&Tools",
                                          "&Tuning",       "All hidden", "Data  Logging", "&3D Tables",    "Velm&ora"};
    QTest::newRow("explorer only") << 0 << kFixedMenus;
    QTest::newRow("menus only") << 1 << withDefinitionMenus;
    QTest::newRow("explorer and menus") << 2 << withDefinitionMenus;
    // Modes 1 and 2 give the same main menu, and a mode beyond the range must give that menu too.
    QTest::newRow("out of range clamps to explorer and menus") << 7 << withDefinitionMenus;
}

// Merged Tools and Data Logging entries and the definition's tools are there
// in every mode; only the definition's other menus depend on it.
void ApplicationMenusTest::navigationModes()
{
    QFETCH(int, mode);
    QFETCH(QStringList, menus);
    AppFixture fixture;
    QVERIFY(openMenuProject(fixture));

    // Unlike developer mode and the recording state, the navigation mode publishes the menus at
    // each call, even when the value is the same: two calls, two signals.
    QSignalSpy rebuilt(fixture.app.get(), &AppController::menusChanged);
    fixture.app->setNavigationMode(mode);
    fixture.app->setNavigationMode(mode);
    QCOMPARE(rebuilt.count(), 2);
    const QVariantList menu = fixture.app->mainMenu();
    QCOMPARE(labels(menu), menus);
    QVERIFY(labels(itemsOf(menu, QStringLiteral("&Tools"))).contains(QStringLiteral("Definition tool entry")));
    QVERIFY(labels(itemsOf(menu, QStringLiteral("&Tools"))).contains(QStringLiteral("VE Table Generator")));
    QVERIFY(labels(itemsOf(menu, QStringLiteral("&Data Logging"))).contains(QStringLiteral("Log settings")));
    // The only entry of "All hidden" is invisible because rpmLimit > 9000 is false, yet the title
    // stays with an empty list. In mode 0 the title itself is absent, as the comparison of titles
    // has shown.
    if (mode != 0)
        QCOMPARE(itemsOf(menu, QStringLiteral("All hidden")), QVariantList());
}

void ApplicationMenusTest::definitionEntries_data()
{
    QTest::addColumn<bool>("showDisabled");
    QTest::addColumn<bool>("tooltips");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QVariantMap>("expected"); // keys that must hold these values

    // Values are compared as text, so false here stands for "false". A definition entry is reached
    // through "navigate" and has an empty "command".
    const QVariantMap greyed{{"enabled", false}, {"navigate", "greyDialog"}, {"command", ""}};
    QTest::newRow("greyed without tips") << true << false << "Greyed" << true << greyed;
    QVariantMap tipped = greyed;
    // The tip is the text of the condition without the blanks inside its braces: "{  rpmLimit >
    // 9000  }" gives "rpmLimit > 9000".
    tipped.insert("conditionTip", "rpmLimit > 9000");
    QTest::newRow("greyed with tips") << true << true << "Greyed" << true << tipped;
    QTest::newRow("disabled entries left out") << false << true << "Greyed" << false << QVariantMap();
    // The first condition of "Hidden" (rpmLimit < 10000) is true and enables it, the second
    // (rpmLimit > 9000) is false and hides it. Visibility wins, and showing disabled entries does
    // not bring it back.
    QTest::newRow("invisible although disabled shown") << true << false << "Hidden" << false << QVariantMap();
    QTest::newRow("invisible with disabled left out") << false << false << "Hidden" << false << QVariantMap();
    QTest::newRow("label keeps its mnemonic")
        << true << true << "&VE Table" << true << QVariantMap{{"enabled", true}, {"navigate", "veTable1Tbl"}};
    // The number after the title is a page. It is joined to the target with "#" only for
    // lower-case "std_" names and a page other than none: std_x with page 2 becomes "std_x#2",
    // while STD_z with 2 and plainDialog with 5 keep their bare names.
    QTest::newRow("std_x#2") << true << false << "Std page" << true << QVariantMap{{"navigate", "std_x#2"}};
    QTest::newRow("std target without a page") << true << false << "Std no page" << true
                                               << QVariantMap{{"navigate", "std_y"}};
    QTest::newRow("upper-case STD_ drops the page") << true << false << "Upper std" << true
                                                    << QVariantMap{{"navigate", "STD_z"}};
    QTest::newRow("page on a dialog dropped") << true << false << "Plain page" << true
                                              << QVariantMap{{"navigate", "plainDialog"}};
}

void ApplicationMenusTest::definitionEntries()
{
    QFETCH(bool, showDisabled);
    QFETCH(bool, tooltips);
    QFETCH(QString, label);
    QFETCH(bool, present);
    QFETCH(QVariantMap, expected);
    AppFixture fixture;
    QVERIFY(openMenuProject(fixture));
    // Both settings are applied with the project already open, and the menu is read only
    // afterwards, so the entry has to follow a change made at run time.
    fixture.app->setShowDisabledMenus(showDisabled);
    fixture.app->setShowEnableConditionTooltips(tooltips);

    const QVariantMap entry = entryOf(itemsOf(fixture.app->mainMenu(), QStringLiteral("&Tuning")), label);
    QCOMPARE(!entry.isEmpty(), present);
    // Only the keys named by the row are checked. A key that is missing reads as empty text.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(entry.value(it.key()).toString(), it.value().toString());
    // A condition tip may appear only where the row asks for one. With tooltips on, this also
    // covers "&VE Table", which is enabled and has nothing to explain.
    if (present && !expected.contains(QStringLiteral("conditionTip")))
        QVERIFY(!entry.contains(QStringLiteral("conditionTip")));
}

// Separators stay where the definition puts them, doubled ones too; a group
// is a sub-menu with no target of its own.
void ApplicationMenusTest::definitionSeparatorsAndGroups()
{
    AppFixture fixture;
    QVERIFY(openMenuProject(fixture));
    const QVariantList tuning = itemsOf(fixture.app->mainMenu(), QStringLiteral("&Tuning"));
    // "Hidden" is gone but the separator in front of it stays, and the two separators before
    // "Group" are not folded into one. "Greyed" is listed because disabled entries are shown
    // unless the setting is turned off.
    QCOMPARE(labels(tuning), (QStringList{"&VE Table", "-", "Greyed", "Std page", "Std no page", "Upper std",
                                          "Plain page", "-", "-", "Group"}));
    const QVariantMap group = entryOf(tuning, QStringLiteral("Group"));
    // The key must be absent and not merely empty, so contains() is used: reading a missing key
    // would give empty text in both cases.
    QVERIFY(!group.contains(QStringLiteral("navigate")));
    const QVariantList children = group.value(QStringLiteral("submenu")).toList();
    QCOMPARE(labels(children), QStringList{QStringLiteral("Child")});
    QCOMPARE(children[0].toMap().value(QStringLiteral("navigate")).toString(), QStringLiteral("childDialog"));
}

// Definition tools come after "Compare Tunes...", then the entries of the
// menus titled like Tools, then "Plugins..."; a tool is enabled only when its
// table exists under exactly that name.
void ApplicationMenusTest::toolsAndMergedMenus()
{
    AppFixture fixture;
    QVERIFY(openMenuProject(fixture));
    const QVariantList tools = itemsOf(fixture.app->mainMenu(), QStringLiteral("&Tools"));
    QCOMPARE(labels(tools), (QStringList{"Custom Channel Editor...", "Add Custom Channel Wizard...",
                                         "Compare Tunes...", "VE Table Generator", "Case tool", "Missing tool",
                                         "Definition tool entry", "Plugins..."}));
    // The three "false" and "true" runs follow the names above: "VE Table Generator" finds
    // veTable1Tbl, "Case tool" asks for VETABLE1TBL and fails on letter case alone, and "Missing
    // tool" names a table that does not exist.
    QCOMPARE(labels(tools, QStringLiteral("enabled")),
             (QStringList{"true", "true", "true", "true", "false", "false", "true", "true"}));
    const QVariantMap generator = entryOf(tools, QStringLiteral("VE Table Generator"));
    QCOMPARE(generator.value(QStringLiteral("navigate")).toString(), QStringLiteral("veGenerator"));
    QCOMPARE(generator.value(QStringLiteral("command")).toString(), QString());

    // Entries from both matching menus are added after the fixed ones in the order of the
    // definition, with no separator between. "Not merged" stays out because its title has two
    // blanks.
    QCOMPARE(labels(itemsOf(fixture.app->mainMenu(), QStringLiteral("&Data Logging"))),
             (QStringList{"Start Logging", "Stop Logging", "-", "Open Datalog Viewer", "Log settings",
                          "More log settings"}));
}

void ApplicationMenusTest::closingLeavesFixedMenus()
{
    AppFixture fixture;
    QVERIFY(openMenuProject(fixture));
    // Makes sure the project's entries were enabled first, so the comparison after closing shows a
    // real change.
    QVERIFY(enabledEntries(fixture.app->mainMenu()).contains(QStringLiteral("Save Project")));
    QSignalSpy rebuilt(fixture.app.get(), &AppController::menusChanged);
    fixture.app->closeProject();
    // Closing may publish more than once on the way; what counts is that it does so at all and
    // that the final menu is right.
    QVERIFY(rebuilt.count() >= 1);
    QCOMPARE(labels(fixture.app->mainMenu()), kFixedMenus);
    QCOMPARE(enabledEntries(fixture.app->mainMenu()), kAlwaysEnabled);
}

// Titles sort by code units; named groups follow the menus that first reach
// a table (two titles alike in all but "&" make one group), then a
// separator and the letter groups.
void ApplicationMenusTest::tableAndCurveMenus()
{
    AppFixture fixture;
    QVERIFY(openMenuProject(fixture, kListMenuSections));
    const QVariantList menu = fixture.app->mainMenu();
    // fuelTbl is reached from Fuel and Spark and stays with Fuel, the first. "F&uel" adds boostTbl
    // to the same group, and panelTbl comes in through outerDialog and innerDialog. Of the two
    // tables sharing ignMap, the later ignTbl is the one reached; oldIgnTbl falls to letter "I".
    // "2nd fuel" goes under "#", and "afr target" under "A".
    QCOMPARE(groupShape(itemsOf(menu, QStringLiteral("&3D Tables"))),
             QStringLiteral("Fuel[boostTbl,fuelTbl,panelTbl],Spark[ignTbl],Z[zetaTbl],-,"
                            "#[digitTbl],A[lowerTbl],I[oldIgnTbl]"));
    // No menu reaches the curve, so there are no named groups, and then no separator comes before
    // the letters.
    QCOMPARE(groupShape(itemsOf(menu, QStringLiteral("&Curves"))), QStringLiteral("W[wueCurve]"));

    const QVariantMap fuelGroup = itemsOf(menu, QStringLiteral("&3D Tables"))[0].toMap();
    QVERIFY(!fuelGroup.contains(QStringLiteral("navigate")));
    const QVariantMap boost = fuelGroup.value(QStringLiteral("submenu")).toList()[0].toMap();
    QCOMPARE(boost.value(QStringLiteral("label")).toString(), QStringLiteral("Boost"));
    QCOMPARE(boost.value(QStringLiteral("icon")).toString(), QString::fromUcs4(U"\U0001F4CA"));
    // The menu entry that reaches boostTbl has 0 for both its conditions, yet the table is listed
    // and enabled: the conditions of a menu entry do not carry over to the table lists.
    QCOMPARE(boost.value(QStringLiteral("enabled")).toBool(), true);

    // The checks above ran in the default mode. With the explorer alone, the table and curve lists
    // go away together with the definition's menus.
    fixture.app->setNavigationMode(0);
    QVERIFY(!labels(fixture.app->mainMenu()).contains(QStringLiteral("&3D Tables")));
    QVERIFY(!labels(fixture.app->mainMenu()).contains(QStringLiteral("&Curves")));
}

void ApplicationMenusTest::letterGroups_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("group");

    QTest::newRow("upper-case letter") << "Zeta" << "Z";
    QTest::newRow("lower-case letter") << "zeta" << "Z";
    // Blanks in front are skipped before the letter is taken; a title of nothing but blanks has no
    // letter and goes to "#", like an empty one.
    QTest::newRow("leading blanks") << "  map" << "M";
    QTest::newRow("digit") << "9 point" << "#";
    QTest::newRow("punctuation") << "(spare)" << "#";
    QTest::newRow("blank title") << "   " << "#";
    QTest::newRow("empty title") << "" << "#";
    // Letters outside ASCII count as letters too and are raised to upper case: U+00E9 is grouped
    // under U+00C9 and not under "#".
    QTest::newRow("accented lower-case letter") << QStringLiteral("\u00e9lan") << QStringLiteral("\u00c9");
}

void ApplicationMenusTest::letterGroups()
{
    QFETCH(QString, title);
    QFETCH(QString, group);
    AppFixture fixture;
    // The entries are made and grouped by direct calls, so no project or definition is needed.
    // "Other" supplies a second group, "O", which none of the rows shares; hence two groups are
    // expected each time.
    const QVariantMap entry = fixture.app->menuEntry(title, {}, {}, true, {});
    const QVariantMap other = fixture.app->menuEntry(QStringLiteral("Other"), {}, {}, true, {});
    const QVariantList items =
        fixture.app->groupMenuEntries({{QStringLiteral("t"), entry}, {QStringLiteral("o"), other}}, {}, {});
    QCOMPARE(items.size(), 2);
    QStringList keys{items[0].toMap().value(QStringLiteral("label")).toString(),
                     items[1].toMap().value(QStringLiteral("label")).toString()};
    QVERIFY2(keys.contains(group), qPrintable(keys.join(QLatin1Char(' '))));
    // Letter groups in code-unit order: "#" first, letters above U+007F last.
    QVERIFY(keys[0] < keys[1]);
}

// Entries whose conditions read a tune value follow that value as the
// project explorer does: the menus are published again when a state
// changes, and only then.
void ApplicationMenusTest::definitionEntriesFollowTheTune()
{
    static const char sections[] = R"(
[Menu]
   menu = "&Fuel"
      subMenu = followDialog, "Follows", 0, { rpmLimit > 5000 }
      subMenu = shownDialog, "Shown", 0, { 1 }, { rpmLimit > 5000 }
)";
    AppFixture fixture;
    QVERIFY(fixture.createProjectWithSections(QStringLiteral("Follow"), sections));
    // A mode that shows the definition's menus is set explicitly, since "&Fuel" would be absent in
    // mode 0 and every lookup would come back empty.
    fixture.app->setNavigationMode(2);
    // 4000 puts both conditions on the false side of 5000 whatever the new project holds, and it
    // is written before the spy exists, so it is not counted.
    QVERIFY(fixture.app->setTuneFieldValue(QStringLiteral("rpmLimit"), 4000));
    const auto fuel = [&] { return itemsOf(fixture.app->mainMenu(), QStringLiteral("&Fuel")); };
    QCOMPARE(entryOf(fuel(), QStringLiteral("Follows")).value(QStringLiteral("enabled")).toBool(), false);
    QVERIFY(entryOf(fuel(), QStringLiteral("Shown")).isEmpty());

    QSignalSpy published(fixture.app.get(), &AppController::menusChanged);
    // One write turns both conditions true, enabling "Follows" and revealing "Shown", and still
    // the menus are published just once.
    QVERIFY(fixture.app->setTuneFieldValue(QStringLiteral("rpmLimit"), 6000));
    QCOMPARE(entryOf(fuel(), QStringLiteral("Follows")).value(QStringLiteral("enabled")).toBool(), true);
    QVERIFY(!entryOf(fuel(), QStringLiteral("Shown")).isEmpty());
    QCOMPARE(published.size(), 1);

    // From 6000 to 6500 the value changes but both conditions remain true, so nothing is
    // published.
    QVERIFY(fixture.app->setTuneFieldValue(QStringLiteral("rpmLimit"), 6500));
    QCOMPARE(published.size(), 1);

    QVERIFY(fixture.app->setTuneFieldValue(QStringLiteral("rpmLimit"), 3000));
    QCOMPARE(entryOf(fuel(), QStringLiteral("Follows")).value(QStringLiteral("enabled")).toBool(), false);
    QCOMPARE(published.size(), 2);
}

// An entry whose target this program draws no screen for is greyed and says
// so in words whatever the tooltip setting, never by an internal name; the
// screens it has, and a dialog of the definition's own, stay open to choose.
void ApplicationMenusTest::entriesWithoutAScreen_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("tip");

    const QString calibration = QStringLiteral("This calibration screen is not part of this version");
    QTest::newRow("thermistor calibration") << "Calibrate Temperature Sensors" << false << calibration;
    // The entry's own condition, rpmLimit > 9000, is false as well. The missing screen takes
    // precedence, so the tip speaks of the calibration and not of the condition.
    QTest::newRow("AFR calibration, its condition false too") << "Calibrate AFR Sensor" << false << calibration;
    QTest::newRow("SD card browser") << "Browse / Import SD Card" << false
                                     << "This screen is not part of this version";
    QTest::newRow("real-time display") << "Realtime Display" << true << "";
    QTest::newRow("engine constants of a page") << "Engine Constants" << true << "";
    QTest::newRow("real-time clock") << "Clock" << true << "";
    // The name begins with "std_", but the definition describes the dialog itself, and that is
    // enough to keep the entry enabled.
    QTest::newRow("the definition's own std_ dialog") << "Own screen" << true << "";
}

void ApplicationMenusTest::entriesWithoutAScreen()
{
    QFETCH(QString, label);
    QFETCH(bool, enabled);
    QFETCH(QString, tip);
    // Each round starts from a new controller and project, so the second tooltip setting is not
    // tested on what the first left behind.
    for (const bool tooltips : {false, true}) {
        AppFixture fixture;
        QVERIFY(openMenuProject(fixture, kBuiltInSections));
        fixture.app->setShowEnableConditionTooltips(tooltips);
        const QVariantMap entry = entryOf(itemsOf(fixture.app->mainMenu(), QStringLiteral("&Tools")), label);
        QVERIFY2(!entry.isEmpty(), qPrintable(label));
        QCOMPARE(entry.value(QStringLiteral("enabled")).toBool(), enabled);
        // A missing key reads as empty text, so rows that expect no tip pass whether the key is
        // empty or absent.
        QCOMPARE(entry.value(QStringLiteral("unavailableTip")).toString(), tip);
        if (!tip.isEmpty())
            QVERIFY(!entry.contains(QStringLiteral("conditionTip")));

        // The project explorer greys the same rows with the same words.
        ProjectTreeModel *tree = fixture.app->projectTree();
        // The sections declare one menu, so the first top-level row of the tree is taken to be it.
        const QModelIndex menu = tree->index(0, 0);
        // Starts out invalid and is set only when a row's text equals the label, so the check
        // after the loop fails if the explorer does not list the entry.
        QModelIndex row;
        for (int r = 0; r < tree->rowCount(menu); ++r) {
            if (tree->index(r, 0, menu).data().toString() == label)
                row = tree->index(r, 0, menu);
        }
        QVERIFY(row.isValid());
        QCOMPARE(row.data(ProjectTreeModel::NodeTipRole).toString(), tip);
        if (!tip.isEmpty())
            QCOMPARE(row.data(ProjectTreeModel::NodeEnabledRole).toBool(), false);
    }
}

QTEST_MAIN(ApplicationMenusTest)
#include "tst_applicationmenus.moc"
