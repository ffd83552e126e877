/*
 * Drives a datalog recorder from start to read-back and checks both of its outputs: the live batch
 * it hands out and the log file it writes. Most tests go through a helper that swaps the file for
 * a byte array, starts the recorder on a small fixture definition, feeds samples with microsecond
 * stamps and parses the bytes again. The tests about an existing file and about a sample gap use
 * real files in a temporary directory. A recorder must be started before samples or markers go in,
 * and its writer flushed or stopped before the log is read. Errors arrive as exceptions, whose
 * text the tests compare.
 */
#include "datalog/DatalogRecorder.h"

#include "TestSupport.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniParser.h"
#include "mlg/MlgFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using vl::mlg::MlgFile;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Answers 0 for every name, so a condition that comes out true in these tests got its value from
// the map passed to start, not from here.
struct SilentHost : vl::expr::ExpressionHost {
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return true; }
};

// Parses the fixture anew on each call, so a test may change labels in its own copy without
// touching another test's definition.
vl::ini::IniFile tinyDefinition()
{
    return vl::ini::IniParser().parse(fixturePath(QStringLiteral("tiny-datalog.ini")));
}

// A device that keeps what it is given in memory until its byte budget is
// used up, then fails every write, as a full disk does.
class BudgetDevice : public QIODevice
{
public:
    // The sink is borrowed, not owned: it outlives the device so that a test can still read the
    // bytes, and it must exist for as long as the device may write.
    explicit BudgetDevice(qint64 budget, QByteArray *sink) : m_budget(budget), m_sink(sink)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // A write is taken whole or not at all. With a budget of 10 and an empty sink, 10 bytes
        // pass, while 11 fail and leave the sink empty.
        if (m_sink->size() + size > m_budget) {
            // This text has to come through the recorder unchanged; failingDevice compares it with
            // the message thrown.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_sink->append(data, size);
        return size;
    }

private:
    qint64 m_budget;
    QByteArray *m_sink;
};

// A recorder on the tiny definition that writes into memory.
struct MemoryRecording {
    vl::ini::IniFile definition = tinyDefinition();
    SilentHost host;
    // Keeps a pointer to the host, so the host has to be declared above it.
    vl::expr::ExpressionEvaluator evaluator{&host};
    DatalogRecorder recorder;
    QByteArray bytes;
    // Counts the calls to openDevice, which lets a test tell a refusal made before opening from
    // one made after it.
    int opened = 0;

    explicit MemoryRecording(qint64 budget = std::numeric_limits<qint64>::max())
    {
        // Must be set before start, which asks it for the device. The path is ignored, and the
        // recorder takes ownership of the device it gets. The lambda captures this, so the struct
        // has to stay where it was built.
        recorder.openDevice = [this, budget](const QString &) {
            ++opened;
            return std::unique_ptr<QIODevice>(new BudgetDevice(budget, &bytes));
        };
    }

    // The defaults keep every sample, ask for no particular channels and set showMap to 1, the
    // condition under which the map entry is recorded.
    void start(int rate = 0, const QStringList &channels = {},
               const DatalogRecorder::Values &values = {{QStringLiteral("showMap"), 1}})
    {
        recorder.start(QStringLiteral("memory.mlg"), definition, evaluator, values, rate, channels);
    }

    // Works while the recording is still open: the flush moves what the writer holds back into the
    // byte array, and without it the parse could miss the latest records.
    MlgFile readBack()
    {
        recorder.flushWriter();
        return MlgFile::parse(bytes);
    }
};

QStringList fieldNames(const QList<vl::mlg::MlgField> &fields)
{
    QStringList names;
    for (const auto &field : fields)
        names.append(field.name);
    return names;
}

// Has no value for tps, although the definition logs it, so that field goes without a value in
// each sample.
const DatalogRecorder::Values kSample = {{QStringLiteral("rpm"), 3000}, {QStringLiteral("map"), 95.5},
                                         {QStringLiteral("afr"), 14.7}, {QStringLiteral("clt"), -12}};

} // namespace

class DatalogRecorderTest : public QObject
{
    Q_OBJECT

private slots:
    // Samples on the recorder's grid: the first sample at or after each due
    // time is kept, one per grid cell; rate 0 keeps every sample.
    void rateGrid_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<int>("untilMs");
        QTest::addColumn<QList<double>>("keptMs");
        // The due times are 0, 10, 20 and 30 ms, and the samples that reach them come at 0, 12, 21
        // and 30. Due times stay on the grid: counted from the last kept sample, 12 + 10 = 22
        // would have given 24 instead of 21.
        QTest::newRow("100 per second, samples every 3 ms") << 100 << 3 << 30 << QList<double>{0, 12, 21, 30};
        QTest::newRow("every sample at rate 0") << 0 << 3 << 9 << QList<double>{0, 3, 6, 9};
        QTest::newRow("10 per second, samples every 40 ms") << 10 << 40 << 400
                                                             << QList<double>{0, 120, 200, 320, 400};
    }

    void rateGrid()
    {
        QFETCH(int, rate);
        QFETCH(int, everyMs);
        QFETCH(int, untilMs);
        QFETCH(QList<double>, keptMs);
        MemoryRecording recording;
        recording.start(rate);
        for (int t = 0; t <= untilMs; t += everyMs)
            recording.recorder.recordSample(kSample, qint64(t) * 1000, false);
        const MlgFile log = recording.readBack();
        QList<double> times;
        // The log holds seconds in single precision, so 12 ms does not read back exactly. Rounding
        // to whole microseconds before going to milliseconds gives a plain 12 again.
        for (const auto &record : log.records)
            times.append(std::round(record.time * 1000000) / 1000);
        QCOMPARE(times, keptMs);
        // The count covers kept samples, not offered ones: in the first row 11 are offered and 4
        // are kept.
        QCOMPARE(recording.recorder.sampleCount(), keptMs.size());
    }

    // Every refusal comes before the file is opened.
    void refusalsLeaveNoFile_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<bool>("mapShown");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate 30") << 30 << QStringList() << true << "Choose a supported recording rate.";
        QTest::newRow("five channels") << 0 << QStringList{"rpm", "map", "afr", "clt", "tps"} << true
                                       << "A widget can record at most four channels.";
        // One unknown name refuses the whole start, even though rpm beside it is valid.
        QTest::newRow("unknown channel") << 0 << QStringList{"rpm", "boost"} << true << "Unknown channel: boost";
        QTest::newRow("only time requested")
            << 0 << QStringList{"time"} << true << "No enabled datalog channels in this definition.";
        // An empty message marks the one row in which start has to succeed.
        QTest::newRow("requested entry disabled") << 0 << QStringList{"map"} << false << "";
    }

    void refusalsLeaveNoFile()
    {
        QFETCH(int, rate);
        QFETCH(QStringList, channels);
        QFETCH(bool, mapShown);
        QFETCH(QString, message);
        MemoryRecording recording;
        const QString text = thrownText([&] {
            recording.start(rate, channels, {{QStringLiteral("showMap"), mapShown ? 1.0 : 0.0}});
        });
        QCOMPARE(text, message);
        QCOMPARE(recording.opened, message.isEmpty() ? 1 : 0);
        QCOMPARE(recording.recorder.isOpen(), message.isEmpty());
        if (message.isEmpty()) {
            // A disabled entry that is asked for is still an output channel.
            const auto batch = recording.recorder.takeBatch();
            // Time is put first though it was not asked for. The disabled entry lends nothing to
            // the field: it carries the channel's own name, category and 2 digits, where the
            // enabled entry gives MAP, Engine and 1 digit.
            QCOMPARE(fieldNames(batch.fields), (QStringList{"Time", "map"}));
            QCOMPARE(batch.fields[1].category, QStringLiteral("Live graph"));
            QCOMPARE(batch.fields[1].dataType, 7);
            QCOMPARE(batch.fields[1].digits, 2);
            QCOMPARE(batch.fields[1].units, QStringLiteral("kPa"));
        }
    }

    void conditionsDisableEntries_data()
    {
        QTest::addColumn<double>("showMap");
        QTest::addColumn<bool>("mapRecorded");
        QTest::newRow("true") << 1.0 << true;
        QTest::newRow("zero") << 0.0 << false;
        // NaN and infinity both differ from 0, so a plain test against zero would enable the
        // entry; a condition has to be finite as well.
        QTest::newRow("NaN") << kNaN << false;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
    }

    void conditionsDisableEntries()
    {
        QFETCH(double, showMap);
        QFETCH(bool, mapRecorded);
        MemoryRecording recording;
        recording.start(0, {}, {{QStringLiteral("showMap"), showMap}});
        QCOMPARE(recording.recorder.channels().contains(QStringLiteral("map")), mapRecorded);
    }

    // Labels become field names: Latin-1 only in the file, 33 characters,
    // unique without regard to case; types and digits follow the entry.
    void fieldLayout()
    {
        MemoryRecording recording;
        // Labels are read when the recording starts, so they are changed before it. Entry and
        // field positions differ further on: entry 3 names field 3, but entry 6 names field 5 and
        // entry 7 names field 6.
        recording.definition.DatalogEntries[3].Label = QStringLiteral("Lambda é ок");
        recording.definition.DatalogEntries[6].Label = QString(40, u'x');
        recording.definition.DatalogEntries[7].Label = QString(33, u'X') + QStringLiteral("tail");
        recording.start();
        const DatalogStreamBatch batch = recording.recorder.takeBatch();
        QCOMPARE(batch.channels, (QStringList{"time", "rpm", "map", "afr", "afr2", "clt", "tps"}));
        // The two Cyrillic letters become question marks and é stays. The 40 x are cut to 33. The
        // last label is cut to 33 X, which equals the x name but for case, so it gives up two more
        // characters to fit "_2" within 33.
        QCOMPARE(fieldNames(batch.fields),
                 (QStringList{"Time", "RPM", "MAP", QStringLiteral("Lambda é ??"), "afr", QString(33, u'x'),
                              QString(31, u'X') + "_2"}));
        const MlgFile log = recording.readBack();
        // The batch name still has its é while the name read back does not, so names from the two
        // sources cannot be compared directly.
        QCOMPARE(log.fields[3].name, QStringLiteral("Lambda ? ??"));
        QCOMPARE(*log.info, QStringLiteral("Velmora Datalog"));
        QCOMPARE(log.version, 2);

        struct Expected {
            quint8 type;
            int digits;
            const char *category;
            const char *units;
        };
        const QList<Expected> expected = {{7, 3, "Time", "s"},       {5, 0, "Engine", "rpm"}, {7, 1, "Engine", "kPa"},
                                          {0, 2, "Engine", "AFR"},   {2, 9, "Engine", "AFR"}, {1, 0, "Sensors", "C"},
                                          {3, 2, "Sensors", "%"}};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(log.fields[i].dataType, expected[i].type);
            QCOMPARE(int(log.fields[i].digits), expected[i].digits);
            QCOMPARE(log.fields[i].category, QString::fromLatin1(expected[i].category));
            QCOMPARE(log.fields[i].units, QString::fromLatin1(expected[i].units));
        }
    }

    void collidingLabels()
    {
        MemoryRecording recording;
        recording.start();
        const QStringList names = fieldNames(recording.recorder.takeBatch().fields);
        // The first label keeps its name and the later one takes the suffix, in its own letter
        // case. The names are settled by start, before any sample.
        QCOMPARE(names.mid(3, 2), (QStringList{"AFR", "afr_2"}));
    }

    void requestedChannels()
    {
        MemoryRecording recording;
        // The empty name is dropped, not refused as an unknown channel. The request's order has no
        // effect on the order of the fields.
        recording.start(0, {QStringLiteral("clt"), QStringLiteral("iat"), QStringLiteral("rpm"), QString()});
        const DatalogStreamBatch batch = recording.recorder.takeBatch();
        // Datalog entries first, in definition order, then the other channels.
        QCOMPARE(batch.channels, (QStringList{"time", "rpm", "clt", "iat"}));
        QCOMPARE(fieldNames(batch.fields), (QStringList{"Time", "RPM", "Coolant", "iat"}));
        QCOMPARE(batch.fields[3].category, QStringLiteral("Live graph"));
    }

    void existingFileIsNeverReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.mlg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier log");
        file.close();
        vl::ini::IniFile definition = tinyDefinition();
        SilentHost host;
        vl::expr::ExpressionEvaluator evaluator(&host);
        DatalogRecorder recorder;
        // Here openDevice is left as the recorder sets it up, so the real file handling is tested.
        // The check asks for some message, not for a given wording.
        QVERIFY(!thrownText([&] { recorder.start(path, definition, evaluator, {}, 0, {}); }).isEmpty());
        QVERIFY(!recorder.isOpen());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier log"));
    }

    void samplesAndBatches()
    {
        MemoryRecording recording;
        recording.start();
        // With no record to attach to, this marker is dropped without an error; the counts of 1
        // below, in batch and file, are for the second marker alone.
        recording.recorder.addMarker(QStringLiteral("before any record"));
        recording.recorder.recordSample(kSample, 0, true);
        recording.recorder.addMarker(QString(60, u'm'));
        DatalogRecorder::Values partial = kSample;
        partial.remove(QStringLiteral("clt"));
        partial.remove(QStringLiteral("afr"));
        recording.recorder.recordSample(partial, 20000, true);

        const DatalogStreamBatch batch = recording.recorder.takeBatch();
        QCOMPARE(batch.times, (QList<double>{0, 0.02}));
        QCOMPARE(batch.values.size(), batch.fields.size());
        // Values are stored by field and then by sample, and column 0 repeats the times. So
        // values[5][1] is clt in the second sample.
        QCOMPARE(batch.values[0], batch.times);
        QCOMPARE(batch.values[1], (QList<double>{3000, 3000}));
        QVERIFY(std::isnan(batch.values[5][1])); // clt missing from the second snapshot
        QCOMPARE(batch.markers.size(), 1);
        QCOMPARE(batch.markers[0].value(QStringLiteral("text")).toString(), QString(49, u'm'));

        const MlgFile log = recording.readBack();
        QCOMPARE(log.records.size(), 2);
        QCOMPARE(log.markers.size(), 1);
        QCOMPARE(log.markers[0].text, QString(49, u'm'));
        QVERIFY(std::isnan(log.records[1].values[3]) == false);
        QCOMPARE(log.records[1].values[3], 0.0); // a missing value in an integer field
        // The file gives 0 for the missing clt where the batch gives NaN, so only the batch can
        // tell a missing value from a real zero.
        QCOMPARE(log.records[1].values[5], 0.0);

        recording.recorder.stop();
        QVERIFY(!recording.recorder.isOpen());
        // The earlier takeBatch took the samples away, so none come twice. The path and one column
        // per field are still there after stop.
        const DatalogStreamBatch after = recording.recorder.takeBatch();
        QCOMPARE(after.path, QStringLiteral("memory.mlg"));
        QVERIFY(after.times.isEmpty());
        QCOMPARE(after.values.size(), batch.values.size());
    }

    // A sample 400 ms after the last record ends the recording; the file
    // keeps every record before it.
    void gapEndsRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gap.mlg"));
        vl::ini::IniFile definition = tinyDefinition();
        SilentHost host;
        vl::expr::ExpressionEvaluator evaluator(&host);
        DatalogRecorder recorder;
        recorder.start(path, definition, evaluator, {}, 0, {});
        for (qint64 t = 0; t <= 200000; t += 50000)
            recorder.recordSample(kSample, t, true);
        // The last record is at 200 ms and this sample at 600 ms. It is refused and not written,
        // which leaves the 5 records from 0 to 200 ms.
        QCOMPARE(thrownText([&] { recorder.recordSample(kSample, 600000, true); }),
                 QStringLiteral("Recording stopped after a sample gap over 300 ms. The completed log was kept."));
        recorder.stop();
        const MlgFile log = MlgFile::load(path);
        QCOMPARE(log.records.size(), 5);
        QVERIFY(!log.truncated);
        QCOMPARE(log.records.last().time, double(0.2f));
    }

    // A device that fails a write: the error is the device's, and the
    // recording closes when the session stops it.
    void failingDevice_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<bool>("startFails");
        QTest::newRow("header cannot be written") << qint64(10) << true;
        // 2000 bytes hold the header, so start succeeds and the failure comes out of a later
        // recordSample.
        QTest::newRow("a later flush fails") << qint64(2000) << false;
    }

    void failingDevice()
    {
        QFETCH(qint64, budget);
        QFETCH(bool, startFails);
        MemoryRecording recording(budget);
        const QString startError = thrownText([&] { recording.start(); });
        QCOMPARE(startError.isEmpty(), !startFails);
        QString error = startError;
        // Steps of 10 ms stay far below the 300 ms gap limit, so the gap error cannot come before
        // the device's. The loop is skipped when start has already failed.
        for (qint64 t = 0; error.isEmpty() && t < 10000000; t += 10000)
            error = thrownText([&] { recording.recorder.recordSample(kSample, t, true); });
        QCOMPARE(error, QStringLiteral("No space left on device"));
        // Unlike a refused start, a failed write leaves the recorder open, even when it was the
        // header that failed. The caller has to call stop, which may throw again but must still
        // close.
        QVERIFY(recording.recorder.isOpen());
        thrownText([&] { recording.recorder.stop(); });
        QVERIFY(!recording.recorder.isOpen());
    }

    // Stream stamps share the recorder's time base: a stamp that falls
    // behind re-anchors and polls in between keep the clock's time, so
    // "Time" never runs backwards.
    void streamStampsKeepOneTimeBase()
    {
        MemoryRecording recording;
        recording.start();
        // The first stamp becomes time 0 and the third 0.02 s. The fall to 100 sets a new anchor,
        // after which steps count as before: 20100 is 20 ms after 100.
        const qint64 stamps[] = {5000000, 5010000, 5020000, 100, 10100, 20100};
        for (const qint64 stamp : stamps)
            recording.recorder.recordSample(kSample, stamp, true);
        recording.recorder.recordSample(kSample, -1, false);
        // Far ahead of the last stream stamp, 20100, yet not taken as a sample gap, since the poll
        // came between. The next stamp is again 10 ms later.
        recording.recorder.recordSample(kSample, 9000000, true);
        recording.recorder.recordSample(kSample, 9010000, true);
        const MlgFile log = recording.readBack();
        QCOMPARE(log.records.size(), 9);
        QCOMPARE(log.records[0].time, 0.0);
        QCOMPARE(log.records[2].time, double(0.02f));
        for (qsizetype i = 1; i < log.records.size(); ++i)
            QVERIFY2(log.records[i].time >= log.records[i - 1].time, qPrintable(QString::number(i)));
        QCOMPARE(qRound((log.records[5].time - log.records[3].time) * 1000), 20);
        QCOMPARE(qRound((log.records[8].time - log.records[7].time) * 1000), 10);
    }

    // After 655.36 s the 10-microsecond stamp comes round to 0 and is
    // written as 1.
    void stampZeroAfterFirstIsOne()
    {
        MemoryRecording recording;
        recording.start();
        // Steps of 256 ms stay under the 300 ms gap limit, and 2560 of them land exactly on 655.36
        // s.
        for (qint64 t = 0; t <= 655360000; t += 256000)
            recording.recorder.recordSample(kSample, t, true);
        const MlgFile log = recording.readBack();
        QCOMPARE(log.records.first().timestamp, 0);
        QCOMPARE(log.records.last().time, double(655.36f));
        QCOMPARE(log.records.last().timestamp, 1);
    }

    void secondStartRefused()
    {
        MemoryRecording recording;
        recording.start();
        QCOMPARE(thrownText([&] { recording.start(); }), QStringLiteral("A recording is already running."));
        // Still 1, so the second start was refused before it could open another device over the
        // running recording.
        QCOMPARE(recording.opened, 1);
    }
};

QTEST_GUILESS_MAIN(DatalogRecorderTest)
#include "tst_datalogrecorder.moc"
