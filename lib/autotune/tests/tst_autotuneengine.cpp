/*
 * Pins down the engine's behaviour with small cases whose results can be worked out by hand:
 * configuration checks, filters, axis lookup, learning from samples, write suggestions, histories
 * and the session document. Many tests take a running engine from learningEngine, whose uniform VE
 * and delay values keep the arithmetic short, and feed it through sample. They often set tables,
 * cells or configuration members directly to create a single condition. No engine is shared
 * between tests, so the order they run in does not matter.
 */
#include "autotune/AutoTuneEngine.h"

#include "ini/IniAnalyze.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::autotune;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

// Leaves out IsEnabled: a filter without that member is in force, and tests switch one off by
// inserting false.
QJsonObject filter(int op, const QString &channel, double threshold, const QString &display = {})
{
    return QJsonObject{{QStringLiteral("Name"), QStringLiteral("f")},
                       {QStringLiteral("DisplayName"), display},
                       {QStringLiteral("ChannelName"), channel},
                       {QStringLiteral("Operator"), op},
                       {QStringLiteral("ThresholdValue"), threshold}};
}

// Works on its own copy of config. An Undefined value removes the key, which lets a data row ask
// for a missing member.
QJsonObject withMember(QJsonObject config, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        config.remove(key);
    else
        config.insert(key, value);
    return config;
}

// An engine on a 3 x 3 grid (load 20/49/120, speed 200/1860/6000) with every
// cell begun at VE 50 and the delay table at 100 ms.
AutoTuneEngine learningEngine(double startTime = 1000.0)
{
    AutoTuneEngine engine;
    engine.setAxes({20, 49, 120}, {200, 1860, 6000});
    // Has to follow setAxes, which fills the delay table itself when the shape is new.
    engine.afrDelay.fill(100);
    engine.start(QList<double>(9, 50.0), startTime);
    return engine;
}

// The default speed and load lie exactly on the middle grid point of learningEngine, so all the
// weight goes to cell 4. ego stays NaN, as for a sample without that channel.
AutoTuneSample sample(double time, double afr, double rpm = 1860, double map = 49)
{
    AutoTuneSample s;
    s.time = time;
    s.afr = afr;
    s.targetAfr = 14.7;
    s.tps = 20;
    s.map = map;
    s.rpm = rpm;
    s.clt = 80;
    return s;
}

// Two engines with equal text hold the same stored session. The run state and the delay and VE
// histories are not part of it and need their own checks.
QByteArray canonical(const AutoTuneEngine &engine)
{
    return QJsonDocument(engine.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

class AutoTuneEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultConfigHasEveryKeyAndPasses()
    {
        const QJsonObject config = AutoTuneEngine::defaultConfig();
        // A key added to or removed from the defaults shows up here, and the count has to be
        // changed along with it.
        QCOMPARE(config.size(), 32);
        QString error;
        QVERIFY2(AutoTuneEngine::validateConfig(config, &error), qPrintable(error));
        QCOMPARE(config.value("UpdateRateHz").toDouble(), 4.0);
        QCOMPARE(config.value("VeTableName").toString(), QStringLiteral("veTable"));
        QVERIFY(config.value("Filters").isArray());
    }

    // Each row replaces or removes one member of the default configuration, so the message it
    // expects can only come from that change.
    void validation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message"); // empty: passes

        // A missing text key fails before any numeric key later in key order.
        QTest::newRow("missing AfrChannelName") << "AfrChannelName" << QJsonValue(QJsonValue::Undefined)
                                                << "AfrChannelName: channel/table name required";
        QTest::newRow("missing BaseWeight") << "BaseWeight" << QJsonValue(QJsonValue::Undefined)
                                            << "BaseWeight: finite number required";
        QTest::newRow("text number") << "MaxRpm" << QJsonValue("6000") << "MaxRpm: finite number required";
        QTest::newRow("empty name passes") << "TpsChannelName" << QJsonValue("") << "";
        QTest::newRow("number as flag") << "UseLambdaMode" << QJsonValue(1) << "UseLambdaMode: boolean required";
        // A coolant limit may lie below zero, unlike MinRpm in the next row.
        QTest::newRow("cold coolant limit") << "MinCoolantTemp" << QJsonValue(-10) << "";
        QTest::newRow("negative MinRpm") << "MinRpm" << QJsonValue(-1) << "MinRpm: must be nonnegative";
        // The upper limit of 100 Hz is itself allowed, while the lower limit of 0 is not.
        QTest::newRow("rate 100") << "UpdateRateHz" << QJsonValue(100) << "";
        QTest::newRow("rate 100.5") << "UpdateRateHz" << QJsonValue(100.5) << "Update rate must be > 0 and <= 100 Hz";
        QTest::newRow("rate 0") << "UpdateRateHz" << QJsonValue(0) << "Update rate must be > 0 and <= 100 Hz";
        QTest::newRow("MinAfr 0") << "MinAfr" << QJsonValue(0) << "Invalid AFR range";
        QTest::newRow("MinAfr above MaxAfr") << "MinAfr" << QJsonValue(25) << "Invalid AFR range";
        // A MaxRpm of 0 passes although it is below MinRpm, as it means no upper limit; 400 in the
        // next row is a real limit and is refused.
        QTest::newRow("no upper speed") << "MaxRpm" << QJsonValue(0) << "";
        QTest::newRow("MaxRpm below MinRpm") << "MaxRpm" << QJsonValue(400) << "Invalid Rpm range";
        QTest::newRow("MinTps above MaxTps") << "MinTps" << QJsonValue(101) << "Invalid Tps range";
        QTest::newRow("filters object") << "Filters" << QJsonValue(QJsonObject()) << "Filters must be an array";
        // Operators 7 and 8 need no channel name; the comparison operators do, as the row with
        // operator 3 shows.
        QTest::newRow("expression filter, no channel") << "Filters" << QJsonValue(QJsonArray{filter(7, "", 0)}) << "";
        QTest::newRow("dead lambda, no channel") << "Filters" << QJsonValue(QJsonArray{filter(8, "", 0)}) << "";
        QTest::newRow("channel filter, empty channel")
            << "Filters" << QJsonValue(QJsonArray{filter(3, "", 0)}) << "Invalid dynamic filter";
        QTest::newRow("operator 9") << "Filters" << QJsonValue(QJsonArray{filter(9, "rpm", 0)})
                                    << "Invalid dynamic filter";
        QTest::newRow("operator missing")
            << "Filters" << QJsonValue(QJsonArray{withMember(filter(1, "rpm", 0), "Operator", QJsonValue::Undefined)})
            << "Invalid dynamic filter";
        // The operator has to be a whole number, so 1.5 is refused rather than cut to 1.
        QTest::newRow("operator 1.5") << "Filters" << QJsonValue(QJsonArray{withMember(filter(1, "rpm", 0), "Operator", 1.5)})
                                      << "Invalid dynamic filter";
        QTest::newRow("threshold text")
            << "Filters" << QJsonValue(QJsonArray{withMember(filter(1, "rpm", 0), "ThresholdValue", "5")})
            << "Invalid dynamic filter";
        QTest::newRow("non-object filter") << "Filters" << QJsonValue(QJsonArray{3}) << "Invalid dynamic filter";
    }
    void validation()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        QJsonObject config = withMember(AutoTuneEngine::defaultConfig(), key, value);
        const QJsonObject before = config;
        QString error;
        // The return value and the message must agree: a configuration that passes leaves the
        // message empty.
        QCOMPARE(AutoTuneEngine::validateConfig(config, &error), message.isEmpty());
        QCOMPARE(error, message);
        // Checking must not fill in, convert or drop anything in the configuration it is given.
        QCOMPARE(config, before);
    }

    void equalAfrBoundsPass()
    {
        // Equal lower and upper bounds form a valid range, here a single permitted AFR.
        QJsonObject config = AutoTuneEngine::defaultConfig();
        config["MinAfr"] = 14.7;
        config["MaxAfr"] = 14.7;
        QVERIFY(AutoTuneEngine::validateConfig(config));
        config["MaxRpm"] = 0;
        // MinRpm of 9000 with MaxRpm of 0 shows that the range check is skipped entirely when
        // there is no upper limit.
        config["MinRpm"] = 9000;
        QVERIFY(AutoTuneEngine::validateConfig(config));
    }

    // The rows go through the operator numbers 0 to 8 in order, with values at or near the point
    // where the answer changes.
    void filterOperators_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fires");

        QTest::newRow("< fires") << 0 << 5.0 << 4.0 << true;
        QTest::newRow("< equal") << 0 << 5.0 << 5.0 << false;
        QTest::newRow("> fires") << 1 << 5.0 << 6.0 << true;
        QTest::newRow("<= equal") << 2 << 5.0 << 5.0 << true;
        QTest::newRow(">= below") << 3 << 5.0 << 4.9 << false;
        // Equality has a tolerance that lies between the 0.00005 of this row and the 0.0002 of the
        // next; operator 5 gives the opposite answers for the same values.
        QTest::newRow("= within tolerance") << 4 << 1.0 << 1.00005 << true;
        QTest::newRow("= outside tolerance") << 4 << 1.0 << 1.0002 << false;
        QTest::newRow("!= outside tolerance") << 5 << 1.0 << 1.0002 << true;
        QTest::newRow("!= within tolerance") << 5 << 1.0 << 1.00005 << false;
        // Each bit of the threshold must be set in the value: 7 & 5 is 5 and fires, while 6 & 5 is
        // 4 and lacks the lowest bit.
        QTest::newRow("& all bits") << 6 << 5.0 << 7.0 << true;
        QTest::newRow("& missing bit") << 6 << 5.0 << 6.0 << false;
        // A threshold of 0 asks for no bits at all, yet a negative value must not fire.
        QTest::newRow("& negative value") << 6 << 0.0 << -1.0 << false;
        // 5e9 is beyond the largest unsigned 32-bit number, 4294967295, so it must not fire on
        // whatever bits a conversion would leave.
        QTest::newRow("& above 32 bits") << 6 << 1.0 << 5e9 << false;
        // The threshold 4.9 is cut to 4 before the bits are compared, and 4 & 4 is 4.
        QTest::newRow("& fraction cut") << 6 << 4.9 << 4.0 << true;
        // An expression filter fires on any nonzero result, not just on 1; NaN counts as not
        // fired.
        QTest::newRow("expression 2") << 7 << 0.0 << 2.0 << true;
        QTest::newRow("expression 0") << 7 << 0.0 << 0.0 << false;
        QTest::newRow("expression NaN") << 7 << 0.0 << kNan << false;
        // Operator 8 depends on earlier samples, so filterMatches alone never reports it; the
        // deadLambda test covers it through processSample.
        QTest::newRow("dead lambda never here") << 8 << 0.0 << 3.0 << false;
    }
    void filterOperators()
    {
        QFETCH(int, op);
        QFETCH(double, threshold);
        QFETCH(double, value);
        QFETCH(bool, fires);
        QJsonObject f = filter(op, "ch", threshold);
        QCOMPARE(AutoTuneEngine::filterMatches(f, value), fires);
        // The same filter switched off must not fire, also in the rows where it fired a moment
        // ago.
        f["IsEnabled"] = false;
        QVERIFY(!AutoTuneEngine::filterMatches(f, value));
    }

    void axisPosition_data()
    {
        QTest::addColumn<QList<double>>("axis");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("bin");
        QTest::addColumn<double>("fraction");

        const QList<double> up{100, 200, 300};
        const QList<double> down{300, 200, 100};
        QTest::newRow("inside") << up << 150.0 << 0 << 0.5;
        // The last value belongs to the last pair with fraction 1, not to a bin of its own, so bin
        // + 1 remains a valid index.
        QTest::newRow("last value") << up << 300.0 << 1 << 1.0;
        QTest::newRow("below") << up << 50.0 << 0 << 0.0;
        QTest::newRow("second pair") << up << 250.0 << 1 << 0.5;
        QTest::newRow("descending inside") << down << 250.0 << 0 << 0.5;
        // On a descending axis, above the first value is the near end, so 350 is held at bin 0.
        QTest::newRow("descending above") << down << 350.0 << 0 << 0.0;
        QTest::newRow("descending below") << down << 50.0 << 1 << 1.0;
        // The first two values are 0.00005 apart, closer than the 0.0001 limit, so the fraction is
        // 0 and not 0.4.
        QTest::newRow("narrow pair") << QList<double>{100, 100.00005, 200} << 100.00002 << 0 << 0.0;
        QTest::newRow("one value") << QList<double>{100} << 150.0 << 0 << 0.0;
        // NaN compares false with each axis value and falls through to the default position.
        QTest::newRow("NaN") << up << kNan << 0 << 0.0;
    }
    void axisPosition()
    {
        QFETCH(QList<double>, axis);
        QFETCH(double, x);
        QFETCH(int, bin);
        QFETCH(double, fraction);
        const AxisPosition p = AutoTuneEngine::axisPosition(axis, x);
        QCOMPARE(p.bin, bin);
        QCOMPARE(p.fraction, fraction);
    }

    void delayDefaults_data()
    {
        QTest::addColumn<double>("load");
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("delay");
        QTest::newRow("reference point") << 49.0 << 1860.0 << 150.0;
        // Points outside the reference grid take the value of its nearest corner, 350 here and 40
        // in the next row.
        QTest::newRow("below both") << 10.0 << 100.0 << 350.0;
        QTest::newRow("above both") << 200.0 << 8000.0 << 40.0;
        // The speed lies 1140 / 4140 = 0.275 between its columns and the load 51 / 71 = 0.718
        // between its rows. The upper row gives 136.23, the lower one 61.74, and their blend
        // 82.72, within the 0.05 allowed around 82.7.
        QTest::newRow("between") << 100.0 << 3000.0 << 82.7;
    }
    void delayDefaults()
    {
        QFETCH(double, load);
        QFETCH(double, rpm);
        QFETCH(double, delay);
        AutoTuneEngine engine;
        // A grid of one cell makes the single delay entry the reference table read at exactly this
        // point.
        engine.setAxes({load}, {rpm});
        QCOMPARE(engine.afrDelay.size(), 1);
        QVERIFY2(std::fabs(engine.afrDelay[0] - delay) < 0.05, qPrintable(QString::number(engine.afrDelay[0])));
    }

    void setAxesKeepsOrReplacesTables()
    {
        AutoTuneEngine engine = learningEngine();
        engine.resistance[4] = 33;
        engine.cells[4].totalWeight = 7;
        // All axis values move but the shape stays 3 x 3, so what was learned and set by hand must
        // survive.
        engine.setAxes({21, 50, 121}, {210, 1870, 6010});
        QCOMPARE(engine.resistance[4], 33.0);
        QCOMPARE(engine.cells[4].totalWeight, 7.0);
        QCOMPARE(engine.afrDelay[4], 100.0);
        QCOMPARE(engine.rowAxis.first(), 21.0);

        // A fourth row changes the shape to 4 x 3. All twelve cells start fresh, and the
        // resistances return to the default BaseWeight of 5, including the 33 set above.
        engine.setAxes({21, 50, 121, 200}, {210, 1870, 6010});
        QCOMPARE(engine.resistance, QList<double>(12, 5.0));
        QCOMPARE(engine.cells.size(), 12);
        QVERIFY(std::isnan(engine.cells[4].originalVeValue));
        QCOMPARE(engine.afrDelay.size(), 12);
    }

    void readTableFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("columns 16") << "columns";
        QTest::newRow("negative value") << "negative";
        QTest::newRow("string value") << "string";
        QTest::newRow("row of 16") << "shortRow";
        QTest::newRow("missing values") << "noValues";
        QTest::newRow("good") << "";
    }
    void readTableFailures()
    {
        QFETCH(QString, fault);
        AutoTuneEngine engine;
        QList<double> rows, columns;
        for (int i = 0; i < 16; ++i)
            rows.append(10.0 * (i + 1));
        for (int i = 0; i < 17; ++i)
            columns.append(500.0 * (i + 1));
        // 16 rows and 17 columns differ on purpose in number, so a mix-up of the two would not
        // pass unnoticed.
        engine.setAxes(rows, columns);
        QJsonObject json = engine.tableToJson("R", QList<double>(16 * 17, 2.0));
        QJsonArray values = json["Values"].toArray();
        QJsonArray row0 = values[0].toArray();
        if (fault == "columns")
            json["Columns"] = 16;
        else if (fault == "negative")
            row0[3] = -1;
        else if (fault == "string")
            row0[3] = "4";
        else if (fault == "shortRow")
            row0.removeLast();
        else if (fault == "noValues")
            json.remove("Values");
        // values and row0 are copies, so the altered row has to be stored back into the array, and
        // the array back into the document.
        values[0] = row0;
        // Storing the array in this case would bring back the member that was just removed.
        if (fault != "noValues")
            json["Values"] = values;
        // Given its full size beforehand, because readTableJson fills existing entries and does
        // not grow the list.
        QList<double> table(16 * 17, 0.0);
        QCOMPARE(engine.readTableJson(json, table), fault.isEmpty());
        if (fault.isEmpty())
            QCOMPARE(table, QList<double>(16 * 17, 2.0));
    }

    void presets()
    {
        QCOMPARE(AutoTuneEngine::resistancePresetNames(false),
                 QStringList({"Very Easy", "Easy", "Normal", "Hard", "Very Hard"}));
        // With a VE Analyze section the extra name is appended last, so the indices of the five
        // presets do not move.
        const QStringList six = AutoTuneEngine::resistancePresetNames(true);
        QCOMPARE(six.size(), 6);
        QCOMPARE(six.last(), QStringLiteral("From ECU definition (VE Analyze)"));
        QCOMPARE(AutoTuneEngine::resistancePresets()[3].baseWeight, 20.0);

        vl::ini::IniVeAnalyze section;
        QVERIFY(!AutoTuneEngine::hasVeAnalyze(section));
        // One lambda target table is enough, even without a VE table name or filters.
        section.LambdaTargetTables << "lambdaTable";
        QVERIFY(AutoTuneEngine::hasVeAnalyze(section));
    }

    void spacingAndInvalidChannels()
    {
        AutoTuneEngine engine = learningEngine();
        engine.processSample(sample(1000.0, 14.7)); // first sample at the start time is taken
        QCOMPARE(engine.delayBuffer.size(), size_t(1));
        engine.processSample(sample(1000.1, 14.7));
        const QStringList reasons = engine.reasons;
        // An AFR of 99 would change the reasons if the sample were looked at. As reasons and
        // update time stay the same, samples that come too soon are dropped before any check.
        engine.processSample(sample(1000.13, 99)); // 0.03 s later: ignored entirely
        QCOMPARE(engine.reasons, reasons);
        QCOMPARE(engine.lastUpdateTime, 1000.1);

        // Speed is NaN here. The sample is reported as filtered, but it neither moves
        // lastUpdateTime nor enters the delay buffer, which still holds the two entries from
        // 1000.0 and 1000.1.
        engine.processSample(sample(1000.2, 14.7, kNan));
        QCOMPARE(engine.state, AutoTuneEngine::Filtered);
        QCOMPARE(engine.reasons, QStringList{"Invalid operating channel"});
        QCOMPARE(engine.lastUpdateTime, 1000.1);
        QCOMPARE(engine.delayBuffer.size(), size_t(2));
    }

    void builtInRejections()
    {
        AutoTuneEngine engine;
        engine.setAxes({20, 49, 120}, {200, 1860, 6000});
        engine.start(QList<double>(9, 50.0), 0);
        // AFR 9.5, speed 300 and load 260 each break one default limit. The checks go on after the
        // first failure, so all three reasons are listed, in a fixed order.
        AutoTuneSample s = sample(0, 9.5, 300, 260);
        engine.processSample(s);
        QCOMPARE(engine.reasons, QStringList({"AFR sensor invalid", "RPM below minimum", "MAP above maximum"}));
        QCOMPARE(engine.state, AutoTuneEngine::Filtered);
        // The same rejection is also kept as a bit, for callers that do not want to compare texts.
        QVERIFY(engine.rejectionFlags & (1u << AutoTuneEngine::BitRpmLow));
    }

    void lambdaInput()
    {
        // Small inputs are taken as lambda and multiplied by 14.7, larger ones as AFR and passed
        // through. 3.0 already counts as AFR, so the switch lies above 1.0 and no higher than 3.0.
        QCOMPARE(AutoTuneEngine::lambdaToAfr(1.0), 14.7);
        QCOMPARE(AutoTuneEngine::lambdaToAfr(14.7), 14.7);
        QCOMPARE(AutoTuneEngine::lambdaToAfr(3.0), 3.0);
    }

    void learningAfterDelayAndGap()
    {
        AutoTuneEngine engine = learningEngine(0);
        // With 300 ms the second sample looks for time -0.2, which is 0.2 s from the only earlier
        // entry and so too far from it.
        engine.afrDelay.fill(300);
        engine.processSample(sample(0, 14.7));
        engine.processSample(sample(0.1, 14.7));
        QCOMPARE(engine.reasons, QStringList{"Waiting for delayed data"});
        engine.processSample(sample(0.2, 14.7));
        QVERIFY(engine.reasons.isEmpty()); // 0.2 - 0.3 = -0.1: entry at 0 is within 0.1
        // Speed 1860 and load 49 are row 1 and column 1 of three columns, so index 4.
        QCOMPARE(engine.cells[4].sampleCount, 1);
        engine.processSample(sample(2.5, 14.7)); // gap over 1.5 s empties the buffer
        QCOMPARE(engine.reasons, QStringList{"Waiting for delayed data"});
        // The single entry is the new sample itself; what was measured before the gap must not be
        // matched with what comes after.
        QCOMPARE(engine.delayBuffer.size(), size_t(1));
    }

    void neighbourWeights_data()
    {
        QTest::addColumn<double>("map");
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QList<double>>("weights");
        // On a grid point one corner carries the full weight and the other cells get nothing.
        QTest::newRow("on a grid point") << 49.0 << 1860.0 << 0.0 << QList<double>{0, 0, 0, 0, 1, 0, 0, 0, 0};
        // 84.5 is half way from 49 to 120 and 3930 half way from 1860 to 6000, so each of the four
        // corners gets 0.5 * 0.5 = 0.25.
        QTest::newRow("half way both") << 84.5 << 3930.0 << 0.0
                                       << QList<double>{0, 0, 0, 0, 0.25, 0.25, 0, 0.25, 0.25};
        // A load of 200 is held at the last row, 120, so the weight goes to row 2, column 1, which
        // is index 7.
        QTest::newRow("beyond last row") << 200.0 << 1860.0 << 0.0 << QList<double>{0, 0, 0, 0, 0, 0, 0, 1, 0};
        // The same point as half way both, but a corner weight equal to the threshold is not
        // enough, so no cell learns.
        QTest::newRow("threshold 0.25") << 84.5 << 3930.0 << 0.25 << QList<double>(9, 0.0);
    }
    void neighbourWeights()
    {
        QFETCH(double, map);
        QFETCH(double, rpm);
        QFETCH(double, threshold);
        QFETCH(QList<double>, weights);
        AutoTuneEngine engine = learningEngine(0);
        engine.config["WeightThreshold"] = threshold;
        engine.processSample(sample(0, 14.7, rpm, map)); // a 100 ms delay finds this sample itself
        QVERIFY(engine.reasons.isEmpty());
        QList<double> got;
        for (const AutoTuneCellStats &cell : engine.cells)
            got.append(cell.totalWeight);
        // Compared with a tolerance, since the weights are products of computed fractions.
        for (int i = 0; i < 9; ++i)
            QVERIFY2(std::fabs(got[i] - weights[i]) < 1e-9, qPrintable(QString::number(i)));
        const int current = engine.currentRow * 3 + engine.currentColumn;
        // The sample is counted for the current cell even in the threshold row, where no cell
        // gained any weight.
        QCOMPARE(engine.cells[current].sampleCount, 1);
    }

    void updateArithmetic()
    {
        AutoTuneEngine engine = learningEngine();
        // The old value counts with the resistance of 5 and the new one with weight 1: (50 * 5 +
        // 56) / 6 = 51.
        engine.updateCell(0, 56, 1);
        QCOMPARE(engine.cells[0].suggestedVeValue, 51.0);
        QCOMPARE(engine.cells[0].totalWeight, 1.0);
        // The weight of 1 gathered before now adds to the resistance, so 51 counts with 6: (51 * 6
        // + 56) / 7 is about 51.71. Cells thus grow harder to move as they learn.
        engine.updateCell(0, 56, 1);
        QVERIFY(std::fabs(engine.cells[0].suggestedVeValue - (51.0 * 6 + 56) / 7) < 1e-12);
        QCOMPARE(engine.cells[0].recordCount, 2);

        // A target that is not finite must leave no record, or NaN would spread into the
        // suggestion.
        engine.updateCell(1, kNan, 1); // no finite target
        QCOMPARE(engine.cells[1].recordCount, 0);
    }

    void changeLimit_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::addColumn<double>("suggested");
        QTest::addColumn<int>("records");
        // The result is held at the limit of 25 away from 50, so 75 is suggested and the update
        // counts as a record.
        QTest::newRow("clamped") << false << 75.0 << 1;
        // With DiscardBeyondLimit the whole update is dropped: the suggestion stays at 50 and
        // nothing is recorded, though the rejection is still counted.
        QTest::newRow("discarded") << true << 50.0 << 0;
    }
    void changeLimit()
    {
        QFETCH(bool, discard);
        QFETCH(double, suggested);
        QFETCH(int, records);
        AutoTuneEngine engine = learningEngine();
        engine.config["DiscardBeyondLimit"] = discard;
        // Almost no resistance, so one update can jump far: (50 * 0.0001 + 200) / 1.0001 is about
        // 199.98.
        engine.resistance[0] = 0.0001;
        engine.updateCell(0, 200, 1); // weighted result near 200, limit min(50, 25)
        QCOMPARE(engine.cells[0].rejectedCount, 1);
        QCOMPARE(engine.cells[0].suggestedVeValue, suggested);
        QCOMPARE(engine.cells[0].recordCount, records);
    }

    void maxWeightPrior()
    {
        AutoTuneEngine engine = learningEngine();
        engine.config["MaxWeight"] = 10;
        // The gathered weight of 8 is below MaxWeight, so the resistance is added in full and the
        // prior may exceed 10.
        engine.cells[0].totalWeight = 8; // prior 8 + 5 = 13
        engine.updateCell(0, 63, 1);
        QCOMPARE(engine.cells[0].suggestedVeValue, (50.0 * 13 + 63) / 14);
        // Here the gathered weight is itself above MaxWeight, so the prior is exactly 10 with no
        // resistance on top: (500 + 61) / 11 = 51.
        engine.cells[1].totalWeight = 12; // prior capped at 10
        engine.updateCell(1, 61, 1);
        QCOMPARE(engine.cells[1].suggestedVeValue, (50.0 * 10 + 61) / 11);
    }

    void egoOffsetAndFactor()
    {
        // An EGO correction can be given as an offset, -5, or as a percentage, 95. Both mean the
        // factor 0.95 and must give the same result.
        for (double ego : {-5.0, 95.0}) {
            AutoTuneEngine engine = learningEngine(0);
            AutoTuneSample s = sample(0, 14.7);
            s.ego = ego;
            engine.processSample(s);
            // With a delay of 100 ms this second sample is matched with the first one, which
            // supplies the EGO value and the target.
            s.time = 0.1;
            s.afr = 15.0;
            engine.processSample(s);
            // 0.95 * 15.0 / 14.7 is about 0.969, a correction of roughly -3.06 %.
            QVERIFY2(std::fabs(engine.correctionPercent - (0.95 * 15.0 / 14.7 - 1) * 100) < 1e-9,
                     qPrintable(QString::number(ego)));
        }
    }

    void effectiveSuggestion()
    {
        AutoTuneEngine engine = learningEngine();
        // Sets the learned state by hand: a half-unit change backed by one record and a total
        // weight of 2.
        engine.cells[0].suggestedVeValue = 50.5;
        engine.cells[0].recordCount = 1;
        engine.cells[0].totalWeight = 2;
        QCOMPARE(engine.effectiveSuggestion(0), std::optional<double>(50.5));
        engine.config["MinChangeThreshold"] = 1;
        // A change of 0.5 is below the threshold of 1, so the starting value 50 comes back, which
        // means no change; this differs from having no suggestion.
        QCOMPARE(engine.effectiveSuggestion(0), std::optional<double>(50.0));
        engine.config["MinChangeThreshold"] = 0;
        engine.config["MinTotalWeight"] = 3;
        // A total weight of 2 is below the 3 asked for, so there is no suggestion at all.
        QVERIFY(!engine.effectiveSuggestion(0));
        // An engine without axes has no cells, and index 0 must then give no suggestion rather
        // than reach past the list.
        QVERIFY(!AutoTuneEngine().effectiveSuggestion(0));

        engine.config["MinTotalWeight"] = 0;
        const QList<AutoTuneCellChange> changes = engine.pendingChanges(QList<double>(9, 50.0));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].value, 50.5);
        // The tune already holds 50.5, so nothing is left to write. It also has one value for a
        // grid of nine, and the missing entries must be tolerated.
        QVERIFY(engine.pendingChanges(QList<double>{50.5}).isEmpty());
    }

    void deadLambda()
    {
        AutoTuneEngine engine = learningEngine(0);
        engine.config["Filters"] = QJsonArray{filter(8, "", 0, "O2 Out of Range")};
        double t = 0;
        // 15.0 goes beyond the 13.0 seen before, yet the first samples only build up the range and
        // must not fire.
        for (double afr : {13.0, 15.0, 14.0}) {
            engine.processSample(sample(t, afr));
            QVERIFY(!engine.reasons.contains("O2 Out of Range"));
            t += 0.1;
        }
        // 10.0 is below the lowest value so far, 13.0, which the filter takes as the sensor
        // leaving its usual range.
        engine.processSample(sample(t, 10.0));
        QCOMPARE(engine.reasons, QStringList{"O2 Out of Range"});
        // 11.0 lies inside the range widened by the last sample, but the reason is held for a
        // while after it fired.
        engine.processSample(sample(t + 0.2, 11.0)); // within the hold
        QCOMPARE(engine.reasons, QStringList{"O2 Out of Range"});
        engine.processSample(sample(t + 0.8, 11.0)); // hold passed
        QVERIFY(!engine.reasons.contains("O2 Out of Range"));
        engine.processSample(sample(t + 0.9, 9.0)); // new minimum
        // Only the last reason is compared, because an AFR this low can add the built-in sensor
        // reason in front, as 9.5 does in builtInRejections.
        QCOMPARE(engine.reasons.last(), QStringLiteral("O2 Out of Range"));
        QCOMPARE(engine.deadLambdaMin, 9.0);
    }

    void missingFilterChannel()
    {
        AutoTuneEngine engine = learningEngine(0);
        // Fires when the channel is above 5; the samples in the loop carry no such channel.
        QJsonObject f = filter(1, "knock", 5, "Knock");
        engine.config["Filters"] = QJsonArray{f};
        for (double t : {0.0, 0.1}) {
            engine.processSample(sample(t, 14.7));
            // A filter that cannot be evaluated rejects the sample, since passing it would quietly
            // switch the filter off.
            QCOMPARE(engine.reasons, QStringList{"Missing filter channel: knock"});
            QCOMPARE(engine.state, AutoTuneEngine::Filtered);
        }
        AutoTuneSample s = sample(0.2, 14.7);
        s.values["knock"] = 9;
        engine.processSample(s);
        // 9 is above 5, so the filter now fires, and it is reported by its display name rather
        // than by its channel.
        QCOMPARE(engine.reasons, QStringList{"Knock"});
        f["IsEnabled"] = false;
        engine.config["Filters"] = QJsonArray{f};
        // This sample lacks the channel as well, but a filter that is switched off must not ask
        // for it, so learning goes on.
        engine.processSample(sample(0.3, 14.7));
        QVERIFY(!engine.reasons.contains("Knock"));
        QCOMPARE(engine.state, AutoTuneEngine::Learning);
    }

    void lifecycle()
    {
        AutoTuneEngine engine = learningEngine(10);
        // Neither the new table nor the new time may touch a session that is already running.
        engine.start(QList<double>(9, 60.0), 20); // already running: nothing
        QCOMPARE(engine.sessionStartTime, 10.0);
        engine.pause();
        QCOMPARE(engine.state, AutoTuneEngine::Paused);
        // After a pause start takes effect again and sets a new session time, but cells that have
        // begun keep their original 50 instead of the 60 passed here.
        engine.start(QList<double>(9, 60.0), 30);
        QCOMPARE(engine.sessionStartTime, 30.0);
        QCOMPARE(engine.cells[0].originalVeValue, 50.0); // begun cells keep their statistics

        AutoTuneEngine partial;
        partial.setAxes({1, 2}, {1, 2});
        // Two values for a grid of four: cells without a value must stay fresh rather than begin
        // at some made-up number.
        partial.start({40.0, 41.0}, 0);
        QCOMPARE(partial.cells[1].originalVeValue, 41.0);
        QVERIFY(std::isnan(partial.cells[2].originalVeValue));
    }

    void resetStatistics()
    {
        AutoTuneEngine engine = learningEngine();
        engine.resistance[2] = 77;
        engine.afrDelay[2] = 500;
        // The reset gives all cells this one delay, unlike setAxes, which fills the table from the
        // reference points.
        engine.config["DefaultAfrDelayMs"] = 120;
        engine.recordCorrection(2, 50, 55);
        engine.resetStatistics();
        // The engine ends up stopped, so it has to be started again before it learns.
        QCOMPARE(engine.state, AutoTuneEngine::Stopped);
        QCOMPARE(engine.resistance, QList<double>(9, 5.0));
        QCOMPARE(engine.afrDelay, QList<double>(9, 120.0));
        QCOMPARE(engine.totalCorrections, 0);
        // The reset cell is fresh again, so the next start can begin it with a new original value.
        QVERIFY(std::isnan(engine.cells[2].originalVeValue));
    }

    void recordCorrectionAndChange()
    {
        AutoTuneEngine engine = learningEngine();
        // From 50 to 55 is 10 % of the old value. The original is also 50, so the change against
        // it is the same.
        engine.recordCorrection(3, 50, 55);
        QCOMPARE(engine.cells[3].lastCorrectionPercent, 10.0);
        QCOMPARE(engine.cells[3].changePercent(), 10.0);
        // With an old value of 0 no percentage exists and 0 is stored, yet the correction still
        // counts in the totals below.
        engine.recordCorrection(4, 0, 5);
        QCOMPARE(engine.cells[4].lastCorrectionPercent, 0.0);
        QCOMPARE(engine.cellsModified(), 2);
        QCOMPARE(engine.totalCorrections, 2);
        // An original of 0 likewise gives 0 percent instead of a division by zero.
        engine.cells[5].originalVeValue = 0;
        engine.cells[5].correctionCount = 1;
        QCOMPARE(engine.cells[5].changePercent(), 0.0);
    }

    void veHistoryIsBounded()
    {
        AutoTuneEngine engine = learningEngine(0);
        engine.afrDelay.fill(1e9); // a delay cell of hours keeps every snapshot by time
        for (int i = 1; i <= 1500; ++i)
            engine.recordVeSnapshot(QList<double>(9, 50.0 + i * 0.5), i);
        // With time no longer limiting the history, the fixed maximum has to: the snapshots of 501
        // to 1500 remain, which is 1000 of them.
        QCOMPARE(engine.veHistory.size(), size_t(AutoTuneEngine::kMaxVeSnapshots));
        // The newest table holds 50 + 1500 * 0.5 = 800.
        QCOMPARE(engine.veSnapshotAt(1500)[0], 800.0);
        QCOMPARE(engine.veHistory.front().time, 501.0);

        AutoTuneEngine shortDelay = learningEngine(0);
        for (int i = 1; i <= 10; ++i)
            shortDelay.recordVeSnapshot(QList<double>(9, double(i)), i);
        // The newest snapshot older than any lookup (10 - 1.1) stays, and those after it.
        QCOMPARE(shortDelay.veHistory.size(), size_t(3));
        // The snapshot of 8 is the latest one not after 8.95, so it was in force then.
        QCOMPARE(shortDelay.veSnapshotAt(8.95)[0], 8.0);
        QCOMPARE(shortDelay.veSnapshotAt(-1)[0], 8.0); // none old enough: the first kept
    }

    void freshSessionDocument()
    {
        const QJsonObject doc = AutoTuneEngine().toJson();
        QCOMPARE(doc.keys(), QStringList({"AfrDelayTable", "CellStats", "Config", "GlobalStats", "ResistanceTable",
                                          "Version"}));
        QCOMPARE(doc["Version"].toInt(), 2);
        QVERIFY(doc["CellStats"].toArray().isEmpty());
        // The tables are present even with no axes, as zero by zero tables, so the document keeps
        // its six members.
        QCOMPARE(doc["ResistanceTable"].toObject()["Rows"].toInt(), 0);
        QCOMPARE(doc["AfrDelayTable"].toObject()["Rows"].toInt(), 0);
        QCOMPARE(doc["GlobalStats"].toObject()["SessionStartTime"].toString(),
                 QStringLiteral("1970-01-01T00:00:00.000Z"));
        AutoTuneEngine target;
        // Refused because the axes are empty, although the document comes from toJson itself.
        QVERIFY(!AutoTuneEngine::fromJson(doc, target));
    }

    void sessionRoundTrip()
    {
        // A quarter of a second is exact in a double and in whole milliseconds, so the time can be
        // compared for equality after the round trip.
        AutoTuneEngine engine = learningEngine(1740837909.25);
        engine.config["MaxRpm"] = 6500;
        engine.resistance[1] = 12;
        engine.afrDelay[2] = 222;
        // Moves cell 4 to (50 * 5 + 55) / 6, about 50.83, a value that needs all its digits to
        // survive the text form.
        engine.updateCell(4, 55, 1);
        engine.recordCorrection(4, 50, engine.cells[4].suggestedVeValue);
        engine.cells[7].sampleCount = 3; // begun only by samples
        engine.cells[8].rejectedCount = 2; // only rejections: not written
        engine.activeTuningTime = 12.5;
        const QJsonObject doc = engine.toJson();
        const QJsonArray stats = doc["CellStats"].toArray();
        // Cells 4 and 7 are written, in row order; cell 8 has no count other than its rejections.
        QCOMPARE(stats.size(), 2);
        QCOMPARE(stats[0].toObject().size(), 16);
        // The second entry is cell 7, whose original was set when learningEngine started the
        // session.
        QCOMPARE(stats[1].toObject()["OriginalVeValue"].toDouble(), 50.0);
        QCOMPARE(doc["GlobalStats"].toObject()["SessionStartTime"].toString(),
                 QStringLiteral("2025-03-01T14:05:09.250Z"));
        // Cell 7 has samples but no correction, so it is not counted as modified.
        QCOMPARE(doc["GlobalStats"].toObject()["CellsModified"].toInt(), 1);

        // Through text, as the project stores it.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(doc).toJson(QJsonDocument::Compact)).object();
        AutoTuneEngine back;
        QVERIFY(AutoTuneEngine::fromJson(reread, back));
        // The run state is not stored; a session that was learning comes back stopped.
        QCOMPARE(back.state, AutoTuneEngine::Stopped);
        QCOMPARE(back.config, engine.config);
        QCOMPARE(back.resistance, engine.resistance);
        QCOMPARE(back.afrDelay, engine.afrDelay);
        QCOMPARE(back.cells[4].suggestedVeValue, engine.cells[4].suggestedVeValue);
        QCOMPARE(back.cells[4].correctionCount, 1);
        QCOMPARE(back.cells[7].sampleCount, 3);
        QVERIFY(std::isnan(back.cells[7].originalVeValue) == std::isnan(engine.cells[7].originalVeValue));
        QVERIFY(std::isnan(back.cells[0].originalVeValue)); // not written: fresh
        QCOMPARE(back.activeTuningTime, 12.5);
        QCOMPARE(back.sessionStartTime, 1740837909.25);
        // The VE history is not stored either, so delayed lookups begin anew after loading.
        QVERIFY(back.veHistory.empty());
        // Comparing the whole text also covers the members that have no check of their own above.
        QCOMPARE(canonical(back), canonical(engine));
    }

    // The compact text is what the document writer gives, for numbers of
    // every kind: whole, fractional, tiny, huge, negative zero, not finite.
    void compactTextIsTheWrittenDocument()
    {
        AutoTuneEngine engine = learningEngine(1740837909.25);
        // With no cell kept the list must come out as empty brackets, without a stray comma.
        QVERIFY(engine.toCompactJson() == canonical(engine)); // no cell written yet
        const double infinity = std::numeric_limits<double>::infinity();
        // Values on both sides of 2^53 are included: 9007199254740992 is written as an integer,
        // while 9007199254740994, the next double, takes the other form.
        const double values[] = {0.0,       -0.0,      1.0,         55.5,     -3.25,    1.0 / 3.0,
                                 1e-7,      1e21,      123456789.0, 2e-308,   0.1 + 0.2, std::nan(""),
                                 infinity,  -infinity, 7e15,        -1e-5,    9007199254740992.0,
                                 -9007199254740992.0, 9007199254740994.0, 1e16, 4503599627370496.5, -7e15};
        const int count = int(sizeof values / sizeof values[0]);
        // Nine cells with nine numbers each make 81 picks from 22 values, so each value is used at
        // least three times, in different members.
        for (int i = 0; i < int(engine.cells.size()); ++i) {
            AutoTuneCellStats &cell = engine.cells[i];
            cell.sampleCount = 1 + i % 3; // every cell written
            cell.recordCount = i % 5 == 0 ? i : 0;
            // Negative counts check that the sign of an integer member is written the same way in
            // both forms.
            cell.rejectedCount = -i;
            cell.correctionCount = i % 7;
            cell.timeInCell = values[(i * 9 + 0) % count];
            cell.averageAfrError = values[(i * 9 + 1) % count];
            cell.lastMeasuredAfr = values[(i * 9 + 2) % count];
            cell.lastTargetAfr = values[(i * 9 + 3) % count];
            cell.lastCorrectionPercent = values[(i * 9 + 4) % count];
            cell.originalVeValue = values[(i * 9 + 5) % count];
            cell.suggestedVeValue = values[(i * 9 + 6) % count];
            cell.totalWeight = values[(i * 9 + 7) % count];
            cell.currentVeValue = values[(i * 9 + 8) % count];
        }
        // The delay table and the totals are written outside the cell list, so they get a fraction
        // of their own.
        engine.afrDelay[1] = 0.125;
        engine.activeTuningTime = 1.0 / 7.0;
        QCOMPARE(engine.toCompactJson(), canonical(engine));
    }

    void nullOriginalsReadAsNan()
    {
        AutoTuneEngine engine = learningEngine();
        // Replaces a begun cell with a fresh one, so its original and suggested values are NaN
        // again.
        engine.cells[0] = AutoTuneCellStats();
        // Without a count the cell would not be written at all.
        engine.cells[0].sampleCount = 1;
        const QJsonObject doc = engine.toJson();
        QVERIFY(doc["CellStats"].toArray()[0].toObject()["OriginalVeValue"].isNull());
        AutoTuneEngine back;
        QVERIFY(AutoTuneEngine::fromJson(doc, back));
        // Read back as 0, the cell would seem to have begun with a VE value of 0.
        QVERIFY(std::isnan(back.cells[0].originalVeValue));
        QVERIFY(std::isnan(back.cells[0].suggestedVeValue));
    }

    void versionOneDocument()
    {
        AutoTuneEngine engine = learningEngine();
        engine.resistance.fill(9);
        engine.afrDelay[0] = 321;
        engine.recordCorrection(0, 50, 51);
        QJsonObject doc = engine.toJson();
        // Only the number changes. The document still holds resistances of 9 and a correction, so
        // the checks below show that a version 1 reader passes over them.
        doc["Version"] = 1;
        AutoTuneEngine back;
        QVERIFY(AutoTuneEngine::fromJson(doc, back));
        QCOMPARE(back.rowAxis, engine.rowAxis);
        QCOMPARE(back.afrDelay[0], 321.0);
        // 5.0 is the BaseWeight of the stored configuration, not the 9 in the resistance table.
        QCOMPARE(back.resistance, QList<double>(9, 5.0));
        QCOMPARE(back.cells[0].correctionCount, 0);
        QCOMPARE(back.totalCorrections, 0);
    }

    void refusedDocuments_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("version 3") << "version";
        QTest::newRow("row out of grid") << "row";
        QTest::newRow("rate 0") << "rate";
        QTest::newRow("delay table shape") << "delayShape";
        QTest::newRow("negative resistance") << "resistance";
        QTest::newRow("axis over 512") << "longAxis";
        // The one row that is accepted: the document is read and the key is dropped.
        QTest::newRow("unknown config key kept out") << "unknownKey";
        // Of a kind the session never holds there: read, the totals would
        // start again at nothing and be written so.
        QTest::newRow("totals as text") << "globalText";
        QTest::newRow("runtime as text") << "runtimeText";
        QTest::newRow("cells as an object") << "cellsObject";
    }
    void refusedDocuments()
    {
        QFETCH(QString, fault);
        AutoTuneEngine source = learningEngine();
        // Gives the document one kept cell, which the row case below needs in order to change it.
        source.recordCorrection(0, 50, 52);
        QJsonObject doc = source.toJson();
        QJsonObject config = doc["Config"].toObject();
        QJsonObject resistance = doc["ResistanceTable"].toObject();
        if (fault == "version") {
            doc["Version"] = 3;
        } else if (fault == "row") {
            QJsonArray stats = doc["CellStats"].toArray();
            QJsonObject cell = stats[0].toObject();
            // The grid has rows 0 to 2, so 3 is the first index outside it.
            cell["Row"] = 3;
            stats[0] = cell;
            doc["CellStats"] = stats;
        } else if (fault == "rate") {
            config["UpdateRateHz"] = 0;
        } else if (fault == "delayShape") {
            QJsonObject delay = doc["AfrDelayTable"].toObject();
            // Values still holds three rows; the stated count alone disagrees with the grid.
            delay["Rows"] = 2;
            doc["AfrDelayTable"] = delay;
        } else if (fault == "resistance") {
            QJsonArray values = resistance["Values"].toArray();
            // The row keeps its three entries, so the negative number is the only thing wrong with
            // the table.
            values[1] = QJsonArray{1, -2, 3};
            resistance["Values"] = values;
        } else if (fault == "longAxis") {
            QJsonArray axis;
            // One entry more than the 512 allowed.
            for (int i = 0; i < 513; ++i)
                axis.append(i);
            resistance["RowAxis"] = axis;
        } else if (fault == "unknownKey") {
            config["Surprise"] = 1;
        } else if (fault == "globalText") {
            doc["GlobalStats"] = QStringLiteral("none");
        } else if (fault == "runtimeText") {
            QJsonObject global = doc["GlobalStats"].toObject();
            global["TotalRuntime"] = QStringLiteral("12 s");
            doc["GlobalStats"] = global;
        } else if (fault == "cellsObject") {
            doc["CellStats"] = QJsonObject();
        }
        // config and resistance are copies, so they are stored back for all cases; the other
        // branches store what they change themselves.
        doc["Config"] = config;
        doc["ResistanceTable"] = resistance;

        // A running target with a learned cell, so that even a partly applied document would
        // change its text or its state.
        AutoTuneEngine target = learningEngine(5);
        target.updateCell(2, 60, 1);
        const QByteArray before = canonical(target);
        const bool read = AutoTuneEngine::fromJson(doc, target);
        if (fault == "unknownKey") {
            QVERIFY(read);
            QVERIFY(!target.config.contains("Surprise"));
            return;
        }
        QVERIFY(!read);
        QCOMPARE(canonical(target), before);
        // The state is not part of the session text, so it is checked separately.
        QCOMPARE(target.state, AutoTuneEngine::Learning);
    }

    void interpolateRegionBlend()
    {
        QCOMPARE(AutoTuneEngine::lerp(10, 20, 0.5), 15.0);
        QCOMPARE(AutoTuneEngine::lerp(10, 20, 1), 20.0);
        // Opposite signs take the weighted sum: 0.5 * 20 + 0.5 * -10 = 5.
        QCOMPARE(AutoTuneEngine::lerp(-10, 20, 0.5), 5.0);
        // Neither number is exact in binary, so a computed end value could be slightly off; t = 1
        // returns b itself.
        QCOMPARE(AutoTuneEngine::lerp(0.1, 0.3, 1.0), 0.3);
    }
};

QTEST_GUILESS_MAIN(AutoTuneEngineTest)
#include "tst_autotuneengine.moc"
