// Editing the VE table of the tuning readability scenario by mouse and
// keyboard: reverting clears every edit mark; typed digits open the
// in-place editor in the cell's size, font and centring; a click elsewhere
// commits and moves the cursor; the edited cell shows the arrow of its
// change; undo restores it; and in a 1280x600 window the grid fits and
// keeps the live cell in view at all four corners of the table.

#include "editors/TableEditorController.h"
#include "selftest/editors/TuningReadabilityRun.h"

#include <QFont>

namespace {

// Live values on the table's two axes, not cell indices: followsInSmallWindow passes them to
// setTraceValues and then reads back traceRow and traceCol.
struct TracePoint {
    double x;
    double y;
};

// The table's four corners, as live points.
constexpr TracePoint kCorners[] = {{6800, 206}, {600, 20}, {600, 206}, {6800, 20}};

// Read from the crosshair item on each call, so a window resize between two calls is taken into
// account. run.veCrosshair must be set by then, which openTable does.
double cellWidth(const TuningReadabilityRun &run)
{
    return run.veCrosshair->property("cellWidth").toDouble();
}

double cellHeight(const TuningReadabilityRun &run)
{
    return run.veCrosshair->property("cellHeight").toDouble();
}

// A left click at the centre of a grid cell, pressed and released back to
// back on the selection pointer's scene mapping.
void clickGridCell(TuningReadabilityRun &run, QQuickItem *pointer, int row, int column)
{
    // Cells sit one pixel apart, so the step is the cell size plus 1. With 40 wide cells, column 3
    // has its centre at 3.5 * 41 = 143.5, less what the grid has scrolled. Row and column 0 are
    // the headers.
    const double x = (column + 0.5) * (cellWidth(run) + 1) - run.veGrid->property("contentX").toDouble();
    const double y = (row + 0.5) * (cellHeight(run) + 1) - run.veGrid->property("contentY").toDouble();
    const QPointF scene = pointer->mapToScene(QPointF(x, y));
    run.mouseStamp += 30;
    run.driver.sendMouse(run.veWindow, scene, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, run.mouseStamp);
    run.mouseStamp += 30;
    run.driver.sendMouse(run.veWindow, scene, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, run.mouseStamp);
    // Moves event time on by a second without waiting for it, so that a following click on the
    // same cell, as in veEditingPhase, is not taken for the second half of a double click.
    run.mouseStamp += 1000;
    run.waitMs(60);
}

// Expects the cursor on the cell to be edited and sends the keys to the window, not to the editor:
// the first digit has to open the editor and the others have to land in it. The editor stays open,
// since commitAndMark needs it so.
bool typeIntoCell(TuningReadabilityRun &run, QQuickItem *cellEditor)
{
    const struct {
        int key;
        const char *text;
    } keys[] = {{Qt::Key_4, "4"}, {Qt::Key_2, "2"}, {Qt::Key_Period, "."}, {Qt::Key_5, "5"}};
    for (const auto &key : keys)
        run.sendKey(run.veWindow, key.key, QLatin1String(key.text));
    // The whole text is compared because a first digit that opened the editor but got lost would
    // leave "2.5".
    if (!cellEditor->isVisible() || cellEditor->property("text").toString() != QLatin1String("42.5"))
        return run.fail(QStringLiteral("typing a number did not start the cell editor with it"));
    const QFont font = cellEditor->property("font").value<QFont>();
    // Half a pixel of slack covers fractional cell sizes. The font is compared by pixel size, and
    // a font set in points reports -1 there, so it would not match.
    if (cellEditor->width() > cellWidth(run) + 0.5 || cellEditor->height() > cellHeight(run) + 0.5
        || cellEditor->property("horizontalAlignment").toInt() != Qt::AlignHCenter
        || font.pixelSize() != run.veTableView->property("cellFont").toInt())
        return run.fail(QStringLiteral("cell editor is not the cell's size, font and alignment"));
    run.grabPng(run.veWindow, QStringLiteral("ve-cell-editor"));
    return true;
}

// Takes over the editor that typeIntoCell left open on cell 3,3. start is that cell's text from
// before the typing, needed for the expected arrow and for the undo check.
bool commitAndMark(TuningReadabilityRun &run, QQuickItem *pointer, QQuickItem *cellEditor, const QString &start)
{
    TableEditorController &editor = *run.veEditor;
    clickGridCell(run, pointer, 5, 6);
    if (cellEditor->isVisible() || editor.displayText(3, 3) != QLatin1String("42.5") || editor.cursorRow() != 5
        || editor.cursorCol() != 6)
        return run.fail(QStringLiteral("clicking another cell did not commit the edit (editor %1, cell %2)")
                            .arg(cellEditor->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"),
                                 editor.displayText(3, 3)));
    // The object name of a mark carries its row and column, so this finds the mark of cell 3,3 and
    // no other.
    const QQuickItem *mark = run.findItem(run.veWindow->contentItem(), QStringLiteral("tableEditedMark:3:3"));
    if (editor.editDirection(3, 3) == 0 || !mark || !mark->isVisible())
        return run.fail(QStringLiteral("edited cell is not marked"));
    // A start of 38 expects direction 1 and the up arrow, a start of 60 expects -1 and the down
    // arrow. Equal values do not get this far, as the cell would carry no edit direction.
    const bool raised = start.toDouble() < 42.5;
    const QString arrow = raised ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC");
    if (editor.editDirection(3, 3) != (raised ? 1 : -1) || mark->property("text").toString() != arrow)
        return run.fail(QStringLiteral("edited cell arrow does not match the change direction"));
    run.grabPng(run.veWindow, QStringLiteral("ve-edited-mark"));
    // One undo has to bring start back, so the four keystrokes must have been committed as a
    // single step.
    editor.undo();
    run.settle();
    if (editor.displayText(3, 3) != start)
        return run.fail(QStringLiteral("typed edit undo failed"));
    // The mark is looked up again: a hidden one is not found at all.
    mark = run.findItem(run.veWindow->contentItem(), QStringLiteral("tableEditedMark:3:3"));
    if (editor.editDirection(3, 3) != 0 || (mark && mark->isVisible()))
        return run.fail(QStringLiteral("undo did not restore the cell's edit mark"));
    return true;
}

// Needs openTable's window, grid and crosshair. Each corner is set as the live point, and the cell
// it falls in is then worked out in view coordinates.
bool followsInSmallWindow(TuningReadabilityRun &run)
{
    run.veWindow->resize(1280, 600);
    run.settle();
    for (const TracePoint corner : kCorners) {
        run.veEditor->setTraceValues(corner.x, corner.y);
        run.settle();
        // One pixel of slack for rounding. This looks at the height alone; the horizontal position
        // is covered by the cell check below.
        if (run.veGrid->property("contentHeight").toDouble() > run.veGrid->height() + 1)
            return run.fail(QStringLiteral("small-window table scrolls instead of fitting"));
        const double cw = cellWidth(run);
        const double ch = cellHeight(run);
        // Left edge of the live cell within the view, by the same step as in clickGridCell: column
        // 10 with 60 wide cells starts at 610 when nothing is scrolled.
        const double px = run.veEditor->traceCol() * (cw + 1) - run.veGrid->property("contentX").toDouble();
        const double py = run.veEditor->traceRow() * (ch + 1) - run.veGrid->property("contentY").toDouble();
        const double width = run.veCrosshair->width();
        const double height = run.veCrosshair->height();
        // The 1 on both sides cancels out: the cell itself must end within the crosshair item,
        // while the gap after it may stick out.
        if (px < 0 || px + cw + 1 > width + 1 || py < 0 || py + ch + 1 > height + 1)
            return run.fail(QStringLiteral("live crosshair cell %1,%2 scrolled off screen (at %3,%4 in %5x%6)")
                                .arg(run.veEditor->traceRow())
                                .arg(run.veEditor->traceCol())
                                .arg(px)
                                .arg(py)
                                .arg(width)
                                .arg(height));
    }
    run.grabPng(run.veWindow, QStringLiteral("ve-follow-trace"));
    // Back to the size that openTable gave the window, so that a later step finds the large layout
    // again.
    run.veWindow->resize(1920, 1080);
    run.settle();
    return true;
}

} // namespace

// Runs on the window, grid and editor that openTable stored in run. The three steps at the end
// hand state to one another, an open editor and then the start text, so their order is fixed and
// the first failure stops the rest.
bool veEditingPhase(TuningReadabilityRun &run)
{
    QQuickItem *pointer = run.findItem(run.veTableView, QStringLiteral("tableSelectionPointer"));
    // Looked up with findChild because the editor is hidden until a digit is typed, and findItem
    // passes over hidden items.
    auto *cellEditor = run.veTableView->findChild<QQuickItem *>(QStringLiteral("tableCellEditor"));
    if (!pointer || !cellEditor)
        return run.fail(QStringLiteral("table pointer/editor missing"));
    TableEditorController &editor = *run.veEditor;
    clickGridCell(run, pointer, 3, 3);
    editor.selectAll();
    editor.revertSelected();
    run.waitMs(150);
    // The whole table is selected at this point, so a second click puts the cursor back on the one
    // cell meant for the digits.
    clickGridCell(run, pointer, 3, 3);
    // Read after the revert, so it is the unedited value that commitAndMark's undo must return to.
    const QString start = editor.displayText(3, 3);
    // Cell 2,2 was not clicked, so it shows that the revert reached the selection as a whole and
    // not just the cursor cell.
    if (editor.editDirection(3, 3) != 0 || editor.editDirection(2, 2) != 0)
        return run.fail(QStringLiteral("Revert to starting value left an edit mark"));
    return typeIntoCell(run, cellEditor) && commitAndMark(run, pointer, cellEditor, start) && followsInSmallWindow(run);
}
