// The menu entries the self-test opens as tables: taken from the
// definition's own menus, so that a scenario holds on any definition.

#include "ini/IniParser.h"
#include "selftest/MenuTableEntries.h"

#include <QFile>
#include <QTest>

using namespace vl::ini;

namespace {

const QString kDemo = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
const QString kReal = QStringLiteral(VL_SOURCE_DIR "/../shared/data/definitions/speeduino-202504-dev.ini");

// A dialog that holds its table two panels deep (as real definitions
// write a table beside its options), a table reached twice, an entry and
// a table panel that need a condition, a group entry and dialogs that
// hold each other.
const QByteArray kFixture = R"([MegaTune]
signature = "fixture"

[Constants]
page = 1
veMap    = array, U08,  0, [4x4], "%",   1, 0, 0, 255, 0
sparkMap = array, U08, 16, [4x4], "deg", 1, 0, 0, 255, 0
rpmBins  = array, U08, 32, [4],   "RPM", 100, 0, 0, 25500, 0
loadBins = array, U08, 36, [4],   "kPa", 1, 0, 0, 255, 0
afrMap   = array, U08, 40, [4x4], "AFR", 0.1, 0, 0, 25.5, 1
useAfr   = bits, U08, 56, [0:0], "Off", "On"

[Menu]
menuDialog = main
   menu = "&Fuel"
      subMenu = loopA,        "Loop"
      subMenu = afrDialog,    "AFR Dialog"
      subMenu = afrTbl,       "AFR Table", { useAfr }
      subMenu = std_realtime, "Realtime"
      subMenu = veOuter,      "&VE Table"
      subMenu = veTbl,        "VE Table again"
   menu = "&Spark"
      groupMenu = "Spark Tables"
         groupChildMenu = sparkTbl, "Spark Table"

[UserDefined]
   dialog = veInner, ""
      panel = veTbl, North
   dialog = veOuter, "VE Table"
      field = "Use AFR", useAfr
      panel = veInner, North
   dialog = afrDialog, "AFR Dialog"
      field = "Use AFR", useAfr
      panel = afrTbl, South, { useAfr }
   dialog = loopA, "Loop"
      panel = loopB
   dialog = loopB, ""
      panel = loopA

[TableEditor]
   table = veTbl, veMapMap, "VE", 1
      xBins = rpmBins, rpm
      yBins = loadBins, map
      zBins = veMap
   table = sparkTbl, sparkMapMap, "Spark", 1
      xBins = rpmBins, rpm
      yBins = loadBins, map
      zBins = sparkMap
   table = afrTbl, afrMapMap, "AFR", 1
      xBins = rpmBins, rpm
      yBins = loadBins, map
      zBins = afrMap
)";

} // namespace

class TestMenuTableEntries : public QObject
{
    Q_OBJECT

private slots:
    void entriesComeFromTheDefinitionsMenus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QStringList>("tables");
        QTest::newRow("nested panels, conditions, a group") << QString() << QStringList{"veOuter", "sparkTbl"}
                                                             << QStringList{"veTbl", "sparkTbl"};
        QTest::newRow("demonstration definition")
            << kDemo << QStringList{"veTableDialog", "IgnitionTableDialog"}
            << QStringList{"veTableTbl", "ignitionTableTbl"};
    }

    void entriesComeFromTheDefinitionsMenus()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, targets);
        QFETCH(QStringList, tables);
        IniParser parser;
        const IniFile definition = path.isEmpty() ? parser.parse(QStringLiteral("fixture.ini"), kFixture)
                                                  : parser.parse(path);
        const std::vector<MenuTableEntry> entries = menuTableEntries(definition, 2);
        QStringList gotTargets;
        QStringList gotTables;
        for (const MenuTableEntry &entry : entries) {
            gotTargets << entry.target;
            gotTables << entry.table;
        }
        QCOMPARE(gotTargets, targets);
        QCOMPARE(gotTables, tables);
    }

    // Its VE Table dialog holds the table in a nested panel and has no
    // dialog named for ignition: the names the demonstration uses are not
    // there. No other dialog of its menus holds a table that nothing can
    // grey out, so the second entry is a table the menus open bare.
    void aRealDefinitionGivesItsOwnEntries()
    {
        if (!QFile::exists(kReal))
            QSKIP("the real definition is not beside the sources");
        const IniFile definition = IniParser().parse(kReal);
        const std::vector<MenuTableEntry> entries = menuTableEntries(definition, 2);
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(entries[0].target, QStringLiteral("veTableDialog"));
        QCOMPARE(entries[0].table, QStringLiteral("veTable1Tbl"));
        QCOMPARE(entries[1].target, entries[1].table);
        QVERIFY(!definition.Dialogs.find(entries[1].target));
        QVERIFY(entries[1].table != entries[0].table);
    }

    void aDialogShowsTheFirstTableOfItsPanels()
    {
        const IniFile definition = IniParser().parse(QStringLiteral("fixture.ini"), kFixture);
        QCOMPARE(tableShownBy(definition, QStringLiteral("veOuter")), QStringLiteral("veTbl"));
        QCOMPARE(tableShownBy(definition, QStringLiteral("afrTbl")), QStringLiteral("afrTbl"));
        QCOMPARE(tableShownBy(definition, QStringLiteral("loopA")), QString());
        QCOMPARE(tableShownBy(definition, QStringLiteral("afrDialog")), QString());
        QCOMPARE(tableShownBy(definition, QStringLiteral("missing")), QString());
        QCOMPARE(menuTableEntries(definition, 1).size(), std::size_t(1));
        QCOMPARE(menuTableEntries(definition, 0).size(), std::size_t(0));
    }
};

QTEST_APPLESS_MAIN(TestMenuTableEntries)
#include "tst_menu_table_entries.moc"
