/*
 * Runs DatalogController from the outside: logs are written to a temporary directory, opened, and
 * then checked through the controller's tabs, window, cursors, graph traces, math channels, live
 * log and project settings. Opening a log and adding a math channel finish in the background, so a
 * test must let the event loop run until busy() is false before it reads results. A finished load
 * can still have failed, which error() tells. Tests of loading itself call the static loadLog()
 * and look at the DatalogData directly. Field 0 is Time in the logs made here, so the first
 * channel is field 1, with the key f1.
 */
#include "datalog/DatalogController.h"

#include "DatalogLogs.h"
#include "MlgShortRecords.h"
#include "TestSupport.h"

#include "mlg/MlgFile.h"
#include "project/ProjectManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Stands for a sample without a value. NaN compares unequal to everything, itself included, so
// tests look for it with std::isnan or through the gaps it makes in a trace.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs the event loop until the controller is idle, which lets a background result be delivered
// meanwhile. Returns false if it is still busy after 20 seconds; true says that the work ended,
// not that it succeeded.
bool waitIdle(DatalogController &controller)
{
    return QTest::qWaitFor([&] { return !controller.busy(); }, 20000);
}

// True also when the load failed or was refused at once, since in both cases the controller ends
// up idle. Callers that care must check error() or the tabs as well.
bool openAndWait(DatalogController &controller, const QString &path)
{
    controller.openLog(path);
    return waitIdle(controller);
}

// Flattens the layout to 16 numbers, four slots for each of four graphs, so graph g, slot s is at
// index 4 * g + s. An empty slot is -1. Graph 1, slot 0 is thus entry 4.
QList<int> slotsOf(const DatalogController &controller)
{
    QList<int> result;
    for (int graph = 0; graph < 4; ++graph) {
        for (int slot = 0; slot < 4; ++slot)
            result.append(controller.graphSlot(graph, slot));
    }
    return result;
}

// Builds a batch whose samples are 0.01 s apart from start, with r + f as the value of field f in
// record r. With start 1.0, record 2 has time 1.02 and field 3 holds 5. The record number begins
// at 0 again in each batch, so the channel values restart while the times go on.
DatalogStreamBatch liveBatch(const QString &path, int fieldCount, qsizetype records, double start)
{
    DatalogStreamBatch batch;
    batch.path = path;
    for (int f = 0; f < fieldCount; ++f) {
        vl::mlg::MlgField field;
        field.name = f == 0 ? QStringLiteral("Time") : QStringLiteral("c%1").arg(f);
        batch.fields.append(field);
        batch.channels.append(f == 0 ? QStringLiteral("time") : QStringLiteral("c%1").arg(f));
    }
    // One list per field has to exist before the loop below appends to batch.values[f].
    batch.values = QList<QList<double>>(fieldCount);
    for (qsizetype r = 0; r < records; ++r) {
        const double t = start + double(r) * 0.01;
        batch.times.append(t);
        for (int f = 0; f < fieldCount; ++f)
            batch.values[f].append(f == 0 ? t : double(r + f));
    }
    return batch;
}

// The bytes the log's lists hold room for, a list that several fields
// share counted once.
double reservedBytes(const DatalogData &log)
{
    // Lists that share their data return the same constData() pointer, so the set lets a shared
    // buffer be added once. Capacity is counted rather than size, because the tests bound the room
    // taken and not just the part in use.
    std::set<const double *> seen;
    double bytes = double(log.times.capacity()) * sizeof(double);
    for (const QList<double> &column : log.values) {
        if (seen.insert(column.constData()).second)
            bytes += double(column.capacity()) * sizeof(double);
    }
    return bytes;
}

// A log of a float Time and fieldCount one-byte fields, followed by
// records of them and then stray bytes.
QByteArray byteFieldLog(int fieldCount, int records, qint64 strayBytes)
{
    QList<vl::mlg::MlgField> fields(fieldCount + 1);
    fields[0].dataType = 7;
    fields[0].name = QStringLiteral("Time");
    for (int i = 1; i <= fieldCount; ++i)
        fields[i].name = QStringLiteral("b%1").arg(i);
    // Fields 1 and up keep the default data type and scaling of MlgField; Time alone is made a
    // float.
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(0, {});
    QList<double> values(fields.size(), 7.0);
    for (int r = 0; r < records; ++r) {
        values[0] = 0.5 * r;
        // The timestamp runs at 100000 per second, as in writeLog: record 3 has the time 1.5 s and
        // the timestamp 150000.
        writer.appendRecord(50000 * r, values);
    }
    writer.bytes.append(QByteArray(strayBytes, '\xFF'));
    return writer.bytes;
}

// QVERIFY and QCOMPARE return from the function they stand in, so a failure here marks the test as
// failed but the calling test still goes on. The file is closed when the function ends, which puts
// the bytes on disk before the caller loads them.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The tests share one temporary directory, so a file name used twice names the same file. Each
// test makes its own controller, and data-driven tests make a new one for each row where they need
// one, so no tab or layout carries over.
class DatalogControllerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void openReplaceAndTabs()
    {
        DatalogController controller;
        QSignalSpy tabs(&controller, &DatalogController::tabsChanged);
        writeLog(path("a.mlg"), {"A", "B", "C", "D"}, evenTimes(300, 0.1));
        // Given as a file URL, while filePath() must come back as a plain local path; later opens
        // pass the plain path, so both forms have to work.
        controller.openLog(QUrl::fromLocalFile(path("a.mlg")).toString());
        // The load must not finish inside openLog(): busy() is true on return and the log appears
        // once the event loop has run.
        QVERIFY(controller.busy());
        QVERIFY(waitIdle(controller));
        QCOMPARE(controller.error(), QString());
        QVERIFY(controller.hasLog());
        QCOMPARE(controller.recordCount(), 300);
        QCOMPARE(controller.filePath(), path("a.mlg"));
        // Time and the four channels make five fields. The key is f and the field's index, so
        // index 2, channel B, is f2.
        QCOMPARE(controller.fields().size(), 5);
        QCOMPARE(controller.fields()[2].toMap().value("key").toString(), QStringLiteral("f2"));
        // No stored layout: A and C in graph 0, B and D in graph 1.
        QCOMPARE(slotsOf(controller).mid(0, 8), (QList<int>{1, 3, -1, -1, 2, 4, -1, -1}));
        // The 300 records end at 29.9 s, longer than the first window of 20 s, so the window
        // starts at the beginning and cursor B sits on the last record. Expected times go through
        // float because the file stores them as 32-bit floats, and 29.9 read back is not the
        // double 29.9.
        QCOMPARE(controller.viewStart(), 0.0);
        QCOMPARE(controller.viewEnd(), 20.0);
        QCOMPARE(controller.cursorB(), double(float(29.9)));
        QVERIFY(controller.reviewingLog());
        QVERIFY(tabs.count() >= 1);

        // The same file again replaces the tab's log.
        writeLog(path("a.mlg"), {"A", "B", "C", "D"}, evenTimes(50, 0.1));
        QVERIFY(openAndWait(controller, path("a.mlg")));
        QCOMPARE(controller.tabs().size(), 1);
        QCOMPARE(controller.recordCount(), 50);
        // 50 records end at 4.9 s, short of 20 s, so here the window ends with the log.
        QCOMPARE(controller.viewEnd(), double(float(4.9)));

        writeLog(path("b.mlg"), {"A"}, evenTimes(10, 1));
        QVERIFY(openAndWait(controller, path("b.mlg")));
        QCOMPARE(controller.tabs().size(), 2);
        QCOMPARE(controller.currentTab(), 1);
        QCOMPARE(controller.tabs()[1].toMap().value("name").toString(), QStringLiteral("b.mlg"));
        QCOMPARE(controller.openLogs().size(), 2);

        controller.selectTab(0);
        QCOMPARE(controller.recordCount(), 50);
        // Closing the first tab moves b.mlg from index 1 to 0, and it becomes the log shown.
        // Closing that one too leaves no current tab (-1), and the window goes back to its 20 s
        // default.
        controller.closeTab(0);
        QCOMPARE(controller.currentTab(), 0);
        QCOMPARE(controller.recordCount(), 10);
        controller.closeTab(0);
        QCOMPARE(controller.currentTab(), -1);
        QVERIFY(!controller.hasLog());
        QCOMPARE(controller.viewEnd(), 20.0);
    }

    // An empty message marks a row that must load. The others are compared as the start of the
    // error, since the text for a missing file goes on after the colon. The row of -2, -2, 0 is
    // refused although its times do not fall; -0.5, -0.5, 0 loads, as do three equal times.
    void failedLoads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QString>("message");
        QTest::newRow("no records") << "empty.mlg" << QList<double>{} << "The log contains no samples.";
        QTest::newRow("times fall") << "falling.mlg" << QList<double>{0, 1, 2, 1.5, 3}
                                    << "Log timestamps run backwards; the file cannot be plotted reliably.";
        QTest::newRow("first time before -1 s")
            << "early.mlg" << QList<double>{-2, -2, 0}
            << "Log timestamps run backwards; the file cannot be plotted reliably.";
        QTest::newRow("equal times load") << "equal.mlg" << QList<double>{1, 1, 1} << "";
        QTest::newRow("first time -0.5 s loads") << "half.mlg" << QList<double>{-0.5, -0.5, 0} << "";
        QTest::newRow("missing file") << "missing.mlg" << QList<double>{} << "Cannot open MLG file: ";
    }

    // A failed load leaves the earlier log, its tab and its cursors as they were.
    void failedLoads()
    {
        QFETCH(QString, name);
        QFETCH(QList<double>, times);
        QFETCH(QString, message);
        DatalogController controller;
        writeLog(path("good.mlg"), {"A"}, evenTimes(100, 0.1));
        QVERIFY(openAndWait(controller, path("good.mlg")));
        controller.seek(3);
        // The missing file must not be written, or the row would load an empty log and get the
        // message for no samples instead.
        if (name != QLatin1String("missing.mlg"))
            writeLog(path(name), {"A"}, times);
        QVERIFY(openAndWait(controller, path(name)));
        // Rows that load add a second tab beside good.mlg and end here; the checks below are for
        // failures, which must leave that first tab in place.
        if (message.isEmpty()) {
            QCOMPARE(controller.error(), QString());
            QCOMPARE(controller.tabs().size(), 2);
            return;
        }
        QVERIFY2(controller.error().startsWith(message), qPrintable(controller.error()));
        QCOMPARE(controller.tabs().size(), 1);
        QCOMPARE(controller.filePath(), path("good.mlg"));
        // Cursor A was put at 3 s before the failed load, and must still be on that record
        // afterwards.
        QCOMPARE(controller.cursorA(), double(float(3.0)));
    }

    // The columns take room as records arrive: a log whose file holds few
    // records or none reserves no more than its file's size, however many
    // records its size could hold.
    void reservedRoomFollowsRecords_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("error");
        QTest::newRow("header only") << 0 << "The log contains no samples.";
        QTest::newRow("ten records") << 10 << "";
        QTest::newRow("a thousand records") << 1000 << "";
    }

    // The 2,000,000 stray bytes have room for more than 10,000 records of 104 data bytes (a 4-byte
    // Time and 100 single bytes). Room reserved from the file's size would then be over 8 MB, 101
    // columns of 8-byte doubles, for a file of about 2 MB. A thousand real records need about 0.8
    // MB, which leaves slack for lists that grow in steps.
    void reservedRoomFollowsRecords()
    {
        QFETCH(int, records);
        QFETCH(QString, error);
        const QByteArray bytes = byteFieldLog(100, records, 2 * 1000 * 1000);
        writeBytes(path("stray.mlg"), bytes);
        // loadLog() is static and returns its result directly, so no controller or event loop is
        // needed. The log object is there on failure too, and carries the error text.
        const DatalogController::LoadResult result = DatalogController::loadLog(path("stray.mlg"));
        QCOMPARE(result.log->error, error);
        // Stray bytes must add no record and, where real records precede them, no error.
        QCOMPARE(result.log->times.size(), records);
        const double reserved = reservedBytes(*result.log);
        QVERIFY2(reserved <= double(bytes.size()),
                 qPrintable(QStringLiteral("%1 bytes reserved for a file of %2").arg(reserved).arg(bytes.size())));
    }

    // A field past the record reads 0 in every record, as a value of
    // (0 + transform) x scale; fields of one such value share one column, so
    // a header of many of them costs no more than one. A header whose
    // distinct values would take more than 8 times the file is refused.
    void fieldsPastRecord_data()
    {
        QTest::addColumn<int>("pastFields");
        QTest::addColumn<bool>("distinct");
        QTest::addColumn<QString>("error");
        QTest::newRow("one past") << 1 << true << "";
        QTest::newRow("200 of one value") << 200 << false << "";
        QTest::newRow("three of distinct values") << 3 << true << "";
        QTest::newRow("200 of distinct values")
            << 200 << true
            << "The log names more fields than its records hold: their values would take more than 8 times the "
               "file's size in memory.";
    }

    // The two fields inside the record take 8 data bytes, so 2000 records hold at least 16,000
    // bytes. With three distinct values, six lists of 2000 doubles take about 96 kB, below 8 times
    // the file. With 200, the columns would need 3.2 MB, far above it. When the 200 values are
    // equal, one shared column serves them all and the log loads.
    void fieldsPastRecord()
    {
        QFETCH(int, pastFields);
        QFETCH(bool, distinct);
        QFETCH(QString, error);
        QList<vl::mlg::MlgField> fields(2 + pastFields);
        fields[0].dataType = 7;
        fields[0].name = QStringLiteral("Time");
        fields[1].dataType = 7;
        fields[1].name = QStringLiteral("A");
        for (int i = 2; i < fields.size(); ++i) {
            fields[i].name = QStringLiteral("past%1").arg(i);
            fields[i].scale = 2.0f;
            // A raw 0 becomes (0 + i) * 2, so field 2 reads 4 and field 5 reads 10 in the distinct
            // rows; otherwise it reads 0 for all of them.
            fields[i].transform = distinct ? float(i) : 0.0f;
        }
        vl::mlg::MlgWriter writer(fields, 2);
        writer.writeHeader(0, {});
        constexpr int kRecords = 2000;
        // The writer is given 9 for the fields that end up past the record. Reading 0-based values
        // later shows that this 9 was not picked up.
        QList<double> values(fields.size(), 9.0);
        for (int r = 0; r < kRecords; ++r) {
            values[0] = 0.01 * r;
            values[1] = r;
            writer.appendRecord(1000 * r, values);
        }
        const QByteArray bytes = withShorterRecords(writer.bytes, pastFields);
        writeBytes(path("past.mlg"), bytes);
        const DatalogController::LoadResult result = DatalogController::loadLog(path("past.mlg"));
        const DatalogData &log = *result.log;
        QCOMPARE(log.error, error);
        if (!error.isEmpty())
            return;
        QCOMPARE(log.times.size(), kRecords);
        QCOMPARE(log.values.size(), fields.size());
        // Steps of 199 check 11 records, from 0 to 1990, spread over the log.
        for (int r = 0; r < kRecords; r += 199) {
            QCOMPARE(log.valueAt(1, r), double(r));
            for (int i = 2; i < fields.size(); ++i)
                QCOMPARE(log.valueAt(i, r), distinct ? 2.0 * i : 0.0);
        }
        // The range of a shared or constant column must also be its one value, so the smallest and
        // largest are equal.
        QCOMPARE(log.minimum.last(), distinct ? 2.0 * (fields.size() - 1) : 0.0);
        QCOMPARE(log.maximum.last(), log.minimum.last());
        QVERIFY(reservedBytes(log) <= 8.0 * double(bytes.size()));
    }

    // A recording cut short is installed with its complete records, and the
    // note about the cut tail is shown.
    void cutTailInstalledWithNote()
    {
        writeLog(path("cut.mlg"), {"A"}, evenTimes(20, 0.1));
        QFile file(path("cut.mlg"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Three bytes less cut into the last of the 20 records, which leaves 19 whole ones.
        QVERIFY(file.resize(file.size() - 3));
        file.close();
        DatalogController controller;
        QVERIFY(openAndWait(controller, path("cut.mlg")));
        QCOMPARE(controller.recordCount(), 19);
        QCOMPARE(controller.tabs().size(), 1);
        // The note arrives through error() although the log was installed, so text in error() does
        // not by itself mean that a load failed; the tab count tells them apart.
        QVERIFY2(controller.error().contains(QStringLiteral("19 complete records")), qPrintable(controller.error()));
    }

    // The viewer keeps markers compactly, within the bound the reader keeps
    // them in, and makes each marker's map when the views read them; a live
    // marker keeps a text the file could not hold.
    void markersHeldCompactly()
    {
        vl::mlg::MlgField time;
        time.dataType = 7;
        time.name = QStringLiteral("Time");
        vl::mlg::MlgWriter writer({time}, 2);
        writer.writeHeader(0, {});
        writer.appendRecord(1, {0.0});
        writer.appendRecord(2, {1.0});
        const qsizetype before = writer.bytes.size();
        // The texts are filled up with dots to 49 characters, and the number in front makes each
        // one different. The markers get the same timestamp, 2, as the second record, and so come
        // out at that record's Time, 1.0 s.
        for (int i = 0; i < 3000; ++i)
            writer.appendMarker(2, QStringLiteral("lap %1").arg(i).leftJustified(49, u'.'));
        // Counts the markers' own bytes, without the header and the two records, so the bound
        // below is measured against them alone.
        const double markerBytes = double(writer.bytes.size() - before);
        writeBytes(path("markers.mlg"), writer.bytes);
        const DatalogController::LoadResult loaded = DatalogController::loadLog(path("markers.mlg"));
        QCOMPARE(loaded.log->error, QString());
        QCOMPARE(loaded.log->markers.size(), 3000);
        QVERIFY(double(loaded.log->markers.memoryBytes()) <= vl::mlg::kMaxMlgMemoryPerFileByte * markerBytes);

        DatalogController controller;
        QVERIFY(openAndWait(controller, path("markers.mlg")));
        const QVariantList markers = controller.markers();
        QCOMPARE(markers.size(), 3000);
        QCOMPARE(markers[2500].toMap(),
                 (QVariantMap{{"time", 1.0}, {"text", QStringLiteral("lap 2500").leftJustified(49, u'.')}}));

        // The first batch for a new path opens the live log and makes it the current tab. That is
        // why markers() then gives the one live marker and none of the 3000 from the file.
        DatalogStreamBatch batch = liveBatch(path("live.mlg"), 2, 3, 0);
        batch.markers = {{{"time", 0.02}, {"text", QStringLiteral("Zündung an")}}};
        controller.appendLiveBatch(batch);
        const QVariantMap live{{"time", 0.02}, {"text", QStringLiteral("Zündung an")}};
        QCOMPARE(controller.markers(), QVariantList{live});
    }

    // Closing while a load runs must free the controller at once and make the load's late result
    // worthless. The log has 200,000 records so that the load is likely still running when
    // closeLog() is called.
    void generationDropsStaleLoad()
    {
        writeLog(path("stale.mlg"), {"A"}, evenTimes(200000, 0.001));
        DatalogController controller;
        QSignalSpy tabs(&controller, &DatalogController::tabsChanged);
        controller.openLog(path("stale.mlg"));
        controller.openLog(path("other.mlg")); // ignored while busy
        controller.closeLog();                  // no tab: moves the generation on
        QVERIFY(!controller.busy());
        // Waiting runs the event loop, so a late result would be delivered in this time. It must
        // add no tab. The error stays empty too: other.mlg does not exist, and trying to open it
        // would have left a message.
        QTest::qWait(300);
        QCOMPARE(controller.tabs().size(), 0);
        QVERIFY(!controller.hasLog());
        QCOMPARE(controller.error(), QString());
    }

    // The log covers 0 to 100 s in steps of 0.1 s, and A holds the record number, so its value is
    // ten times the time in seconds. The steps build on each other: each expected window or cursor
    // depends on the calls before it.
    void windowAndCursors()
    {
        writeLog(path("hundred.mlg"), {"A"}, evenTimes(1001, 0.1), [](qsizetype r, int) { return double(r); });
        DatalogController controller;
        QVERIFY(openAndWait(controller, path("hundred.mlg")));
        auto window = [&] { return QList<double>{controller.viewStart(), controller.viewEnd()}; };
        // The log's times are 32-bit floats, so window ends taken from them are off by a little
        // and are compared within 0.0001 s.
        auto near = [](QList<double> a, QList<double> b) {
            return std::fabs(a[0] - b[0]) < 1e-4 && std::fabs(a[1] - b[1]) < 1e-4;
        };
        // A window past either end is slid back with its width kept: -10 to 10 becomes 0 to 20,
        // and 95 to 115 becomes 80 to 100. One narrower than 0.01 s is widened to that from its
        // start.
        controller.setRange(-10, 10);
        QVERIFY(near(window(), {0, 20}));
        controller.setRange(95, 115);
        QVERIFY(near(window(), {80, 100}));
        controller.setRange(10, 10.001);
        QVERIFY(near(window(), {10, 10.01}));
        // Empty, reversed and infinite ranges are ignored, so the window from the call before
        // stays.
        controller.setRange(5, 5);
        controller.setRange(6, 5);
        controller.setRange(0, std::numeric_limits<double>::infinity());
        QVERIFY(near(window(), {10, 10.01}));
        controller.setRange(10, 20);
        // The factor multiplies the width about the given point of the window, 0.5 being its
        // middle: 10 to 20 is centred on 15, and twice the width gives 5 to 25. Factors of 0 and
        // below are ignored.
        controller.zoom(2, 0.5);
        QVERIFY(near(window(), {5, 25}));
        controller.zoom(0, 0.5);
        controller.zoom(-1, 0.5);
        QVERIFY(near(window(), {5, 25}));

        controller.seek(0.15); // half-way lands on the earlier record
        QCOMPARE(controller.cursorA(), double(float(0.1)));
        controller.seek(60); // after the window: re-centred
        QVERIFY(near(window(), {50, 70}));
        // The second argument moves cursor B instead of A. The window stays at 50 to 70 although
        // 90 s lies outside it.
        controller.seek(90, true);
        QVERIFY(near(window(), {50, 70}));
        // The delta is B less A: 900 at 90 s less 600 at 60 s is 300. With A moved to 95 s it is
        // 900 - 950 = -50, so the sign shows which cursor holds more.
        QCOMPARE(controller.deltaText(1), QStringLiteral("300.0"));
        controller.seek(95);
        QCOMPARE(controller.deltaText(1), QStringLiteral("-50.0"));
        // Stepping past the first or last record stays on it.
        controller.seek(0);
        controller.step(-1);
        QCOMPARE(controller.cursorA(), 0.0);
        controller.seek(100);
        controller.step(1);
        QCOMPARE(controller.cursorA(), 100.0);
        QCOMPARE(controller.valueText(1, 50), QStringLiteral("500.0"));
        // A field the log does not have gives a dash rather than a number; valueForChannel() below
        // gives NaN for an unknown name.
        QCOMPARE(controller.valueText(7, 50), QStringLiteral("\u2014"));
        QVERIFY(controller.reviewingLog());
        QVERIFY(controller.dashboardPlayback());
        controller.setPlaybackToDash(false);
        QVERIFY(!controller.dashboardPlayback());
        // The value follows cursor A, which is at 100 s, and can still be read after playback to
        // the dashboard was turned off.
        QCOMPARE(controller.valueForChannel(QStringLiteral("A")), 1000.0);
        QVERIFY(std::isnan(controller.valueForChannel(QStringLiteral("nothing"))));

        controller.setPlaying(true); // from the last record: restarts at the first
        QCOMPARE(controller.cursorA(), 0.0);
        QVERIFY(controller.playing());
        // A step by hand stops playback.
        controller.step(1);
        QVERIFY(!controller.playing());
    }

    // Every cell keeps its smallest and largest value; a NaN breaks the line.
    void graphDataKeepsExtremesAndGaps()
    {
        const qsizetype count = 1000000;
        writeLog(path("million.mlg"), {"Wave", "Flat", "Zero", "Holes"}, evenTimes(count, 0.0001),
                 [](qsizetype r, int c) {
                     switch (c) {
                     // One record in a million stands out by 5000. A graph that skipped or
                     // averaged records would lose it; keeping the extremes of each cell must not.
                     case 0: return std::sin(double(r) * 0.37) * 100 + (r == 777777 ? 5000 : 0);
                     case 1: return 50.0;
                     case 2: return 0.0;
                     // Hits records 5, 100005, 200005 and so on, ten in all, which is the number
                     // of gaps expected below.
                     default: return r % 100000 == 5 ? kNaN : 1.0;
                     }
                 });
        DatalogController controller;
        QVERIFY(openAndWait(controller, path("million.mlg")));
        // Shows the whole log, as the opening window is 20 s of its 100 s. The four channels are
        // then put together in graph 0, since the default layout spreads them over two graphs.
        controller.fit();
        QVERIFY(controller.setGraphSlot(0, 0, 1));
        QVERIFY(controller.setGraphSlot(0, 1, 2));
        QVERIFY(controller.setGraphSlot(0, 2, 3));
        QVERIFY(controller.setGraphSlot(0, 3, 4));
        const QVariantList traces = controller.graphData(0, 300);
        QCOMPARE(traces.size(), 4);
        const QVariantMap wave = traces[0].toMap();
        const QVariantList points = wave.value("points").toList();
        // At most two points, smallest and largest, for each of 300 cells.
        QVERIFY(points.size() <= 600);
        // Points hold y as a share of the trace's own range, so it is scaled back by max - min and
        // shifted by min before it is compared with the spike.
        double highest = -1e9;
        for (const QVariant &p : points)
            highest = qMax(highest, p.toMap().value("y").toDouble() * (wave["max"].toDouble() - wave["min"].toDouble())
                                        + wave["min"].toDouble());
        QVERIFY(std::fabs(highest - (5000 + std::sin(777777 * 0.37) * 100)) < 1e-3);
        QCOMPARE(wave.value("scaling").toString(), QStringLiteral("Auto"));
        QCOMPARE(wave.value("color").toString(), QStringLiteral("#59C3FF"));

        const QVariantMap flat = traces[1].toMap();
        // A channel that never changes would have a range of no height, so the axis is widened: 50
        // gets 5% on both sides (47.5 to 52.5), and 0, where 5% is still nothing, gets -1 to 1.
        QCOMPARE(flat.value("min").toDouble(), 47.5);
        QCOMPARE(flat.value("max").toDouble(), 52.5);
        const QVariantMap zero = traces[2].toMap();
        QCOMPARE(zero.value("min").toDouble(), -1.0);
        QCOMPARE(zero.value("max").toDouble(), 1.0);
        const QVariantMap holes = traces[3].toMap();
        qsizetype gaps = 0;
        for (const QVariant &p : holes.value("points").toList())
            gaps += p.toMap().contains("gap");
        QCOMPARE(gaps, 10);
        // NaN records count neither for the smallest nor for the largest value.
        QCOMPARE(holes.value("logMin").toDouble(), 1.0);
        QCOMPARE(holes.value("logMax").toDouble(), 1.0);

        // Narrowest and widest cell counts.
        QVERIFY(controller.graphData(0, 1)[1].toMap().value("points").toList().size() <= 16);
        // The width asked for is held within bounds: a width of 1 gives up to 16 points, two for
        // each of 8 cells, and one of 10000 gives up to 4096, two for each of 2048.
        QVERIFY(controller.graphData(0, 10000)[0].toMap().value("points").toList().size() <= 4096);
    }

    // The points of each cell in time order: one point where the extremes
    // are one record (the first of equal values), the earlier extreme first,
    // and a cell's gap map before its points.
    void graphDataPointOrder()
    {
        const QList<double> values{3, 3, 5, 1, kNaN, 2, 4, 4, 7, kNaN, 1, 1, 0, 9, 6, 6};
        writeLog(path("order.mlg"), {"V"}, evenTimes(values.size(), 1),
                 [&](qsizetype r, int) { return values[r]; });
        DatalogController controller;
        QVERIFY(openAndWait(controller, path("order.mlg")));
        QVERIFY(controller.setGraphSlot(0, 0, 1));
        QCOMPARE(controller.viewStart(), 0.0);
        QCOMPARE(controller.viewEnd(), 15.0);
        // Eight cells over 16 records put two records in each: 0 and 1, 2 and 3, and so on. The
        // window is the whole log, 0 to 15 s.
        const QVariantMap trace = controller.graphData(0, 8).first().toMap();
        QCOMPARE(trace.value("actualMin").toDouble(), 0.0);
        QCOMPARE(trace.value("actualMax").toDouble(), 9.0);
        QStringList points;
        // Turns each point into "record:value". x is a share of the 15 s window, and records are 1
        // s apart, so x * 15 is the record number; y * 9 rounds to the value, as the data runs
        // from 0 to 9.
        for (const QVariant &point : trace.value("points").toList()) {
            const QVariantMap map = point.toMap();
            points.append(map.contains("gap") ? QStringLiteral("gap")
                                              : QStringLiteral("%1:%2").arg(qRound(map["x"].toDouble() * 15))
                                                    .arg(qRound(map["y"].toDouble() * 9)));
        }
        // Records 0 and 1 are both 3 and give one point, 0:3. Records 2 and 3 hold 5 and 1, so the
        // largest comes first. In records 8 and 9 the NaN comes after the 7, yet the gap is still
        // listed before 8:7. Records 12 and 13 give the smallest first, 12:0 and 13:9.
        QCOMPARE(points.join(u' '), QStringLiteral("0:3 2:5 3:1 gap 5:2 6:4 gap 8:7 10:1 12:0 13:9 14:6"));
    }

    // Once a shown field's block extremes are built, the graph reads them
    // instead of every record, and gets the very same traces: over the
    // whole log and zoomed into parts of it, at several widths.
    void graphDataSameWithBlockExtremes()
    {
        const qsizetype count = 300000;
        writeLog(path("blocks.mlg"), {"Wave", "Steps", "Holes", "Toggle"}, evenTimes(count, 0.001),
                 [](qsizetype r, int c) {
                     switch (c) {
                     case 0: return std::sin(double(r) * 0.0137) * 80 + (r == 123457 ? 900 : 0);
                     case 1: return double((r / 1000) % 7);
                     case 2: return r % 9973 < 3 ? kNaN : double(r % 311) * 0.5;
                     default: return double(r & 1);
                     }
                 });
        DatalogController controller;
        QVERIFY(openAndWait(controller, path("blocks.mlg")));
        for (int slot = 0; slot < 4; ++slot)
            QVERIFY(controller.setGraphSlot(0, slot, slot + 1));
        // This is the controller's own log object, not a copy, so clearing its extremes below
        // changes what the next graphData() call can use.
        const std::shared_ptr<DatalogData> log = controller.openLogs().first();
        // graphData() starts the building of the block extremes for the fields it shows, and does
        // not wait for them. The check is true once fields 1 to 4 each have a finished result that
        // was not cancelled; the size is tested first because the list may still be empty.
        const auto built = [&] {
            controller.graphData(0, 100); // asks for them
            for (int field = 1; field <= 4; ++field) {
                if (log->extremes.size() <= field || !log->extremes[field].isFinished()
                    || log->extremes[field].isCanceled())
                    return false;
            }
            return true;
        };
        // The windows begin and end between records and inside blocks, so partly covered blocks at
        // the edges are tried too. The last one starts before the log and is slid to 0 to 45 s by
        // setRange().
        const QList<QPair<double, double>> windows{{0, 299.999}, {12.3456, 187.65}, {150.0005, 150.9}, {-5, 40}};
        for (const auto &[start, end] : windows) {
            controller.setRange(start, end);
            for (const int pixels : {8, 333, 1920, 2048}) {
                // Repeats the check while the event loop runs. It is needed in every round,
                // because the round before cleared the extremes; without it both results could
                // come from reading the records, and the comparison would show nothing.
                QTRY_VERIFY(built());
                const QVariantList summarized = controller.graphData(0, pixels);
                log->extremes.clear(); // read every record
                const QVariantList scanned = controller.graphData(0, pixels);
                QCOMPARE(summarized.size(), 4);
                QCOMPARE(summarized, scanned);
            }
        }
    }

    // A result its caller has let go of lends its maps to the next one; what
    // a caller still holds, a whole result or one point of it, stays as it
    // was. Point counts grow and shrink, gaps come and go, and every result
    // is what a controller that builds each one anew gives.
    void graphDataWritesOverOnlyWhatIsLetGo()
    {
        writeLog(path("reuse.mlg"), {"Wave", "Holes"}, evenTimes(20000, 0.01), [](qsizetype r, int c) {
            return c == 0 ? std::sin(double(r) * 0.01) * 50 : (r % 997 < 2 ? kNaN : double(r % 31));
        });
        // Both controllers get the same log, layout and windows. The results of controller are let
        // go after most steps, so their maps may be written over; those of reference are all kept,
        // so it can reuse none.
        DatalogController controller;
        DatalogController reference;
        for (DatalogController *each : {&controller, &reference}) {
            QVERIFY(openAndWait(*each, path("reuse.mlg")));
            QVERIFY(each->setGraphSlot(0, 0, 1));
            QVERIFY(each->setGraphSlot(0, 1, 2));
            QVERIFY(each->setGraphSlot(0, 2, -1));
            QVERIFY(each->setGraphSlot(0, 3, -1));
        }
        struct Step {
            double start;
            double end;
            int pixels;
        };
        // The widths and windows alternate between many and few points, so that a reused list must
        // both grow and shrink. The same step comes back three times, to catch leftovers from the
        // steps between.
        const QList<Step> steps{{0, 199.99, 300}, {10, 60, 1920}, {10, 60, 40},  {-5, 250, 2048},
                                {100, 100.5, 8},  {0, 199.99, 300}, {3, 7, 1000}, {0, 199.99, 300}};
        QList<QVariantList> expected; // all held, so that each is built anew
        QVariantList heldResult;
        QVariant heldPoint;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            controller.setRange(steps[i].start, steps[i].end);
            reference.setRange(steps[i].start, steps[i].end);
            expected.append(reference.graphData(0, steps[i].pixels));
            const QVariantList result = controller.graphData(0, steps[i].pixels);
            QCOMPARE(result.size(), 2);
            QCOMPARE(result, expected.last());
            // Held from step 1 to the end, through all later calls that might write over it.
            if (i == 1)
                heldResult = result;
            // Only this one point outlives the result it came from. The rest of that result may be
            // reused, the point's own map may not.
            if (i == 3)
                heldPoint = result[0].toMap().value("points").toList().at(5);
        }
        // Compared after the last step, when any overwriting of the held values would have
        // happened.
        QCOMPARE(heldResult, expected[1]);
        QCOMPARE(heldPoint, expected[3][0].toMap().value("points").toList().at(5));
    }

    void slotsAndAxisOptions()
    {
        writeLog(path("slots.mlg"), {"A", "B", "C", "D", "E"}, evenTimes(10, 1));
        DatalogController controller;
        QVERIFY(openAndWait(controller, path("slots.mlg")));
        // After these two calls graph 0 holds four channels, which is full: that is why field 4 is
        // refused further down while field 5, already in the graph, is accepted again without a
        // change signal.
        QVERIFY(controller.assignField(5, 0));
        QVERIFY(controller.assignField(2, 0));
        QSignalSpy selection(&controller, &DatalogController::selectionChanged);
        QVERIFY(controller.assignField(5, 0)); // already there: no change
        QCOMPARE(selection.count(), 0);
        QVERIFY(!controller.assignField(4, 0));
        QCOMPARE(controller.error(), QStringLiteral("Each graph supports up to four channels. Remove a trace first."));
        // Graph -1 takes the field out of its graph.
        QVERIFY(controller.assignField(1, -1));
        QCOMPARE(controller.graphForField(1), -1);

        const QString axisError =
            QStringLiteral("Enter finite axis limits with maximum greater than minimum, and a grid step from 0 to 1000000.");
        struct Case {
            QVariantMap options;
            bool accepted;
        };
        // Equal limits are refused only while manual is true; with manual false they are not in
        // use. The largest grid step, 1000000, is itself allowed. A limit that is not a number is
        // refused.
        const QList<Case> cases = {
            {{{"manual", true}, {"min", 10}, {"max", 10}}, false},
            {{{"manual", false}, {"min", 10}, {"max", 10}}, true},
            {{{"gridStep", 1000000}}, true},
            {{{"gridStep", 1000001}}, false},
            {{{"gridStep", -1}}, false},
            {{{"min", "ten"}}, false},
        };
        // The cases run on the same axis in turn, so an accepted one must also clear the error
        // left by the one before.
        for (const Case &c : cases) {
            QCOMPARE(controller.setAxisOptions(1, 2, c.options), c.accepted);
            QCOMPARE(controller.error(), c.accepted ? QString() : axisError);
        }
        // The last accepted options are still there after three refusals. They replaced the
        // earlier map as a whole: nothing of its manual, min and max remains.
        QCOMPARE(controller.axisOptions(1, 2), (QVariantMap{{"gridStep", 1000000}}));
    }

    // An empty message marks an expression that must work. Keys are case-sensitive, so F1 is
    // unknown, while function names are not. On a log of Time alone f1 does not exist, since Time
    // is f0.
    void mathChannel_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<QString>("message");
        QTest::newRow("twice f1") << "f1 * 2" << 2 << "";
        QTest::newRow("f1 on a one-field log") << "f1 * 2" << 1
                                               << "Unknown expression key: f1. Use the f-number shown beside a channel.";
        QTest::newRow("capital F") << "F1 * 2" << 2
                                   << "Unknown expression key: F1. Use the f-number shown beside a channel.";
        QTest::newRow("function in any case") << "ABS(f1)" << 2 << "";
        // 6401 calls of 6 characters and 6400 plus signs make 44,806 characters, well over the
        // bound of 16384.
        QStringList calls;
        for (int i = 0; i < 6401; ++i)
            calls << QStringLiteral("abs(1)");
        QTest::newRow("6,401 calls") << calls.join(u'+') << 2
                                     << "Shorten the expression: it may hold at most 16384 characters.";
        // "f1 * 2" has 6 characters and 16379 spaces follow, 16385 in all. The spaces count,
        // although they add nothing to the expression.
        QTest::newRow("one character past the bound") << "f1 * 2" + QString(16384 - 5, u' ') << 2
                                                      << "Shorten the expression: it may hold at most 16384 characters.";
    }

    // A holds the record number less 10. At 4 s, record 40, it is 30, so doubling gives 60 and ABS
    // leaves 30. The name is given with blanks around it, which must be trimmed.
    void mathChannel()
    {
        QFETCH(QString, expression);
        QFETCH(int, fieldCount);
        QFETCH(QString, message);
        // A log of fieldCount fields: Time alone, or Time and A.
        writeLog(path("math.mlg"), fieldCount == 1 ? QStringList{} : QStringList{"A"}, evenTimes(50, 0.1),
                 [](qsizetype r, int) { return double(r) - 10; });
        DatalogController controller;
        QVERIFY(openAndWait(controller, path("math.mlg")));
        controller.addMathChannel(QStringLiteral("  Doubled "), expression, QStringLiteral("x"));
        // The channel is computed in the background, so its field can be looked for only once the
        // controller is idle. A refused expression adds no field.
        QVERIFY(waitIdle(controller));
        QCOMPARE(controller.error(), message);
        if (!message.isEmpty()) {
            QCOMPARE(controller.fields().size(), fieldCount);
            return;
        }
        const QVariantMap field = controller.fields().last().toMap();
        QCOMPARE(field.value("name").toString(), QStringLiteral("Doubled"));
        QCOMPARE(field.value("category").toString(), QStringLiteral("Math"));
        const int index = field.value("index").toInt();
        controller.seek(4);
        const double expected = expression.startsWith(u'A') ? 30.0 : 60.0;
        QCOMPARE(controller.valueText(index, 4), QString::number(expected, 'f', 2));
        // A math channel can be put in a graph like a field of the file.
        QVERIFY(controller.setGraphSlot(3, 0, index));
        QCOMPARE(controller.graphData(3, 100).size(), 1);
    }

    // The live log: a new path starts it, batches pad missing lists with
    // NaN, and the oldest records go when the value budget is reached.
    void liveLogTrimming_data()
    {
        // 4096 fields at 8192 records are 33,554,432 values. The same number over 40000 fields
        // would be 838 records, yet 1024 are kept, so a very wide log may hold more values than a
        // narrower one.
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<int>("kept");
        QTest::newRow("4096 fields") << 4096 << 8192;
        QTest::newRow("40000 fields") << 40000 << 1024;
    }

    void liveLogTrimming()
    {
        QFETCH(int, fieldCount);
        QFETCH(int, kept);
        DatalogController controller;
        // The recording is announced before its first batch, and the batches carry the same path.
        // That first batch then opens the live tab and has the window follow it.
        controller.setRecordingState(true, path("live.mlg"), 0, 0, QString());
        DatalogStreamBatch first = liveBatch(path("live.mlg"), fieldCount, 100, 0);
        controller.appendLiveBatch(first);
        QVERIFY(controller.liveLog());
        QVERIFY(controller.followLive());
        QCOMPARE(controller.tabs()[0].toMap().value("live").toBool(), true);
        // Exactly the 500 oldest records must go. Samples are 0.01 s apart, so the log then starts
        // at 5.00 s. With 1024 kept it ends at 15.23 s, and the 20 s minimum puts the window's end
        // at 25.00 s; with 8192 kept it ends at 86.91 s, and so does the window.
        const qsizetype total = kept + 500;
        for (qsizetype done = 100; done < total; done += 1000) {
            DatalogStreamBatch batch = liveBatch(path("live.mlg"), fieldCount, qMin<qsizetype>(1000, total - done),
                                                 double(done) * 0.01);
            // Drops the lists of the upper half of the fields. They must still be filled up to the
            // length of times, or the columns would no longer line up by record; the size check
            // below covers all of them.
            batch.values.resize(fieldCount / 2); // the rest is padded
            controller.appendLiveBatch(batch);
        }
        QCOMPARE(controller.recordCount(), kept);
        const std::shared_ptr<DatalogData> log = controller.openLogs().first();
        for (const QList<double> &list : log->values)
            QCOMPARE(list.size(), qsizetype(kept));
        QVERIFY(std::isnan(log->values[fieldCount - 1].last()));
        QCOMPARE(log->minimum[1], 1.0); // the range keeps trimmed values
        // The duration is the time of the newest record, not the span that is left: 15.23 s in the
        // narrower case, although the log now starts at 5.00 s.
        QCOMPARE(controller.duration(), log->times.last());
        // The window follows the newest sample and is at least 20 s wide.
        QCOMPARE(controller.viewEnd(), qMax(log->times.last(), log->times.first() + 20));
        // Ending the recording keeps the tab but no longer marks it as live.
        controller.setRecordingState(false, path("live.mlg"), total, 1, QString());
        QCOMPARE(controller.tabs()[0].toMap().value("live").toBool(), false);
    }

    // The controller does not record by itself here: it checks the path and emits startRequested
    // with the path, the rate and the channel list. The test then plays the recorder's part
    // through setRecordingState().
    void recordingRequests()
    {
        DatalogController controller;
        QSignalSpy start(&controller, &DatalogController::startRequested);
        controller.startRecording(path("logs/deeper/run"));
        QCOMPARE(start.count(), 1);
        // The ending .mlg is added when it is missing, and the folders need not exist yet. An
        // ending in capitals counts as present. The rate is 50 when none is given.
        QCOMPARE(start[0][0].toString(), path("logs/deeper/run.mlg"));
        QCOMPARE(start[0][1].toInt(), 50);
        QCOMPARE(start[0][2].toStringList(), QStringList());
        controller.startRecording(path("UPPER.MLG"), 100);
        QCOMPARE(start[1][0].toString(), path("UPPER.MLG"));
        writeLog(path("exists.mlg"), {"A"}, evenTimes(2, 1));
        // The ending is added before the check for an existing file, so "exists" collides with
        // exists.mlg.
        controller.startRecording(path("exists"));
        QCOMPARE(controller.error(), QStringLiteral("That log already exists. Choose a new filename."));
        controller.startRecording(QString());
        QCOMPARE(controller.error(), QStringLiteral("Choose an MLG file."));
        controller.setRecordingState(true, path("rec.mlg"), 1, 0.1, QString());
        controller.startRecording(path("another"));
        QCOMPARE(controller.error(), QStringLiteral("A recording is already running."));
        // The three refused requests emitted nothing; the count is still that of the two accepted
        // ones.
        QCOMPARE(start.count(), 2);
        controller.openLog(path("rec.mlg"));
        QCOMPARE(controller.error(), QStringLiteral("Stop recording before opening this log."));
        // The refusal comes before any load is started, so there is nothing to wait for.
        QVERIFY(!controller.busy());

        QSignalSpy marker(&controller, &DatalogController::markerRequested);
        controller.addMarker(QString());
        // A marker without a text is still passed on while recording.
        QCOMPARE(marker.count(), 1);
    }

    // The graph layout is stored by field name in the project and comes
    // back for any log with those names, also after the project reopens.
    void preferencesSurviveReopen()
    {
        QTemporaryDir dir;
        writeLog(path("prefs.mlg"), {"A", "B", "C"}, evenTimes(10, 1));
        // Declared outside the block, because the first manager and controller must be gone before
        // the project is opened again; the path is all that is carried over.
        QString projectFile;
        {
            vl::project::ProjectManager manager;
            manager.createProject(QStringLiteral("Prefs"), fixturePath(QStringLiteral("tiny-datalog.ini")),
                                  dir.path(), vl::project::IniSettings());
            projectFile = manager.projectPath;
            // Declared after the manager, so it is destroyed first and its pointer to the manager
            // stays valid for its whole life. The other tests with a project keep the same order.
            DatalogController controller(&manager);
            QVERIFY(openAndWait(controller, path("prefs.mlg")));
            // Puts C, field 3, in the last slot of graph 2, a place the default layout would not
            // give it, so finding it there later shows that the stored layout was used.
            QVERIFY(controller.setGraphSlot(2, 3, 3));
            QVERIFY(controller.setAxisOptions(2, 3, {{"manual", true}, {"min", 1}, {"max", 9}}));
            controller.setPreference(QStringLiteral("viewer"), {{"graphCount", 3}});
            manager.close();
        }
        vl::project::ProjectManager manager;
        manager.openProject(projectFile);
        DatalogController controller(&manager);
        QCOMPARE(controller.preference(QStringLiteral("viewer")).value("graphCount").toInt(), 3);
        QVERIFY(openAndWait(controller, path("prefs.mlg")));
        QCOMPARE(controller.graphSlot(2, 3), 3);
        QCOMPARE(controller.axisOptions(2, 3).value("max").toInt(), 9);
        const QVariantMap trace = controller.graphData(2, 100).last().toMap();
        QCOMPARE(trace.value("scaling").toString(), QStringLiteral("Manual"));

        // A controller without a project has nowhere to keep a preference, so setting one has no
        // effect and reading it gives an empty map.
        DatalogController loose;
        loose.setPreference(QStringLiteral("viewer"), {{"graphCount", 2}});
        QVERIFY(loose.preference(QStringLiteral("viewer")).isEmpty());
    }

    // "Open last recording" still finds the project's last recording after
    // the program restarts, as long as its file is there.
    void lastRecordingSurvivesReopen()
    {
        QTemporaryDir dir;
        QString projectFile;
        QString recorded;
        {
            vl::project::ProjectManager manager;
            manager.createProject(QStringLiteral("Recorded"), fixturePath(QStringLiteral("tiny-datalog.ini")),
                                  dir.path(), vl::project::IniSettings());
            projectFile = manager.projectPath;
            // Lies in the project's own folder, in a subfolder that is created below before the
            // log is written.
            recorded = QFileInfo(projectFile).absoluteDir().filePath(QStringLiteral("logs/run.mlg"));
            DatalogController controller(&manager);
            QCOMPARE(controller.lastRecordingPath(), QString());
            QVERIFY(QDir().mkpath(QFileInfo(recorded).absolutePath()));
            // The log is written between start and stop, as a recorder would do; once the
            // recording has stopped, its path is the last recording.
            controller.setRecordingState(true, recorded, 0, 0, QString());
            writeLog(recorded, {"A", "B"}, evenTimes(10, 0.1));
            controller.setRecordingState(false, recorded, 10, 1, QString());
            QCOMPARE(controller.lastRecordingPath(), recorded);
            manager.close();
        }
        vl::project::ProjectManager manager;
        manager.openProject(projectFile);
        DatalogController controller(&manager);
        // What is restored is the last recording alone: no recording counts as current after a
        // restart.
        QCOMPARE(controller.recordingPath(), QString());
        QCOMPARE(controller.lastRecordingPath(), recorded);
        QVERIFY(openAndWait(controller, controller.lastRecordingPath()));
        QCOMPARE(controller.recordCount(), 10);

        // Whether the file exists is looked up again here, so a recording deleted in the meantime
        // is no longer offered.
        QVERIFY(QFile::remove(recorded));
        QCOMPARE(controller.lastRecordingPath(), QString());
    }

    void presetsAndPreview()
    {
        QTemporaryDir dir;
        vl::project::ProjectManager manager;
        manager.createProject(QStringLiteral("Presets"), fixturePath(QStringLiteral("tiny-datalog.ini")), dir.path(),
                              vl::project::IniSettings());
        DatalogController controller(&manager);
        QCOMPARE(controller.presets(), (QStringList{"Fuel", "Default"}));
        // With a project open and no log, fields() lists the project's datalog channels as a
        // preview. That is not a log: there is no duration and nothing to review.
        controller.resetLiveTab();
        // The preview lists each datalog channel once ("rpm" is listed twice).
        QCOMPARE(controller.fields().size(), 7);
        QVERIFY(!controller.hasLog());
        QCOMPARE(controller.duration(), 0.0);
        QVERIFY(!controller.reviewingLog());

        writeLog(path("preset.mlg"), {"RPM", "AFR", "MAP"}, evenTimes(10, 1));
        QVERIFY(openAndWait(controller, path("preset.mlg")));
        controller.applyPreset(0);
        QCOMPARE(controller.graphSlot(0, 0), -1); // "rpm" is neither a name nor a channel of the file
        // AFR still goes to slot 1 and does not move up into the empty slot 0. Channels that are
        // not in the log are named in the error, while the rest of the preset is applied.
        QCOMPARE(controller.graphSlot(0, 1), 2);
        QCOMPARE(controller.error(), QStringLiteral("Preset channels absent from this log: rpm, boost"));
        controller.applyPreset(1);
        QCOMPARE(controller.graphSlot(1, 1), 3);
        // A preset whose channels are all found clears the message of the one before.
        QCOMPARE(controller.error(), QString());
        // The gauge of the channel behind a label gives the range.
        QVERIFY(controller.setGraphSlot(0, 0, 1));
        QCOMPARE(controller.graphData(0, 100).first().toMap().value("scaling").toString(), QStringLiteral("INI"));
        QCOMPARE(controller.graphData(0, 100).first().toMap().value("max").toDouble(), 8000.0);
    }

    // A gauge limit kept in a setting is what the tune holds, not the
    // setting's own maximum: a MAP trace on 0-30000 kPa would lie flat.
    void gaugeRangeFollowsTheTune()
    {
        QTemporaryDir dir;
        vl::project::ProjectManager manager;
        manager.createProject(QStringLiteral("Limits"), fixturePath(QStringLiteral("setting-gauge-limits.ini")),
                              dir.path(), vl::project::IniSettings());
        DatalogController controller(&manager);
        writeLog(path("limits.mlg"), {"MAP"}, evenTimes(10, 1));
        QVERIFY(openAndWait(controller, path("limits.mlg")));
        QVERIFY(controller.setGraphSlot(0, 0, 1));
        // Asks for the trace anew at each call, so the checks see the range as it is at that
        // moment.
        const auto range = [&] { return controller.graphData(0, 100).first().toMap(); };
        QCOMPARE(range().value("scaling").toString(), QStringLiteral("INI"));
        QCOMPARE(range().value("max").toDouble(), 255.0);
        // Changing the setting in the tune must move the axis from 255 to 400 on the next
        // graphData() call, without opening the log or filling the slot again. A range remembered
        // from the first call would fail here.
        manager.setValue(QStringLiteral("maphigh"), 0, 400);
        QCOMPARE(range().value("max").toDouble(), 400.0);
    }
};

// Supplies main(), which creates the application object and runs the private slots; a slot named
// with _data gives the rows for the test of the same name. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and its generated code needs the full
// definition.
QTEST_MAIN(DatalogControllerTest)
#include "tst_datalogcontroller.moc"
