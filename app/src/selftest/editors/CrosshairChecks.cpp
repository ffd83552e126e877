/*
 * Feeds made-up operating points to the shared table editor and compares the live marker's
 * position with one worked out here from cell sizes and scroll offsets. crosshairChecks finds the
 * items on screen, proves that the selected block can be edited and undone, writes known axis bins
 * for column 12 and row 12, then runs the remaining checks in a fixed order and stops at the first
 * failure. That order matters: the bins stay in the table until resetAndReload undoes them. Where
 * a check reads the view's items, it lets the program settle first, so that they have caught up
 * with the editor.
 */
#include "selftest/editors/CrosshairChecks.h"

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"
#include "project/AppSettings.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/UiDriver.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The bins written for column 12 and row 12. interpolation() expects position 11 + t for a point
// at t times these values, which holds only while the bins at index 11 read 0 on both axes.
constexpr double kBinX = 1000.0;
constexpr double kBinY = 50.0;
constexpr int kBinIndex = 12;
// For positions counted in grid cells, where nothing but rounding of doubles may differ; the pixel
// checks have wider tolerances of their own.
constexpr double kExact = 1e-9;
constexpr double kFar = 1000000.0;
constexpr double kNarrowWidth = 300.0;
constexpr double kMarkerInset = 8.0;

// The editor and the items the checks read, with the arithmetic for where the ring should stand.
// The item pointers start null and are used without a test here, so crosshairChecks must have
// found them first.
struct Crosshair {
    TableEditorController &editor;
    QQuickWindow *window = nullptr;
    QQuickItem *view = nullptr;
    QQuickItem *grid = nullptr;
    QQuickItem *marker = nullptr;

    double number(const char *name) const { return marker->property(name).toDouble(); }
    double gridNumber(const char *name) const { return grid->property(name).toDouble(); }
    // The top of a row in the grid's content, as the view lays its rows out.
    double rowTop(int row) const
    {
        QVariant top;
        // A QML function without declared types takes and returns QVariant, and the direct call
        // has its result ready on return. If the call fails, top stays invalid and the row top
        // reads as 0.
        QMetaObject::invokeMethod(view, "rowTop", Qt::DirectConnection, Q_RETURN_ARG(QVariant, top), Q_ARG(QVariant, row));
        return top.toDouble();
    }
    // The centre of the live cell in the marker's viewport, where the ring
    // stands unless that would put it across the viewport's edge: a cell at
    // the edge has its ring held inside, a pixel from it.
    double held(double centre, double ring, double room) const
    {
        // With a ring of 40 in a room of 300 the centre is held to 21..279, so a cell centre at
        // -10 gives 21. The max keeps the upper bound from falling below the lower one in a very
        // small viewport, which std::clamp does not allow.
        return std::clamp(centre, ring / 2 + 1, std::max(ring / 2 + 1, room - ring / 2 - 1));
    }
    double ringSide(const char *side) const
    {
        const QQuickItem *ring = findQuickItemBelow(marker, QStringLiteral("tableTraceRing"));
        return ring ? ring->property(side).toDouble() : 0.0;
    }
    double expectedX(int column, double cell) const
    {
        // Cells stand one pixel apart: with cells 60 wide, column 12 begins at 12 * 61 = 732 and
        // has its centre at 762. Taking off contentX turns that into a place in the viewport.
        return held(column * (cell + 1) + cell / 2 - gridNumber("contentX"), ringSide("width"), marker->width());
    }
    double expectedY(int row, double cell) const
    {
        return held(rowTop(row) + cell / 2 - gridNumber("contentY"), ringSide("height"), marker->height());
    }
    // Scrolls the grid, as a tuner would, until the live cell stands whole
    // in the viewport: rows of a larger interface size may leave it below.
    void bringLiveCellInSight() const
    {
        const double cw = number("cellWidth");
        const double ch = number("cellHeight");
        const double left = editor.traceCol() * (cw + 1);
        const double top = rowTop(editor.traceRow());
        // Scrolls only when part of the cell is outside, and then puts its centre in the middle of
        // the viewport. The max with 0 stops cells near the start from asking for a negative
        // offset.
        if (left < gridNumber("contentX") || left + cw > gridNumber("contentX") + marker->width())
            grid->setProperty("contentX", std::max(0.0, left + cw / 2 - marker->width() / 2));
        if (top < gridNumber("contentY") || top + ch > gridNumber("contentY") + marker->height())
            grid->setProperty("contentY", std::max(0.0, top + ch / 2 - marker->height() / 2));
        settleRun();
    }
};

// Needs the 2 x 2 block at rows and columns 1 and 2 selected on entry. Setting the selection to 1
// must change those four cells and leave (4, 4) as it was, and a single undo must bring back all
// four texts.
bool selectionIndependence(TableEditorController &editor)
{
    const std::array<std::pair<int, int>, 4> block{{{1, 1}, {1, 2}, {2, 1}, {2, 2}}};
    QStringList kept;
    for (const auto &[row, column] : block)
        kept << editor.displayText(row, column);
    const QString outside = editor.displayText(4, 4);
    editor.setSelectedValue(1.0);
    settleRun();
    for (const auto &[row, column] : block) {
        if (editor.displayText(row, column).toDouble() != 1.0)
            return checkFailed(QStringLiteral("crosshair selection set-up (block value)"));
    }
    if (editor.displayText(4, 4) != outside)
        return checkFailed(QStringLiteral("crosshair selection set-up (cell outside the block changed)"));
    editor.undo();
    settleRun();
    for (qsizetype i = 0; i < qsizetype(block.size()); ++i) {
        if (editor.displayText(block[i].first, block[i].second) != kept[i])
            return checkFailed(QStringLiteral("crosshair selection set-up (undo)"));
    }
    return true;
}

// On the exact bins the live cell must be (12, 12), with the marker centred on it to within a
// pixel. The selection must not follow the trace: (1, 1) stays selected and the live cell does not
// become so.
bool tracking(const Crosshair &c)
{
    c.editor.setTraceValues(kBinX, kBinY);
    settleRun();
    c.bringLiveCellInSight();
    const double cw = c.number("cellWidth");
    const double ch = c.number("cellHeight");
    if (c.editor.traceRow() != kBinIndex || c.editor.traceCol() != kBinIndex
        || std::abs(c.number("centerX") - c.expectedX(kBinIndex, cw)) > 1.0
        || std::abs(c.number("centerY") - c.expectedY(kBinIndex, ch)) > 1.0 || !c.editor.isSelected(1, 1)
        || c.editor.isSelected(kBinIndex, kBinIndex))
        return failWith(QStringLiteral("crosshair tracking/selection mismatch"));
    UiDriver::grabPng(layoutEvidenceDir(), c.window, QStringLiteral("live-crosshair"));
    return true;
}

// Between breakpoints the live point and its glow lie between cells, and
// the ring frames the nearest cell, around its number.
bool interpolation(const Crosshair &c)
{
    const double cw = c.number("cellWidth");
    const double ch = c.number("cellHeight");
    // About half a physical pixel in the window's logical units, which leaves room for rounding to
    // the screen: 0.51 at a ratio of 1, 0.255 at a ratio of 2.
    const double tolerance = 0.51 / c.window->devicePixelRatio();
    for (const double t : {0.25, 0.375, 0.5, 0.75}) {
        c.editor.setTraceValues(kBinX * t, kBinY * t);
        settleRun();
        // A quarter of the way, at 250 and 12.5, the position must be 11.25 on both axes. The
        // editor's position and the view's smoothed one are both compared, so a view that jumps
        // from cell to cell fails too.
        const double expected = kBinIndex - 1 + t;
        if (std::abs(c.editor.traceRowPosition() - expected) > kExact
            || std::abs(c.editor.traceColPosition() - expected) > kExact
            || std::abs(c.view->property("smoothTraceRow").toDouble() - expected) > kExact
            || std::abs(c.view->property("smoothTraceCol").toDouble() - expected) > kExact)
            return failWith(QStringLiteral("crosshair snapped instead of interpolating"));
        c.bringLiveCellInSight();
        if (std::abs(c.number("centerX") - c.expectedX(c.editor.traceCol(), cw)) > tolerance
            || std::abs(c.number("centerY") - c.expectedY(c.editor.traceRow(), ch)) > tolerance)
            return failWith(QStringLiteral("crosshair ring not around the live cell"));
    }
    UiDriver::grabPng(layoutEvidenceDir(), c.window, QStringLiteral("live-crosshair-between-bins"));
    return true;
}

// Sets the table orientation in memory only: nothing reaches the settings
// file, and the grids are laid out anew.
void orientInMemory(AppController &app, TableEditorController &editor, bool flip, bool invertX, bool invertY)
{
    vl::project::AppSettings &settings = app.settingsStore().settings;
    settings.FlipXy = flip;
    settings.InvertX = invertX;
    settings.InvertY = invertY;
    if (editor.hasTable())
        editor.model()->reset();
}

// Tries the eight combinations of flip and the two inversions. The positions are read from the
// editor itself, so the view needs no time to settle, and the loop ends early on a failure but
// still reaches the line that puts the settings back.
bool orientations(AppController &app, const Crosshair &c)
{
    // A copy, since orientInMemory changes the live settings and a reference would change with
    // them.
    const vl::project::AppSettings before = app.settingsStore().settings;
    bool passed = true;
    for (int k = 0; k < 8 && passed; ++k) {
        const bool flip = (k & 1) != 0;
        const bool invertX = (k & 2) != 0;
        const bool invertY = (k & 4) != 0;
        orientInMemory(app, c.editor, flip, invertX, invertY);
        // A quarter of the way in X and three quarters in Y, different on purpose so that swapped
        // axes show: column 11.25 and row 11.75, or the other way round when flipped.
        c.editor.setTraceValues(250.0, 37.5);
        double row = flip ? 11.25 : 11.75;
        double column = flip ? 11.75 : 11.25;
        // Data cells run from 1 to count - 1, so mirroring turns a position p into count - p: with
        // 17 grid columns, 11.25 becomes 5.75.
        if (invertX)
            column = c.editor.gridColumnCount() - column;
        if (invertY)
            row = c.editor.gridRowCount() - row;
        passed = std::abs(c.editor.traceRowPosition() - row) <= kExact
            && std::abs(c.editor.traceColPosition() - column) <= kExact;
    }
    orientInMemory(app, c.editor, before.FlipXy, before.InvertX, before.InvertY);
    return passed || checkFailed(QStringLiteral("crosshair orientation"));
}

// A NaN and an infinity must leave the last good row position in place, neither moving it nor
// turning it into NaN.
bool nonFiniteInput(const Crosshair &c)
{
    c.editor.setTraceValues(750.0, 37.5);
    const double kept = c.editor.traceRowPosition();
    c.editor.setTraceValues(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    return c.editor.traceRowPosition() == kept || checkFailed(QStringLiteral("crosshair non-finite input"));
}

bool clamping(const Crosshair &c)
{
    for (const double v : {-kFar, kFar}) {
        c.editor.setTraceValues(v, v);
        settleRun();
        const double row = c.editor.traceRowPosition();
        const double column = c.editor.traceColPosition();
        // Row 0 and column 0 hold the axis bins, so a point far outside the table must still come
        // to rest on a data cell, from 1 to count - 1, with the marker showing.
        if (!c.marker->isVisible() || row < 1 || row >= c.editor.gridRowCount() || column < 1
            || column >= c.editor.gridColumnCount())
            return checkFailed(QStringLiteral("crosshair clamping"));
    }
    return true;
}

bool narrowScrolledView(const Crosshair &c)
{
    const double width = c.view->width();
    c.view->setWidth(kNarrowWidth);
    settleRun();
    c.editor.setTraceValues(-kFar, -kFar);
    // Scrolls to the far right while the point is held at the low end of both axes, so the live
    // cell lies outside the viewport and the marker has to be kept inside its edges.
    c.grid->setProperty("contentX", c.grid->property("contentWidth").toDouble() - c.grid->width());
    settleRun();
    const double centre = c.number("centerX");
    const bool inside = centre >= kMarkerInset && centre <= c.marker->width() - kMarkerInset;
    // The width and scroll are put back before the result is returned, so a failure leaves the
    // view as it was too.
    c.view->setWidth(width);
    c.grid->setProperty("contentX", 0.0);
    c.grid->setProperty("contentY", 0.0);
    settleRun();
    return inside || checkFailed(QStringLiteral("crosshair in a narrow scrolled view"));
}

bool resetAndReload(const Crosshair &c)
{
    c.editor.setTraceValues(0.0, 0.0);
    settleRun();
    if (c.editor.traceRow() == kBinIndex || c.editor.traceCol() == kBinIndex)
        return checkFailed(QStringLiteral("crosshair reset"));
    // One undo for each of the two axis bins committed in crosshairChecks; an undoable edit added
    // between there and here would need its own.
    c.editor.undo();
    c.editor.undo();
    c.editor.load(c.editor.tableId());
    settleRun();
    if (c.marker->isVisible())
        return failWith(QStringLiteral("stale crosshair after table reload"));
    return true;
}

} // namespace

bool crosshairChecks(SmokeContext &context)
{
    AppController &app = context.app;
    Crosshair c{*app.tableEditor()};
    c.window = firstQuickWindow();
    const UiDriver driver(mainHelpers(true, "smoke: "));
    if (c.window) {
        c.view = driver.findItem(c.window->contentItem(), QStringLiteral("tableEditorView"));
        c.grid = driver.findItem(c.window->contentItem(), QStringLiteral("tableGrid"));
    }
    if (!c.view || !c.grid)
        return checkFailed(QStringLiteral("crosshair (table editor view)"));
    if (!selectionIndependence(c.editor))
        return false;
    c.marker = findQuickItemBelow(c.view, QStringLiteral("tableTraceCrosshair"));
    if (!c.marker)
        return checkFailed(QStringLiteral("crosshair (marker missing)"));
    // Row 0 takes the X bins and column 0 the Y bins. These edits come after
    // selectionIndependence, whose undo has already taken back its block edit, so they are the two
    // newest undo steps.
    if (!c.editor.commitCellText(0, kBinIndex, QStringLiteral("1000"))
        || !c.editor.commitCellText(kBinIndex, 0, QStringLiteral("50")))
        return checkFailed(QStringLiteral("crosshair (axis bin edit)"));
    if (!tracking(c) || !interpolation(c) || !orientations(app, c) || !nonFiniteInput(c) || !clamping(c)
        || !narrowScrolledView(c) || !resetAndReload(c))
        return false;
    smokeLine(QStringLiteral("live crosshair interpolation, clamping, selection independence and reset OK"));
    return true;
}
