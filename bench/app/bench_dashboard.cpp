// The dashboard controller on a real project: the widget maps of a page of
// 100 widgets (goal < 5 ms), a stored move on a page of 150 widgets (< 30 ms),
// inspecting (< 30 ms) and importing with the save (< 100 ms) a generated
// 400 KB legacy dashboard of 60 gauges, importing a 100 MB package of 200
// pictures (< 1.5 s), refusing a ZIP bomb (< 50 ms, < 20 MB extra), and
// exporting and importing again the largest layout the records allow
// (under 1 GB).
// Every input is generated here.

#include "base/ZipWriter.h"
#include "dash/LayoutJson.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"

#include "LegacyDashboard.h"
#include "PeakMemory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Holds a project in a temporary directory with a dashboard controller on top of its manager, and
// each benchmark builds one of its own. Layouts reach the dashboard the way stored ones do: as
// JSON in the project's DashboardLayout setting, followed by loadLayout. Files to inspect or
// import are written into the same directory before the timed loop starts. The member order
// matters: the dashboard takes the manager's address, so the manager is built first and destroyed
// after it, and the directory goes last.
struct Project {
    QTemporaryDir dir;
    vl::project::ProjectManager manager;
    DashboardController dashboard{&manager};

    Project()
    {
        // The project must exist before loadProject, which makes the dashboard take it up.
        manager.createProject(QStringLiteral("Bench"), QStringLiteral(VL_DASH_FIXTURE), dir.path(),
                              vl::project::IniSettings());
        dashboard.loadProject();
    }

    // The active page holds count readouts.
    void fill(int count)
    {
        vl::dash::DashboardLayout layout;
        vl::dash::DashboardPage page;
        page.id = QStringLiteral("page");
        for (int i = 0; i < count; ++i) {
            vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
            widget.id = QStringLiteral("w%1").arg(i);
            // Ten widgets to a row, 190 apart across and 70 down: w75 lands at x = 950, y = 490.
            widget.x = (i % 10) * 190;
            widget.y = (i / 10) * 70;
            widget.channel = QStringLiteral("RPMValue");
            // One default threshold, so the widgets' lists of thresholds are not empty.
            widget.thresholds = {vl::dash::Threshold{}};
            page.widgets.append(widget);
        }
        layout.pages = {page};
        // The setting has to be written before loadLayout, which picks the layout up from the
        // project.
        manager.setSetting(QStringLiteral("DashboardLayout"), QString::fromUtf8(vl::dash::toJson(layout)));
        dashboard.loadLayout();
    }

    // Aborts when the file cannot be opened or written in full, so no benchmark goes on to time a
    // missing or shortened input. The file is closed on return, before the caller uses the path.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        return path;
    }
};

// Builds the archive in memory, with one widget for each picture. `each` must be a multiple of 4,
// because the pictures are filled in 32-bit words.
QByteArray packageOfPictures(int pictures, qsizetype each)
{
    vl::dash::DashboardLayout layout;
    vl::dash::DashboardPage page;
    page.id = QStringLiteral("p");
    QList<std::pair<QString, QByteArray>> members;
    for (int i = 0; i < pictures; ++i) {
        // Left uninitialized because the generator overwrites all of it: 500,000 bytes are 125,000
        // words.
        QByteArray bytes(each, Qt::Uninitialized);
        // Seeded by the index, so the pictures differ from one another but are the same in every
        // run. Random bytes barely compress, which keeps the package near its nominal 100 MB.
        QRandomGenerator generator(quint32(i + 1));
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), each / 4);
        // Padded to four digits, so picture 7 becomes images/0007.png. The widget and the archive
        // member use the same name, which ties them together.
        const QString name = QStringLiteral("images/%1.png").arg(i, 4, 10, QLatin1Char('0'));
        vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
        widget.id = QString::number(i);
        widget.widgetType = 11;
        widget.staticImagePath = name;
        page.widgets.append(widget);
        members.append({name, bytes});
    }
    layout.pages = {page};
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    vl::ZipWriter writer(buffer);
    writer.addFile(QStringLiteral("dashboard.json"), vl::dash::toJson(layout));
    for (const auto &[name, bytes] : members)
        writer.addFile(name, bytes);
    // The archive is complete only after this, so the buffer must not be read earlier.
    writer.finish();
    return buffer.data();
}

void widgetMaps(benchmark::State &state)
{
    Project project;
    project.fill(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(project.dashboard.widgets());
}
BENCHMARK(widgetMaps)->Unit(benchmark::kMillisecond);

void storedMove(benchmark::State &state)
{
    Project project;
    project.fill(150);
    double x = 0;
    // x grows before the call, so the moves go to 10, 20, 30 and on, and none leaves the widget
    // where it was. The id exists because the page was filled with w0 to w149.
    for (auto _ : state)
        project.dashboard.moveWidget(QStringLiteral("w75"), x += 10, 40);
}
BENCHMARK(storedMove)->Unit(benchmark::kMillisecond);

void legacyInspect(benchmark::State &state)
{
    Project project;
    // 409,600 bytes over 60 gauges make 6,826 for each, which the generator reaches by repeating
    // units elements. The file is written once, outside the timing.
    const QString file = project.write(QStringLiteral("cluster.dash"), bench::legacyDashboard(60, 400 * 1024));
    for (auto _ : state)
        benchmark::DoNotOptimize(project.dashboard.inspectDashboard(file));
}
BENCHMARK(legacyInspect)->Unit(benchmark::kMillisecond);

void legacyImport(benchmark::State &state)
{
    Project project;
    const QString file = project.write(QStringLiteral("cluster.dash"), bench::legacyDashboard(60, 400 * 1024));
    for (auto _ : state) {
        // The same file is imported in each iteration into the same project, so later imports meet
        // the result of earlier ones.
        if (!project.dashboard.importDashboard(file, QStringLiteral("tuning"), true, 0))
            state.SkipWithError(qPrintable(project.dashboard.transferError()));
    }
}
BENCHMARK(legacyImport)->Unit(benchmark::kMillisecond);

void packageImport(benchmark::State &state)
{
    Project project;
    // 200 pictures of 500,000 bytes make 100,000,000 bytes before the archive's own overhead.
    const QString file = project.write(QStringLiteral("pictures.vldash"), packageOfPictures(200, 500 * 1000));
    for (auto _ : state) {
        if (!project.dashboard.importDashboard(file, QStringLiteral("tuning"), true))
            state.SkipWithError(qPrintable(project.dashboard.transferError()));
    }
}
BENCHMARK(packageImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The largest layout the records allow, 20 pages of 999 readouts with
// their texts, exported as a package and imported again: the time, the
// peak growth, and the bytes of the exported document.
void largestExportImportsAgain(benchmark::State &state)
{
    Project project;
    vl::dash::DashboardLayout layout;
    // Makes 19,980 widgets in total. The page number is part of the id, as in w3-42, so ids stay
    // unique across pages.
    for (int p = 0; p < 20; ++p) {
        vl::dash::DashboardPage page;
        page.id = QStringLiteral("p%1").arg(p);
        for (int i = 0; i < 999; ++i) {
            vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
            widget.id = QStringLiteral("w%1-%2").arg(p).arg(i);
            widget.channel = QStringLiteral("RPMValue");
            widget.title = QStringLiteral("Engine speed %1").arg(i);
            widget.units = QStringLiteral("rpm");
            widget.highWarning = 6500;
            widget.highCritical = 7000;
            page.widgets.append(widget);
        }
        layout.pages.append(page);
    }
    project.manager.setSetting(QStringLiteral("DashboardLayout"), QString::fromUtf8(vl::dash::toJson(layout)));
    // Drops this copy of the layout once it is stored, so it does not count in the resident memory
    // the growth is measured from.
    layout = {};
    project.dashboard.loadLayout();
    const QString file = QDir(project.dir.path()).filePath(QStringLiteral("largest.vldash"));
    double growth = 0;
    for (auto _ : state) {
        // The peak is reset before the baseline is read; otherwise the memory used to build the
        // layout could pass for the growth of the export and import.
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        // The import reads the file the export has just written, and is not tried when the export
        // fails.
        if (!project.dashboard.exportDashboard(file, QStringLiteral("tuning"))
            || !project.dashboard.importDashboard(file, QStringLiteral("tuning"), true))
            state.SkipWithError(qPrintable(project.dashboard.transferError()));
        growth = std::max(growth, bench::peakGrowthBytes(before));
    }
    // Taken after the loop, so both sizes describe the layout as it came back from the import.
    const vl::dash::DashboardLayout shown = project.dashboard.layout();
    state.counters["document_MB"] = double(vl::dash::toCompactJson(shown).size()) / 1e6;
    state.counters["indented_MB"] = double(vl::dash::toJson(shown).size()) / 1e6;
    state.counters["peak_MB"] = growth / 1e6;
}
BENCHMARK(largestExportImportsAgain)->Unit(benchmark::kMillisecond)->Iterations(1);

// One member that claims 256 MiB and inflates far beyond its bytes.
void zipBomb(benchmark::State &state)
{
    Project project;
    vl::dash::DashboardLayout layout;
    vl::dash::DashboardPage page;
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    // Refers to the oversized member by name, so the layout really uses the picture.
    widget.staticImagePath = QStringLiteral("images/bomb.png");
    page.widgets = {widget};
    layout.pages = {page};
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    vl::ZipWriter writer(buffer);
    writer.addFile(QStringLiteral("dashboard.json"), vl::dash::toJson(layout));
    // 314,572,800 zero bytes, a run that deflate shrinks to a tiny fraction.
    writer.addFile(QStringLiteral("images/bomb.png"), QByteArray(300 * 1024 * 1024, '\0'));
    writer.finish();
    const QString file = project.write(QStringLiteral("bomb.vldash"), buffer.data());
    // QBuffer ignores setData while it is open, so it is closed first. Releasing the archive keeps
    // it out of the baseline below.
    buffer.close();
    buffer.setData(QByteArray());
    double growth = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        // Here a successful import is the error: the benchmark times the refusal.
        if (project.dashboard.importDashboard(file, QStringLiteral("tuning")))
            state.SkipWithError("the bomb was imported");
        // Keeps the largest growth of any iteration, so a single expensive refusal shows in the
        // counter.
        growth = std::max(growth, bench::peakGrowthBytes(before));
    }
    state.counters["extraMB"] = growth / (1024 * 1024);
}
BENCHMARK(zipBomb)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Created before the benchmarks run, so that the Qt objects they build have an application.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
