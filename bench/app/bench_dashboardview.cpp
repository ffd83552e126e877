// The dashboard view offscreen at 1280 x 800 over a project on the "Mock"
// protocol:
//   - one live-data tick on the default dashboard plus 30 gauges: the wall
//     time of the tick's handlers, then of the handlers and the frame they
//     ask for, and the GUI thread's own time for the two (goal < 6 ms); the
//     wall time holds the platform's wait before it starts a frame, 5 ms
//     unless QT_QPA_UPDATE_IDLE_TIME says otherwise, in which the GUI thread
//     does nothing; and the frames per second with live data stopped (< 10);
//   - a stored move of one widget on a page of 60 until its frame, with the
//     number of widget items it re-created (goal 0);
//   - switching to a page of 60 widgets until it is drawn (< 150 ms);
//   - opening the widget menu of an indicator with 500 presets (< 200 ms),
//     and then the submenu that lists them.
//   - importing a 400 KB legacy dashboard through the transfer dialog, from
//     choosing the file until the imported page is drawn (< 300 ms);
//   - 30 dial gauges at 1920 x 1080 fed at 60 Hz: frames a second (>= 55)
//     and CPU share of one core (< 75 %), and no frame for unchanged values;
//     the GUI thread's share is given apart from the process's.
//   - the worst page the widget bound accepts of every kind: as many of its
//     heaviest widget as one page may hold (lists of 100 rows, the largest
//     table and curve of the demo definition, graphs of four channels),
//     read from a layout file, imported and shown at 1920 x 1080 or
//     3840 x 2160: the growth of the resident set at its peak, from the
//     import to the drawn frame, and the program's own peak (goal: under
//     1 GB), and the time from the import to the drawn frame (goal: within
//     3 s, the time side of the same bound). Arg 0 is the kind, arg 1 the widgets' geometry: 0 a grid of
//     192 x 108 (the size of a legacy component without one), 1 the whole
//     page each in canvas units, 2 the whole page in percentage positions;
//     arg 2 the screen.
//   - the worst pages of pictures: picture widgets, dials with faces and
//     needles, bars with backgrounds and ends, each drawing pictures of its
//     own no smaller than drawn or at the decode bound, or whole-page PNGs
//     of 16 bits a channel, interlaced or both (arg 3), and pages of small
//     files that decode large (BM_SmallFilesLargePictures);
//   - a page of small pictures all showing one GIF whose header walks 4.2
//     million blocks, stored or imported from a package, against the same
//     page of a small PNG (BM_LongHeaderGifs; goal: within a small
//     multiple of the PNG's).
//   - the same worst pages with live data coming in, and how often their
//     values are refreshed once shown (BM_FullPageShownLive);
//   - the same page of dials all turning to their alarm face at once, as a
//     live value crosses their limit: how often the page is refreshed
//     meanwhile, and when every face shows it (BM_FullPageFacesTurn);
//   - the same page of dials whose faces turn and turn back on about every
//     other poll, beside the same page calm: how often each is refreshed,
//     its frames and its longest stall (BM_FacesTurningEveryOtherPoll; the
//     label says PAST when the turning page falls 15 % below the calm one);
//   - walking a stored layout of 20 or 50 pages of readouts, each page
//     drawn: the peak growth and the program's peak (goal: under 1 GB).
//   - walking 10 pages of 1,000 readouts beside a control, the same pages
//     of plain items: each page's resident set and time, their ratios to
//     the control's, and whether a readout falls past them or past the
//     widget bound's cost of a readout (BM_ReadoutPageCost).
// The definition is the dashboard fixture, the demo definition for the
// worst pages; the 500 presets and the pictures are generated.

#include "appcontroller/ProgramServices.h"
#include "dash/DashboardLayout.h"
#include "dash/LayoutJson.h"
#include "dash/WidgetBound.h"
#include "ini/IniFile.h"
#include "dashboard/DashboardController.h"
#include "LegacyDashboard.h"
#include "PeakMemory.h"
#include "PictureFixtures.h"
#include "StackedPage.h"
#include "ViewBench.h"
#include "session/CommsController.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

// The fixture with count more front-page indicators.
QString definitionWithIndicators(const QTemporaryDir &dir, int count)
{
    QFile in(QStringLiteral(VL_DASH_FIXTURE));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = in.readAll();
    QByteArray extra;
    for (int i = 0; i < count; ++i)
        extra += "   indicator = { status & 1 }, \"Preset " + QByteArray::number(i) + " off\", \"Preset "
                 + QByteArray::number(i) + " on\", white, black, green, black\n";
    text.replace("[FrontPage]\n", "[FrontPage]\n" + extra);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("presets.ini"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return {};
    return path;
}

struct Scene : bench::ViewScene {
    DashboardController *dashboard() { return services.app.dashboard(); }

    bool open(const QString &definition, bool offline)
    {
        if (QQuickStyle::name() != QLatin1String("Basic"))
            QQuickStyle::setStyle(QStringLiteral("Basic"));
        QString refusal;
        QObject::connect(&services.app, &AppController::errorOccurred,
                         [&refusal](const QString &title, const QString &text) { refusal = title + QStringLiteral(": ") + text; });
        if (!services.app.createProject(QStringLiteral("Bench"), projects.path(), {}, definition,
                                        {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                         {QStringLiteral("workOffline"), offline}})) {
            error = QStringLiteral("cannot open a project: ") + refusal;
            return false;
        }
        if (!offline) {
            QElapsedTimer waited;
            waited.start();
            while (services.app.connectionStatus() != QLatin1String("Connected") && waited.elapsed() < 15000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return showScene("import QtQuick\nimport Velmora.App\nDashboardView {}\n",
                         QUrl(QStringLiteral("qrc:/bench/DashboardScene.qml")), {1280, 800});
    }

    // The demo definition's project, offline or online, its view on a
    // screen of the size given and drawn once; false, with the benchmark
    // skipped, when the project does not open.
    bool openDemoOn(benchmark::State &state, QSize screen, bool offline = true)
    {
        if (!open(QStringLiteral(VL_DEMO_DEFINITION), offline)) {
            state.SkipWithError(error.toStdString().c_str());
            return false;
        }
        window.resize(screen);
        view()->setSize(QSizeF(screen));
        bench::waitForUpdatedFrame(&window);
        return true;
    }

    void addWidgets(const QString &kind, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString id = dashboard()->addWidget(kind, QStringLiteral("RPMValue"));
            dashboard()->applyWidgetProperties(id, {{QStringLiteral("x"), (i % 10) * 190},
                                                    {QStringLiteral("y"), (i / 10) * 170 + 20},
                                                    {QStringLiteral("width"), 180},
                                                    {QStringLiteral("height"), 160}});
        }
    }

    QList<QQuickItem *> widgetItems() const
    {
        QList<QQuickItem *> items;
        const QList<QQuickItem *> all = view()->findChildren<QQuickItem *>();
        for (QQuickItem *item : all) {
            if (item->objectName().startsWith(QLatin1String("dashboardWidget:")))
                items << item;
        }
        return items;
    }
};

double seconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e9; }

// CPU time of the calling thread: the GUI thread's share apart from the
// simulated ECU's thread, which the process's share includes.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Arg 0: the tick's own handlers; arg 1: the tick and its frame. The
// iteration time is the wall time; gui_thread_ms the GUI thread's CPU time
// over the same span.
void BM_LiveTick30Gauges(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DASH_FIXTURE), false)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    scene.addWidgets(QStringLiteral("Gauge"), 30);
    // The frame that lays the new gauges out asks for their scales to be
    // painted, and the next frame paints them: once, not on every tick.
    bench::waitForUpdatedFrame(&scene.window);
    bench::waitForUpdatedFrame(&scene.window);
    CommsController *comms = scene.services.app.commsController();
    if (!comms) {
        state.SkipWithError("no ECU session");
        return;
    }
    int sample = 0;
    double guiSeconds = 0;
    for (auto _ : state) {
        // New values on every tick, as a running engine sends them.
        const double rpm = 900.0 + 40.0 * (++sample % 50);
        QMetaObject::invokeMethod(comms, [comms, rpm] {
            comms->liveData().setValueOverrides({{QStringLiteral("RPMValue"), rpm},
                                                 {QStringLiteral("MAPValue"), 30.0 + rpm / 100.0},
                                                 {QStringLiteral("coolant"), 80.0 + rpm / 1000.0}});
        }, Qt::BlockingQueuedConnection);
        QElapsedTimer timer;
        timer.start();
        const double guiStart = threadCpuSeconds();
        emit scene.services.app.liveDataChanged();
        if (state.range(0) == 1)
            bench::waitForUpdatedFrame(&scene.window);
        guiSeconds += threadCpuSeconds() - guiStart;
        state.SetIterationTime(seconds(timer));
    }
    state.counters["gui_thread_ms"] = benchmark::Counter(1000.0 * guiSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LiveTick30Gauges)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// 30 dial gauges on a 1920 x 1080 view fed new values at 60 Hz for two
// seconds: frames drawn a second (goal >= 55) and the process's CPU time as
// a share of one core (goal < 75 %); then a second of the same values
// again, which should draw no frame at all.
void BM_ThirtyDials60Hz(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DASH_FIXTURE), false)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    scene.window.resize(1920, 1080);
    scene.view()->setSize(QSizeF(1920, 1080));
    scene.dashboard()->addPage(QStringLiteral("Dials")); // the 30 dials alone
    scene.addWidgets(QStringLiteral("Gauge"), 30);
    bench::waitForUpdatedFrame(&scene.window);
    CommsController *comms = scene.services.app.commsController();
    if (!comms) {
        state.SkipWithError("no ECU session");
        return;
    }
    const auto publish = [&scene, comms](double rpm) {
        QMetaObject::invokeMethod(comms, [comms, rpm] {
            comms->liveData().setValueOverrides({{QStringLiteral("RPMValue"), rpm}});
        }, Qt::BlockingQueuedConnection);
        emit scene.services.app.liveDataChanged();
    };
    int frames = 0;
    QObject::connect(&scene.window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const auto run = [&](int milliseconds, bool changing) {
        int tick = 0;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        QObject::connect(&feed, &QTimer::timeout, [&] { publish(changing ? 900.0 + 37.0 * (++tick % 150) : 1000.0); });
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        feed.start(1000 / 60);
        loop.exec();
    };
    double framesPerSecond = 0;
    double cpuShare = 0;
    double guiCpuShare = 0;
    double unchangedFrames = 0;
    for (auto _ : state) {
        frames = 0;
        const std::clock_t cpuStart = std::clock();
        const double guiStart = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        run(2000, true);
        cpuShare = 100.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / seconds(wall);
        guiCpuShare = 100.0 * (threadCpuSeconds() - guiStart) / seconds(wall);
        framesPerSecond = frames / seconds(wall);
        run(300, false); // the needles settle on the last value
        frames = 0;
        run(1000, false);
        unchangedFrames = frames;
    }
    state.counters["frames_per_s"] = framesPerSecond;
    state.counters["cpu_percent"] = cpuShare;
    state.counters["gui_cpu_percent"] = guiCpuShare;
    state.counters["frames_unchanged_1s"] = unchangedFrames;
}
BENCHMARK(BM_ThirtyDials60Hz)->Unit(benchmark::kMillisecond)->Iterations(1);

// Frames drawn in two seconds with the project offline: nothing animates.
void BM_IdleFramesPerSecond(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DASH_FIXTURE), true)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    scene.addWidgets(QStringLiteral("Gauge"), 30);
    bench::waitForUpdatedFrame(&scene.window);
    int frames = 0;
    QObject::connect(&scene.window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    for (auto _ : state) {
        frames = 0;
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["frames_per_s"] = frames / 2.0;
}
BENCHMARK(BM_IdleFramesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

// A stored move of one widget among 60, until its frame.
void BM_MoveOneOf60(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DASH_FIXTURE), true)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    scene.dashboard()->addPage(QStringLiteral("Sixty"));
    scene.addWidgets(QStringLiteral("Readout"), 60);
    bench::waitForUpdatedFrame(&scene.window);
    const QList<QQuickItem *> before = scene.widgetItems();
    QList<QPointer<QQuickItem>> kept(before.begin(), before.end());
    const QString moved = scene.dashboard()->widgets().value(30).toMap().value(QStringLiteral("id")).toString();
    double dx = 10;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        scene.dashboard()->moveWidgets({moved}, dx, 0);
        bench::waitForFrame(&scene.window);
        state.SetIterationTime(seconds(timer));
        dx = -dx;
    }
    int recreated = 0;
    const QList<QQuickItem *> after = scene.widgetItems();
    for (const QPointer<QQuickItem> &item : kept)
        recreated += item.isNull() || !after.contains(item.data());
    state.counters["recreated_items"] = recreated;
}
BENCHMARK(BM_MoveOneOf60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From the page switch to the frame that shows 60 widgets.
void BM_SwitchTo60WidgetPage(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DASH_FIXTURE), true)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    scene.dashboard()->addPage(QStringLiteral("Sixty"));
    scene.addWidgets(QStringLiteral("Gauge"), 30);
    scene.addWidgets(QStringLiteral("Readout"), 30);
    const int sixty = scene.dashboard()->activePageIndex();
    for (auto _ : state) {
        scene.dashboard()->setActivePageIndex(0);
        bench::waitForUpdatedFrame(&scene.window);
        QElapsedTimer timer;
        timer.start();
        scene.dashboard()->setActivePageIndex(sixty);
        bench::waitForFrame(&scene.window);
        state.SetIterationTime(seconds(timer));
    }
}
BENCHMARK(BM_SwitchTo60WidgetPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The transfer dialog imports a 400 KB legacy dashboard as a new page: from
// choosing the file (which reads its pages) through Apply to the drawn page.
void BM_TransferImportLegacy400KB(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DASH_FIXTURE), true)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    const QString file = QDir(scene.projects.path()).filePath(QStringLiteral("cluster.dash"));
    QFile out(file);
    const QByteArray xml = bench::legacyDashboard(60, 400 * 1024);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size()) {
        state.SkipWithError("cannot write the dashboard");
        return;
    }
    out.close();
    QObject *dialog = scene.view()->findChild<QObject *>(QStringLiteral("dashboardTransferDialog"));
    if (!dialog) {
        state.SkipWithError("no transfer dialog");
        return;
    }
    for (auto _ : state) {
        QMetaObject::invokeMethod(dialog, "openForImport", Q_ARG(QVariant, true));
        bench::waitForUpdatedFrame(&scene.window);
        const qsizetype pages = scene.dashboard()->pages().size();
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(dialog, "fileChosen", Q_ARG(QVariant, QUrl::fromLocalFile(file).toString()));
        QMetaObject::invokeMethod(dialog, "transfer");
        bench::waitForFrame(&scene.window);
        state.SetIterationTime(seconds(timer));
        if (scene.dashboard()->pages().size() <= pages) {
            state.SkipWithError("the dashboard was not imported as a new page");
            return;
        }
    }
}
BENCHMARK(BM_TransferImportLegacy400KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening an indicator's widget menu with 500 more presets, to its frame.
void BM_WidgetMenu500Presets(benchmark::State &state)
{
    Scene scene;
    const QString definition = definitionWithIndicators(scene.projects, 500);
    if (definition.isEmpty() || !scene.open(definition, true)) {
        state.SkipWithError("cannot open the generated definition");
        return;
    }
    scene.dashboard()->addPage(QStringLiteral("Menu"));
    const QString id = scene.dashboard()->addWidget(QStringLiteral("Indicator"), QString());
    bench::waitForUpdatedFrame(&scene.window);
    QObject *menu = scene.view()->findChild<QObject *>(QStringLiteral("dashboardWidgetMenu"));
    if (!menu) {
        state.SkipWithError("no widget menu");
        return;
    }
    menu->setProperty("widgetId", id);
    // Arg 0: the widget menu; arg 1: then its preset submenu and the
    // category of the 500, whose entries are made as it opens.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(menu, "open");
        bench::waitForFrame(&scene.window);
        if (state.range(0) == 0)
            state.SetIterationTime(seconds(timer));
        QObject *presets = scene.view()->findChild<QObject *>(QStringLiteral("predefinedIndicatorsMenu"));
        QObject *front = scene.view()->findChild<QObject *>(QStringLiteral("indicatorCategory:Front Page"));
        if (state.range(0) == 1 && presets && front) {
            timer.start();
            QMetaObject::invokeMethod(presets, "open");
            QMetaObject::invokeMethod(front, "open");
            bench::waitForFrame(&scene.window);
            state.SetIterationTime(seconds(timer));
        }
        QMetaObject::invokeMethod(menu, "close");
        bench::waitForUpdatedFrame(&scene.window);
    }
}
BENCHMARK(BM_WidgetMenu500Presets)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The widget items shown under the item.
int shownWidgets(const QQuickItem *item)
{
    int count = item->objectName().startsWith(QLatin1String("dashboardWidget:")) && item->isVisible();
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children)
        count += shownWidgets(child);
    return count;
}

// The items under the item whose name begins with the prefix.
void itemsNamed(QQuickItem *item, QLatin1String prefix, QList<QQuickItem *> &found)
{
    if (item->objectName().startsWith(prefix))
        found << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        itemsNamed(child, prefix, found);
}

// The table or curve of the open definition that shows the most cells or
// points; empty when it has none.
QString largestOf(DashboardController &dashboard, const vl::ini::IniFile *definition, int kind)
{
    const vl::dash::CellsOf cells = dashboard.shownContent().cells;
    QString best;
    qint64 most = -1;
    const auto consider = [&](const QString &id) {
        if (const qint64 count = cells ? cells(kind, id) : 0; count > most) {
            most = count;
            best = id;
        }
    };
    if (!definition)
        return best;
    const QList<QString> ids =
        kind == int(vl::dash::WidgetType::Table) ? definition->Tables.keys() : definition->Curves.keys();
    for (const QString &id : ids)
        consider(id);
    return best;
}

// The widget of the kind the worst page repeats: arg 1 its geometry, 0 a
// grid cell of 192 x 108, 1 the whole page in canvas units, 2 the whole
// page in percentage positions; lists of 100 rows, the largest table or
// curve, four graphed channels.
vl::dash::DashboardWidget worstWidget(DashboardController &dashboard, const vl::ini::IniFile *definition, int kind,
                                      int geometry)
{
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    widget.widgetType = kind;
    widget.channel = QStringLiteral("RPMValue");
    widget.min = 0;
    widget.max = 8000;
    widget.highWarning = 6000;
    widget.highCritical = 7000;
    if (kind == int(vl::dash::WidgetType::Table) || kind == int(vl::dash::WidgetType::Curve))
        widget.tableOrCurveId = largestOf(dashboard, definition, kind);
    if (kind == int(vl::dash::WidgetType::LiveGraph))
        widget.graphChannels = {QStringLiteral("RPMValue"), QStringLiteral("map"), QStringLiteral("tps"),
                                QStringLiteral("afr")};
    if (kind == int(vl::dash::WidgetType::Button))
        widget.clickAction = QStringLiteral("burn?");
    for (int row = 0; row < 100; ++row) {
        if (kind == int(vl::dash::WidgetType::ChannelList))
            widget.channelListItems.append({QStringLiteral("RPMValue"), QStringLiteral("RPM %1").arg(row),
                                            QStringLiteral("rpm")});
        if (kind == int(vl::dash::WidgetType::ScalarList))
            widget.scalarListItems.append({QStringLiteral("reqFuel"), QStringLiteral("Fuel %1").arg(row)});
    }
    widget.usePercentagePosition = geometry == 2;
    widget.width = geometry == 0 ? 192 : geometry == 1 ? 1920 : 1;
    widget.height = geometry == 0 ? 108 : geometry == 1 ? 1080 : 1;
    return widget;
}

// As many of the worst widget as the bound lets one page hold, each of
// its pictures decoding as given.
int widgetsAtBound(DashboardController &dashboard, const vl::dash::DashboardWidget &widget,
                   vl::dash::ShownPicture picture = {})
{
    vl::dash::ShownContent shown = dashboard.shownContent();
    shown.pictures = [picture](const QString &) { return picture; };
    const double cost = vl::dash::widgetCost(widget, 1920, 1080, shown);
    return int(vl::dash::kMaxPageWidgets / cost);
}

// The picture paths a widget of the kind draws (a picture widget its
// static picture, a dial its face and needle, a bar its background and its
// end), each named for the widget and the slot, relative to the layout file.
void givePictures(vl::dash::DashboardWidget &widget, int index)
{
    const auto name = [index](int slot) { return QStringLiteral("pics/%1-%2.png").arg(index).arg(slot); };
    switch (vl::dash::WidgetType(widget.widgetType)) {
    case vl::dash::WidgetType::Image:
        widget.isStaticImage = true;
        widget.staticImagePath = name(0);
        break;
    case vl::dash::WidgetType::Gauge:
        widget.gaugeBackgroundImagePath = name(0);
        widget.gaugeNeedleImagePath = name(1);
        break;
    case vl::dash::WidgetType::Bar:
        widget.barBackgroundImagePath = name(0);
        widget.barEndImagePath = name(1);
        break;
    default:
        break;
    }
}

// How the pictures of a page are written: plain 32-bit, one bit a pixel,
// 16 bits a channel, interlaced, or both.
enum class PictureKind { Plain, Mono, Deep, Interlaced, DeepInterlaced };

// Writes a picture of its own for every path the layout's widgets draw,
// beside the layout file: of size (distinct bytes, one colour).
bool writePictures(const QString &folder, const vl::dash::DashboardPage &page, QSize size, PictureKind kind)
{
    const bool mono = kind == PictureKind::Mono;
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("pics")));
    int n = 0;
    for (const vl::dash::DashboardWidget &widget : page.widgets) {
        QStringList paths;
        if (!widget.staticImagePath.isEmpty())
            paths << widget.staticImagePath;
        for (const vl::dash::ImageState &state : widget.imageStates)
            paths << state.imagePath;
        for (const auto &path : {widget.gaugeBackgroundImagePath, widget.gaugeNeedleImagePath,
                                 widget.barBackgroundImagePath, widget.barEndImagePath}) {
            if (path)
                paths << *path;
        }
        for (const QString &path : std::as_const(paths)) {
            // Bytes of its own: one pixel marks the picture.
            const QPoint mark(n % size.width(), n / size.width() % size.height());
            const QRgb colour = QColor::fromHsv(n % 360, 200, 200).rgb();
            ++n;
            if (kind == PictureKind::Interlaced || kind == PictureKind::DeepInterlaced) {
                QFile out(QDir(folder).filePath(path));
                const QByteArray png =
                    pictureFixtures::interlacedPng(size, colour & 0xffffff, mark, kind == PictureKind::DeepInterlaced);
                if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size())
                    return false;
                continue;
            }
            QImage picture(size, mono ? QImage::Format_Mono
                                 : kind == PictureKind::Deep ? QImage::Format_RGBX64
                                                             : QImage::Format_RGB32);
            if (mono)
                picture.fill(1u);
            else
                picture.fill(QColor(colour));
            if (mono)
                picture.setPixel(mark, 0);
            else
                picture.setPixelColor(mark, Qt::black);
            if (!picture.save(QDir(folder).filePath(path)))
                return false;
        }
    }
    return true;
}

QByteArray fullPageOf(const vl::dash::DashboardWidget &worst, int count)
{
    vl::dash::DashboardPage page;
    page.title = QStringLiteral("Full");
    for (int i = 0; i < count; ++i) {
        const bench::Stacked stacked = bench::stackedAt(i, QStringLiteral("w"));
        vl::dash::DashboardWidget widget = worst;
        widget.id = stacked.id;
        widget.title = stacked.title;
        if (worst.width == bench::kPlaceWidth) {
            widget.x = stacked.x;
            widget.y = stacked.y;
        }
        widget.zIndex = stacked.zIndex;
        page.widgets.append(widget);
    }
    vl::dash::DashboardLayout layout;
    layout.pages = {page};
    return vl::dash::toJson(layout);
}

// The worst page of the kind the args give, offline or with live data
// coming in from the simulated ECU.
void showFullPage(benchmark::State &state, bool live)
{
    Scene scene;
    // Arg 2: the view on a screen of 1920 x 1080 or of 3840 x 2160.
    const QSize screen = state.range(2) == 1 ? QSize(3840, 2160) : QSize(1920, 1080);
    if (!scene.openDemoOn(state, screen, !live))
        return;
    const QString file = QDir(scene.projects.path()).filePath(QStringLiteral("full.json"));
    QFile out(file);
    const vl::dash::DashboardWidget worst = worstWidget(*scene.dashboard(), scene.services.app.projectManager().definition.get(),
                                                          int(state.range(0)), int(state.range(1)));
    vl::dash::DashboardWidget counted = worst;
    // Every widget draws pictures of its own, at least as large as they are
    // drawn (arg 3 1: 1024 x 768 on the grid, 3840 x 2160 over the page), or
    // decoding to the 128 MiB a picture may take (arg 3 2: 8192 x 4096), or
    // PNGs of 4096 x 4096 at 16 bits a channel (3), interlaced (4) or both
    // (5).
    const int pictures = int(state.range(3));
    const QSize pictureSize = pictures == 2                   ? QSize(8192, 4096)
                              : pictures >= 3                 ? QSize(4096, 4096)
                              : state.range(1) == 0           ? QSize(1024, 768)
                                                              : QSize(3840, 2160);
    const PictureKind pictureKind = pictures == 3   ? PictureKind::Deep
                                    : pictures == 4 ? PictureKind::Interlaced
                                    : pictures == 5 ? PictureKind::DeepInterlaced
                                                    : PictureKind::Plain;
    if (pictures != 0)
        givePictures(counted, 0);
    const int widgets = widgetsAtBound(
        *scene.dashboard(), counted,
        {.pixels = pictures != 0 ? qint64(pictureSize.width()) * pictureSize.height() : 0,
         .deep = pictureKind == PictureKind::Deep || pictureKind == PictureKind::DeepInterlaced,
         .interlaced = pictureKind == PictureKind::Interlaced || pictureKind == PictureKind::DeepInterlaced});
    QByteArray json = fullPageOf(worst, widgets);
    if (state.range(3) != 0) {
        vl::dash::DashboardLayout layout = *vl::dash::fromJson(json);
        for (int i = 0; i < layout.pages.first().widgets.size(); ++i)
            givePictures(layout.pages.first().widgets[i], i);
        json = vl::dash::toJson(layout);
        if (!writePictures(scene.projects.path(), layout.pages.first(), pictureSize, pictureKind)) {
            state.SkipWithError("cannot write the pictures");
            return;
        }
    }
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size()) {
        state.SkipWithError("cannot write the layout");
        return;
    }
    out.close();
    double peak = 0;
    double painted = 0;
    int ticks = 0;
    double ticksPerSecond = 0;
    QObject::connect(&scene.services.app, &AppController::liveDataChanged, &scene.window, [&ticks] { ++ticks; });
    for (auto _ : state) {
        malloc_trim(0);
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        if (!scene.dashboard()->importDashboard(file, QStringLiteral("tuning"), false, -1)) {
            state.SkipWithError(scene.dashboard()->transferError().toStdString().c_str());
            return;
        }
        bench::waitForFrame(&scene.window);
        state.SetIterationTime(seconds(timer));
        // The canvases paint in the frames after the first one, as they
        // would while the page stays on screen: the next frame shows them.
        bench::waitForUpdatedFrame(&scene.window);
        painted = seconds(timer);
        // How often the shown page's values are refreshed while it stays.
        QEventLoop settle;
        QElapsedTimer settled;
        ticks = 0;
        settled.start();
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        ticksPerSecond = ticks / seconds(settled);
        bench::waitForUpdatedFrame(&scene.window);
        peak = bench::peakGrowthBytes(before);
        if (shownWidgets(scene.window.contentItem()) < widgets) {
            state.SkipWithError("the page was not shown");
            return;
        }
    }
    state.counters["widgets"] = widgets;
    state.counters["painted_ms"] = 1000 * painted;
    if (live)
        state.counters["ticks_per_s"] = ticksPerSecond;
    state.counters["cells"] = double(worst.tableOrCurveId ? scene.dashboard()->shownContent().cells(worst.widgetType, *worst.tableOrCurveId) : 0);
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["per_unit_MB"] = peak / 1e6 / vl::dash::kMaxPageWidgets;
    state.counters["process_peak_MB"] = double(bench::statusKilobytes("VmHWM:")) * 1024 / 1e6;
}

void BM_FullPageShown(benchmark::State &state) { showFullPage(state, false); }
void BM_FullPageShownLive(benchmark::State &state) { showFullPage(state, true); }

// Arg 0 the kind, arg 1 the geometry (worstWidget), arg 2 the screen, arg 3
// whether the widgets draw pictures of their own, and how large.
BENCHMARK(BM_FullPageShown)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}, {0, 1, 2}, {0}, {0}})
    ->ArgsProduct({{0, 7, 9, 10, 11, 13}, {1}, {1}, {0}})
    ->ArgsProduct({{0, 3, 11}, {0, 1}, {0, 1}, {1}})
    ->ArgsProduct({{0, 3, 11}, {0}, {0}, {2}})
    ->ArgsProduct({{11}, {1}, {0}, {3, 4, 5}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The same pages with live data coming in, each widget on a channel the
// simulated ECU sends.
BENCHMARK(BM_FullPageShownLive)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}, {0, 1, 2}, {0}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The page of the most small dials the bound takes (714), all on the
// engine speed, imported and drawn on the demo definition's project online
// at 1920 x 1080, the speed held at 5000 meanwhile: the items that draw the
// dials' faces ("gaugeCanvas:"), empty with the benchmark skipped when the
// page is not shown.
QList<QQuickItem *> showDialPage(Scene &scene, benchmark::State &state, CommsController *comms)
{
    QMetaObject::invokeMethod(comms, [comms] {
        comms->liveData().setValueOverrides({{QStringLiteral("RPMValue"), 5000.0}});
    }, Qt::BlockingQueuedConnection);
    const vl::dash::DashboardWidget worst =
        worstWidget(*scene.dashboard(), scene.services.app.projectManager().definition.get(), 0, 0);
    const int widgets = widgetsAtBound(*scene.dashboard(), worst);
    const QString file = QDir(scene.projects.path()).filePath(QStringLiteral("dials.json"));
    QFile out(file);
    const QByteArray json = fullPageOf(worst, widgets);
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size()) {
        state.SkipWithError("cannot write the layout");
        return {};
    }
    out.close();
    if (!scene.dashboard()->importDashboard(file, QStringLiteral("tuning"), false, -1)) {
        state.SkipWithError(scene.dashboard()->transferError().toStdString().c_str());
        return {};
    }
    bench::waitForFrame(&scene.window);
    bench::waitForUpdatedFrame(&scene.window);
    QList<QQuickItem *> faces;
    itemsNamed(scene.window.contentItem(), QLatin1String("gaugeCanvas:"), faces);
    if (faces.size() != widgets) {
        state.SkipWithError("the dials were not shown");
        return {};
    }
    return faces;
}

// The same page, with the speed held first below the high critical limit
// and then past it (arg 0 1; 0, the control, a little higher but still
// below): every face turns to its alarm colour at once. Over the second
// after the change: live ticks a second, the longest gap between two
// ticks, and the time until every face shows the new state.
void BM_FullPageFacesTurn(benchmark::State &state)
{
    Scene scene;
    if (!scene.openDemoOn(state, QSize(1920, 1080), false))
        return;
    CommsController *comms = scene.services.app.commsController();
    if (!comms) {
        state.SkipWithError("no ECU session");
        return;
    }
    const auto holdSpeed = [comms](double rpm) {
        QMetaObject::invokeMethod(comms, [comms, rpm] {
            comms->liveData().setValueOverrides({{QStringLiteral("RPMValue"), rpm}});
        }, Qt::BlockingQueuedConnection);
    };
    const QList<QQuickItem *> faces = showDialPage(scene, state, comms);
    if (faces.isEmpty())
        return;
    const int widgets = int(faces.size());
    const bool turns = state.range(0) == 1;
    const auto allShow = [&faces](bool lit) {
        return std::all_of(faces.cbegin(), faces.cend(),
                           [lit](const QQuickItem *face) { return face->property("criticalFaceDrawn").toBool() == lit; });
    };
    QElapsedTimer clock;
    int ticks = 0;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QObject::connect(&scene.services.app, &AppController::liveDataChanged, &scene.window, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    double turned = 0;
    double seconds = 1;
    for (auto _ : state) {
        holdSpeed(5000);
        QElapsedTimer settled;
        settled.start();
        while (!allShow(false) && settled.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.start();
        ticks = 0;
        lastTick = 0;
        longestGap = 0;
        holdSpeed(turns ? 7500 : 6500);
        turned = -1;
        while (clock.elapsed() < 1000 || (turned < 0 && clock.elapsed() < 10000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (turned < 0 && (!turns || allShow(true)))
                turned = double(clock.nsecsElapsed()) / 1e6;
        }
        seconds = double(clock.nsecsElapsed()) / 1e9;
        longestGap = std::max(longestGap, clock.nsecsElapsed() - lastTick); // to the end, after the last tick
        state.SetIterationTime(seconds);
    }
    state.counters["widgets"] = widgets;
    state.counters["ticks_per_s"] = ticks / seconds;
    state.counters["longest_gap_ms"] = double(longestGap) / 1e6;
    state.counters["all_shown_ms"] = turned;
}
BENCHMARK(BM_FullPageFacesTurn)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Minimum, median and maximum of a few figures.
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> figures)
{
    if (figures.empty())
        return {};
    std::sort(figures.begin(), figures.end());
    const size_t n = figures.size();
    const double median = n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
    return {figures.front(), median, figures.back()};
}

// The same page of 714 dials with faces that keep turning, beside its
// control: at every live tick the speed the ECU sends next is drawn anew,
// high on about half of them (a seeded draw, the same for both), so that the
// faces turn to their alarm colour and back on about every other poll
// (9000 against the high critical limit of 7000, else 100), and the control,
// the same page calm, whose needles swing as far without a face turning
// (5000, else 100). Five rounds, each a phase of the control and one of the
// turning faces, interleaved: per phase the live ticks a second (refreshes
// of the page), the frames a second, the longest time between two ticks
// and the program's thread's CPU time a tick; their minimum, median and
// maximum, and the ratios of the turning page's refreshes and CPU time a
// tick to the control's beside it. Where the ECU's polls, not the program's
// thread, bound the refreshes, a turn's cost shows only in the CPU time.
// The label says PAST when the turning page refreshes more than 15 % less
// often than the calm one (a median ratio under 0.85), or when a refresh
// of it costs more than the calm one's over 0.85; it fails when a face still shows another zone
// than the held value's 10 s after the speed is held, and gives the longest
// time until every face showed it.
void BM_FacesTurningEveryOtherPoll(benchmark::State &state)
{
    constexpr int kRounds = 5;
    constexpr int kPhaseMs = 1500;
    constexpr double kLeast = 0.85;
    Scene scene;
    if (!scene.openDemoOn(state, QSize(1920, 1080), false))
        return;
    CommsController *comms = scene.services.app.commsController();
    if (!comms) {
        state.SkipWithError("no ECU session");
        return;
    }
    const QList<QQuickItem *> faces = showDialPage(scene, state, comms);
    if (faces.isEmpty())
        return;
    const auto send = [comms](double rpm) {
        QMetaObject::invokeMethod(comms, [comms, rpm] {
            comms->liveData().setValueOverrides({{QStringLiteral("RPMValue"), rpm}});
        });
    };
    const auto allShow = [&faces](bool lit) {
        return std::all_of(faces.cbegin(), faces.cend(),
                           [lit](const QQuickItem *face) { return face->property("criticalFaceDrawn").toBool() == lit; });
    };
    double high = 5000;
    bool feeding = false;
    quint32 draw = 20270102;
    QElapsedTimer clock;
    int ticks = 0;
    int frames = 0;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QObject::connect(&scene.services.app, &AppController::liveDataChanged, &scene.window, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
        if (feeding) {
            draw = draw * 1664525u + 1013904223u;
            send((draw >> 16) & 1 ? high : 100);
        }
    });
    QObject::connect(&scene.window, &QQuickWindow::frameSwapped, &scene.window, [&frames] { ++frames; });
    struct Phase {
        double ticksPerSecond = 0;
        double framesPerSecond = 0;
        double longestGapMs = 0;
        double cpuMsPerTick = 0;
    };
    const auto phase = [&](double peak) {
        high = peak;
        draw = 20270102;
        feeding = true;
        send(100);
        QEventLoop warm; // the first turns, and the needles in their swing
        QTimer::singleShot(300, &warm, &QEventLoop::quit);
        warm.exec();
        clock.start();
        ticks = 0;
        frames = 0;
        lastTick = 0;
        longestGap = 0;
        const double cpuBefore = threadCpuSeconds();
        QEventLoop run;
        QTimer::singleShot(kPhaseMs, &run, &QEventLoop::quit);
        run.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = threadCpuSeconds() - cpuBefore;
        longestGap = std::max(longestGap, clock.nsecsElapsed() - lastTick);
        feeding = false;
        return Phase{ticks / seconds, frames / seconds, double(longestGap) / 1e6, 1000 * cpu / std::max(1, ticks)};
    };
    // Once the speed is held, every face shows the zone of the last value.
    const auto settlesOn = [&](double rpm, bool lit) {
        send(rpm);
        QElapsedTimer settled;
        settled.start();
        while (!allShow(lit) && settled.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return allShow(lit) ? double(settled.nsecsElapsed()) / 1e6 : -1.0;
    };
    std::vector<double> calmTicks, turningTicks, calmFrames, turningFrames, calmGaps, turningGaps, ratios;
    std::vector<double> calmCpu, turningCpu, cpuRatios;
    double litAfter = 0;
    double calmAfter = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const Phase calm = phase(5000);
            settlesOn(5000, false);
            const Phase turning = phase(9000);
            litAfter = std::max(litAfter, settlesOn(9000, true));
            calmAfter = std::max(calmAfter, settlesOn(5000, false));
            if (litAfter < 0 || calmAfter < 0) {
                state.SkipWithError("a face kept showing another zone than the held value's");
                return;
            }
            calmTicks.push_back(calm.ticksPerSecond);
            turningTicks.push_back(turning.ticksPerSecond);
            calmFrames.push_back(calm.framesPerSecond);
            turningFrames.push_back(turning.framesPerSecond);
            calmGaps.push_back(calm.longestGapMs);
            turningGaps.push_back(turning.longestGapMs);
            ratios.push_back(turning.ticksPerSecond / std::max(0.001, calm.ticksPerSecond));
            calmCpu.push_back(calm.cpuMsPerTick);
            turningCpu.push_back(turning.cpuMsPerTick);
            cpuRatios.push_back(turning.cpuMsPerTick / std::max(1e-6, calm.cpuMsPerTick));
        }
        state.SetIterationTime(2.0 * kRounds * (kPhaseMs + 300) / 1000);
    }
    const auto report = [&state](const char *name, const std::vector<double> &figures) {
        const Spread spread = spreadOf(figures);
        state.counters[std::string(name) + "_min"] = spread.min;
        state.counters[std::string(name) + "_med"] = spread.median;
        state.counters[std::string(name) + "_max"] = spread.max;
    };
    report("calm_ticks_s", calmTicks);
    report("turning_ticks_s", turningTicks);
    report("calm_fps", calmFrames);
    report("turning_fps", turningFrames);
    report("calm_gap_ms", calmGaps);
    report("turning_gap_ms", turningGaps);
    report("ratio", ratios);
    report("calm_cpu_ms_tick", calmCpu);
    report("turning_cpu_ms_tick", turningCpu);
    report("cpu_ratio", cpuRatios);
    state.counters["widgets"] = double(faces.size());
    state.counters["lit_after_ms"] = litAfter;
    state.counters["calm_after_ms"] = calmAfter;
    const Spread ratio = spreadOf(ratios);
    const Spread cpuRatio = spreadOf(cpuRatios);
    QStringList past;
    if (ratio.median < kLeast)
        past << QStringLiteral("the turning faces refresh %1 x the calm page's (at least %2)")
                    .arg(ratio.median, 0, 'f', 2)
                    .arg(kLeast);
    if (cpuRatio.median > 1 / kLeast)
        past << QStringLiteral("a refresh of the turning faces costs the program's thread %1 x the calm page's "
                               "(at most %2)")
                    .arg(cpuRatio.median, 0, 'f', 2)
                    .arg(1 / kLeast, 0, 'f', 2);
    state.SetLabel(past.isEmpty() ? std::string("within the control")
                                  : (QStringLiteral("PAST: ") + past.join(QStringLiteral("; "))).toStdString());
}
BENCHMARK(BM_FacesTurningEveryOtherPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Small files that decode large: up to 60 widgets of 96 x 54 on a page of
// 1920 x 1080 (as many as the bound takes), each with a picture of its own
// of 5,700 x 5,700 pixels at one
// bit a pixel (about 10 KB, 124 MiB at 32 bits): arg 0 picture widgets,
// dial faces and needles, bar backgrounds and ends, or one picture widget
// with 60 image states. Shown at 1920 x 1080: the growth of the resident
// set at its peak from the import to the drawn frame (goal: under 1 GB).
void BM_SmallFilesLargePictures(benchmark::State &state)
{
    Scene scene;
    if (!scene.openDemoOn(state, QSize(1920, 1080)))
        return;
    const int kinds[] = {int(vl::dash::WidgetType::Image), int(vl::dash::WidgetType::Gauge),
                         int(vl::dash::WidgetType::Bar), int(vl::dash::WidgetType::Image)};
    const bool statesOfOne = state.range(0) == 3;
    vl::dash::DashboardPage page;
    page.title = QStringLiteral("Pictures");
    // Up to 60 widgets, as many as the bound takes of pictures that decode
    // to 5,700 x 5,700.
    vl::dash::DashboardWidget one = vl::dash::defaultWidget();
    one.widgetType = kinds[state.range(0)];
    one.width = 96;
    one.height = 54;
    givePictures(one, 0);
    const int count = statesOfOne ? 1 : std::min(60, widgetsAtBound(*scene.dashboard(), one, {.pixels = 5700LL * 5700}));
    for (int i = 0; i < count; ++i) {
        vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
        widget.id = QStringLiteral("w%1").arg(i);
        widget.widgetType = kinds[state.range(0)];
        widget.channel = QStringLiteral("RPMValue");
        widget.x = (i % 20) * 96;
        widget.y = (i / 20) * 54;
        widget.width = 96;
        widget.height = 54;
        if (statesOfOne) {
            for (int s = 0; s < 60; ++s)
                widget.imageStates.append({QStringLiteral("pics/state-%1.png").arg(s), s * 100.0, s});
        } else {
            givePictures(widget, i);
        }
        page.widgets.append(widget);
    }
    if (!writePictures(scene.projects.path(), page, {5700, 5700}, PictureKind::Mono)) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    vl::dash::DashboardLayout layout;
    layout.pages = {page};
    const QString file = QDir(scene.projects.path()).filePath(QStringLiteral("pictures.json"));
    QFile out(file);
    const QByteArray json = vl::dash::toJson(layout);
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size()) {
        state.SkipWithError("cannot write the layout");
        return;
    }
    out.close();
    double peak = 0;
    for (auto _ : state) {
        malloc_trim(0);
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        if (!scene.dashboard()->importDashboard(file, QStringLiteral("tuning"), false, -1)) {
            state.SkipWithError(scene.dashboard()->transferError().toStdString().c_str());
            return;
        }
        bench::waitForFrame(&scene.window);
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        bench::waitForUpdatedFrame(&scene.window);
        state.SetIterationTime(seconds(timer));
        peak = bench::peakGrowthBytes(before);
    }
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["process_peak_MB"] = double(bench::statusKilobytes("VmHWM:")) * 1024 / 1e6;
    state.counters["widgets"] = count;
    state.counters["bound_units"] =
        vl::dash::pageCost(page, {.pictures = [](const QString &) { return vl::dash::ShownPicture{.pixels = 5700LL * 5700}; }});
}
BENCHMARK(BM_SmallFilesLargePictures)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Up to 75 picture widgets of 192 x 108 all showing that one GIF, as many
// as the bound takes: arg 0 a stored layout opened and shown (0), the
// page imported from a dashboard package (1), or the package's pages
// listed first, as the transfer dialog lists them, and then imported (2).
// The time from opening, listing or importing to the drawn frame and the
// growth of the resident set at its peak (a package's pictures are stored
// one by one, never all held); arg 1 the control, a PNG of 16 x 16 (1), or each widget a GIF of its own,
// walked each (2).
void BM_LongHeaderGifs(benchmark::State &state)
{
    Scene scene;
    if (!scene.openDemoOn(state, QSize(1920, 1080)))
        return;
    const bool control = state.range(1) == 1;
    const QString source = QDir(scene.projects.path()).filePath(control ? QStringLiteral("small.png")
                                                                        : QStringLiteral("comment.gif"));
    if (control) {
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::gray);
        if (!small.save(source)) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    } else {
        QFile out(source);
        // As many one-byte blocks as the header reader walks (8.4 MB).
        const QByteArray gif = pictureFixtures::longCommentGif((qsizetype(1) << 22) - 16);
        if (!out.open(QIODevice::WriteOnly) || out.write(gif) != gif.size()) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    }
    const QString asset = scene.dashboard()->adoptAsset(source);
    if (asset.isEmpty()) {
        state.SkipWithError(scene.dashboard()->transferError().toStdString().c_str());
        return;
    }
    vl::dash::DashboardWidget one = vl::dash::defaultWidget();
    one.widgetType = int(vl::dash::WidgetType::Image);
    one.isStaticImage = true;
    one.staticImagePath = asset;
    one.width = 192;
    one.height = 108;
    const double cost = vl::dash::widgetCost(one, 1920, 1080, scene.dashboard()->shownContent());
    const int count = std::min(75, int(vl::dash::kMaxPageWidgets / cost));
    vl::dash::DashboardPage page;
    page.id = QStringLiteral("gifs");
    page.title = QStringLiteral("Pictures");
    for (int i = 0; i < count; ++i) {
        vl::dash::DashboardWidget widget = one;
        widget.id = QStringLiteral("w%1").arg(i);
        widget.x = (i % 10) * 192;
        widget.y = (i / 10) * 108;
        page.widgets.append(widget);
    }
    if (state.range(1) == 2) {
        QByteArray gif = pictureFixtures::longCommentGif((qsizetype(1) << 22) - 16);
        for (int i = 0; i < count; ++i) {
            gif[22 + 2 * i] = 'd'; // a comment of its own
            const QString own = QDir(scene.projects.path()).filePath(QStringLiteral("comment-%1.gif").arg(i));
            QFile out(own);
            if (!out.open(QIODevice::WriteOnly) || out.write(gif) != gif.size()) {
                state.SkipWithError("cannot write the picture");
                return;
            }
            out.close();
            page.widgets[i].staticImagePath = scene.dashboard()->adoptAsset(own);
            QFile::remove(own);
        }
    }
    vl::dash::DashboardLayout layout;
    layout.pages = {page};
    const QString package = QDir(scene.projects.path()).filePath(QStringLiteral("pictures.vldash"));
    // Arg 0 2: as the transfer dialog takes it, the package's pages listed
    // first, then imported.
    const bool imported = state.range(0) >= 1;
    const bool listedFirst = state.range(0) == 2;
    if (imported) {
        scene.services.app.projectManager().setSetting(QStringLiteral("DashboardLayout"),
                                                       QString::fromUtf8(vl::dash::toJson(layout)));
        scene.dashboard()->loadLayout();
        if (!scene.dashboard()->exportDashboard(package, QStringLiteral("tuning"))) {
            state.SkipWithError(scene.dashboard()->transferError().toStdString().c_str());
            return;
        }
        state.counters["package_KB"] = double(QFileInfo(package).size()) / 1024;
    }
    double peak = 0;
    for (auto _ : state) {
        malloc_trim(0);
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        vl::dash::DashboardLayout empty;
        empty.pages = {vl::dash::DashboardPage{}};
        scene.services.app.projectManager().setSetting(QStringLiteral("DashboardLayout"),
                                                       QString::fromUtf8(vl::dash::toJson(empty)));
        scene.dashboard()->loadLayout();
        bench::waitForUpdatedFrame(&scene.window);
        QElapsedTimer timer;
        timer.start();
        if (imported) {
            if (listedFirst && scene.dashboard()->inspectDashboard(package).value(QStringLiteral("pages")).toList().size() != 1) {
                state.SkipWithError("the package's page was not listed");
                return;
            }
            if (!scene.dashboard()->importDashboard(package, QStringLiteral("tuning"), false, -1)) {
                state.SkipWithError(scene.dashboard()->transferError().toStdString().c_str());
                return;
            }
        } else {
            scene.services.app.projectManager().setSetting(QStringLiteral("DashboardLayout"),
                                                           QString::fromUtf8(vl::dash::toJson(layout)));
            scene.dashboard()->loadLayout();
        }
        bench::waitForFrame(&scene.window);
        state.SetIterationTime(seconds(timer));
        peak = bench::peakGrowthBytes(before);
        if (shownWidgets(scene.window.contentItem()) < count) {
            state.SkipWithError("the page was not shown");
            return;
        }
    }
    state.counters["widgets"] = count;
    state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_LongHeaderGifs)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({2, 1})
    ->Args({2, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Walking a stored layout of readouts page by page, each page drawn
// before the next: arg 0 pages (20 of 999 readouts, or 50 of 399, the
// records a layout holds). The growth of the resident set at its peak
// over the walk and the program's own peak (goal: under 1 GB).
void BM_PageWalk(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DEMO_DEFINITION), true)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    const int pages = int(state.range(0));
    const int each = int(vl::dash::kMaxLayoutRecords / pages) - 1;
    vl::dash::DashboardLayout layout;
    for (int p = 0; p < pages; ++p) {
        vl::dash::DashboardPage page;
        page.id = QStringLiteral("p%1").arg(p);
        page.title = QStringLiteral("Page %1").arg(p);
        for (int i = 0; i < each; ++i) {
            vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
            widget.id = QStringLiteral("w%1-%2").arg(p).arg(i);
            widget.widgetType = int(vl::dash::WidgetType::Readout);
            widget.channel = QStringLiteral("RPMValue");
            widget.x = (i % 40) * 48;
            widget.y = (i / 40) * 43;
            widget.width = 48;
            widget.height = 43;
            page.widgets.append(widget);
        }
        layout.pages.append(page);
    }
    scene.services.app.projectManager().setSetting(QStringLiteral("DashboardLayout"),
                                                   QString::fromUtf8(vl::dash::toJson(layout)));
    layout = {};
    scene.dashboard()->loadLayout();
    bench::waitForUpdatedFrame(&scene.window);
    double peak = 0;
    for (auto _ : state) {
        malloc_trim(0);
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        for (int p = 1; p < pages; ++p) {
            scene.dashboard()->setActivePageIndex(p);
            bench::waitForUpdatedFrame(&scene.window);
        }
        state.SetIterationTime(seconds(timer));
        peak = bench::peakGrowthBytes(before);
        if (scene.dashboard()->activePageIndex() != pages - 1) {
            state.SkipWithError("the walk did not reach the last page");
            return;
        }
    }
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["process_peak_MB"] = double(bench::statusKilobytes("VmHWM:")) * 1024 / 1e6;
    state.counters["resident_MB"] = double(bench::statusKilobytes("VmRSS:")) * 1024 / 1e6;
}
BENCHMARK(BM_PageWalk)->Arg(20)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The control for a page of readouts: the same 1,000 boxes drawn by plain
// items, each a title, its units and a value on a shaded face as a readout
// draws them, without a widget's frame. `shown` is the page number; -1
// shows none.
const QByteArray kReadoutControl = R"(
import QtQuick
Item {
    id: page
    property int shown: -1
    readonly property real sx: width / 1920
    readonly property real sy: height / 1080
    Repeater {
        model: page.shown >= 0 ? 1000 : 0
        Item {
            required property int index
            x: (index % 40) * 48 * page.sx
            y: Math.floor(index / 40) * 43 * page.sy
            width: 48 * page.sx
            height: 43 * page.sy
            clip: true
            Text {
                width: parent.width * 0.6
                elide: Text.ElideRight
                text: "W " + (page.shown * 1000 + parent.index)
                color: "#B0B0B0"
                font.pixelSize: 8
            }
            Text {
                anchors.right: parent.right
                text: "rpm"
                color: "#808080"
                font.pixelSize: 8
            }
            Rectangle {
                y: 12
                width: parent.width
                height: Math.max(0, parent.height - y)
                radius: 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#3B82F6" }
                    GradientStop { position: 1; color: "#8B5CF6" }
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 1
                    color: "#1C1C1C"
                    Text {
                        anchors.fill: parent
                        anchors.margins: 2
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        text: "0"
                        color: "white"
                        font.family: "monospace"
                        font.bold: true
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
)";

// What a walk of pages costs: the resident set each page adds to an empty
// one once drawn, and the time from the switch to the drawn page, each
// averaged over the pages.
struct WalkCost {
    double pageMegabytes = 0;
    double pageMilliseconds = 0;
};

// Shows `pages` pages one after the other through `show` (a page number,
// -1 for the empty page), each drawn before the next.
template <typename Show>
WalkCost walkPages(QQuickWindow &window, int pages, Show show)
{
    show(-1);
    bench::waitForUpdatedFrame(&window);
    malloc_trim(0);
    const long empty = bench::statusKilobytes("VmRSS:");
    WalkCost cost;
    for (int p = 0; p < pages; ++p) {
        QElapsedTimer timer;
        timer.start();
        show(p);
        bench::waitForUpdatedFrame(&window);
        cost.pageMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        // What the page holds, not what the one before it left free.
        malloc_trim(0);
        cost.pageMegabytes += double(bench::statusKilobytes("VmRSS:") - empty) * 1024 / 1e6;
    }
    cost.pageMegabytes /= pages;
    cost.pageMilliseconds /= pages;
    return cost;
}

// A stored layout of an empty page and then 10 pages of 1,000 readouts of
// 48 x 43 (the most a page takes), walked page by page as a tuner does,
// beside the control: the same pages of plain items (kReadoutControl),
// walked in the same window. Per page: the resident set it adds to the
// empty page and the time until it is drawn, for both and as a ratio to
// the control, and per readout. The label says when a page of readouts
// falls past either ratio as measured when the widget bound's cost of a
// readout was set: memory 11.4 to 11.9 and time 16.7 to 19.5 times the
// control's page, read past 13 and 22 (a page of readouts whose hidden
// kinds were all made came to 15.4 and 27).
void BM_ReadoutPageCost(benchmark::State &state)
{
    constexpr int kPages = 10;
    constexpr int kEach = 1000;
    constexpr double kMemoryRatio = 13;
    constexpr double kTimeRatio = 22;
    Scene scene;
    if (!scene.open(QStringLiteral(VL_DEMO_DEFINITION), true)) {
        state.SkipWithError(scene.error.toStdString().c_str());
        return;
    }
    vl::dash::DashboardLayout layout;
    for (int p = 0; p <= kPages; ++p) {
        vl::dash::DashboardPage page;
        page.id = QStringLiteral("p%1").arg(p);
        page.title = QStringLiteral("Page %1").arg(p);
        for (int i = 0; p > 0 && i < kEach; ++i) {
            vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
            widget.id = QStringLiteral("w%1").arg((p - 1) * kEach + i);
            widget.title = QStringLiteral("W %1").arg((p - 1) * kEach + i);
            widget.widgetType = int(vl::dash::WidgetType::Readout);
            widget.channel = QStringLiteral("RPMValue");
            widget.x = (i % 40) * 48;
            widget.y = (i / 40) * 43;
            widget.width = 48;
            widget.height = 43;
            page.widgets.append(widget);
        }
        layout.pages.append(page);
    }
    scene.services.app.projectManager().setSetting(QStringLiteral("DashboardLayout"),
                                                   QString::fromUtf8(vl::dash::toJson(layout)));
    layout = {};
    scene.dashboard()->loadLayout();
    bench::waitForUpdatedFrame(&scene.window);

    QQmlEngine controlEngine;
    QQuickWindow controlWindow;
    std::unique_ptr<QObject> controlRoot;
    QString error;
    if (!bench::placeScene(controlEngine, kReadoutControl, QUrl(QStringLiteral("qrc:/bench/ReadoutControl.qml")),
                           controlWindow, scene.window.size(), controlRoot, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    WalkCost readouts;
    WalkCost control;
    for (auto _ : state) {
        control = walkPages(controlWindow, kPages, [&](int p) { controlRoot->setProperty("shown", p); });
        controlRoot->setProperty("shown", -1);
        bench::waitForUpdatedFrame(&controlWindow);
        readouts = walkPages(scene.window, kPages, [&](int p) { scene.dashboard()->setActivePageIndex(p + 1); });
        state.SetIterationTime(readouts.pageMilliseconds / 1000);
        if (shownWidgets(scene.window.contentItem()) != kEach) {
            state.SkipWithError("the page of readouts was not shown");
            return;
        }
    }
    const double memoryRatio = readouts.pageMegabytes / std::max(1.0, control.pageMegabytes);
    const double timeRatio = readouts.pageMilliseconds / std::max(0.001, control.pageMilliseconds);
    state.counters["page_MB"] = readouts.pageMegabytes;
    state.counters["control_page_MB"] = control.pageMegabytes;
    state.counters["page_ms"] = readouts.pageMilliseconds;
    state.counters["control_page_ms"] = control.pageMilliseconds;
    state.counters["MB_ratio"] = memoryRatio;
    state.counters["ms_ratio"] = timeRatio;
    state.counters["per_readout_MB"] = readouts.pageMegabytes / kEach;
    state.counters["per_readout_ms"] = readouts.pageMilliseconds / kEach;
    state.counters["process_peak_MB"] = double(bench::statusKilobytes("VmHWM:")) * 1024 / 1e6;
    QStringList past;
    if (memoryRatio > kMemoryRatio)
        past << QStringLiteral("memory %1 x the control's (at most %2)").arg(memoryRatio, 0, 'f', 2).arg(kMemoryRatio);
    if (timeRatio > kTimeRatio)
        past << QStringLiteral("time %1 x the control's (at most %2)").arg(timeRatio, 0, 'f', 2).arg(kTimeRatio);
    state.SetLabel(past.isEmpty() ? "within the control"
                                  : ("PAST: " + past.join(QStringLiteral("; "))).toStdString());
}
BENCHMARK(BM_ReadoutPageCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::Software);
}
