// The dyno self-test's synthetic log, checked against figures worked out by
// hand for the standard car (3000 lb + 180 lb, 26 in tyres, final drive
// 3.73, third gear 1.4: 67.484 rpm per mph).

#include "selftest/analysis/DynoSmoke.h"

#include "dyno/DynoLogLoading.h"
#include "ini/IniFile.h"
#include "ini/IniParser.h"

#include <QTest>

#include <cmath>

namespace {

vl::dyno::VehicleParameters standardCar()
{
    vl::dyno::VehicleParameters car;
    car.gear = 3;
    return car;
}

} // namespace

class DynoSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void pullFigures_data()
    {
        QTest::addColumn<double>("power");
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("lastRpm");
        QTest::addColumn<double>("lastTime");
        QTest::newRow("180 hp") << 180.0 << 1.0 << 333 << 6800.0 << 10.96;
        QTest::newRow("220 hp") << 220.0 << 11.96 << 272 << 6792.0 << 20.09;
    }

    void pullFigures()
    {
        QFETCH(double, power);
        QFETCH(double, start);
        QFETCH(int, count);
        QFETCH(double, lastRpm);
        QFETCH(double, lastTime);
        const QList<DynoSample> pull = syntheticPull(standardCar(), power, start);
        QCOMPARE(pull.size(), count);
        QCOMPARE(pull.first().rpm, 2000.0);
        QCOMPARE(pull.first().time, start);
        QVERIFY(std::abs(pull.first().speedKph - 47.695) < 0.001);
        QCOMPARE(pull.last().rpm, lastRpm);
        QVERIFY2(std::abs(pull.last().time - lastTime) < 1e-6, qPrintable(QString::number(pull.last().time, 'g', 10)));
        for (const DynoSample &sample : pull) {
            QCOMPARE(sample.throttle, 100.0);
            QVERIFY(sample.rpm <= 6800);
        }
    }

    // The whole log: pull A, a lift at constant road speed and falling rpm,
    // pull B one second after pull A ends; 10 us stamps wrapped to 16 bits.
    void wholeLog()
    {
        const QList<DynoSample> log = dynoSmokeSamples(standardCar());
        QCOMPARE(log.size(), 635);
        QCOMPARE(dynoSmokeStamp(log.first().time), quint16(34464));
        QCOMPARE(quint16(dynoSmokeStamp(log.at(1).time) - dynoSmokeStamp(log.at(0).time)), quint16(3000));
        const DynoSample endOfA = log.at(332);
        for (int i = 1; i <= 30; ++i) {
            const DynoSample &lift = log.at(332 + i);
            QCOMPARE(lift.throttle, 0.0);
            QCOMPARE(lift.rpm, 6800.0 - 120 * i);
            QCOMPARE(lift.speedKph, endOfA.speedKph);
        }
        QCOMPARE(log.at(363).rpm, 2000.0);
        QVERIFY(std::abs(log.at(363).time - (endOfA.time + 1.0)) < 1e-9);
    }

    // The scenario runs on the demonstration definition: the rpm and
    // throttle channels the controller picks from it are keys of the live
    // samples the scenario feeds, or the live pull would never start.
    void definitionFeedsTheLivePull()
    {
        const vl::ini::IniFile definition = vl::ini::IniParser().parse(QStringLiteral(VL_DEMO_INI));
        const QStringList names = definition.OutputChannels.keys();
        const QHash<QString, double> sample = dynoLiveSample(6000, 100);
        const QString rpm = pickChannel(QString(), rpmCandidates(), names);
        const QString throttle = pickChannel(QString(), throttleCandidates(), names);
        QVERIFY2(sample.contains(rpm), qPrintable(rpm));
        QVERIFY2(sample.contains(throttle), qPrintable(throttle));
        QCOMPARE(sample.value(rpm), 6000.0);
        QCOMPARE(sample.value(throttle), 100.0);
    }

    // A car without a tyre diameter has no speed for any rpm: no pull.
    void noTyreNoPull()
    {
        vl::dyno::VehicleParameters car = standardCar();
        car.tireDiameterIn = 0;
        QVERIFY(syntheticPull(car, 180, 0).isEmpty());
        QVERIFY(dynoSmokeSamples(car).isEmpty());
    }
};

QTEST_GUILESS_MAIN(DynoSmokeTest)
#include "tst_dynosmoke.moc"
