// Capture from the simulated ECU: the tooth logger controller's requests
// reach the ECU session on its own "comms" thread, the simulated ECU answers
// the demo definition's five loggers, and the frames come back decoded.

#include "toothlogger/ToothLoggerController.h"

#include "AppFixture.h"

#include "toothlog/LoggerFrame.h"
#include "toothlog/TriggerAnalysis.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Upper limit in milliseconds for each wait; a wait ends as soon as its condition holds, so only a
// failing run takes this long.
constexpr int kWaitMs = 10000;

QString demoDefinitionPath()
{
    return QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
}

// Returns a path in the build tree with any file of that name from an earlier run removed, so a
// test that counts headers or marks sees only its own output.
QString artifactPath(const QString &name)
{
    const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/toothlog");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile::remove(path);
    return path;
}

// The times at which bit 0 rises, from the capture file's PriLevel and Time columns.
QList<QList<double>> risingEdgesPerFrame(const QList<QByteArray> &lines)
{
    // A MARK line closes the frame before it, so one open list exists from the start and each mark
    // opens the next.
    QList<QList<double>> frames(1);
    // Starting from 1 means a frame whose first entry is already high yields no edge there; a 0
    // must be seen first.
    double previous = 1;
    for (const QByteArray &line : lines.mid(3)) {
        if (line.startsWith("MARK")) {
            frames.append(QList<double>{});
            previous = 1;
            continue;
        }
        const QList<QByteArray> cells = line.split(',');
        // Skips short lines, such as the empty piece that split leaves after a final newline. Ten
        // cells are needed because Time is column 8, just before ToothTime.
        if (cells.size() < 10)
            continue;
        const double level = cells.at(0).toDouble();
        if (level == 1 && previous == 0)
            frames.last().append(cells.at(8).toDouble());
        previous = level;
    }
    // The list opened by the last mark was never closed by another one, so it is not a whole
    // frame.
    frames.removeLast();
    return frames;
}

} // namespace

// The tests share one application and one logger, and Qt Test runs the slots in declaration order,
// so each test has to leave the session usable for the next.
class ToothLoggerSimCaptureTest : public QObject
{
    Q_OBJECT

private:
    AppFixture fixture;
    ToothLoggerController *logger = nullptr;

    // Brings the session to Connected, answering a pending sync with choice 0 on the way. The
    // session must settle first, as syncPending is read only once.
    bool connectMock()
    {
        if (!fixture.waitForSettledSession())
            return false;
        if (fixture.app->syncPending())
            fixture.app->resolveSync(0);
        return fixture.waitForStatus(QStringLiteral("Connected"));
    }

    // Runs one capture until at least the given number of frames has arrived, then stops it. More
    // frames than asked for may come in, so callers compare with >= or read frameCount afterwards.
    bool capture(int mode, int frames)
    {
        logger->selectMode(mode);
        logger->clear();
        logger->start();
        // qWaitFor keeps the event loop running, which lets results from the comms thread reach
        // the logger while this waits.
        if (!QTest::qWaitFor([&] { return logger->frameCount() >= frames; }, kWaitMs))
            return false;
        logger->stop();
        // Stopping is asynchronous too: returning earlier could let the next start or file check
        // overlap the end of this run.
        return QTest::qWaitFor([&] { return !logger->capturing() && !logger->pending(); }, kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fixture.app->createProject(QStringLiteral("Capture"), fixture.projects.path(), QString(),
                                           demoDefinitionPath(), AppFixture::mockConnection()));
        logger = fixture.app->toothLogger();
        QCOMPARE(logger->modes().size(), 5);
        // The 600 ms quiet check in compositeCapture spans two of these 250 ms periods, so the two
        // values belong together.
        logger->setReadRateMs(250);
    }

    void offlineStartRefused()
    {
        fixture.app->setWorkOffline(true);
        logger->start();
        // The refusal arrives later than the call, so the status is read only once the request is
        // no longer pending.
        QVERIFY(QTest::qWaitFor([&] { return !logger->pending(); }, kWaitMs));
        QVERIFY(!logger->capturing());
        QCOMPARE(logger->status(), QStringLiteral("Connect to an ECU to capture"));
        fixture.app->setWorkOffline(false);
    }

    void compositeCapture()
    {
        QVERIFY(connectMock());
        QVERIFY(capture(0, 4));
        const int count = logger->frameCount();
        QTest::qWait(600);
        QCOMPARE(logger->frameCount(), count); // nothing after the stop
        for (const vl::toothlog::LoggerFrame &frame : logger->frames()) {
            const vl::toothlog::TriggerAnalysis analysis = vl::toothlog::analyzeComposite(frame.entries);
            QCOMPARE(analysis.primary, QStringLiteral("36-1"));
            // 3000 rpm is 50 revolutions a second, or 20 ms each, the figure the edge check below
            // builds on.
            QCOMPARE(analysis.rpm, 3000.0);
            QCOMPARE(analysis.secondary, QStringLiteral("3 teeth (1.0/crank, 2.0/cam)"));
        }
        const QString path = artifactPath(QStringLiteral("sim-composite.csv"));
        QCOMPARE(logger->saveCapture(path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.at(0).startsWith("#Firmware: "));
        QVERIFY(lines.at(1).startsWith("PriLevel,SecLevel,"));
        QVERIFY(lines.at(1).endsWith(",Time,ToothTime"));
        QVERIFY(lines.count() > 4);
        const QList<QList<double>> edges = risingEdgesPerFrame(lines);
        QVERIFY(edges.size() >= 4);
        for (const QList<double> &frame : edges) {
            // 35 teeth per 20 ms revolution, the missing one a double step.
            QList<double> steps;
            for (qsizetype i = 1; i < frame.size(); ++i)
                steps.append(frame.at(i) - frame.at(i - 1));
            QList<double> sorted = steps;
            std::sort(sorted.begin(), sorted.end());
            // The median ignores the few long steps across the gap, so it gives the plain tooth
            // spacing, 20000 / 36 = 555.6.
            const double tooth = sorted.at(sorted.size() / 2);
            QVERIFY(qAbs(tooth - 20000.0 / 36) < 2);
            // A gap step is about 1111, well over the limit of about 833; exactly two per frame
            // are expected.
            QCOMPARE(std::count_if(steps.begin(), steps.end(), [&](double s) { return s > 1.5 * tooth; }), 2);
        }
    }

    // Two captures to one file, as a tuner starts, stops and starts again:
    // the file then holds the frames of both runs, marks counted on, and
    // opens with all of them.
    void twoCapturesToOneFile()
    {
        QVERIFY(connectMock());
        const QString path = artifactPath(QStringLiteral("sim-two-runs.csv"));
        logger->setCaptureFile(path);
        logger->setCaptureToFile(true);
        // Anchored at the end of the status text; the captured number is what that run alone
        // wrote, so the two are summed.
        QRegularExpression written(QStringLiteral("· (\\d+) frames written to sim-two-runs\\.csv$"));
        int total = 0;
        for (const int frames : {3, 2}) {
            QVERIFY(capture(0, frames));
            const QRegularExpressionMatch match = written.match(logger->status());
            QVERIFY2(match.hasMatch(), qPrintable(logger->status()));
            QVERIFY(match.captured(1).toInt() >= frames);
            total += match.captured(1).toInt();
        }
        logger->setCaptureToFile(false);
        QCOMPARE(logger->openCapture(path), QString());
        QCOMPARE(logger->frameCount(), total);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(std::count_if(lines.begin(), lines.end(), [](const QByteArray &line) { return line.startsWith("#Firmware: "); }), 1);
        // With runs of 3 and 2 frames, MARK 000 to MARK 004 must each occur once, which fails if
        // the second run restarts its numbering.
        for (int mark = 0; mark < total; ++mark)
            QCOMPARE(lines.count(QByteArray("MARK ") + QByteArray::number(mark).rightJustified(3, '0')), 1);
    }

    // Each row gives the mode index, the exact number of intervals per frame and their mean. A
    // mean of 0 marks the uneven pattern, where the longest interval is checked instead.
    void toothCaptures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("mean");
        QTest::newRow("bit 0") << 1 << 104 << 0.0;
        QTest::newRow("bit 1") << 2 << 2 << 20000.0;
        QTest::newRow("bit 6") << 3 << 5 << 10000.0;
        QTest::newRow("bit 7") << 4 << 11 << 5000.0;
    }
    void toothCaptures()
    {
        QFETCH(int, mode);
        QFETCH(int, count);
        QFETCH(double, mean);
        QVERIFY(connectMock());
        QVERIFY(capture(mode, 2));
        for (const vl::toothlog::LoggerFrame &frame : logger->frames()) {
            QCOMPARE(frame.intervals.size(), count);
            if (mean > 0)
                QCOMPARE(std::accumulate(frame.intervals.begin(), frame.intervals.end(), 0.0) / count, mean);
            else
                QVERIFY(*std::max_element(frame.intervals.begin(), frame.intervals.end()) >= 1111);
        }
    }
};

QTEST_MAIN(ToothLoggerSimCaptureTest)
#include "tst_toothloggersimcapture.moc"
