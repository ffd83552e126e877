// Searching the folder where other tuning software keeps definitions: 5,000
// INI files in subfolders, of which only those whose names match the
// signature are parsed (goal: under 0.5 s).

#include "session/ProjectSetupController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

constexpr int kFiles = 5000;

void searchFolder(benchmark::State &state)
{
    QTemporaryDir root;
    QFile source(QStringLiteral(VL_SESSION_FIXTURE));
    source.open(QIODevice::ReadOnly);
    const QByteArray definition = source.readAll();
    for (int i = 0; i < kFiles; ++i) {
        const QString folder = root.filePath(QStringLiteral("vendor%1/firmware%2").arg(i % 25).arg(i % 7));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("other-ecu-%1.ini").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(definition);
    }
    // The match, by name, in the last folder.
    QFile match(root.filePath(QStringLiteral("vendor24/firmware6/speeduino 202504.ini")));
    match.open(QIODevice::WriteOnly);
    QByteArray wanted = definition;
    wanted.replace("signature", "signature = \"speeduino 202504\"\n   ; was");
    match.write(wanted);
    match.close();

    QString found;
    for (auto _ : state) {
        found = ProjectSetupController::searchExternalDefinitions(root.path(), QStringLiteral("speeduino 202504"),
                                                                  std::make_shared<std::atomic_bool>(false));
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = kFiles + 1;
    state.counters["found"] = found.isEmpty() ? 0 : 1;
}

} // namespace

BENCHMARK(searchFolder)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
