// The application's table display preferences: the orientation flags and
// where they are stored, which editors rebuild their grids, the colour map
// shared by every editor, and the live trail length.

#include "AppFixture.h"

#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"

#include <QSignalSpy>

namespace {

// Checks that display settings made through the application or an editor take effect at once, are
// announced the right number of times and end up on disk. Each test starts from a fresh
// AppFixture, attaches signal spies once its setup is done, makes a change, then compares signal
// counts, editor state and the JSON that was written. Settings are read back from the file itself,
// not from the application's memory. The section text below declares veTbl, the table that the
// grid tests load, with veLoadBins as its Y axis.
const QByteArray kVeTable = QByteArrayLiteral("\n[TableEditor]\n"
                                              "   table = veTbl, veMap, \"VE Table\", 2\n"
                                              "   xBins = veRpmBins, rpm\n"
                                              "   yBins = veLoadBins, map\n"
                                              "   zBins = veTable\n");

// Reads the file anew on each call, so a test sees what has been written up to that moment. A file
// that can't be opened gives an empty array, the same as an empty file.
QByteArray settingsFile(const AppFixture &fixture)
{
    QFile file(QDir(fixture.dataDir()).filePath(QStringLiteral("settings.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty or invalid JSON ends up as an empty object instead of an error. A missing key then reads
// as false, 0 or an empty string, so an expected true or non-zero value proves that the key was
// written.
QJsonObject storedSettings(const AppFixture &fixture)
{
    return QJsonDocument::fromJson(settingsFile(fixture)).object();
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, which Qt Test runs once per
// row. As each run builds its own fixture, no setting carries over from one row or test to the
// next.
class TableDisplayPreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void orientationIsStoredAndAlwaysAnnounced()
    {
        AppFixture fixture;
        // Pins the defaults that the other tests build on: all four flags off. Only three of them
        // go through setTableOrientation; xBinsBottom has a setter of its own.
        QCOMPARE(fixture.app->tableOrientation(),
                 (QVariantMap{{"flipXy", false}, {"invertX", false}, {"invertY", false}, {"xBinsBottom", false}}));
        QSignalSpy changes(fixture.app.get(), &AppController::settingsChanged);
        // The middle flag differs from its neighbours, so swapping invertX with either of the
        // others would show in the stored values. The settings file spells its keys with a
        // capital, FlipXy, where the map from tableOrientation has flipXy.
        fixture.app->setTableOrientation(true, false, true);
        QCOMPARE(changes.count(), 1);
        const QJsonObject stored = storedSettings(fixture);
        QCOMPARE(stored.value("FlipXy").toBool(), true);
        QCOMPARE(stored.value("InvertX").toBool(), false);
        QCOMPARE(stored.value("InvertY").toBool(), true);
        // Unchanged values still save and announce.
        fixture.app->setTableOrientation(true, false, true);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(fixture.app->tableOrientation().value("invertY").toBool(), true);
    }

    // Unlike setTableOrientation, this setter stays silent when nothing changes: false on the
    // default false gives 0 signals, true gives 1, and true again leaves the count at 1.
    void xBinsBottomOnlyOnChange()
    {
        AppFixture fixture;
        QSignalSpy changes(fixture.app.get(), &AppController::settingsChanged);
        fixture.app->setXBinsBottom(false);
        QCOMPARE(changes.count(), 0);
        fixture.app->setXBinsBottom(true);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(storedSettings(fixture).value("XBinsBottom").toBool(), true);
        fixture.app->setXBinsBottom(true);
        QCOMPARE(changes.count(), 1);
    }

    void onlyEditorsWithATableRebuildTheirGrid()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Grid"), kVeTable));
        auto *loaded = qobject_cast<TableEditorController *>(fixture.app->createTableEditor(QStringLiteral("veTbl")));
        // An empty id yields an editor without a table, which serves as the counterpart to the
        // loaded one. The hasTable checks make sure the pair really differs before any resets are
        // counted.
        auto *empty = qobject_cast<TableEditorController *>(fixture.app->createTableEditor(QString()));
        QVERIFY(loaded && empty);
        QVERIFY(loaded->hasTable());
        QVERIFY(!empty->hasTable());
        // A model reset is the visible sign of a rebuilt grid. The counts below add up over the
        // test: one reset from the orientation and a second from xBinsBottom, with the empty
        // editor staying at 0.
        QSignalSpy loadedResets(loaded->model(), &QAbstractItemModel::modelReset);
        QSignalSpy emptyResets(empty->model(), &QAbstractItemModel::modelReset);
        fixture.app->setTableOrientation(true, false, false);
        QCOMPARE(loadedResets.count(), 1);
        QCOMPARE(emptyResets.count(), 0);
        fixture.app->setXBinsBottom(true);
        QCOMPARE(loadedResets.count(), 2);
        QCOMPARE(emptyResets.count(), 0);

        // A colour map change repaints every editor, loaded or not.
        QSignalSpy loadedColours(loaded, &TableEditorController::colormapChanged);
        QSignalSpy emptyColours(empty, &TableEditorController::colormapChanged);
        const QStringList names = fixture.app->tableEditor()->colormapNames();
        // Set once on the application, not on either editor, so a signal from both shows that the
        // colour map is one shared setting.
        fixture.app->setTableTheme(names.last());
        QCOMPARE(loadedColours.count(), 1);
        QCOMPARE(emptyColours.count(), 1);
    }

    // Project Settings and Preferences set one table display: what either
    // saves, every editor follows at once and both show; the project file
    // keeps its flags as before.
    void projectSettingsAndPreferencesSetOneOrientation()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Shared"), kVeTable));
        vl::project::ProjectManager &project = app.projectManager();
        const int loadBins = int(project.arrayValues(QStringLiteral("veLoadBins")).size());
        // Gives the axis distinct rising values 20, 30, 40 and so on. With equal bins, the first
        // and last row would show the same text and a reversed axis couldn't be told from a normal
        // one.
        for (int i = 0; i < loadBins; ++i)
            project.setValue(QStringLiteral("veLoadBins"), i, 20.0 + 10 * i);
        auto *editor = qobject_cast<TableEditorController *>(app.createTableEditor(QStringLiteral("veTbl")));
        QVERIFY(editor && editor->hasTable());
        // Column 0 shows the load bins from row 1 down to the last row; row 0 isn't one of them.
        // At least two such rows are needed for a reversal to be seen.
        const int lastRow = editor->model()->rowCount() - 1;
        QVERIFY(lastRow > 1);
        const QString firstBin = editor->cellEditText(1, 0);
        const QString lastBin = editor->cellEditText(lastRow, 0);
        QVERIFY(firstBin != lastBin);

        QSignalSpy resets(editor->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(&app, &AppController::settingsChanged);
        // Only invertY is turned on, which reverses the rows. Although the call carries a
        // description and three flags, it must lead to exactly one grid reset and one
        // settingsChanged.
        app.applyProjectSettings({{"description", "Reversed"}, {"flipXy", false}, {"invertX", false}, {"invertY", true}});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(changes.count(), 1);
        // The two ends have traded places: with bins from 20 to 170, row 1 now shows 170 and the
        // last row 20.
        QCOMPARE(editor->cellEditText(1, 0), lastBin);
        QCOMPARE(editor->cellEditText(lastRow, 0), firstBin);
        QCOMPARE(app.tableOrientation().value("invertY").toBool(), true);
        QCOMPARE(storedSettings(fixture).value("InvertY").toBool(), true);
        // The project file keeps its own copy of the flags under tableDisplay, spelled as in the
        // call, next to the capitalised keys in the settings file.
        const QJsonObject display = fixture.projectDocument().value("tableDisplay").toObject();
        QCOMPARE(display.value("invertY").toBool(), true);
        QCOMPARE(display.value("flipXy").toBool(), false);

        // Preferences change it back; Project Settings shows what is in force.
        app.setTableOrientation(false, true, false);
        // invertY is off again, so the rows are back in their first order. invertX is on now, but
        // it turns the other axis and leaves column 0 as it was.
        QCOMPARE(editor->cellEditText(1, 0), firstBin);
        const QVariantMap shown = app.projectSettings();
        QCOMPARE(shown.value("flipXy").toBool(), false);
        QCOMPARE(shown.value("invertX").toBool(), true);
        QCOMPARE(shown.value("invertY").toBool(), false);

        // A project file read again keeps the orientation that is in force.
        const QString path = app.projectManager().projectPath;
        app.closeProject();
        QVERIFY(app.openProject(path));
        QCOMPARE(app.tableOrientation().value("invertX").toBool(), true);
        QCOMPARE(app.projectSettings().value("invertX").toBool(), true);
    }

    // A call keeps every flag it does not name: a description alone changes
    // no flag, one flag changes only that one.
    void projectSettingsKeepTheFlagsACallDoesNotName()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Kept"), kVeTable));
        // All flags start as true because false is the default: a flag that a later call wrongly
        // reset would show up as false.
        app.setTableOrientation(true, true, true);
        // Asks projectSettings again on each use, so every comparison sees the state after the
        // latest call.
        const auto flags = [&] {
            const QVariantMap shown = app.projectSettings();
            return QList<bool>{shown.value("flipXy").toBool(), shown.value("invertX").toBool(),
                               shown.value("invertY").toBool()};
        };
        app.applyProjectSettings({{"description", "Only the notes"}});
        QCOMPARE(app.projectSettings().value("description").toString(), QStringLiteral("Only the notes"));
        QCOMPARE(flags(), (QList<bool>{true, true, true}));
        const QJsonObject display = fixture.projectDocument().value("tableDisplay").toObject();
        QCOMPARE(display.value("invertX").toBool(), true);

        // A named false must be told apart from a flag left out: invertX turns off, while flipXy,
        // invertY and the description from the earlier call stay.
        app.applyProjectSettings({{"invertX", false}});
        QCOMPARE(flags(), (QList<bool>{true, false, true}));
        QCOMPARE(app.projectSettings().value("description").toString(), QStringLiteral("Only the notes"));
        // The limiting case, a map that names nothing, has to leave all three flags alone.
        app.applyProjectSettings({});
        QCOMPARE(flags(), (QList<bool>{true, false, true}));
    }

    void tableThemeTakesOnlyListedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        // LISTED and CASE are markers, not colour map names. The names are known only once an
        // editor exists, so the test body swaps in a real one; the other rows are passed on as
        // written.
        QTest::newRow("listed") << "LISTED" << true;
        QTest::newRow("other case") << "CASE" << false;
        QTest::newRow("unknown") << "No such map" << false;
        QTest::newRow("empty") << "" << false;
    }

    void tableThemeTakesOnlyListedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        AppFixture fixture;
        TableEditorController *editor = fixture.app->tableEditor();
        const QStringList names = editor->colormapNames();
        // Two names are needed so that one of them can differ from the map in force.
        QVERIFY(names.size() >= 2);
        // Picks a name other than the current one, as choosing the current map again would be no
        // change and the expected signal wouldn't come.
        const QString listed = names.last() == editor->colormapName() ? names.first() : names.last();
        // For CASE the spelling has to differ from the listed one: "heat" becomes "HEAT", and
        // "Heat" becomes "heat". The row then shows that names are matched with their case.
        if (name == QLatin1String("LISTED"))
            name = listed;
        else if (name == QLatin1String("CASE"))
            name = listed.toLower() == listed ? listed.toUpper() : listed.toLower();
        const QString before = editor->colormapName();
        QSignalSpy changes(fixture.app.get(), &AppController::settingsChanged);
        fixture.app->setTableTheme(name);
        // A refused name leaves the previous map in force; there is no fallback to a default. The
        // signal count below confirms that a refusal isn't announced either.
        QCOMPARE(editor->colormapName(), taken ? name : before);
        QCOMPARE(changes.count(), taken ? 1 : 0);
        if (taken)
            QCOMPARE(storedSettings(fixture).value("ColormapName").toString(), name);
    }

    void trailSecondsClampedAndStored_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("announced");
        // The rows fix the range at 0 to 10 seconds: 4.5 passes through, 15 is cut to 10 and -1 is
        // raised to 0. A clamped value is still announced, because it differs from the default 2.
        QTest::newRow("unchanged default") << 2.0 << 2.0 << false;
        QTest::newRow("inside") << 4.5 << 4.5 << true;
        QTest::newRow("above") << 15.0 << 10.0 << true;
        QTest::newRow("below") << -1.0 << 0.0 << true;
        // NaN compares false with every number, so plain range comparisons don't catch it. It must
        // leave the value at 2 and send no signal.
        QTest::newRow("not a number") << qQNaN() << 2.0 << false;
    }

    void trailSecondsClampedAndStored()
    {
        QFETCH(double, written);
        QFETCH(double, stored);
        QFETCH(bool, announced);
        AppFixture fixture;
        TableEditorController *editor = fixture.app->tableEditor();
        // The row for the unchanged default and the one for NaN both rely on this starting value.
        QCOMPARE(editor->trailSeconds(), 2.0);
        QSignalSpy changes(editor, &TableEditorController::trailSecondsChanged);
        // Set on the editor rather than the application, yet the result is looked up in the
        // application's settings file below.
        editor->setTrailSeconds(written);
        QCOMPARE(editor->trailSeconds(), stored);
        QCOMPARE(changes.count(), announced ? 1 : 0);
        // Checked for the silent rows too: a missing key would read as 0, so the file must hold 2
        // even when the call changed nothing.
        QCOMPARE(storedSettings(fixture).value("TraceTrailSeconds").toDouble(), stored);
    }
};

QTEST_MAIN(TableDisplayPreferencesTest)
#include "tst_tabledisplaypreferences.moc"
