// The table editor on a small table of two load rows and three speed
// columns, online with the simulated ECU: every entry point agrees on where
// a value lies in all eight grid orientations, each operation is one undo
// step written as one edit group of only the cells that change, a failed
// write leaves the tune and the ECU as they were, and the selection, live
// point, rebin, generators, table files and colours behave at their edges.

#include "AppFixture.h"
#include "EditorTestSupport.h"

#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"
#include "project/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <cmath>

#include <sys/xattr.h>

namespace {

// The number has to match the "page = 2" entry in the definition text below, because tunePage()
// looks up the page image by it and the mirror of the ECU is installed for it.
constexpr int kPage = 2;

// smallTable holds values in halves; smallY refuses loads below 10.
const QByteArray kSmallTables = QByteArrayLiteral("\n[Constants]\npage = 2\n"
                                                  "   smallTable = array, U08, 288, [3x2], \"%\", 0.5, 0, 0, 100, 1\n"
                                                  "   smallX     = array, U08, 294, [3], \"rpm\", 100, 0, 0, 25000, 0\n"
                                                  "   smallY     = array, U08, 297, [2], \"kPa\", 1, 0, 10, 250, 0\n"
                                                  "\n[TableEditor]\n"
                                                  "   table = smallTbl, smallMap, \"Small\", 2\n"
                                                  "   xBins = smallX, rpm\n"
                                                  "   yBins = smallY, map\n"
                                                  "   xyLabels = \"RPM\", \"Load\"\n"
                                                  "   zBins = smallTable\n"
                                                  "   table = smallRo, smallRoMap, \"Small, fixed load\", 2\n"
                                                  "   xBins = smallX, rpm\n"
                                                  "   yBins = smallY, map, readOnly\n"
                                                  "   zBins = smallTable\n");

// Load row r, speed column c holds 10 r + c + 1.
const std::vector<double> kValues{1, 2, 3, 11, 12, 13};
// Speeds are stored in one byte in steps of 100, so these are held exactly as 5, 10 and 20. A test
// that types 1040 gets 1000 back, which rebinRefusals() relies on.
const std::vector<double> kSpeeds{500, 1000, 2000};
// Both loads lie above the lower limit of 10 that smallY sets, so opening the table never runs
// into a limit.
const std::vector<double> kLoads{20, 40};

// One project holding the small table, connected to the simulated ECU. Each test makes its own, so
// no edits or selections pass from one test to the next. Nothing but project() and the application
// is usable until open() has returned true.
struct SmallTable {
    // The mirror outlives the application, whose comms thread feeds it.
    EcuPageMirror ecu;
    AppFixture fixture;
    // Belongs to the application and is only borrowed here. It stays null until open() has come as
    // far as loading the table, so orient() and cellShowing() may not be called before that.
    TableEditorController *editor = nullptr;

    vl::project::ProjectManager &project() { return fixture.app->projectManager(); }

    // Builds the project, waits for the connection, then fills table and axes with the known
    // values and loads the editor. It returns false when any of these fails, so callers wrap it in
    // QVERIFY. The values go in through the project and not through the editor, which keeps them
    // out of the undo history the tests count.
    bool open(const QString &tableId = QStringLiteral("smallTbl"))
    {
        AppController &app = *fixture.app;
        if (!fixture.createProjectWithSections(QStringLiteral("Small"), kSmallTables)
            || !fixture.waitForStatus(QStringLiteral("Connected")))
            return false;
        // The mirror starts from the page as it is before the values below are written. The writes
        // that follow reach it as ordinary ECU traffic, so ecuMatchesTune() compares what was
        // really sent.
        ecu.install(app.commsController(), kPage, tunePage());
        // One group around all three loops makes the eleven values a single tune change instead of
        // eleven.
        project().beginEditGroup();
        for (std::size_t i = 0; i < kValues.size(); ++i)
            project().setValue(QStringLiteral("smallTable"), int(i), kValues[i]);
        for (std::size_t i = 0; i < kSpeeds.size(); ++i)
            project().setValue(QStringLiteral("smallX"), int(i), kSpeeds[i]);
        for (std::size_t i = 0; i < kLoads.size(); ++i)
            project().setValue(QStringLiteral("smallY"), int(i), kLoads[i]);
        project().endEditGroup();
        editor = app.tableEditor();
        return editor->load(tableId);
    }
    // Sets how the grid is drawn without touching the tune. The fields are assigned directly, so
    // the model has to be reset afterwards for its shape and contents to follow: swapping turns
    // the grid of 3 rows by 4 columns into 4 by 3.
    void orient(bool flip, bool invertX, bool invertY)
    {
        vl::project::AppSettings &settings = fixture.app->settingsStore().settings;
        settings.FlipXy = flip;
        settings.InvertX = invertX;
        settings.InvertY = invertY;
        editor->model()->reset();
    }
    QByteArray tunePage() { return project().pageImages().value(kPage); }
    std::vector<double> values(const char *field) { return project().arrayValues(QString::fromLatin1(field)); }
    // Writes reach the ECU through the comms thread some time after the call that made them, so
    // this polls until the pages are equal and gives false at the timeout. Both sides are read
    // anew on each poll.
    bool ecuMatchesTune()
    {
        return QTest::qWaitFor([&] { return ecu.current() == tunePage(); }, kSessionTimeoutMs);
    }

    // The value cell, or header cell, that shows text.
    QPoint cellShowing(const QString &text, bool header = false) const
    {
        // Row 0 and column 0 are the headers and (0, 0) is the corner, which is left out in either
        // mode. The first match in row order wins, so the text looked for should be unique. The
        // point holds the column in x and the row in y: "12.0" in the plain orientation gives (2,
        // 2). Callers therefore pass y() before x() to the editor.
        for (int r = 0; r < editor->gridRowCount(); ++r)
            for (int c = 0; c < editor->gridColumnCount(); ++c)
                if ((r == 0 || c == 0) == header && (r != 0 || c != 0) && editor->displayText(r, c) == text)
                    return {c, r};
        return {-1, -1};
    }
};

// Turns a list from one of the editor's maps into numbers that can be compared with tune values.
// An entry that is not a number becomes 0, and a missing list becomes an empty vector.
std::vector<double> numbersOf(const QVariant &list)
{
    std::vector<double> numbers;
    for (const QVariant &entry : list.toList())
        numbers.push_back(entry.toDouble());
    return numbers;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. A test with rows runs once per row, each time with a new SmallTable.
class TableEditorTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- orientation -------------------------------------------------------------

    void entryPointsAgreeInEveryOrientation_data()
    {
        // The column names and types here must agree with the QFETCH lines of the test, since they
        // are matched by name when it runs.
        QTest::addColumn<bool>("flip");
        QTest::addColumn<bool>("invertX");
        QTest::addColumn<bool>("invertY");
        QTest::newRow("plain") << false << false << false;
        QTest::newRow("mirrored columns") << false << true << false;
        QTest::newRow("mirrored rows") << false << false << true;
        QTest::newRow("mirrored both") << false << true << true;
        QTest::newRow("swapped") << true << false << false;
        QTest::newRow("swapped, mirrored columns") << true << true << false;
        QTest::newRow("swapped, mirrored rows") << true << false << true;
        QTest::newRow("swapped, mirrored both") << true << true << true;
    }

    void entryPointsAgreeInEveryOrientation()
    {
        QFETCH(bool, flip);
        QFETCH(bool, invertX);
        QFETCH(bool, invertY);
        SmallTable table;
        QVERIFY(table.open());
        table.orient(flip, invertX, invertY);
        TableEditorController &editor = *table.editor;
        // Stays attached to the model for the rest of the test, so every edit, paste and rebin
        // below is also checked for correct model signals and indexes. It comes after orient(), so
        // it watches the grid in its final shape.
        QAbstractItemModelTester tester(editor.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The counts include the header row and column: two loads and three speeds give 3 by 4, or
        // 4 by 3 when swapped.
        QCOMPARE(editor.gridRowCount(), flip ? 4 : 3);
        QCOMPARE(editor.gridColumnCount(), flip ? 3 : 4);

        // A typed value lands where the cell showed it.
        const QPoint twelve = table.cellShowing(QStringLiteral("12.0"));
        // Index 4 is load row 1, speed column 1, as 1 * 3 + 1. The tune keeps this index in all
        // orientations; only the grid position that cellShowing() finds differs.
        QVERIFY(editor.commitCellText(twelve.y(), twelve.x(), QStringLiteral("40")));
        QCOMPARE(table.values("smallTable")[4], 40.0);

        // A header shows and writes its own breakpoint.
        const QPoint speed = table.cellShowing(QStringLiteral("2000"), true);
        // Speeds run along the top row, or down the first column once the axes are swapped.
        QCOMPARE(speed.y() == 0, !flip);
        QVERIFY(editor.commitCellText(speed.y(), speed.x(), QStringLiteral("2500")));
        QCOMPARE(table.values("smallX")[2], 2500.0);

        // The live point sits on the cell of its breakpoints.
        editor.setTraceValues(1000, 40);
        // 1000 and 40 are the breakpoints of index 4, which has held 40.0 since the edit above.
        // The point lies exactly on them, so that cell carries the whole weight of 1.
        QCOMPARE(QPoint(editor.traceCol(), editor.traceRow()), table.cellShowing(QStringLiteral("40.0")));
        QCOMPARE(editor.traceWeightAt(editor.traceRow(), editor.traceCol()), 1.0);

        // A paste starts at the cursor's cell.
        const QPoint three = table.cellShowing(QStringLiteral("3.0"));
        // The clipboard is replaced by a function, so the test neither reads nor disturbs the one
        // of the desktop.
        editor.selectCell(three.y(), three.x(), false);
        editor.readClipboard = [] { return QStringLiteral("7"); };
        editor.pasteAtCursor();
        QCOMPARE(table.values("smallTable")[2], 7.0);

        // Copy and paste agree: the whole table copied, changed and pasted
        // back from the first cell is the table copied.
        const std::vector<double> copied = table.values("smallTable");
        QString clipboard;
        editor.writeClipboard = [&](const QString &text) { clipboard = text; };
        editor.readClipboard = [&] { return clipboard; };
        editor.selectAll();
        editor.copySelection();
        // The largest value is 40 by now and becomes 80. That stays under the limit of 100, so no
        // cell is cut off and the paste below has a real change to reverse in each one.
        editor.scaleAllZ(2);
        QVERIFY(table.values("smallTable") != copied);
        // Copied text is in display order, so it has to go back in from the first displayed cell,
        // whichever tune cell that is in this orientation.
        editor.selectCell(1, 1, false);
        editor.pasteAtCursor();
        QCOMPARE(table.values("smallTable"), copied);

        // The surface lists the cell's value at its point index, and the
        // same index selects it.
        const QPoint eleven = table.cellShowing(QStringLiteral("11.0"));
        // Points count the value cells row by row as displayed, without the headers. In the plain
        // grid 11 is at row 2, column 1, so the index is 1 * 3 + 0 = 3; with the axes swapped it
        // is at row 1, column 2, so the index is 0 * 2 + 1 = 1.
        const int point = (eleven.y() - 1) * (editor.gridColumnCount() - 1) + eleven.x() - 1;
        QCOMPARE(numbersOf(editor.surfaceData().value(QStringLiteral("z")))[std::size_t(point)], 11.0);
        // Mode 0 replaces the selection with the listed points. With a single cell selected the
        // summary is empty.
        editor.selectCells({point}, 0);
        QVERIFY(editor.isSelected(eleven.y(), eleven.x()));
        QCOMPARE(editor.selectionSummary(), QString());

        // The rebin lists come in display order: handed back unchanged they
        // change nothing, with one breakpoint moved they write that one.
        const QVariantMap data = editor.rebinData();
        QVariantList top = data.value(QStringLiteral("x")).toList();
        QVariantList side = data.value(QStringLiteral("y")).toList();
        QSignalSpy undoChanged(&editor, &TableEditorController::undoChanged);
        // A rebin that moves no breakpoint must report success and yet leave no undo step behind.
        QCOMPARE(editor.rebin(top, side, false), QString());
        QCOMPARE(undoChanged.count(), 0);
        QVariantList &speeds = flip ? side : top;
        // The breakpoint is found by its value because mirroring can put it at either end of its
        // list. 3000 keeps the speeds in order both ways round, as 500, 1000, 3000 or reversed.
        speeds[speeds.indexOf(QVariant(2500.0))] = 3000;
        QCOMPARE(editor.rebin(top, side, false), QString());
        QCOMPARE(table.values("smallX")[2], 3000.0);
        QVERIFY(table.ecuMatchesTune());
    }

    // ---- one step, one group, changed cells only ----------------------------------

    void operationsWriteOnlyChangedCellsInOneGroup_data()
    {
        // The written column lists the tune indexes in the order they are written, repeats
        // included. The groups column counts tune changes, which is not the same as undo steps: a
        // drag makes two changes but one step.
        QTest::addColumn<std::function<void(TableEditorController &)>>("operation");
        QTest::addColumn<QList<int>>("written");
        QTest::addColumn<std::vector<double>>("after");
        QTest::addColumn<int>("groups");
        using Op = std::function<void(TableEditorController &)>;
        // The second selectCell() extends from the first, giving cells 0 and 1 of the first load
        // row.
        QTest::newRow("set selected") << Op([](TableEditorController &e) {
            e.selectCell(1, 1, false);
            e.selectCell(1, 2, true);
            e.setSelectedValue(5);
        }) << QList<int>{0, 1} << std::vector<double>{5, 5, 3, 11, 12, 13} << 1;
        // Column 0 is a row's header, so this selects the whole row of load 40, indexes 3 to 5.
        QTest::newRow("add to a row") << Op([](TableEditorController &e) {
            e.selectCell(2, 0, false);
            e.addToSelected(1.5);
        }) << QList<int>{3, 4, 5} << std::vector<double>{1, 2, 3, 12.5, 13.5, 14.5} << 1;
        QTest::newRow("scale one cell") << Op([](TableEditorController &e) {
            e.selectCell(1, 3, false);
            e.scaleSelected(2);
        }) << QList<int>{2} << std::vector<double>{1, 2, 6, 11, 12, 13} << 1;
        // The starting values already lie on a plane, rising by 1 per column and 10 per row.
        // Interpolating from the corners gives the same numbers again, and so nothing may be
        // written.
        QTest::newRow("interpolate a plane") << Op([](TableEditorController &e) {
            e.selectAll();
            e.interpolateSelected();
        }) << QList<int>{} << kValues << 0;
        // The two ends of the first row hold 1 and 3, and the cell between them already holds the
        // 2 that interpolation asks for.
        QTest::newRow("interpolate a row") << Op([](TableEditorController &e) {
            e.selectCell(1, 1, false);
            e.toggleCell(1, 3);
            e.interpolateHorizontal();
        }) << QList<int>{} << kValues << 0;
        // Each result is the mean of the cell and its neighbours inside the table, taken from the
        // values before smoothing. Cell 0 gives (1 + 2 + 11 + 12) / 4 = 6.5 and cell 1 gives 42 /
        // 6 = 7. Reusing cells already smoothed would give other numbers.
        QTest::newRow("smooth everything") << Op([](TableEditorController &e) {
            e.selectAll();
            e.smoothSelected();
        }) << QList<int>{0, 1, 2, 3, 4, 5} << std::vector<double>{6.5, 7, 7.5, 6.5, 7, 7.5} << 1;
        QTest::newRow("scale by one") << Op([](TableEditorController &e) { e.scaleAllZ(1); }) << QList<int>{}
                                      << kValues << 0;
        // The 12 at row 2, column 2 spreads to the cell above, the cell to the right and the one
        // diagonal to both. The source cell itself holds 12 already and is not written.
        QTest::newRow("fill up and right") << Op([](TableEditorController &e) {
            e.selectCell(2, 2, false);
            e.fillUpAndRight();
        }) << QList<int>{1, 2, 5} << std::vector<double>{1, 12, 12, 11, 12, 12} << 1;
        // Percentages change the value held: 1 plus 100 % is 2, and 11 less 50 % is 5.5. The empty
        // field leaves its cell alone, and the blank line uses up no table row, so -50 lands on
        // load 40. A rise of 5 % on 3 would be 3.15, which is stored in halves as 3.0, so that
        // cell is not written.
        QTest::newRow("paste percent with gaps") << Op([](TableEditorController &e) {
            e.readClipboard = [] { return QStringLiteral("100\t\t5%\n\n-50"); };
            e.pasteSpecial(QStringLiteral("percent"));
        }) << QList<int>{0, 3} << std::vector<double>{2, 2, 3, 5.5, 12, 13} << 1;
        // Each drag amount counts from the value at beginDragAdjust(), not from the last move: 13
        // goes to 15 and then to 18, not to 20. Both moves are written, but together they are one
        // undo step.
        QTest::newRow("drag adjust") << Op([](TableEditorController &e) {
            e.selectCell(2, 3, false);
            e.beginDragAdjust();
            e.dragAdjust(2);
            e.dragAdjust(5);
        }) << QList<int>{5, 5} << std::vector<double>{1, 2, 3, 11, 12, 18} << 2;
    }

    void operationsWriteOnlyChangedCellsInOneGroup()
    {
        QFETCH(std::function<void(TableEditorController &)>, operation);
        QFETCH(QList<int>, written);
        QFETCH(std::vector<double>, after);
        QFETCH(int, groups);
        // Declared first: the hooks they install must outlive the application.
        WriteLog log;
        TuneChangeCounter changes;
        SmallTable table;
        QVERIFY(table.open());
        // The counter and the log are attached only after open(), so the writes that fill the
        // table are not counted.
        changes.install(table.project());
        table.editor->writeValue = log.seam(table.project());

        operation(*table.editor);
        QCOMPARE(table.values("smallTable"), after);
        QCOMPARE(log.indicesOf(QStringLiteral("smallTable")), written);
        // The log covers every constant, so equal sizes show that no axis was written along with
        // the table.
        QCOMPARE(log.writes.size(), written.size());
        // One tune change per edit group: one per operation, one per move
        // of a drag, none when nothing changed.
        QCOMPARE(changes.changes, groups);
        // This also holds for the rows that write nothing: such an operation still leaves one undo
        // step, and undoing it leaves the values alone. A rebin without changes differs, as it
        // leaves no step.
        QVERIFY(table.editor->canUndo());
        table.editor->undo();
        QCOMPARE(table.values("smallTable"), kValues);
        // A single undo has to empty the history. For the drag this shows that its two moves were
        // joined into one step.
        QVERIFY(!table.editor->canUndo());
        QVERIFY(table.ecuMatchesTune());
    }

    // A cell held to the limit is named in the status line where the
    // window draws it: with high values on top, the cell at the top left is
    // the last row's (load 40), and it is the first row from the top.
    // The window's way of drawing tables is the application's setting,
    // which a new project's own table display does not follow.
    void aHeldCellIsNamedWhereItIsDrawn_data()
    {
        // Only the orientation and the expected text vary. The selected grid position is (1, 1) in
        // both rows, which is tune index 0 with the first row on top and index 3 with high values
        // on top.
        QTest::addColumn<bool>("highOnTop");
        QTest::addColumn<QString>("status");
        QTest::newRow("the first row on top")
            << false << "Small, row 1 from the top, column 1 at RPM 500, Load 20 kPa: 121 is above its maximum 100.0; "
                        "100.0 kept.";
        QTest::newRow("high values on top")
            << true << "Small, row 1 from the top, column 1 at RPM 500, Load 40 kPa: 121 is above its maximum 100.0; "
                       "100.0 kept.";
    }
    void aHeldCellIsNamedWhereItIsDrawn()
    {
        QFETCH(bool, highOnTop);
        QFETCH(QString, status);
        SmallTable table;
        // Set before the project is made: the window's way, not the new
        // project's own table display, says where the cell is drawn.
        table.fixture.app->setTableOrientation(false, false, highOnTop);
        QVERIFY(table.open());
        table.editor->selectCell(1, 1, false);
        table.editor->setSelectedValue(121);
        QCOMPARE(table.fixture.app->statusMessage(), status);
        // The orientation belongs to the application and not to the project made here, so it is
        // put back at the end.
        table.fixture.app->setTableOrientation(false, false, false);
    }

    // Cells that hold numbers past the table's limit (100 here), as the ECU
    // may hold them: an operation that asks a cell for the very number it
    // holds leaves it as it is held and tells so; one that asks another
    // number holds it to the limit and tells so; the cells it does not ask
    // keep their bytes, and an Undo gives the numbers back.
    void operationsHoldTheCellsTheyAsk_data()
    {
        // All rows start from the same table, in which cells 0 and 1 hold 120 and 125, above the
        // limit of 100. The status column is the whole message, since it must tell one cell, named
        // by its place, from several, given as a count.
        QTest::addColumn<std::function<void(TableEditorController &)>>("operation");
        QTest::addColumn<std::vector<double>>("after");
        QTest::addColumn<QString>("status");
        using Op = std::function<void(TableEditorController &)>;
        const QString two = QStringLiteral("Small: 2 values lie above its maximum 100.0; left as held.");
        const std::vector<double> held{120, 125, 3, 11, 12, 13};
        QTest::newRow("set a cell to the number it holds") << Op([](TableEditorController &e) {
            e.selectCell(1, 1, false);
            e.setSelectedValue(120);
        }) << held << "Small, row 1 from the top, column 1 at RPM 500, Load 20 kPa: holds 120.0, above its maximum "
                      "100.0; left as held.";
        // 121 differs from the 120 held, so it counts as a new value and is cut to 100. The 125
        // beside it was not asked for and stays.
        QTest::newRow("set a cell past the limit") << Op([](TableEditorController &e) {
            e.selectCell(1, 1, false);
            e.setSelectedValue(121);
        }) << std::vector<double>{100, 125, 3, 11, 12, 13}
           << "Small, row 1 from the top, column 1 at RPM 500, Load 20 kPa: 121 is above its maximum 100.0; 100.0 kept.";
        // Scaling by one asks all six cells for the number they hold, but only the two above the
        // limit are counted in the message.
        QTest::newRow("scale by one") << Op([](TableEditorController &e) { e.scaleAllZ(1); }) << held << two;
        QTest::newRow("add nothing to a row") << Op([](TableEditorController &e) {
            e.selectCell(1, 0, false);
            e.addToSelected(0);
        }) << held << two;
        QTest::newRow("paste the numbers held") << Op([](TableEditorController &e) {
            e.selectCell(1, 1, false);
            e.readClipboard = [] { return QStringLiteral("120\t125"); };
            e.pasteAtCursor();
        }) << held << two;
        // The selected cell is index 3, within the limits before and after. The two high cells are
        // not part of the operation, so the message does not mention them.
        QTest::newRow("another cell") << Op([](TableEditorController &e) {
            e.selectCell(2, 1, false);
            e.setSelectedValue(5);
        }) << std::vector<double>{120, 125, 3, 5, 12, 13} << "Ready";
    }

    void operationsHoldTheCellsTheyAsk()
    {
        QFETCH(std::function<void(TableEditorController &)>, operation);
        QFETCH(std::vector<double>, after);
        QFETCH(QString, status);
        SmallTable table;
        QVERIFY(table.open());
        // With limits on, the project would not take these values. They still fit the stored byte,
        // which in halves reaches 127.5: 120 is held as 240 and 125 as 250. The limits go back on
        // before the operation under test runs.
        table.project().enforceLimits = false;
        table.project().setValue(QStringLiteral("smallTable"), 0, 120);
        table.project().setValue(QStringLiteral("smallTable"), 1, 125);
        table.project().enforceLimits = true;
        table.editor->load(QStringLiteral("smallTbl"));
        const std::vector<double> held{120, 125, 3, 11, 12, 13};
        QCOMPARE(table.values("smallTable"), held);
        // A marker text, so that a message left over from setting up cannot pass for the
        // operation's own.
        table.fixture.app->setStatusMessage(QStringLiteral("before"));
        operation(*table.editor);
        QCOMPARE(table.values("smallTable"), after);
        QCOMPARE(table.fixture.app->statusMessage(), status);
        QVERIFY(table.ecuMatchesTune());
        // Undo has to write 120 and 125 back although they lie above the limit; holding them to
        // 100 here would lose what the ECU had.
        table.editor->undo();
        QCOMPARE(table.values("smallTable"), held);
        QVERIFY(table.ecuMatchesTune());
    }

    // ---- failed writes -----------------------------------------------------------

    void failedWriteLeavesTuneEcuAndHistory_data()
    {
        // Each operation returns whether it took effect, so the same one can be run first with the
        // failure and then without. The second argument is the file to import and is ignored by
        // the other rows.
        QTest::addColumn<std::function<bool(TableEditorController &, const QString &)>>("operation");
        // Counts writes from 1. A number above 1 lets some writes through first, so the operation
        // has to take back what it has already changed.
        QTest::addColumn<int>("failAt");
        using Op = std::function<bool(TableEditorController &, const QString &)>;
        QTest::newRow("typed cell") << Op([](TableEditorController &e, const QString &) {
            return e.commitCellText(2, 2, QStringLiteral("30"));
        }) << 1;
        // Text typed while several cells are selected goes into all of them. The result is
        // therefore read from cell (1, 1), away from the cell that was typed into.
        QTest::newRow("typed into a selection") << Op([](TableEditorController &e, const QString &) {
            e.selectAll();
            e.commitCellText(2, 2, QStringLiteral("30"));
            return e.displayText(1, 1) == QStringLiteral("30.0");
        }) << 4;
        // The last cell is read as the sign of success: 13 times 3 is 39.
        QTest::newRow("scale the table") << Op([](TableEditorController &e, const QString &) {
            e.scaleAllZ(3);
            return e.displayText(2, 3) == QStringLiteral("39.0");
        }) << 5;
        // rebin() returns a message, and an empty one means success.
        QTest::newRow("rebin with interpolation") << Op([](TableEditorController &e, const QString &) {
            return e.rebin({600, 1200, 2400}, {20, 60}, true).isEmpty();
        }) << 5;
        // The peak of 90 stays under the table's limit of 100, so the preview is valid and only
        // the write can fail. With the axes generated too, there are writes to both the axes and
        // the table.
        QTest::newRow("generated table") << Op([](TableEditorController &e, const QString &) {
            const QVariantMap preview = e.generatePreview(QStringLiteral("veTableGenerator"),
                                                          {{QStringLiteral("generateAxes"), true},
                                                           {QStringLiteral("idleValue"), 40},
                                                           {QStringLiteral("peakValue"), 90},
                                                           {QStringLiteral("fullValue"), 80}});
            return e.applyGeneratedTable(preview);
        }) << 8;
        // The file differs from the tune in two places, one cell and one speed, so the second
        // write is the last one needed.
        QTest::newRow("imported file") << Op([](TableEditorController &e, const QString &file) {
            return e.importTable(file);
        }) << 2;
    }

    void failedWriteLeavesTuneEcuAndHistory()
    {
        QFETCH(std::function<bool(TableEditorController &, const QString &)>, operation);
        QFETCH(int, failAt);
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        // A file of other values and breakpoints for the import row.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("other.table"));
        QVERIFY(editor.commitCellText(1, 1, QStringLiteral("50")));
        QVERIFY(editor.commitCellText(0, 1, QStringLiteral("400")));
        QVERIFY(editor.exportTable(file));
        // The two undos bring back the starting values after the export and leave two steps to
        // redo. Those redo steps are the history that a failed operation must not lose.
        editor.undo();
        editor.undo();
        QVERIFY(editor.canRedo());
        const QByteArray page = table.tunePage();

        // From here the editor writes through a function that fails at the chosen write, while the
        // project behind it is the real one.
        editor.writeValue = failingWrite(table.project(), failAt);
        QVERIFY(!operation(editor, file));
        QCOMPARE(table.tunePage(), page);
        // A failed operation may neither add an undo step nor drop the redo steps from above.
        QVERIFY(!editor.canUndo());
        QVERIFY(editor.canRedo());
        QVERIFY(table.ecuMatchesTune());

        // The same operation without the failure goes through.
        editor.writeValue = {};
        // With the hook empty the editor uses its normal way of writing. Running the same
        // operation again shows that the failure left nothing behind that blocks a later attempt.
        QVERIFY(operation(editor, file));
        QVERIFY(table.tunePage() != page);
        QVERIFY(editor.canUndo());
        QVERIFY(table.ecuMatchesTune());
    }

    // Works on the definition whose load axis is read-only and fills the history past its length.
    // Undoing all of it may touch cells and speeds, but at no point the loads.
    void undoNeverWritesAReadOnlyAxis()
    {
        WriteLog log;
        SmallTable table;
        QVERIFY(table.open(QStringLiteral("smallRo")));
        TableEditorController &editor = *table.editor;
        QVERIFY(!editor.isEditable(1, 0));
        QVERIFY(!editor.commitCellText(1, 0, QStringLiteral("30")));
        editor.writeValue = log.seam(table.project());
        // Even passes write a cell of the first load row, odd passes a speed header: pass 0 puts 0
        // into (1, 1) and pass 1 puts 310 into (0, 2). There are 101 edits because the history
        // keeps 100, so the oldest step has to fall out.
        for (int i = 0; i < 101; ++i)
            QVERIFY(editor.commitCellText(i % 2 ? 0 : 1, 1 + i % 3, QString::number(i % 2 ? 300 + i * 10 : i % 50)));
        int undone = 0;
        QSignalSpy undoChanged(&editor, &TableEditorController::undoChanged);
        while (editor.canUndo()) {
            editor.undo();
            ++undone;
        }
        QCOMPARE(undone, 100);
        QCOMPARE(undoChanged.count(), 100);
        // Undo on an empty history does nothing and gives no signal.
        editor.undo();
        QCOMPARE(undoChanged.count(), 100);
        QVERIFY(log.indicesOf(QStringLiteral("smallY")).isEmpty());
        QCOMPARE(table.values("smallY"), kLoads);
        QVERIFY(table.ecuMatchesTune());
    }

    // Two editors show the same table. Once the second one has written, the first drops its undo
    // steps, as replaying them could put old values over the other's change, but it shows the new
    // value without being loaded again.
    void anotherEditorsChangeEmptiesTheHistory()
    {
        SmallTable table;
        QVERIFY(table.open());
        auto *other = qobject_cast<TableEditorController *>(table.fixture.app->createTableEditor(QStringLiteral("smallTbl")));
        QVERIFY(table.editor->commitCellText(1, 1, QStringLiteral("9")));
        QVERIFY(other->commitCellText(1, 2, QStringLiteral("8")));
        QVERIFY(!table.editor->canUndo());
        QVERIFY(other->canUndo());
        QCOMPARE(table.editor->displayText(1, 2), QStringLiteral("8.0"));
        // An editor from createTableEditor() is given back through releaseEditor(), while the
        // application is still there.
        table.fixture.app->releaseEditor(other);
    }

    // ---- selection -----------------------------------------------------------------

    void selectionEdges()
    {
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        QSignalSpy changed(&editor, &TableEditorController::selectionChanged);
        // The corner belongs to neither axis, so choosing it changes nothing and gives no signal.
        editor.selectCell(0, 0, false);
        QCOMPARE(changed.count(), 0);

        // A column header selects the column; extending from it makes the
        // rectangle from its far end.
        editor.selectCell(0, 2, true);
        QVERIFY(editor.isSelected(1, 2) && editor.isSelected(2, 2) && !editor.isSelected(1, 1));
        QCOMPARE(QPoint(editor.cursorCol(), editor.cursorRow()), QPoint(2, 1));
        // The selection started from the header of column 2, so it reaches down to row 2.
        // Extending to (1, 3) keeps both rows and adds a column: 2, 3, 12 and 13, with a mean of
        // 30 / 4 = 7.5.
        editor.selectCell(1, 3, true);
        QVERIFY(editor.isSelected(1, 3) && editor.isSelected(2, 3) && editor.isSelected(1, 2));
        QCOMPARE(editor.selectionSummary(), QStringLiteral("4 cells \u00b7 min 2.0 \u00b7 max 13.0 \u00b7 avg 7.5"));

        // The cursor starts at row 1, column 3. Both moves lead off the grid and are held at its
        // edge, and row 0 is out of reach because it is a header.
        editor.moveCursor(-5, 99, false);
        QCOMPARE(QPoint(editor.cursorCol(), editor.cursorRow()), QPoint(3, 1));
        // Points 0 and 5 are the first and last of the six cells, shown at (1, 1) and (2, 3).
        editor.selectCells({0, 5}, 0);
        QVERIFY(editor.isSelected(1, 1) && editor.isSelected(2, 3));
        // Mode 2 takes the listed points out of the selection.
        editor.selectCells({5}, 2);
        QVERIFY(!editor.isSelected(2, 3));
        changed.clear();
        // Points outside the table are ignored, but mode 0 still replaces what was there. The
        // selection ends up empty, and that is announced once.
        editor.selectCells({-1, 400}, 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(editor.selectionSummary(), QString());

        QString clipboard;
        editor.writeClipboard = [&](const QString &text) { clipboard = text; };
        editor.selectCell(1, 1, false);
        // Only two opposite corners are selected. The copy takes the whole rectangle around them,
        // including the four cells that are not selected, so that the text keeps the shape of a
        // table.
        editor.toggleCell(2, 3);
        editor.copySelection();
        QCOMPARE(clipboard, QStringLiteral("1.0\t2.0\t3.0\n11.0\t12.0\t13.0"));
    }

    // The summary of a selection is announced again whenever a selected
    // value changes, by whatever route: the view's line shows the values
    // the cells hold, not those from before the change.
    void summaryFollowsTheValues_data()
    {
        // The work is split in two because the signal is watched only after prepare has run; what
        // prepare announces must not count for the operation.
        QTest::addColumn<std::function<void(SmallTable &)>>("prepare");
        QTest::addColumn<std::function<void(SmallTable &)>>("operation");
        QTest::addColumn<QString>("summary");
        using Op = std::function<void(SmallTable &)>;
        const Op nothing = [](SmallTable &) {};
        QTest::newRow("typed into the selection")
            << nothing << Op([](SmallTable &t) { QVERIFY(t.editor->commitCellText(1, 2, QStringLiteral("30"))); })
            << QStringLiteral("3 cells \u00b7 min 30.0 \u00b7 max 30.0 \u00b7 avg 30.0");
        // The middle cell is first moved off to 50. Interpolating between the ends 1 and 3 brings
        // it back to 2.
        QTest::newRow("interpolated")
            << Op([](SmallTable &t) { t.project().setValue(QStringLiteral("smallTable"), 1, 50); })
            << Op([](SmallTable &t) { t.editor->interpolateHorizontal(); })
            << QStringLiteral("3 cells \u00b7 min 1.0 \u00b7 max 3.0 \u00b7 avg 2.0");
        QTest::newRow("pasted") << nothing << Op([](SmallTable &t) {
            t.editor->readClipboard = [] { return QStringLiteral("7\t8\t9"); };
            t.editor->pasteAtCursor();
        }) << QStringLiteral("3 cells \u00b7 min 7.0 \u00b7 max 9.0 \u00b7 avg 8.0");
        QTest::newRow("undone") << Op([](SmallTable &t) { t.editor->addToSelected(10); })
                                << Op([](SmallTable &t) { t.editor->undo(); })
                                << QStringLiteral("3 cells \u00b7 min 1.0 \u00b7 max 3.0 \u00b7 avg 2.0");
        // The write goes straight to the project, past the editor. The row then holds 40, 2 and 3,
        // with a mean of 15.
        QTest::newRow("written by another")
            << nothing << Op([](SmallTable &t) { t.project().setValue(QStringLiteral("smallTable"), 0, 40); })
            << QStringLiteral("3 cells \u00b7 min 2.0 \u00b7 max 40.0 \u00b7 avg 15.0");
        // The selection stays at its place in the grid while other values move under it: with the
        // rows mirrored, row 1 shows load 40.
        QTest::newRow("other orientation") << nothing << Op([](SmallTable &t) { t.orient(false, false, true); })
                                           << QStringLiteral("3 cells \u00b7 min 11.0 \u00b7 max 13.0 \u00b7 avg 12.0");
    }

    void summaryFollowsTheValues()
    {
        QFETCH(std::function<void(SmallTable &)>, prepare);
        QFETCH(std::function<void(SmallTable &)>, operation);
        QFETCH(QString, summary);
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        editor.selectCell(1, 0, false); // the first load row: 1, 2, 3
        prepare(table);
        // The property is read through its meta-object and its own notify signal, the way a QML
        // binding follows it. A correct value without that signal would leave the view showing the
        // old line.
        const QMetaProperty property = editor.metaObject()->property(editor.metaObject()->indexOfProperty("selectionSummary"));
        QSignalSpy announced(&editor, property.notifySignal());
        operation(table);
        QCOMPARE(property.read(&editor).toString(), summary);
        QVERIFY(announced.count() > 0);
        QCOMPARE(editor.selectionSummary(), summary);
    }

    // ---- live point, trail, smart tune -----------------------------------------------

    void livePointTrailAndSmartTune()
    {
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        // The trail takes its time from this variable, so its age moves only when the test moves
        // it and does not depend on how fast the machine runs.
        qint64 now = 1000;
        editor.trailClock = [&] { return now; };
        QSignalSpy trace(&editor, &TableEditorController::traceChanged);

        // A point with one coordinate that is not finite is dropped as a whole; the good
        // coordinate is not used by itself either.
        editor.setTraceValues(qQNaN(), 30);
        editor.setTraceValues(1500, qInf());
        QCOMPARE(trace.count(), 0);
        QCOMPARE(editor.traceRow(), -1);

        editor.setTraceValues(1500, 30);
        // Positions count in grid cells, headers included. 1500 is halfway between 1000 in column
        // 2 and 2000 in column 3, which gives 2.5, and load 30 gives 1.5 in the same way. On such
        // a tie the lower row and column are the nearest cell, and the four cells around share the
        // weight, 0.5 * 0.5 each.
        QCOMPARE(editor.traceColPosition(), 2.5);
        QCOMPARE(editor.traceRowPosition(), 1.5);
        QCOMPARE(QPoint(editor.traceCol(), editor.traceRow()), QPoint(2, 1));
        for (const QPoint cell : {QPoint(2, 1), QPoint(3, 1), QPoint(2, 2), QPoint(3, 2)})
            QCOMPARE(editor.traceWeightAt(cell.y(), cell.x()), 0.25);
        now += 10;
        editor.setTraceValues(600, 20);
        QCOMPARE(editor.traceTrail().size(), 1);
        now += 20;
        // Beyond the last breakpoints the point is held on the last cell. Each move to another
        // cell adds the one left behind to the trail.
        editor.setTraceValues(3000, 99);
        QCOMPARE(QPoint(editor.traceCol(), editor.traceRow()), QPoint(3, 2));
        QCOMPARE(editor.traceTrail().size(), 2);

        // Smart tune selects the block around the point in every editor of
        // the table and weights edits towards the nearest cell.
        auto *other = qobject_cast<TableEditorController *>(table.fixture.app->createTableEditor(QStringLiteral("smallTbl")));
        other->setTraceValues(1500, 30);
        editor.setTraceValues(1500, 30);
        editor.setSmartTune(true);
        editor.setSmartTune(false);
        // Switching on, off and on again must leave the table's name in the setting just once.
        editor.setSmartTune(true);
        QCOMPARE(table.project().setting(QStringLiteral("SmartTuneTables")), QStringLiteral("smallTbl"));
        QVERIFY(other->smartTune());
        for (TableEditorController *e : {&editor, other})
            QVERIFY(e->isSelected(1, 2) && e->isSelected(1, 3) && e->isSelected(2, 2) && e->isSelected(2, 3)
                    && !e->isSelected(1, 1));
        editor.setTraceValues(1250, 25); // weights 1, 1/3, 1/3 and 1/9 of the largest
        // 1250 and 25 lie a quarter of the way along each axis, so the nearest cell gets the full
        // 4.5 and the others 1.5, 1.5 and 0.5. That gives 2 + 4.5 = 6.5, 3 + 1.5 = 4.5, 12 + 1.5 =
        // 13.5 and 13 + 0.5 = 13.5.
        editor.addToSelected(4.5);
        QCOMPARE(table.values("smallTable"), (std::vector<double>{1, 6.5, 4.5, 11, 13.5, 13.5}));
        table.fixture.app->releaseEditor(other);

        // The trail fades within its length and the timer stops.
        editor.setTrailSeconds(15);
        // The length of the trail is held to at most 10 seconds.
        QCOMPARE(editor.trailSeconds(), 10.0);
        editor.setTrailSeconds(0.2);
        // The clock jumps a full second, well past the trail length of 0.2 seconds, so all entries
        // have expired by the timer's next tick.
        now += 1000;
        QSignalSpy trail(&editor, &TableEditorController::trailChanged);
        QVERIFY(trail.wait(1000));
        QVERIFY(editor.traceTrail().isEmpty());
        // The point sat on this cell earlier and left it for the trail. Its role must fall to zero
        // along with the list.
        QCOMPARE(editor.model()->data(editor.model()->index(2, 3), TableGridModel::TrailRole).toDouble(), 0.0);
        // No signal within 300 ms shows that the timer does not go on running for an empty trail.
        QVERIFY(!trail.wait(300));
    }

    // ---- rebin -----------------------------------------------------------------------

    void rebinRefusals_data()
    {
        // An empty message marks the rows that must be accepted. They stand beside the refusals to
        // show where each rule ends: 9 is refused as a load and 10 is taken, and falling axes are
        // as good as rising ones.
        QTest::addColumn<QVariantList>("x");
        QTest::addColumn<QVariantList>("y");
        QTest::addColumn<bool>("interpolate");
        QTest::addColumn<QString>("message");
        const QString count = QStringLiteral("Keep the existing number of breakpoints on each axis.");
        const QString finite = QStringLiteral("Enter a finite number for every breakpoint.");
        const QString limits = QStringLiteral("Breakpoints must stay within the INI limits.");
        const QString order =
            QStringLiteral("Breakpoints must increase or decrease without duplicates after rounding to ECU precision.");
        QTest::newRow("one short") << QVariantList{500, 1000} << QVariantList{20, 40} << false << count;
        QTest::newRow("words") << QVariantList{500, QStringLiteral("abc"), 2000} << QVariantList{20, 40} << false
                               << finite;
        // Qt reads the text "inf" as a valid number, so checking that the text converts is not
        // enough; the result has to be finite too.
        QTest::newRow("inf text") << QVariantList{500, QStringLiteral("inf"), 2000} << QVariantList{20, 40} << false
                                  << finite;
        QTest::newRow("empty text") << QVariantList{500, QString(), 2000} << QVariantList{20, 40} << false << finite;
        QTest::newRow("below the low limit") << QVariantList{500, 1000, 2000} << QVariantList{9, 40} << false
                                             << limits;
        QTest::newRow("duplicate") << QVariantList{500, 2000, 2000} << QVariantList{20, 40} << false << order;
        // 1040 differs from 1000 as typed, but in steps of 100 both are stored as 10. The order
        // has to be checked on the stored values.
        QTest::newRow("equal after rounding") << QVariantList{500, 1000, 1040} << QVariantList{20, 40} << false
                                              << order;
        QTest::newRow("spaced text accepted") << QVariantList{500, QStringLiteral(" 1500 "), 2000}
                                              << QVariantList{10, 40} << true << QString();
        QTest::newRow("falling accepted") << QVariantList{2000, 1000, 500} << QVariantList{40, 20} << false
                                          << QString();
    }

    void rebinRefusals()
    {
        QFETCH(QVariantList, x);
        QFETCH(QVariantList, y);
        QFETCH(bool, interpolate);
        QFETCH(QString, message);
        SmallTable table;
        QVERIFY(table.open());
        const QByteArray page = table.tunePage();
        const QVariantMap preview = table.editor->rebinPreview(x, y, interpolate);
        QCOMPARE(preview.value(QStringLiteral("error")).toString(), message);
        QCOMPARE(table.editor->rebin(x, y, interpolate), message);
        // The page must be unchanged exactly when there is a message. This covers both sides: a
        // refusal that writes and an accepted rebin that writes nothing both fail.
        QCOMPARE(table.tunePage() == page, !message.isEmpty());
        QCOMPARE(table.editor->canUndo(), message.isEmpty());
    }

    void rebinEdges()
    {
        SmallTable table;
        QVERIFY(table.open(QStringLiteral("smallRo")));
        TableEditorController &editor = *table.editor;
        // Only the load 50 is new, and that axis is read-only. Further down the loads are passed
        // as they are, 20 and 40, and then the speeds may change.
        QCOMPARE(editor.rebin({500, 1000, 2000}, {20, 50}, false),
                 QStringLiteral("This definition makes that axis read-only."));

        // Disordered speeds: interpolation refuses, axes only repairs them.
        table.project().setValue(QStringLiteral("smallX"), 1, 3000);
        QCOMPARE(editor.rebin({500, 1000, 2000}, {20, 40}, true),
                 QStringLiteral("Current breakpoints must be ordered before interpolation. Use Apply axes only to fix them."));
        QCOMPARE(editor.rebin({500, 1000, 2000}, {20, 40}, false), QString());
        QCOMPARE(table.values("smallX"), kSpeeds);
        QCOMPARE(table.values("smallTable"), kValues);

        // Re-sampled: the old surface at the new speeds, as the tune stores it.
        const QVariantMap preview = editor.rebinPreview({800, 1000, 4000}, {20, 40}, true);
        QCOMPARE(numbersOf(preview.value(QStringLiteral("z"))), (std::vector<double>{1.5, 2, 3, 11.5, 12, 13}));
        QCOMPARE(editor.rebin({800, 1000, 4000}, {20, 40}, true), QString());
        QCOMPARE(table.values("smallTable"), (std::vector<double>{1.5, 2, 3, 11.5, 12, 13}));
        // Axis and values were written together, so one undo has to bring back both.
        editor.undo();
        QCOMPARE(table.values("smallTable"), kValues);
        QCOMPARE(table.values("smallX"), kSpeeds);
        editor.unload();
        // With no table loaded there is nothing to match, so even two empty lists are refused
        // rather than accepted as equal in number.
        QCOMPARE(editor.rebinPreview({}, {}, false).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Keep the existing number of breakpoints on each axis."));
        QVERIFY(editor.rebinData().isEmpty());
        QVERIFY(editor.surfaceData().isEmpty());
    }

    // ---- generators ----------------------------------------------------------------

    void generatorPreviewAndApply()
    {
        WriteLog log;
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        // Generator names are matched with their case: the same name with a small first letter is
        // accepted below.
        QCOMPARE(editor.generatePreview(QStringLiteral("VeTableGenerator"), {}).value(QStringLiteral("error")),
                 QVariant(QStringLiteral("Unknown generator")));
        QCOMPARE(editor.generatePreview(QStringLiteral("afrTableGenerator"), {{QStringLiteral("redline"), qInf()}})
                     .value(QStringLiteral("error")),
                 QVariant(QStringLiteral("Enter finite numeric parameters")));
        // The table holds at most 100.
        QCOMPARE(editor.generatePreview(QStringLiteral("veTableGenerator"), {{QStringLiteral("idleValue"), 150}})
                     .value(QStringLiteral("error")),
                 QVariant(QStringLiteral("Generated values exceed the target table's INI limits")));

        const QVariantMap preview = editor.generatePreview(QStringLiteral("afrTableGenerator"), {});
        QCOMPARE(preview.value(QStringLiteral("rows")).toInt(), 2);
        QCOMPARE(preview.value(QStringLiteral("cols")).toInt(), 3);
        // A preview carries the id of the table it was made for. Applying it to another table
        // would write values meant for other axes, so it is refused, as is a map that holds only
        // an error.
        QVariantMap stale = preview;
        stale[QStringLiteral("tableId")] = QStringLiteral("veTbl");
        QVERIFY(!editor.applyGeneratedTable(stale));
        QVERIFY(!editor.applyGeneratedTable({{QStringLiteral("error"), QStringLiteral("x")}}));
        QVERIFY(!editor.canUndo());

        editor.writeValue = log.seam(table.project());
        QVERIFY(editor.applyGeneratedTable(preview));
        const std::vector<double> generated = numbersOf(preview.value(QStringLiteral("z")));
        const std::vector<double> stored = table.values("smallTable");
        // The preview holds unrounded numbers and the tune holds halves, so rounding moves a value
        // by at most 0.25.
        for (std::size_t i = 0; i < generated.size(); ++i)
            QVERIFY(std::abs(stored[i] - generated[i]) <= 0.25); // stored in halves
        // The preview was made without asking for generated axes, so applying it may write table
        // values only.
        QVERIFY(log.indicesOf(QStringLiteral("smallX")).isEmpty());
        editor.undo();
        QCOMPARE(table.values("smallTable"), kValues);
    }

    // ---- table files ---------------------------------------------------------------

    // An export over a file whose capabilities cannot go with new bytes
    // says what the new file does not keep.
    void tableExportSaysWhatTheReplacedFileDoesNotKeep()
    {
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        QStringList told;
        editor.reportStatus = [&told](const QString &text) { told << text; };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("small.table"));
        QVERIFY(editor.exportTable(path));
        // The first export makes a new file, so there is nothing that could be lost and nothing to
        // tell.
        QVERIFY(told.isEmpty());
        // Version 2, effective, with the right to bind low ports.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    20);
        // Setting this attribute needs special rights. Without them the test is skipped, as there
        // is then no file to try the replacement on.
        if (::setxattr(QFile::encodeName(path).constData(), "security.capability", capability.constData(),
                       size_t(capability.size()), 0) != 0)
            QSKIP("only the superuser can give a file capabilities");
        QVERIFY(editor.exportTable(path));
        QCOMPARE(told, QStringList{QStringLiteral("Table exported. %1 was saved without keeping its capabilities.")
                                       .arg(path)});
    }

    void tableFileRoundTripAndRefusals()
    {
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("small table.table"));
        editor.exportDate = [] { return QStringLiteral("Tue Mar 04 17:05:09 UTC 2025"); };
        // The export is given a file URL and the import below a plain path to the same file, so
        // both forms have to be understood, with a space in the name as well.
        QVERIFY(editor.exportTable(QUrl::fromLocalFile(path).toString()));
        QVERIFY(!editor.exportTable(dir.filePath(QStringLiteral("missing/folder/x.table"))));

        editor.scaleAllZ(2);
        QVERIFY(editor.commitCellText(0, 2, QStringLiteral("1500")));
        QVERIFY(editor.importTable(path));
        QCOMPARE(table.values("smallTable"), kValues);
        QCOMPARE(table.values("smallX"), kSpeeds);
        // The import is one step of its own: undoing it brings back the typed 1500 and leaves the
        // earlier edits in place.
        editor.undo();
        QCOMPARE(table.values("smallX")[1], 1500.0);

        // The file object goes out of scope on return, which closes the file and puts its bytes on
        // disk before the import opens it.
        const auto writeFile = [&](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            return file.fileName();
        };
        const QByteArray page = table.tunePage();
        // Other shapes, huge counts, disordered axes and oversized files change nothing.
        QVERIFY(!editor.importTable(writeFile(
            QStringLiteral("shape.table"),
            "<tableData><table cols=\"2\" rows=\"3\"><zValues>1 2 3 4 5 6</zValues></table></tableData>")));
        // The product of these counts is 2 to the power of 32, which becomes 0 in 32-bit
        // arithmetic. The counts have to be refused by themselves, before any size is worked out
        // from them.
        QVERIFY(!editor.importTable(writeFile(QStringLiteral("huge.table"),
                                              "<table cols=\"65536\" rows=\"65536\"><zValues>1</zValues></table>")));
        QVERIFY(!editor.importTable(writeFile(
            QStringLiteral("disordered.table"),
            "<table cols=\"3\" rows=\"2\"><xAxis>500 500 2000</xAxis><zValues>1 2 3 4 5 6</zValues></table>")));
        QVERIFY(!editor.importTable(writeFile(
            QStringLiteral("nan.table"), "<table cols=\"3\" rows=\"2\"><zValues>1 2 nan 4 5 6</zValues></table>")));
        // The table at the end has the right shape and good values. Only the 5 MiB of spaces
        // before it make the file too large.
        QVERIFY(!editor.importTable(
            writeFile(QStringLiteral("big.table"), QByteArray(5 * 1024 * 1024, ' ') + "<table cols=\"3\" rows=\"2\">"
                                                                                      "<zValues>1 2 3 4 5 6</zValues>"
                                                                                      "</table>")));
        QVERIFY(!editor.importTable(dir.filePath(QStringLiteral("absent.table"))));
        QCOMPARE(table.tunePage(), page);

        // An axis list of another length is kept, the values still come in.
        QVERIFY(editor.importTable(writeFile(
            QStringLiteral("long axis.table"),
            "<table cols=\"3\" rows=\"2\"><xAxis>1 2 3 4</xAxis><yAxis>30 60</yAxis><zValues>6 5 4 3 2 1</zValues></table>")));
        QCOMPARE(table.values("smallTable"), (std::vector<double>{6, 5, 4, 3, 2, 1}));
        // The four speeds in the file do not fit three columns, so the speeds stay as they were.
        // The two loads do fit and are taken over.
        QCOMPARE(table.values("smallX")[1], 1500.0);
        QCOMPARE(table.values("smallY"), (std::vector<double>{30, 60}));
        QVERIFY(table.ecuMatchesTune());
    }

    void tableFileRoundTripWithUnsetAxes()
    {
        // A new tune's axes are all alike; its own export comes back in.
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        table.project().beginEditGroup();
        // Equal breakpoints break the rule that refuses the speeds 500 500 2000 in the test above.
        // Here they are what the tune itself holds, so the import has to take them.
        for (int i = 0; i < 3; ++i)
            table.project().setValue(QStringLiteral("smallX"), i, 0);
        for (int i = 0; i < 2; ++i)
            table.project().setValue(QStringLiteral("smallY"), i, 10);
        table.project().endEditGroup();
        QVERIFY(editor.load(QStringLiteral("smallTbl")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unset axes.table"));
        QVERIFY(editor.exportTable(path));
        // Changes the values but not the axes, so the import has something to restore.
        editor.scaleAllZ(2);
        QVERIFY(editor.importTable(path));
        QCOMPARE(table.values("smallTable"), kValues);
        QCOMPARE(table.values("smallX"), (std::vector<double>{0, 0, 0}));
        QCOMPARE(table.values("smallY"), (std::vector<double>{10, 10}));
    }

    // ---- colours and display ----------------------------------------------------------

    void coloursAndDisplay()
    {
        SmallTable table;
        QVERIFY(table.open());
        TableEditorController &editor = *table.editor;
        vl::project::AppSettings &settings = table.fixture.app->settingsStore().settings;
        QCOMPARE(editor.colormapNames().size(), 32);
        QCOMPARE(editor.colormapName(), QStringLiteral("FENK"));
        QCOMPARE(editor.defaultIncrement(), 0.1);
        QCOMPARE(editor.digitCount(), 2);

        // The easing setting shapes the colour of a mid value.
        settings.ColormapInterpolation = QStringLiteral("Linear");
        // The settings are changed directly and the colour is worked out on each call, so the
        // second call already uses the new easing.
        const QColor linear = editor.heatColor(5, 0, 10);
        settings.ColormapInterpolation = QStringLiteral("Quadratic");
        QVERIFY(editor.heatColor(5, 0, 10) != linear);
        // A value that is not a number gets the colour of the low end.
        QCOMPARE(editor.heatColor(qQNaN(), 0, 10), editor.heatColor(0, 0, 10));

        QVERIFY(!editor.cellColor(0, 1).isValid());
        QSignalSpy colours(&editor, &TableEditorController::colormapChanged);
        // Colouring by value is on from the start, so setting it again is no change and gives no
        // signal.
        editor.setColorByValue(true);
        QCOMPARE(colours.count(), 0);
        editor.setColorByValue(false);
        QCOMPARE(colours.count(), 1);
        QCOMPARE(editor.cellColor(0, 1), QColor(QStringLiteral("#252525")));

        // The name is compared without regard to case. Of these three only black gives black; the
        // others come out white.
        for (const QString &text : {QStringLiteral("bLaCk"), QStringLiteral("White"), QString()}) {
            settings.TableFontColor = text;
            QCOMPARE(editor.fontColor(), text.toLower() == QLatin1String("black") ? QStringLiteral("#000000")
                                                                                   : QStringLiteral("#FFFFFF"));
        }

        const QVariantMap surface = editor.surfaceData();
        QCOMPARE(surface.value(QStringLiteral("legend")).toList().size(), 64);
        // Nothing has been selected by the test yet: loading the table leaves the first cell
        // selected.
        QCOMPARE(surface.value(QStringLiteral("selected")).toList(), QVariantList{0});
        // The later cell is edited first, and yet the list comes back as 0, 4, in order of index.
        // Cell 4 goes from 12 down to 5 and cell 0 from 1 up to 9, so only cell 0 counts as
        // raised.
        QVERIFY(editor.commitCellText(2, 2, QStringLiteral("5")));
        QVERIFY(editor.commitCellText(1, 1, QStringLiteral("9")));
        QCOMPARE(editor.surfaceData().value(QStringLiteral("edited")).toList(), (QVariantList{0, 4}));
        QCOMPARE(editor.surfaceData().value(QStringLiteral("raised")).toList(), QVariantList{0});
    }
};

// Supplies main() and runs the slots. The class with Q_OBJECT is declared in this source file and
// not in a header, which is why its moc output is included right after.
QTEST_MAIN(TableEditorTest)
#include "tst_tableeditor.moc"
