// Restore points of the 20,000-field and the 200,000-field tune of
// BenchProjects.h: making one (its MSQ file written and the folder pruned),
// listing a folder of five, restoring one (its file read against the
// definition and the fields it would change found), and making one in a
// folder already at RestorePointMaxCount, which removes the oldest.

#include "BenchProjects.h"

#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "project/RestorePoints.h"
#include "tune/MsqImportPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace bench;
using vl::project::AppSettingsService;
using vl::project::ProjectManager;
using vl::project::RestorePointService;

// The project of one kind opened once for every case that reads it, with
// settings of its own and a clock a second later at every call, so that
// every restore point gets a name of its own. Each case sets up the
// folder it needs.
struct RestoreSetup {
    QTemporaryDir data;
    AppSettingsService settings{data.path()};
    ProjectManager manager;
    RestorePointService service{manager, settings};
    QDateTime now{QDate(2026, 1, 2), QTime(12, 0, 0)};
    QString field;
    bool opened = false;

    explicit RestoreSetup(const BenchProject &project)
        : field(project.firstField)
    {
        manager.openProject(project.projectPath);
        opened = manager.tune && manager.definition && !manager.projectPath.isEmpty()
                 && !service.folder().isEmpty();
        settings.settings.RestorePointSkipNoChanges = false;
        service.clock = [this] {
            now = now.addSecs(1);
            return now;
        };
    }
    QStringList files() const { return QDir(service.folder()).entryList({QStringLiteral("*.msq")}, QDir::Files); }
    void empty() const { QDir(service.folder()).removeRecursively(); }
};

// The setup of the kind, or the case skipped, told why.
RestoreSetup *setupOrSkip(benchmark::State &state)
{
    const int kind = int(state.range(0));
    BenchProject &project = projectOf(kind);
    if (!madeOrSkipped(state, project))
        return nullptr;
    static std::unique_ptr<RestoreSetup> made[kKinds];
    if (!made[kind])
        made[kind] = std::make_unique<RestoreSetup>(project);
    if (!made[kind]->opened) {
        state.SkipWithError("the project could not be opened");
        return nullptr;
    }
    return made[kind].get();
}

qint64 folderBytes(const RestoreSetup &setup)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(setup.service.folder()).entryInfoList({QStringLiteral("*.msq")}, QDir::Files))
        bytes += file.size();
    return bytes;
}

void BM_RestorePointCreate(benchmark::State &state)
{
    RestoreSetup *setup = setupOrSkip(state);
    if (!setup)
        return;
    setup->empty();
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!setup->service.create(QStringLiteral("Manual"))) {
            state.SkipWithError("no restore point was made");
            return;
        }
        state.PauseTiming();
        bytes = folderBytes(*setup);
        setup->empty();
        state.ResumeTiming();
    }
    state.counters["msq_bytes"] = double(bytes);
    state.SetLabel(kindLabel(int(state.range(0))));
}

void BM_RestorePointList(benchmark::State &state)
{
    RestoreSetup *setup = setupOrSkip(state);
    if (!setup)
        return;
    constexpr int kPoints = 5;
    setup->empty();
    for (int i = 0; i < kPoints; ++i)
        setup->service.create(QStringLiteral("Manual"));
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto points = setup->service.list();
        listed = points.size();
        benchmark::DoNotOptimize(points.data());
    }
    if (listed != std::size_t(kPoints))
        state.SkipWithError("the list does not hold every restore point");
    state.counters["points"] = double(listed);
    state.SetLabel(kindLabel(int(state.range(0))));
}

// A restore of a point one field away from the tune: the point read
// against the definition and its changed fields found, which is what a
// restore writes.
void BM_RestorePointRestore(benchmark::State &state)
{
    RestoreSetup *setup = setupOrSkip(state);
    if (!setup)
        return;
    setup->empty();
    setup->manager.setValue(setup->field, 0, 0);
    setup->service.create(QStringLiteral("Manual"));
    const auto points = setup->service.list();
    if (points.empty()) {
        state.SkipWithError("no restore point was made");
        return;
    }
    setup->manager.setValue(setup->field, 0, 1);
    qsizetype changed = 0;
    for (auto _ : state) {
        const auto document = setup->service.load(points.front().filePath);
        if (!document) {
            state.SkipWithError("the restore point could not be read");
            return;
        }
        changed = vl::tune::planMsqImport(*document, *setup->manager.tune, *setup->manager.definition,
                                          setup->manager.scaleReaders())
                      .changed.size();
    }
    if (changed != 1)
        state.SkipWithError("the restore would not change exactly the one field");
    state.counters["changed"] = double(changed);
    state.SetLabel(kindLabel(int(state.range(0))));
}

// The folder filled with `count` restore points: one made, the others
// copies of it named as made earlier.
bool fillTo(RestoreSetup &setup, int count)
{
    if (setup.files().size() == count)
        return true;
    setup.empty();
    if (!setup.service.create(QStringLiteral("Manual")))
        return false;
    const QDir folder(setup.service.folder());
    const QString made = setup.files().value(0);
    const QString stem = made.left(made.size() - qsizetype(sizeof "yyyy-MM-dd_HH.mm.ss.msq") + 1);
    const QDateTime earlier(QDate(2025, 6, 1), QTime(8, 0, 0));
    for (int i = 1; i < count; ++i) {
        const QString copy = stem + earlier.addSecs(i).toString(QStringLiteral("yyyy-MM-dd_HH.mm.ss")) + ".msq";
        if (!QFile::copy(folder.filePath(made), folder.filePath(copy)))
            return false;
    }
    return setup.files().size() == count;
}

// A restore point made in a folder that holds RestorePointMaxCount already:
// each one made removes the oldest, so the folder stays at the bound.
void BM_RestorePointAtCountBound(benchmark::State &state)
{
    RestoreSetup *setup = setupOrSkip(state);
    if (!setup)
        return;
    const int bound = setup->settings.settings.RestorePointMaxCount;
    if (!fillTo(*setup, bound)) {
        state.SkipWithError("the folder could not be filled");
        return;
    }
    qsizetype kept = 0;
    for (auto _ : state) {
        if (!setup->service.create(QStringLiteral("Manual"))) {
            state.SkipWithError("no restore point was made");
            return;
        }
        state.PauseTiming();
        kept = setup->files().size();
        state.ResumeTiming();
    }
    if (kept != bound)
        state.SkipWithError("the folder is not held at the bound");
    state.counters["kept"] = double(kept);
    state.SetLabel(kindLabel(int(state.range(0))));
}

} // namespace

BENCHMARK(BM_RestorePointCreate)->Arg(WideUnchanged)->Arg(WidestUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestorePointList)->Arg(WideUnchanged)->Arg(WidestUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestorePointRestore)->Arg(WideUnchanged)->Arg(WidestUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestorePointAtCountBound)->Arg(WideUnchanged)->Arg(WidestUnchanged)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
