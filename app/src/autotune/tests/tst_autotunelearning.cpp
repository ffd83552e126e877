// AutoTune against a synthetic engine, end to end: a live run on the
// simulated ECU and a replay of a log recorded against the start table must
// both land near the engine's true VE. Writes
// <build>/test-artifacts/autotune/live.csv and replay.csv.

#include "AutoTuneProject.h"

#include <QTest>

namespace {

// VL_BINARY_DIR is a string literal set at compile time and joined to the folder here, so
// "live.csv" lands in the build tree whatever the working directory is.
QString artifact(const QString &name)
{
    return QStringLiteral(VL_BINARY_DIR "/test-artifacts/autotune/") + name;
}

// One weight per cell, in the order of the engine's cells. check() pairs it index by index with
// the VE values, so the two lists must keep the same order.
QList<double> weights(const AutoTuneController &tune)
{
    QList<double> result;
    for (const vl::autotune::AutoTuneCellStats &cell : tune.engine().cells)
        result.append(cell.totalWeight);
    return result;
}

// A failing QVERIFY in here by default returns from check() only, not from the test that called
// it.
void check(const AutoTuneEngineModel &model, const QList<double> &final, const QList<double> &weight,
           const QString &name)
{
    QVERIFY(model.writeCsv(artifact(name + ".csv"), final, weight));
    const auto e = model.errors(final, weight);
    qInfo("%s: %d cells of weight >= 50, RMS error %.2f %% (from %.2f %%), worst %.2f %%", qPrintable(name), e.cells,
          e.rms * 100, e.startRms * 100, e.worst * 100);
    // At least 40 % of the cells must carry weight, in whole numbers: for a size of 16, 256 * 4 =
    // 1024, so 103 cells pass and 102 fail. Without this a few good cells could carry the error
    // limits below.
    QVERIFY2(e.cells * 10 >= AutoTuneEngineModel::kSize * AutoTuneEngineModel::kSize * 4,
             qPrintable(QString::number(e.cells)));
    // The start table must be at least 6 % off over the same cells. Reaching 2.5 % then proves
    // learning, as a table left alone would fail.
    QVERIFY(e.startRms >= 0.06);
    QVERIFY(e.rms <= 0.025);
    QVERIFY(e.worst <= 0.10);
}

} // namespace

class AutoTuneLearningTest : public QObject
{
    Q_OBJECT

private slots:
    void liveOnTheSimulatedEcu()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        QVERIFY(p.connect());
        // The ECU's own polls stay away: the samples come from the model.
        QObject::disconnect(p.app->commsController(), &CommsController::autoTuneSample, p.app.get(), nullptr);
        AutoTuneController &tune = p.tune();
        const AutoTuneEngineModel &model = p.model;
        const double t0 = 1.0e6;
        QVERIFY(tune.startSession(false, t0));
        // Starts with the table before any correction, since the first lookups below ask for times
        // before t0.
        AutoTuneEngineModel::VeHistory inForce(p.ve());
        int corrections = 0;
        for (int k = 0; k < model.sampleCount(); ++k) {
            const double rel = k / AutoTuneEngineModel::kSampleRate;
            const double load = model.loadAt(rel);
            const double rpm = model.rpmAt(rel);
            // The sensor sees the mixture late: with a delay of 0.2 s, the sample at rel 10 is
            // computed from the table in force at t0 + 9.8.
            const double afr = model.measuredAfr(rel, inForce.at(t0 + rel - model.delaySeconds(load, rpm)));
            tune.applySample(AutoTuneProject::channels(rpm, load, afr, model.targetAfr(load)), t0 + rel);
            // The table is recorded only when a sample caused a correction, and under that
            // sample's time, so later samples feel it once the delay has passed.
            if (tune.engine().totalCorrections != corrections) {
                corrections = tune.engine().totalCorrections;
                inForce.record(t0 + rel, p.ve());
            }
        }
        // Must come before stop(): a session that ended by itself partway would leave a half
        // learned table.
        QVERIFY2(tune.active(), qPrintable(tune.status()));
        const QList<double> final = p.ve();
        const QList<double> weight = weights(tune);
        tune.stop();
        check(model, final, weight, QStringLiteral("live"));
        // The simulated ECU's VE page holds the tune's.
        QTRY_COMPARE_WITH_TIMEOUT(p.ecuPage(2).left(512), p.manager().pageImages().value(2).left(512), 10000);
    }

    void replayOfALog()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        const AutoTuneEngineModel &model = p.model;
        QList<QList<double>> records;
        records.reserve(model.sampleCount());
        for (int k = 0; k < model.sampleCount(); ++k) {
            const double rel = k / AutoTuneEngineModel::kSampleRate;
            const double load = model.loadAt(rel);
            // The values follow the column names given to mlgLog below. The AFR comes from the
            // start table throughout, because a recorded engine does not react to the corrections.
            records.append({rel, model.rpmAt(rel), load, 30, 90, model.measuredAfr(rel, model.startTable()),
                            model.targetAfr(load)});
        }
        const QString path = p.projects.filePath(QStringLiteral("drive.mlg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mlgLog({"Time", "RPMValue", "MAPValue", "TPS", "coolant", "AFRValue", "AFRTarget"}, records));
        // Closed before the replay opens the path, so that no buffered records are missing.
        file.close();

        AutoTuneController &tune = p.tune();
        QVERIFY(tune.replayLog(path));
        QTRY_VERIFY_WITH_TIMEOUT(!tune.active(), 120000);
        // A failed replay is inactive too; only the status tells the two ends apart.
        QVERIFY2(tune.status().startsWith(QLatin1String("Datalog applied")), qPrintable(tune.status()));
        check(model, p.ve(), weights(tune), QStringLiteral("replay"));
    }
};

QTEST_MAIN(AutoTuneLearningTest)
#include "tst_autotunelearning.moc"
