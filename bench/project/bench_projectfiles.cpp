// Opening and saving a project, in this process and as velmora-cli does it
// in a process of its own, beside one write, fsync and rename of the same
// bytes, on the projects of BenchProjects.h. Open, save and the CLI's open
// and save also run on the 200,000-field tune, the CLI's open and save
// besides on that tune saved again after an open.
//
// The CLI cases time the whole process; their counters give its CPU time
// and its peak resident memory.

#include "BenchProjects.h"

#include "project/ProjectManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace bench;

void BM_Open(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    for (auto _ : state) {
        vl::project::ProjectManager manager;
        manager.openProject(project.projectPath);
        benchmark::DoNotOptimize(manager.tune.get());
    }
    state.SetLabel(kindLabel(int(state.range(0))));
}
BENCHMARK(BM_Open)
    ->Arg(WideUnchanged)
    ->Arg(WideAllChosen)
    ->Arg(RealDefinition)
    ->Arg(WidestUnchanged)
    ->Unit(benchmark::kMillisecond);

// The open with memory the allocator takes anew from the system, as in a
// process of its own: whether the open before gave its memory back to the
// system or kept it for the next depends on the order its allocations
// were freed in, which changes from process to process, and so times of
// repeated opens fall into one of two modes.
void BM_OpenFresh(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        vl::project::ProjectManager manager;
        manager.openProject(project.projectPath);
        benchmark::DoNotOptimize(manager.tune.get());
    }
    state.SetLabel(kindLabel(int(state.range(0))));
}
BENCHMARK(BM_OpenFresh)
    ->Arg(WideUnchanged)
    ->Arg(WideAllChosen)
    ->Arg(RealDefinition)
    ->Arg(WidestUnchanged)
    ->Unit(benchmark::kMillisecond);

// The open of the same project with its tune file as a save wrote it, the
// record of choices at its end read by its own reader, and with one member
// after the record, so that the JSON reader reads the record as it reads
// the rest (a copy of the project's folder).
void BM_OpenByReader(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    QTemporaryDir copy;
    const QDir from(QFileInfo(project.projectPath).path());
    for (const QFileInfo &file : from.entryInfoList(QDir::Files)) {
        QFile source(file.absoluteFilePath());
        QFile target(copy.filePath(file.fileName()));
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the project could not be copied");
            return;
        }
        QByteArray bytes = source.readAll();
        if (file.suffix() == QLatin1String("vltune") && state.range(1) == 1)
            bytes.insert(bytes.lastIndexOf('}'), ",\n  \"benchAfterTheRecord\": 0\n");
        target.write(bytes);
    }
    const QString path = copy.filePath(QFileInfo(project.projectPath).fileName());
    for (auto _ : state) {
        vl::project::ProjectManager manager;
        manager.openProject(path);
        benchmark::DoNotOptimize(manager.tune.get());
    }
    state.SetLabel(std::string(kindLabel(int(state.range(0))))
                   + (state.range(1) == 1 ? ", JSON reader" : ", record reader"));
}
BENCHMARK(BM_OpenByReader)
    ->ArgsProduct({{WideUnchanged, WideAllChosen, RealDefinition}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    vl::project::ProjectManager manager;
    manager.openProject(project.projectPath);
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.setValue(project.firstField, 0, double(++step % 2));
        state.ResumeTiming();
        manager.save();
    }
    state.SetLabel(kindLabel(int(state.range(0))));
}
BENCHMARK(BM_Save)
    ->Arg(WideUnchanged)
    ->Arg(WideAllChosen)
    ->Arg(RealDefinition)
    ->Arg(WidestUnchanged)
    ->Unit(benchmark::kMillisecond);

// The bytes of both files written as a save must at least: a new file,
// fsync, renamed over the old one.
void writeSafely(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote <= 0)
            break;
        done += wrote;
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.constData(), target.constData());
}

void BM_WriteFsyncRename(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    const QString tunePath = QFileInfo(project.projectPath).path() + QLatin1Char('/')
                             + QFileInfo(project.projectPath).completeBaseName() + QStringLiteral(".vltune");
    QFile tuneFile(tunePath);
    QFile projectFile(project.projectPath);
    if (!tuneFile.open(QIODevice::ReadOnly) || !projectFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the project's files could not be read");
        return;
    }
    const QByteArray tuneBytes = tuneFile.readAll();
    const QByteArray projectBytes = projectFile.readAll();
    QTemporaryDir scratch;
    const QString tuneCopy = scratch.filePath(QStringLiteral("copy.vltune"));
    const QString projectCopy = scratch.filePath(QStringLiteral("copy.vlproj"));
    for (auto _ : state) {
        writeSafely(projectCopy, projectBytes);
        writeSafely(tuneCopy, tuneBytes);
    }
    state.counters["tune_bytes"] = double(tuneBytes.size());
    state.SetLabel(kindLabel(int(state.range(0))));
}
BENCHMARK(BM_WriteFsyncRename)
    ->Arg(WideUnchanged)
    ->Arg(WideAllChosen)
    ->Arg(RealDefinition)
    ->Unit(benchmark::kMillisecond);

// A save beside one write, fsync and rename of the bytes it wrote, in
// turns, each timed on its own: the save's time is the row's, and the
// ratio of the two is its counter. A save's cost is held to twice that of
// writing its bytes safely; the label says PAST where it is above.
void BM_SaveBesideWrite(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    vl::project::ProjectManager manager;
    manager.openProject(project.projectPath);
    const QString tunePath = QFileInfo(project.projectPath).path() + QLatin1Char('/')
                             + QFileInfo(project.projectPath).completeBaseName() + QStringLiteral(".vltune");
    QTemporaryDir scratch;
    const QString tuneCopy = scratch.filePath(QStringLiteral("copy.vltune"));
    const QString projectCopy = scratch.filePath(QStringLiteral("copy.vlproj"));
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int step = 0;
    double saveNs = 0;
    double writeNs = 0;
    qsizetype tuneBytes = 0;
    for (auto _ : state) {
        manager.setValue(project.firstField, 0, double(++step % 2));
        QElapsedTimer clock;
        clock.start();
        manager.save();
        const qint64 saved = clock.nsecsElapsed();
        const QByteArray tune = bytesOf(tunePath);
        const QByteArray document = bytesOf(project.projectPath);
        tuneBytes = tune.size();
        clock.restart();
        writeSafely(projectCopy, document);
        writeSafely(tuneCopy, tune);
        const qint64 written = clock.nsecsElapsed();
        state.SetIterationTime(double(saved) / 1e9);
        saveNs += double(saved);
        writeNs += double(written);
    }
    const double ratio = writeNs > 0 ? saveNs / writeNs : 0;
    state.counters["write_ms"] = writeNs / 1e6 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ratio"] = ratio;
    // What the save costs past the write: this, not the disk's wait, is
    // the save's own, and the ratio holds while it stays below write_ms.
    state.counters["past_write_ms"] = (saveNs - writeNs) / 1e6
                                      / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["tune_bytes"] = double(tuneBytes);
    constexpr double kMostRatio = 2.0;
    state.SetLabel(std::string(kindLabel(int(state.range(0)))) + (ratio > kMostRatio ? " PAST: above 2x" : ""));
}
BENCHMARK(BM_SaveBesideWrite)
    ->Arg(WideUnchanged)
    ->Arg(WideAllChosen)
    ->Arg(RealDefinition)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first save after an open, as every velmora-cli write and a
// session's first save in the window make it: each iteration opens the
// project anew, makes one step (one field, or an edit group of every
// field of the 20,000) and saves once, beside one write, fsync and rename
// of the bytes it wrote. The open and the step are not timed; the save's
// time is the row's, and its ratio to the write its counter, held to 2x
// as BM_SaveBesideWrite's is. The first of the two to reach the disk after
// the open's quiet waits longer for its sync, about half a millisecond
// here, whichever it is: the two take turns going first, the write going
// first with the bytes of the save before.
enum FirstSaveStep { OneField = 0, EveryField = 1 };

void BM_FirstSaveBesideWrite(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    const bool everyField = state.range(1) == EveryField;
    const QString tunePath = QFileInfo(project.projectPath).path() + QLatin1Char('/')
                             + QFileInfo(project.projectPath).completeBaseName() + QStringLiteral(".vltune");
    QTemporaryDir scratch;
    const QString tuneCopy = scratch.filePath(QStringLiteral("copy.vltune"));
    const QString projectCopy = scratch.filePath(QStringLiteral("copy.vlproj"));
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int step = 0;
    double saveNs = 0;
    double writeNs = 0;
    qsizetype tuneBytes = 0;
    QByteArray tune;
    QByteArray document;
    const auto writeBoth = [&] {
        QElapsedTimer clock;
        clock.start();
        writeSafely(projectCopy, document);
        writeSafely(tuneCopy, tune);
        writeNs += double(clock.nsecsElapsed());
    };
    for (auto _ : state) {
        vl::project::ProjectManager manager;
        manager.openProject(project.projectPath);
        ++step;
        const bool writeFirst = step % 2 == 0;
        if (everyField) {
            manager.beginEditGroup();
            for (int i = 0; i < kWideFields; ++i)
                manager.setValue(QStringLiteral("wide%1").arg(i), 0, 1 + (i + step) % 200);
            manager.endEditGroup();
        } else {
            manager.setValue(project.firstField, 0, double(step % 2));
        }
        if (writeFirst)
            writeBoth();
        QElapsedTimer clock;
        clock.start();
        manager.save();
        const qint64 saved = clock.nsecsElapsed();
        tune = bytesOf(tunePath);
        document = bytesOf(project.projectPath);
        tuneBytes = tune.size();
        if (!writeFirst)
            writeBoth();
        state.SetIterationTime(double(saved) / 1e9);
        saveNs += double(saved);
    }
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double ratio = writeNs > 0 ? saveNs / writeNs : 0;
    state.counters["write_ms"] = writeNs / 1e6 / iterations;
    state.counters["ratio"] = ratio;
    state.counters["past_write_ms"] = (saveNs - writeNs) / 1e6 / iterations;
    state.counters["tune_bytes"] = double(tuneBytes);
    constexpr double kMostRatio = 2.0;
    state.SetLabel(std::string(kindLabel(int(state.range(0)))) + (everyField ? ", every field changed" : "")
                   + (ratio > kMostRatio ? " PAST: above 2x" : ""));
}
BENCHMARK(BM_FirstSaveBesideWrite)
    ->Args({WideUnchanged, OneField})
    ->Args({WideAllChosen, OneField})
    ->Args({WideUnchanged, EveryField})
    ->Args({RealDefinition, OneField})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The velmora-cli the rows run: VL_BENCH_CLI in the environment names
// another build's, so that builds can be set side by side on the same files.
QByteArray cliPath()
{
    const QByteArray other = qgetenv("VL_BENCH_CLI");
    return other.isEmpty() ? QByteArrayLiteral(VL_CLI_PATH) : other;
}

// Runs velmora-cli with the arguments through the small starter, which
// gives back its CPU time and peak memory.
bool runCli(const QStringList &arguments, double &cpuMs, double &peakBytes)
{
    std::vector<QByteArray> bytes{QByteArrayLiteral(VL_CHILDPEAK_PATH), cliPath()};
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return false;
    }
    char line[128] = {};
    qsizetype length = 0;
    for (ssize_t got = 0; length < qsizetype(sizeof line) - 1
                          && (got = ::read(pipeEnds[0], line + length, sizeof line - 1 - size_t(length))) > 0;)
        length += got;
    ::close(pipeEnds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    long long cpuUs = 0;
    long peakKb = 0;
    if (std::sscanf(line, "%lld %ld", &cpuUs, &peakKb) != 2)
        return false;
    cpuMs = double(cpuUs) / 1e3;
    peakBytes = double(peakKb) * 1024;
    return true;
}

void runCliCase(benchmark::State &state, const char *command)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    const QStringList arguments{QString::fromLatin1(command), QStringLiteral("-p"), project.projectPath,
                                QStringLiteral("--offline")};
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        double cpuMs = 0;
        double peakBytes = 0;
        if (!runCli(arguments, cpuMs, peakBytes)) {
            state.SkipWithError("velmora-cli failed");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpu += cpuMs;
        peak = std::max(peak, peakBytes);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu / double(state.iterations()));
    state.counters["peak_rss"] = benchmark::Counter(peak, benchmark::Counter::kDefaults,
                                                    benchmark::Counter::OneK::kIs1024);
    state.SetLabel(kindLabel(int(state.range(0))));
}

void BM_CliOpen(benchmark::State &state)
{
    runCliCase(state, "open-project");
}
BENCHMARK(BM_CliOpen)
    ->Arg(WideUnchanged)
    ->Arg(WideAllChosen)
    ->Arg(RealDefinition)
    ->Arg(WidestUnchanged)
    ->Arg(WidestSavedAgain)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CliSave(benchmark::State &state)
{
    runCliCase(state, "save");
}
BENCHMARK(BM_CliSave)
    ->Arg(WideUnchanged)
    ->Arg(WideAllChosen)
    ->Arg(RealDefinition)
    ->Arg(WidestUnchanged)
    ->Arg(WidestSavedAgain)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
