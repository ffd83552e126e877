// A dashboard package whose picture widgets each show a GIF of their own,
// imported into dash mode by the program's own self-test (`velmora --smoke`
// with VL_DASH_IMPORT_FILE, as tests/smoke/run-smoke runs it), against the
// same package whose widgets all show one GIF, interleaved round by round:
// the wall time of each run, the peak resident memory of the program and the
// bytes the run read (of files and pipes, the program's and its helpers').
//
// Each GIF is 8.4 MB: a 16 x 16 picture behind a comment of 4.2 million
// one-byte blocks, each file's comment its own; the page holds as many
// picture widgets of 192 x 108 as the widget bound takes of them.
//
// What the pictures of their own may add is what taking them in costs,
// measured here in process beside the runs, against the same for the
// shared package: listing and reading the package, storing each member in
// a project, measuring each picture's header and decoding each once (as the
// picture loader does); and each picture held at the size it is shown. A
// run past that (with a twentieth of the shared package's figure for the
// noise of a machine shared with other work) prints PAST; so does a run
// that reads more for each picture of its own than what the package holds
// of it, its file twice (once from where the package's listing set it
// aside, to store it in the project, and once by its decode) and a
// twentieth of it for the headers read on the way: a picture walked for its
// size or frames before its decode reads it three times.
//
// Beside it, widgets sharing one animated GIF: as many widgets of 192 x
// 108 as the bound takes, all showing one GIF of 128 x 128 with 4
// frames (an animation small enough to play at any size), against one such widget, and the same two pages with a still GIF
// of that size as their control. The frames of one file are decoded once
// whatever the number of widgets: what the many widgets add over the one
// may pass what they add with the still picture by a twentieth of the
// still page's figure at most (time and memory), else it prints PAST.
//
// Beside the figures, what each picture of its own costs over the shared
// one: milliseconds of a run and of taking it in, and how many times the
// program extracts, hashes and measures it (as the self-test tells it) and
// taking it in extracts, hashes, measures and decodes it (as the program
// does, PictureDecode.h); and the bytes each run reads for it.
//
// VL_VELMORA names another build's program to measure (its figures "before"),
// VL_BENCH_ROUNDS the rounds (5 unless given).

#include "base/Sha256.h"
#include "base/ZipWriter.h"
#include "dash/DashboardAssets.h"
#include "dash/DashboardLayout.h"
#include "dash/DashboardPackage.h"
#include "dash/LayoutJson.h"
#include "dash/PictureHeader.h"
#include "dash/WidgetBound.h"
#include "dashboard/PictureDecode.h"
#include "ProcessReads.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype kBlocks = (qsizetype(1) << 22) - 16;
constexpr double kNoiseShare = 0.05;

// A 16 x 16 GIF behind a comment of kBlocks one-byte blocks; `own` marks
// the comment so that each file's bytes are its own.
QByteArray commentGif(int own)
{
    QByteArray gif("GIF89a\x10\0\x10\0\x80\0\0", 13);
    gif += QByteArray("\0\0\0\xff\xff\xff", 6);
    gif += QByteArray("\x21\xfe", 2);
    QByteArray comment(2 * kBlocks, 'c');
    for (qsizetype i = 0; i < kBlocks; ++i)
        comment[2 * i] = 1;
    if (own >= 0) {
        for (int digit = 0, rest = own; digit < 6; ++digit, rest /= 10)
            comment[1 + 2 * digit] = char('0' + rest % 10);
    }
    gif += comment;
    gif += char(0);
    gif += QByteArray("\x2c\0\0\0\0\x10\0\x10\0\0\x02\x02\x44\x01\0", 15);
    gif += char(0x3b);
    return gif;
}

// A GIF of side x side with that many frames, each putting one pixel on
// the screen a tenth of a second apart, looping: each frame decodes to the
// whole screen.
QByteArray framesGif(int side, int frames)
{
    const auto le16 = [](QByteArray &bytes, int value) {
        bytes += char(value & 0xff);
        bytes += char((value >> 8) & 0xff);
    };
    QByteArray gif("GIF89a");
    le16(gif, side);
    le16(gif, side);
    gif += QByteArray("\x80\0\0", 3);
    gif += QByteArray("\xff\0\0\0\xff\0", 6);
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19);
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\0\x0a\0\0\0", 8);
        gif += char(0x2c);
        le16(gif, i % side);
        le16(gif, 0);
        le16(gif, 1);
        le16(gif, 1);
        gif += char(0);
        gif += QByteArray("\x02\x02\x44\x01\0", 5);
    }
    gif += char(0x3b);
    return gif;
}

vl::dash::DashboardWidget pictureWidget(int index, const QString &path)
{
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    widget.id = QStringLiteral("picture-%1").arg(index);
    widget.widgetType = int(vl::dash::WidgetType::Image);
    widget.isStaticImage = true;
    widget.staticImagePath = path;
    widget.x = (index % 10) * 192;
    widget.y = (index / 10) * 108;
    widget.width = 192;
    widget.height = 108;
    return widget;
}

// As many widgets as the bound takes of one showing such a GIF, measured as
// the program measures it.
int widgetsTheBoundTakes(const QByteArray &gif,
                         vl::dash::DashboardWidget (*make)(int, const QString &) = pictureWidget)
{
    const std::optional<vl::dash::DecodedPicture> decoded = vl::dash::readPictureHeader(gif);
    const vl::dash::ShownPicture shown{.pixels = decoded ? decoded->pixels() : 0,
                                       .headerSteps = decoded ? decoded->steps : 0};
    const vl::dash::ShownContent content{.pictures = [shown](const QString &) { return shown; }};
    const vl::dash::DashboardWidget one = make(0, QStringLiteral("images/a.gif"));
    const double cost = vl::dash::widgetCost(one, 1920, 1080, content);
    int count = int(vl::dash::kMaxPageWidgets / cost);
    // The page's own sum, as the bound adds it.
    vl::dash::DashboardPage page;
    for (int i = 0; i < count; ++i)
        page.widgets.append(make(i, QStringLiteral("images/a.gif")));
    while (count > 1 && vl::dash::pageCost(page, content) > vl::dash::kMaxPageWidgets) {
        page.widgets.removeLast();
        --count;
    }
    return count;
}

// The package: "dashboard.json" first, then its members in order of name.
bool writePackage(const QString &file, const std::vector<QByteArray> &gifs, int widgets,
                  vl::dash::DashboardWidget (*make)(int, const QString &) = pictureWidget)
{
    std::map<QString, QByteArray> members;
    QStringList names;
    for (const QByteArray &gif : gifs) {
        const QString name = vl::dash::packageMemberName(QStringLiteral("picture.gif"), gif);
        members.emplace(name, gif);
        names.append(name);
    }
    vl::dash::DashboardPage page;
    page.id = QStringLiteral("pictures");
    page.title = QStringLiteral("Pictures");
    for (int i = 0; i < widgets; ++i)
        page.widgets.append(make(i, names.at(i % names.size())));
    vl::dash::DashboardLayout layout;
    layout.name = QStringLiteral("Pictures");
    layout.pages = {page};
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    try {
        vl::ZipWriter writer(out);
        writer.addFile(QStringLiteral("dashboard.json"), vl::dash::toCompactJson(layout));
        for (const auto &[name, bytes] : members)
            writer.addFile(name, bytes);
        writer.finish();
    } catch (const std::exception &) {
        return false;
    }
    return out.error() == QFileDevice::NoError;
}

// What taking pictures in did, counted: members extracted from the package
// and hashed, picture headers measured, frames counted and pictures decoded
// (-1 where the counter is not known).
struct Work {
    qint64 extracted = -1;
    qint64 hashed = -1;
    qint64 measured = -1;
    qint64 framesCounted = -1;
    qint64 decoded = -1;
};

struct Run {
    double seconds = 0;
    double peakMegabytes = 0;
    // Of files and pipes, by the run and every process it waited for; -1
    // where the system does not tell it.
    double readMegabytes = -1;
    bool passed = false;
    QString log;
    // As the program tells it; a build that does not tell it leaves -1.
    Work work;
};

// The program's line "members extracted N, hashed N; picture files measured N".
Work programWork(const QString &log)
{
    Work work;
    static const QRegularExpression told(
        QStringLiteral("members extracted (\\d+), hashed (\\d+); picture files measured (\\d+)"));
    const QRegularExpressionMatch match = told.match(log);
    if (match.hasMatch()) {
        work.extracted = match.captured(1).toLongLong();
        work.hashed = match.captured(2).toLongLong();
        work.measured = match.captured(3).toLongLong();
    }
    return work;
}

// One self-test run in its own emptied folders; its peak is the largest
// process of the run, the program itself.
Run runImport(const QString &work, const QString &package, int widgets)
{
    const QByteArray runSmoke = QByteArrayLiteral(VL_RUN_SMOKE);
    const QByteArray program = qEnvironmentVariableIsEmpty("VL_VELMORA") ? QByteArrayLiteral(VL_VELMORA_PATH)
                                                                         : qgetenv("VL_VELMORA");
    const QByteArray workDir = QFile::encodeName(QDir(work).filePath(QStringLiteral("run")));
    const QByteArray evidence = QFile::encodeName(QDir(work).filePath(QStringLiteral("evidence")));
    const QByteArray pass = "dash import: " + QFile::encodeName(package) + " -> 1 page(s)";
    const QByteArray setting = "VL_DASH_IMPORT_FILE=" + QFile::encodeName(package);
    const QByteArray definition = QByteArrayLiteral(VL_DEMO_INI);
    const QByteArray logFile = QFile::encodeName(QDir(work).filePath(QStringLiteral("run.log")));
    std::vector<QByteArray> args{runSmoke, "--work", workDir, "--evidence", evidence, "--pass", pass, "--set",
                                 setting, "--", program, "--smoke", definition};
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    Run run;
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0) {
        const int log = open(logFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 1);
        dup2(log, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Ended but not yet reaped, the run still tells what it and the
    // processes it reaped read.
    siginfo_t ended{};
    if (waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) == 0)
        run.readMegabytes = double(bytesReadByProcess(QString::number(child))) / 1e6;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMegabytes = double(usage.ru_maxrss) * 1024 / 1e6;
    QFile log(QString::fromLocal8Bit(logFile));
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromLocal8Bit(log.read(1 << 20));
    const QString shown = QStringLiteral("images shown %1/%1").arg(widgets);
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.log.contains(shown);
    run.work = programWork(run.log);
    return run;
}

// Taking a package's pictures in, in process, as the import and the view
// must at least once: the package listed and read (its members hashed
// once, those the import takes), each member stored in a
// project of its own, each picture's header measured and each picture
// decoded once the way the picture loader decodes it, by the program's own
// measure and decode (no frames counted), each step counted. 0 when any
// step fails.
double intakeSeconds(const QString &work, const QString &package, Work *counted)
{
    const vl::dash::PackageWork before = vl::dash::packageWork();
    *counted = Work{.extracted = 0, .hashed = 0, .measured = 0, .framesCounted = 0, .decoded = 0};
    const QString project = QDir(work).filePath(QStringLiteral("intake"));
    QDir(project).removeRecursively();
    QDir().mkpath(project);
    QElapsedTimer timer;
    timer.start();
    QStringList stored;
    try {
        // Listed (checked whole, nothing hashed, the members set aside as
        // they were checked), then imported from the file as listed.
        const vl::dash::DashboardBundle listed = vl::dash::readBundle(
            package, [](const auto &, const auto &, const auto &, const auto &) {}, {.digests = false, .keep = true});
        vl::dash::readBundle(
            package,
            [&](const vl::dash::DashboardLayout &, const QString &name, const QByteArray &bytes, const QString &digest) {
                stored.append(vl::dash::dashboardAssets::storeAsset(project, name, bytes, digest));
            },
            {.checked = listed.checked});
    } catch (const std::exception &) {
        return 0;
    }
    for (const QString &picture : std::as_const(stored)) {
        const QString file = QDir(project).filePath(picture);
        benchmark::DoNotOptimize(dashboardPicture::decodedSize(file));
        ++counted->measured;
        if (dashboardPicture::decodeStill(file, {}).isNull())
            return 0;
        ++counted->decoded;
    }
    const vl::dash::PackageWork after = vl::dash::packageWork();
    counted->extracted = after.extracted - before.extracted;
    counted->hashed = after.hashed - before.hashed;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QDir(project).removeRecursively();
    return seconds;
}

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return {values.front(), values[values.size() / 2], values.back()};
}

void BM_PackageOwnPictures(benchmark::State &state)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        state.SkipWithError("no work folder");
        return;
    }
    const int widgets = widgetsTheBoundTakes(commentGif(0));
    std::vector<QByteArray> own;
    for (int i = 0; i < widgets; ++i)
        own.push_back(commentGif(i));
    const QString ownPackage = QDir(work.path()).filePath(QStringLiteral("own.vldash"));
    const QString sharedPackage = QDir(work.path()).filePath(QStringLiteral("shared.vldash"));
    if (!writePackage(ownPackage, own, widgets) || !writePackage(sharedPackage, {own.front()}, widgets)) {
        state.SkipWithError("cannot write the packages");
        return;
    }
    own.clear();
    const int rounds = std::max(1, qEnvironmentVariableIntValue("VL_BENCH_ROUNDS") > 0
                                       ? qEnvironmentVariableIntValue("VL_BENCH_ROUNDS")
                                       : 5);
    std::vector<double> ownSeconds, sharedSeconds, ownPeak, sharedPeak, ownRead, sharedRead, ownIntake, sharedIntake;
    // The counts of the last round, the program's and those in process.
    Work ownRun, sharedRun, ownCounted, sharedCounted;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const bool ofItsOwn : {round % 2 == 0, round % 2 != 0}) {
                const Run run = runImport(work.path(), ofItsOwn ? ownPackage : sharedPackage, widgets);
                if (!run.passed) {
                    std::fprintf(stderr, "%s\n", run.log.toLocal8Bit().constData());
                    state.SkipWithError("the import run failed");
                    return;
                }
                (ofItsOwn ? ownSeconds : sharedSeconds).push_back(run.seconds);
                (ofItsOwn ? ownPeak : sharedPeak).push_back(run.peakMegabytes);
                if (run.readMegabytes >= 0)
                    (ofItsOwn ? ownRead : sharedRead).push_back(run.readMegabytes);
                (ofItsOwn ? ownRun : sharedRun) = run.work;
            }
            ownIntake.push_back(intakeSeconds(work.path(), ownPackage, &ownCounted));
            sharedIntake.push_back(intakeSeconds(work.path(), sharedPackage, &sharedCounted));
            if (ownIntake.back() <= 0 || sharedIntake.back() <= 0) {
                state.SkipWithError("the pictures could not be taken in");
                return;
            }
        }
        state.SetIterationTime(spreadOf(ownSeconds).median);
    }
    const Spread ownTime = spreadOf(ownSeconds);
    const Spread sharedTime = spreadOf(sharedSeconds);
    const Spread ownMemory = spreadOf(ownPeak);
    const Spread sharedMemory = spreadOf(sharedPeak);
    const Spread ownBytes = spreadOf(ownRead);
    const Spread sharedBytes = spreadOf(sharedRead);
    const Spread intake = spreadOf(ownIntake);
    const Spread sharedOnce = spreadOf(sharedIntake);
    const double pictures = std::max(0.0, intake.median - sharedOnce.median);
    // Each picture held at the size it is shown: no more than its own
    // 16 x 16 pixels, at most the widget's, four bytes a pixel.
    const double shownMegabytes = 16.0 * 16.0 * 4 / 1e6;
    const int more = widgets - 1;
    const double timeAllowed = sharedTime.median + pictures + kNoiseShare * sharedTime.median;
    const double memoryAllowed = sharedMemory.median + more * shownMegabytes + kNoiseShare * sharedMemory.median;
    std::printf("package pictures: %d widgets, own GIFs %.2f / %.2f / %.2f s, %.0f / %.0f / %.0f MB; "
                "one shared GIF %.2f / %.2f / %.2f s, %.0f / %.0f / %.0f MB (min / median / max of %d); "
                "taking their pictures in %.2f s against %.2f s; allowed %.2f s, %.0f MB\n",
                widgets, ownTime.min, ownTime.median, ownTime.max, ownMemory.min, ownMemory.median, ownMemory.max,
                sharedTime.min, sharedTime.median, sharedTime.max, sharedMemory.min, sharedMemory.median,
                sharedMemory.max, rounds, intake.median, sharedOnce.median, timeAllowed, memoryAllowed);
    // What each picture of its own costs over the shared one: the time of a
    // run and of taking it in, and each step counted, in the program (as
    // far as it tells them) and in process.
    const auto each = [more](qint64 own, qint64 shared) {
        return own < 0 || shared < 0 || more <= 0 ? -1.0 : double(own - shared) / more;
    };
    const auto eachText = [&each](qint64 own, qint64 shared) {
        const double value = each(own, shared);
        return value < 0 ? std::string("?") : QString::number(value, 'f', 2).toStdString();
    };
    const bool readsTold = !ownRead.empty() && ownRead.size() == sharedRead.size();
    // What each picture of its own may add to what a run reads: what the
    // package holds of it, its file stored and decoded, and its headers.
    const double fileMegabytes = double(commentGif(0).size()) / 1e6;
    const double packedMegabytes =
        more > 0 ? std::max(0.0, double(QFileInfo(ownPackage).size() - QFileInfo(sharedPackage).size()) / 1e6 / more)
                 : 0;
    const double readEach = readsTold && more > 0 ? (ownBytes.median - sharedBytes.median) / more : -1;
    const double readAllowed = packedMegabytes + (2 + kNoiseShare) * fileMegabytes;
    if (readsTold)
        std::printf("bytes read: own GIFs %.1f / %.1f / %.1f MB, one shared GIF %.1f / %.1f / %.1f MB a run; each "
                    "picture of its own %.2f MB read for a file of %.2f MB (%.3f MB packed); allowed %.2f MB\n",
                    ownBytes.min, ownBytes.median, ownBytes.max, sharedBytes.min, sharedBytes.median, sharedBytes.max,
                    readEach, fileMegabytes, packedMegabytes, readAllowed);
    if (more > 0) {
        std::printf("each picture of its own: %.1f ms a run, %.1f ms to take in; the program extracts it %s times, "
                    "hashes it %s times and measures it %s times; taking it in extracts it %s times (listed, then "
                    "imported), hashes it %s times, measures it %s times, counts its frames %s times and decodes "
                    "it %s times\n",
                    1000 * (ownTime.median - sharedTime.median) / more, 1000 * pictures / more,
                    eachText(ownRun.extracted, sharedRun.extracted).c_str(),
                    eachText(ownRun.hashed, sharedRun.hashed).c_str(),
                    eachText(ownRun.measured, sharedRun.measured).c_str(),
                    eachText(ownCounted.extracted, sharedCounted.extracted).c_str(),
                    eachText(ownCounted.hashed, sharedCounted.hashed).c_str(),
                    eachText(ownCounted.measured, sharedCounted.measured).c_str(),
                    eachText(ownCounted.framesCounted, sharedCounted.framesCounted).c_str(),
                    eachText(ownCounted.decoded, sharedCounted.decoded).c_str());
    }
    state.counters["picture_ms"] = more > 0 ? 1000 * (ownTime.median - sharedTime.median) / more : 0;
    state.counters["picture_intake_ms"] = more > 0 ? 1000 * pictures / more : 0;
    state.counters["picture_extracted"] = each(ownRun.extracted, sharedRun.extracted);
    state.counters["picture_hashed"] = each(ownRun.hashed, sharedRun.hashed);
    state.counters["picture_measured"] = each(ownRun.measured, sharedRun.measured);
    state.counters["widgets"] = widgets;
    state.counters["own_s"] = ownTime.median;
    state.counters["shared_s"] = sharedTime.median;
    state.counters["own_MB"] = ownMemory.median;
    state.counters["shared_MB"] = sharedMemory.median;
    state.counters["own_read_MB"] = readsTold ? ownBytes.median : -1;
    state.counters["shared_read_MB"] = readsTold ? sharedBytes.median : -1;
    state.counters["picture_read_MB"] = readEach;
    state.counters["intake_s"] = intake.median;
    state.counters["shared_intake_s"] = sharedOnce.median;
    QStringList past;
    if (ownTime.median > timeAllowed)
        past << QStringLiteral("own GIFs take %1 s, more than the %2 s the shared one and taking %3 more pictures in explain")
                    .arg(ownTime.median, 0, 'f', 2)
                    .arg(timeAllowed, 0, 'f', 2)
                    .arg(more);
    if (ownMemory.median > memoryAllowed)
        past << QStringLiteral("own GIFs peak at %1 MB, more than the %2 MB their shown size explains")
                    .arg(ownMemory.median, 0, 'f', 0)
                    .arg(memoryAllowed, 0, 'f', 0);
    if (readsTold && more > 0 && readEach > readAllowed)
        past << QStringLiteral("each picture of its own reads %1 MB, past the %2 MB of its file stored once and "
                               "decoded once")
                    .arg(readEach, 0, 'f', 2)
                    .arg(readAllowed, 0, 'f', 2);
    if (!past.isEmpty())
        std::printf("PAST: %s\n", past.join(QStringLiteral("; ")).toLocal8Bit().constData());
    state.SetLabel(past.isEmpty() ? "within the shared package and its pictures"
                                  : ("PAST: " + past.join(QStringLiteral("; "))).toStdString());
}
BENCHMARK(BM_PackageOwnPictures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Many widgets sharing one animated GIF against one, beside the same with
// a still GIF.
void BM_WidgetsShareOneAnimation(benchmark::State &state)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        state.SkipWithError("no work folder");
        return;
    }
    const QByteArray moving = framesGif(128, 4);
    const QByteArray still = framesGif(128, 1);
    const int widgets = std::min(widgetsTheBoundTakes(moving), widgetsTheBoundTakes(still));
    struct Page {
        const char *name;
        QString file;
        int widgets;
        std::vector<double> seconds, peak;
    };
    std::vector<Page> pages{{"animated, many", {}, widgets, {}, {}},
                            {"animated, one", {}, 1, {}, {}},
                            {"still, many", {}, widgets, {}, {}},
                            {"still, one", {}, 1, {}, {}}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i].file = QDir(work.path()).filePath(QStringLiteral("page%1.vldash").arg(i));
        if (!writePackage(pages[i].file, {i < 2 ? moving : still}, pages[i].widgets)) {
            state.SkipWithError("cannot write the packages");
            return;
        }
    }
    const int rounds = std::max(1, qEnvironmentVariableIntValue("VL_BENCH_ROUNDS") > 0
                                       ? qEnvironmentVariableIntValue("VL_BENCH_ROUNDS")
                                       : 5);
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < pages.size(); ++k) {
                Page &page = pages[(k + std::size_t(round)) % pages.size()];
                const Run run = runImport(work.path(), page.file, page.widgets);
                if (!run.passed) {
                    std::fprintf(stderr, "%s\n", run.log.toLocal8Bit().constData());
                    state.SkipWithError("the import run failed");
                    return;
                }
                page.seconds.push_back(run.seconds);
                page.peak.push_back(run.peakMegabytes);
            }
        }
        state.SetIterationTime(spreadOf(pages[0].seconds).median);
    }
    std::printf("one animated GIF (128 x 128, 4 frames) on %d widgets against one, beside a still GIF "
                "(min / median / max of %d):\n",
                widgets, rounds);
    for (const Page &page : pages) {
        const Spread time = spreadOf(page.seconds);
        const Spread memory = spreadOf(page.peak);
        std::printf("  %-15s %2d widgets: %.2f / %.2f / %.2f s, %.0f / %.0f / %.0f MB\n", page.name, page.widgets,
                    time.min, time.median, time.max, memory.min, memory.median, memory.max);
    }
    const auto median = [](const std::vector<double> &values) { return spreadOf(values).median; };
    const double addedTime = median(pages[0].seconds) - median(pages[1].seconds);
    const double stillTime = median(pages[2].seconds) - median(pages[3].seconds);
    const double addedMemory = median(pages[0].peak) - median(pages[1].peak);
    const double stillMemory = median(pages[2].peak) - median(pages[3].peak);
    const double timeAllowed = stillTime + kNoiseShare * median(pages[2].seconds);
    const double memoryAllowed = stillMemory + kNoiseShare * median(pages[2].peak);
    std::printf("  the many add %.2f s and %.0f MB over the one; with the still GIF %.2f s and %.0f MB; "
                "allowed %.2f s, %.0f MB\n",
                addedTime, addedMemory, stillTime, stillMemory, timeAllowed, memoryAllowed);
    state.counters["widgets"] = widgets;
    state.counters["added_s"] = addedTime;
    state.counters["added_MB"] = addedMemory;
    state.counters["still_added_s"] = stillTime;
    state.counters["still_added_MB"] = stillMemory;
    QStringList past;
    if (addedTime > timeAllowed)
        past << QStringLiteral("the animation on %1 widgets adds %2 s, past the %3 s the still picture explains")
                    .arg(widgets)
                    .arg(addedTime, 0, 'f', 2)
                    .arg(timeAllowed, 0, 'f', 2);
    if (addedMemory > memoryAllowed)
        past << QStringLiteral("the animation on %1 widgets adds %2 MB, past the %3 MB the still picture explains")
                    .arg(widgets)
                    .arg(addedMemory, 0, 'f', 0)
                    .arg(memoryAllowed, 0, 'f', 0);
    if (!past.isEmpty())
        std::printf("PAST: %s\n", past.join(QStringLiteral("; ")).toLocal8Bit().constData());
    state.SetLabel(past.isEmpty() ? "the animation's cost does not grow with its widgets"
                                  : ("PAST: " + past.join(QStringLiteral("; "))).toStdString());
}
BENCHMARK(BM_WidgetsShareOneAnimation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
