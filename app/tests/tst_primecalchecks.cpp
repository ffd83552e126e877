// What the primecal self-test expects of the tune after Apply: the dead time
// that the wizard's curve gives at the tune's first battery bin, and the
// chain of value checks with its tolerances, on a tune that holds exactly
// what the wizard's fixed inputs write.

#include "selftest/plugins/PrimecalSmoke.h"

#include <QHash>
#include <QTest>

namespace {

// The tune a correct Apply leaves, element by element.
QHash<QString, double> appliedTune(double firstBatteryBin)
{
    const double lag = expectedBatteryLag(firstBatteryBin);
    return {{QStringLiteral("displacement[0]"), 5.7},
            {QStringLiteral("cylindersCount[0]"), 8},
            {QStringLiteral("compressionRatio[0]"), 10.5},
            {QStringLiteral("injector_flow[0]"), 484.9742261192856},
            {QStringLiteral("fuelReferencePressure[0]"), 400},
            {QStringLiteral("ignitionMode[0]"), 1},
            {QStringLiteral("trigger_customTotalToothCount[0]"), 36},
            {QStringLiteral("trigger_customSkippedToothCount[0]"), 1},
            {QStringLiteral("globalTriggerAngleOffset[0]"), 80},
            {QStringLiteral("clt_tempC_1[0]"), -20},
            {QStringLiteral("clt_resistance_2[0]"), 3520},
            {QStringLiteral("etb_pFactor[0]"), 2.5},
            {QStringLiteral("injector_battLagCorrBattBins[0]"), firstBatteryBin},
            {QStringLiteral("injector_battLagCorrTable[0]"), lag},
            {QStringLiteral("injector_battLagCorrTable[12]"), lag}};
}

// The same on the FOME shape: the firing order instead of a count it does
// not own, and a one-row lag curve over eight battery bins from 8 to 15 V.
QHash<QString, double> appliedFomeTune()
{
    QHash<QString, double> tune = appliedTune(8.0);
    for (const char *rusefiOnly : {"cylindersCount[0]", "injector_battLagCorrBattBins[0]", "injector_battLagCorrTable[0]",
                                   "injector_battLagCorrTable[12]"})
        tune.remove(QLatin1String(rusefiOnly));
    tune[QStringLiteral("firingOrder[0]")] = 5;
    for (int i = 0; i < 8; ++i) {
        tune[QStringLiteral("injector_battLagCorrBins[%1]").arg(i)] = 8.0 + i;
        tune[QStringLiteral("injector_battLagCorr[%1]").arg(i)] = expectedBatteryLag(8.0 + i);
    }
    return tune;
}

QString mismatchIn(const QHash<QString, double> &tune, PrimecalShape shape = PrimecalShape::Rusefi)
{
    return firstPrimecalMismatch(
        [&tune](const QString &field, int index) {
            return tune.value(QStringLiteral("%1[%2]").arg(field).arg(index), 0.0);
        },
        shape);
}

} // namespace

class PrimecalChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void batteryLagFollowsTheCurve_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("lag");
        QTest::newRow("below the curve") << 6.0 << 1.6;
        QTest::newRow("first point") << 8.0 << 1.6;
        QTest::newRow("first segment") << 10.0 << 1.25;
        QTest::newRow("middle point") << 12.0 << 0.9;
        QTest::newRow("second segment") << 14.0 << 0.75;
        QTest::newRow("last point") << 16.0 << 0.6;
        QTest::newRow("above the curve") << 18.0 << 0.6;
    }

    void batteryLagFollowsTheCurve()
    {
        QFETCH(double, volts);
        QFETCH(double, lag);
        QVERIFY2(qAbs(expectedBatteryLag(volts) - lag) < 1e-12, qPrintable(QString::number(expectedBatteryLag(volts))));
    }

    void aCorrectApplyPasses_data()
    {
        QTest::addColumn<double>("firstBatteryBin");
        QTest::newRow("8 V") << 8.0;
        QTest::newRow("14 V") << 14.0;
    }

    void aCorrectApplyPasses()
    {
        QFETCH(double, firstBatteryBin);
        QCOMPARE(mismatchIn(appliedTune(firstBatteryBin)), QString());
    }

    // Each row changes one element of a correct tune; the chain names the
    // first element that no longer matches, or passes when the change lies
    // within the element's tolerance.
    void oneWrongValueIsNamed_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("mismatch");
        QTest::newRow("flow within 0.01") << "injector_flow[0]" << 484.98 << QString();
        QTest::newRow("flow beyond 0.01") << "injector_flow[0]" << 484.99 << "injector_flow[0]";
        QTest::newRow("displacement in cc") << "displacement[0]" << 5700.0 << "displacement[0]";
        QTest::newRow("displacement as a float") << "displacement[0]" << double(5.7f) << QString();
        QTest::newRow("cylinders are exact") << "cylindersCount[0]" << 8.001 << "cylindersCount[0]";
        QTest::newRow("coil option") << "ignitionMode[0]" << 2.0 << "ignitionMode[0]";
        QTest::newRow("coolant point missing") << "clt_tempC_1[0]" << 0.0 << "clt_tempC_1[0]";
        QTest::newRow("lag within 0.006") << "injector_battLagCorrTable[0]" << 1.605 << QString();
        QTest::newRow("lag beyond 0.006") << "injector_battLagCorrTable[0]" << 1.607 << "injector_battLagCorrTable[0]";
        QTest::newRow("second row not repeated") << "injector_battLagCorrTable[12]" << 0.0
                                                 << "injector_battLagCorrTable[12]";
    }

    void oneWrongValueIsNamed()
    {
        QFETCH(QString, element);
        QFETCH(double, value);
        QFETCH(QString, mismatch);
        QHash<QString, double> tune = appliedTune(8.0);
        tune[element] = value;
        QCOMPARE(mismatchIn(tune), mismatch);
    }

    // The checks run in their fixed order: with two wrong values the
    // earlier one is named.
    void theFirstMismatchWins()
    {
        QHash<QString, double> tune = appliedTune(8.0);
        tune[QStringLiteral("etb_pFactor[0]")] = 0;
        tune[QStringLiteral("compressionRatio[0]")] = 0;
        QCOMPARE(mismatchIn(tune), QStringLiteral("compressionRatio[0]"));
    }

    // The FOME shape asks for the firing order and its own lag curve, and
    // not for a count the definition keeps itself.
    void theFomeShape_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("mismatch");
        QTest::newRow("as applied") << QString() << 0.0 << QString();
        QTest::newRow("the count is not asked for") << "cylindersCount[0]" << 1.0 << QString();
        QTest::newRow("firing order") << "firingOrder[0]" << 4.0 << "firingOrder[0]";
        QTest::newRow("first lag") << "injector_battLagCorr[0]" << 0.6 << "injector_battLagCorr[0]";
        QTest::newRow("last lag at its own bin") << "injector_battLagCorr[7]" << 1.6 << "injector_battLagCorr[7]";
    }

    void theFomeShape()
    {
        QFETCH(QString, element);
        QFETCH(double, value);
        QFETCH(QString, mismatch);
        QHash<QString, double> tune = appliedFomeTune();
        if (!element.isEmpty())
            tune[element] = value;
        QCOMPARE(mismatchIn(tune, PrimecalShape::Fome), mismatch);
        QVERIFY(!mismatchIn(tune).isEmpty()); // the rusEFI checks do not pass on it
    }

    // A battery bin moved by the plug-in changes what the lag must be.
    void theLagFollowsTheTunesBin()
    {
        QHash<QString, double> tune = appliedTune(8.0);
        tune[QStringLiteral("injector_battLagCorrBattBins[0]")] = 12.0;
        QCOMPARE(mismatchIn(tune), QStringLiteral("injector_battLagCorrTable[0]"));
    }
};

QTEST_GUILESS_MAIN(PrimecalChecksTest)
#include "tst_primecalchecks.moc"
