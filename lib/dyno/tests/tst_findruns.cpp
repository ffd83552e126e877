#include "dyno/DynoFormulas.h"
#include "dyno/PullDetection.h"
#include "dyno/RunPower.h"
#include "dyno/Smoothing.h"

#include <QTest>

#include <cmath>

using namespace vl::dyno;

namespace {

// A car driven at constant wheel power in third gear from 2000 rpm until
// 6800 rpm, one sample every 30 ms: v^2 = v0^2 + 2 P t / m.
QList<Sample> constantPowerPull(const VehicleParameters &p, double hp, double startTime)
{
    const double k = vl::dyno::rpmFromSpeed(p.gearRatios.at(2), p.finalDrive, p.tireDiameterIn);
    const double vStart = 2000 / k * 88 / 60; // ft/s
    const double slugs = (p.weightLb + p.occupantLb) / 32.17;
    QList<Sample> samples;
    for (double t = 0;; t += 0.03) {
        const double vSquared = 2 * hp * 550 * t / slugs + vStart * vStart;
        const double mph = std::sqrt(vSquared) * 60 / 88;
        const double rpm = k * mph;
        if (rpm > 6800)
            break;
        samples.append({startTime + t, std::round(rpm), 100.0, mph});
    }
    return samples;
}

// Two pulls of 180 and 220 hp with a lift of the throttle between them.
QList<Sample> twoPullLog(const VehicleParameters &p, double throttleOff = 0.0)
{
    QList<Sample> samples = constantPowerPull(p, 180, 1.0);
    const Sample last = samples.constLast();
    for (int i = 1; i <= 30; ++i)
        samples.append({last.time + i * 0.03, 6800.0 - 120 * i, throttleOff, last.speedMph});
    samples.append(constantPowerPull(p, 220, samples.constLast().time + 1.0));
    return samples;
}

VehicleParameters plainWheelPower()
{
    VehicleParameters p;
    p.sae = false;
    p.includeDrag = false;
    p.gear = 0;
    return p;
}

// rpm from `from` in steps of `step` per 0.05 s, full throttle.
QList<Sample> ramp(double from, double to, double step, double startTime = 0, double throttle = 100)
{
    QList<Sample> samples;
    double t = startTime;
    for (double rpm = from; rpm <= to; rpm += step, t += 0.05)
        samples.append({t, rpm, throttle, rpm / 67.0});
    return samples;
}

VehicleParameters unthinned()
{
    VehicleParameters p;
    p.maxRateHz = 0;
    return p;
}

} // namespace

class FindRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void constantPowerPullsAreRecovered()
    {
        const VehicleParameters p = plainWheelPower();
        const QList<Sample> log = twoPullLog(p);
        QCOMPARE(log.size(), 635);
        const QList<Run> runs = findRuns(log, p);
        QCOMPARE(runs.size(), 2);
        const double expected[] = {180, 220};
        for (int i = 0; i < 2; ++i) {
            const Run &run = runs.at(i);
            QCOMPARE(run.gear, 3);
            QVERIFY(run.gearDetected);
            QVERIFY2(std::abs(run.peakPower / expected[i] - 1) < 0.03,
                     qPrintable(QStringLiteral("peak %1 hp, expected %2").arg(run.peakPower).arg(expected[i])));
            QVERIFY(run.points.size() >= p.minPoints);
            QCOMPARE(run.startTime, log.at(run.firstSample).time);
            QCOMPARE(run.endTime, log.at(run.lastSample).time);
            QCOMPARE(run.points.at(0).wheelPower, run.points.at(1).wheelPower);
            const double k = gearRpmPerMph(p, 3);
            for (const Point &point : run.points) {
                QCOMPARE(point.speedMph, point.rpm / k);
                QCOMPARE(point.dragPower, 0.0);
            }
            for (qsizetype j = 1; j < run.points.size(); ++j)
                QVERIFY(run.points.at(j).rpm > run.points.at(j - 1).rpm);
        }
        // Pull A ends on the throttle lift, before pull B begins.
        QVERIFY(runs.at(0).lastSample < runs.at(1).firstSample);
        QVERIFY(log.at(runs.at(0).lastSample).throttle >= p.minThrottle);
    }

    void sameSamplesGiveTheSameRuns()
    {
        const VehicleParameters p = plainWheelPower();
        const QList<Sample> log = twoPullLog(p);
        const QList<Run> first = findRuns(log, p);
        const QList<Run> second = findRuns(log, p);
        QCOMPARE(first.size(), second.size());
        for (qsizetype i = 0; i < first.size(); ++i) {
            QCOMPARE(first.at(i).peakPower, second.at(i).peakPower);
            QCOMPARE(first.at(i).points.size(), second.at(i).points.size());
        }
    }

    void withoutThrottleAFallOfRpmEndsThePull()
    {
        const VehicleParameters p = plainWheelPower();
        QList<Sample> log = twoPullLog(p);
        for (Sample &s : log)
            s.throttle = qQNaN();
        const QList<Run> runs = findRuns(log, p);
        QCOMPARE(runs.size(), 2);
        QVERIFY(std::abs(runs.at(0).peakPower / 180 - 1) < 0.03);
        QVERIFY(std::abs(runs.at(1).peakPower / 220 - 1) < 0.03);
    }

    void correctionsScaleThePower()
    {
        VehicleParameters p = plainWheelPower();
        const QList<Sample> log = constantPowerPull(p, 200, 0);
        const double wheel = findRuns(log, p).at(0).peakPower;
        p.dynoFactor = 1.09;
        QCOMPARE(findRuns(log, p).at(0).peakPower, wheel * 1.09);
        p.dynoFactor = 1.0;
        p.drivetrainLossPct = 100; // taken as 90
        QCOMPARE(findRuns(log, p).at(0).peakPower, wheel / (1 - 0.9));
        p.drivetrainLossPct = -5; // taken as 0
        QCOMPARE(findRuns(log, p).at(0).peakPower, wheel);
        p.drivetrainLossPct = 0;
        p.sae = true;
        QCOMPARE(findRuns(log, p).at(0).peakPower, wheel * saeCorrection(29.92, 77));
        p.sae = false;
        p.includeDrag = true;
        const Run dragged = findRuns(log, p).at(0);
        QVERIFY(dragged.peakPower > wheel);
        for (const Point &point : dragged.points)
            QCOMPARE(point.dragPower, dragPower(p.dragCoefficient, p.frontalAreaSqFt, point.speedMph));
    }

    void marksAreTheSamplesBeforeEachBoundary()
    {
        // 10 rpm per sample from 2000 to 6000: marks at 2450, 2490, ... 5970
        // and the final sample at 6000.
        const QList<Sample> log = ramp(2000, 6000, 10);
        const QList<Run> runs = findRuns(log, unthinned());
        QCOMPARE(runs.size(), 1);
        const Run &run = runs.at(0);
        QCOMPARE(run.points.size(), 90);
        for (qsizetype i = 0; i + 1 < run.points.size(); ++i)
            QCOMPARE(log.at(run.points.at(i).sampleIndex).rpm, 2450.0 + 40 * i);
        QCOMPARE(log.at(run.points.constLast().sampleIndex).rpm, 6000.0);
        QCOMPARE(run.firstSample, 45);
        QCOMPARE(run.lastSample, 400);
        QCOMPARE(run.startTime, log.at(45).time);
    }

    void aPullAboveTheStartCarriesTheBoundary()
    {
        // From 3000 rpm in steps of 20: the boundary moves to 3010 without a
        // mark, and the sample at 3000 is the first mark.
        const QList<Sample> log = ramp(3000, 5000, 20);
        const QList<Run> runs = findRuns(log, unthinned());
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0).firstSample, 0);
        QCOMPARE(log.at(runs.at(0).points.at(1).sampleIndex).rpm, 3040.0);
    }

    void aJumpOverSeveralBoundariesMakesOneMark()
    {
        QList<Sample> log = ramp(2000, 3000, 10);
        log.append(ramp(3500, 5000, 10, log.constLast().time + 0.05));
        const Run run = findRuns(log, unthinned()).at(0);
        QList<double> markRpm;
        for (const Point &point : run.points)
            markRpm.append(log.at(point.sampleIndex).rpm);
        QVERIFY(markRpm.contains(2970.0));
        QVERIFY(markRpm.contains(3000.0));
        QVERIFY(!markRpm.contains(3010.0));
        QVERIFY(markRpm.contains(3530.0));
        QCOMPARE(markRpm.indexOf(3530.0), markRpm.indexOf(3000.0) + 1);
    }

    void throttleBelowTheMinimumEndsThePull()
    {
        VehicleParameters p = unthinned();
        QList<Sample> atMinimum = ramp(2000, 6000, 20, 0, 80);
        QCOMPARE(findRuns(atMinimum, p).size(), 1);
        QList<Sample> dipped = atMinimum;
        dipped[100].throttle = 79.9; // at 4000 rpm
        const QList<Run> runs = findRuns(dipped, p);
        QCOMPARE(runs.size(), 2);
        QVERIFY(runs.at(0).lastSample < 100);
        QVERIFY(runs.at(1).firstSample > 100);
    }

    void withoutThrottleAFallOfOneStepContinues()
    {
        const VehicleParameters p = unthinned();
        QList<Sample> log;
        for (Sample s : ramp(2000, 4000, 20)) {
            s.throttle = qQNaN();
            log.append(s);
        }
        QList<Sample> fallOfOneStep = log;
        for (Sample s : ramp(3960, 6000, 20, log.constLast().time + 0.05)) {
            s.throttle = qQNaN();
            fallOfOneStep.append(s);
        }
        QCOMPARE(findRuns(fallOfOneStep, p).size(), 1);
        QList<Sample> fallOfMore = log;
        for (Sample s : ramp(3950, 6000, 20, log.constLast().time + 0.05)) {
            s.throttle = qQNaN();
            fallOfMore.append(s);
        }
        QCOMPARE(findRuns(fallOfMore, p).size(), 2);
        // One finite throttle puts the whole log in throttle mode, where a
        // missing throttle ends every pull.
        fallOfOneStep[3].throttle = 100;
        QCOMPARE(findRuns(fallOfOneStep, p).size(), 0);
    }

    void aMissingRpmEndsThePull()
    {
        QList<Sample> log = ramp(2000, 6000, 20);
        log[100].rpm = qQNaN();
        QCOMPARE(findRuns(log, unthinned()).size(), 2);
    }

    void gearDetectionNeedsRoadSpeed()
    {
        VehicleParameters p = plainWheelPower();
        QList<Sample> log = constantPowerPull(p, 200, 0);
        for (Sample &s : log)
            s.speedMph = qQNaN();
        Run run = findRuns(log, p).at(0);
        QCOMPARE(run.gear, 3);
        QVERIFY(!run.gearDetected);
        for (Sample &s : log)
            s.speedMph = 10; // not above 10 mph
        run = findRuns(log, p).at(0);
        QVERIFY(!run.gearDetected);
        // Road speed of fourth gear: detected as fourth.
        const double fourth = gearRpmPerMph(p, 4);
        for (Sample &s : log)
            s.speedMph = s.rpm / fourth;
        run = findRuns(log, p).at(0);
        QCOMPARE(run.gear, 4);
        QVERIFY(run.gearDetected);
    }

    void unusableGearsGiveNoRuns()
    {
        const QList<Sample> log = ramp(2000, 6000, 20);
        VehicleParameters p = unthinned();
        p.gear = 6; // ratio 0
        QVERIFY(findRuns(log, p).isEmpty());
        p.gear = 7; // no such gear
        QVERIFY(findRuns(log, p).isEmpty());
        p.gear = 3;
        p.tireDiameterIn = 0;
        QVERIFY(findRuns(log, p).isEmpty());
        p.gear = 0;
        QVERIFY(findRuns(log, p).isEmpty());
        p = unthinned();
        p.rpmStep = 0;
        QVERIFY(findRuns(log, p).isEmpty());
        QVERIFY(findRuns({}, unthinned()).isEmpty());
    }

    void pullsWithoutEnoughMarksOrPoints()
    {
        VehicleParameters p = unthinned();
        p.minPoints = 0;
        // One mark (2400, made when 2460 passes 2450); the final sample is lower.
        const QList<Sample> oneMark{{0, 2400, 100, 36}, {0.05, 2460, 100, 37}, {0.1, 2390, 100, 36}};
        QVERIFY(findRuns(oneMark, p).isEmpty());
        // Marks without any positive segment: rpm rises while time stands still.
        QList<Sample> frozen = ramp(2000, 3000, 20);
        for (Sample &s : frozen)
            s.time = 1.0;
        const QList<Run> runs = findRuns(frozen, p);
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.at(0).points.isEmpty());
        QCOMPARE(runs.at(0).peakPower, 0.0);
        QCOMPARE(runs.at(0).peakTorque, 0.0);
        p.minPoints = 1;
        QVERIFY(findRuns(frozen, p).isEmpty());
        p.minPoints = 10;
        QVERIFY(findRuns(ramp(2000, 2700, 20), p).isEmpty()); // 7 marks
    }

    void livePreviewSmoothsOnlyPowerAndTorque()
    {
        VehicleParameters p = unthinned();
        p.livePreview = true;
        p.minPoints = 2;
        const QList<Sample> log = ramp(2000, 2700, 20); // marks at 2440 ... 2680 and 2700
        const QList<Run> runs = findRuns(log, p);
        QCOMPARE(runs.size(), 1);
        const Run &run = runs.at(0);
        QVERIFY(run.points.size() >= 3);
        // Wheel power goes in unsmoothed; power and torque get the centred passes.
        const double factor = saeCorrection(p.baroInHg, p.airTempF);
        QList<double> power;
        QList<double> torque;
        for (const Point &point : run.points) {
            power.append((point.wheelPower + point.dragPower) * factor);
            torque.append(5252 * power.constLast() / point.rpm);
        }
        power = smoothCentered(power, p.livePreviewPasses);
        torque = smoothCentered(torque, p.livePreviewPasses);
        for (qsizetype i = 0; i < run.points.size(); ++i) {
            QCOMPARE(run.points.at(i).power, power.at(i));
            QCOMPARE(run.points.at(i).torque, torque.at(i));
        }
    }

    void twoMarksCollapseUnderMarkSmoothing()
    {
        // One running pass over two marks gives both the second mark's rpm and
        // time, so their segment has no duration and the pull no point.
        VehicleParameters p = unthinned();
        p.livePreview = true;
        p.minPoints = 0;
        const QList<Sample> log{{0, 2400, 100, 36}, {0.1, 2460, 100, 37}, {0.2, 2480, 100, 37}};
        const QList<Run> runs = findRuns(log, p);
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.at(0).points.isEmpty());
        QCOMPARE(runs.at(0).firstSample, 0);
        QCOMPARE(runs.at(0).lastSample, 2);
    }

    void peaksGoToTheEarlierPoint()
    {
        VehicleParameters p;
        p.sae = false;
        p.includeDrag = false;
        p.smoothing = 0;
        Run run;
        run.gear = 3;
        run.startTime = 10;
        const double wheel[] = {10, 20, 20, 5};
        for (int i = 0; i < 4; ++i)
            run.points.append({i, 10.5 + i, 3000.0 + 100 * i, 0, wheel[i], 0, 0, 0});
        computeRunPower(run, p);
        QCOMPARE(run.peakPower, 20.0);
        QCOMPARE(run.peakPowerRpm, 3100.0);
        QCOMPARE(run.peakPowerTime, 1.5);
        QCOMPARE(run.points.at(2).power, 20.0);
        // Torque 5252 P / rpm: highest at the second point.
        QCOMPARE(run.peakTorqueRpm, 3100.0);
        QCOMPARE(run.peakTorque, 5252 * 20.0 / 3100);
        QCOMPARE(run.points.at(0).wheelPower, 10.0); // the points keep their unsmoothed power
    }

    // Boundaries far above the step, or steps lost in the boundary's
    // precision, end in one jump: the pull still gives its marks.
    void extremeRpmDoesNotHang()
    {
        const auto markIndices = [](const Run &run) {
            QList<qint32> indices;
            for (const Point &point : run.points)
                indices.append(point.sampleIndex);
            return indices;
        };
        const auto range = [](qint32 from, qint32 to, qint32 step) {
            QList<qint32> indices;
            for (qint32 i = from; i <= to; i += step)
                indices.append(i);
            return indices;
        };

        // A ramp to 3000 rpm (samples 0 to 50), then 1e15 and 1e300 rpm: the
        // marks every 40 rpm, then one for each jump.
        QList<Sample> log = ramp(2000, 3000, 20);
        log.append({log.constLast().time + 0.05, 1e15, 100, 50});
        log.append({log.constLast().time + 0.05, 1e300, 100, 50});
        QList<Run> runs = findRuns(log, unthinned());
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0).firstSample, 22); // 2440, the last sample at or below 2450
        QCOMPARE(runs.at(0).lastSample, 52);
        QCOMPARE(markIndices(runs.at(0)), (range(22, 50, 2) + QList<qint32>{51, 52}));
        for (qsizetype i = 0; i + 3 < runs.at(0).points.size(); ++i) { // before the jumps
            const double wheel = runs.at(0).points.at(i).wheelPower;
            QVERIFY2(std::isfinite(wheel) && wheel > 0, qPrintable(QString::number(wheel)));
        }

        // A step of 1e-12 rpm: every sample past the first boundary is a mark.
        VehicleParameters tiny = unthinned();
        tiny.rpmStep = 1e-12;
        runs = findRuns(ramp(2000, 6000, 20), tiny);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0).firstSample, 22);
        QCOMPARE(runs.at(0).lastSample, 200);
        QCOMPARE(markIndices(runs.at(0)), range(22, 200, 1));

        // A step lost next to a boundary of 1e20 rpm, and jumps of more
        // steps than a double holds: the first sample lies just above the
        // boundary, so it only starts the pull; each later one passes the
        // boundary the one before it left.
        tiny.rpmStep = 1e-300;
        tiny.startRpm = 1e20;
        tiny.minPoints = 2;
        runs = findRuns({{0, 1e20 * (1 + 1e-15), 100, 50},
                         {0.1, 1e21, 100, 50},
                         {0.2, 2e21, 100, 50},
                         {0.3, 3e21, 100, 50}},
                        tiny);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(markIndices(runs.at(0)), (QList<qint32>{0, 1, 2, 3}));
        for (const Point &point : runs.at(0).points)
            QVERIFY(std::isfinite(point.wheelPower) && point.wheelPower > 0);
    }
};

QTEST_GUILESS_MAIN(FindRunsTest)
#include "tst_findruns.moc"
