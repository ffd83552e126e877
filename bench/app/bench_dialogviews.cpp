// Opening a dialog view offscreen, from the dialog id to the first frame
// that shows it: the largest dialog of a definition (the one whose tree has
// the most nodes), and the 500-pin generated pinout report, which builds
// only the rows near its viewport. VL_DEFINITION names the definition by an
// absolute path; without it the real definition beside the repository is
// used.
//
// Then an open dialog whose conditions read live channels while live values
// arrive at 50 Hz through the comms thread, as from the ECU: how often it
// rebuilds and what share of the GUI thread's time the program spends
// (thread CPU time over wall time; rendering included, since the offscreen
// render loop draws on the GUI thread). The same feed with no dialog shown
// gives the program's own share for comparison.
//
// Last, a setting that shows other rows of its dialog (Mode of Boost
// Targets/Duty), from the write to the frame of the dialog made anew, alone
// and under the menu bar, whose entries the setting enables; a write that
// leaves the dialog as it is gives the figure to compare with.
//
//   VL_DEFINITION=/abs/path.ini build/bench/bench_dialogviews

#include "appcontroller/ProgramServices.h"
#include "ViewBench.h"
#include "dialogs/DialogController.h"
#include "dialogs/DialogSnapshot.h"
#include "session/CommsController.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <time.h>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

// Counts the signals it is connected to.
class SignalCounter : public QObject
{
    Q_OBJECT
public:
    qint64 count = 0;

public slots:
    void hit() { ++count; }
};

namespace {


int nodeCount(const QVariantMap &node)
{
    int count = 1;
    for (const QVariant &item : node.value(QStringLiteral("items")).toList())
        count += nodeCount(item.toMap());
    return count;
}

// A project of the definition, offline, and one dialog view in a window.
struct Scene : bench::ViewScene {

    bool open(const QString &definition, bool withMenus = false)
    {
        if (!services.app.createProject(QStringLiteral("Bench"), projects.path(), {}, definition,
                                        {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                         {QStringLiteral("workOffline"), true}})) {
            error = QStringLiteral("cannot open a project of ") + definition;
            return false;
        }
        if (withMenus) {
            return showScene("import QtQuick\nimport Velmora.App\nItem {\n"
                             "    AppMenuBar { id: bar; width: parent.width }\n"
                             "    DialogView { objectName: \"dialogView\"; y: bar.height; width: parent.width\n"
                             "        height: parent.height - bar.height }\n}\n",
                             QUrl(QStringLiteral("qrc:/bench/DialogScene.qml")), {1000, 800});
        }
        return showScene("import QtQuick\nimport Velmora.App\nDialogView {}\n",
                         QUrl(QStringLiteral("qrc:/bench/DialogScene.qml")), {1000, 800});
    }
    QQuickItem *dialogView() const
    {
        QQuickItem *root = view();
        return root && root->objectName() != QLatin1String("dialogView")
                   ? root->findChild<QQuickItem *>(QStringLiteral("dialogView"))
                   : root;
    }

    // Shows the dialog and waits for its frame; the time it took in seconds.
    double show(const QString &id)
    {
        const auto started = std::chrono::steady_clock::now();
        dialogView()->setProperty("dialogId", id);
        if (!bench::waitForUpdatedFrame(&window))
            return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
};

QString chosenDefinition()
{
    const QString given = qEnvironmentVariable("VL_DEFINITION");
    return given.isEmpty() ? QStringLiteral(VL_REAL_DEFINITION) : given;
}

void BM_OpenLargestDialog(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(chosenDefinition())) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    const vl::ini::IniFile &ini = *scene.services.app.projectManager().definition;
    QString largest;
    int most = 0;
    for (qsizetype i = 0; i < ini.Dialogs.size(); ++i) {
        const int nodes = nodeCount(scene.services.app.dialogs()->buildDialog(ini.Dialogs.at(i).first));
        if (nodes > most) {
            most = nodes;
            largest = ini.Dialogs.at(i).first;
        }
    }
    for (auto _ : state) {
        const double first = scene.show(largest);
        const double away = first >= 0 ? scene.show(QString()) : -1;
        if (first < 0 || away < 0) {
            state.SkipWithError("no frame after the dialog was opened");
            break;
        }
        state.SetIterationTime(first);
    }
    state.SetLabel(largest.toStdString());
    state.counters["nodes"] = most;
}
BENCHMARK(BM_OpenLargestDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A setting of a dialog that shows other rows for each of its values (Mode
// of Boost Targets/Duty): from the write to the frame that shows the dialog
// made anew. The label "rebuild" changes Mode; "edit" writes a value that
// leaves the dialog's tree as it is, the same way, for comparison.
void BM_ChangeThatRebuildsADialog(benchmark::State &state)
{
    const bool rebuild = state.range(0) != 0;
    const bool withMenus = state.range(0) == 2;
    Scene scene;
    if (!scene.open(chosenDefinition(), withMenus)) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    AppController &app = scene.services.app;
    if (scene.show(QStringLiteral("boostLoad")) < 0) {
        state.SkipWithError("no frame after the dialog was opened");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        const auto started = std::chrono::steady_clock::now();
        const bool written = rebuild ? app.setTuneFieldValue(QStringLiteral("boostType"), turn % 2)
                                     : app.setArrayElement(QStringLiteral("boostTable"), 0, 20 + 2 * (turn % 2));
        if (!written || !bench::waitForUpdatedFrame(&scene.window)) {
            state.SkipWithError("no frame after the change");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.SetLabel(withMenus ? "rebuild under the menu bar" : rebuild ? "rebuild" : "edit");
}
BENCHMARK(BM_ChangeThatRebuildsADialog)->Arg(2)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenPinoutReport(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_PINOUT_FIXTURE))) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        const double first = scene.show(QStringLiteral("generatedPinout"));
        QQuickItem *report = scene.view()->findChild<QQuickItem *>(QStringLiteral("dialogRegion:generatedPinout"));
        rows = report ? report->property("constructedRows").toInt() : -1;
        if (first < 0 || scene.show(QString()) < 0) {
            state.SkipWithError("no frame after the report was opened");
            break;
        }
        state.SetIterationTime(first);
    }
    state.counters["rowsBuilt"] = rows;
    const auto started = std::chrono::steady_clock::now();
    const QVariantMap tree = scene.services.app.dialogs()->buildDialog(QStringLiteral("generatedPinout"));
    state.counters["treeMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    state.counters["treeNodes"] = nodeCount(tree);
}
BENCHMARK(BM_OpenPinoutReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// CPU time that the calling thread has used, in seconds.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Live values at 50 Hz from a thread of their own, handed to the comms
// thread the way the ECU link hands them over. The engine turns for half a
// second and stands for half a second, so a condition on its speed changes
// twice a second; while it turns, its speed moves with every sample. The
// ECU's output test mode follows the same rhythm, for the real definition's
// test dialog.
class LiveFeed
{
public:
    explicit LiveFeed(CommsController *comms) : m_thread([this, comms] { run(comms); }) {}
    ~LiveFeed()
    {
        m_stop = true;
        m_thread.join();
    }
    LiveFeed(const LiveFeed &) = delete;
    LiveFeed &operator=(const LiveFeed &) = delete;

private:
    void run(CommsController *comms)
    {
        auto next = std::chrono::steady_clock::now();
        for (int sample = 0; !m_stop; ++sample) {
            const bool turning = (sample / 25) % 2 == 0;
            const double rpm = turning ? 900.0 + 40.0 * (sample % 25) : 0.0;
            QMetaObject::invokeMethod(comms, [comms, rpm, turning] {
                comms->liveData().setValueOverrides({{QStringLiteral("rpm"), rpm},
                                                     {QStringLiteral("map"), 30.0 + rpm / 100.0},
                                                     {QStringLiteral("coolant"), 85.0},
                                                     {QStringLiteral("testenabled"), turning ? 1.0 : 0.0},
                                                     {QStringLiteral("testactive"), turning ? 1.0 : 0.0}});
            });
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The live-dependent dialog with the most nodes, or the empty text.
QString largestLiveDialog(AppController &app)
{
    const vl::ini::IniFile &ini = *app.projectManager().definition;
    QString largest;
    int most = 0;
    for (qsizetype i = 0; i < ini.Dialogs.size(); ++i) {
        const QVariantMap tree = app.dialogs()->buildDialog(ini.Dialogs.at(i).first);
        const int nodes = nodeCount(tree);
        if (app.dialogs()->liveDependent() && nodes > most) {
            most = nodes;
            largest = ini.Dialogs.at(i).first;
        }
    }
    return largest;
}

constexpr int kLiveWindowMs = 3000;

// Arg 0: no dialog shown; 1: the fixture's dialog with a field enabled while
// the engine turns; 2: the largest live-dependent dialog of the definition.
void BM_LiveDialogAt50Hz(benchmark::State &state)
{
    const int which = int(state.range(0));
    Scene scene;
    if (!scene.open(which == 2 ? chosenDefinition() : QStringLiteral(VL_DIALOGS_FIXTURE))) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    AppController &app = scene.services.app;
    const QString dialog = which == 0   ? QString()
                           : which == 1 ? QStringLiteral("liveEnables")
                                        : largestLiveDialog(app);
    if (which != 0 && dialog.isEmpty()) {
        state.SkipWithError("the definition has no dialog that reads live channels");
        return;
    }
    if (scene.show(dialog) < 0) {
        state.SkipWithError("no frame after the dialog was opened");
        return;
    }
    QObject *timer = scene.view()->findChild<QObject *>(QStringLiteral("liveRebuild"));
    if (!timer) {
        state.SkipWithError("the dialog view has no live rebuild timer");
        return;
    }
    auto *snapshot = scene.view()->property("snapshot").value<DialogSnapshot *>();
    SignalCounter rebuilds;
    SignalCounter changes;
    SignalCounter ticks;
    QObject::connect(timer, SIGNAL(triggered()), &rebuilds, SLOT(hit()));
    QObject::connect(snapshot, &DialogSnapshot::nodeChanged, &changes, &SignalCounter::hit);
    QObject::connect(snapshot, &DialogSnapshot::enabledChanged, &changes, &SignalCounter::hit);
    QObject::connect(&app, &AppController::liveDataChanged, &ticks, &SignalCounter::hit);
    double cpuTotal = 0;
    double wallTotal = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = threadCpuSeconds();
        {
            LiveFeed feed(app.commsController());
            QEventLoop loop;
            QTimer::singleShot(kLiveWindowMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double cpu = threadCpuSeconds() - cpuStarted;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        cpuTotal += cpu;
        wallTotal += wall;
        state.SetIterationTime(wall);
    }
    state.SetLabel(dialog.isEmpty() ? "no dialog" : dialog.toStdString());
    state.counters["rebuilds_per_s"] = double(rebuilds.count) / wallTotal;
    state.counters["changes_per_s"] = double(changes.count) / wallTotal;
    state.counters["ticks_per_s"] = double(ticks.count) / wallTotal;
    state.counters["gui_share_pct"] = 100.0 * cpuTotal / wallTotal;
}
BENCHMARK(BM_LiveDialogAt50Hz)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::Software);
}

#include "bench_dialogviews.moc"
