// A page whose dials' faces keep turning, beside the same page calm, in the
// program's own main window offscreen, drawn by the software renderer as the
// window draws there, over the demonstration project on the simulated ECU.
//
// The page holds the most small dials the page bound takes (714), ten by ten
// places of 192 x 108 with the dials stacked over them (arg 0 = 0), or as
// many readouts in the same places (arg 0 = 1), whose alert looks flash
// while past a limit. Every widget of one page shows a channel the
// definition computes from the engine speed the ECU sends at each poll:
//
//   turning  { rpm % 2 > 0.5 ? 9000 : 100 }   past the critical limit of
//                                               7000 on about half the polls
//   calm     { rpm % 2 > 0.5 ? 5000 : 100 }   the needles swing, no face
//                                               turns, no readout flashes
//
// Both channels are computed at every poll whichever page shows. A warm-up
// round whose figures are dropped, then thirteen rounds, each a phase of the calm
// page and one of the turning page, interleaved, the page that goes first
// taking turns from round to round so that a load that grows or fades over a
// round weighs on both pages alike: per phase the live ticks a second
// (refreshes of the page), the frames a second, the longest time between two
// ticks, the program's thread's CPU time a tick and the share of the phase
// the thread was ready to run but kept waiting for a processor (how much
// other programs on the machine took from it); their minimum, median and
// maximum, and the ratios of the turning page's figures to the calm page's of
// the same round. The verdict is on the medians of the rounds' ratios, which
// one or two rounds disturbed by load do not move. The label says PAST, with
// the figures, when the turning page refreshes more than 15 % less often than
// the calm one (a median ratio under 0.85) or when a refresh of it costs the
// program's thread more than the calm one's over 0.85; nothing else holds
// this cost.
//
//   build/bench/bench_facesturning

#include "appcontroller/ProgramServices.h"
#include "dashboard/DashboardController.h"
#include "StackedPage.h"
#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

constexpr int kWarmUpRounds = 1;
constexpr int kRounds = 13;
constexpr int kSettleMs = 1500;
constexpr int kPhaseMs = 2500;
constexpr double kLeast = 0.85;
// As many small dials as the page bound takes.
constexpr int kDials = 714;

// The demonstration definition with the two computed channels.
QByteArray definitionText()
{
    QFile in(QStringLiteral(VL_DEMO_INI));
    if (!in.open(QIODevice::ReadOnly) || in.size() > 16 * 1024 * 1024)
        return {};
    QByteArray text = in.readAll();
    const QByteArray section = "[OutputChannels]";
    const qsizetype start = text.indexOf(section);
    if (start < 0)
        return {};
    qsizetype next = text.indexOf("\n[", start + section.size());
    if (next < 0)
        next = text.size();
    text.insert(next, "\n   faceCalm = { rpm % 2 > 0.5 ? 5000 : 100 }\n"
                      "   faceTurn = { rpm % 2 > 0.5 ? 9000 : 100 }\n");
    return text;
}

QJsonObject pageOf(const QString &id, const QString &title, const QString &channel, int kind, int count)
{
    QJsonArray widgets;
    for (int i = 0; i < count; ++i) {
        const bench::Stacked stacked = bench::stackedAt(i, id);
        widgets.append(QJsonObject{{QStringLiteral("id"), stacked.id},
                                   {QStringLiteral("widgetType"), kind},
                                   {QStringLiteral("channel"), channel},
                                   {QStringLiteral("title"), stacked.title},
                                   {QStringLiteral("x"), stacked.x},
                                   {QStringLiteral("y"), stacked.y},
                                   {QStringLiteral("width"), bench::kPlaceWidth},
                                   {QStringLiteral("height"), bench::kPlaceHeight},
                                   {QStringLiteral("zIndex"), stacked.zIndex},
                                   {QStringLiteral("min"), 0},
                                   {QStringLiteral("max"), 8000},
                                   {QStringLiteral("highWarning"), 6000},
                                   {QStringLiteral("highCritical"), 7000}});
    }
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("canvasWidth"), bench::kPlaceColumns * bench::kPlaceWidth},
            {QStringLiteral("canvasHeight"), bench::kPlaceRows * bench::kPlaceHeight},
            {QStringLiteral("widgets"), widgets}};
}

// The kinds measured: the dial and the readout.
constexpr int kKinds[] = {0, 1};

QString pageTitle(bool turning, int kind)
{
    return QStringLiteral("%1 %2").arg(turning ? QLatin1String("Turning") : QLatin1String("Calm")).arg(kind);
}

// A calm and a turning page of each kind.
QByteArray layoutText(int widgets)
{
    QJsonArray pages;
    for (const int kind : kKinds) {
        pages.append(pageOf(QStringLiteral("c%1_").arg(kind), pageTitle(false, kind), QStringLiteral("faceCalm"),
                            kind, widgets));
        pages.append(pageOf(QStringLiteral("t%1_").arg(kind), pageTitle(true, kind), QStringLiteral("faceTurn"),
                            kind, widgets));
    }
    const QJsonObject layout{{QStringLiteral("name"), QStringLiteral("Faces")},
                             {QStringLiteral("activePageIndex"), 0},
                             {QStringLiteral("pages"), pages}};
    return QJsonDocument(layout).toJson(QJsonDocument::Compact);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// A data directory whose settings open, at start, a project of the
// definition on the simulated ECU whose dashboard holds the two pages.
class FacesHome
{
public:
    bool make(QString &error)
    {
        QDir().mkpath(dataDir());
        const QString definition = m_home.filePath(QStringLiteral("faces.ini"));
        if (!writeFile(definition, definitionText())) {
            error = QStringLiteral("cannot write the definition");
            return false;
        }
        const QString projects = m_home.filePath(QStringLiteral("projects"));
        {
            AppController app(dataDir());
            if (!app.createProject(QStringLiteral("Faces"), projects, QString(), definition,
                                   {{QStringLiteral("protocol"), QStringLiteral("Mock")}})) {
                error = QStringLiteral("cannot make the project");
                return false;
            }
            app.closeProject();
        }
        QDirIterator found(projects, {QStringLiteral("*.vlproj")}, QDir::Files, QDirIterator::Subdirectories);
        if (!found.hasNext()) {
            error = QStringLiteral("no project file");
            return false;
        }
        const QString project = found.next();
        const QString settings = project.left(project.size() - 6) + QStringLiteral("vlsettings");
        const QJsonObject stored{{QStringLiteral("DashboardLayout"),
                                  QString::fromUtf8(layoutText(kDials))}};
        if (!writeFile(settings, QJsonDocument(stored).toJson(QJsonDocument::Compact))
            || !writeFile(QDir(dataDir()).filePath(QStringLiteral("settings.json")),
                          R"({"FirstRunComplete": true, "AutoOpenLastProject": true})")) {
            error = QStringLiteral("cannot write the settings");
            return false;
        }
        return true;
    }

    QString dataDir() const { return m_home.filePath(QStringLiteral("Velmora")); }

private:
    QTemporaryDir m_home;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time this thread has been ready to run but kept waiting for a
// processor, in seconds (0 where the system does not tell it).
double threadWaitedSeconds()
{
    QFile in(QStringLiteral("/proc/thread-self/schedstat"));
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = in.read(256).simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toDouble() / 1e9 : 0;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> figures)
{
    if (figures.empty())
        return {};
    std::sort(figures.begin(), figures.end());
    const size_t n = figures.size();
    return {figures.front(), n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2, figures.back()};
}

struct Phase {
    double ticksPerSecond = 0;
    double framesPerSecond = 0;
    double longestGapMs = 0;
    double cpuMsPerTick = 0;
    double waitedPercent = 0;
};

int pageTitled(DashboardController &dashboard, const QString &title)
{
    for (int i = 0; i < dashboard.pages().size(); ++i) {
        if (dashboard.pageProperties(i).value(QStringLiteral("title")).toString() == title)
            return i;
    }
    return -1;
}

void BM_FacesTurningInTheWindow(benchmark::State &state)
{
    FacesHome home;
    QString error;
    if (!home.make(error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    ProgramOptions options;
    options.dataDir = home.dataDir();
    options.applicationDir = QCoreApplication::applicationDirPath();
    options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
    ProgramServices services(options);
    QQmlApplicationEngine engine;
    services.exposeTo(engine.rootContext());
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Main.qml")));
    services.app.start();
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window || !services.app.hasProject()) {
        state.SkipWithError("the main window with the project did not open");
        return;
    }
    window->resize(1920, 1080);
    QElapsedTimer waited;
    waited.start();
    while (services.app.connectionStatus() != QLatin1String("Connected") && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    DashboardController &dashboard = *services.app.dashboard();
    const int kind = int(state.range(0));
    const int calmPage = pageTitled(dashboard, pageTitle(false, kind));
    const int turningPage = pageTitled(dashboard, pageTitle(true, kind));
    if (services.app.connectionStatus() != QLatin1String("Connected") || calmPage < 0 || turningPage < 0) {
        state.SkipWithError("the project did not connect with its two pages");
        return;
    }

    QElapsedTimer clock;
    int ticks = 0;
    int frames = 0;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QObject::connect(&services.app, &AppController::liveDataChanged, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    const auto phase = [&](int page) {
        dashboard.setActivePageIndex(page);
        runFor(kSettleMs); // the page made and drawn, the needles in their swing
        clock.start();
        ticks = 0;
        frames = 0;
        lastTick = 0;
        longestGap = 0;
        const double cpuBefore = threadCpuSeconds();
        const double waitedBefore = threadWaitedSeconds();
        runFor(kPhaseMs);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double waited = threadWaitedSeconds() - waitedBefore;
        longestGap = std::max(longestGap, clock.nsecsElapsed() - lastTick);
        return Phase{ticks / seconds, frames / seconds, double(longestGap) / 1e6, 1000 * cpu / std::max(1, ticks),
                     100 * waited / seconds};
    };

    std::vector<double> calmTicks, turningTicks, calmFrames, turningFrames, calmGaps, turningGaps, ratios;
    std::vector<double> calmCpu, turningCpu, cpuRatios, calmWaited, turningWaited;
    for (auto _ : state) {
        for (int round = 0; round < kWarmUpRounds + kRounds; ++round) {
            const bool calmFirst = round % 2 == 0;
            const Phase first = phase(calmFirst ? calmPage : turningPage);
            const Phase second = phase(calmFirst ? turningPage : calmPage);
            if (round < kWarmUpRounds)
                continue; // the pages made once and the caches warm, not measured
            const Phase &calm = calmFirst ? first : second;
            const Phase &turning = calmFirst ? second : first;
            calmTicks.push_back(calm.ticksPerSecond);
            turningTicks.push_back(turning.ticksPerSecond);
            calmFrames.push_back(calm.framesPerSecond);
            turningFrames.push_back(turning.framesPerSecond);
            calmGaps.push_back(calm.longestGapMs);
            turningGaps.push_back(turning.longestGapMs);
            ratios.push_back(turning.ticksPerSecond / std::max(0.001, calm.ticksPerSecond));
            calmCpu.push_back(calm.cpuMsPerTick);
            turningCpu.push_back(turning.cpuMsPerTick);
            cpuRatios.push_back(turning.cpuMsPerTick / std::max(1e-6, calm.cpuMsPerTick));
            calmWaited.push_back(calm.waitedPercent);
            turningWaited.push_back(turning.waitedPercent);
        }
        state.SetIterationTime(2.0 * (kWarmUpRounds + kRounds) * (kSettleMs + kPhaseMs) / 1000);
    }
    const auto report = [&state](const char *name, const std::vector<double> &figures) {
        const Spread spread = spreadOf(figures);
        state.counters[std::string(name) + "_min"] = spread.min;
        state.counters[std::string(name) + "_med"] = spread.median;
        state.counters[std::string(name) + "_max"] = spread.max;
    };
    report("calm_ticks_s", calmTicks);
    report("turning_ticks_s", turningTicks);
    report("calm_fps", calmFrames);
    report("turning_fps", turningFrames);
    report("calm_gap_ms", calmGaps);
    report("turning_gap_ms", turningGaps);
    report("ratio", ratios);
    report("calm_cpu_ms_tick", calmCpu);
    report("turning_cpu_ms_tick", turningCpu);
    report("cpu_ratio", cpuRatios);
    report("calm_waited_pct", calmWaited);
    report("turning_waited_pct", turningWaited);
    state.counters["rounds"] = kRounds;
    state.counters["widgets"] = kDials;
    state.counters["kind"] = kind;
    const Spread ratio = spreadOf(ratios);
    const Spread cpuRatio = spreadOf(cpuRatios);
    QStringList past;
    if (ratio.median < kLeast)
        past << QStringLiteral("the turning page refreshes %1 / %2 / %3 x the calm page's (median at least %4)")
                    .arg(ratio.min, 0, 'f', 2)
                    .arg(ratio.median, 0, 'f', 2)
                    .arg(ratio.max, 0, 'f', 2)
                    .arg(kLeast);
    if (cpuRatio.median > 1 / kLeast)
        past << QStringLiteral("a refresh of the turning page costs the program's thread %1 / %2 / %3 x the calm "
                               "page's (median at most %4)")
                    .arg(cpuRatio.min, 0, 'f', 2)
                    .arg(cpuRatio.median, 0, 'f', 2)
                    .arg(cpuRatio.max, 0, 'f', 2)
                    .arg(1 / kLeast, 0, 'f', 2);
    const QString figures = QStringLiteral("refreshes %1 / %2 / %3 x the calm page's, their cost %4 / %5 / %6 x")
                                .arg(ratio.min, 0, 'f', 2)
                                .arg(ratio.median, 0, 'f', 2)
                                .arg(ratio.max, 0, 'f', 2)
                                .arg(cpuRatio.min, 0, 'f', 2)
                                .arg(cpuRatio.median, 0, 'f', 2)
                                .arg(cpuRatio.max, 0, 'f', 2);
    state.SetLabel(past.isEmpty() ? (QStringLiteral("within the control: ") + figures).toStdString()
                                  : (QStringLiteral("PAST: ") + past.join(QStringLiteral("; "))).toStdString());
    services.app.closeProject();
}
BENCHMARK(BM_FacesTurningInTheWindow)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // As the program's window draws offscreen: native text, the software
    // renderer.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
