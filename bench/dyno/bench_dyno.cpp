// The dyno computation over a one-hour log at 100 Hz (360000 samples):
// constant-power pulls in third gear from 2000 to 6800 rpm, each followed by
// a lift and a stretch of part throttle.

#include "dyno/DynoFormulas.h"
#include "dyno/PullDetection.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vl::dyno;

namespace {

constexpr int kSamples = 360000;
constexpr double kInterval = 0.01;

QList<Sample> hourLog(const VehicleParameters &p)
{
    const double k = rpmFromSpeed(p.gearRatios.at(2), p.finalDrive, p.tireDiameterIn);
    const double slugs = (p.weightLb + p.occupantLb) / 32.17;
    const double vStart = 2000 / k * 88 / 60;
    QList<Sample> samples;
    samples.reserve(kSamples);
    double pullStart = 0;
    double hp = 150;
    bool pulling = true;
    for (int i = 0; i < kSamples; ++i) {
        const double t = i * kInterval;
        if (pulling) {
            const double mph = std::sqrt(2 * hp * 550 * (t - pullStart) / slugs + vStart * vStart) * 60 / 88;
            const double rpm = k * mph;
            if (rpm <= 6800) {
                samples.append({t, std::round(rpm), 100, mph});
                continue;
            }
            pulling = false;
            pullStart = t;
        }
        // 20 s of part throttle, falling back to 2000 rpm, then the next pull.
        const double cruise = t - pullStart;
        if (cruise >= 20) {
            pulling = true;
            pullStart = t;
            hp = hp >= 250 ? 150 : hp + 10;
        }
        const double rpm = std::max(2000.0, 6800 - cruise * 600);
        samples.append({t, rpm, 20, rpm / k});
    }
    return samples;
}

void findRunsInHourLog(benchmark::State &state)
{
    VehicleParameters p;
    p.gear = 0;
    p.maxRateHz = double(state.range(0));
    const QList<Sample> samples = hourLog(p);
    size_t runs = 0;
    for (auto _ : state) {
        const QList<Run> found = findRuns(samples, p);
        runs = size_t(found.size());
        benchmark::DoNotOptimize(found.constData());
    }
    state.counters["runs"] = double(runs);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

} // namespace

// The default rate limit of 18 Hz, and every sample (0).
BENCHMARK(findRunsInHourLog)->Arg(18)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
