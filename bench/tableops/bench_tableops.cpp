// Whole-table algorithms at the sizes the editors meet: interpolation over a
// full 32 x 32 selection, and the rebin preview's checks and re-sampling to
// new 32-point axes.

#include "tableops/Breakpoints.h"
#include "tableops/GridOperations.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vl::tableops;

namespace {

// Side of the square table and length of each axis built here. One constant serves both, so the
// grid's rows and columns keep matching the axis points.
constexpr int kSize = 32;

ValueGrid table()
{
    ValueGrid grid{kSize, kSize, {}};
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
            grid.values.push_back(std::sin(r * 0.3) * 40 + c * 2.5 + 50);
    // Values run row by row, so cell (r, c) sits at r * 32 + c; (0, 2) holds 0 + 5 + 50 = 55.
    return grid;
}

std::vector<double> axis(double first, double step)
{
    std::vector<double> a;
    for (int i = 0; i < kSize; ++i)
        a.push_back(first + i * step);
    return a;
}

CellList everyCell()
{
    CellList cells;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
            cells.emplace_back(r, c);
    return cells;
}

void interpolateWholeTable(benchmark::State &state)
{
    const ValueGrid base = table();
    const CellList cells = everyCell();
    for (auto _ : state) {
        // A fresh copy each round, since interpolateBlock changes the grid in place; the copy is
        // part of the measured time.
        ValueGrid grid = base;
        interpolateBlock(grid, cells);
        benchmark::DoNotOptimize(grid.values.data());
    }
}
BENCHMARK(interpolateWholeTable)->Unit(benchmark::kMicrosecond);

void rebinTo32PointAxes(benchmark::State &state)
{
    RebinRequest request;
    request.currentX = axis(500, 200);
    request.currentY = axis(10, 3);
    request.grid = table();
    // The proposed axes end inside the current ones: x runs 600 to 6490 within 500 to 6700, y runs
    // 12 to 101.9 within 10 to 103.
    request.proposedX = axis(600, 190);
    request.proposedY = axis(12, 2.9);
    request.xRule = {true, 0.0, 20000.0, [](double v) { return std::round(v); }};
    // Rounds to one decimal, which the 2.9 steps of the proposed y axis already fit.
    request.yRule = {true, 0.0, 255.0, [](double v) { return std::round(v * 10) / 10; }};
    request.interpolate = true;
    for (auto _ : state) {
        RebinPlan plan = planRebin(request);
        benchmark::DoNotOptimize(plan.grid.values.data());
    }
}
BENCHMARK(rebinTo32PointAxes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
