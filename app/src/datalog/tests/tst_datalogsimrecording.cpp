// Recording from the simulated ECU: the datalog controller's requests reach
// the ECU session on its own "comms" thread, the recorder writes the file,
// and the batches build the live log, polling and streaming.

#include "datalog/DatalogController.h"

#include "SessionHarness.h"

#include "mlg/MlgFile.h"
#include "tune/TuneCodec.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

constexpr int kConnectTimeoutMs = 20000;

QString artifactPath(const QString &name)
{
    const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/datalog");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile::remove(path);
    return path;
}

void wire(DatalogController &datalog, CommsController *comms)
{
    QObject::connect(&datalog, &DatalogController::startRequested, comms, &CommsController::startLogging);
    QObject::connect(&datalog, &DatalogController::stopRequested, comms, &CommsController::stopLogging);
    QObject::connect(&datalog, &DatalogController::markerRequested, comms, &CommsController::addLogMarker);
    QObject::connect(comms, &CommsController::loggingChanged, &datalog, &DatalogController::setRecordingState);
    QObject::connect(comms, &CommsController::loggedBatch, &datalog, &DatalogController::appendLiveBatch);
}

// Times of the records in order; the largest step between two of them.
double largestStep(const vl::mlg::MlgFile &log)
{
    double step = 0;
    for (qsizetype i = 1; i < log.records.size(); ++i)
        step = std::max(step, log.records[i].time - log.records[i - 1].time);
    return step;
}

bool timesNeverFall(const vl::mlg::MlgFile &log)
{
    for (qsizetype i = 1; i < log.records.size(); ++i) {
        if (log.records[i].time < log.records[i - 1].time)
            return false;
    }
    return true;
}

// Turns the fast link on in the simulated ECU's memory, as writing the
// switch from a dialog would. False without a simulated ECU.
bool allowFastLink(SessionHarness &session)
{
    vl::tune::Tune tune = session.tune;
    tune.fields.find(QStringLiteral("fenkRfcEnable"))->bitsRawValue = 1;
    const vl::comms::PageImages pages = vl::tune::TuneCodec().encodePages(tune, session.definition);
    bool written = false;
    session.onCommsThread([&] {
        vl::comms::SimEcuConnection *sim = session.controller->simulatedEcu();
        if (!sim)
            return;
        for (auto it = pages.begin(); it != pages.end(); ++it)
            sim->pages.insert(it.key(), it.value());
        written = true;
    });
    return written;
}

} // namespace

class DatalogSimRecordingTest : public QObject
{
    Q_OBJECT

private slots:
    void recordsAndReopens_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("seconds");
        QTest::newRow("polling") << false << "sim-recording.mlg" << 2;
        QTest::newRow("fast-link stream") << true << "sim-stream-recording.mlg" << 1;
    }

    void recordsAndReopens()
    {
        QFETCH(bool, streaming);
        QFETCH(QString, fileName);
        QFETCH(int, seconds);
        SessionHarness session({}, QStringLiteral("session-datalog.ini"));
        session.tune.fields.find(QStringLiteral("fenkRfcEnable"))->bitsRawValue = streaming ? 1 : 0;
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy ticks(session.controller, &CommsController::dataTick);
        QSignalSpy linkChanged(session.controller, &CommsController::fastLinkChanged);
        session.configure();
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connected")), kConnectTimeoutMs);
        QTRY_VERIFY(ticks.size() >= 3);
        QCOMPARE(linkChanged.size(), streaming ? 1 : 0);

        DatalogController datalog;
        wire(datalog, session.controller);
        const QString path = artifactPath(fileName);
        datalog.startRecording(path);
        QTRY_VERIFY_WITH_TIMEOUT(datalog.recording(), 5000);
        QCOMPARE(datalog.error(), QString());
        // A marker before the first sample has no time to sit at and is
        // dropped: the marker goes in once the recording holds a sample.
        QTRY_VERIFY_WITH_TIMEOUT(datalog.recordedSamples() > 0, 5000);
        datalog.addMarker(QStringLiteral("pull"));
        QTRY_VERIFY_WITH_TIMEOUT(datalog.recordedSeconds() >= seconds, seconds * 10000);
        datalog.stopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!datalog.recording(), 5000);
        QCOMPARE(datalog.error(), QString());

        const vl::mlg::MlgFile log = vl::mlg::MlgFile::load(path);
        QCOMPARE(log.fields.first().name, QStringLiteral("Time"));
        QCOMPARE(log.info.value_or(QString()), QStringLiteral("Velmora Datalog"));
        QVERIFY(!log.truncated);
        const double recorded = log.records.last().time;
        if (!streaming) {
            // 50 per second on the rate grid: one record per 20 ms cell at
            // most, and most cells filled (fewer when polls come late).
            const QString count = QString::number(log.records.size());
            QVERIFY2(log.records.size() <= qRound(recorded * 50) + 2, qPrintable(count));
            QVERIFY2(log.records.size() >= qRound(recorded * 50 * 0.6), qPrintable(count));
        } else {
            QVERIFY(log.records.size() >= 10);
        }
        for (qsizetype i = 1; i < log.records.size(); ++i)
            QVERIFY(log.records[i].time >= log.records[i - 1].time);
        QVERIFY(recorded >= seconds);

        // The live log holds what the file holds; reopening the file
        // replaces it in the same tab.
        QTRY_COMPARE(datalog.recordCount(), int(log.records.size()));
        QVERIFY(datalog.liveLog());
        QCOMPARE(datalog.markers().size(), 1);
        datalog.openLog(path);
        QTRY_VERIFY_WITH_TIMEOUT(!datalog.busy(), 10000);
        QCOMPARE(datalog.error(), QString());
        QCOMPARE(datalog.tabs().size(), 1);
        QVERIFY(!datalog.liveLog());
        QCOMPARE(datalog.recordCount(), int(log.records.size()));
    }

    // A recording started while polling goes on when the fast link comes up
    // and the session switches to the stream: one time base throughout.
    void pollingSwitchedToStreaming()
    {
        SessionHarness session({}, QStringLiteral("session-datalog.ini"));
        session.tune.fields.find(QStringLiteral("fenkRfcEnable"))->bitsRawValue = 0;
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy ticks(session.controller, &CommsController::dataTick);
        QSignalSpy linkChanged(session.controller, &CommsController::fastLinkChanged);
        session.configure();
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connected")), kConnectTimeoutMs);
        QTRY_VERIFY(ticks.size() >= 3);
        QCOMPARE(linkChanged.size(), 0);

        DatalogController datalog;
        wire(datalog, session.controller);
        const QString path = artifactPath(QStringLiteral("sim-switch-recording.mlg"));
        datalog.startRecording(path);
        QTRY_VERIFY_WITH_TIMEOUT(datalog.recording(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(datalog.recordedSeconds() >= 0.5, 10000);

        QVERIFY(allowFastLink(session));
        QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->retryFastLink(); });
        QTRY_COMPARE_WITH_TIMEOUT(linkChanged.size(), 1, 10000);
        QVERIFY(linkChanged.first().at(0).toBool());
        const double switchedAt = datalog.recordedSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(!datalog.recording() || datalog.recordedSeconds() >= switchedAt + 1.0, 10000);
        const bool kept = datalog.recording();
        datalog.stopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!datalog.recording(), 5000);

        const vl::mlg::MlgFile log = vl::mlg::MlgFile::load(path);
        QCOMPARE(log.fields.first().name, QStringLiteral("Time"));
        QVERIFY(!log.truncated);
        QVERIFY(timesNeverFall(log));
        if (kept) {
            // The stream took over within the gap limit: records on both
            // sides of the switch, no step of 300 ms or more.
            QCOMPARE(datalog.error(), QString());
            QVERIFY2(log.records.last().time >= switchedAt + 1.0, qPrintable(QString::number(log.records.last().time)));
            QVERIFY2(largestStep(log) <= 0.3, qPrintable(QString::number(largestStep(log))));
            // Polled records before the switch lie on the 50 Hz grid; the
            // stream's are not rate-limited and come much closer together.
            const auto after = std::count_if(log.records.begin(), log.records.end(),
                                             [&](const auto &r) { return r.time > switchedAt + 0.2; });
            const double span = log.records.last().time - (switchedAt + 0.2);
            QVERIFY2(after > span * 50 * 2, qPrintable(QString::number(after)));
            QVERIFY(log.records.first().time < switchedAt - 0.2);
        } else {
            // The switch took longer: the recording ended at the gap and the
            // log up to it was kept.
            QCOMPARE(datalog.error(),
                     QStringLiteral("Recording stopped after a sample gap over 300 ms. The completed log was kept."));
        }
        QTRY_COMPARE(datalog.recordCount(), int(log.records.size()));
        datalog.openLog(path);
        QTRY_VERIFY_WITH_TIMEOUT(!datalog.busy(), 10000);
        QCOMPARE(datalog.error(), QString());
        QCOMPARE(datalog.tabs().size(), 1);
        QCOMPARE(datalog.recordCount(), int(log.records.size()));
    }

    void refusedWithoutConnection()
    {
        SessionHarness session({}, QStringLiteral("session-datalog.ini"));
        DatalogController datalog;
        wire(datalog, session.controller);
        datalog.startRecording(artifactPath(QStringLiteral("refused.mlg")));
        QTRY_COMPARE(datalog.error(), QStringLiteral("Connect to an ECU before recording."));
        QVERIFY(!datalog.recording());
        QVERIFY(!QFile::exists(QStringLiteral(VL_BINARY_DIR "/test-artifacts/datalog/refused.mlg")));
    }
};

QTEST_MAIN(DatalogSimRecordingTest)
#include "tst_datalogsimrecording.moc"
