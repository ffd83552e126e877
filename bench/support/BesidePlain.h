#pragma once

// A text whose calls are glued to their neighbours timed in turn with a
// plain text of the same length, its control: each goes first every other
// time, so that neither finds the caches the way the other left them more
// often. The iteration time is the glued text's; the counters give the
// plain one's time and the ratio, and the label says "PAST" where the ratio
// is above the allowance.

#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace bench {

// glued() and plain() each run one evaluation and give its number;
// unitScale turns seconds into the unit of the plain_<unit> counter.
template <typename Glued, typename Plain>
void timeBesidePlain(benchmark::State &state, Glued &&glued, Plain &&plain, double allowance, const char *plainCounter,
                     double unitScale, const char *within)
{
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto &&evaluate) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(evaluate());
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double gluedSeconds = 0;
    double plainSeconds = 0;
    bool gluedFirst = false;
    for (auto _ : state) {
        double seconds = 0;
        if (gluedFirst) {
            seconds = timed(glued);
            plainSeconds += timed(plain);
        } else {
            plainSeconds += timed(plain);
            seconds = timed(glued);
        }
        gluedFirst = !gluedFirst;
        gluedSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double ratio = gluedSeconds / std::max(1e-12, plainSeconds);
    state.counters[plainCounter] =
        unitScale * plainSeconds / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio > allowance
                       ? QStringLiteral("PAST: glued %1 x plain (at most %2)").arg(ratio, 0, 'f', 2).arg(allowance).toStdString()
                       : std::string(within));
}

} // namespace bench
