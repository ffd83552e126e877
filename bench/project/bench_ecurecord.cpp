// Bytes the ECU acknowledged writing, kept in the record of what it holds
// (holdEcuBytes), one write at a time as a session hands them over: the
// cost of one write for a growing count of fields, on a project whose
// record was taken under the definition as it is. The goal: about the same
// per write on every row, since a write touches its own bytes only.
//
//   build/bench/bench_ecurecord     (VL_DEFINITION=<absolute .ini> adds a row of that definition)

#include "WideDefinition.h"

#include "project/ProjectManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFieldsPerPage = 2000;

// `fields` one-byte scalars, kFieldsPerPage to a page.
QByteArray ecuRecordDefinition(int fields)
{
    return wideDefinition(fields, kFieldsPerPage, "ecu record bench", "f", ", \"ms\", 1, 0, 0, 255, 0\n");
}

void acknowledgedWrites(benchmark::State &state, const QString &ini)
{
    QTemporaryDir dir;
    vl::project::ProjectManager manager;
    manager.createProject(QStringLiteral("Record"), ini, dir.filePath(QStringLiteral("project")),
                          vl::project::IniSettings());
    if (!manager.project || !manager.definition) {
        state.SkipWithError("no project");
        return;
    }
    manager.holdPageBytes(manager.pageImages()); // the ECU was read once
    if (!manager.ecuRecord()) {
        state.SkipWithError("no record of the ECU's pages");
        return;
    }
    const int page = manager.definition->Pages.begin()->first;
    char byte = 0;
    for (auto _ : state) {
        manager.holdEcuBytes(page, 0, QByteArray(1, ++byte));
        benchmark::DoNotOptimize(manager.ecuRecord());
    }
    qsizetype fields = 0;
    for (const auto &[number, definitionPage] : manager.definition->Pages)
        fields += qsizetype(definitionPage.Fields.size());
    state.counters["fields"] = double(fields);
}

void BM_AcknowledgedWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("wide.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(ecuRecordDefinition(int(state.range(0)))) < 0) {
        state.SkipWithError("the definition could not be written");
        return;
    }
    file.close();
    acknowledgedWrites(state, ini);
}
BENCHMARK(BM_AcknowledgedWrite)->Arg(100)->Arg(1500)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_AcknowledgedWriteGiven(benchmark::State &state)
{
    const QString given = qEnvironmentVariable("VL_DEFINITION");
    if (given.isEmpty()) {
        state.SkipWithError("VL_DEFINITION not set");
        return;
    }
    acknowledgedWrites(state, given);
}
BENCHMARK(BM_AcknowledgedWriteGiven)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
