// The scan for a key named twice against Qt's own read of the same text:
// one object of many keys (every key held at once, the scan's worst case),
// a tune-like document of many small objects, and a text nested as deep as
// Qt's reader takes.

#include "base/JsonRepeatedKeys.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// {"k0": 0, "k1": 1, ...} of about `bytes` bytes.
QByteArray manyKeys(qsizetype bytes)
{
    QByteArray text = "{";
    for (int i = 0; text.size() < bytes; ++i)
        text += (i ? ", \"key " : "\"key ") + QByteArray::number(i) + "\": " + QByteArray::number(i);
    return text + "}";
}

// {"fields": {"f0": {"name": "f0", "digits": 1, "arrayValues": [...]}, ...}}
QByteArray tuneLike(qsizetype bytes)
{
    QByteArray text = "{\"fields\": {";
    for (int i = 0; text.size() < bytes; ++i) {
        const QByteArray name = "field" + QByteArray::number(i);
        text += (i ? ", \"" : "\"") + name + "\": {\"name\": \"" + name
                + "\", \"units\": \"ms\", \"digits\": 1, \"arrayValues\": [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5]}";
    }
    return text + "}, \"signature\": \"bench\"}";
}

QByteArray deeplyNested()
{
    return QByteArray(1000, '[') + "{\"a\": 1, \"b\": 2}" + QByteArray(1000, ']');
}

QByteArray textOf(int kind)
{
    switch (kind) {
    case 0: return manyKeys(16 * 1024 * 1024);
    case 1: return tuneLike(16 * 1024 * 1024);
    default: return deeplyNested();
    }
}

void repeatedKeyScan(benchmark::State &state)
{
    const QByteArray text = textOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::repeatedJsonKey(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(repeatedKeyScan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void qtRead(benchmark::State &state)
{
    const QByteArray text = textOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(qtRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
