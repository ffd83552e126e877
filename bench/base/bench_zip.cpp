// The ZIP reader: a bomb (a small entry that claims little and inflates to
// much) is refused after its declared size, and a large datalog entry reads
// from a file to a sink in pieces.

#include "ZipBuilder.h"

#include "base/ZipReader.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void zipBombRefusal(benchmark::State &state)
{
    testzip::Entry bomb = testzip::file("logs/bomb.mlg", QByteArray(512 * 1024 * 1024, '\0'));
    bomb.declaredSize = 1024 * 1024;
    testzip::Archive archive;
    archive.entries = {bomb};
    const QByteArray bytes = archive.build();
    for (auto _ : state) {
        vl::ZipReader reader(bytes);
        try {
            reader.read(reader.entries().first(), [](QByteArrayView) {});
        } catch (const vl::ZipError &) {
        }
    }
    state.counters["archiveBytes"] = double(bytes.size());
}
BENCHMARK(zipBombRefusal)->Unit(benchmark::kMillisecond);

// A 200 MB datalog-like entry (repeating records with a counter), deflated,
// read from a file and streamed to a sink.
void largeEntryRead(benchmark::State &state)
{
    QByteArray log;
    log.reserve(200 * 1000 * 1000);
    for (quint32 i = 0; log.size() < 200 * 1000 * 1000; ++i)
        log += "row;" + QByteArray::number(i) + ";" + QByteArray::number(i % 7919) + ";1450;98.2;14.7\n";
    testzip::Archive archive;
    archive.entries = {testzip::file("logs/run.mlg", log)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.zip"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(archive.build());
    }
    const qint64 size = log.size();
    log = QByteArray();
    for (auto _ : state) {
        vl::ZipReader reader(path);
        qint64 seen = 0;
        reader.read(reader.entries().first(), [&](QByteArrayView piece) { seen += piece.size(); });
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(largeEntryRead)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
