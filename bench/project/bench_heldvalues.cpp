// An edit group whose every write its storage held, as an import of a file
// whose every number lies past what its bytes can hold: the writes and the
// one sentence that tells them, for a growing count of fields.

#include "project/ProjectManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFieldsPerPage = 5000;

// A definition of `fields` bytes whose limit, 1000, is past their storage.
QByteArray wideDefinition(int fields)
{
    const int pages = (fields + kFieldsPerPage - 1) / kFieldsPerPage;
    QByteArray text = "[MegaTune]\n   signature = \"held values bench\"\n[Constants]\n   endianness = little\n";
    text += "   nPages = " + QByteArray::number(pages) + "\n   pageSize = ";
    for (int p = 0; p < pages; ++p)
        text += (p ? ", " : "") + QByteArray::number(kFieldsPerPage);
    text += "\n";
    for (int i = 0; i < fields; ++i) {
        if (i % kFieldsPerPage == 0)
            text += "page = " + QByteArray::number(i / kFieldsPerPage + 1) + "\n";
        text += "   wide" + QByteArray::number(i) + " = scalar, U08, " + QByteArray::number(i % kFieldsPerPage)
                + ", \"\", 1, 0, 0, 1000, 0\n";
    }
    return text;
}

void BM_HeldValuesTold(benchmark::State &state)
{
    const int fields = int(state.range(0));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("wide.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(wideDefinition(fields)) < 0) {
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

} // namespace

BENCHMARK_MAIN();
