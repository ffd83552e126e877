/*
 * Checks the dyno formulas, the smoothing filters and the index thinning against values worked out
 * by a second route. Small builders make sample series with chosen times, and each _data slot
 * supplies the rows for the slot of the same name without that ending. Several slots share their
 * name with the function they test, so the calls in them need the full namespace to reach the
 * function instead of the slot.
 */
#include "dyno/DynoFormulas.h"
#include "dyno/RateLimit.h"
#include "dyno/Smoothing.h"

#include <QTest>

#include <cmath>

using namespace vl::dyno;

// Lets sample lists travel through the data columns of QTest, which needs a registered type for
// them.
Q_DECLARE_METATYPE(QList<Sample>)

namespace {

// Only the times matter to the thinning; rpm, throttle and speed are fixed fillers.
QList<Sample> samplesAt(const QList<double> &times)
{
    QList<Sample> samples;
    for (double t : times)
        samples.append({t, 3000, 100, 50});
    return samples;
}

QList<Sample> evenlySpaced(int count, double interval)
{
    QList<double> times;
    // Multiplying instead of adding up keeps rounding errors from growing along the series.
    for (int i = 0; i < count; ++i)
        times.append(i * interval);
    return samplesAt(times);
}

// The indices expected from a stride: 0, step, 2 step and so on below count. A step of 1 gives
// every index.
QList<qint32> everyNth(int count, int step)
{
    QList<qint32> indices;
    for (int i = 0; i < count; i += step)
        indices.append(i);
    return indices;
}

} // namespace

class DynoFormulasTest : public QObject
{
    Q_OBJECT

private slots:
    void saeCorrection()
    {
        // Standard day: the absolute temperature from 273 K and the barometer
        // in hPa give a factor just below 1.
        QVERIFY(vl::dyno::saeCorrection(29.92, 77) == 0.9731044786491088);
        QCOMPARE(vl::dyno::saeCorrection(0, 77), 1.0);
        QCOMPARE(vl::dyno::saeCorrection(-3, 77), 1.0);
        // Hot air and low pressure both cost an engine power, so the correction has to rise with
        // either.
        QVERIFY(vl::dyno::saeCorrection(29.92, 100) > vl::dyno::saeCorrection(29.92, 77));
        QVERIFY(vl::dyno::saeCorrection(27, 77) > vl::dyno::saeCorrection(29.92, 77));
        // -460 F lies just below absolute zero, about -459.67 F, and has to give NaN instead of a
        // number that looks usable.
        QVERIFY(std::isnan(vl::dyno::saeCorrection(29.92, -460)));
    }

    void rpmFromSpeed()
    {
        QCOMPARE(vl::dyno::rpmFromSpeed(1.4, 3.73, 26), 1.4 * 3.73 * 336 / 26); // third gear: 67.48 rpm per mph
        // Here 60 is a real speed and the second argument is gear ratio times final drive. The
        // line above passes the gear ratio in the speed place to get rpm per mph.
        QCOMPARE(vl::dyno::rpmFromSpeed(60, 1.4 * 3.73, 26), 60 * 1.4 * 3.73 * 336 / 26);
        QCOMPARE(vl::dyno::rpmFromSpeed(60, 1.4, 0), 0.0);
        QCOMPARE(vl::dyno::rpmFromSpeed(60, 1.4, -26), 0.0);
        // NaN is not above 0 either, so it counts as an unusable diameter.
        QCOMPARE(vl::dyno::rpmFromSpeed(60, 1.4, qQNaN()), 0.0);
    }

    void dragPower()
    {
        // Speed enters as its cube: 100 mph gives the 1e6, and the power is about 46.9 hp.
        QCOMPARE(vl::dyno::dragPower(0.32, 22, 100), 0.32 * 22 * 1e6 / 150000);
        QCOMPARE(vl::dyno::dragPower(0.32, 22, 0), 0.0);
    }

    void accelerationPowerIsMassTimesAccelerationTimesSpeed()
    {
        const double mass = 3180;
        const double k = vl::dyno::rpmFromSpeed(1.4, 3.73, 26);
        // From speeds in ft/s: F = m a, P = F v.
        const double v1 = 3000 / k * 22 / 15;
        const double v2 = 3040 / k * 22 / 15;
        // 3180 lb are about 98.85 slugs. Their speed rises by about 0.87 ft/s in 0.1 s around a
        // mean of 65.6 ft/s, and with 550 ft-lb/s to the hp this gives about 103 hp.
        const double expected = mass / 32.17 * ((v2 - v1) / 0.1) * ((v1 + v2) / 2) / 550;
        QCOMPARE(accelerationPower(mass, k, 3000, 1.0, 3040, 1.1), expected);
    }

    void accelerationPowerNeverNegative_data()
    {
        // Each row spoils one value of a segment that starts at 3000 rpm and 1.0 s, so a single
        // cause must be enough for 0.
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("r2");
        QTest::addColumn<double>("t2");
        QTest::newRow("k 0") << 0.0 << 3040.0 << 1.1;
        QTest::newRow("negative k") << -5.0 << 3040.0 << 1.1;
        QTest::newRow("NaN k") << qQNaN() << 3040.0 << 1.1;
        QTest::newRow("equal times") << 67.0 << 3040.0 << 1.0;
        QTest::newRow("falling rpm") << 67.0 << 2960.0 << 1.1;
        QTest::newRow("flat rpm") << 67.0 << 3000.0 << 1.1;
        QTest::newRow("NaN rpm") << 67.0 << qQNaN() << 1.1;
    }

    void accelerationPowerNeverNegative()
    {
        QFETCH(double, k);
        QFETCH(double, r2);
        QFETCH(double, t2);
        QCOMPARE(accelerationPower(3180, k, 3000, 1.0, r2, t2), 0.0);
    }

    void detectGear_data()
    {
        QTest::addColumn<QList<double>>("ratios");
        QTest::addColumn<double>("finalDrive");
        QTest::addColumn<double>("diameter");
        QTest::addColumn<double>("k");
        QTest::addColumn<int>("gear");
        const QList<double> box{3.5, 2.1, 1.4, 1.0, 0.8, 0};
        const double third = vl::dyno::rpmFromSpeed(1.4, 3.73, 26);
        QTest::newRow("third") << box << 3.73 << 26.0 << third << 3;
        // The rate matches a ratio of 1.05, which is nearer to 1.0 than to 1.4.
        QTest::newRow("near fourth") << box << 3.73 << 26.0 << third * 1.05 / 1.4 << 4;
        // By distance alone the sixth gear's 0 would be nearest to 0.001, so this row shows that a
        // ratio of 0 is left out.
        QTest::newRow("below every gear, never the missing sixth") << box << 3.73 << 26.0 << 0.001 << 5;
        // With final drive 1 and diameter 336 the rpm per mph equals the ratio itself, and 1.5
        // lies exactly 0.5 from both gears.
        QTest::newRow("tie goes to the lower gear") << QList<double>{2.0, 1.0} << 1.0 << 336.0 << 1.5 << 1;
        QTest::newRow("k 0") << box << 3.73 << 26.0 << 0.0 << 0;
        QTest::newRow("final drive 0") << box << 0.0 << 26.0 << third << 0;
        QTest::newRow("diameter 0") << box << 3.73 << 0.0 << third << 0;
        QTest::newRow("no gears") << QList<double>{} << 3.73 << 26.0 << third << 0;
        // A negative ratio counts as no gear, just as 0 does.
        QTest::newRow("only empty gears") << QList<double>{0, 0, -1} << 3.73 << 26.0 << third << 0;
    }

    void detectGear()
    {
        QFETCH(QList<double>, ratios);
        QFETCH(double, finalDrive);
        QFETCH(double, diameter);
        QFETCH(double, k);
        QFETCH(int, gear);
        QCOMPARE(vl::dyno::detectGear(ratios, finalDrive, diameter, k), gear);
    }

    void median()
    {
        QCOMPARE(vl::dyno::median({5}), 5.0);
        QCOMPARE(vl::dyno::median({3, 1, 2}), 2.0);
        QCOMPARE(vl::dyno::median({4, 1, 3, 2}), 2.5); // the mean of the two middle values
    }

    void smoothing()
    {
        const QList<double> running = smoothRunning({1, 2, 4, 8}, 1);
        QCOMPARE(running.size(), 4);
        QCOMPARE(running.at(0), 2.0);
        QCOMPARE(running.at(1), 8.0 / 3);
        // This is (8/3 + 4 + 8) / 3: the left neighbour enters with its new value 8/3, not with
        // the old 2.
        QCOMPARE(running.at(2), 44.0 / 9);
        QCOMPARE(running.at(3), 58.0 / 9);
        QCOMPARE(smoothCentered({1, 2, 4, 8}, 1), QList<double>({1, 3, 14.0 / 3, 6}));
        // The first element takes the 5, and the mean of 5 and 5 changes nothing in later passes.
        QCOMPARE(smoothRunning({1, 5}, 3), QList<double>({5, 5}));
        QCOMPARE(smoothRunning({7}, 3), QList<double>({7}));
        QCOMPARE(smoothRunning({1, 2, 4}, 0), QList<double>({1, 2, 4}));
        // Three elements leave no inner one for the three-point mean, so both later values are (2
        // + 4) / 2.
        QCOMPARE(smoothCentered({1, 2, 4}, 1), QList<double>({1, 3, 3}));
        QCOMPARE(smoothCentered({1, 2}, 4), QList<double>({1, 2}));
        QCOMPARE(smoothCentered({1, 2, 4, 8}, -1), QList<double>({1, 2, 4, 8}));
        // A second pass works on the first pass's result.
        QCOMPARE(smoothCentered({1, 2, 4, 8}, 2), smoothCentered({1, 3, 14.0 / 3, 6}, 1));
    }

    void rateLimitedIndices_data()
    {
        QTest::addColumn<QList<Sample>>("samples");
        QTest::addColumn<double>("maxRate");
        QTest::addColumn<QList<qint32>>("indices");
        QTest::newRow("100 Hz at 18 Hz") << evenlySpaced(600, 0.01) << 18.0 << everyNth(600, 6);
        QTest::newRow("20 Hz at 18 Hz") << evenlySpaced(50, 0.05) << 18.0 << everyNth(50, 1);
        QTest::newRow("27 Hz at 18 Hz") << evenlySpaced(100, 1 / 27.0) << 18.0 << everyNth(100, 2);
        // 0.0625 s is 16 Hz, and 16 / 6.4 is 2.5. Rounding halves to even would give 2 here
        // instead of 3.
        QTest::newRow("2.5 rounds away from zero") << evenlySpaced(20, 0.0625) << 6.4 << everyNth(20, 3);
        QTest::newRow("rate 0") << evenlySpaced(600, 0.01) << 0.0 << everyNth(600, 1);
        QTest::newRow("two samples") << evenlySpaced(2, 0.001) << 18.0 << everyNth(2, 1);
        // No interval goes forward, so the median is 0 and every index stays.
        QTest::newRow("no rising time") << samplesAt({1, 1, 1, 0.5}) << 18.0 << everyNth(4, 1);
        QTest::newRow("NaN times") << samplesAt({qQNaN(), qQNaN(), qQNaN()}) << 18.0 << everyNth(3, 1);
        QTest::newRow("NaN rate") << evenlySpaced(600, 0.01) << qQNaN() << everyNth(600, 1);
        // The step is far larger than the 10 samples, which leaves index 0 alone.
        QTest::newRow("step beyond the log") << evenlySpaced(10, 1e-300) << 18.0 << QList<qint32>{0};
        // The forward intervals are four of about 0.01 s and one of 0.05 s. Their median gives 100
        // Hz and a stride of 6, so indices 0 and 6 of the 8 remain.
        QTest::newRow("median of rising steps only") << samplesAt({0, 0.01, 0.01, 0.02, 0.03, 0.04, 0, 0.05})
                                                     << 18.0 << everyNth(8, 6);
    }

    void rateLimitedIndices()
    {
        QFETCH(QList<Sample>, samples);
        QFETCH(double, maxRate);
        QFETCH(QList<qint32>, indices);
        // This overload works out the median interval itself, so the rows test both steps
        // together.
        QCOMPARE(vl::dyno::rateLimitedIndices(samples, maxRate), indices);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc file has to be included after it.
QTEST_GUILESS_MAIN(DynoFormulasTest)
#include "tst_dynoformulas.moc"
