// The learning step and the write-step lookup on a 32 x 32 grid.

#include "autotune/AutoTuneEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vl::autotune;

namespace {

// Fills ve with the starting table, which the caller keeps to compare against later. Rows run from
// 10 to 258, columns from 500 to 8250.
AutoTuneEngine engine32(QList<double> &ve)
{
    AutoTuneEngine engine;
    QList<double> rows, columns;
    for (int i = 0; i < 32; ++i) {
        rows.append(10 + 8.0 * i);
        columns.append(500 + 250.0 * i);
    }
    engine.setAxes(rows, columns);
    ve = QList<double>(32 * 32, 60.0);
    engine.start(ve, 0);
    return engine;
}

void BM_ProcessSample(benchmark::State &state)
{
    QList<double> ve;
    AutoTuneEngine engine = engine32(ve);
    double t = 0;
    for (auto _ : state) {
        AutoTuneSample s;
        t += 0.04;
        s.time = t;
        // Each sample moves rpm by 6 and map by 0.08; the wraps keep them below 8000 and 220,
        // inside the axes however long the run.
        s.rpm = 1000 + std::fmod(t * 150, 7000);
        s.map = 20 + std::fmod(t * 2, 200);
        s.tps = 30;
        s.clt = 90;
        // Swings by 1 either side of the target, so the error changes sign during a run.
        s.afr = 14.7 + std::sin(t);
        s.targetAfr = 14.7;
        engine.processSample(s);
    }
}
BENCHMARK(BM_ProcessSample);

void BM_PendingChanges(benchmark::State &state)
{
    QList<double> ve;
    AutoTuneEngine engine = engine32(ve);
    // Every cell is given 63 where ve holds 60, before timing starts.
    for (int i = 0; i < engine.cells.size(); ++i)
        engine.updateCell(i, 63, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.pendingChanges(ve));
}
BENCHMARK(BM_PendingChanges);

} // namespace

BENCHMARK_MAIN();
