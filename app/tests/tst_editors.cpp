// The table and curve editors on a project online with the simulated ECU:
// typed cells, drags, undo and redo travel as field writes and chunk writes
// until the ECU's page equals the tune's; refused texts and failed writes
// change nothing.

#include "AppFixture.h"
#include "EditorTestSupport.h"

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <stdexcept>


namespace {

// Added to the fixture's definition. Table and curve share their bins: veLoadBins is the table's
// vertical axis and also the curve's Y values, so an edit in one editor can change what the other
// shows.
const QByteArray kTableSection = QByteArrayLiteral("\n[TableEditor]\n"
                                                   "   table = veTbl, veMap, \"VE Table\", 2\n"
                                                   "   xBins = veRpmBins, rpm\n"
                                                   "   yBins = veLoadBins, map\n"
                                                   "   xyLabels = \"RPM\", \"Load\"\n"
                                                   "   zBins = veTable\n"
                                                   "\n[CurveEditor]\n"
                                                   "   curve = loadCurve, \"Load by RPM\"\n"
                                                   "   columnLabel = \"RPM\", \"Load\"\n"
                                                   "   xBins = veRpmBins, rpm\n"
                                                   "   yBins = veLoadBins\n");
// The page the mirror follows. The table and both of its axes lie on it, so comparing this one
// page covers the edits of either editor.
constexpr int kTablePage = 2;

} // namespace

// Each test that goes online builds its own Online, so histories and recorded writes start empty.
// An edit is checked in the tune at once, but in the ECU's page only by waiting, since the comms
// thread sends the writes later.
class EditorsTest : public QObject
{
    Q_OBJECT

private:
    // The mirror and the recorder are handed to the session and the project
    // as callbacks on themselves, so they are declared before the fixture:
    // they must outlive the application controller, whose comms thread keeps
    // sending the writes still queued until the controller shuts it down.
    struct Online {
        EcuPageMirror ecu;
        FieldWriteRecorder recorder;
        AppFixture fixture;
        // Borrowed from the application controller; null until goOnline has connected.
        TableEditorController *editor = nullptr;
    };

    // Keeps a fixed order: project, connection, then mirror and recorder, then the editors. The
    // mirror gets the tune's page as it stands once connected, and the recorder starts last, so
    // the tests can count writes from their own first edit. False means the test cannot go on.
    static bool goOnline(Online &online)
    {
        AppController &app = *online.fixture.app;
        if (!online.fixture.createProjectWithSections(QStringLiteral("Tables"), kTableSection))
            return false;
        if (!online.fixture.waitForStatus(QStringLiteral("Connected")))
            return false;
        online.ecu.install(app.commsController(), kTablePage, app.projectManager().pageImages().value(kTablePage));
        online.recorder.install(app.projectManager());
        online.editor = app.tableEditor();
        return online.editor->load(QStringLiteral("veTbl")) && app.curveEditor()->load(QStringLiteral("loadCurve"));
    }

    // Gives the page by value, so a test can keep one from before an edit and compare it with the
    // page afterwards.
    static QByteArray tunePage(Online &online)
    {
        return online.fixture.app->projectManager().pageImages().value(kTablePage);
    }

    // The index counts from 0 without the header row and column: the editor's cell (1, 1) is
    // element 0 of veTable and (1, 6) is element 5.
    static double tuneValue(Online &online, const char *field, int index)
    {
        return online.fixture.app->projectManager().value(QString::fromLatin1(field), index);
    }

private slots:
    void typedCellUndoAndRedoReachTheEcu()
    {
        Online online;
        QVERIFY(goOnline(online));
        TableEditorController &editor = *online.editor;
        // Stays attached for the whole test and reports a failure whenever the model's signals and
        // contents contradict each other during the edits below.
        QAbstractItemModelTester tester(editor.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // 16 rows and 16 columns of values, plus one header row and one header column.
        QCOMPARE(editor.model()->rowCount(), 17);
        QCOMPARE(editor.model()->columnCount(), 17);
        const double before = tuneValue(online, "veTable", 0);

        // Blanks around the number are allowed; the cell then shows the plain 42.
        QVERIFY(editor.commitCellText(1, 1, QStringLiteral(" 42 ")));
        QCOMPARE(tuneValue(online, "veTable", 0), 42.0);
        QCOMPARE(online.recorder.writes.size(), 1);
        QCOMPARE(editor.displayText(1, 1), QStringLiteral("42"));
        // 1 marks a cell raised by its edit and -1 one that was lowered.
        QCOMPARE(editor.editDirection(1, 1), before < 42 ? 1 : -1);
        QVERIFY(editor.canUndo());
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);

        editor.undo();
        QCOMPARE(tuneValue(online, "veTable", 0), before);
        // An undo is a write like any other: it takes the same way to the ECU, so the recorder now
        // holds two.
        QCOMPARE(online.recorder.writes.size(), 2);
        QVERIFY(!editor.canUndo());
        QVERIFY(editor.canRedo());
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);

        editor.redo();
        QCOMPARE(tuneValue(online, "veTable", 0), 42.0);
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);
    }

    // Edits on the GUI thread while the comms thread polls, evaluates the
    // computed channel and sends the chunk writes; the GUI reads the live
    // table all along. Each table it gets is whole, and the last edits are
    // still on their way when the session ends.
    void editsWhileTheSessionPollsReachTheEcu()
    {
        Online online;
        QVERIFY(goOnline(online));
        AppController &app = *online.fixture.app;
        vl::comms::LiveDataService &live = app.commsController()->liveData();
        // Asks for the computed channel first; the wait below lasts until the polling has put it
        // into the live table.
        app.liveValue(QStringLiteral("doubleRpm"));
        QTRY_VERIFY_WITH_TIMEOUT(live.snapshot().contains(QStringLiteral("doubleRpm")), kSessionTimeoutMs);

        TableEditorController &editor = *online.editor;
        for (int step = 0; step < 48; ++step) {
            // Steps 16 apart hit the same cell, so 48 steps write 16 cells, one in each row, three
            // times over. Cell (1, 1) gets 1, then 81, then 161. The ECU must end with the last of
            // them, although writes may still be queued when the next comes.
            const int row = 1 + step % 16;
            const int column = 1 + (step * 7) % 16;
            QVERIFY(editor.commitCellText(row, column, QString::number(1 + step * 5 % 255)));
            const vl::comms::LiveDataService::ValueTable values = live.snapshot();
            // Both values come from one snapshot, so the doubled one must match exactly. A table
            // caught halfway through an update could pair a new rpm with an old doubleRpm.
            QCOMPARE(values.value(QStringLiteral("doubleRpm")), 2 * values.value(QStringLiteral("rpm")));
            app.liveValue(QStringLiteral("doubleRpm"));
            // Lets events queued for the GUI thread be handled between the edits; the loop would
            // otherwise hold them back until its end.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);
        QVERIFY(online.ecu.chunkCount() > 0);

        for (int column = 1; column <= 16; ++column)
            QVERIFY(editor.commitCellText(16, column, QString::number(column)));
    }

    void headerCellsWriteTheirAxis()
    {
        Online online;
        QVERIFY(goOnline(online));
        TableEditorController &editor = *online.editor;
        // Row 0 holds the X axis and column 0 the Y axis, each shifted by the header: column 3 is
        // bin 2, and row 2 is bin 1.
        QVERIFY(editor.commitCellText(0, 3, QStringLiteral("77")));
        QCOMPARE(tuneValue(online, "veRpmBins", 2), 77.0);
        QVERIFY(editor.commitCellText(2, 0, QStringLiteral("66")));
        QCOMPARE(tuneValue(online, "veLoadBins", 1), 66.0);
        // The corner belongs to neither axis. It takes no number and shows the Y label.
        QVERIFY(!editor.commitCellText(0, 0, QStringLiteral("1")));
        QCOMPARE(editor.displayText(0, 0), QStringLiteral("Load"));
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);
    }

    void refusedTextsChangeNothing_data()
    {
        QTest::addColumn<QString>("text");
        // QString's number parsing accepts "nan" and "inf" as valid, so these rows need a check of
        // their own beyond "is it a number".
        QTest::newRow("nan") << QStringLiteral("nan");
        QTest::newRow("inf") << QStringLiteral("inf");
        QTest::newRow("negative inf") << QStringLiteral("-inf");
        QTest::newRow("words") << QStringLiteral("abc");
        QTest::newRow("empty") << QString();
    }

    void refusedTextsChangeNothing()
    {
        QFETCH(QString, text);
        Online online;
        QVERIFY(goOnline(online));
        const double before = tuneValue(online, "veTable", 0);
        QVERIFY(!online.editor->commitCellText(1, 1, text));
        QCOMPARE(tuneValue(online, "veTable", 0), before);
        // Checking the tune's value alone would miss a write that put the old number back, so the
        // recorder must be empty too.
        QVERIFY(online.recorder.writes.isEmpty());
        QVERIFY(!online.editor->canUndo());
    }

    void failedCommitDropsItsStep()
    {
        Online online;
        QVERIFY(goOnline(online));
        TableEditorController &editor = *online.editor;
        const double before = tuneValue(online, "veTable", 0);
        // `writeValue` replaces the editor's way of writing to the project. A step whose write
        // failed must not stay in the history, or an undo would take back an edit that never
        // happened.
        editor.writeValue = failingWrite(online.fixture.app->projectManager(), 1);
        QVERIFY(!editor.commitCellText(1, 1, QStringLiteral("9")));
        QCOMPARE(tuneValue(online, "veTable", 0), before);
        QVERIFY(!editor.canUndo());
        QVERIFY(online.fixture.app->statusMessage().startsWith(QStringLiteral("Failed to set veTable")));
    }

    void refusedRedoKeepsTheHistoryAndTheTune()
    {
        Online online;
        QVERIFY(goOnline(online));
        TableEditorController &editor = *online.editor;
        QVERIFY(editor.commitCellText(1, 1, QStringLiteral("11")));
        QVERIFY(editor.commitCellText(1, 2, QStringLiteral("12")));
        // Two undos leave two steps to redo, with 11 in the first cell due before 12 in the
        // second.
        editor.undo();
        editor.undo();
        const QByteArray page = tunePage(online);
        editor.writeValue = failingWrite(online.fixture.app->projectManager(), 1);
        editor.redo();
        QCOMPARE(tunePage(online), page);
        QVERIFY(editor.canRedo());
        // An empty function brings back the normal write. The next redo must give 11: had the
        // refused one used up its step, 12 would come next and the first cell would keep its old
        // value.
        editor.writeValue = {};
        editor.redo();
        QCOMPARE(tuneValue(online, "veTable", 0), 11.0);
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);
    }

    void anotherWritersEditEmptiesTheHistory()
    {
        Online online;
        QVERIFY(goOnline(online));
        TableEditorController &editor = *online.editor;
        QVERIFY(editor.commitCellText(1, 1, QStringLiteral("21")));
        QVERIFY(editor.canUndo());
        QSignalSpy undoChanged(&editor, &TableEditorController::undoChanged);
        // Written past the editor, straight to the project. The editor's steps no longer fit the
        // tune after that, so the history is emptied, with a single signal, and the grid shows the
        // new number in column 6 for element 5.
        online.fixture.app->projectManager().setValue(QStringLiteral("veTable"), 5, 3);
        QVERIFY(!editor.canUndo());
        QCOMPARE(undoChanged.count(), 1);
        QCOMPARE(editor.displayText(1, 6), QStringLiteral("3"));
    }

    void selectionCoversTheDraggedRectangle()
    {
        Online online;
        QVERIFY(goOnline(online));
        TableEditorController &editor = *online.editor;
        // Loading a table selects its first value cell, so there is a selection before any click.
        QVERIFY(editor.isSelected(1, 1));
        editor.selectCell(2, 2, false);
        // `true` extends the selection from the cell chosen before. The rectangle runs from (2, 2)
        // to (3, 4), takes in cells never clicked, such as (2, 4), and drops the earlier (1, 1).
        editor.selectCell(3, 4, true);
        QVERIFY(editor.isSelected(2, 2) && editor.isSelected(3, 4) && editor.isSelected(2, 4));
        QVERIFY(!editor.isSelected(1, 1) && !editor.isSelected(4, 4));
        QCOMPARE(editor.model()->data(editor.model()->index(3, 3), TableGridModel::SelectedRole).toBool(), true);
        editor.selectAll();
        QVERIFY(editor.isSelected(16, 16) && editor.isSelected(1, 1));
        // Selecting all means the values; the axis headers stay out.
        QVERIFY(!editor.isSelected(0, 1));
    }

    void unloadLeavesAnEmptyGrid()
    {
        Online online;
        QVERIFY(goOnline(online));
        online.editor->unload();
        QVERIFY(!online.editor->hasTable());
        QCOMPARE(online.editor->model()->rowCount(), 0);
        // An unknown name is refused, and the editor can be asked again after an unload.
        QVERIFY(!online.editor->load(QStringLiteral("noSuchTable")));
    }

    void tooLargeTableIsRefused()
    {
        // Needs no mirror or recorder, as nothing is written here.
        AppFixture fixture;
        const QByteArray sections = kTableSection
            + QByteArrayLiteral("\n[Constants]\npage = 2\n"
                                "   wideTable = array, U08, 0, [4096x1], \"%\", 1, 0, 0, 255, 0\n"
                                "\n[TableEditor]\n"
                                "   table = wideTbl, wideMap, \"Wide\", 2\n"
                                "   xBins = veRpmBins, rpm\n"
                                "   yBins = veLoadBins, map\n"
                                "   zBins = wideTable\n");
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Wide"), sections));
        TableEditorController &editor = *fixture.app->tableEditor();
        // A good table is loaded first, so the checks below show that the refusal also clears the
        // grid instead of leaving the earlier table on show.
        QVERIFY(editor.load(QStringLiteral("veTbl")));
        QVERIFY(!editor.load(QStringLiteral("wideTbl")));
        QVERIFY(!editor.hasTable());
        QCOMPARE(editor.model()->rowCount(), 0);
        // The message gives rows before columns: the definition's [4096x1] is one row of 4096
        // cells.
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Table too large: 1 × 4096"));
    }

    // ---- curve ------------------------------------------------------------------

    void curveDragIsOneGroupWrittenAtItsEnd()
    {
        Online online;
        QVERIFY(goOnline(online));
        CurveEditorController &curve = *online.fixture.app->curveEditor();
        vl::project::ProjectManager &project = online.fixture.app->projectManager();
        QCOMPARE(curve.pointCount(), 16);
        const double before = tuneValue(online, "veLoadBins", 3);

        curve.beginDrag();
        curve.dragY(3, 40);
        // Dragged values live in the curve editor alone until the drag ends. Two points are moved,
        // one of them twice, and the last position of each counts.
        curve.dragY(4, 50);
        curve.dragY(3, 300); // clamped to the field's high limit
        // No edit group is open in the project during the drag, and neither the recorder nor the
        // tune sees a change. Only the curve shows the new values, with 300 held at 255.
        QVERIFY(!project.isEditGroupOpen());
        QVERIFY(online.recorder.writes.isEmpty());
        QCOMPARE(tuneValue(online, "veLoadBins", 3), before);
        QCOMPARE(curve.yValues().at(3).toDouble(), 255.0);

        curve.endDrag();
        QCOMPARE(online.recorder.writes.size(), 1); // the group's writes merged
        QCOMPARE(tuneValue(online, "veLoadBins", 3), 255.0);
        QCOMPARE(tuneValue(online, "veLoadBins", 4), 50.0);
        QVERIFY(curve.canUndo());
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);

        // One undo takes back the whole drag, since its end made it one step.
        curve.undo();
        QCOMPARE(tuneValue(online, "veLoadBins", 3), before);
        QVERIFY(curve.canRedo());
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);
    }

    void unloadCutsADragAndKeepsItsValues()
    {
        Online online;
        QVERIFY(goOnline(online));
        CurveEditorController &curve = *online.fixture.app->curveEditor();
        curve.beginDrag();
        curve.dragY(0, 17);
        // Unloading in the middle of a drag ends it as a release would: the value is written
        // before the curve goes.
        curve.unload();
        QCOMPARE(tuneValue(online, "veLoadBins", 0), 17.0);
        QVERIFY(!curve.hasCurve());
    }

    void failedCurveWriteLeavesTheTune()
    {
        Online online;
        QVERIFY(goOnline(online));
        CurveEditorController &curve = *online.fixture.app->curveEditor();
        const QByteArray page = tunePage(online);
        // Three points are set in one call and a write among them fails. The page must equal the
        // one from before, so points already written have to be put back as well.
        curve.writeValue = failingWrite(online.fixture.app->projectManager(), 2);
        QVERIFY(!curve.setValues(1, 0, {31, 32, 33}));
        QCOMPARE(tunePage(online), page);
        QVERIFY(!curve.canUndo());
        QVERIFY(!curve.setYValue(0, qQNaN()));
    }

    // The guard may allow a drag's start and refuse by its end (the plug-in
    // session behind it failed meanwhile): nothing is written.
    void curveDragEndAsksTheGuardAgain()
    {
        Online online;
        QVERIFY(goOnline(online));
        CurveEditorController &curve = *online.fixture.app->curveEditor();
        const QByteArray page = tunePage(online);
        const double before = tuneValue(online, "veLoadBins", 0);
        bool allowed = true;
        int asked = 0;
        // The guard is asked when the drag begins and again when it ends, but not for the moves
        // between, hence the counts of 1 and 2.
        curve.editGuard = [&](bool) {
            ++asked;
            return allowed;
        };
        curve.beginDrag();
        QCOMPARE(asked, 1);
        // Picks a number that differs from the current one. Otherwise an unchanged page would
        // prove nothing about the refusal.
        curve.dragY(0, before == 17 ? 18 : 17);
        allowed = false;
        curve.endDrag();
        QCOMPARE(asked, 2);
        QCOMPARE(tunePage(online), page);
        QCOMPARE(tuneValue(online, "veLoadBins", 0), before);
        QVERIFY(!curve.canUndo());
        // The guard refers to `allowed` and `asked`, which are destroyed before `online` is. It is
        // taken off so that nothing can call it while the controller shuts down.
        curve.editGuard = {};
    }

    void refusedCurveWritesKeepTheRedoHistory_data()
    {
        QTest::addColumn<bool>("guardRefuses");
        QTest::newRow("edit guard refuses") << true;
        QTest::newRow("write fails") << false;
    }

    // A new edit normally ends what can be redone. One that was refused changed nothing, so it
    // must leave the redo step in place and add no undo step.
    void refusedCurveWritesKeepTheRedoHistory()
    {
        QFETCH(bool, guardRefuses);
        Online online;
        QVERIFY(goOnline(online));
        CurveEditorController &curve = *online.fixture.app->curveEditor();
        QVERIFY(curve.setYValue(2, 60));
        curve.undo();
        QVERIFY(curve.canRedo());
        const QByteArray page = tunePage(online);
        // Two ways to be refused: the guard says no before anything is written, or the write
        // itself throws.
        if (guardRefuses)
            curve.editGuard = [](bool) { return false; };
        else
            curve.writeValue = [](const QString &, int, double) { throw std::runtime_error("write refused"); };
        // A single point, several points and a drag are tried in turn, as each could clear the
        // history on its own.
        QVERIFY(!curve.setYValue(2, 70));
        QVERIFY(!curve.setValues(1, 0, {1, 2}));
        curve.beginDrag();
        curve.dragY(0, 9);
        curve.endDrag();
        QCOMPARE(tunePage(online), page);
        QVERIFY(curve.canRedo());
        QVERIFY(!curve.canUndo());
        // Both hooks are cleared, whichever was set. The redo then has to go through and bring
        // back the 60 that was undone at the start.
        curve.editGuard = {};
        curve.writeValue = {};
        curve.redo();
        QCOMPARE(tuneValue(online, "veLoadBins", 2), 60.0);
        QTRY_COMPARE_WITH_TIMEOUT(online.ecu.current(), tunePage(online), kSessionTimeoutMs);
    }
};

QTEST_MAIN(EditorsTest)
#include "tst_editors.moc"
