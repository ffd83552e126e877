// An edit group whose every write its storage held, as an import of a file
// whose every number lies past what its bytes can hold: the writes and the
// one sentence that tells them, for a growing count of fields; and the same
// over a tune whose every number was held at open, and the open that holds
// them.

#include "WideDefinition.h"

#include "project/ProjectManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFieldsPerPage = 5000;

// A definition of `fields` bytes whose limit, 1000, is past their storage.
QByteArray heldValuesDefinition(int fields)
{
    return wideDefinition(fields, kFieldsPerPage, "held values bench", "wide", ", \"\", 1, 0, 0, 1000, 0\n");
}

void BM_HeldValuesTold(benchmark::State &state)
{
    const int fields = int(state.range(0));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("wide.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(heldValuesDefinition(fields)) < 0) {
        state.SkipWithError("the definition could not be written");
        return;
    }
    file.close();
    vl::project::ProjectManager manager;
    manager.createProject(QStringLiteral("Held"), ini, dir.filePath(QStringLiteral("project")),
                          vl::project::IniSettings());
    manager.enforceLimits = false;
    qsizetype length = 0;
    for (auto _ : state) {
        manager.beginEditGroup();
        for (int i = 0; i < fields; ++i)
            manager.setValue(QStringLiteral("wide%1").arg(i), 0, 300 + (state.iterations() % 2));
        manager.endEditGroup();
        const QString note = manager.limitNote();
        length = note.size();
        benchmark::DoNotOptimize(note);
    }
    state.counters["note_chars"] = double(length);
}
BENCHMARK(BM_HeldValuesTold)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same writes over a tune whose every number was held at open, as an
// import over a file that held them: each write ends its field's hold.
void BM_WritesOverHeldAtOpen(benchmark::State &state)
{
    const int fields = int(state.range(0));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("wide.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(heldValuesDefinition(fields)) < 0) {
        state.SkipWithError("the definition could not be written");
        return;
    }
    file.close();
    vl::project::ProjectManager manager;
    manager.createProject(QStringLiteral("Held"), ini, dir.filePath(QStringLiteral("project")),
                          vl::project::IniSettings());
    manager.enforceLimits = false;
    QStringList names;
    for (int i = 0; i < fields; ++i)
        names.append(QStringLiteral("wide%1").arg(i));
    for (auto _ : state) {
        state.PauseTiming();
        manager.tune->heldAtOpen.clear();
        for (const QString &name : std::as_const(names))
            manager.tune->heldAtOpen.append({name, 0, 300, 255});
        state.ResumeTiming();
        manager.beginEditGroup();
        for (const QString &name : std::as_const(names))
            manager.setValue(name, 0, 300 + (state.iterations() % 2));
        manager.endEditGroup();
        benchmark::DoNotOptimize(manager.limitNote());
    }
    state.counters["held_left"] = double(manager.tune->heldAtOpen.size());
}
BENCHMARK(BM_WritesOverHeldAtOpen)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The open of a tune file whose every number lies past its storage: each
// is held at open.
void BM_OpenHoldingEveryValue(benchmark::State &state)
{
    const int fields = int(state.range(0));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("wide.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(heldValuesDefinition(fields)) < 0) {
        state.SkipWithError("the definition could not be written");
        return;
    }
    file.close();
    QString projectPath;
    {
        vl::project::ProjectManager manager;
        manager.createProject(QStringLiteral("Held"), ini, dir.filePath(QStringLiteral("project")),
                              vl::project::IniSettings());
        manager.project->workOffline = true;
        manager.save();
        projectPath = manager.projectPath;
    }
    QFile tune(dir.filePath(QStringLiteral("project/Held.vltune")));
    if (!tune.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the tune could not be read");
        return;
    }
    QJsonObject document = QJsonDocument::fromJson(tune.readAll()).object();
    tune.close();
    QJsonObject values = document.value(QStringLiteral("fields")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        QJsonObject entry = it.value().toObject();
        entry.insert(QStringLiteral("scalarValue"), 300);
        it.value() = entry;
    }
    document.insert(QStringLiteral("fields"), values);
    document.remove(QStringLiteral("pages"));
    if (!tune.open(QIODevice::WriteOnly | QIODevice::Truncate) || tune.write(QJsonDocument(document).toJson()) < 0) {
        state.SkipWithError("the tune could not be written");
        return;
    }
    tune.close();
    qsizetype held = 0;
    for (auto _ : state) {
        vl::project::ProjectManager manager;
        manager.openProject(projectPath);
        held = manager.tune->heldAtOpen.size();
    }
    state.counters["held"] = double(held);
}
BENCHMARK(BM_OpenHoldingEveryValue)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
