// Reading the tuning views of a definition: time and peak memory of
// importIniTuningViews (the dashboard's pages) and parseTuningViewFile (the
// editor's rows) on a definition generated when the benchmark starts (goal:
// each read within the 4 MiB budget of XML, in well under a second).
//
// "LateSignatures" holds the given number of view lines, each with its own
// data line of a view for other firmware whose signature stands after
// almost 4 MiB of XML, so that the head of the data does not decide it:
// 256 lines make a definition of about 1.8 MB. A reader that inflated each
// such view whole to look for its signature, without counting it, would
// hold every one of them at once; one that counted none of it would
// inflate every one of them whole (the read inflates 32 MiB in all at
// most).
//
// "ManyComponents" imports one view (importTuningView) of the given number
// of burn buttons, each a component of one widget: past the widget bound
// of a layout the view is refused as soon as its widgets pass it. The
// second argument puts that many components of no widget (an unknown
// type) after each burn button: an import that copied the widgets made so
// far for every component would be quadratic in the two.

#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"

#include "base/Deflate.h"

#include "PeakMemory.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr char kSignature[] = "speeduino 202504-dev";

// A view of about 4 MiB for other firmware: a comment, then its signature.
// The comment holds a little noise so that the data does not shrink to
// nothing.
QByteArray lateSignatureView(int index)
{
    QRandomGenerator random(quint32(index + 1));
    QByteArray noise;
    for (int i = 0; i < 1900; ++i)
        noise.append(char('a' + random.bounded(16)));
    const QByteArray padding(4 * 1024 * 1024 - 96 * 1024, ' ');
    return "<tuneView><bibliography viewName=\"View " + QByteArray::number(index) + "\"/><!--" + noise + padding
           + "--><versionInfo fileFormat=\"1.0\" firmwareSignature=\"rusEFI master 2025\"/></tuneView>";
}

QByteArray lateSignatures(int lines)
{
    QByteArray views = "[TuningViews]\n";
    QByteArray data = "[EncodedData]\n";
    for (int i = 0; i < lines; ++i) {
        const QByteArray name = "tvLate" + QByteArray::number(i);
        views += "tuningView = " + name + ", \"Late " + QByteArray::number(i) + "\", 0, {  }\n";
        data += name + " = " + vl::zlibCompress(lateSignatureView(i)).toBase64() + "\n";
    }
    return "[MegaTune]\nsignature = \"" + QByteArray(kSignature) + "\"\n\n" + views + "\n" + data;
}

template<typename Read>
void readOnce(benchmark::State &state, const QByteArray &text, Read read)
{
    qsizetype views = 0;
    qsizetype refused = 0;
    const double worstPeak = bench::worstPeakGrowth(state, [&] {
        QStringList refusals;
        views = read(text, &refusals);
        refused = refusals.size();
        state.PauseTiming();
    });
    state.counters["file_MB"] = double(text.size()) / 1e6;
    state.counters["peak_MB"] = worstPeak / 1e6;
    state.counters["views"] = double(views);
    state.counters["refused"] = double(refused);
}

void BM_ImportLateSignatures(benchmark::State &state)
{
    const QByteArray text = lateSignatures(int(state.range(0)));
    readOnce(state, text, [](const QByteArray &bytes, QStringList *refusals) {
        return vl::dash::importIniTuningViews(bytes, QString::fromLatin1(kSignature), refusals).size();
    });
}
BENCHMARK(BM_ImportLateSignatures)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseLateSignatures(benchmark::State &state)
{
    const QByteArray text = lateSignatures(int(state.range(0)));
    readOnce(state, text, [](const QByteArray &bytes, QStringList *refusals) {
        qsizetype withXml = 0;
        for (const vl::dash::TuningViewEntry &entry : vl::dash::parseTuningViewFile(bytes, refusals))
            withXml += entry.xml.isEmpty() ? 0 : 1;
        return withXml;
    });
}
BENCHMARK(BM_ParseLateSignatures)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

QByteArray manyComponents(int buttons, int empty)
{
    QByteArray view = "<tuneView><versionInfo fileFormat=\"1.0\" firmwareSignature=\"" + QByteArray(kSignature)
                      + "\"/>";
    for (int i = 0; i < buttons; ++i) {
        view += "<tuneComp type=\"BurnButtonTv\"/>";
        for (int e = 0; e < empty; ++e)
            view += "<tuneComp/>";
    }
    return view + "</tuneView>";
}

void BM_ImportManyComponents(benchmark::State &state)
{
    const QByteArray view = manyComponents(int(state.range(0)), int(state.range(1)));
    qsizetype widgets = 0;
    bool refused = false;
    const double worstPeak = bench::worstPeakGrowth(state, [&] {
        try {
            widgets = vl::dash::importTuningView(view, QStringLiteral("Many")).widgets.size();
        } catch (const std::runtime_error &) {
            refused = true;
        }
        state.PauseTiming();
    });
    state.counters["xml_MB"] = double(view.size()) / 1e6;
    state.counters["peak_MB"] = worstPeak / 1e6;
    state.counters["widgets"] = double(widgets);
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_ImportManyComponents)
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({8000, 0})
    ->Args({18500, 0})
    ->Args({1000, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
