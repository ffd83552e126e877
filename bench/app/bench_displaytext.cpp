// One live tick of display texts: 100 texts with conditionals and
// bitStringValue calls expanded against a project (goal: under 1 ms).

#include "viewdata/DisplayText.h"

#include "project/ProjectManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

namespace {

void expandOneTick(benchmark::State &state)
{
    // Declared before the manager and therefore destroyed after it, so the project's folder exists
    // for as long as the manager does.
    QTemporaryDir dir;
    vl::project::ProjectManager manager;
    // A fixed time keeps whatever the manager takes from its clock the same in every run.
    manager.clock = [] { return QStringLiteral("2025-01-31T14:05:09"); };
    manager.createProject(QStringLiteral("Bench"), QStringLiteral(VL_APP_FIXTURE), dir.filePath(QStringLiteral("p")),
                          {});
    manager.definition->Lists.insertOrAssign(QStringLiteral("syncList"),
                                             {QStringLiteral("No sync"), QStringLiteral("Half-sync"),
                                              QStringLiteral("Full sync")});
    QHash<QString, double> live{{QStringLiteral("rpm"), 3200}, {QStringLiteral("map"), 2}, {QStringLiteral("seconds"), 1}};
    // Resolves a text in a fixed order: a literal number, a live value, element 0 of a tune field,
    // then NaN for an unknown name. A live value therefore hides a field of the same name. Both
    // captures are references, so the context sees later changes to live and must not outlive it
    // or the manager.
    const DisplayTextContext context(&manager, [&live, &manager](const QString &text) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return number;
        const auto it = live.constFind(text);
        if (it != live.cend())
            return it.value();
        if (manager.findField(text).field)
            return manager.value(text, 0);
        return std::numeric_limits<double>::quiet_NaN();
    });

    QStringList texts;
    // The remainder gives 25 texts of each form, and the number i makes every text different. With
    // these live values, "seconds" is 1 and the first form takes its "running" branch.
    for (int i = 0; i < 100; ++i) {
        switch (i % 4) {
        case 0:
            texts << QStringLiteral("Sync %1: { bitStringValue(syncList, map) } / {seconds ? \"running\" : \"stopped\"}").arg(i);
            break;
        case 1:
            texts << QStringLiteral("{rpm ? \"RPM {rpm}\" : \"Engine off\"} #%1").arg(i);
            break;
        case 2:
            texts << QStringLiteral("Limit {rpmLimit} rpm, launch {bitStringValue(launchMode, seconds)} (%1)").arg(i);
            break;
        default:
            texts << QStringLiteral("{map ? (seconds ? bitStringValue(syncList, 1) : \"b\") : \"c\"} %1").arg(i);
            break;
        }
    }
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(expandStringCalls(context, text));
        // Each tick changes the texts that show rpm, from 3200 to 3201 and so on, so a tick does
        // not merely repeat the previous one. The value stays above zero, which keeps the "Engine
        // off" branch out of the measurement.
        live[QStringLiteral("rpm")] += 1;
    }
    state.counters["texts"] = double(texts.size());
}

} // namespace

BENCHMARK(expandOneTick)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
