// Importing legacy dashboards: time and peak memory of importLegacyDashboard
// on 1 MB documents generated when the benchmark starts (goal: each read or
// refused in under 0.5 s).
//
// "Components" is an ordinary cluster of gauges with the properties a
// written file carries. "WideThenLong" puts one element with many
// attributes before a component with many property elements of distinct
// names; the argument is the share of the file, in percent, taken by the
// attributes (0: the 64 attributes an element may have). A reader that kept a copy of the earlier element's attribute
// list for every property element would be quadratic in the two; a file
// whose element holds more attributes than a legacy document ever needs is
// refused before the XML reader compares them with one another.

#include "dash/LegacyDashboardImport.h"
#include "dash/XmlSafety.h"

#include "PeakMemory.h"

#include <QByteArray>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr qsizetype kMegabyte = 1000 * 1000;

QByteArray property(const QByteArray &name, const QByteArray &type, const QByteArray &text)
{
    return "<" + name + " type=\"" + type + "\">" + text + "</" + name + ">";
}

QByteArray gauge(int index)
{
    const QByteArray n = QByteArray::number(index);
    return "<dashComp type=\"Gauge\">" + property("Title", "String", "Gauge " + n)
           + property("OutputChannel", "String", "rpm") + property("Units", "String", "RPM")
           + property("MinVP", "ValueProvider", "0") + property("MaxVP", "ValueProvider", "8000")
           + property("HighWarning", "double", "6500") + property("HighCritical", "double", "7200")
           + property("GaugePainter", "String", "Basic Readout")
           + "<FontColor alpha=\"255\" blue=\"255\" green=\"255\" red=\"255\" type=\"Color\">-1</FontColor>"
           + property("RelativeX", "double", "0." + QByteArray::number(index % 10))
           + property("RelativeY", "double", "0." + QByteArray::number(index / 10 % 10))
           + property("RelativeWidth", "double", "0.1") + property("RelativeHeight", "double", "0.1")
           + "</dashComp>\n";
}

QByteArray header()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dsh>\n<gaugeCluster clusterBackgroundColor=\"-14803426\">\n";
}

QByteArray footer()
{
    return "</gaugeCluster>\n</dsh>\n";
}

QByteArray components(qsizetype size)
{
    QByteArray bytes = header();
    for (int i = 0; bytes.size() < size; ++i)
        bytes += gauge(i);
    return bytes + footer();
}

// An element with attributes filling the share of the size (or, with a
// share of 0, as many as an element may have), then one component with
// property elements filling the rest.
QByteArray wideThenLong(qsizetype size, int attributePercent)
{
    QByteArray bytes = header() + "<wide";
    const qsizetype attributesEnd = size * attributePercent / 100;
    for (int i = 0; attributePercent ? bytes.size() < attributesEnd : i < vl::dash::kMaxAttributesPerElement; ++i)
        bytes += " a" + QByteArray::number(i) + "=\"1\"";
    bytes += "/>\n<dashComp type=\"Gauge\">";
    for (int i = 0; bytes.size() < size; ++i)
        bytes += "<p" + QByteArray::number(i) + ">1</p" + QByteArray::number(i) + ">";
    return bytes + "</dashComp>\n" + footer();
}

void importOnce(benchmark::State &state, const QByteArray &bytes)
{
    qsizetype widgets = 0;
    bool refused = false;
    const double worstPeak = bench::worstPeakGrowth(state, [&] {
        try {
            QStringList notes;
            const vl::dash::DashboardPage page = vl::dash::importLegacyDashboard(bytes, QStringLiteral("bench"), &notes);
            widgets = page.widgets.size();
            state.PauseTiming();
        } catch (const std::runtime_error &) {
            refused = true;
            state.PauseTiming();
        }
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["peak_MB"] = worstPeak / 1e6;
    state.counters["widgets"] = double(widgets);
    state.counters["refused"] = refused ? 1 : 0;
}

void BM_Components(benchmark::State &state)
{
    importOnce(state, components(kMegabyte));
}
BENCHMARK(BM_Components)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WideThenLong(benchmark::State &state)
{
    importOnce(state, wideThenLong(kMegabyte, int(state.range(0))));
}
BENCHMARK(BM_WideThenLong)->Arg(0)->Arg(10)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
