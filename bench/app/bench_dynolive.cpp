// The dyno's live capture on the GUI thread: what one ECU sample costs
// liveSample, at the start of a pull (a few samples buffered) and after two
// minutes of samples at full throttle, with a throttle channel and without.
// Without one every sample counts as full throttle, so the buffer holds the
// last two minutes: at idle (900 rpm, below the pull start) and cruising
// (about 2800 rpm, past it). Samples come every 30 ms.

#include "appcontroller/AppController.h"
#include "dyno/DynoController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr double kStepS = 0.03;

struct LiveProject {
    QTemporaryDir home;
    QTemporaryDir projects;
    std::unique_ptr<AppController> app;

    LiveProject() : app(std::make_unique<AppController>(home.filePath(QStringLiteral("Velmora"))))
    {
        app->createProject(QStringLiteral("Bench"), projects.path(), {}, QStringLiteral(VL_DEMO_DEFINITION),
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}});
    }
};

LiveProject &project()
{
    static LiveProject live;
    return live;
}

enum class Buffered { PullStart, TwoMinutesIdle, TwoMinutesCruise };

class LiveFeed
{
public:
    explicit LiveFeed(bool throttle) : m_throttle(throttle), m_dyno(&project().app->projectManager(), nullptr)
    {
        m_dyno.setSetting(QStringLiteral("rpmChannel"), QStringLiteral("rpm"));
        m_dyno.setSetting(QStringLiteral("throttleChannel"),
                          throttle ? QStringLiteral("tps") : QStringLiteral("noSuchChannel"));
        m_dyno.setSetting(QStringLiteral("liveCapture"), true);
        m_dyno.setClock([this] { return qint64(std::llround(m_time * 1000)); });
        m_dyno.setConnected(true);
    }

    void restart()
    {
        m_dyno.setConnected(false);
        m_dyno.setConnected(true);
    }

    void sample(double rpm, double tps)
    {
        m_time += kStepS;
        QHash<QString, double> values{{QStringLiteral("rpm"), rpm}};
        if (m_throttle)
            values.insert(QStringLiteral("tps"), tps);
        m_dyno.liveSample(values, m_time);
    }

    // The n-th sample of cruising about 2800 rpm, part throttle.
    void cruise(int n) { sample(std::round(2800 + 30 * std::sin(n * 1.7)), 30); }

    DynoController &dyno() { return m_dyno; }

private:
    bool m_throttle;
    DynoController m_dyno;
    double m_time = 100;
};

// A rising pull from 2000 rpm, sample n of it.
double pullRpm(int n)
{
    return 2000 + 12.0 * n;
}

void liveSample(benchmark::State &state)
{
    const bool throttle = state.range(0) != 0;
    const auto buffered = Buffered(state.range(1));
    LiveFeed feed(throttle);
    const int fill = int(std::lround(120.0 / kStepS));
    if (buffered == Buffered::TwoMinutesIdle) {
        for (int i = 0; i < fill; ++i)
            feed.sample(900, 2);
    } else if (buffered == Buffered::TwoMinutesCruise) {
        for (int i = 0; i < fill; ++i)
            feed.cruise(i);
    }
    int n = fill;
    for (auto _ : state) {
        double seconds = 0;
        if (buffered == Buffered::PullStart) {
            // A fresh buffer, five samples into a pull; the next ten timed.
            feed.restart();
            for (int i = 0; i < 5; ++i)
                feed.sample(pullRpm(i), 100);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 5; i < 15; ++i)
                feed.sample(pullRpm(i), 100);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 10;
        } else {
            // The buffer stays at two minutes: the oldest sample leaves as one comes.
            const auto start = std::chrono::steady_clock::now();
            if (buffered == Buffered::TwoMinutesIdle)
                feed.sample(900, 2);
            else
                feed.cruise(++n);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
    }
    state.counters["buffered"] = double(feed.dyno().liveBufferSize());
    state.counters["pulls"] = double(feed.dyno().sources().size());
}

} // namespace

// Arguments: throttle channel (1) or not (0); 0 pull start, 1 two minutes
// idle, 2 two minutes cruising.
BENCHMARK(liveSample)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
