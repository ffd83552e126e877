/*
 * Runs the tuner against a simulated engine and checks that the VE table it arrives at is close to
 * the model's true one. runAgainstModel feeds the samples, applies the suggested changes to a tune
 * at the write rate, and returns that tune with the weight each cell gathered. The test lets the
 * model judge both, once with live feedback and once as a replay.
 */
#include "autotune/AutoTuneEngine.h"

#include "AutoTuneEngineModel.h"

#include <QTest>

#include <cmath>

using namespace vl::autotune;
using vl::autotune::test::AutoTuneEngineModel;

namespace {

// Drives the engine the way the controller does: one sample per 10 ms, a
// write step every 1 / UpdateRateHz seconds that stores the suggestions as
// the tune would (steps of 0.1). A live run measures against the VE table in
// force one delay back and records each write as a VE snapshot; a replay
// measures against the start table throughout and records none.
struct Run {
    // The VE table as written so far, row by row; it begins as the model's start table.
    QList<double> tune;
    QList<double> weights;
};

Run runAgainstModel(const AutoTuneEngineModel &model, bool live)
{
    AutoTuneEngine engine;
    engine.setAxes(model.loadAxis(), model.rpmAxis());
    Run run{model.startTable(), {}};
    // Begins with the start table, since the first samples look one delay back to a time before
    // any write.
    AutoTuneEngineModel::VeHistory inForce(run.tune);
    const double t0 = 1000.0;
    engine.start(run.tune, t0);
    double lastWrite = t0;
    const double interval = 1 / engine.config["UpdateRateHz"].toDouble();
    for (int k = 0; k < model.sampleCount(); ++k) {
        // Computed from k instead of adding up steps, so rounding does not build up over the run.
        const double t = t0 + k / AutoTuneEngineModel::kSampleRate;
        const double rel = t - t0;
        AutoTuneSample s;
        s.time = t;
        s.map = model.loadAt(rel);
        s.rpm = model.rpmAt(rel);
        s.tps = 30;
        s.clt = 90;
        s.targetAfr = model.targetAfr(s.map);
        const double delay = model.delaySeconds(s.map, s.rpm);
        s.afr = model.measuredAfr(rel, live ? inForce.at(t - delay) : model.startTable());
        engine.processSample(s);
        if (t - lastWrite < interval)
            continue;
        lastWrite = t;
        bool changed = false;
        for (const AutoTuneCellChange &change : engine.pendingChanges(run.tune)) {
            const int index = change.row * engine.columns() + change.column;
            // Rounding comes before the comparison, so a suggestion of 50.04 for a stored 50.0 is
            // no change and is not counted as a correction.
            const double stored = std::round(change.value * 10) / 10;
            if (stored == run.tune[index])
                continue;
            // Needs the old value, so it has to come before the tune entry is overwritten.
            engine.recordCorrection(index, run.tune[index], stored);
            run.tune[index] = stored;
            changed = true;
        }
        if (changed && live) {
            // One snapshot per write step, after all its changes. The engine and the model's
            // history get the same table and time, so their delayed lookups agree.
            engine.recordVeSnapshot(run.tune, t);
            inForce.record(t, run.tune);
        }
    }
    for (const AutoTuneCellStats &cell : engine.cells)
        run.weights.append(cell.totalWeight);
    return run;
}

} // namespace

class AutoTuneConvergenceTest : public QObject
{
    Q_OBJECT

private slots:
    void convergesOnTheTrueVe_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("replay") << false;
    }
    void convergesOnTheTrueVe()
    {
        QFETCH(bool, live);
        const AutoTuneEngineModel model;
        const Run run = runAgainstModel(model, live);
        const auto e = model.errors(run.tune, run.weights);
        const QString name = live ? QStringLiteral("engine-live") : QStringLiteral("engine-replay");
        QVERIFY(model.writeCsv(QStringLiteral(VL_BINARY_DIR "/test-artifacts/autotune/") + name + ".csv", run.tune,
                               run.weights));
        qInfo("%s: %d cells of weight >= 50, RMS error %.2f %% (from %.2f %%), worst %.2f %%", qPrintable(name),
              e.cells, e.rms * 100, e.startRms * 100, e.worst * 100);
        // At least four tenths of the cells must count; otherwise a small error could rest on very
        // few of them.
        QVERIFY2(e.cells * 10 >= AutoTuneEngineModel::kSize * AutoTuneEngineModel::kSize * 4,
                 qPrintable(QString::number(e.cells)));
        // The start table has to be clearly off, by 6 % RMS or more, for an end error of 2.5 % to
        // show learning.
        QVERIFY(e.startRms >= 0.06);
        QVERIFY(e.rms <= 0.025);
        QVERIFY(e.worst <= 0.10);
    }
};

QTEST_GUILESS_MAIN(AutoTuneConvergenceTest)
#include "tst_autotuneconvergence.moc"
