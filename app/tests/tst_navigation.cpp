// Opening definition items by name, in the text view or in pop-outs, the
// quick search over tables, curves and dialogs, and the context help.

#include "AppFixture.h"

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "project/SettingsWriter.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Dialogs come first in the file and tables last: the search still lists
// tables, then curves, then dialogs. Titles carry markup characters that
// must reach the views as written.
const char kItems[] = R"(
[UserDefined]
   dialog = veDialog, "VE settings"
   dialog = unnamedDialog, ""
   dialog = helpDialog, "Help page"
      topicHelp = "Dialog topic"
   dialog = idleDialog, ""
      topicHelp = "idleHelp"
   dialog = untitledHelpDialog, ""
      topicHelp = "bareHelp"
   dialog = fuelDialog_north, ""
   dialog = fuelDialog_inner, ""
   dialog = fuelDialog_south, ""
      panel = fuelDialog_inner
   dialog = fuelDialog, "Fuel setup"
      panel = fuelDialog_north, North
      panel = fuelDialog_south, South

   help = idleHelp, "Idle Control"
      text = "Opens the <b>idle</b> valve"
      text = "when cold.<br>Closes it when warm."
   help = bareHelp, ""
      text = "Only text"

[Menu]
   menu = "&Settings"
      subMenu = idleDialog, "&Idle && Fan"

[CurveEditor]
   curve = veCurve, "VE correction"
   curve = wueCurve, "Warmup"

[TableEditor]
   table = veTable1Tbl, veTable1Map, "VE Table", 2
   table = ignTbl, ignMap, "Ignition Advance", 1
   table = mapTbl, mapMap, "", 1
   table = boostTbl, boostMap, "<b>Boost</b> & target", 1

[SettingContextHelp]
   rpmLimit = "Highest engine speed"
   veDialog = "Context help wins"
)";

// A result as "Type:key:prefix[match]suffix".
QStringList shapes(const QVariantList &results)
{
    // The result is a flat string list, so a failed comparison shows the first differing entry as
    // readable text. A key missing from a map gives an empty part here, not an error; search()
    // checks the number of keys for that reason. Empty brackets, as in "Curve:wueCurve:[]Warmup",
    // mean that the title holds no match.
    QStringList list;
    for (const QVariant &result : results) {
        const QVariantMap map = result.toMap();
        list << map.value("type").toString() + ':' + map.value("key").toString() + ':'
                    + map.value("prefix").toString() + '[' + map.value("match").toString() + ']'
                    + map.value("suffix").toString();
    }
    return list;
}

// The whole parameter map is compared with this one, so an extra key in what the application
// passes on fails a test just as a wrong title does.
QVariantMap textView(const QString &id, const QString &title)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function and every data row. Each row
// therefore starts with a new AppController and a project built from kItems, and rows do not
// depend on their order.
class NavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { fixture.reset(); }

    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then the test runs once for each row. Renaming one without the other breaks the pair.
    void opensInTheTextView_data();
    void opensInTheTextView();
    void popoutsOnlyLeaveTheMainViewAlone();
    void popoutsOpenNothingForANameTheDefinitionLacks_data();
    void popoutsOpenNothingForANameTheDefinitionLacks();
    void theLastTuningViewIsWrittenOnlyWhenItChanges();
    void nothingWithoutANameOrADefinition();
    void builtInNamesWithoutAScreen_data();
    void builtInNamesWithoutAScreen();
    void search_data();
    void search();
    void searchStopsAtFiftyResults();
    void searchAnnouncesOnlyChanges();
    void searchResultNavigatesAndClears();
    void contextHelp_data();
    void contextHelp();
    void contextHelpLeavesWithItsProject();

private:
    // Usable only between init() and cleanup(), since it dereferences the fixture without a check.
    AppController &app() { return *fixture->app; }
    // Empty when nothing was remembered. QString compares null and empty as equal, so the tests
    // can check against QString().
    QString lastTuningView() { return app().projectManager().setting(QStringLiteral("lastTuningView")); }

    std::unique_ptr<AppFixture> fixture;
};

// A QVERIFY that fails in here makes Qt Test skip the test function, so no test runs against a
// project that was not created.
void NavigationTest::init()
{
    fixture = std::make_unique<AppFixture>();
    QVERIFY(fixture->createProjectWithSections(QStringLiteral("Items"), kItems));
}

void NavigationTest::opensInTheTextView_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");

    QTest::newRow("table") << "veTable1Tbl" << "table" << "VE Table";
    QTest::newRow("curve") << "veCurve" << "curve" << "VE correction";
    QTest::newRow("dialog") << "veDialog" << "dialog" << "VE settings";
    // With neither a title nor a menu entry to take one from, the raw name serves as the title.
    QTest::newRow("dialog without a title or menu entry") << "unnamedDialog" << "dialog" << "unnamedDialog";
    // The menu label "&Idle && Fan" loses its shortcut mark and the doubled character becomes a
    // single one, which gives "Idle & Fan".
    QTest::newRow("dialog titled by its menu entry") << "idleDialog" << "dialog" << "Idle & Fan";
    // In another case the name no longer finds the table. It is then treated like an unknown name:
    // kind "dialog", with the name itself as title.
    QTest::newRow("names compare with case") << "VETABLE1TBL" << "dialog" << "VETABLE1TBL";
    QTest::newRow("unknown name") << "noSuchThing" << "dialog" << "noSuchThing";
}

void NavigationTest::opensInTheTextView()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    // Leaving the dashboard first gives the viewKind check below its meaning: only navigate() can
    // have brought the dashboard back. The spies come after this call, so they record nothing it
    // may emit.
    app().showView(QStringLiteral("notes"));
    QSignalSpy used(&app(), &AppController::featureUsed);
    QSignalSpy popouts(&app(), &AppController::popoutRequested);

    app().navigate(name);

    // Each entry of the spy is the argument list of one emission, so this looks for a featureUsed
    // signal whose single argument is the kind.
    QVERIFY(used.contains(QVariantList{kind}));
    QCOMPARE(popouts.size(), 0);
    QCOMPARE(app().textViewKind(), kind);
    QCOMPARE(app().textViewParam(), textView(name, title));
    QCOMPARE(app().viewKind(), QStringLiteral("dashboard"));
    // Only the editor that fits the kind may be loaded. A curve or dialog row also proves that the
    // table editor stays empty, and the next line does the same for curves.
    QCOMPARE(app().tableEditor()->tableId(), kind == QLatin1String("table") ? name : QString());
    QCOMPARE(app().curveEditor()->curveId(), kind == QLatin1String("curve") ? name : QString());
    if (kind != QLatin1String("dialog"))
        QCOMPARE(lastTuningView(), name);
    // Unknown names do open in the text view but must not be remembered as the last tuning view.
    if (name == QLatin1String("noSuchThing") || name == QLatin1String("VETABLE1TBL"))
        QCOMPARE(lastTuningView(), QString());
}

void NavigationTest::popoutsOnlyLeaveTheMainViewAlone()
{
    app().setUsePopoutsOnly(true);
    app().showView(QStringLiteral("notes"));
    QSignalSpy popouts(&app(), &AppController::popoutRequested);
    QSignalSpy textViews(&app(), &AppController::textViewChanged);

    app().navigate(QStringLiteral("veTable1Tbl"));

    // The count comes first because QCOMPARE leaves the function on failure; first() on an empty
    // list would be invalid.
    QCOMPARE(popouts.size(), 1);
    QCOMPARE(popouts.first().at(0).toString(), QStringLiteral("table"));
    QCOMPARE(popouts.first().at(1).toMap(), textView(QStringLiteral("veTable1Tbl"), QStringLiteral("VE Table")));
    // A pop-out is remembered just as a view opened in the main window is, although the main view
    // and its table editor stay untouched.
    QCOMPARE(lastTuningView(), QStringLiteral("veTable1Tbl"));
    QCOMPARE(textViews.size(), 0);
    QCOMPARE(app().textViewKind(), QString());
    QCOMPARE(app().viewKind(), QStringLiteral("notes"));
    QCOMPARE(app().tableEditor()->tableId(), QString());
}

void NavigationTest::popoutsOpenNothingForANameTheDefinitionLacks_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // empty: nothing opens

    // Three ways with six names each give 18 rows, such as "search result, curve". The expected
    // kind depends on the name alone, never on the way.
    for (const char *way : {"by name", "search result", "dashboard widget"}) {
        QTest::addRow("%s, unknown name", way) << way << "noSuchThing" << "";
        QTest::addRow("%s, names compare with case", way) << way << "VETABLE1TBL" << "";
        QTest::addRow("%s, table", way) << way << "veTable1Tbl" << "table";
        QTest::addRow("%s, curve", way) << way << "veCurve" << "curve";
        QTest::addRow("%s, dialog", way) << way << "veDialog" << "dialog";
        // This name stands nowhere in kItems, yet it opens: names of built-in screens do not need
        // an entry in the definition.
        QTest::addRow("%s, built-in screen", way) << way << "std_realtime" << "dialog";
    }
}

// Every way to a name meets navigate: with pop-outs only, a name the
// definition has nothing for opens no empty window titled with the raw
// name; it says so as the text view does, and remembers nothing.
void NavigationTest::popoutsOpenNothingForANameTheDefinitionLacks()
{
    QFETCH(QString, way);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    app().setUsePopoutsOnly(true);
    app().showView(QStringLiteral("notes"));
    QSignalSpy popouts(&app(), &AppController::popoutRequested);
    QSignalSpy textViews(&app(), &AppController::textViewChanged);
    QSignalSpy used(&app(), &AppController::featureUsed);

    // A search result needs only its key here. The dashboard action carries the name after
    // "showDialog?" and must return true in the rows with unknown names too, where nothing opens.
    if (way == u"by name")
        app().navigate(name);
    else if (way == u"search result")
        app().navigateToSearchResult({{QStringLiteral("key"), name}});
    else
        QVERIFY(app().runDashAction(QStringLiteral("showDialog?") + name));

    // These two checks hold for both outcomes: with pop-outs only, neither a success nor a refusal
    // may touch the main view.
    QCOMPARE(textViews.size(), 0);
    QCOMPARE(app().viewKind(), QStringLiteral("notes"));
    if (kind.isEmpty()) {
        QCOMPARE(popouts.size(), 0);
        QCOMPARE(used.size(), 0);
        QCOMPARE(app().statusMessage(),
                 QStringLiteral("The definition does not contain a dialog named '%1'.").arg(name));
        QCOMPARE(lastTuningView(), QString());
    } else {
        QCOMPARE(popouts.size(), 1);
        QCOMPARE(popouts.first().at(0).toString(), kind);
        QCOMPARE(popouts.first().at(1).toMap().value(QStringLiteral("id")).toString(), name);
        QVERIFY(!app().statusMessage().startsWith(QLatin1String("The definition does not contain")));
    }
}

void NavigationTest::theLastTuningViewIsWrittenOnlyWhenItChanges()
{
    const QFileInfo project(app().projectManager().projectPath);
    // completeBaseName() drops only the last suffix, so a project file "a.b.ext" would have its
    // settings in "a.b.vlsettings" in the same folder.
    const QString settingsFile = project.dir().filePath(project.completeBaseName() + QStringLiteral(".vlsettings"));
    app().navigate(QStringLiteral("veTable1Tbl"));
    // Flushing before each look at the disk matters: a write still pending from this step could
    // otherwise land after the file is removed and be taken for one made by the second navigate().
    vl::project::SettingsWriter::shared().flush();
    // QFile::remove() fails on a file that does not exist, so this also proves that the first
    // navigate() wrote the settings.
    QVERIFY(QFile::remove(settingsFile));

    app().navigate(QStringLiteral("veTable1Tbl"));
    vl::project::SettingsWriter::shared().flush();
    QVERIFY(!QFileInfo::exists(settingsFile));

    app().navigate(QStringLiteral("veCurve"));
    vl::project::SettingsWriter::shared().flush();
    QVERIFY(QFileInfo::exists(settingsFile));
    QCOMPARE(lastTuningView(), QStringLiteral("veCurve"));
}

void NavigationTest::nothingWithoutANameOrADefinition()
{
    QSignalSpy textViews(&app(), &AppController::textViewChanged);
    QSignalSpy used(&app(), &AppController::featureUsed);
    app().navigate(QString());
    QCOMPARE(textViews.size() + used.size(), 0);

    // Closing the project may emit signals of its own. The spies are cleared after it so that only
    // the following navigate() is counted.
    app().closeProject();
    used.clear();
    textViews.clear();
    app().navigate(QStringLiteral("veTable1Tbl"));
    QCOMPARE(textViews.size() + used.size(), 0);
}

void NavigationTest::builtInNamesWithoutAScreen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title"); // empty: nothing opens
    QTest::addColumn<QString>("status");

    // The status column is compared only in rows with an empty title; rows that open a screen
    // leave it empty. The calibration wording belongs to the names the test project declares under
    // [ReferenceTables], the general wording to the other refused names.
    QTest::newRow("reference-table calibration with its page")
        << "std_ms2gentherm#0" << "" << "This calibration screen is not part of this version.";
    QTest::newRow("reference-table calibration") << "std_ms2geno2" << ""
                                                 << "This calibration screen is not part of this version.";
    QTest::newRow("SD card browser") << "std_ms3SdConsole" << "" << "This screen is not part of this version.";
    QTest::newRow("unknown std_ name") << "std_noSuch" << "" << "This screen is not part of this version.";
    QTest::newRow("real-time display") << "std_realtime" << "Real-time display" << "";
    // The part after '#' reaches the title as the page number, while the id keeps the full name
    // "std_constants#2".
    QTest::newRow("engine constants of a page") << "std_constants#2" << "Engine constants, page 2" << "";
    QTest::newRow("real-time clock") << "std_ms3Rtc" << "Real-Time Clock" << "";
    // The std_ prefix alone is no ground for refusal: a dialog that the definition declares itself
    // opens under its own title.
    QTest::newRow("the definition's own std_ dialog") << "std_ownScreen" << "Own screen" << "";
}

// Every way to a name meets navigate: a built-in name this program has no
// screen for opens no panel, remembers nothing and says so in words.
void NavigationTest::builtInNamesWithoutAScreen()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, status);
    // This project needs sections that kItems lacks, so it gets its own fixture beside the one
    // from init(). The local reference named app hides the member function app() from here on.
    AppFixture own;
    QVERIFY(own.createProjectWithSections(QStringLiteral("BuiltIn"), R"(
[ReferenceTables]
   referenceTable = std_ms2gentherm, "Calibrate Thermistor Tables."
   referenceTable = std_ms2geno2, "Calibrate AFR Table..."
[UserDefined]
   dialog = std_ownScreen, "Own screen"
)"));
    AppController &app = *own.app;
    app.showView(QStringLiteral("notes"));
    QSignalSpy textViews(&app, &AppController::textViewChanged);
    QSignalSpy popouts(&app, &AppController::popoutRequested);

    app.navigate(name);
    if (title.isEmpty()) {
        QCOMPARE(textViews.size(), 0);
        QCOMPARE(app.viewKind(), QStringLiteral("notes"));
        QCOMPARE(app.statusMessage(), status);
    } else {
        QCOMPARE(app.textViewKind(), QStringLiteral("dialog"));
        QCOMPARE(app.textViewParam(), textView(name, title));
        QVERIFY(!app.statusMessage().endsWith(QLatin1String("is not part of this version.")));
    }
    // The same name goes through navigate() a second time, now with pop-outs only. The spy covers
    // both calls, so a total of one also shows that the text view run asked for no pop-out.
    app.setUsePopoutsOnly(true);
    app.navigate(name);
    QCOMPARE(popouts.size(), title.isEmpty() ? 0 : 1);
    if (title.isEmpty())
        QCOMPARE(app.projectManager().setting(QStringLiteral("lastTuningView")), QString());
}

void NavigationTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("one character") << "v" << QStringList();
    // Length counts after trimming: "  v  " is one character and finds nothing, while " ve " below
    // is two and does.
    QTest::newRow("one character padded") << "  v  " << QStringList();
    // "Warmup" does not contain "ve", but its name wueCurve does. Such a hit through the name is
    // listed with an empty match and the whole title as suffix.
    QTest::newRow("tables, then curves, then dialogs")
        << " ve " << QStringList{"Table:veTable1Tbl:[VE] Table", "Curve:veCurve:[VE] correction",
                                 "Curve:wueCurve:[]Warmup", "Dialog:veDialog:[VE] settings"};
    QTest::newRow("match as spelled in the title") << "ADV" << QStringList{"Table:ignTbl:Ignition [Adv]ance"};
    // mapTbl has an empty title and is shown by its name, so the match can be marked inside it:
    // "map[Tbl]". The others have titles without "tbl", so nothing is marked.
    QTest::newRow("found through the name only")
        << "tbl" << QStringList{"Table:veTable1Tbl:[]VE Table", "Table:ignTbl:[]Ignition Advance",
                                "Table:mapTbl:map[Tbl]", "Table:boostTbl:[]<b>Boost</b> & target"};
    QTest::newRow("markup stays text") << "<b>" << QStringList{"Table:boostTbl:[<b>]Boost</b> & target"};
    QTest::newRow("dialog by its menu entry") << "fan" << QStringList{"Dialog:idleDialog:Idle & [Fan]"};
    QTest::newRow("no match") << "zz" << QStringList();
    // Untitled parts of a dialog, nested too, are found as the dialog they
    // are part of, listed once.
    QTest::newRow("untitled parts as their dialog")
        << "dialog_" << QStringList{"Dialog:fuelDialog:[]Fuel setup"};
    QTest::newRow("a part and its dialog listed once") << "fuel" << QStringList{"Dialog:fuelDialog:[Fuel] setup"};
    QTest::newRow("an untitled dialog that is no part") << "unnamed" << QStringList{"Dialog:unnamedDialog:[unnamed]Dialog"};
}

void NavigationTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, results);
    app().setSearchText(text);
    // The text is kept as typed, spaces included; trimming affects only the search.
    QCOMPARE(app().searchText(), text);
    QCOMPARE(shapes(app().searchResults()), results);
    for (const QVariant &result : app().searchResults()) {
        const QVariantMap map = result.toMap();
        // The six keys are the five that shapes() reads plus name. Joining prefix, match and
        // suffix must give back the name exactly, so a view can highlight the match without losing
        // or changing characters.
        QCOMPARE(map.size(), 6);
        QCOMPARE(map.value("name").toString(),
                 map.value("prefix").toString() + map.value("match").toString() + map.value("suffix").toString());
    }
}

void NavigationTest::searchStopsAtFiftyResults()
{
    // 30 tables and 30 curves all match "item", 60 in all. With the limit at 50, the tables fill
    // positions 0 to 29 and the curves c0 to c19 positions 30 to 49; c20 and later are cut off.
    QByteArray sections = "\n[TableEditor]\n";
    for (int i = 0; i < 30; ++i)
        sections += QByteArray("   table = t") + QByteArray::number(i) + "Tbl, t" + QByteArray::number(i)
                    + "Map, \"Item table\", 1\n";
    sections += "\n[CurveEditor]\n";
    for (int i = 0; i < 30; ++i)
        sections += QByteArray("   curve = c") + QByteArray::number(i) + ", \"Item curve\"\n";
    AppFixture many;
    QVERIFY(many.createProjectWithSections(QStringLiteral("Many"), sections));

    many.app->setSearchText(QStringLiteral("item"));

    const QVariantList results = many.app->searchResults();
    QCOMPARE(results.size(), 50);
    QCOMPARE(results.at(29).toMap().value("key").toString(), QStringLiteral("t29Tbl"));
    QCOMPARE(results.at(30).toMap().value("key").toString(), QStringLiteral("c0"));
    QCOMPARE(results.last().toMap().value("key").toString(), QStringLiteral("c19"));
}

void NavigationTest::searchAnnouncesOnlyChanges()
{
    QSignalSpy changed(&app(), &AppController::searchResultsChanged);
    app().setSearchText(QStringLiteral("ve"));
    // Setting the same text again must not signal, hence one signal for two calls.
    app().setSearchText(QStringLiteral("ve"));
    QCOMPARE(changed.size(), 1);

    app().closeProject();
    QCOMPARE(app().searchResults().size(), 4); // kept until the text changes
    // The added space makes this a different text, although it trims to the same "ve". The search
    // therefore runs again, now without a project, and comes back empty. The count of two also
    // shows that closing the project sent no signal for the results.
    app().setSearchText(QStringLiteral("ve "));
    QCOMPARE(changed.size(), 2);
    QVERIFY(app().searchResults().isEmpty());
}

void NavigationTest::searchResultNavigatesAndClears()
{
    app().setSearchText(QStringLiteral("warm"));
    QSignalSpy changed(&app(), &AppController::searchResultsChanged);

    // toMap() returns a copy, so the argument stays valid while the call clears the result list it
    // was taken from.
    app().navigateToSearchResult(app().searchResults().first().toMap());

    // Clearing the text and the results together sends one signal, not two.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(app().searchText(), QString());
    QVERIFY(app().searchResults().isEmpty());
    QCOMPARE(app().textViewParam(), textView(QStringLiteral("wueCurve"), QStringLiteral("Warmup")));

    QSignalSpy textViews(&app(), &AppController::textViewChanged);
    // A result without a key does nothing. The name is only for display and is not used as a
    // substitute.
    app().navigateToSearchResult({{QStringLiteral("name"), QStringLiteral("Warmup")}});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(textViews.size(), 0);
}

void NavigationTest::contextHelp_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("help");

    QTest::newRow("setting help") << "rpmLimit" << "Highest engine speed";
    QTest::newRow("setting help before dialog help") << "veDialog" << "Context help wins";
    // "Dialog topic" names no help entry, so the topicHelp value is itself the text shown. In the
    // next row "idleHelp" does name one, and that entry is shown instead.
    QTest::newRow("dialog help") << "helpDialog" << "Dialog topic";
    // The title is followed by a blank line. The two text entries are joined with a space, the
    // bold tags are dropped and <br> becomes a line break.
    QTest::newRow("help topic by its title and text")
        << "idleDialog" << "Idle Control\n\nOpens the idle valve when cold.\nCloses it when warm.";
    // Without a title the blank line goes too, so the text does not start with empty lines.
    QTest::newRow("help topic without a title") << "untitledHelpDialog" << "Only text";
    QTest::newRow("no help") << "veTable1Tbl" << "";
    QTest::newRow("no action") << "" << "";
}

void NavigationTest::contextHelp()
{
    QFETCH(QString, action);
    QFETCH(QString, help);
    app().showHelpForAction(QStringLiteral("ignTbl")); // a known start: no help
    QSignalSpy changed(&app(), &AppController::contextHelpChanged);

    app().showHelpForAction(action);
    // The repeated call must not signal again. Rows without help expect no signal at all, because
    // the help was already empty before them.
    app().showHelpForAction(action);

    QCOMPARE(app().contextHelp(), help);
    QCOMPARE(changed.size(), help.isEmpty() ? 0 : 1);
}

// The help shown belongs to the project it came from: closing the project,
// or opening another, clears it.
void NavigationTest::contextHelpLeavesWithItsProject()
{
    app().showHelpForAction(QStringLiteral("rpmLimit"));
    QCOMPARE(app().contextHelp(), QStringLiteral("Highest engine speed"));
    // The spy starts after the help is shown, so the one signal expected below comes from closing
    // the project.
    QSignalSpy changed(&app(), &AppController::contextHelpChanged);
    app().closeProject();
    QCOMPARE(app().contextHelp(), QString());
    QCOMPARE(changed.size(), 1);
}

// The macro supplies main(). As the Q_OBJECT class is declared in a .cpp file, its moc output has
// to be included here, after the class, or its meta-object code would be missing at link time.
QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
