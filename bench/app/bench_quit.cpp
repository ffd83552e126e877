// What ending costs against the work it must do, each figure beside its
// control, round by round:
//
// - File → Exit: the program runs its exit scenario offscreen (a project
//   connected to the built-in simulated ECU, two tool windows opened and
//   closed, with or without a running development plug-in) and the time
//   from the choice of Exit to the end of the process is set against the
//   save that the quit makes, run here by the application controller on
//   the project the same run left. Past the save plus a small fixed
//   allowance for ending the threads and the views, the label says PAST.
// - One command of the command-line tool over a TCP bridge to the simulated
//   ECU program on 127.0.0.1, against the same command on the built-in
//   simulated ECU: past the idle reads that the link's protocol probe
//   prescribes plus a small allowance, the label says PAST.
//
// Min, median and max of the rounds are counters. VL_BENCH_VELMORA and
// VL_BENCH_CLI name the programs of another build to measure instead.

#include "appcontroller/AppController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The programs of this build, or of another build named by
// VL_BENCH_VELMORA and VL_BENCH_CLI for figures side by side.
QString programPath(const char *variable, const QString &built)
{
    const QString other = qEnvironmentVariable(variable);
    return other.isEmpty() ? built : other;
}
const QString kVelmora = programPath("VL_BENCH_VELMORA", QStringLiteral(VL_VELMORA));
const QString kCli = programPath("VL_BENCH_CLI", QStringLiteral(VL_CLI));
const QString kSimEcu = QStringLiteral(VL_SIM_ECU);
const QString kDemoIni = QStringLiteral(VL_DEMO_INI);
const QString kEchoManifest = QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-echo.json");
const QByteArray kExitChosen = QByteArrayLiteral("smoke: exit: File \xe2\x86\x92 Exit chosen");

// Ending the comms thread, the view tree and the process beyond the save.
constexpr double kExitAllowanceMs = 200;
// A read of an idle TCP link waits up to 100 ms for data; the protocol
// probe of a connection reads the idle link three times.
constexpr double kBridgeIdleReadsMs = 300;
constexpr double kBridgeAllowanceMs = 100;
// A bound only a hang reaches.
constexpr int kRunBoundMs = 60000;

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void setCounters(benchmark::State &state, const std::string &name, const Spread &spread)
{
    state.counters[name + "_min_ms"] = spread.min;
    state.counters[name + "_median_ms"] = spread.median;
    state.counters[name + "_max_ms"] = spread.max;
}

// The environment of a run: nothing of the caller's self-test selectors.
QProcessEnvironment cleanEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("VL_")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// One exit scenario in its own folders; the milliseconds from the choice of
// Exit to the end of the process, or a negative value with the reason.
double exitRun(const QString &root, bool withPlugin, QString *project, QString *failure)
{
    const QString tmp = QDir(root).filePath(QStringLiteral("tmp"));
    const QString data = QDir(root).filePath(QStringLiteral("data"));
    QDir().mkpath(tmp);
    QDir().mkpath(data);
    QProcessEnvironment environment = cleanEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("VL_SMOKE_SETTINGS_DIR"), data);
    environment.insert(QStringLiteral("VL_EXIT_SMOKE"), QString());
    if (withPlugin)
        environment.insert(QStringLiteral("VL_EXIT_SMOKE_PLUGIN"), kEchoManifest);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kVelmora, {QStringLiteral("--smoke"), kDemoIni, QStringLiteral("--plugin-development")});
    QByteArray output;
    QElapsedTimer sinceExit;
    QElapsedTimer bound;
    bound.start();
    while (!sinceExit.isValid() && program.state() != QProcess::NotRunning && bound.elapsed() < kRunBoundMs) {
        program.waitForReadyRead(50);
        output += program.readAll();
        if (output.contains(kExitChosen + '\n'))
            sinceExit.start();
    }
    if (!sinceExit.isValid()) {
        program.kill();
        program.waitForFinished(kRunBoundMs);
        *failure = QStringLiteral("Exit was not chosen: %1").arg(QString::fromUtf8(output.right(400)));
        return -1;
    }
    if (!program.waitForFinished(kRunBoundMs)) {
        program.kill();
        program.waitForFinished(kRunBoundMs);
        *failure = QStringLiteral("the program did not end after Exit");
        return -1;
    }
    const double milliseconds = double(sinceExit.nsecsElapsed()) / 1e6;
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        *failure = QStringLiteral("the program ended with %1: %2")
                       .arg(program.exitCode())
                       .arg(QString::fromUtf8((output + program.readAll()).right(400)));
        return -1;
    }
    *project = QDir(tmp).filePath(QStringLiteral("exit-project/ExitProject/ExitProject.vlproj"));
    return milliseconds;
}

// The save a quit makes, on the project the exit run left, with the run's
// preferences.
double saveAtQuit(const QString &root, const QString &project, QString *failure)
{
    AppController app(QDir(root).filePath(QStringLiteral("data")));
    app.setWorkOffline(true);
    if (!app.openProject(project)) {
        *failure = QStringLiteral("the project the run left does not open");
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    app.saveOnClose();
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_ExitAgainstItsSave(benchmark::State &state)
{
    const bool withPlugin = state.range(0) != 0;
    std::vector<double> exits;
    std::vector<double> saves;
    for (auto _ : state) {
        QTemporaryDir root;
        QString project;
        QString failure;
        const double exit = exitRun(root.path(), withPlugin, &project, &failure);
        const double save = exit < 0 ? -1 : saveAtQuit(root.path(), project, &failure);
        if (exit < 0 || save < 0) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        exits.push_back(exit);
        saves.push_back(save);
        state.SetIterationTime(exit / 1000);
    }
    const Spread exit = spreadOf(exits);
    const Spread save = spreadOf(saves);
    setCounters(state, "exit", exit);
    setCounters(state, "save", save);
    const double bound = save.median + kExitAllowanceMs;
    state.SetLabel(exit.median > bound
                       ? QStringLiteral("PAST: Exit %1 ms, its save %2 ms plus %3 ms")
                             .arg(exit.median, 0, 'f', 1)
                             .arg(save.median, 0, 'f', 1)
                             .arg(kExitAllowanceMs)
                             .toStdString()
                       : std::string("within its save plus the allowance"));
}
// 0: no plug-in; 1: a development plug-in running.
BENCHMARK(BM_ExitAgainstItsSave)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A project of the demo definition whose connection the caller sets.
bool writeProject(const QString &folder, const QString &name, const QString &connection, QString *path)
{
    QProcess cli;
    cli.setProcessEnvironment(cleanEnvironment());
    cli.start(kCli, {QStringLiteral("create-project"), QStringLiteral("--name"), name, QStringLiteral("--ini"), kDemoIni,
                     QStringLiteral("--folder"), QDir(folder).filePath(name)});
    if (!cli.waitForFinished(kRunBoundMs) || cli.exitCode() != 0)
        return false;
    *path = QDir(folder).filePath(name + u'/' + name + QStringLiteral(".vlproj"));
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text.replace(QRegularExpression(QStringLiteral("\"connection\": \\{[^}]*\\}")),
                 QStringLiteral("\"connection\": {%1}").arg(connection));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) > 0;
}

// One command of the tool; its milliseconds, or a negative value.
double cliCommand(const QString &project)
{
    QProcess cli;
    cli.setProcessEnvironment(cleanEnvironment());
    QElapsedTimer clock;
    clock.start();
    cli.start(kCli, {QStringLiteral("get-signature"), QStringLiteral("-p"), project});
    if (!cli.waitForFinished(kRunBoundMs))
        return -1;
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    const QByteArray output = cli.readAllStandardOutput();
    return cli.exitCode() == 0 && output.contains("\"match\": true") ? milliseconds : -1;
}

void BM_CliCommandOverBridge(benchmark::State &state)
{
    QTemporaryDir folder;
    QString mock;
    QString bridge;
    QProcess ecu;
    ecu.start(kSimEcu, {kDemoIni});
    if (!ecu.waitForReadyRead(kRunBoundMs)) {
        state.SkipWithError("the simulated ECU program did not start");
        return;
    }
    const int port = ecu.readLine().trimmed().toInt();
    const bool written =
        writeProject(folder.path(), QStringLiteral("Mock"), QStringLiteral("\"protocol\": \"Mock\""), &mock)
        && writeProject(folder.path(), QStringLiteral("Bridge"),
                        QStringLiteral("\"protocol\": \"TcpBridge\", \"host\": \"127.0.0.1\", \"tcpPort\": %1")
                            .arg(port),
                        &bridge);
    std::vector<double> overBridge;
    std::vector<double> builtIn;
    if (!written || port <= 0) {
        state.SkipWithError("the projects were not made");
    } else {
        for (auto _ : state) {
            const double viaBridge = cliCommand(bridge);
            const double direct = cliCommand(mock);
            if (viaBridge < 0 || direct < 0) {
                state.SkipWithError("a command failed");
                break;
            }
            overBridge.push_back(viaBridge);
            builtIn.push_back(direct);
            state.SetIterationTime(viaBridge / 1000);
        }
    }
    ecu.kill();
    ecu.waitForFinished(kRunBoundMs);
    if (overBridge.empty())
        return;
    const Spread viaBridge = spreadOf(overBridge);
    const Spread direct = spreadOf(builtIn);
    setCounters(state, "bridge", viaBridge);
    setCounters(state, "builtin", direct);
    const double extra = viaBridge.median - direct.median;
    state.counters["extra_ms"] = extra;
    state.SetLabel(extra > kBridgeIdleReadsMs + kBridgeAllowanceMs
                       ? QStringLiteral("PAST: the bridge adds %1 ms, its idle reads %2 ms plus %3 ms")
                             .arg(extra, 0, 'f', 1)
                             .arg(kBridgeIdleReadsMs)
                             .arg(kBridgeAllowanceMs)
                             .toStdString()
                       : std::string("within the idle reads plus the allowance"));
}
BENCHMARK(BM_CliCommandOverBridge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
