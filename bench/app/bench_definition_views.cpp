// Opening a project on a real definition, plain and with 32 tuning-view
// lines that all name one data line: a 64 MiB padded view made for the
// definition's own firmware. The goal: the definition with the views opens
// within 1.5 times the time of the plain one.
//
//   VL_BENCH_INI=<definition.ini> build/bench/bench_definition_views

#include "appcontroller/AppController.h"

#include "base/Deflate.h"
#include "base/FileIo.h"

#include "PeakMemory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// An unset VL_BENCH_INI and one set to nothing both read as empty, so either falls back to the
// path compiled in.
QString definitionPath()
{
    const QString path = qEnvironmentVariable("VL_BENCH_INI");
    return path.isEmpty() ? QStringLiteral(VL_REAL_DEFINITION) : path;
}

// The definition's text with 32 view lines naming one data line.
QByteArray withPaddedViews(const QByteArray &definition)
{
    // MultilineOption lets ^ match at every line start; without it only a signature on the very
    // first line would be found. With no match, captured(1) is empty and the view carries an empty
    // firmwareSignature.
    const QRegularExpression signatureLine(QStringLiteral("^\\s*signature\\s*=\\s*\"([^\"]*)\""),
                                           QRegularExpression::MultilineOption);
    const QString signature = signatureLine.match(QString::fromLatin1(definition)).captured(1);
    QByteArray xml = "<tuneView><bibliography viewName=\"Padded\"/><versionInfo fileFormat=\"1.0\" "
                     "firmwareSignature=\""
                     + signature.toLatin1() + "\"/><!--";
    const QByteArray end = "--></tuneView>";
    // The padding is what remains of 67,108,864 bytes after the opening text and the end, so the
    // XML comes to exactly 64 MiB. The spaces sit inside an XML comment and leave the document
    // well formed.
    xml += QByteArray(64LL * 1024 * 1024 - xml.size() - end.size(), ' ') + end;
    QByteArray text = definition + "\n[TuningViews]\n";
    for (int i = 0; i < 32; ++i)
        text += "   tuningView = tvPadded, \"Padded " + QByteArray::number(i) + "\", 0, {}\n";
    // The padded XML goes in once, under the name that all 32 lines use. One long run of spaces
    // compresses to a small fraction of its size, so the definition's text grows little while
    // unpacking it yields the full 64 MiB.
    text += "\n[EncodedData]\n   tvPadded = " + vl::zlibCompress(xml).toBase64() + "\n";
    return text;
}

// Makes the project once and keeps its path. The two temporary folders are deleted with this
// object, so it has to outlive every AppController opened on dataDir().
struct ViewProject {
    QTemporaryDir home;
    QTemporaryDir projects;
    QString projectPath;

    explicit ViewProject(bool padded)
    {
        const QByteArray definition = vl::readFileLimited(definitionPath()).bytes;
        const QString ini = projects.filePath(QStringLiteral("source.ini"));
        vl::writeFileAtomically(ini, padded ? withPaddedViews(definition) : definition);
        AppController app(dataDir());
        app.createProject(QStringLiteral("Bench"), projects.filePath(QStringLiteral("p")), {}, ini, {});
        // Taken before closeProject(), while the project is still the current one; openProject()
        // tests it for empty before it times anything.
        projectPath = app.projectManager().projectPath;
        app.closeProject();
    }
    QString dataDir() const { return home.filePath(QStringLiteral("Velmora")); }
};

void openProject(benchmark::State &state, bool padded)
{
    ViewProject project(padded);
    if (project.projectPath.isEmpty()) {
        state.SkipWithError("the project was not made");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        AppController app(project.dataDir());
        // Hands freed heap pages back to the system, so that memory left from the previous round
        // does not raise the VmRSS baseline and hide growth.
        malloc_trim(0);
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        if (!app.openProject(project.projectPath)) {
            state.SkipWithError("the project did not open");
            return;
        }
        // Only the opening counts: the clock starts after the controller is built and the memory
        // baseline read, and closing comes later. 250,000,000 ns is reported as 0.25 s.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        peak = std::max(peak, bench::peakGrowthBytes(before));
        app.closeProject();
    }
    state.counters["peakGrowthMB"] = peak / (1024 * 1024);
}

void BM_OpenPlainDefinition(benchmark::State &state)
{
    openProject(state, false);
}
// Manual time makes the benchmark report what SetIterationTime() was given; the count is fixed at
// three openings.
BENCHMARK(BM_OpenPlainDefinition)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenDefinitionWith32PaddedViews(benchmark::State &state)
{
    openProject(state, true);
}
BENCHMARK(BM_OpenDefinitionWith32PaddedViews)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
