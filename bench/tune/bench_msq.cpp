// Reading MSQ tune files: time and peak memory of parseMsq on shapes that
// are generated when the benchmark starts.
//
// "flat" is a tune of scalar constants with the attributes a real file
// carries, 4.5 MB (100,000 constants) and 16 MB; "tables" is a tune of
// 16 x 16 tables with numbers on several lines, 16 MB. The hostile shapes
// are refused by the reader's limits (pages or other elements nested
// deeper than 256, a declared entity) or read in linear time at the limits
// (64 attributes on every element, 64 namespace prefixes, a text run split
// by a comment after every character). peak_x_file is the largest growth of the resident set during one
// read divided by the file size.
//
// Tune files are read by the plain reader; "FlatTuneXmlReader" reads the
// same decoded text with the XML reader, which takes every other file.
// "DumpMsqCommand" runs velmora-cli dump-msq on the flat tunes written to a
// temporary folder, JSON output included (wall time only: a child's peak
// memory as the kernel reports it starts from this process's own).

#include "tune/MsqMarkup.h"
#include "tune/MsqReader.h"

#include "PeakMemory.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr qsizetype kMegabyte = 1000 * 1000;

QByteArray header()
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
           "<msq xmlns=\"http://www.msefi.com/:msq\">\n"
           "<versionInfo fileFormat=\"5.0\" nPages=\"4\" signature=\"bench 2025\"/>\n"
           "<page number=\"1\">\n";
}

QByteArray footer()
{
    return "</page>\n</msq>\n";
}

// Scalar constants until the file reaches the size.
QByteArray flatTune(qsizetype size)
{
    QByteArray bytes = header();
    for (int i = 0; bytes.size() < size; ++i)
        bytes += "<constant digits=\"1\" name=\"c" + QByteArray::number(i) + "\" units=\"ms\">"
                 + QByteArray::number(i % 1000) + ".5</constant>\n";
    return bytes + footer();
}

// 16 x 16 tables until the file reaches the size.
QByteArray tableTune(qsizetype size)
{
    QByteArray row;
    for (int c = 0; c < 16; ++c)
        row += QByteArray::number(40 + c * 3) + ".5 ";
    QByteArray bytes = header();
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "<constant cols=\"16\" digits=\"1\" name=\"t" + QByteArray::number(i)
                 + "\" rows=\"16\" units=\"%\">\n";
        for (int r = 0; r < 16; ++r)
            bytes += "         " + row + "\n";
        bytes += "      </constant>\n";
    }
    return bytes + footer();
}

QByteArray nested(const QByteArray &name, int depth)
{
    return "<msq>" + ("<" + name + ">").repeated(depth) + ("</" + name + ">").repeated(depth) + "</msq>";
}

// One constant whose content is split by a comment after every digit.
QByteArray manyTextRuns(qsizetype size)
{
    return header() + "<constant name=\"x\">" + QByteArray("1<!---->").repeated(size / 8) + "</constant>\n"
           + footer();
}

// Constants with as many attributes as an element may have.
QByteArray manyAttributes(qsizetype size)
{
    QByteArray element = "<constant name=\"x\"";
    for (int i = 1; i < vl::tune::kMsqMaxAttributes; ++i)
        element += " a" + QByteArray::number(i) + "=\"1\"";
    element += ">1</constant>\n";
    return header() + element.repeated(size / element.size()) + footer();
}

// As many namespace declarations as a file may have, on the root, and
// elements whose prefix is found last among them.
QByteArray manyPrefixes(qsizetype size)
{
    QByteArray bytes = "<msq";
    for (int i = 0; i < vl::tune::kMsqMaxNamespaceDeclarations; ++i)
        bytes += " xmlns:p" + QByteArray::number(i) + "=\"urn:p" + QByteArray::number(i) + "\"";
    bytes += ">";
    return bytes + QByteArray("<p0:e/>").repeated(size / 7) + "</msq>";
}

using Reader = vl::tune::MsqDocument (*)(const QByteArray &);

void readOnce(benchmark::State &state, const QByteArray &bytes, Reader read = vl::tune::parseMsq)
{
    qsizetype constants = 0;
    bool refused = false;
    const double worstPeak = bench::worstPeakGrowth(state, [&] {
        try {
            const vl::tune::MsqDocument document = read(bytes);
            constants = document.fields.size();
            state.PauseTiming();
        } catch (const std::runtime_error &) {
            refused = true;
            state.PauseTiming();
        }
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["peak_MB"] = worstPeak / 1e6;
    state.counters["peak_x_file"] = worstPeak / double(bytes.size());
    state.counters["constants"] = double(constants);
    state.counters["refused"] = refused ? 1 : 0;
}

void BM_FlatTune(benchmark::State &state)
{
    readOnce(state, flatTune(state.range(0) * kMegabyte / 10));
}
// 4.5 MB is about 100,000 constants.
BENCHMARK(BM_FlatTune)->Arg(45)->Arg(160)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlatTuneXmlReader(benchmark::State &state)
{
    readOnce(state, flatTune(state.range(0) * kMegabyte / 10),
             [](const QByteArray &bytes) { return vl::tune::readMsqMarkup(QString::fromLatin1(bytes)); });
}
BENCHMARK(BM_FlatTuneXmlReader)->Arg(45)->Arg(160)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DumpMsqCommand(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString tune = dir.filePath(QStringLiteral("flat.msq"));
    const QByteArray bytes = flatTune(state.range(0) * kMegabyte / 10);
    {
        QFile file(tune);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the tune");
            return;
        }
    }
    for (auto _ : state) {
        const int exitCode = QProcess::execute(QStringLiteral(VL_CLI_PATH),
                                               {QStringLiteral("dump-msq"), tune, dir.filePath(QStringLiteral("out.json"))});
        if (exitCode != 0) {
            state.SkipWithError("dump-msq failed");
            return;
        }
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_DumpMsqCommand)->Arg(45)->Arg(160)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TableTune(benchmark::State &state)
{
    readOnce(state, tableTune(16 * kMegabyte));
}
BENCHMARK(BM_TableTune)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NestedPages(benchmark::State &state)
{
    readOnce(state, nested("page", int(state.range(0))));
}
BENCHMARK(BM_NestedPages)->Arg(256 - 1)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_NestedElements(benchmark::State &state)
{
    readOnce(state, nested("a", int(state.range(0))));
}
BENCHMARK(BM_NestedElements)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ManyTextRuns(benchmark::State &state)
{
    readOnce(state, manyTextRuns(16 * kMegabyte));
}
BENCHMARK(BM_ManyTextRuns)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ManyAttributes(benchmark::State &state)
{
    readOnce(state, manyAttributes(16 * kMegabyte));
}
BENCHMARK(BM_ManyAttributes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ManyPrefixes(benchmark::State &state)
{
    readOnce(state, manyPrefixes(16 * kMegabyte));
}
BENCHMARK(BM_ManyPrefixes)->Unit(benchmark::kMillisecond)->Iterations(3);

// A declared entity used many times is refused before it is expanded.
void BM_EntityExpansion(benchmark::State &state)
{
    readOnce(state, "<!DOCTYPE msq [<!ENTITY e \"" + QByteArray(4000, 'a') + "\">]>" + header()
                        + "<constant name=\"x\">" + QByteArray("&e;").repeated(5 * kMegabyte) + "</constant>"
                        + footer());
}
BENCHMARK(BM_EntityExpansion)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
