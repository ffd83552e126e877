// The table, surface, rebin, curve and generator views offscreen on a
// project online with the simulated ECU: pointer selection, inline editing,
// the key map and the operation prompt, box selection on the surface, the
// rebin dialog, curve drags and typed runs, each checked on the editor and
// on the field writes that reach the project. Images of the grid, the
// surface and the curve are written beside the test for review.

#include "GridBarsClear.h"
#include "GridRowsShown.h"
#include "GridStripMeets.h"
#include "SeededResizes.h"
#include "TestSeeds.h"
#include "TextSizesFollow.h"
#include "ViewProject.h"

#include "dashboard/DashboardController.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"

#include <QFont>
#include <QImage>
#include <QJSValue>
#include <QQuickItemGrabResult>
#include <QRandomGenerator>
#include <QScopeGuard>

namespace {

// A view test needs these members of a controller; a controller that lacks
// one skips the test.
bool hasMethod(const QObject *object, const char *signature)
{
    // The lookup covers signals, slots and invokable methods, those of base classes included, and
    // returns -1 when nothing matches, so index 0 counts as found. Normalizing brings the
    // signature to the spelling the meta-object stores, so stray spaces in the argument make no
    // difference.
    return object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
}

// QFAIL records a failure and returns from the function it stands in, so the macro belongs
// directly in a test slot that returns void; inside a helper it would end only the helper. The
// name has to be a string literal, because it is pasted between two others. The do-while makes the
// whole one statement that takes a semicolon.
#define REQUIRE_METHOD(object, signature, name)                                                                        \
    do {                                                                                                               \
        if (!hasMethod(object, signature))                                                                             \
            QFAIL("controller member " name " is missing");                                                         \
    } while (false)

// Counts the field writes that reach a project, so a test can tell one commit from two, or an
// abandoned edit from a written one. The installed callback keeps a pointer to this object, so the
// counter must stay at its address while writes can still come; copying or moving it afterwards
// would leave the callback on the old one.
struct WriteCounter {
    int writes = 0;
    void install(vl::project::ProjectManager &project)
    {
        // The callback that was set before is kept and called from the new one, so its owner goes
        // on hearing of writes while they are counted. Installing the same counter twice would
        // count a write twice, as the second callback calls the first.
        auto previous = project.fieldWritten;
        project.fieldWritten = [this, previous](const vl::project::ProjectManager::FieldWrite &write) {
            ++writes;
            // The project may have had no callback before, and calling an empty function object
            // would throw.
            if (previous)
                previous(write);
        };
    }
};

// A surface view with an editor object that answers a 3 x 3 record and
// logs the selection calls it receives.
const QByteArray kSurfaceScene = R"(
Item {
    QtObject {
        id: stand
        property string log: ""
        property real traceRowPosition: 2.5
        property real traceColPosition: 1.5
        property var model: null
        signal tableChanged()
        function surfaceData() {
            return { rows: 3, cols: 3, z: [10, 20, 30, 40, 50, 60, 70, 80, 90], x: [1000, 2000, 3000],
                     y: [20, 60, 100], labels: ["10", "20", "30", "40", "50", "60", "70", "80", "90"],
                     zMin: 10, zMax: 90, xDigits: 0, yDigits: 0, zDigits: 0,
                     legend: ["#0000FF", "#00FF00", "#FF0000"], selected: [4], cursor: 4, edited: [0, 8],
                     raised: [8], xLabel: "RPM", yLabel: "Load" }
        }
        function isSelected(row, col) { return row === 2 && col === 2 }
        function selectCells(indices, mode) { log = "cells " + indices.join(",") + " mode " + mode }
        function selectCell(row, col, extend) { log = "select " + row + " " + col + " " + extend }
        function toggleCell(row, col) { log = "toggle " + row + " " + col }
        function beginDragAdjust() {}
        function dragAdjust(total) {}
    }
    Surface3DView { anchors.fill: parent; editor: stand }
}
)";

// Images go to the folder of the test's executable and not to the working directory, so they land
// in the same place wherever the test is started from. Saving under a name that exists replaces
// the earlier image.
QString imagePath(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

} // namespace

// Qt Test runs the private slots one after another, and a slot whose name ends in _data fills the
// rows for the slot of the same name without that ending. The class has no data members: a test
// builds its own Session or fixture on the stack, so neither edits nor a window pass from one test
// to the next.
class TableViewsTest : public QObject
{
    Q_OBJECT

private:
    // What a test of one view works with. The usual order is open, then show, then item lookups,
    // since item searches below the view that show sets. Scenes that bring their own editor, or
    // need none, call show alone, and table and curve then stay null. Tests on another definition
    // call openViewProject themselves and set table by hand; the write counter is not installed in
    // that case.
    struct Session {
        QmlViewFixture fixture;
        TableEditorController *table = nullptr;
        CurveEditorController *curve = nullptr;
        QQuickItem *view = nullptr;
        WriteCounter counter;

        // Prepares the common project: definition, breakpoints, the two editors, the write
        // counter, then one table and one curve loaded. It returns false when the project does not
        // open or one of the loads is refused, so tests wrap it in QVERIFY before they touch the
        // pointers.
        bool open()
        {
            if (!openViewProject(fixture, QStringLiteral("tables-ecu.ini")))
                return false;
            vl::project::ProjectManager &project = fixture.services.app.projectManager();
            // Rising breakpoints: 500 … 8000 rpm and 20 … 170 kPa.
            for (int i = 0; i < 16; ++i) {
                // The field takes the speed divided by 100: i = 0 gives 5 and i = 15 gives 80.
                // Index 7 gives 40 here and 20 + 70 = 90 for the load, which is the point the
                // crosshair and ring tests pass to setTraceValues to rest exactly on a cell.
                project.setValue(QStringLiteral("veRpmBins"), i, 500.0 * (i + 1) / 100);
                project.setValue(QStringLiteral("veLoadBins"), i, 20.0 + 10 * i);
            }
            for (int i = 0; i < 32; ++i) {
                project.setValue(QStringLiteral("longRpmBins"), i, 8.0 * (i + 1));
                project.setValue(QStringLiteral("longLoadBins"), i, 20.0 + 5 * i);
            }
            table = fixture.services.app.tableEditor();
            curve = fixture.services.app.curveEditor();
            // Installed only after the breakpoints are set, so that those writes are not counted
            // and tests can compare the count with 0 or 1 directly. The two loads that follow are
            // counted: a load that wrote a field would show up in the tests that expect no writes.
            counter.install(project);
            return table->load(QStringLiteral("veTbl")) && curve->load(QStringLiteral("loadCurve"));
        }
        // Puts the QML into a window of the given size and waits for a frame, because sizes,
        // positions and text measures are read right afterwards. A scene that does not load gives
        // a null view and false; the collected warnings then carry the reason, which is why some
        // callers print them.
        bool show(const QByteArray &qml, QSize size = {900, 700})
        {
            view = fixture.show(qml, size);
            return view && fixture.nextFrame();
        }
        // The search starts at the view. The content of a dialog is placed in the window's overlay
        // and not below the view, so the rebin test looks for its fields from the window's content
        // item instead.
        QQuickItem *item(const QString &name) const { return QmlViewFixture::findItem(view, name); }
        // One text for the failure message. An error inside a QML binding or handler comes out as
        // a warning and does not fail a test by itself, so many tests end by requiring that the
        // list is empty.
        QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }
        QQuickWindow *window() const { return fixture.window.get(); }
    };

    // The window position of the middle of a grid cell.
    static QPoint cellCentre(Session &s, int row, int col)
    {
        QQuickItem *pointer = s.item(QStringLiteral("tableSelectionPointer"));
        QQuickItem *grid = s.item(QStringLiteral("tableGrid"));
        // Column width and row height are read from the view at the time of the call, as they
        // change with the window and the interface size. The view therefore has to be shown and
        // laid out before a position is asked for.
        const double cw = s.view->property("columnUnit").toDouble();
        const double rh = s.view->property("rowUnit").toDouble();
        QVariant rowTop;
        // A function written in QML without types takes and returns QVariant, so the argument and
        // the result are passed in that form; another type in the call would not match the
        // function. The row's top comes from the view itself, because row positions depend on
        // where the breakpoints stand.
        QMetaObject::invokeMethod(s.view, "rowTop", Q_RETURN_ARG(QVariant, rowTop), Q_ARG(QVariant, row));
        // A column takes its width plus a gap of 1 px, and the scroll position is taken off. With
        // columns of 50 px, column 3 has its middle at 3 * 51 + 25 = 178, less contentX. The
        // result is in the pointer item's coordinates until mapToScene turns it into a window
        // position.
        const QPointF local(col * (cw + 1) + cw / 2 - grid->property("contentX").toDouble(),
                            rowTop.toDouble() + rh / 2 - grid->property("contentY").toDouble());
        return pointer->mapToScene(local).toPoint();
    }

    // Sends a press and a release straight to the window, which hands them to the item with the
    // active focus. Delivery is synchronous, so handlers have run when this returns and a test can
    // check the outcome at once. A text field inserts the event's text and not its key code, so
    // printable keys need both.
    static void key(Session &s, int key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(s.window(), &press);
        QCoreApplication::sendEvent(s.window(), &release);
    }

    // Depth-first search for an item whose text equals the given one exactly; hidden items count
    // too. An item without a text property reads as an empty string, so the search makes sense
    // only for a text that is not empty.
    static bool hasText(QQuickItem *item, const QString &text)
    {
        if (item->property("text").toString() == text)
            return true;
        for (QQuickItem *child : item->childItems()) {
            if (hasText(child, text))
                return true;
        }
        return false;
    }

    // Renders an item and saves the picture beside the executable. The grab is asynchronous: the
    // result object has to be held until its ready signal comes, up to 5 seconds later, and events
    // go on being processed meanwhile. False means that the grab could not start, did not finish,
    // gave no image or could not be saved.
    static bool grab(QQuickItem *item, const QString &name)
    {
        QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
        if (!result)
            return false;
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!ready.wait(5000))
            return false;
        return !result->image().isNull() && result->image().save(imagePath(name));
    }

    // The value cells of a table view whose numbers do not stand whole in
    // their cells: wider or taller than the cell's room, or shrunk below
    // the view's one text size. Each as "row:column".
    static QStringList valuesCut(QQuickItem *table)
    {
        // The list is also empty when no grid is found, so callers make sure of the grid or its
        // row count beforehand. Only the cells the grid has laid out are looked at; rows scrolled
        // far out of sight have no items to measure.
        QStringList cut;
        QQuickItem *grid = QmlViewFixture::findItem(table, QStringLiteral("tableGrid"));
        QQuickItem *content = grid ? grid->property("contentItem").value<QQuickItem *>() : nullptr;
        const int font = table->property("cellFont").toInt();
        // The delegates are children of the grid's content item. Hidden ones and those without
        // height are left out, as they are not on screen, and so are row 0 and column 0, which
        // hold the breakpoints.
        for (QQuickItem *cell : content ? content->childItems() : QList<QQuickItem *>()) {
            if (!cell->isVisible() || cell->property("row").toInt() < 1 || cell->property("column").toInt() < 1
                || cell->height() < 1)
                continue;
            for (QQuickItem *text : QmlViewFixture::findAll(cell, QStringLiteral("tableCellText"))) {
                // The width is compared with the text item's own room and the height with the
                // cell. The allowances absorb fractions from font measuring: a number 30.4 px wide
                // in 30 px of room passes, one of 30.6 px is reported. The font test catches a
                // number that fits only because it was made smaller.
                const bool whole = text->property("contentWidth").toDouble() <= text->width() + 0.5
                                   && text->property("contentHeight").toDouble() <= cell->height() + 1
                                   && text->property("font").value<QFont>().pixelSize() >= font;
                if (!whole)
                    cut << QStringLiteral("%1:%2").arg(cell->property("row").toInt()).arg(cell->property("column").toInt());
            }
        }
        return cut;
    }

    // A project on a copy of the definition whose tables name their axis
    // that runs down as given.
    static bool openRenamedAxis(QmlViewFixture &fixture, const QString &definition, const QString &name)
    {
        QByteArray text = readFixture(definition);
        // The replacement works on the exact bytes, so the definition has to spell the entry with
        // the same spacing; where it does not occur, the text stays as it was. For "Fuel Load" the
        // entry becomes xyLabels = "RPM", "Fuel Load", and for "Load" it comes out unchanged.
        text.replace("xyLabels = \"RPM\", \"Load\"", "xyLabels = \"RPM\", \"" + name.toUtf8() + "\"");
        const QDir home(fixture.home.path());
        const QString copy = home.filePath(definition);
        QFile file(copy);
        // The changed definition is written into the fixture's own home folder and leaves the
        // shared one alone. Comparing the count written with the text's size catches a partial
        // write, which would otherwise show up later as an odd parse result.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        // Closed before the project is created from it, as part of the text may sit in the file's
        // buffer until then.
        file.close();
        home.mkpath(QStringLiteral("projects"));
        AppController &app = fixture.services.app;
        if (!app.createProject(QStringLiteral("ViewProject"), home.filePath(QStringLiteral("projects")), QString(), copy,
                               {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        // Either state ends the wait, and 15 seconds without one return false. Events are
        // processed during the wait, which the simulated connection needs to make progress.
        return QTest::qWaitFor([&] { return app.connectionStatus() == QLatin1String("Connected") || app.syncPending(); },
                               15000);
    }

    // The text of the grid's corner cell, in the breakpoints' strip when
    // they stand in it.
    static QQuickItem *cornerText(QQuickItem *table)
    {
        // The strip is tried first because the breakpoints, corner included, stand in it when they
        // are placed under the grid. While the strip is hidden its content is passed over and the
        // grid's row 0 is searched. Null means that neither has a laid-out corner cell.
        for (const char *name : {"tableXBinsStrip", "tableGrid"}) {
            QQuickItem *host = QmlViewFixture::findItem(table, QString::fromLatin1(name));
            QQuickItem *content = host && host->isVisible() ? host->property("contentItem").value<QQuickItem *>() : nullptr;
            for (QQuickItem *cell : content ? content->childItems() : QList<QQuickItem *>()) {
                if (cell->isVisible() && cell->height() >= 1 && cell->property("row").toInt() == 0
                    && cell->property("column").toInt() == 0)
                    return QmlViewFixture::findItem(cell, QStringLiteral("tableCellText"));
            }
        }
        return nullptr;
    }

    // The text of a tool button of the table view.
    static QQuickItem *toolGlyph(QQuickItem *table, const QString &button)
    {
        QQuickItem *item = QmlViewFixture::findItem(table, button);
        return item ? QmlViewFixture::findItem(item, QStringLiteral("toolGlyph")) : nullptr;
    }

    // The pixel size a text is drawn at, after any fitting to its room.
    static int shownPixelSize(QQuickItem *text)
    {
        // The font property of a text keeps the size that was asked for even when the text is
        // shrunk to fit, so reading it would hide the shrinking. fontInfo tells the size really
        // used; it is a script value here, hence the lookup by property name.
        return text->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
    }

    // Moves a table view's cursor to its last value row and tells whether
    // that row's cells then stand whole in the grid's viewport, with the
    // breakpoints in sight: in their strip, or in the grid's first row
    // while it shows its top. The connected project's live point is held
    // still first: the grid follows it to every cell it enters, which may
    // lie out of sight of the cursor's row.
    static bool cursorRowInSight(QmlViewFixture &fixture, QQuickItem *table, TableEditorController *editor, QString *why)
    {
        QQuickItem *grid = QmlViewFixture::findItem(table, QStringLiteral("tableGrid"));
        QQuickItem *strip = QmlViewFixture::findItem(table, QStringLiteral("tableXBinsStrip"));
        // gridRows counts the row of breakpoints too, so with 16 value rows it is 17 and the last
        // index is 16. A result below 1 means that there is no value row to move to.
        const int last = table->property("gridRows").toInt() - 1;
        if (!grid || !strip || last < 1)
            return false;
        // Live following stays off and the cursor stays in the last row after the call; a caller
        // that goes on with the same view has to expect both. An early return leaves the
        // explanation text empty.
        table->setProperty("liveTrackingEnabled", false);
        editor->selectCell(last, 2, false);
        // The cursor move scrolls the grid, and the grid lays out the cells it brings in as part
        // of a frame, so the cells are measured only after two frames have passed.
        if (!fixture.nextFrame() || !fixture.nextFrame())
            return false;
        const double viewHeight = grid->height() - table->property("barHeight").toDouble();
        QQuickItem *content = grid->property("contentItem").value<QQuickItem *>();
        int whole = 0;
        for (QQuickItem *cell : content ? content->childItems() : QList<QQuickItem *>()) {
            if (!cell->isVisible() || cell->property("row").toInt() != last || cell->height() < 1)
                continue;
            const QRectF box = cell->mapRectToItem(grid, QRectF(0, 0, cell->width(), cell->height()));
            // Sideways it is enough that part of the cell shows, since the row may be wider than
            // the grid. Up and down the cell has to lie inside the viewport to half a pixel, so a
            // last row cut by the lower edge or by the horizontal bar does not count.
            if (box.right() > 0 && box.left() < grid->width() && box.top() >= -0.5 && box.bottom() <= viewHeight + 0.5)
                ++whole;
        }
        // In the grid, the breakpoints are row 0 and scroll with it, so they are in sight only at
        // the very top. With the strip they stay in place however far the grid is scrolled.
        const bool binsInSight = strip->isVisible() || grid->property("contentY").toDouble() < 0.5;
        *why = QStringLiteral("%1 cells of row %2 whole in a viewport %3 px high, scrolled to %4 of %5; breakpoints %6")
                   .arg(whole)
                   .arg(last)
                   .arg(viewHeight)
                   .arg(grid->property("contentY").toDouble())
                   .arg(grid->property("contentHeight").toDouble())
                   .arg(strip->isVisible() ? QStringLiteral("in their strip") : QStringLiteral("in the grid"));
        return whole > 0 && binsInSight;
    }

    // Whether a grid cell stands whole in the grid's viewport (the grid less
    // the scroll bars that show), the headers of the first value row and
    // column with it; else says where it stands.
    static bool cellInSight(QQuickItem *table, int row, int col, QString *why)
    {
        QQuickItem *grid = QmlViewFixture::findItem(table, QStringLiteral("tableGrid"));
        QQuickItem *content = grid ? grid->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content)
            return false;
        // The bars' extents are taken off the grid's size, so a cell lying under a scroll bar
        // counts as out of sight.
        const QSizeF viewport(grid->width() - table->property("barWidth").toDouble(),
                              grid->height() - table->property("barHeight").toDouble());
        const double contentX = grid->property("contentX").toDouble();
        const double contentY = grid->property("contentY").toDouble();
        *why = QStringLiteral("cell %1:%2 not laid out; viewport %3 x %4 scrolled to %5, %6")
                   .arg(row).arg(col).arg(viewport.width()).arg(viewport.height()).arg(contentX).arg(contentY);
        // The explanation has already been set to "not laid out" here and is replaced once the
        // cell is found, so a failure tells whether the cell was missing or merely out of place.
        // followedCellStaysInSight polls this function, so it only reads the view and changes
        // nothing in it.
        for (QQuickItem *cell : content->childItems()) {
            if (!cell->isVisible() || cell->property("row").toInt() != row || cell->property("column").toInt() != col
                || cell->height() < 1)
                continue;
            const QRectF box = cell->mapRectToItem(grid, QRectF(0, 0, cell->width(), cell->height()));
            *why = QStringLiteral("cell %1:%2 at %3, %4, %5 x %6 in a viewport %7 x %8 scrolled to %9, %10")
                       .arg(row).arg(col)
                       .arg(box.left()).arg(box.top()).arg(box.width()).arg(box.height())
                       .arg(viewport.width()).arg(viewport.height()).arg(contentX).arg(contentY);
            const bool whole = box.left() >= -0.5 && box.top() >= -0.5 && box.right() <= viewport.width() + 0.5
                               && box.bottom() <= viewport.height() + 0.5;
            // Headers matter only next to them. Cell 1:5 needs the grid scrolled to its top,
            // unless the breakpoints stand outside the grid, and cell 5:1 needs it scrolled fully
            // to the left. For cell 3:5 neither is asked, because the headers may be scrolled away
            // there.
            const bool headers = (col > 1 || contentX < 0.5)
                                 && (row > 1 || table->property("binsOutside").toBool() || contentY < 0.5);
            return whole && headers;
        }
        // No laid-out item has this row and column, so the cell cannot be in sight.
        return false;
    }

    // Breakpoints of a running tune over the tenths definition's two 16 x 16
    // tables: to 8000 rpm and 250 kPa, VE to 105.5 %, lambda from 0.75 to 1.05.
    static void fillTenthsTables(vl::project::ProjectManager &project)
    {
        // Index 15 gives 500 * 16 = 8000 rpm and 15.5 + 15.6 * 15 = 249.5 kPa.
        // followedCellStaysInSight draws its live points from the same spans, 500 to 8000 and 15.5
        // to 249.5, so they fall inside the axes set here.
        for (int i = 0; i < 16; ++i) {
            for (const char *bins : {"veRpmBins", "lambdaRpmBins"})
                project.setValue(QString::fromLatin1(bins), i, 500.0 * (i + 1));
            for (const char *bins : {"veLoadBins", "lambdaLoadBins"})
                project.setValue(QString::fromLatin1(bins), i, 15.5 + 15.6 * i);
        }
        // The index runs over all 16 * 16 cells. VE climbs from 45.5 at index 0 to 105.5 at index
        // 255, which brings in numbers of five characters, while lambda falls from 1.05 to 0.75.
        // Cell widths are thus tested on numbers of realistic length and not on zeros.
        for (int i = 0; i < 256; ++i) {
            project.setValue(QStringLiteral("veTable"), i, 45.5 + 60.0 * i / 255);
            project.setValue(QStringLiteral("lambdaTable"), i, 1.05 - 0.3 * i / 255);
        }
    }

private slots:
    // Tests open and close a window of their own. By default, closing the last window asks the
    // application to quit, and that could cut short the event loops later tests wait in.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void pointerSelects_data()
    {
        QTest::addColumn<QList<QPoint>>("clicks");           // (row, col) per click
        QTest::addColumn<QList<int>>("modifiers");           // one per click
        QTest::addColumn<QList<QPoint>>("selected");         // cells that must be selected
        QTest::addColumn<QList<QPoint>>("unselected");       // cells that must not be
        const int shift = int(Qt::ShiftModifier);
        QTest::newRow("click selects one cell")
            << QList<QPoint>{{3, 2}} << QList<int>{0} << QList<QPoint>{{3, 2}} << QList<QPoint>{{1, 1}, {3, 3}};
        QTest::newRow("shift click extends to a rectangle")
            << QList<QPoint>{{2, 2}, {4, 5}} << QList<int>{0, shift} << QList<QPoint>{{2, 2}, {3, 4}, {4, 5}}
            << QList<QPoint>{{1, 1}, {5, 5}};
        // Row 0 and column 0 hold the breakpoints, so 0:0 belongs to no value and the values run
        // from 1:1 to 16:16. The three cells checked are the first, the last and one in the
        // middle.
        QTest::newRow("corner selects every value cell")
            << QList<QPoint>{{0, 0}} << QList<int>{0} << QList<QPoint>{{1, 1}, {16, 16}, {8, 9}} << QList<QPoint>{};
    }
    void pointerSelects()
    {
        QFETCH(QList<QPoint>, clicks);
        QFETCH(QList<int>, modifiers);
        QFETCH(QList<QPoint>, selected);
        QFETCH(QList<QPoint>, unselected);
        Session s;
        QVERIFY(s.open());
        QVERIFY2(s.show("TableEditorView {}"), qPrintable(s.warnings()));
        // The position is worked out anew for each click, as it depends on how far the grid is
        // scrolled at that moment. In the second row, the Shift click at 4:5 spans rows 2 to 4 and
        // columns 2 to 5, so 3:4 is inside and 5:5 lies one row outside.
        for (qsizetype i = 0; i < clicks.size(); ++i)
            QTest::mouseClick(s.window(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers[i]),
                              cellCentre(s, clicks[i].x(), clicks[i].y()));
        for (const QPoint &cell : selected)
            QVERIFY2(s.table->isSelected(cell.x(), cell.y()), qPrintable(QStringLiteral("%1:%2").arg(cell.x()).arg(cell.y())));
        for (const QPoint &cell : unselected)
            QVERIFY2(!s.table->isSelected(cell.x(), cell.y()), qPrintable(QStringLiteral("%1:%2").arg(cell.x()).arg(cell.y())));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // With the breakpoints under the grid, row 0 of the grid keeps its 1 px
    // gap, and a breakpoint is edited in place over the strip.
    void breakpointsBelowTheGrid()
    {
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("TableEditorView {}"));
        // The setting is changed on a view that is already shown, so the move of the breakpoints
        // from the grid's first row to the strip is tested as well, not just the layout at the
        // start.
        s.view->setProperty("binsBottom", true);
        QVERIFY(s.fixture.nextFrame());
        QQuickItem *grid = s.item(QStringLiteral("tableGrid"));
        QQuickItem *strip = s.item(QStringLiteral("tableXBinsStrip"));
        QVERIFY(strip && strip->isVisible());
        // The mark's name carries the row and the column and its parent is the cell, so the mark
        // is used to get hold of one particular cell. The cell does not have to be edited for
        // that.
        QQuickItem *first = QmlViewFixture::findItem(grid, QStringLiteral("tableEditedMark:1:1"));
        QVERIFY(first);
        QTRY_VERIFY(qAbs(first->parentItem()->y() - 1.0) < 0.01);
        QQuickItem *second = QmlViewFixture::findItem(grid, QStringLiteral("tableEditedMark:2:1"));
        // Row 2 starts one row height and one more gap below row 1: with rows of 30 px, row 1 is
        // at 1 and row 2 at 1 + 30 + 1 = 32.
        QVERIFY(qAbs(second->parentItem()->y() - (1.0 + s.view->property("rowUnit").toDouble() + 1)) < 0.01);
        QQuickItem *header = QmlViewFixture::findItem(strip, QStringLiteral("tableEditedMark:0:3"));
        QVERIFY(header);
        // The header cell and the strip have different parents, so both origins are mapped to the
        // view before they are compared.
        QCOMPARE(header->parentItem()->mapToItem(s.view, {0, 0}).y(), strip->mapToItem(s.view, {0, 0}).y());
        const QPointF onStrip = header->parentItem()->mapToScene({header->parentItem()->width() / 2,
                                                                  header->parentItem()->height() / 2});
        // Makes sure that the breakpoint may be edited at all; otherwise an editor that stays
        // closed after the double click would say nothing about the strip.
        QVERIFY(s.table->isEditable(0, 3));
        QTest::mouseDClick(s.window(), Qt::LeftButton, {}, onStrip.toPoint());
        QQuickItem *editor = s.item(QStringLiteral("tableCellEditor"));
        QTRY_VERIFY(editor->isVisible());
        // In this arrangement the edited cell belongs to row 0 but is drawn under the grid. The
        // inline editor has to follow the strip's position, and its text has to be that of
        // breakpoint 0:3.
        QCOMPARE(editor->y(), strip->y());
        QCOMPARE(editor->property("text").toString(), s.table->cellEditText(0, 3));
        key(s, Qt::Key_Escape, QString());
        QVERIFY(!editor->isVisible());
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    void ctrlClickTogglesWithoutDragging()
    {
        Session s;
        QVERIFY(s.open());
        REQUIRE_METHOD(s.table, "toggleCell(int,int)", "toggleCell");
        QVERIFY(s.show("TableEditorView {}"));
        // A plain click first selects 2:2 alone, so that the Ctrl press on 3:3 has a selection to
        // add to.
        QTest::mouseClick(s.window(), Qt::LeftButton, {}, cellCentre(s, 2, 2));
        const QPoint at = cellCentre(s, 3, 3);
        QTest::mousePress(s.window(), Qt::LeftButton, Qt::ControlModifier, at);
        // The pointer travels to 5:5 with the button held. Had this been taken for a selection
        // drag, 4:4 and 5:5 would be selected afterwards and 2:2 might be lost. The wait gives
        // delayed pointer handling time to take effect before the release.
        QTest::mouseMove(s.window(), cellCentre(s, 5, 5));
        QTest::qWait(100);
        QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::ControlModifier, cellCentre(s, 5, 5));
        QVERIFY(s.table->isSelected(2, 2));
        QVERIFY(s.table->isSelected(3, 3));
        QVERIFY(!s.table->isSelected(4, 4));
        QVERIFY(!s.table->isSelected(5, 5));
    }

    // Enter commits the typed text once and gives the focus back to the view.
    void inlineEditCommitsOnce()
    {
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("TableEditorView {}"));
        const QString before = s.table->cellEditText(2, 3);
        QTest::mouseDClick(s.window(), Qt::LeftButton, {}, cellCentre(s, 2, 3));
        QQuickItem *editor = s.item(QStringLiteral("tableCellEditor"));
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->property("text").toString(), before);
        // A double click opens the editor with the whole text selected, so that typing replaces
        // it.
        QCOMPARE(editor->property("selectedText").toString(), before);
        editor->setProperty("text", QStringLiteral("42"));
        key(s, Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(!editor->isVisible());
        // The focus has to come back to the view, or the next keys would go to the hidden editor
        // and the table could not be worked by keyboard.
        QVERIFY(s.view->hasActiveFocus());
        QCOMPARE(s.table->cellEditText(2, 3), QStringLiteral("42"));
        // Return commits and hides the editor, and hiding takes its focus away. An editor that
        // committed on both occasions would bring the count to 2.
        QCOMPARE(s.counter.writes, 1);
        s.table->undo();
        QCOMPARE(s.table->cellEditText(2, 3), before);
        // One undo empties the stack: the edit was a single step, and the breakpoints set up by
        // the session are not on it.
        QVERIFY(!s.table->canUndo());
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The line over the grid shows the selected values as they are after
    // an edit: a value typed into a block, then the whole table
    // interpolated between its corners.
    void selectionLineFollowsTheValues()
    {
        Session s;
        QVERIFY(s.open());
        vl::project::ProjectManager &project = s.fixture.services.app.projectManager();
        // The group opened here is closed by endEditGroup after the last corner, so the 260 writes
        // are handed to the project as one edit.
        project.beginEditGroup();
        for (int i = 0; i < 256; ++i)
            project.setValue(QStringLiteral("veTable"), i, 0);
        // The zeros have to be written first, because the corners overwrite four of them. Cells
        // are numbered row by row, 16 to a row: 0 and 15 are the ends of the first value row, 240
        // = 15 * 16 and 255 the ends of the last.
        project.setValue(QStringLiteral("veTable"), 0, 35);
        project.setValue(QStringLiteral("veTable"), 15, 50);
        project.setValue(QStringLiteral("veTable"), 240, 70);
        project.setValue(QStringLiteral("veTable"), 255, 88);
        project.endEditGroup();
        QVERIFY(s.show("TableEditorView { liveTrackingEnabled: false }", {1280, 800}));
        QQuickItem *line = s.item(QStringLiteral("tableAxisLabels"));
        QVERIFY(line);
        // Reads the line afresh on each call, so the checks below compare what is shown at that
        // moment.
        const auto shown = [line] { return line->property("text").toString(); };

        QTest::mouseClick(s.window(), Qt::LeftButton, {}, cellCentre(s, 5, 5));
        // From 5:5 to 8:8 the rectangle covers 4 * 4 = 16 cells, none of them a corner of the
        // table, so minimum, maximum and average all start at 0.
        QTest::mouseClick(s.window(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(s, 8, 8));
        QCOMPARE(shown(), QStringLiteral("16 cells \u00b7 min 0 \u00b7 max 0 \u00b7 avg 0"));
        key(s, Qt::Key_5, QStringLiteral("5"));
        QQuickItem *editor = s.item(QStringLiteral("tableCellEditor"));
        // The first digit opens the editor and is its first character. The second may be sent only
        // when the editor is there to receive it; together they read 50.
        QTRY_VERIFY(editor->isVisible());
        key(s, Qt::Key_0, QStringLiteral("0"));
        key(s, Qt::Key_Return, QStringLiteral("\r"));
        QTRY_VERIFY(!editor->isVisible());
        // 6:7 lies inside the rectangle and is neither of the clicked cells, so its value shows
        // that the commit reached the whole selection.
        QCOMPARE(s.table->displayText(6, 7), QStringLiteral("50"));
        QCOMPARE(shown(), QStringLiteral("16 cells \u00b7 min 50 \u00b7 max 50 \u00b7 avg 50"));

        key(s, Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
        QCOMPARE(shown(), s.table->selectionSummary());
        // The block of 50s lies between the untouched zeros and the largest corner, 88, so the
        // whole table reads 0 to 88.
        QVERIFY2(shown().startsWith(QStringLiteral("256 cells \u00b7 min 0 \u00b7 max 88")), qPrintable(shown()));
        key(s, Qt::Key_Slash, QStringLiteral("/"));
        // Interpolating between the corners 35, 50, 70 and 88 gives values inside that span, so
        // the minimum rises from 0 to 35. The average is not spelled out here; the next check
        // compares the whole line with the editor's own summary.
        QVERIFY2(shown().startsWith(QStringLiteral("256 cells \u00b7 min 35 \u00b7 max 88 \u00b7 avg ")), qPrintable(shown()));
        QCOMPARE(shown(), s.table->selectionSummary());
        QVERIFY(s.fixture.nextFrame());
        QVERIFY(grab(s.view, QStringLiteral("tableviews-selection-line.png")));

        // One undo brings the zeros back, and the line has to follow a change that came from the
        // editor and not from a key pressed in the view.
        s.table->undo();
        QVERIFY2(shown().startsWith(QStringLiteral("256 cells \u00b7 min 0 \u00b7 max 88")), qPrintable(shown()));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // An open inline edit never lands in another table: a new table, a
    // reload of the table or a replaced editor cancel it.
    void openEditIsCancelled_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("table reloaded") << "reload";
        QTest::newRow("table unloaded") << "unload";
        QTest::newRow("editor replaced") << "replace";
        QTest::newRow("enclosing pane scrolled") << "scroll";
        QTest::newRow("escape") << "escape";
        QTest::newRow("prompt closed by a reload") << "prompt";
    }
    void openEditIsCancelled()
    {
        QFETCH(QString, cause);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("Flickable { contentHeight: 2000\n"
                       "    TableEditorView { width: 700; height: 500 }\n"
                       "}",
                       {700, 500}));
        // show leaves the view at the scene's root, here the Flickable. The session is pointed at
        // the table view inside it, because cell lookups and focus checks work on that one.
        s.view = s.item(QStringLiteral("tableEditorView"));
        QVERIFY(s.view);
        // The window's first content child is the enclosing pane, which the scroll case moves.
        QQuickItem *pane = s.fixture.window->contentItem()->childItems().value(0);
        s.view->forceActiveFocus();
        const QString before = s.table->cellEditText(1, 1);
        // This case is about the operation prompt and not the inline editor, so it is handled and
        // finished here. A value of 9 is waiting in the prompt when the table is loaded again; the
        // prompt has to close without writing it.
        if (cause == QLatin1String("prompt")) {
            key(s, Qt::Key_Equal, QStringLiteral("="));
            auto *prompt = QmlViewFixture::find(s.view, QStringLiteral("tableOperationPrompt"));
            QTRY_VERIFY(prompt->property("opened").toBool());
            QmlViewFixture::find(s.view, QStringLiteral("tableOperationValue"))->setProperty("text", QStringLiteral("9"));
            QVERIFY(s.table->load(QStringLiteral("veTbl")));
            QTRY_VERIFY(!prompt->property("visible").toBool());
            QCOMPARE(s.counter.writes, 0);
            return;
        }
        key(s, Qt::Key_7, QStringLiteral("7"));
        QQuickItem *editor = s.item(QStringLiteral("tableCellEditor"));
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->property("text").toString(), QStringLiteral("7"));
        // The cursor stands behind the typed digit, so a second digit is appended: 7 and 2 read
        // 72, not 27.
        QCOMPARE(editor->property("cursorPosition").toInt(), 1);
        if (cause == QLatin1String("reload")) {
            QVERIFY(s.table->load(QStringLiteral("veTbl")));
        } else if (cause == QLatin1String("unload")) {
            s.table->unload();
        } else if (cause == QLatin1String("replace")) {
            // The replacement editor is on the same table. The cells look the same, so closing the
            // edit has to depend on the change of editor and cannot be left to a difference in the
            // table.
            QObject *other = s.fixture.services.app.createTableEditor(QStringLiteral("veTbl"));
            QVERIFY(other);
            s.view->setProperty("editor", QVariant::fromValue(other));
        } else if (cause == QLatin1String("scroll")) {
            // Scrolling the outer pane moves the cell away although the table's own grid has not
            // moved, so the view has to notice a change outside itself.
            pane->setProperty("contentY", 20.0);
        } else {
            key(s, Qt::Key_Escape, QString());
        }
        QVERIFY(!editor->isVisible());
        QCOMPARE(s.counter.writes, 0);
        // After the unload case there is no table to read a cell from, so the value is compared
        // only where one is loaded.
        if (s.table->hasTable())
            QCOMPARE(s.table->cellEditText(1, 1), before);
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The keys that open the inline editor or the operation prompt.
    void editingKeys_data()
    {
        QTest::addColumn<bool>("surface");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("editorText");  // empty: the inline editor stays hidden
        QTest::addColumn<QString>("promptLabel"); // empty: the prompt stays closed
        QTest::addColumn<QString>("promptText");
        QTest::newRow("digit replaces the text") << false << int(Qt::Key_7) << "7" << "7" << "" << "";
        QTest::newRow("F2 edits the existing text") << false << int(Qt::Key_F2) << "" << "=" << "" << "";
        QTest::newRow("minus opens the subtract prompt")
            << false << int(Qt::Key_Minus) << "-" << "" << "Subtract from selected cells:" << "";
        QTest::newRow("equals opens the set prompt") << false << int(Qt::Key_Equal) << "=" << ""
                                                     << "Set selected cells to:" << "";
        QTest::newRow("star opens the scale prompt") << false << int(Qt::Key_Asterisk) << "*" << ""
                                                     << "Multiply selected cells by:" << "";
        QTest::newRow("digit on the surface is typed into the set prompt")
            << true << int(Qt::Key_5) << "5" << "" << "Set selected cells to:" << "5";
        QTest::newRow("return on the surface opens the set prompt empty")
            << true << int(Qt::Key_Return) << "\r" << "" << "Set selected cells to:" << "";
    }
    void editingKeys()
    {
        QFETCH(bool, surface);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, editorText);
        QFETCH(QString, promptLabel);
        QFETCH(QString, promptText);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("TableEditorView {}"));
        // With the surface shown there is no cell to type into. The rows for it therefore expect
        // the prompt, with the digit already typed, where the grid would open the inline editor.
        s.view->setProperty("show3D", surface);
        s.view->forceActiveFocus();
        // Called by its full name because the fetched variable key hides the function of that name
        // in this scope.
        TableViewsTest::key(s, key, text);
        QQuickItem *editor = s.item(QStringLiteral("tableCellEditor"));
        // The prompt is made when it first opens.
        const auto promptOpened = [&] {
            QObject *prompt = QmlViewFixture::find(s.view, QStringLiteral("tableOperationPrompt"));
            return prompt && prompt->property("opened").toBool();
        };
        // "=" in the data marks the text the cell holds at the time, which is read from the editor
        // here. Other texts are taken literally, and an empty one means that the inline editor
        // stays closed.
        const QString expectedEditor = editorText == QLatin1String("=") ? s.table->cellEditText(1, 1) : editorText;
        QCOMPARE(editor->isVisible(), !expectedEditor.isEmpty());
        if (!expectedEditor.isEmpty())
            QCOMPARE(editor->property("text").toString(), expectedEditor);
        // A popup reports opened only after its opening transition, so the check is retried. Where
        // no prompt is expected it passes at once, also when the prompt object has not been
        // created.
        QTRY_COMPARE(promptOpened(), !promptLabel.isEmpty());
        if (!promptLabel.isEmpty()) {
            QCOMPARE(QmlViewFixture::find(s.view, QStringLiteral("tableOperationPrompt"))->property("label").toString(),
                     promptLabel);
            QCOMPARE(QmlViewFixture::find(s.view, QStringLiteral("tableOperationValue"))->property("text").toString(),
                     promptText);
        }
        // Opening an editor or a prompt may not change the table; only a commit does.
        QCOMPARE(s.counter.writes, 0);
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The three increment settings refuse unusable values with the prompt
    // left open; a set amount survives loading another table.
    void incrementSettings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("expected");
        // In the refused rows the expected number is the setting's starting value: 1 for the
        // amount, 1 for the percentage and 5 for the count. It shows that the refused text changed
        // nothing. The last row shows that spaces around a number and an exponent are accepted,
        // 2e0 being 2.
        QTest::newRow("zero amount refused") << "increment" << "0" << true << "incrementAmount" << 1.0;
        QTest::newRow("negative percent refused") << "percent" << "-1" << true << "percentIncrement" << 1.0;
        QTest::newRow("fractional count refused") << "count" << "2.5" << true << "incrementCount" << 5.0;
        QTest::newRow("blank refused") << "count" << "  " << true << "incrementCount" << 5.0;
        QTest::newRow("amount set") << "increment" << "0.5" << false << "incrementAmount" << 0.5;
        QTest::newRow("count set") << "count" << "3" << false << "incrementCount" << 3.0;
        QTest::newRow("percent set with exponent") << "percent" << " 2e0 " << false << "percentIncrement" << 2.0;
    }
    void incrementSettings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, stillOpen);
        QFETCH(QString, property);
        QFETCH(double, expected);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("TableEditorView {}"));
        // The prompt is opened through the view's own function, named by kind, without going
        // through the control a user would click. The text is then set on the field and applied
        // the same way.
        QVERIFY(QMetaObject::invokeMethod(s.view, "openKind", Q_ARG(QVariant, kind), Q_ARG(QVariant, QString())));
        auto *prompt = QmlViewFixture::find(s.view, QStringLiteral("tableOperationPrompt"));
        QTRY_VERIFY(prompt->property("opened").toBool());
        QmlViewFixture::find(s.view, QStringLiteral("tableOperationValue"))->setProperty("text", text);
        QVERIFY(QMetaObject::invokeMethod(s.view, "applyPrompt"));
        // Closing runs through a transition, so the state is polled. For a refused value the
        // prompt has to be open still, with the text there to be corrected.
        QTRY_COMPARE(prompt->property("opened").toBool(), stillOpen);
        QCOMPARE(s.view->property(qPrintable(property)).toDouble(), expected);
        // The same table is loaded again to show that the settings belong to the view and are not
        // reset along with the table's contents.
        QVERIFY(s.table->load(QStringLiteral("veTbl")));
        QCOMPARE(s.view->property(qPrintable(property)).toDouble(), expected);
        QCOMPARE(s.counter.writes, 0);
    }

    // The increment keys: Ctrl makes five steps, Shift scales by the
    // percentage and wins over Ctrl.
    void incrementKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("change"); // "add:<steps>" or "scale:<factor>"
        QTest::newRow("dot adds one step") << int(Qt::Key_Period) << "." << 0 << "add:1";
        QTest::newRow("ctrl dot adds five steps") << int(Qt::Key_Period) << "." << int(Qt::ControlModifier) << "add:5";
        QTest::newRow("comma subtracts one step") << int(Qt::Key_Comma) << "," << 0 << "add:-1";
        QTest::newRow("shift greater scales up") << int(Qt::Key_Greater) << ">" << int(Qt::ShiftModifier)
                                                 << "scale:1.01";
        // Both modifiers are held here. Ctrl alone would subtract five steps; the expected factor
        // of 0.99 shows that Shift decides.
        QTest::newRow("shift ctrl comma scales down")
            << int(Qt::Key_Less) << "<" << int(Qt::ShiftModifier | Qt::ControlModifier) << "scale:0.99";
    }
    void incrementKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, change);
        Session s;
        QVERIFY(s.open());
        REQUIRE_METHOD(s.table, "addToSelected(double)", "addToSelected");
        REQUIRE_METHOD(s.table, "scaleSelected(double)", "scaleSelected");
        // A starting value of 100 makes the results easy to tell apart: with a step of 1, add:5
        // gives 105, scale:1.01 gives 101 and scale:0.99 gives 99.
        QVERIFY(s.table->commitCellText(1, 1, QStringLiteral("100")));
        QVERIFY(s.show("TableEditorView {}"));
        s.table->selectCell(1, 1, false);
        s.view->forceActiveFocus();
        const double step = s.view->property("incrementAmount").toDouble();
        TableViewsTest::key(s, key, text, Qt::KeyboardModifiers(modifiers));
        const double value = s.table->cellEditText(1, 1).toDouble();
        const QStringList parts = change.split(QLatin1Char(':'));
        // The data holds the kind of change and a number, split at the colon. Steps are multiplied
        // by the view's current increment, so the rows do not depend on its default. QCOMPARE
        // allows for rounding between doubles, which 100 * 1.01 needs.
        const double expected = parts[0] == QLatin1String("add") ? 100 + parts[1].toDouble() * step
                                                                  : 100 * parts[1].toDouble();
        QCOMPARE(value, expected);
    }

    // Export and import through the dialogs' accept handlers, reported in
    // the status line.
    void tableFilesReportTheirOutcome()
    {
        Session s;
        QVERIFY(s.open());
        REQUIRE_METHOD(s.table, "exportTable(QString)", "exportTable");
        REQUIRE_METHOD(s.table, "importTable(QString)", "importTable");
        QVERIFY(s.show("TableEditorView {}"));
        // The folder and the files exported into it are removed when this object goes out of
        // scope.
        QTemporaryDir dir;
        // The dialogs are made as their tools first open them.
        QVERIFY(!QmlViewFixture::find(s.view, QStringLiteral("tableExportDialog")));
        // Invoking the clicked signal runs the button's handler without a pointer, which is enough
        // to have the dialog created.
        QVERIFY(QMetaObject::invokeMethod(s.item(QStringLiteral("tableExportButton")), "clicked"));
        QVERIFY(QMetaObject::invokeMethod(s.item(QStringLiteral("tableImportButton")), "clicked"));
        auto *exportDialog = QmlViewFixture::find(s.view, QStringLiteral("tableExportDialog"));
        auto *importDialog = QmlViewFixture::find(s.view, QStringLiteral("tableImportDialog"));
        QVERIFY(exportDialog && importDialog);
        // The name is given without an ending, and the file expected afterwards is ve.table, so
        // the export has to add the ending. Setting the file and invoking accepted takes the place
        // of a user's choice in the dialog.
        exportDialog->setProperty("selectedFile", QUrl::fromLocalFile(dir.filePath(QStringLiteral("ve"))));
        QVERIFY(QMetaObject::invokeMethod(exportDialog, "accepted"));
        QCOMPARE(s.fixture.services.app.statusMessage(), QStringLiteral("Table exported"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("ve.table"))));
        importDialog->setProperty("selectedFile", QUrl::fromLocalFile(dir.filePath(QStringLiteral("ve.table"))));
        QVERIFY(QMetaObject::invokeMethod(importDialog, "accepted"));
        QCOMPARE(s.fixture.services.app.statusMessage(), QStringLiteral("Table imported"));
        // An open dialog only takes a file that exists: a file that is no
        // table is refused.
        QFile broken(dir.filePath(QStringLiteral("broken.table")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The file announces 2 rows and 2 columns but holds only two numbers, and the loaded table
        // has 16 x 16 values. The import has to refuse it and say so in the status line.
        broken.write("<tableData><table rows=\"2\" cols=\"2\">1 2</table></tableData>");
        broken.close();
        importDialog->setProperty("selectedFile", QUrl::fromLocalFile(broken.fileName()));
        QVERIFY(QMetaObject::invokeMethod(importDialog, "accepted"));
        QCOMPARE(s.fixture.services.app.statusMessage(), QStringLiteral("Table import failed (dimensions must match)"));
    }

    void gridImage()
    {
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("TableEditorView {}"));
        s.table->selectCell(3, 3, false);
        // Extending from 3:3 gives a block of three rows and four columns. The edit at 8:8 lies
        // outside it, so the picture shows a selection and an edit mark apart from each other.
        s.table->selectCell(5, 6, true);
        QVERIFY(s.table->commitCellText(8, 8, QStringLiteral("200")));
        QVERIFY(s.fixture.nextFrame());
        QQuickItem *mark = s.item(QStringLiteral("tableEditedMark:8:8"));
        QVERIFY(mark);
        // The mark follows the committed value through bindings, so its appearance is waited for
        // before the picture is taken.
        QTRY_VERIFY(mark->isVisible());
        QVERIFY(grab(s.view, QStringLiteral("tableviews-grid.png")));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // A box drag on the surface selects the points inside it; a box around
    // nothing leaves the selection as it was.
    void surfaceBoxSelects()
    {
        Session s;
        QVERIFY(s.open());
        REQUIRE_METHOD(s.table, "surfaceData()", "surfaceData");
        REQUIRE_METHOD(s.table, "selectCells(QVariantList,int)", "selectCells");
        QVERIFY(s.show("TableEditorView { show3D: true }"));
        QQuickItem *surface = s.item(QStringLiteral("tableSurface"));
        QVERIFY(surface && surface->isVisible());
        // The surface has to have its data before a box can find points in it.
        QTRY_VERIFY(surface->property("valid").toBool());
        s.table->selectCell(1, 1, false);
        // A small box in the lower left corner, from 40 to 30 px above the bottom edge, where no
        // point of the surface is drawn. The cell selected just before has to remain selected.
        const QPointF empty0 = surface->mapToScene({4, surface->height() - 40});
        const QPointF empty1 = surface->mapToScene({30, surface->height() - 30});
        QTest::mousePress(s.window(), Qt::LeftButton, {}, empty0.toPoint());
        QTest::mouseMove(s.window(), empty1.toPoint());
        QTest::mouseRelease(s.window(), Qt::LeftButton, {}, empty1.toPoint());
        QVERIFY(s.table->isSelected(1, 1));

        const QPointF a = surface->mapToScene({1, 1});
        const QPointF b = surface->mapToScene({surface->width() - 2, surface->height() - 2});
        QTest::mousePress(s.window(), Qt::LeftButton, {}, a.toPoint());
        // A short move first makes this a drag, and the second goes to the far corner. The box
        // then covers nearly the whole view, so 16:16 and 1:16, at opposite ends of the columns,
        // have to be inside.
        QTest::mouseMove(s.window(), (a + QPointF(20, 20)).toPoint());
        QTest::mouseMove(s.window(), b.toPoint());
        QTest::mouseRelease(s.window(), Qt::LeftButton, {}, b.toPoint());
        QVERIFY(s.table->isSelected(16, 16));
        QVERIFY(s.table->isSelected(1, 16));
        QVERIFY(grab(s.view, QStringLiteral("tableviews-surface.png")));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The surface with an editor object of its own (as an embedding view
    // passes one): a box passes the points inside it with the mode of the
    // modifiers held at the press, a click selects the nearest point.
    void surfaceSelectsOnAnyEditor_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("wholeView"); // false: a box around nothing
        QTest::addColumn<QString>("expected");
        QTest::newRow("box replaces") << 0 << true << "cells 0,1,2,3,4,5,6,7,8 mode 0";
        QTest::newRow("shift box adds") << int(Qt::ShiftModifier) << true << "cells 0,1,2,3,4,5,6,7,8 mode 1";
        // Ctrl is held together with Shift here, and the mode is 2 and not 1, so Ctrl decides when
        // both are down.
        QTest::newRow("ctrl box toggles") << int(Qt::ControlModifier | Qt::ShiftModifier) << true
                                          << "cells 0,1,2,3,4,5,6,7,8 mode 2";
        // The two spaces are intended: the empty list of points joins to an empty string between
        // the words. The surface still makes the call, and leaving the selection as it was is up
        // to the editor that receives it.
        QTest::newRow("empty box passes an empty list") << 0 << false << "cells  mode 0";
    }
    void surfaceSelectsOnAnyEditor()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, wholeView);
        QFETCH(QString, expected);
        Session s;
        // No project is opened. The scene's own object plays the editor and keeps the last call in
        // its log, so the test sees exactly what the surface passes on.
        QVERIFY(s.show(kSurfaceScene, {800, 600}));
        QQuickItem *surface = s.item(QStringLiteral("tableSurface"));
        QObject *editor = surface->property("editor").value<QObject *>();
        QTRY_VERIFY(surface->property("valid").toBool());
        const QPointF a = surface->mapToScene(wholeView ? QPointF(1, 1) : QPointF(4, surface->height() - 40));
        const QPointF b = surface->mapToScene(wholeView ? QPointF(surface->width() - 2, surface->height() - 2)
                                                        : QPointF(30, surface->height() - 30));
        const auto held = Qt::KeyboardModifiers(modifiers);
        QTest::mousePress(s.window(), Qt::LeftButton, held, a.toPoint());
        QTest::mouseMove(s.window(), (a + QPointF(10, 10)).toPoint());
        QTest::mouseMove(s.window(), b.toPoint());
        QTest::mouseRelease(s.window(), Qt::LeftButton, held, b.toPoint());
        QCOMPARE(editor->property("log").toString(), expected);
        // The band drawn during the drag has to be gone after the release.
        QVERIFY(!s.item(QStringLiteral("tableSurfaceBand"))->isVisible());

        // A click near a point selects it; Shift extends.
        editor->setProperty("log", QString());
        QVariant point;
        // Asks the surface where it draws the point at row 1, column 2 with the height 60. In the
        // 3 x 3 data that is index 1 * 3 + 2 = 5, whose value is 60. The editor counts cells from
        // 1 because of the headers, so the click has to arrive as row 2, column 3.
        QVERIFY(QMetaObject::invokeMethod(surface, "project", Q_RETURN_ARG(QVariant, point), Q_ARG(QVariant, 1),
                                          Q_ARG(QVariant, 2), Q_ARG(QVariant, 60)));
        const QVariantList p = point.toList();
        // The click lands 3 px to the right of the point and 2 px above it, so that finding the
        // nearest point is tested and not an exact hit.
        const QPoint at = surface->mapToScene({p.value(0).toDouble() + 3, p.value(1).toDouble() - 2}).toPoint();
        QTest::mouseClick(s.window(), Qt::LeftButton, Qt::ShiftModifier, at);
        QCOMPARE(editor->property("log").toString(), QStringLiteral("select 2 3 true"));
        QVERIFY(grab(surface, QStringLiteral("tableviews-surface-%1.png").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The rebin dialog: opening takes a snapshot, a spread changes the
    // drafts and the preview, Apply writes and closes.
    void rebinDialogFlow()
    {
        Session s;
        QVERIFY(s.open());
        REQUIRE_METHOD(s.table, "rebinData()", "rebinData");
        REQUIRE_METHOD(s.table, "rebinPreview(QVariantList,QVariantList,bool)", "rebinPreview");
        REQUIRE_METHOD(s.table, "rebin(QVariantList,QVariantList,bool)", "rebin");
        QVERIFY(s.show("TableEditorView {}", {1200, 900}));
        QQuickItem *tool = s.item(QStringLiteral("openRebin"));
        QVERIFY(tool && tool->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(tool, "clicked"));
        auto *dialog = QmlViewFixture::find(s.view, QStringLiteral("rebinDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The dialog's copy of the breakpoints, taken when it opened. The start and end fields
        // have to show its first and last entries.
        const QVariantMap axes = dialog->property("axes").toMap();
        const QVariantList x = axes.value(QStringLiteral("x")).toList();
        QVERIFY(x.size() >= 2);
        auto *start = QmlViewFixture::findItem(s.window()->contentItem(), QStringLiteral("rebinXStart"));
        auto *end = QmlViewFixture::findItem(s.window()->contentItem(), QStringLiteral("rebinXEnd"));
        QVERIFY(start && end);
        QCOMPARE(start->property("text").toString(), x.first().toString());
        QCOMPARE(end->property("text").toString(), x.last().toString());
        QVERIFY(QmlViewFixture::findItem(s.window()->contentItem(), QStringLiteral("rebinInterpolate")));

        // A start that is no number has to leave a message and not spread anything. The message
        // has to go again after the next good spread.
        start->setProperty("text", QStringLiteral("abc"));
        QVERIFY(QMetaObject::invokeMethod(QmlViewFixture::findItem(s.window()->contentItem(), QStringLiteral("rebinXSpread")),
                                          "clicked"));
        QCOMPARE(dialog->property("errorText").toString(), QStringLiteral("Enter a numeric start and end"));

        start->setProperty("text", QStringLiteral("10"));
        // The end is chosen so that the steps come out even: with 16 breakpoints it is 160, and
        // the spread runs 10, 20, 30 and so on, as (160 - 10) / 15 = 10.
        end->setProperty("text", QString::number(10 * x.size()));
        QVERIFY(QMetaObject::invokeMethod(QmlViewFixture::findItem(s.window()->contentItem(), QStringLiteral("rebinXSpread")),
                                          "clicked"));
        QCOMPARE(dialog->property("draftX").toStringList().first(), QStringLiteral("10"));
        QCOMPARE(dialog->property("errorText").toString(), QString());
        // This button applies the drafts to the table and closes the dialog. Cell 0:1 is the first
        // breakpoint along the top, so it reads 10 once the drafts have been written.
        QVERIFY(QMetaObject::invokeMethod(QmlViewFixture::findItem(s.window()->contentItem(), QStringLiteral("rebinInterpolate")),
                                          "clicked"));
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QCOMPARE(s.table->cellEditText(0, 1), QStringLiteral("10"));
        QVERIFY(s.table->canUndo());
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // A drag on the graph writes once at its end: one undo step restores
    // the curve.
    void curveDragIsOneUndoStep()
    {
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("CurveEditorView {}"));
        QQuickItem *graph = s.item(QStringLiteral("curveGraph"));
        QVERIFY(graph);
        const QVariantList before = s.curve->yValues();
        QVariant bounds;
        QVERIFY(QMetaObject::invokeMethod(graph, "bounds", Q_RETURN_ARG(QVariant, bounds)));
        QVariant pixel;
        // The graph itself converts a data point to pixels, with the bounds it draws by. The press
        // thus lands on point 3 whatever the scale and the margins are.
        QVERIFY(QMetaObject::invokeMethod(graph, "toPixel", Q_RETURN_ARG(QVariant, pixel),
                                          Q_ARG(QVariant, s.curve->xValues().value(3)),
                                          Q_ARG(QVariant, before.value(3)), Q_ARG(QVariant, bounds)));
        const QVariantMap p = pixel.toMap();
        const QPointF at = graph->mapToScene({p.value(QStringLiteral("x")).toDouble(), p.value(QStringLiteral("y")).toDouble()});
        QTest::mousePress(s.window(), Qt::LeftButton, {}, at.toPoint());
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(s.window(), (at - QPointF(0, 15 * step)).toPoint());
        // During the drag nothing may reach the project; otherwise the moves would leave a trail
        // of undo steps and send half-way values on.
        QCOMPARE(s.counter.writes, 0);
        // The release is at the place of the last move, 4 * 15 = 60 px above the point. Upward on
        // the screen means a larger value, so point 3 has to have grown while its neighbour is
        // unchanged.
        QTest::mouseRelease(s.window(), Qt::LeftButton, {}, (at - QPointF(0, 60)).toPoint());
        QVERIFY(s.curve->yValues().value(3).toDouble() > before.value(3).toDouble());
        QCOMPARE(s.curve->yValues().value(2), before.value(2));
        // How many field writes the edit takes is left open here. That it is one step is shown by
        // the single undo, which restores the curve and empties the stack.
        QVERIFY(s.counter.writes >= 1);
        QVERIFY(s.curve->canUndo());
        s.curve->undo();
        QCOMPARE(s.curve->yValues(), before);
        QVERIFY(!s.curve->canUndo());
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // A value typed on a selected run writes the whole run in one step;
    // unusable text keeps the input open; Escape writes nothing.
    void curveTypedRun_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("finish");
        QTest::addColumn<bool>("written");
        QTest::newRow("number on a run") << "5" << int(Qt::Key_Return) << true;
        QTest::newRow("text no number") << "abc" << int(Qt::Key_Return) << false;
        QTest::newRow("escape") << "5" << int(Qt::Key_Escape) << false;
    }
    void curveTypedRun()
    {
        QFETCH(QString, typed);
        QFETCH(int, finish);
        QFETCH(bool, written);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("CurveEditorView {}"));
        const QVariantList before = s.curve->yValues();
        // The first call selects point 1 in column 1, the column of the y values; the second
        // extends to point 4. The run is points 1 to 4, and the cell called last has the focus.
        QVERIFY(QMetaObject::invokeMethod(s.view, "selectCell", Q_ARG(QVariant, 1), Q_ARG(QVariant, 1), Q_ARG(QVariant, false)));
        QVERIFY(QMetaObject::invokeMethod(s.view, "selectCell", Q_ARG(QVariant, 4), Q_ARG(QVariant, 1), Q_ARG(QVariant, true)));
        QQuickItem *cell = s.item(QStringLiteral("curveCell:4:1"));
        QVERIFY(cell);
        QTRY_VERIFY(cell->hasActiveFocus());
        // The digit opens the input in the focused cell. Its text is then set directly, so that
        // the row's text is tested whole.
        key(s, Qt::Key_5, QStringLiteral("5"));
        QQuickItem *input = s.item(QStringLiteral("curveCellInput:4:1"));
        QTRY_VERIFY(input->isVisible());
        input->setProperty("text", typed);
        key(s, finish, finish == Qt::Key_Return ? QStringLiteral("\r") : QString());
        const QVariantList after = s.curve->yValues();
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(after.value(i).toDouble(), written ? 5.0 : before.value(i).toDouble());
        // Points 0 and 5 border the run on either side and have to keep their values.
        QCOMPARE(after.value(0), before.value(0));
        QCOMPARE(after.value(5), before.value(5));
        // Only Return on unusable text leaves the input open, so that the text can be corrected. A
        // commit and Escape both close it.
        QCOMPARE(input->isVisible(), !written && finish == Qt::Key_Return);
        QCOMPARE(s.curve->canUndo(), written);
        if (written) {
            s.curve->undo();
            QCOMPARE(s.curve->yValues(), before);
        }
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // An open input never writes into another curve: loading a curve or
    // replacing the editor closes it unwritten.
    void curveInputCancelled_data()
    {
        QTest::addColumn<bool>("replaceEditor");
        QTest::newRow("another curve loaded") << false;
        QTest::newRow("editor replaced") << true;
    }
    void curveInputCancelled()
    {
        QFETCH(bool, replaceEditor);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("CurveEditorView {}"));
        QVERIFY(QMetaObject::invokeMethod(s.view, "selectCell", Q_ARG(QVariant, 2), Q_ARG(QVariant, 1), Q_ARG(QVariant, false)));
        QQuickItem *cell = s.item(QStringLiteral("curveCell:2:1"));
        QTRY_VERIFY(cell->hasActiveFocus());
        key(s, Qt::Key_9, QStringLiteral("9"));
        QQuickItem *input = s.item(QStringLiteral("curveCellInput:2:1"));
        QTRY_VERIFY(input->isVisible());
        if (replaceEditor) {
            // The new editor is on another curve, whose point 2 would be overwritten if the
            // waiting 9 were still committed.
            QObject *other = s.fixture.services.app.createCurveEditor(QStringLiteral("gaugeCurve"));
            QVERIFY(other);
            s.view->setProperty("editor", QVariant::fromValue(other));
        } else {
            QVERIFY(s.curve->load(QStringLiteral("gaugeCurve")));
        }
        QVERIFY(s.fixture.nextFrame());
        // Looked up again because the cells may have been made anew for the new curve, and the
        // earlier pointer could then refer to an item that no longer exists. Both outcomes are
        // accepted: no such item, or a hidden input.
        input = s.item(QStringLiteral("curveCellInput:2:1"));
        QVERIFY(!input || !input->isVisible());
        QCOMPARE(s.counter.writes, 0);
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // A curve without a gauge runs its points across the bottom; one with a
    // gauge puts a vertical grid beside the graph, and while the dashboard
    // knows no such gauge its box stays hidden.
    void curveArrangement_data()
    {
        QTest::addColumn<QString>("curveId");
        QTest::addColumn<bool>("horizontal");
        QTest::newRow("no gauge") << "loadCurve" << true;
        QTest::newRow("with a gauge") << "gaugeCurve" << false;
    }
    void curveArrangement()
    {
        QFETCH(QString, curveId);
        QFETCH(bool, horizontal);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.curve->load(curveId));
        QVERIFY(s.show("CurveEditorView {}"));
        QCOMPARE(s.view->property("horizontal").toBool(), horizontal);
        // A curve that names a gauge shows the dashboard's gauge above its grid.
        QQuickItem *gauge = s.item(QStringLiteral("curveGauge"));
        QCOMPARE(gauge->isVisible(), !horizontal);
        // The gauge's box has to give up its height too when hidden; an invisible box that kept it
        // would leave a gap above the points.
        QCOMPARE(gauge->height() > 0, !horizontal);
        QVERIFY(s.item(QStringLiteral("curveCell:3:1")));
        QVERIFY(grab(s.view, QStringLiteral("tableviews-curve-%1.png").arg(curveId)));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // In a curve grid whose points run down, each column's header stands
    // over its cells: while the grid's scroll bar shows, the headers share
    // the width the cells get beside it, and none lies over the bar.
    void curveHeadersStandOverTheirCells_data()
    {
        QTest::addColumn<QString>("curveId");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("flipXy");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("barShown");
        QTest::newRow("gauge, every point in sight") << "gaugeCurve" << QSize(1280, 800) << false << "Dark" << false;
        QTest::newRow("gauge, 760x620") << "gaugeCurve" << QSize(760, 620) << false << "Dark" << true;
        QTest::newRow("32 points, axes swapped, dark") << "longCurve" << QSize(1280, 800) << true << "Dark" << true;
        QTest::newRow("32 points, axes swapped, light") << "longCurve" << QSize(1280, 800) << true << "Light" << true;
    }
    void curveHeadersStandOverTheirCells()
    {
        QFETCH(QString, curveId);
        QFETCH(QSize, size);
        QFETCH(bool, flipXy);
        QFETCH(QString, theme);
        QFETCH(bool, barShown);
        Session s;
        s.fixture.services.theme.setThemeName(theme);
        QVERIFY(s.open());
        // Only the first switch, the swapped axes, is used. It makes the curve of 32 points run
        // down, the arrangement this test is about; the horizontal property is checked below to be
        // sure of that.
        s.fixture.services.app.setTableOrientation(flipXy, false, false);
        QVERIFY(s.curve->load(curveId));
        QVERIFY(s.show("CurveEditorView { liveTrackingEnabled: false }", size));
        QVERIFY(s.fixture.nextFrame());
        QVERIFY(!s.view->property("horizontal").toBool());
        QVERIFY(grab(s.view, QStringLiteral("tableviews-curve-headers-%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()))
                                 .replace(QLatin1Char(' '), QLatin1Char('-'))
                                 .remove(QLatin1Char(','))));
        QQuickItem *grid = s.item(QStringLiteral("curveGrid"));
        QVERIFY(grid);
        // Measures the grid's scroll bars against its cells. The row says whether a vertical bar
        // is expected, so the bar case cannot pass by simply having no bar.
        const GridBarsClear bars = gridBarsClear(grid);
        QCOMPARE(bars.shown(true), barShown);
        const auto sceneRect = [](const QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const int columns = s.view->property("columnCount").toInt();
        QVERIFY(columns >= 2);
        // The cells of row 0 stand for their columns. The header and the cell have different
        // parents, so both are compared in window coordinates, with 1 px allowed for the centre
        // and for the width.
        for (int column = 0; column < columns; ++column) {
            QQuickItem *header = s.item(QStringLiteral("curveHeader:%1").arg(column));
            QQuickItem *cell = s.item(QStringLiteral("curveCell:0:%1").arg(column));
            QVERIFY(header && cell);
            const QRectF over = sceneRect(header);
            const QRectF under = sceneRect(cell);
            const QString at = QStringLiteral("column %1: header at x %2..%3, cells at x %4..%5; %6")
                                   .arg(column)
                                   .arg(over.left())
                                   .arg(over.right())
                                   .arg(under.left())
                                   .arg(under.right())
                                   .arg(bars.text());
            QVERIFY2(qAbs(over.center().x() - under.center().x()) <= 1, qPrintable(at));
            QVERIFY2(qAbs(over.width() - under.width()) <= 1, qPrintable(at));
            // Only a vertical bar can take width from the columns. A header that reaches past the
            // bar's left edge would lie over it.
            for (const GridBar &bar : bars.bars)
                QVERIFY2(!bar.vertical || over.right() <= bar.area.left() + 0.5, qPrintable(at));
        }
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The grid grows to its page, up to a readable size, with the text
    // kept at its limit; the axis titles read across and carry their units.
    void tableFillsItsPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("760x620") << QSize(760, 620);
    }
    void tableFillsItsPage()
    {
        QFETCH(QSize, size);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.show("TableEditorView {}", size));
        QVERIFY(grab(s.view, QStringLiteral("tableviews-page-%1.png").arg(size.width())));
        QQuickItem *grid = s.item(QStringLiteral("tableGrid"));
        QVERIFY(grid);
        const int rows = s.view->property("gridRows").toInt();
        const int cols = s.view->property("gridCols").toInt();
        const double rowUnit = s.view->property("rowUnit").toDouble();
        const double columnUnit = s.view->property("columnUnit").toDouble();
        // Either the cells fill the grid (to the whole pixels they are cut
        // to) or they reached their readable cap.
        const bool widthFilled = cols * (columnUnit + 1) >= grid->width() - cols;
        // Rows are cut to whole pixels, which loses less than 1 px per row, so up to one pixel for
        // each row may stay free. With 17 rows in 600 px, 600 / 17 = 35.29 is cut to a step of 35,
        // and 17 * 35 = 595 is still above 600 - 17 = 583. The width is judged in the same way.
        const bool heightFilled = rows * (rowUnit + 1) >= grid->height() - rows;
        QVERIFY2(widthFilled || columnUnit == s.view->property("maxColumnWidth").toDouble(),
                 qPrintable(QStringLiteral("%1 columns of %2 px in %3").arg(cols).arg(columnUnit).arg(grid->width())));
        QVERIFY2(heightFilled || rowUnit == s.view->property("maxRowHeight").toDouble(),
                 qPrintable(QStringLiteral("%1 rows of %2 px in %3").arg(rows).arg(rowUnit).arg(grid->height())));
        // The lower limit keeps a grid from passing because it fills the page with rows that are
        // too low to read; the next check holds the upper limits, 40 px for rows and 96 px for
        // columns.
        QVERIFY2(rowUnit > 23, qPrintable(QString::number(rowUnit)));
        QVERIFY(rowUnit <= 40 && columnUnit <= 96);
        QCOMPARE(s.view->property("cellFont").toInt(), 16);

        QQuickItem *xTitle = s.item(QStringLiteral("tableXTitle"));
        QQuickItem *yTitle = s.item(QStringLiteral("tableYTitle"));
        QCOMPARE(xTitle->property("text").toString(), QStringLiteral("RPM"));
        QCOMPARE(yTitle->property("text").toString(), QStringLiteral("Load (kPa)"));
        for (QQuickItem *title : {xTitle, yTitle}) {
            QVERIFY(!title->property("truncated").toBool());
            QVERIFY2(title->property("lineCount").toInt() == 1, "a title reads on one line");
        }
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The table's own page in a window of a fixed size reads no worse at a
    // larger interface size: its numbers take the largest table text of
    // that size (16 px up to 100 %, 24 px at 150 %), never smaller than at
    // the size below it, in rows no lower than at 100 %, each number whole;
    // up to 100 % all its rows show, and where the larger headings leave
    // them no room the grid scrolls to every one of them. Below 100 % the
    // rows are no higher than at 100 %: the room the smaller headings leave
    // does not make them read larger.
    void tablePageReadsNoSmallerAtLargerSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void tablePageReadsNoSmallerAtLargerSizes()
    {
        QFETCH(QSize, size);
        QStringList seen;
        int lastFont = 0;
        double rows75 = 0;
        double rows100 = 0;
        // The order matters: the sizes rise, so the font is compared with that of the size before,
        // the row height at 75 % is at hand when 100 % is measured, and the height at 100 % when
        // 150 % is. A new session for each size keeps leftovers of the previous layout out.
        for (const double scale : {0.75, 1.0, 1.5}) {
            Session s;
            QVERIFY(s.open());
            s.fixture.services.theme.setUiScale(scale);
            QVERIFY(s.show("TableEditorView {}", size));
            QVERIFY(s.fixture.nextFrame());
            QVERIFY(grab(s.view, QStringLiteral("tableviews-page-%1-%2.png").arg(size.width()).arg(qRound(scale * 100))));
            QQuickItem *grid = s.item(QStringLiteral("tableGrid"));
            QVERIFY(grid);
            const int font = s.view->property("cellFont").toInt();
            const double rowUnit = s.view->property("rowUnit").toDouble();
            const GridRowsShown rows = gridRowsShown(s.view);
            // The measures of the earlier sizes stay in the text, so a failure at 150 % also shows
            // what was found at 75 % and 100 %.
            seen << QStringLiteral("%1 %: %2 px in rows of %3 px (%4)").arg(scale * 100).arg(font).arg(rowUnit).arg(rows.text());
            const QString at = seen.join(QStringLiteral(", "));
            QVERIFY2(font >= lastFont, qPrintable(at));
            // The factor does not go below 1: 75 % and 100 % both give 16 px, and 150 % gives 24
            // px.
            QVERIFY2(font == qRound(16 * qMax(1.0, scale)), qPrintable(at));
            QVERIFY2(rows.complete(), qPrintable(at));
            if (scale <= 1)
                QVERIFY2(grid->property("contentHeight").toReal() <= grid->height() + 1, qPrintable(at));
            if (scale < 1)
                rows75 = rowUnit;
            else if (scale == 1)
                rows100 = rowUnit;
            else
                QVERIFY2(rowUnit >= rows100, qPrintable(at));
            // Tested only when 100 % is measured, because by then both row heights are known.
            // Equal heights are accepted.
            QVERIFY2(scale != 1 || rows75 <= rowUnit, qPrintable(at));
            const QStringList cut = valuesCut(s.view);
            QVERIFY2(cut.isEmpty(), qPrintable(at + QStringLiteral(": cut ") + cut.join(QLatin1Char(' '))));
            lastFont = font;
            QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
        }
        qInfo("%s", qPrintable(seen.join(QStringLiteral(", "))));
    }

    // The same in the main window, where the table's page is the pane
    // beside the project explorer, under the menus and the tool bar, whose
    // headings grow with the interface size too: a 16 x 16 table of bytes,
    // one of tenths over wide breakpoints and one of hundredths, opened from
    // the menus bare or in a dialog under a panel of settings. The numbers
    // never read smaller at a larger size; at 100 % and above they read at
    // least at the page's text size of that size, and rows that the pane
    // has no room for scroll, all of them reachable, rather than shrink.
    // A table opened bare keeps rows no lower than at 100 % above it and no
    // higher below it; in a dialog, no table's rows are higher below 100 %
    // than the pane's growth gives them (the dashboard's page fills the
    // room the window's smaller bars leave).
    // Every number stands whole in its cell.
    // Grabs go to tableviews-pane-<row>-<scale>.png beside the test.
    void tableInTheMainWindowsPaneReadsNoSmaller_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QSize>("window");
        // Four kinds of table at two window sizes make eight rows. The size is part of the row's
        // name, which also becomes part of the image's file name.
        for (const QSize window : {QSize(1280, 800), QSize(1920, 1080)}) {
            const QByteArray size = QByteArray::number(window.width()) + "x" + QByteArray::number(window.height());
            QTest::newRow("bytes-" + size) << "tables-ecu.ini" << "veTbl" << window;
            QTest::newRow("tenths-" + size) << "tenths-tables-ecu.ini" << "veTableTbl" << window;
            QTest::newRow("hundredths-" + size) << "tenths-tables-ecu.ini" << "lambdaTableTbl" << window;
            QTest::newRow("tenths-dialog-" + size) << "tenths-tables-ecu.ini" << "veTableDialog" << window;
        }
    }
    void tableInTheMainWindowsPaneReadsNoSmaller()
    {
        QFETCH(QString, definition);
        QFETCH(QString, target);
        QFETCH(QSize, window);
        QStringList seen;
        int lastFont = 0;
        double rows75 = 0;
        double rows100 = 0;
        double pane75 = 0;
        // Targets ending in Tbl open the table on a page of its own, while veTableDialog opens it
        // inside a dialog with settings above it. The limits on row heights further down differ
        // between the two.
        const bool bare = target.endsWith(QLatin1String("Tbl"));
        for (const double scale : {0.75, 1.0, 1.5}) {
            QmlViewFixture fixture;
            QVERIFY(openViewProject(fixture, definition));
            // Only this definition has the fields the helper fills; the table of bytes keeps the
            // values the project starts with.
            if (definition == QLatin1String("tenths-tables-ecu.ini"))
                fillTenthsTables(fixture.services.app.projectManager());
            fixture.services.theme.setUiScale(scale);
            QVERIFY(fixture.show("MainView { }", window));
            QQuickItem *root = fixture.window->contentItem();
            fixture.services.app.navigate(target);
            QQuickItem *table = nullptr;
            // The view appears some time after the navigation, and its text size is worked out
            // later still. The search is repeated with each try, so the pointer is that of the
            // view found last and the size is known to be set.
            QTRY_VERIFY((table = QmlViewFixture::findItem(root, QStringLiteral("tableEditorView")))
                        && table->property("cellFont").toInt() > 0);
            QVERIFY(fixture.nextFrame());
            QTest::qWait(50);
            QVERIFY(fixture.nextFrame());
            const int font = table->property("cellFont").toInt();
            const GridRowsShown rows = gridRowsShown(table);
            seen << QStringLiteral("%1 %: %2 px in rows of %3 px, columns of %4 px (%5)")
                        .arg(scale * 100)
                        .arg(font)
                        .arg(table->property("rowUnit").toDouble())
                        .arg(table->property("columnUnit").toDouble())
                        .arg(rows.text());
            QVERIFY(grab(fixture.window->contentItem(),
                         QStringLiteral("tableviews-pane-%1-%2.png")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(qRound(scale * 100))));
            // The header row is not among the 16. Checking the number first keeps the completeness
            // check from passing on a grid with too few rows.
            QCOMPARE(rows.rows, 16);
            QVERIFY2(rows.complete(), qPrintable(seen.join(QStringLiteral("; "))));
            QVERIFY2(font >= lastFont, qPrintable(seen.join(QStringLiteral("; "))));
            if (scale >= 1)
                QVERIFY2(font >= fixture.services.theme.fontBase(), qPrintable(seen.join(QStringLiteral("; "))));
            const double rowUnit = table->property("rowUnit").toDouble();
            QQuickItem *pane = QmlViewFixture::findItem(root, QStringLiteral("textViewHost"));
            QVERIFY(pane);
            if (scale < 1) {
                rows75 = rowUnit;
                pane75 = pane->height();
            } else if (scale == 1) {
                rows100 = rowUnit;
            } else if (bare) {
                QVERIFY2(rowUnit >= rows100, qPrintable(seen.join(QStringLiteral("; "))));
            }
            // In a dialog the pane may be higher at 75 %, as the bars around it are smaller, and
            // the rows may grow in the same proportion. With panes of 700 and 650 px the factor is
            // 1.077, so rows of 30 px at 100 % allow 30 * 1.077 + 0.5 = 32.8 px at 75 %. A bare
            // table gets no such allowance.
            const double grown = bare ? 1.0 : std::max(1.0, pane75 / pane->height());
            QVERIFY2(scale != 1 || rows75 <= rowUnit * grown + 0.5,
                     qPrintable(seen.join(QStringLiteral("; ")) + QStringLiteral("; the pane %1 px high at 75 %, %2 px at 100 %")
                                                                    .arg(pane75)
                                                                    .arg(pane->height())));
            const QStringList cut = valuesCut(table);
            QVERIFY2(cut.isEmpty(), qPrintable(seen.join(QStringLiteral("; ")) + QStringLiteral(": cut ") + cut.join(QLatin1Char(' '))));
            // The cursor moved to the last row brings it into sight under
            // the breakpoints, scrolled or not.
            QString why;
            // The call stands before the || so that the cursor is moved for a table in a dialog as
            // well, and warnings caused by that are caught. The result itself counts only for a
            // table opened bare, since in a dialog the surrounding page may scroll.
            QVERIFY2(cursorRowInSight(fixture, table, fixture.services.app.tableEditor(), &why) || !bare, qPrintable(why));
            lastFont = font;
            QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        }
        qInfo("%s", qPrintable(seen.join(QStringLiteral("; "))));
    }

    // The cell the grid follows stands whole in sight whatever the order of
    // what changes its room: random steps of window size, interface size,
    // breakpoints over or under the grid, cursor moves and live points, on
    // the tenths table in the main window's pane. The cell followed is the
    // cursor's after the cursor moved, the live cell's after the live point
    // entered another cell; a live point that stays in its cell leaves the
    // grid where it is. After every step that cell and, in the first value
    // row or column, its headers stand whole in the grid's viewport. The
    // project's own live stream is held still: only the steps move the
    // point. Fixed seeds; a failure prints the steps.
    void followedCellStaysInSight()
    {
        QmlViewFixture fixture;
        // The scale is put back however the test ends, also when a failed check returns early. The
        // guard is declared after the fixture and so runs before the fixture is destroyed, while
        // the reference it holds is still good.
        const auto reset = qScopeGuard([&fixture] {
            fixture.services.theme.setUiScale(1.0);
            fixture.nextFrame();
        });
        QVERIFY(openViewProject(fixture, QStringLiteral("tenths-tables-ecu.ini")));
        AppController &app = fixture.services.app;
        fillTenthsTables(app.projectManager());
        QVERIFY(fixture.show("MainView { }", QSize(1280, 800)));
        QQuickItem *root = fixture.window->contentItem();
        app.navigate(QStringLiteral("veTableTbl"));
        TableEditorController *editor = app.tableEditor();
        QQuickItem *table = nullptr;
        QTRY_VERIFY((table = QmlViewFixture::findItem(root, QStringLiteral("tableEditorView")))
                    && table->property("cellFont").toInt() > 0);
        table->setProperty("liveTrackingEnabled", false);
        const int rows = table->property("gridRows").toInt();
        const int cols = table->property("gridCols").toInt();
        QCOMPARE(rows, 17);
        QCOMPARE(cols, 17);
        const QList<double> sizes{0.75, 1.0, 1.25, 1.5};
        for (const quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 4u})) {
            // The generator is seeded with a known number, so the same steps come again on every
            // run and a reported seed can be repeated. The list of steps starts anew for each
            // seed.
            QRandomGenerator random(seed);
            QStringList steps;
            // The model: the cell the grid follows and the live cell it
            // followed last.
            QPoint followed(-1, -1);
            // The live cell is taken from the view and not assumed, because the ECU may already
            // have placed the point before following was switched off. Otherwise a first step into
            // that same cell would be taken for a change.
            QPoint live(table->property("followedTraceRow").toInt(), table->property("followedTraceCol").toInt());
            editor->selectCell(1, 1, false);
            followed = QPoint(1, 1);
            steps << QStringLiteral("cursor 1:1");
            for (int step = 0; step < 24; ++step) {
                // bounded(6) yields 0 to 5: five cases are listed, and 5 falls to the default, the
                // live point. The first three change the room the grid has and leave the followed
                // cell as it was.
                switch (random.bounded(6)) {
                case 0:
                    steps << resizeWindowAtRandom(fixture, random, QSize(1100, 700), QSize(821, 381));
                    break;
                case 1:
                    steps << scaleTextAtRandom(fixture, random, sizes);
                    break;
                case 2: {
                    const bool bottom = random.bounded(2) == 1;
                    app.setXBinsBottom(bottom);
                    steps << (bottom ? QStringLiteral("breakpoints under") : QStringLiteral("breakpoints over"));
                    break;
                }
                case 3: {
                    // bounded excludes its limit, so with 17 rows this gives 1 to 16 and leaves
                    // out the breakpoints in row 0. The column is drawn in the same way.
                    const int row = 1 + int(random.bounded(rows - 1));
                    const int col = 1 + int(random.bounded(cols - 1));
                    editor->selectCell(row, col, false);
                    followed = QPoint(row, col);
                    steps << QStringLiteral("cursor %1:%2").arg(row).arg(col);
                    break;
                }
                case 4: {
                    // Gives -4 to 4 in each direction, zero included.
                    const int dRow = int(random.bounded(9)) - 4;
                    const int dCol = int(random.bounded(9)) - 4;
                    editor->moveCursor(dRow, dCol, false);
                    // Read back from the editor and not added up here, so the test does not need a
                    // rule of its own for a move that would pass the edge of the table.
                    followed = QPoint(editor->cursorRow(), editor->cursorCol());
                    steps << QStringLiteral("cursor by %1, %2 to %3:%4").arg(dRow).arg(dCol).arg(followed.x()).arg(followed.y());
                    break;
                }
                default: {
                    const double rpm = 500 + random.bounded(7500.0);
                    const double load = 15.5 + random.bounded(234.0);
                    editor->setTraceValues(rpm, load);
                    const QPoint cell(editor->traceRow(), editor->traceCol());
                    // Only a point that enters another cell makes the grid follow it. While it
                    // stays in its cell, the followed cell remains the one before, which may be
                    // the cursor's.
                    if (cell != live) {
                        live = cell;
                        followed = cell;
                    }
                    steps << QStringLiteral("live %1 rpm, %2 kPa in %3:%4").arg(rpm, 0, 'f', 0).arg(load, 0, 'f', 1)
                                 .arg(cell.x()).arg(cell.y());
                    break;
                }
                }
                QVERIFY(fixture.nextFrame());
                QVERIFY(fixture.nextFrame());
                // A view that was made anew would leave the pointer on a deleted item, and its
                // grid would start from a fresh scroll position. The test demands that one view
                // lives through all the steps.
                QVERIFY2(QmlViewFixture::findItem(root, QStringLiteral("tableEditorView")) == table,
                         qPrintable(QStringLiteral("seed %1, the view was made anew; steps: %2").arg(seed).arg(steps.join(QStringLiteral(", ")))));
                QString why;
                // The grid may take several frames to get there, so the condition is polled for up
                // to 5 seconds. The explanation is rewritten on each try and describes the last
                // state seen.
                const bool inSight = QTest::qWaitFor([&] { return cellInSight(table, followed.x(), followed.y(), &why); }, 5000);
                QVERIFY2(inSight, qPrintable(QStringLiteral("seed %1: %2; steps: %3")
                                                 .arg(seed).arg(why, steps.join(QStringLiteral(", ")))));
            }
        }
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
    }

    // The axis's name in the grid's corner and the glyphs of the tool row
    // read larger at a larger interface size, in the main window's pane at
    // 1280 x 800; the name stands whole in its cell, a name of two words on
    // two lines.
    void cornerAndToolGlyphsFollowTheSize_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::newRow("short name") << "tables-ecu.ini" << "veTbl" << "Load";
        QTest::newRow("two words") << "tables-ecu.ini" << "veTbl" << "Fuel Load";
        QTest::newRow("tenths, two words") << "tenths-tables-ecu.ini" << "veTableTbl" << "Fuel Load";
    }
    void cornerAndToolGlyphsFollowTheSize()
    {
        QFETCH(QString, definition);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QStringList seen;
        int corner100 = 0;
        int glyph100 = 0;
        for (const double scale : {1.0, 1.5}) {
            QmlViewFixture fixture;
            // The axis name is changed in the definition before the project is made from it, as
            // the corner shows the name the definition gives.
            QVERIFY(openRenamedAxis(fixture, definition, name));
            fixture.services.theme.setUiScale(scale);
            QVERIFY(fixture.show("MainView { }", {1280, 800}));
            fixture.services.app.navigate(target);
            QQuickItem *table = nullptr;
            QTRY_VERIFY((table = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("tableEditorView")))
                        && table->property("cellFont").toInt() > 0);
            QVERIFY(fixture.nextFrame());
            QQuickItem *corner = cornerText(table);
            QQuickItem *glyph = toolGlyph(table, QStringLiteral("tableUndoButton"));
            QVERIFY(corner && glyph);
            // The corner's text may be shrunk to fit its cell, so the size really drawn is
            // measured. For the glyph the size that was set is read.
            const int cornerSize = shownPixelSize(corner);
            const int glyphSize = glyph->property("font").value<QFont>().pixelSize();
            seen << QStringLiteral("%1 %: corner \"%2\" %3 px in a cell %4 x %5, glyph %6 px")
                        .arg(scale * 100)
                        .arg(corner->property("text").toString())
                        .arg(cornerSize)
                        .arg(corner->width())
                        .arg(corner->height())
                        .arg(glyphSize);
            const QString at = seen.join(QStringLiteral("; "));
            QVERIFY2(corner->property("contentWidth").toDouble() <= corner->width() + 0.5
                         && corner->property("contentHeight").toDouble() <= corner->height() + 0.5,
                     qPrintable(at));
            if (scale == 1) {
                corner100 = cornerSize;
                glyph100 = glyphSize;
                QCOMPARE(glyphSize, 16);
            } else {
                // Its cell is as wide as a column of numbers, which does
                // not grow as much as the size: larger, but not by the size.
                QVERIFY2(cornerSize > corner100, qPrintable(at));
                // The glyph has to grow by the full factor: from 16 px to at least 24 px at 150 %.
                QVERIFY2(glyphSize >= qRound(glyph100 * scale), qPrintable(at));
            }
            QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        }
        qInfo("%s", qPrintable(seen.join(QStringLiteral("; "))));
    }

    // A table chosen in the tuning view after a dialog or a curve shows
    // every row its page has room for (the rest by scrolling), with the
    // breakpoints over or under the grid (under it, right below the last
    // row) and with the axes swapped, in the main window at 1280 x 800; so
    // does the curve chosen after a dialog.
    void tableAfterAnotherPage_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("binsBottom");
        QTest::addColumn<bool>("flipXy");
        QTest::newRow("dialog, then table") << "engine" << "veTbl" << false << false;
        QTest::newRow("dialog, then table with bins below") << "engine" << "veTbl" << true << false;
        QTest::newRow("curve, then table") << "loadCurve" << "veTbl" << false << false;
        QTest::newRow("curve, then table with axes swapped") << "loadCurve" << "veTbl" << false << true;
        QTest::newRow("table, then table") << "veTbl" << "veTbl" << false << false;
        QTest::newRow("dialog, then curve") << "engine" << "loadCurve" << false << false;
    }
    void tableAfterAnotherPage()
    {
        QFETCH(QString, before);
        QFETCH(QString, chosen);
        QFETCH(bool, binsBottom);
        QFETCH(bool, flipXy);
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("compare-ecu.ini")));
        AppController &app = fixture.services.app;
        app.setXBinsBottom(binsBottom);
        app.setTableOrientation(flipXy, false, false);
        QQuickItem *shell = fixture.show("MainView { }", QSize(1280, 800));
        QVERIFY(shell);
        QQuickItem *root = fixture.window->contentItem();
        app.navigate(before);
        // The first page has to be there and laid out before the second is chosen. Without that,
        // the switch from one page to another, which is what this test is about, might not happen
        // at all.
        QTRY_VERIFY(QmlViewFixture::findItem(root, QStringLiteral("textViewContent")));
        QVERIFY(fixture.nextFrame());
        QTest::qWait(50);
        app.navigate(chosen);
        const bool table = chosen == QLatin1String("veTbl");
        const QString pageName = table ? QStringLiteral("tableEditorView") : QStringLiteral("curveEditorView");
        QTRY_VERIFY(QmlViewFixture::findItem(root, pageName));
        QVERIFY(fixture.nextFrame());
        QTest::qWait(100);
        QVERIFY(fixture.nextFrame());
        // Looked up once more after the waits, since the page may have been replaced while the
        // pane settled.
        QQuickItem *page = QmlViewFixture::findItem(root, pageName);
        QVERIFY(page->height() > 300);
        QVERIFY(grab(page, QStringLiteral("tableviews-after-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))
                                .replace(QLatin1Char(' '), QLatin1Char('-'))
                                .remove(QLatin1Char(','))));
        if (table) {
            const GridRowsShown rows = gridRowsShown(page);
            QCOMPARE(rows.rows, 16);
            QVERIFY2(rows.complete(), qPrintable(rows.text()));
            const GridStripMeets strip = gridStripMeets(QmlViewFixture::findItem(page, QStringLiteral("tableGrid")));
            // The strip has to show exactly when the breakpoints are set to stand below; in that
            // case it also has to join the last row without a gap.
            QCOMPARE(strip.shown, binsBottom);
            QVERIFY2(!binsBottom || strip.meets(), qPrintable(strip.text()));
        } else {
            // Each of the curve's 16 points has its row.
            for (int i = 0; i < 16; ++i) {
                QQuickItem *cell = QmlViewFixture::findItem(page, QStringLiteral("curveCell:%1:1").arg(i));
                QVERIFY2(cell && cell->isVisible() && cell->height() > 8, qPrintable(QString::number(i)));
            }
        }
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
    }

    // The live crosshair's lines are drawn by the cells under their text,
    // run from the live cell to the edges, and nothing crosses a number.
    void crosshairUnderTheNumbers()
    {
        Session s;
        QVERIFY(s.open());
        // The simulated ECU's live values would move the point.
        QVERIFY(s.show("TableEditorView { liveTrackingEnabled: false }", {1280, 800}));
        s.table->setTraceValues(40, 90); // on the eighth breakpoint of each axis
        QTRY_VERIFY(s.view->property("traceShown").toBool());
        QVERIFY(s.fixture.nextFrame());
        QVERIFY(s.fixture.nextFrame());
        QVERIFY(grab(s.view, QStringLiteral("tableviews-crosshair.png")));
        const int traceRow = s.table->traceRow();
        const int traceCol = s.table->traceCol();

        // The overlay holds only the ring.
        QQuickItem *overlay = s.item(QStringLiteral("tableTraceCrosshair"));
        QVERIFY(overlay && overlay->isVisible());
        // Any other child would be drawn over the cells and so over their numbers; the lines are
        // expected inside the cells instead.
        for (QQuickItem *child : overlay->childItems())
            QCOMPARE(child->objectName(), QStringLiteral("tableTraceRing"));

        QList<QQuickItem *> pieces;
        // Kept in a std::function because a lambda stored in an auto variable cannot call itself
        // by its name.
        const std::function<void(QQuickItem *)> gather = [&](QQuickItem *item) {
            if (item->isVisible() && item->objectName().startsWith(QStringLiteral("tableTraceLine:")))
                pieces << item;
            for (QQuickItem *child : item->childItems())
                gather(child);
        };
        gather(s.view);
        QSet<int> rowsCrossed;
        QSet<int> colsCrossed;
        for (QQuickItem *piece : std::as_const(pieces)) {
            // The name is split at the colons: the first part is the prefix, then come the row and
            // the column of the cell that draws the piece.
            const QStringList parts = piece->objectName().split(QLatin1Char(':'));
            const int row = parts.at(1).toInt();
            const int col = parts.at(2).toInt();
            // A piece in the live row belongs to the horizontal line, so it is the column that is
            // noted, and the other way round for a piece in the live column.
            if (row == traceRow)
                colsCrossed << col;
            if (col == traceCol)
                rowsCrossed << row;
            // The piece's cell draws its text after (over) the piece.
            QQuickItem *cell = piece->parentItem();
            // The piece sits somewhere inside its cell. The cell is recognised on the way up by a
            // property that the items in between do not have.
            while (cell && !cell->property("editDirection").isValid())
                cell = cell->parentItem();
            QVERIFY(cell);
            const QList<QQuickItem *> layers = cell->childItems();
            qsizetype lineLayer = -1;
            qsizetype textLayer = -1;
            for (qsizetype i = 0; i < layers.size(); ++i) {
                // The children are listed in the order in which they are drawn as long as their z
                // values are equal, so a higher index lies on top. isAncestorOf is false for the
                // item itself, which means the piece is expected inside a child of the cell and
                // not as that child.
                if (layers.at(i)->objectName() == QLatin1String("tableCellText"))
                    textLayer = i;
                if (layers.at(i)->isAncestorOf(piece))
                    lineLayer = i;
            }
            QVERIFY2(lineLayer >= 0 && textLayer > lineLayer, qPrintable(piece->objectName()));
        }
        // The lines reach the headers on both sides and leave the live cell free.
        QVERIFY2(colsCrossed.contains(0) && colsCrossed.contains(16), qPrintable(QString::number(colsCrossed.size())));
        QVERIFY2(rowsCrossed.contains(0) && rowsCrossed.contains(16), qPrintable(QString::number(rowsCrossed.size())));
        // The horizontal line leaves out the live cell, where the ring stands.
        QVERIFY(!colsCrossed.contains(traceCol));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The live-cell ring is drawn around the cell's number, never over it:
    // drawn or hidden, the pixels inside the box of the live cell's digits
    // (three of them, as wide as the table's numbers get) are the same, on
    // cells of the usual size and on narrow ones.
    void ringLeavesTheNumberClear_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("theme");
        QTest::newRow("1280x800 dark") << QSize(1280, 800) << "Dark";
        QTest::newRow("1280x800 light") << QSize(1280, 800) << "Light";
        QTest::newRow("cells of 47 x 27") << QSize(900, 600) << "Dark";
        QTest::newRow("narrow cells of 38 x 23") << QSize(760, 520) << "Light";
    }

    void ringLeavesTheNumberClear()
    {
        QFETCH(QSize, size);
        QFETCH(QString, theme);
        Session s;
        QVERIFY(s.open());
        s.fixture.services.theme.setThemeName(theme);
        // Numbers as wide as the table's cells hold.
        for (int i = 0; i < 256; ++i)
            s.fixture.services.app.projectManager().setValue(QStringLiteral("veTable"), i, 255);
        QVERIFY(s.show("TableEditorView { liveTrackingEnabled: false }", size));
        s.table->setTraceValues(40, 90); // on the eighth breakpoint of each axis
        QTRY_VERIFY(s.view->property("traceShown").toBool());
        QVERIFY(s.fixture.nextFrame());
        QVERIFY(s.fixture.nextFrame());
        QQuickItem *ring = s.item(QStringLiteral("tableTraceRing"));
        QVERIFY(ring && ring->isVisible());
        const QPointF centre = ring->mapToScene(QPointF(ring->width() / 2, ring->height() / 2));

        // The live cell's text, and the box its digits take inside it.
        QQuickItem *text = nullptr;
        // Looks for the visible cell text that contains the ring's middle. That finds the live
        // cell from what is drawn, without relying on its row and column.
        const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->isVisible() && item->objectName() == QLatin1String("tableCellText")
                && item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).contains(centre))
                text = item;
            for (QQuickItem *child : item->childItems())
                find(child);
        };
        find(s.view);
        QVERIFY(text);
        QVERIFY(!text->property("text").toString().isEmpty());
        const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        const QSizeF digits(text->property("contentWidth").toDouble(), text->property("contentHeight").toDouble());
        // The number is centred in its text item, so its box is laid out around the item's middle
        // with the measured width and height. The ring has to enclose this box.
        const QRectF digitBox(box.center().x() - digits.width() / 2, box.center().y() - digits.height() / 2,
                              digits.width(), digits.height());
        QVERIFY2(ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height())).contains(digitBox),
                 "the ring is around the digits");

        // Two pictures of the same window, one with the ring and one without. A frame has to pass
        // after hiding it, or the second picture could still contain the ring.
        const QImage drawn = s.window()->grabWindow();
        ring->setVisible(false);
        QVERIFY(s.fixture.nextFrame());
        const QImage bare = s.window()->grabWindow();
        QCOMPARE(drawn.size(), bare.size());
        // Items are measured in logical units, while the grabbed picture has device pixels. On a
        // screen with ratio 2, a box at 100 begins at pixel 200.
        const qreal ratio = drawn.devicePixelRatio();
        const QRect line = QRectF(digitBox.topLeft() * ratio, digitBox.size() * ratio).toAlignedRect();
        // The digits' ink: the pixels of the text's line that differ from
        // the cell's colour beside them, and the box around them.
        const auto distance = [](QRgb a, QRgb b) {
            // The sum of the differences in red, green and blue, from 0 for equal colours to 765
            // for black against white. The limit of 60 below ignores the faint edges of smoothed
            // letters.
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        QRect ink;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            // The reference colour is taken one pixel to the left of the number, anew for each
            // line of pixels, so a background that changes from top to bottom does not count as
            // ink.
            const QRgb background = bare.pixel(line.left() - 1, y);
            for (int x = line.left(); x <= line.right(); ++x) {
                if (distance(bare.pixel(x, y), background) > 60)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        // Without this check a cell with no visible number would give an empty box, and the
        // comparison would pass with nothing to compare.
        QVERIFY2(ink.width() >= 3 && ink.height() >= 5, "the live cell's digits are drawn");
        int covered = 0;
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            for (int x = ink.left(); x <= ink.right(); ++x) {
                // The two pictures have to agree exactly here, background between the digits
                // included, and not just nearly.
                if (drawn.pixel(x, y) != bare.pixel(x, y))
                    ++covered;
            }
        }
        // The picture of the spot is saved before the check, because a failing check returns from
        // the test.
        if (covered)
            drawn.copy(line.adjusted(-12, -8, 12, 8)).save(imagePath(QStringLiteral("tableviews-ring-covered.png")));
        QVERIFY2(covered == 0, qPrintable(QStringLiteral("%1 of the digits' pixels drawn over in %2 x %3 (cell %4 x %5)")
                                              .arg(covered)
                                              .arg(ink.width())
                                              .arg(ink.height())
                                              .arg(box.width())
                                              .arg(box.height())));
        // Shown again so that the saved pictures of the full view contain it.
        ring->setVisible(true);
        QVERIFY(s.fixture.nextFrame());
        if (size == QSize(1280, 800))
            QVERIFY(grab(s.view, QStringLiteral("tableviews-live-ring-%1.png").arg(theme)));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // Wherever the live point rests, on a cell or between cells, neither the
    // ring nor the lines draw over a number: in every cell of the viewport
    // the pixels of its digits, decimal point included, are the same with
    // the marker drawn and hidden. On a table of tenths (14.7) as an ECU
    // of the field lays out its AFR table.
    void liveMarkerLeavesEveryNumberClear_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QPointF>("point"); // rpm, load
        for (const char *theme : {"Dark", "Light"}) {
            const QString t = QString::fromLatin1(theme);
            // The breakpoints are 500 rpm and 10 kPa apart, so 4000 and 90 lie on a cell and 4250
            // and 95 half-way to the next. 4170 and 93.4 lie at 170 / 500 = 3.4 / 10 = 0.34 of the
            // way, and 8000 and 170 are the last breakpoints of both axes.
            QTest::newRow(qPrintable(t + QStringLiteral(" on a cell"))) << t << QPointF(4000, 90);
            QTest::newRow(qPrintable(t + QStringLiteral(" between two columns"))) << t << QPointF(4250, 90);
            QTest::newRow(qPrintable(t + QStringLiteral(" between two rows"))) << t << QPointF(4000, 95);
            QTest::newRow(qPrintable(t + QStringLiteral(" between four cells"))) << t << QPointF(4250, 95);
            QTest::newRow(qPrintable(t + QStringLiteral(" a third of the way"))) << t << QPointF(4170, 93.4);
            QTest::newRow(qPrintable(t + QStringLiteral(" in a corner"))) << t << QPointF(8000, 170);
        }
    }

    void liveMarkerLeavesEveryNumberClear()
    {
        QFETCH(QString, theme);
        QFETCH(QPointF, point);
        Session s;
        QVERIFY(openViewProject(s.fixture, QStringLiteral("tables-afr-ecu.ini")));
        vl::project::ProjectManager &project = s.fixture.services.app.projectManager();
        project.beginEditGroup();
        for (int i = 0; i < 16; ++i) {
            project.setValue(QStringLiteral("rpmBinsAFR"), i, 500.0 * (i + 1));
            project.setValue(QStringLiteral("loadBinsAFR"), i, 20.0 + 10 * i);
        }
        // Cell numbers run row by row. The values fall from 18.5 in the first cell to 18.5 - 4.5 -
        // 1.5 = 12.5 in the last, in steps of a tenth, so the numbers carry a decimal point that
        // the marker could cover.
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                project.setValue(QStringLiteral("afrTable"), r * 16 + c, 18.5 - 0.3 * r - 0.1 * c);
        project.endEditGroup();
        s.fixture.services.theme.setThemeName(theme);
        s.table = s.fixture.services.app.tableEditor();
        QVERIFY(s.table->load(QStringLiteral("afrTable1Tbl")));
        QVERIFY(s.show("TableEditorView { liveTrackingEnabled: false }", {1280, 800}));
        s.table->setTraceValues(point.x(), point.y());
        QTRY_VERIFY(s.view->property("traceShown").toBool());
        QTest::qWait(200); // the glide settles
        QVERIFY(s.fixture.nextFrame());
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        QVERIFY(grab(s.view, QStringLiteral("tableviews-live-marker-%1.png").arg(tag)));

        QList<QQuickItem *> marker;
        QList<QQuickItem *> texts;
        // One pass collects the visible parts of the marker, which are hidden later, and the cell
        // texts that have something to compare.
        const std::function<void(QQuickItem *)> gather = [&](QQuickItem *item) {
            if (item->isVisible() && (item->objectName() == QLatin1String("tableTraceRing")
                                      || item->objectName().startsWith(QLatin1String("tableTraceLine:"))))
                marker << item;
            if (item->isVisible() && item->objectName() == QLatin1String("tableCellText")
                && !item->property("text").toString().isEmpty())
                texts << item;
            for (QQuickItem *child : item->childItems())
                gather(child);
        };
        gather(s.view);
        QVERIFY(!marker.isEmpty());
        // 17 * 17 = 289 counts the breakpoints and the corner along with the values, so the whole
        // table has to be in sight and none of its texts may be empty.
        QVERIFY(texts.size() >= 17 * 17);
        const QImage drawn = s.window()->grabWindow();
        for (QQuickItem *item : std::as_const(marker))
            item->setVisible(false);
        QVERIFY(s.fixture.nextFrame());
        const QImage bare = s.window()->grabWindow();
        QCOMPARE(drawn.size(), bare.size());
        // If the marker were not drawn, both pictures would be equal and the count of covered
        // pixels would be 0 for no good reason.
        QVERIFY2(drawn != bare, "the marker is drawn");

        const QQuickItem *grid = s.item(QStringLiteral("tableGrid"));
        const QRect viewport = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height())).toAlignedRect();
        const auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        int covered = 0;
        QStringList where;
        for (QQuickItem *text : std::as_const(texts)) {
            const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            const QSizeF digits(text->property("contentWidth").toDouble(), text->property("contentHeight").toDouble());
            // The box is cut to the grid's viewport less 1 px on each side, so that pixels outside
            // the grid are not compared.
            const QRect digitBox = QRectF(box.center().x() - digits.width() / 2, box.center().y() - digits.height() / 2,
                                          digits.width(), digits.height())
                                       .toAlignedRect()
                                       .intersected(viewport.adjusted(1, 1, -1, -1));
            // A box that is only a sliver after the cut holds no readable number and is passed
            // over.
            if (digitBox.width() < 3 || digitBox.height() < 5)
                continue;
            int inCell = 0;
            for (int y = digitBox.top(); y <= digitBox.bottom(); ++y) {
                const QRgb background = bare.pixel(digitBox.left() - 1, y);
                for (int x = digitBox.left(); x <= digitBox.right(); ++x)
                    // The glow under the text is painted anew with each
                    // frame, a step or so of its colours apart.
                    if (distance(bare.pixel(x, y), background) > 60 && distance(drawn.pixel(x, y), bare.pixel(x, y)) > 24)
                        ++inCell;
            }
            if (inCell) {
                covered += inCell;
                where << text->property("text").toString();
                // The surroundings are kept in the picture to show which line or ring is involved.
                // The name is the same for all cells of a row of data, so the last one found
                // remains.
                drawn.copy(digitBox.adjusted(-12, -8, 12, 8))
                    .save(imagePath(QStringLiteral("tableviews-live-marker-covered-%1.png").arg(tag)));
            }
        }
        QVERIFY2(covered == 0, qPrintable(QStringLiteral("%1 pixels of the digits of %2 drawn over")
                                              .arg(covered)
                                              .arg(where.join(QStringLiteral(", ")))));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // Whatever height the table gets, a scroll bar of its grid stands
    // beside the cells, never over the last column, and shows only while
    // rows lie out of sight: with room for every row there is none, also
    // with the breakpoints in the strip under the grid, which follows the
    // last row drawn however much room the rows leave over. Each run covers
    // a whole row step of heights; the short one leaves no room for the
    // rows even at their smallest.
    void gridScrollBarsStandBesideTheCells_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("binsBottom");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("room for every row") << 500 << false << false;
        QTest::newRow("room for every row, bins below") << 500 << true << false;
        QTest::newRow("too short") << 125 << false << true;
        QTest::newRow("too short, bins below") << 125 << true << true;
    }
    void gridScrollBarsStandBesideTheCells()
    {
        QFETCH(int, from);
        QFETCH(bool, binsBottom);
        QFETCH(bool, overflows);
        Session s;
        QVERIFY(s.open());
        s.fixture.services.app.setXBinsBottom(binsBottom);
        QVERIFY(s.show("TableEditorView { liveTrackingEnabled: false }", {900, from}));
        // Gathers over all heights whether a vertical bar was seen. In the runs with room for
        // every row it has to stay false at each of the 17 heights.
        bool barShown = false;
        // The grid has 17 rows: over 17 heights in a row, the height left
        // under the rows takes every remainder.
        for (int height = from; height < from + 17; ++height) {
            // The window and the view are resized together, as the view keeps the height it is
            // given and does not follow the window by itself.
            s.window()->resize(900, height);
            s.view->setHeight(height);
            QTest::qWait(20);
            QVERIFY(s.fixture.nextFrame());
            QVERIFY(s.fixture.nextFrame());
            QQuickItem *grid = s.item(QStringLiteral("tableGrid"));
            QVERIFY(grid);
            const GridBarsClear bars = gridBarsClear(grid);
            const QString at = QStringLiteral("%1 px high, grid %2 x %3 with rows of %4 px: %5")
                                   .arg(height)
                                   .arg(grid->width())
                                   .arg(grid->height())
                                   .arg(s.view->property("rowUnit").toDouble())
                                   .arg(bars.text());
            // The bar checks mean something only if cells were found to compare with.
            QVERIFY2(bars.cells > 0, qPrintable(at));
            QVERIFY2(bars.clear(), qPrintable(at));
            // A bar that is listed has to have at least 1 px to scroll; one that shows with
            // nothing out of sight would only take room from the columns.
            for (const GridBar &bar : bars.bars)
                QVERIFY2(bar.overflow >= 1, qPrintable(at));
            QVERIFY2(!overflows || bars.shown(true), qPrintable(at));
            barShown = barShown || bars.shown(true);
            const GridStripMeets strip = gridStripMeets(grid);
            QCOMPARE(strip.shown, binsBottom);
            QVERIFY2(!binsBottom || strip.meets(), qPrintable(at + QStringLiteral("; ") + strip.text()));
            if (binsBottom) {
                // The pointer finds the breakpoints where the strip is drawn.
                QQuickItem *pointer = s.item(QStringLiteral("tableSelectionPointer"));
                const QRectF cells = s.item(QStringLiteral("tableXBinsStrip"))->mapRectToItem(pointer, {0, 0, 1, 1});
                QVariant cell;
                // Asks the pointer item which cell lies at a place in the strip: one and a half
                // columns from the left, half a row from the top. With columns of 50 px that is x
                // = 75, in the second cell, which runs from 51 to 101. The answer has to be row 0,
                // column 1.
                QVERIFY(QMetaObject::invokeMethod(pointer, "cellAt", Q_RETURN_ARG(QVariant, cell),
                                                  Q_ARG(QVariant, cells.x() + 1.5 * s.view->property("columnUnit").toDouble()),
                                                  Q_ARG(QVariant, cells.y() + s.view->property("rowUnit").toDouble() / 2),
                                                  Q_ARG(QVariant, false)));
                const QVariantMap found = cell.toMap();
                QVERIFY2(found.value(QStringLiteral("row")) == 0 && found.value(QStringLiteral("col")) == 1,
                         qPrintable(at + QStringLiteral("; the strip's second cell found as %1:%2")
                                             .arg(found.value(QStringLiteral("row")).toString(),
                                                  found.value(QStringLiteral("col")).toString())));
            }
        }
        // In the short runs a bar has to have been seen; in the others there may not have been one
        // at any height.
        QCOMPARE(barShown, overflows);
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The table in the Tuning page's text view at 1280 x 800 keeps all its
    // columns clear of a scroll bar, also once a row of plug-in tabs above
    // the page takes some of its height.
    void dashboardTableKeepsItsLastColumn_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void dashboardTableKeepsItsLastColumn()
    {
        QFETCH(QString, theme);
        Session s;
        QVERIFY(s.open());
        s.fixture.services.theme.setThemeName(theme);
        AppController &app = s.fixture.services.app;
        QVERIFY(app.dashboard()->hasLayout());
        app.dashboard()->setActivePageIndex(1); // the Tuning page
        QVERIFY(s.show("DashboardView {}", {1280, 800}));
        app.navigate(QStringLiteral("veTbl"));
        QTRY_VERIFY(s.item(QStringLiteral("textViewHost")) && s.item(QStringLiteral("tableGrid")));
        QQuickItem *host = s.item(QStringLiteral("textViewHost"));
        // The view gets 800, 766 and 756 px of height in turn. The first round is the page without
        // tabs and serves as the starting state.
        for (const double bar : {0.0, 34.0, 44.0}) {
            // A plug-in panel takes the main area, the row of tabs appears
            // over it, and the tuning workspace comes back below the row.
            s.view->setVisible(false);
            // The new height is set while the view is hidden, and a frame passes on either side of
            // it, so the layout has to take the change in when it is shown again.
            QVERIFY(s.fixture.nextFrame());
            s.view->setHeight(800 - bar);
            QVERIFY(s.fixture.nextFrame());
            s.view->setVisible(true);
            QTest::qWait(50);
            QVERIFY(s.fixture.nextFrame());
            QVERIFY(s.fixture.nextFrame());
            QQuickItem *grid = QmlViewFixture::findItem(host, QStringLiteral("tableGrid"));
            QVERIFY(grid);
            const QString at = QStringLiteral("%1 px less: grid %2 high, content %3")
                                   .arg(bar)
                                   .arg(grid->height())
                                   .arg(grid->property("contentHeight").toDouble());
            // A grid's attached scroll bars are its direct children. They are recognised by class
            // name because Qt offers no public C++ type for them.
            for (QQuickItem *child : grid->childItems())
                if (child->inherits("QQuickScrollBar"))
                    QVERIFY2(!child->isVisible(), qPrintable(at));
            // The bars may be hidden although something is cut off, so the content's size is
            // compared with the grid's as well, in both directions.
            QVERIFY2(grid->property("contentHeight").toDouble() <= grid->height() + 0.5, qPrintable(at));
            QVERIFY2(grid->property("contentWidth").toDouble() <= grid->width() + 0.5, qPrintable(at));
            QVERIFY(grab(s.view, QStringLiteral("tableviews-dashboard-%1-%2.png").arg(theme).arg(int(bar))));
        }
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The mark of an edited cell stands beside the cell's number, never over
    // it: drawn or hidden, the pixels of the digits are the same, in the
    // narrow cells of a 16 x 16 table of two-decimal values as the Tuning
    // page shows it at 1280 x 800, in narrower ones and in wide ones.
    void editMarkLeavesTheNumberClear_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("theme");
        QTest::newRow("1280x800 dark") << 800 << 640 << "Dark";
        QTest::newRow("1280x800 light") << 800 << 640 << "Light";
        QTest::newRow("narrow cells") << 680 << 480 << "Light";
        QTest::newRow("wide cells") << 1280 << 800 << "Dark";
    }
    void editMarkLeavesTheNumberClear()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, theme);
        Session s;
        QVERIFY(openViewProject(s.fixture, QStringLiteral("tables-lambda-ecu.ini")));
        vl::project::ProjectManager &project = s.fixture.services.app.projectManager();
        project.beginEditGroup();
        for (int i = 0; i < 16; ++i) {
            project.setValue(QStringLiteral("lambdaRpm"), i, 500.0 * (i + 1));
            project.setValue(QStringLiteral("lambdaLoad"), i, 20.0 + 10 * i);
        }
        // One value throughout, so that a cell's mark comes only from the edits made later.
        for (int i = 0; i < 256; ++i)
            project.setValue(QStringLiteral("lambdaTable"), i, 0.89);
        project.endEditGroup();
        s.fixture.services.theme.setThemeName(theme);
        s.table = s.fixture.services.app.tableEditor();
        QVERIFY(s.table->load(QStringLiteral("lambdaTbl")));
        // The view in the part of the window a page gives its table.
        QVERIFY(s.show(QStringLiteral("Rectangle { color: Theme.appBackground; TableEditorView { objectName: \"pane\"; "
                                      "liveTrackingEnabled: false; width: %1; height: %2 } }")
                           .arg(width)
                           .arg(height)
                           .toUtf8(),
                       {1280, 800}));
        QVERIFY(s.item(QStringLiteral("pane")));
        // One edit in each row and column, along the diagonal. Odd rows get 0.95 and even rows
        // 0.8; both differ from the 0.89 written before, so 16 marks have to appear.
        for (int r = 1; r <= 16; ++r)
            QVERIFY(s.table->commitCellText(r, r, r % 2 ? QStringLiteral("0.95") : QStringLiteral("0.8")));
        QVERIFY(s.fixture.nextFrame());
        QVERIFY(s.fixture.nextFrame());

        QList<QQuickItem *> marks;
        const std::function<void(QQuickItem *)> gather = [&](QQuickItem *item) {
            if (item->isVisible() && item->objectName().startsWith(QLatin1String("tableEditedMark:")))
                marks << item;
            for (QQuickItem *child : item->childItems())
                gather(child);
        };
        gather(s.view);
        QCOMPARE(marks.size(), 16);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        QVERIFY(grab(s.view, QStringLiteral("tableviews-edit-marks-%1.png").arg(tag)));
        const QImage drawn = s.window()->grabWindow();
        for (QQuickItem *mark : std::as_const(marks))
            mark->setVisible(false);
        QVERIFY(s.fixture.nextFrame());
        const QImage bare = s.window()->grabWindow();
        // Shows that hiding the marks changed the picture; otherwise the comparison below would
        // prove nothing.
        QVERIFY2(drawn != bare, "the marks are drawn");

        const auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        const qreal ratio = drawn.devicePixelRatio();
        int covered = 0;
        QStringList where;
        for (QQuickItem *mark : std::as_const(marks)) {
            QQuickItem *cell = mark->parentItem();
            const QRectF cellBox = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
            // The mark may not reach into the neighbouring cell, where it could cover a number
            // that is not looked at here. Half a pixel is allowed for rounding.
            QVERIFY2(cellBox.adjusted(-0.5, -0.5, 0.5, 0.5)
                         .contains(mark->mapRectToScene(QRectF(0, 0, mark->width(), mark->height()))),
                     qPrintable(mark->objectName() + QStringLiteral(" leaves its cell")));
            QQuickItem *text = QmlViewFixture::findItem(cell, QStringLiteral("tableCellText"));
            QVERIFY(text && !text->property("text").toString().isEmpty());
            const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            const QSizeF digits(text->property("contentWidth").toDouble(), text->property("contentHeight").toDouble());
            const QRectF digitBox(box.center().x() - digits.width() / 2, box.center().y() - digits.height() / 2,
                                  digits.width(), digits.height());
            const QRect line = QRectF(digitBox.topLeft() * ratio, digitBox.size() * ratio).toAlignedRect();
            int inCell = 0;
            int ink = 0;
            for (int y = line.top(); y <= line.bottom(); ++y) {
                const QRgb background = bare.pixel(line.left() - 1, y);
                for (int x = line.left(); x <= line.right(); ++x) {
                    if (distance(bare.pixel(x, y), background) <= 60)
                        continue;
                    ++ink;
                    // Only pixels that belong to a digit are compared, so a mark in the free space
                    // beside the number passes.
                    if (drawn.pixel(x, y) != bare.pixel(x, y))
                        ++inCell;
                }
            }
            // A cell whose number did not get drawn would have no covered pixels either, so a
            // minimum of ink is required first.
            QVERIFY2(ink >= 10, qPrintable(mark->objectName() + QStringLiteral(": no digits drawn")));
            if (inCell) {
                covered += inCell;
                where << QStringLiteral("%1 (%2 in a cell of %3 x %4)")
                             .arg(mark->objectName(), text->property("text").toString())
                             .arg(cellBox.width())
                             .arg(cellBox.height());
                drawn.copy(line.adjusted(-12, -8, 12, 8))
                    .save(imagePath(QStringLiteral("tableviews-edit-mark-covered-%1.png").arg(tag)));
            }
        }
        QVERIFY2(covered == 0, qPrintable(QStringLiteral("%1 pixels of the digits drawn over: %2")
                                              .arg(covered)
                                              .arg(where.join(QStringLiteral(", ")))));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The line under the title names the units and the axis labels the
    // definition gives, and leaves out what is empty; a label is shown
    // without the colon that leads into the values in the definition, in
    // the line and in the corner cell alike.
    void axisLineLeavesOutWhatIsEmpty_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("corner");
        QTest::newRow("no axis labels") << "lambdaTbl" << "lambda" << "";
        // The units come first, then the axis labels, joined by a middle dot; two labels are
        // joined by a multiplication sign. Where a part is missing, its separator has to be
        // missing too.
        QTest::newRow("one axis label") << "sparkTbl" << "deg \u00b7 RPM" << "RPM";
        QTest::newRow("labels ending in a colon") << "colonTbl" << "deg \u00b7 RPM \u00d7 Fuel Load" << "Fuel Load";
        QTest::newRow("neither labels nor units") << "plainTbl" << "" << "";
    }
    void axisLineLeavesOutWhatIsEmpty()
    {
        QFETCH(QString, table);
        QFETCH(QString, line);
        QFETCH(QString, corner);
        Session s;
        QVERIFY(openViewProject(s.fixture, QStringLiteral("tables-lambda-ecu.ini")));
        s.table = s.fixture.services.app.tableEditor();
        QVERIFY(s.table->load(table));
        QVERIFY(s.show("TableEditorView { liveTrackingEnabled: false }"));
        QQuickItem *axis = s.item(QStringLiteral("tableAxisLabels"));
        QVERIFY(axis);
        QCOMPARE(axis->property("text").toString(), line);
        // Cell 0:0 is the corner. It shows the label of the axis that runs down, or the only label
        // there is, and is empty without one.
        QCOMPARE(s.table->displayText(0, 0), corner);
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // A flat table is coloured like a flat curve: the middle of the map.
    void flatTableColour()
    {
        Session s;
        QVERIFY(s.open());
        for (int i = 0; i < 16; ++i)
            s.fixture.services.app.projectManager().setValue(QStringLiteral("veLoadBins"), i, 50);
        // Both are loaded again after the writes, so that their ranges are worked out from the
        // flat values.
        QVERIFY(s.table->load(QStringLiteral("veTbl")) && s.curve->load(QStringLiteral("loadCurve")));
        QVERIFY(s.show("CurveEditorView {}"));
        QQuickItem *curveCell = s.item(QStringLiteral("curveCell:0:1"));
        QVERIFY(curveCell);
        const QColor grid = s.table->cellColor(1, 1);
        QCOMPARE(curveCell->property("color").value<QColor>(), grid);
        // The three equal arguments describe a range without width. The colour has to be the same
        // by all three ways: the curve's cell, the table's cell and the direct question.
        QCOMPARE(grid, s.table->heatColor(0, 0, 0));
    }

    // The graph's y range is the definition's yAxis range, its ticks fall
    // on round steps and every tick label is whole; grid rows are 24 to
    // 28 px in both arrangements.
    void curveScalesAndRows_data()
    {
        QTest::addColumn<QString>("curveId");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("yLow");
        QTest::addColumn<double>("yHigh");
        QTest::newRow("axis range, 1280") << "rangedCurve" << QSize(1280, 800) << 15.0 << 185.0;
        QTest::newRow("axis range, 760") << "rangedCurve" << QSize(760, 620) << 15.0 << 185.0;
        QTest::newRow("field range") << "loadCurve" << QSize(1280, 800) << 0.0 << 255.0;
        QTest::newRow("vertical grid") << "gaugeCurve" << QSize(1280, 800) << 0.0 << 255.0;
        QTest::newRow("vertical grid, 760") << "gaugeCurve" << QSize(760, 620) << 0.0 << 255.0;
    }
    void curveScalesAndRows()
    {
        QFETCH(QString, curveId);
        QFETCH(QSize, size);
        QFETCH(double, yLow);
        QFETCH(double, yHigh);
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.curve->load(curveId));
        QVERIFY(s.show("CurveEditorView {}", size));
        QVERIFY(s.fixture.nextFrame());
        QVERIFY(grab(s.view, QStringLiteral("tableviews-scales-%1-%2.png").arg(curveId).arg(size.width())));
        QQuickItem *graph = s.item(QStringLiteral("curveGraph"));
        QVERIFY(graph);
        QVariant bounds;
        QVERIFY(QMetaObject::invokeMethod(graph, "bounds", Q_RETURN_ARG(QVariant, bounds)));
        const QVariantMap b = bounds.toMap();
        QCOMPARE(b.value(QStringLiteral("yMin")).toDouble(), yLow);
        QCOMPARE(b.value(QStringLiteral("yMax")).toDouble(), yHigh);

        // Tells whether a step is 1, 2 or 5 times a power of ten. For 20 the magnitude is 10 and
        // the quotient 2, which passes; for 25 it is 2.5, which does not. The step has to be
        // positive, since the logarithm has no value otherwise.
        const auto round = [](double step) {
            const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
            const double norm = step / magnitude;
            return qAbs(norm - 1) < 1e-9 || qAbs(norm - 2) < 1e-9 || qAbs(norm - 5) < 1e-9;
        };
        for (const char *axis : {"yTicks", "xTicks"}) {
            const QVariantList ticks = graph->property(axis).toList();
            QVERIFY2(ticks.size() >= 3, axis);
            const double step = ticks.at(1).toDouble() - ticks.at(0).toDouble();
            QVERIFY2(round(step), qPrintable(QStringLiteral("%1 step %2").arg(QLatin1String(axis)).arg(step)));
            // remainder gives the distance to the nearest multiple, so a tick that rounding leaves
            // just below a multiple is still close to 0; fmod would give nearly a whole step
            // there.
            for (const QVariant &tick : ticks)
                QVERIFY(qAbs(std::remainder(tick.toDouble(), step)) < 1e-9);
        }
        QVariant labels;
        QVERIFY(QMetaObject::invokeMethod(graph, "xTickLabels", Q_RETURN_ARG(QVariant, labels)));
        const QVariantList list = labels.toList();
        QVERIFY(!list.isEmpty());
        for (const QVariant &entry : list) {
            const QVariantMap label = entry.toMap();
            // x is the middle of the label. One at 10 that is 24 px wide would begin at -2 and be
            // cut by the graph's left edge.
            const double x = label.value(QStringLiteral("x")).toDouble();
            const double half = label.value(QStringLiteral("width")).toDouble() / 2;
            QVERIFY2(x - half >= -0.01 && x + half <= graph->width() + 0.01,
                     qPrintable(label.value(QStringLiteral("text")).toString() + " cut off"));
        }
        // The widest y label and a distance of 4 px have to fit into the margin to the left of the
        // plot.
        QVERIFY(graph->property("yLabelWidth").toDouble() + 4 <= graph->property("pads").toMap().value("left").toDouble());

        for (int row = 0; row < 3; ++row) {
            QQuickItem *cell = s.item(QStringLiteral("curveCell:%1:1").arg(row));
            QVERIFY(cell);
            // The height alone leaves out the 1 px gap, which belongs to the row. Cells of 23 to
            // 27 px are therefore accepted.
            QVERIFY2(cell->height() + 1 >= 24 && cell->height() + 1 <= 28, qPrintable(QString::number(cell->height())));
        }
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    void generatorTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("peakLabel");
        QTest::addColumn<QString>("idleValue");
        QTest::addColumn<QString>("peakValue");
        QTest::newRow("ve") << "veTableGenerator" << "Peak VE RPM" << "55" << "95";
        QTest::newRow("afr") << "afrTableGenerator" << "Cruise RPM" << "14" << "14.7";
        QTest::newRow("any other name shows afr") << "other" << "Cruise RPM" << "14" << "14.7";
    }
    void generatorTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, peakLabel);
        QFETCH(QString, idleValue);
        QFETCH(QString, peakValue);
        Session s;
        // The item data has a name but no id and no project is open, so the view has no table to
        // work on. It still has to show its texts, with Apply disabled and no editor.
        QVERIFY(s.show("TableGeneratorView { itemData: ({ name: \"" + name.toUtf8() + "\" }) }"));
        QCOMPARE(s.view->objectName(), QStringLiteral("tableGenerator:") + name);
        QCOMPARE(s.item(QStringLiteral("generatorField:idleValue"))->property("text").toString(), idleValue);
        QCOMPARE(s.item(QStringLiteral("generatorField:peakValue"))->property("text").toString(), peakValue);
        QVERIFY(!s.item(QStringLiteral("applyGeneratedTable"))->isEnabled());
        // An unset editor can arrive as an empty variant or as one holding a null object pointer,
        // and both mean that there is none.
        QVERIFY(s.view->property("editor").isNull() || !s.view->property("editor").value<QObject *>());
        QVERIFY(hasText(s.view, peakLabel));
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // On a table whose breakpoints are all 0, "Generate preview" without
    // "Generate axes" says why it made nothing; Undo takes back only what
    // the generator applied, not a step the table's earlier editor left.
    void generatorSaysWhyAndUndoesOnlyItsOwn()
    {
        Session s;
        // The project is opened without Session::open, because that would set rising breakpoints
        // and the generator would have nothing to object to.
        QVERIFY(openViewProject(s.fixture, QStringLiteral("tables-ecu.ini")));
        AppController &app = s.fixture.services.app;
        auto *earlier = qobject_cast<TableEditorController *>(app.createTableEditor(QStringLiteral("veTbl")));
        // An edit made through another editor, which is then released. It leaves a step that could
        // be undone, and the generator's Undo must not offer it.
        QVERIFY(earlier && earlier->commitCellText(1, 1, QStringLiteral("42")) && earlier->canUndo());
        app.releaseEditor(earlier);
        QVERIFY(s.show("TableGeneratorView { width: 700; height: 700; itemData: ({ name: \"veTableGenerator\", id: \"veTbl\" }) }"));
        QQuickItem *undo = s.item(QStringLiteral("generatorUndo"));
        QVERIFY(undo);
        QVERIFY2(!undo->isEnabled(), "Undo is offered before anything was applied");

        QMetaObject::invokeMethod(s.item(QStringLiteral("generatePreview")), "clicked");
        QQuickItem *status = s.item(QStringLiteral("generatorStatus"));
        QCOMPARE(status->property("text").toString(), QStringLiteral("Set increasing table breakpoints or enable Generate axes"));
        QVERIFY(s.fixture.nextFrame());
        // The reason has to be readable: visible, as high as its text needs, and with its lower
        // edge inside the view.
        QVERIFY(status->isVisible() && status->height() >= status->implicitHeight() - 0.5);
        const QRectF shown = status->mapRectToItem(s.view, QRectF(0, 0, status->width(), status->height()));
        QVERIFY2(shown.bottom() <= s.view->height() + 0.5, "the reason lies below the view");
        QVERIFY(!s.item(QStringLiteral("applyGeneratedTable"))->isEnabled());

        // Rising breakpoints, as the table's own view would set them.
        vl::project::ProjectManager &project = app.projectManager();
        // Written through the project and not through the generator, so the view has to take up
        // breakpoints that change while it is open.
        for (int i = 0; i < 16; ++i) {
            project.setValue(QStringLiteral("veRpmBins"), i, 10.0 * (i + 1));
            project.setValue(QStringLiteral("veLoadBins"), i, 20.0 + 10 * i);
        }
        QVERIFY(s.fixture.nextFrame());
        QMetaObject::invokeMethod(s.item(QStringLiteral("generatePreview")), "clicked");
        QCOMPARE(status->property("text").toString(), QStringLiteral("Preview ready"));
        QMetaObject::invokeMethod(s.item(QStringLiteral("applyGeneratedTable")), "clicked");
        // Undo becomes available with Apply; after one use it has to be disabled again, although
        // the step of the earlier editor came before.
        QVERIFY(undo->isEnabled());
        QMetaObject::invokeMethod(undo, "clicked");
        QCOMPARE(status->property("text").toString(), QStringLiteral("Undone"));
        QVERIFY2(!undo->isEnabled(), "Undo goes on past what the generator applied");
        QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
    }

    // The generator's texts and the preview's numbers and rows grow with
    // the interface size.
    void generatorFollowsTheInterfaceSize()
    {
        // For each interface size, the text sizes found under each key. Both sizes are collected
        // first and compared after the loop.
        QMap<double, QMap<QString, QList<int>>> sizes;
        for (const double scale : {1.0, 1.5}) {
            Session s;
            QVERIFY(s.open());
            s.fixture.services.theme.setUiScale(scale);
            QVERIFY(s.show("TableGeneratorView { width: 1000; height: 1000; itemData: ({ name: \"veTableGenerator\", id: \"veTbl\" }) }",
                           QSize(1000, 1000)));
            QMetaObject::invokeMethod(s.item(QStringLiteral("generatePreview")), "clicked");
            // The preview has to hold values before the texts are gathered, or its numbers would
            // be missing from the comparison.
            QVERIFY(s.view->property("hasValues").toBool());
            QVERIFY(s.fixture.nextFrame());
            sizes.insert(scale, textPixelSizes(s.view));
            // Two empty maps would compare without a complaint, so the texts have to have been
            // found.
            QVERIFY(!sizes.value(scale).isEmpty());
            QVERIFY2(s.fixture.warnings.isEmpty(), qPrintable(s.warnings()));
        }
        const QStringList same = textsNotLarger(sizes.value(1.0), sizes.value(1.5));
        QVERIFY2(same.isEmpty(), qPrintable(same.join(QLatin1Char('\n'))));
    }

    // Tool button colours: disabled muted, latched white.
    void toolButtonInk_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("ink");
        // The button is latched and disabled at once here; the muted colour shows that being
        // disabled counts first.
        QTest::newRow("disabled is muted") << false << true << "textMuted";
        QTest::newRow("active is white") << true << true << "#ffffff";
        QTest::newRow("plain is the text colour") << true << false << "textPrimary";
    }
    void toolButtonInk()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, active);
        QFETCH(QString, ink);
        Session s;
        QVERIFY(s.show(QByteArray("TableToolButton { drawing: \"interp\"; enabled: ") + (enabled ? "true" : "false")
                       + "; active: " + (active ? "true" : "false") + " }"));
        QObject *theme = s.fixture.engine.rootContext()->contextProperty(QStringLiteral("Theme")).value<QObject *>();
        // An entry that starts with # is a colour of its own. Any other is the name of a theme
        // property, read at run time, so the row holds whatever colours the theme has.
        const QColor expected = ink.startsWith(QLatin1Char('#')) ? QColor(ink) : theme->property(qPrintable(ink)).value<QColor>();
        QCOMPARE(s.view->property("ink").value<QColor>(), expected);
        // The button takes no focus when it is clicked, so keys keep going to the view that had
        // it.
        QCOMPARE(s.view->property("focusPolicy").toInt(), int(Qt::NoFocus));
    }
};

// Supplies the main function that creates the application object and runs the slots. The moc
// output is included below because the class with Q_OBJECT is declared in a source file and not in
// a header; without it the meta-object code would be missing when linking.
QTEST_MAIN(TableViewsTest)
#include "tst_tableviews.moc"
