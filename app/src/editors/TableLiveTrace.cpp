// The live operating point on the table: its nearest cell and fractional
// grid position, the closeness weights around it, the fading trail of recent
// points and the smart-tune selection that follows it.

#include "editors/TableEditorController.h"

#include "project/AppSettings.h"
#include "tableops/Breakpoints.h"
#include "tableops/CellValues.h"

#include <algorithm>
#include <cmath>

namespace {

// Shortest time between two stored trail points. It limits the trail to about 50 points a second
// however fast values arrive: roughly 100 points for a trail of 2 seconds.
constexpr qint64 kTrailSpacingMs = 20;

// Index of the breakpoint nearest to value; the first on a tie.
int nearestIndex(const std::vector<double> &bins, double value)
{
    // The list must not be empty, since front() is read unconditionally; setTraceValues checks
    // this before calling.
    int best = 0;
    double bestDistance = std::abs(bins.front() - value);
    for (std::size_t i = 1; i < bins.size(); ++i) {
        const double distance = std::abs(bins[i] - value);
        if (distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

double TableEditorController::traceWeightAt(int row, int col) const
{
    return vl::tableops::traceWeight(row, col, m_traceRowPosition, m_traceColPosition);
}

// Cells the trail has not touched have no entry and read as 0.
double TableEditorController::trailIntensity(int row, int col) const
{
    return m_trailIntensity.value(vl::tableops::cellKey(row, col), 0.0);
}

void TableEditorController::announceTraceArea(int firstRow, int firstCol, int lastRow, int lastCol,
                                              const QList<int> &roles)
{
    m_model->notifyArea(firstRow, firstCol, lastRow, lastCol, roles);
}

// Takes an operating point in axis units and turns it into two things: the nearest cell, for the
// marker, and a fractional grid position, for the weights and the trail. A value that axisPosition
// answers with a negative position leaves the old trace standing.
void TableEditorController::setTraceValues(double xValue, double yValue)
{
    if (!hasTable() || m_xBins.empty() || m_yBins.empty())
        return;
    const double xf = vl::tableops::axisPosition(m_xBins, xValue);
    const double yf = vl::tableops::axisPosition(m_yBins, yValue);
    if (xf < 0 || yf < 0)
        return;
    const int xi = nearestIndex(m_xBins, xValue);
    const int yi = nearestIndex(m_yBins, yValue);

    // Both go through the same layout, so the marker and the fractional position follow the
    // table's orientation together. From here on rows and columns are those of the displayed grid,
    // headers included.
    const vl::tableops::GridLayout grid = layout();
    const auto cell = grid.toGrid(yi, xi);
    const auto position = grid.toGrid(yf, xf);
    const int newRow = int(cell.row);
    const int newCol = int(cell.col);
    const double newRowPosition = position.row;
    const double newColPosition = position.col;
    // An unmoved point ends here: no signal and no new trail point, while the timer lets the
    // existing trail fade on.
    if (newRow == m_traceRow && newCol == m_traceCol && newRowPosition == m_traceRowPosition
        && newColPosition == m_traceColPosition)
        return;

    const int oldRow = m_traceRow;
    const int oldCol = m_traceCol;
    const double oldRowPosition = m_traceRowPosition;
    const double oldColPosition = m_traceColPosition;
    // The rectangle spans the cells on either side of the old and new positions and both nearest
    // cells. A move from row 2.3 to 2.8 covers rows 2 to 3; one from 2.8 to 4.1 covers rows 2 to
    // 5.
    const int firstRow = int(std::min({std::floor(oldRowPosition), std::floor(newRowPosition), double(oldRow),
                                       double(newRow)}));
    const int lastRow =
        int(std::max({std::ceil(oldRowPosition), std::ceil(newRowPosition), double(oldRow), double(newRow)}));
    const int firstCol = int(std::min({std::floor(oldColPosition), std::floor(newColPosition), double(oldCol),
                                       double(newCol)}));
    const int lastCol =
        int(std::max({std::ceil(oldColPosition), std::ceil(newColPosition), double(oldCol), double(newCol)}));
    // On a long move, one rectangle would also repaint the untouched cells in between, so the old
    // and new surroundings are announced apart. An old row below 1 is no value cell, and counts as
    // a jump as well. Rows 2 to 5 still go as one rectangle, rows 2 to 6 do not.
    const bool jump = oldRow < 1 || lastRow - firstRow > 3 || lastCol - firstCol > 3;

    // The members must be set before any signal goes out, because the model and its views read
    // them back while handling it.
    m_traceRow = newRow;
    m_traceCol = newCol;
    m_traceRowPosition = newRowPosition;
    m_traceColPosition = newColPosition;
    emit traceChanged();

    // Positions are stored in grid coordinates with their time. The timer runs only while there is
    // a trail, so the first point starts it.
    if (trailSeconds() > 0) {
        const qint64 now = trailClock();
        if (m_trail.empty() || now - m_trail.back().time >= kTrailSpacingMs) {
            m_trail.push_back({now, newRowPosition, newColPosition});
            if (!m_trailTimer.isActive())
                m_trailTimer.start();
        }
    }

    // Must come after the new position is stored, as the selection is derived from it.
    followTraceSelection();

    const QList<int> roles{TableGridModel::IsTraceRole, TableGridModel::TraceWeightRole};
    if (!jump) {
        announceTraceArea(firstRow, firstCol, lastRow, lastCol, roles);
        return;
    }
    // Uses floor + 1 instead of ceil, so that a position exactly on a cell still gets its next
    // neighbour refreshed. Rows or columns outside the grid are clipped by the model.
    const int oldFloorRow = int(std::floor(oldRowPosition));
    const int oldFloorCol = int(std::floor(oldColPosition));
    announceTraceArea(std::min(oldRow, oldFloorRow), std::min(oldCol, oldFloorCol),
                      std::max(oldRow, oldFloorRow + 1), std::max(oldCol, oldFloorCol + 1), roles);
    announceTraceArea(int(std::floor(newRowPosition)), int(std::floor(newColPosition)),
                      int(std::ceil(newRowPosition)), int(std::ceil(newColPosition)), roles);
    // The nearest cell is announced by itself, so its marker is refreshed whether or not the
    // rectangle above contains it.
    announceTraceArea(newRow, newCol, newRow, newCol, roles);
}

// One fading step: drops expired points, recomputes the lit cells from those left and announces
// the cells that may have changed.
void TableEditorController::onTrailTimer()
{
    const qint64 now = trailClock();
    // At least 1 ms, because a trail time of 0 would otherwise divide by zero below.
    const double length = std::max(trailSeconds() * 1000.0, 1.0);
    // Points are appended in time order, so the expired ones stand at the front and the first one
    // still young enough ends them. If there is none, the whole trail is erased.
    const auto expired =
        std::find_if(m_trail.begin(), m_trail.end(), [&](const TrailPoint &point) { return now - point.time <= length; });
    m_trail.erase(m_trail.begin(), expired);

    m_trailIntensity.clear();
    int firstRow = 0;
    int firstCol = 0;
    // A last row before the first row marks an empty box, here and in the members kept for the
    // next step.
    int lastRow = -1;
    int lastCol = -1;
    for (const TrailPoint &point : m_trail) {
        const int row = int(std::round(point.row));
        const int col = int(std::round(point.col));
        // Brightness falls linearly with age: in a trail of 2 seconds, a point 500 ms old gives
        // 0.75. Where several points round to the same cell, the brightest wins.
        const double intensity = 1.0 - double(now - point.time) / length;
        double &lit = m_trailIntensity[vl::tableops::cellKey(row, col)];
        lit = std::max(lit, intensity);
        if (lastRow < firstRow) {
            firstRow = lastRow = row;
            firstCol = lastCol = col;
        } else {
            firstRow = std::min(firstRow, row);
            lastRow = std::max(lastRow, row);
            firstCol = std::min(firstCol, col);
            lastCol = std::max(lastCol, col);
        }
    }
    const bool hadBox = m_trailLastRow >= m_trailFirstRow;
    const bool hasBox = lastRow >= firstRow;
    // The area joins the previous box with the new one; without the previous box, cells the trail
    // has just left would keep their last glow. When only one of the two exists, it is taken
    // alone.
    if (hadBox || hasBox) {
        const int areaFirstRow = hadBox && hasBox ? std::min(m_trailFirstRow, firstRow) : hadBox ? m_trailFirstRow : firstRow;
        const int areaLastRow = hadBox && hasBox ? std::max(m_trailLastRow, lastRow) : hadBox ? m_trailLastRow : lastRow;
        const int areaFirstCol = hadBox && hasBox ? std::min(m_trailFirstCol, firstCol) : hadBox ? m_trailFirstCol : firstCol;
        const int areaLastCol = hadBox && hasBox ? std::max(m_trailLastCol, lastCol) : hadBox ? m_trailLastCol : lastCol;
        announceTraceArea(areaFirstRow, areaFirstCol, areaLastRow, areaLastCol, {TableGridModel::TrailRole});
    }
    m_trailFirstRow = firstRow;
    m_trailFirstCol = firstCol;
    m_trailLastRow = lastRow;
    m_trailLastCol = lastCol;
    emit trailChanged();
    // Stopped only after the emptied trail has been announced, so the last cells go dark first.
    // The next stored point starts the timer again.
    if (m_trail.empty())
        m_trailTimer.stop();
}

// Gives the age as a fraction of the trail time, the reverse of the intensity: 500 ms of 2 seconds
// is 0.25. It can pass 1 for a moment, since expired points leave only at the next timer step.
QVariantList TableEditorController::traceTrail() const
{
    const qint64 now = trailClock();
    const double length = std::max(trailSeconds() * 1000.0, 1.0);
    QVariantList points;
    for (const TrailPoint &point : m_trail)
        points.append(QVariantMap{{QStringLiteral("row"), point.row},
                                  {QStringLiteral("col"), point.col},
                                  {QStringLiteral("age"), double(now - point.time) / length}});
    return points;
}

// Clamped on reading too, so a stored setting outside 0 to 10 has no effect beyond that range.
// Without settings the trail lasts 2 seconds.
double TableEditorController::trailSeconds() const
{
    return m_settings ? std::clamp(m_settings->settings.TraceTrailSeconds, 0.0, 10.0) : 2.0;
}

void TableEditorController::setTrailSeconds(double seconds)
{
    // NaN has to be refused here, because std::clamp would hand it through unchanged.
    if (!m_settings || std::isnan(seconds))
        return;
    const double clamped = std::clamp(seconds, 0.0, 10.0);
    if (clamped == m_settings->settings.TraceTrailSeconds)
        return;
    m_settings->settings.TraceTrailSeconds = clamped;
    m_settings->save();
    emit trailSecondsChanged();
}

// Selects the block of 2 × 2 value cells around the trace while smart tune is on. Positions below
// 1 lie in the headers or mean no trace yet.
void TableEditorController::followTraceSelection()
{
    const int rows = gridRowCount();
    const int cols = gridColumnCount();
    if (!m_smartTune || m_traceRowPosition < 1.0 || m_traceColPosition < 1.0 || rows < 2 || cols < 2)
        return;
    // The block starts at the cell at or before the position, but early enough that its second row
    // still fits. With 9 grid rows, position 8.0 gives row 7 and the block 7 to 8. The inner max
    // keeps the clamp range valid for a table of one value row, where rows - 2 is 0.
    const int row = std::clamp(int(std::floor(m_traceRowPosition)), 1, std::max(1, rows - 2));
    const int col = std::clamp(int(std::floor(m_traceColPosition)), 1, std::max(1, cols - 2));
    // While the trace stays within the same block nothing is selected again, so a selection
    // changed by hand lasts until the trace reaches another block.
    if (row == m_smartAnchorRow && col == m_smartAnchorCol)
        return;
    m_smartAnchorRow = row;
    m_smartAnchorCol = col;
    const int valueCols = cols - 1;
    QVariantList indices;
    // The upper bounds matter for a table with a single value row or column, whose block is
    // smaller than 2 × 2.
    for (int r = row; r <= std::min(row + 1, rows - 1); ++r)
        for (int c = col; c <= std::min(col + 1, cols - 1); ++c)
            indices.append((r - 1) * valueCols + (c - 1));
    // The indices count value cells in display order, row by row, as selectCells expects; mode 0
    // replaces the old selection.
    selectCells(indices, 0);
}
