// The dyno controller: settings and their storage, runs from logs, run
// editing, and live pulls from samples.

#include "dyno/DynoController.h"

#include "AppFixture.h"
#include "DynoPulls.h"
#include "MlgShortRecords.h"

#include "dyno/PullDetection.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// VL_SOURCE_DIR is a string literal from the build, joined with the path at compile time, so the
// tests read the definition from the source tree whatever directory they are started in.
QString demoDefinitionPath()
{
    return QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
}

// Wheel power as the pull model drives it: no weather correction, no drag.
void plainPower(DynoController &dyno)
{
    // constantPowerPull derives speed from power and mass alone. A weather factor would scale the
    // computed power and a drag term would add to it, and the comparisons with 180, 200 or 220 hp
    // would then miss their 3% margin or the recorded digits.
    dyno.setSetting(QStringLiteral("sae"), false);
    dyno.setSetting(QStringLiteral("includeDrag"), false);
}

// Lists the names in the order of runs(), so one comparison checks the count, the order and the
// numbering of the runs together.
QStringList runNames(const DynoController &dyno)
{
    QStringList names;
    for (const QVariant &run : dyno.runs())
        names.append(run.toMap().value(QStringLiteral("name")).toString());
    return names;
}

// The index must lie within the current runs. The map returned is a copy, so a test can keep it as
// the state before a change and compare it with a later read.
QVariantMap runAt(const DynoController &dyno, int index)
{
    return dyno.runs().at(index).toMap();
}

// The run maps as JSON; doubles keep every digit.
QJsonArray runsJson(const DynoController &dyno)
{
    return QJsonArray::fromVariantList(dyno.runs());
}

// The fixture lies in the source tree and not in the temporary directory, so a recording run of
// runsAsRecorded replaces the file that later runs compare with.
QString recordedRunsPath()
{
    return QStringLiteral(VL_SOURCE_DIR "/app/src/dyno/tests/fixtures/recorded-runs.json");
}

// The margin is relative to the expected value, which must not be zero, and the limit itself is
// excluded. With 180 expected and 0.03 allowed, 185 passes (0.028) and 186 fails (0.033). A NaN
// value fails too, since the comparison is then false.
bool within(double value, double expected, double fraction)
{
    return std::abs(value / expected - 1) < fraction;
}


// A recorded-like live session, one sample every 20 to 40 ms (so thinning
// applies): idle, a noisy pull, a lift, part throttle above the pull start, a
// pull that holds at the limiter before the lift, two minutes and more of
// idle, a last pull, idle. The throttle goes with the samples as "tps".
struct LiveStreamSample {
    // Seconds on the stream's own clock, which recordedLiveSession starts at 10.
    double time;
    double rpm;
    double tps;
};

// Builds the session from small lambdas that share the time, the sample list and one random
// sequence. The result is the same in every run, and the digits expected in
// liveSessionFindsTheRecordedPulls_data belong to exactly this sequence: one more call of noise,
// or another order of the phases, shifts everything after it.
QList<LiveStreamSample> recordedLiveSession()
{
    // A fixed seed and plain unsigned arithmetic are used in place of a library generator, so the
    // values do not depend on the platform's library.
    quint32 seed = 12345;
    auto noise = [&seed](double amplitude) {
        // The unsigned product wraps at 2^32, which is part of the generator. The upper 24 bits
        // are then scaled to the range from -amplitude up to, but not including, +amplitude. The
        // first call turns 12345 into 87628868, which gives about -0.96, so the first idle sample
        // is 900 - 19.2, rounded to 881 rpm.
        seed = seed * 1664525u + 1013904223u;
        return amplitude * (double(seed >> 8) / double(1u << 24) * 2 - 1);
    };
    QList<LiveStreamSample> stream;
    double t = 10;
    // Each step draws from the same sequence as the rpm noise, so the number of samples in a timed
    // phase depends on the draws before it.
    auto step = [&] { t += 0.03 + noise(0.01); };
    // The end is fixed from the time at entry, while step moves the shared t forward. A spread of
    // 0 still draws a number, so the sequence moves on although rpm stays exactly constant.
    auto hold = [&](double seconds, double rpm, double spread, double tps) {
        for (const double end = t + seconds; t < end; step())
            stream.append({t, std::round(rpm + noise(spread)), tps});
    };
    // Only the rpm of the model pull is used. Its even 30 ms times are replaced by the jittered
    // stream time, so the power computed from the stream is not exactly the given hp, even with a
    // spread of 0.
    auto pull = [&](double hp, double spread) {
        for (const vl::dyno::Sample &sample : constantPowerPull(hp, 0)) {
            stream.append({t, std::round(sample.rpm + noise(spread)), 100});
            step();
        }
    };
    // Rpm falls from 6700 to 2050 in 32 samples, about one second, with the throttle closed. The
    // first of these samples is the one that shows the end of a pull to a capture that has a
    // throttle channel.
    auto lift = [&] {
        for (double rpm = 6700; rpm > 2000; rpm -= 150) {
            stream.append({t, rpm, 0});
            step();
        }
    };
    hold(5, 900, 20, 2);
    pull(180, 12);
    lift();
    // Rpm is above the 2450 rpm start here but the throttle is only 30%, below the 80% a pull
    // needs. With the throttle channel this stretch must yield no pull; without it, rpm alone has
    // to rule it out.
    hold(3, 2750, 150, 30);
    pull(220, 0);
    // Rpm stands still while the throttle stays open, so the two variants of the test see
    // different ends: the throttle stays at 100 until the lift, whereas the rpm has already
    // stopped rising.
    hold(1, 6800, 0, 100);
    lift();
    // 125 seconds is longer than the two minutes the live buffer may hold, so the limit on the
    // buffer is reached before the last pull starts.
    hold(125, 900, 20, 2);
    pull(250, 8);
    lift();
    hold(3, 900, 20, 2);
    return stream;
}

// What the live capture makes of the session, one line per pull (the sample
// it was added at, its samples, the times and peak of each run) and the sum
// of the preview's points over the samples.
QStringList liveSessionPulls(DynoController &dyno, const QList<LiveStreamSample> &stream, bool throttle)
{
    // The controller's clock reads this variable, so time passes only as the loop below sets it.
    // Whatever the controller times by its clock then follows the stream and not the speed of the
    // machine.
    qint64 now = 0;
    dyno.setClock([&now] { return now; });
    // The controller has to be connected before the first sample, and the caller must have set the
    // channel names "rpm" and, if used, "tps" beforehand.
    dyno.setConnected(true);
    QStringList lines;
    qsizetype previewPoints = 0;
    qsizetype pullsSeen = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const LiveStreamSample &sample = stream.at(i);
        // Stream seconds become clock milliseconds, so 10.03 s is 10030.
        now = qint64(std::llround(sample.time * 1000));
        QHash<QString, double> values{{QStringLiteral("rpm"), sample.rpm}};
        // Without a throttle the key is left out altogether. A value of 0 would mean a closed
        // throttle, which is a different case from having no channel.
        if (throttle)
            values.insert(QStringLiteral("tps"), sample.tps);
        dyno.liveSample(values, sample.time);
        // Adding the preview's size after every sample gives one number that changes if the
        // preview is updated, emptied or thinned at a different moment, without listing its
        // points.
        previewPoints += dyno.livePoints().size();
        // The counter stays outside the sample loop, so a source is reported once, with the index
        // of the sample that completed it. The inner loop also reports several sources if a single
        // sample should add more than one.
        for (; pullsSeen < dyno.sources().size(); ++pullsSeen) {
            const DynoController::RunSource &source = dyno.sources().at(pullsSeen);
            QString line = QStringLiteral("%1 at %2, %3 samples:").arg(source.name).arg(i).arg(source.samples.size());
            for (const vl::dyno::Run &run : source.runs)
                line += QStringLiteral(" %1-%2 s %3 hp")
                            .arg(run.startTime, 0, 'f', 3)
                            .arg(run.endTime, 0, 'f', 3)
                            .arg(run.peakPower, 0, 'f', 6);
            lines.append(line);
        }
    }
    lines.append(QStringLiteral("preview points %1").arg(previewPoints));
    return lines;
}
} // namespace

// Each private slot is a test that Qt Test calls by itself, and a slot ending in _data fills the
// table for the test of the same name, which then runs once per row. The tests build their own
// controllers and share only the temporary directory, so a file written under a used name replaces
// the earlier one.
class DynoControllerTest : public QObject
{
    Q_OBJECT

private:
    // Created with the test object and deleted with its contents when that object is destroyed, so
    // logs written by one test remain on disk while later ones run.
    QTemporaryDir dir;

    // Writes one pull per power, in order, with RPM, TPS and VSS channels. The name matters beyond
    // the file: the controller shows it without the extension, as in "2 pulls from second, 5 runs
    // in all".
    QString log(const QString &name, const QList<double> &powers)
    {
        const QString path = dir.filePath(name + QStringLiteral(".mlg"));
        writeStandardLog(path, pulls(powers));
        return path;
    }

private slots:
    void defaults()
    {
        DynoController dyno;
        // The counts are fixed here on purpose of comparison: a setting or field added to the
        // controller makes this test fail until the number is raised with it.
        QCOMPARE(dyno.settings().size(), 34);
        QCOMPARE(dyno.fields().size(), 22);
        QCOMPARE(dyno.powerUnit(), QStringLiteral("hp"));
        QCOMPARE(dyno.torqueUnit(), QStringLiteral("lb-ft"));
        QCOMPARE(dyno.correctionText(), QStringLiteral("SAE 0.973"));
        QVERIFY(dyno.status().startsWith(QStringLiteral("Open a log with full-throttle pulls")));
    }

    void metricDisplay_data()
    {
        // The display values are the stored defaults converted: 3000 lb × 0.45359237 is 1360.77711
        // kg, and 77 °F is 25 °C. The stored values keep their original units, and rpm has no
        // metric counterpart, so 2450 stays as it is.
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("display");
        QTest::addColumn<QString>("unit");
        QTest::newRow("weight") << "weightLb" << 1360.77711 << "kg";
        QTest::newRow("air") << "airTempF" << 25.0 << "°C";
        QTest::newRow("baro") << "baroInHg" << 101.3207487072 << "kPa";
        QTest::newRow("tire") << "tireDiameterIn" << 66.04 << "cm";
        QTest::newRow("area") << "frontalAreaSqFt" << 2.04386688 << "m²";
        QTest::newRow("rpm") << "startRpm" << 2450.0 << "rpm";
    }
    void metricDisplay()
    {
        QFETCH(QString, key);
        QFETCH(double, display);
        QFETCH(QString, unit);
        DynoController dyno;
        QVERIFY(dyno.setSetting(QStringLiteral("metric"), true));
        // settings() returns the values as displayed, so the conversion shows here;
        // settingsObject() returns the stored ones. The tolerance covers the rounding of the
        // double multiplication only.
        QVERIFY(std::abs(dyno.settings().value(key).toDouble() - display) < 1e-8);
        for (const QVariant &field : dyno.fields()) {
            if (field.toMap().value("key") == key)
                QCOMPARE(field.toMap().value("unit").toString(), unit);
        }
        QCOMPARE(dyno.powerUnit(), QStringLiteral("kW"));
        QCOMPARE(dyno.torqueUnit(), QStringLiteral("Nm"));
    }

    void changes_data()
    {
        QTest::addColumn<bool>("metric");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("status");
        // An empty expected status stands for "no message": changes() then compares with the
        // status read just before the change.
        const QString idle;
        // 1000 kg is 2204.62 lb and is stored as 2205, as weight is rounded to whole pounds after
        // the conversion. The value is entered in display units and the expected one is in stored
        // units.
        QTest::newRow("metric weight") << true << "weightLb" << QVariant(1000) << true << QVariant(2205.0) << idle;
        QTest::newRow("metric air") << true << "airTempF" << QVariant(25) << true << QVariant(77.0) << idle;
        // 5.4 would round to an allowed 5, but the range is checked on the value as entered, so it
        // is refused and the default 5 stays. In the next row 4.6 is within the range and is
        // rounded to 5 afterwards.
        QTest::newRow("range before rounding")
            << false << "smoothing" << QVariant(5.4) << false << QVariant(5.0) << "Smoothing passes: 5.4 is out of range";
        QTest::newRow("rounded") << false << "smoothing" << QVariant(4.6) << true << QVariant(5.0) << idle;
        QTest::newRow("min points") << false << "minPoints" << QVariant(1) << false << QVariant(10.0)
                                    << "Minimum points: 1 is out of range";
        QTest::newRow("loss over") << false << "drivetrainLossPct" << QVariant(50.5) << false << QVariant(0.0)
                                   << "Drivetrain loss: 50.5 is out of range";
        // The upper limit itself is allowed: 50 is taken, while 50.5 in the row before is refused
        // and leaves the default of 0.
        QTest::newRow("loss edge") << false << "drivetrainLossPct" << QVariant(50) << true << QVariant(50.0) << idle;
        QTest::newRow("any air") << false << "airTempF" << QVariant(-40.5) << true << QVariant(-40.5) << idle;
        QTest::newRow("text") << false << "weightLb" << QVariant(QStringLiteral("abc")) << false << QVariant(3000.0)
                              << "Car weight: abc is out of range";
        QTest::newRow("infinite") << false << "finalDrive" << QVariant(qInf()) << false << QVariant(3.73)
                                  << "Final drive: inf is out of range";
        // A refused gear returns false without a message, unlike the numeric settings above. Gear
        // 0 is accepted two rows below and means that the gear is detected from the log, as
        // modelPulls uses it.
        QTest::newRow("gear 7") << false << "gear" << QVariant(7) << false << QVariant(3) << idle;
        QTest::newRow("gear -1") << false << "gear" << QVariant(-1) << false << QVariant(3) << idle;
        QTest::newRow("gear 0") << false << "gear" << QVariant(0) << true << QVariant(0) << idle;
        QTest::newRow("type case") << false << "dynoType" << QVariant(QStringLiteral("dynojet")) << false
                                   << QVariant(QStringLiteral("None")) << idle;
        // A key the controller does not know is refused and not added, so reading it back from the
        // settings object gives an invalid variant.
        QTest::newRow("unknown key") << false << "horsepower" << QVariant(1) << false << QVariant() << idle;
        QTest::newRow("trimmed") << false << "rpmChannel" << QVariant(QStringLiteral("  Engine RPM ")) << true
                                 << QVariant(QStringLiteral("Engine RPM")) << idle;
    }
    void changes()
    {
        QFETCH(bool, metric);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QVariant, stored);
        QFETCH(QString, status);
        DynoController dyno;
        dyno.setSetting(QStringLiteral("metric"), metric);
        // The status is read after metric has been set, so that only the change under test can
        // alter it.
        const QString idle = dyno.status();
        QCOMPARE(dyno.setSetting(key, value), accepted);
        QCOMPARE(dyno.settingsObject().value(key).toVariant(), stored);
        QCOMPARE(dyno.status(), status.isEmpty() ? idle : status);
    }

    void metricWeightShowsStoredPounds()
    {
        DynoController dyno;
        dyno.setSetting(QStringLiteral("metric"), true);
        dyno.setSetting(QStringLiteral("weightLb"), 1000);
        // The weight is shown from what is stored, not from what was typed: 1000 kg became 2205
        // lb, and 2205 × 0.45359237 is 1000.17117585.
        QVERIFY(std::abs(dyno.settings().value("weightLb").toDouble() - 1000.17117585) < 1e-8);
        dyno.setSetting(QStringLiteral("weightLb"), 500);
        // The reset puts the weight back to 3000 lb but keeps the choice of units, so metric stays
        // on.
        dyno.resetSettings();
        QVERIFY(dyno.isMetric());
        QCOMPARE(dyno.settingNumber(QStringLiteral("weightLb")), 3000.0);
    }

    // The type and the factor keep each other in step. Choosing a named type sets its factor, and
    // entering a factor selects the type that has this factor, or Custom if none does. Choosing
    // Custom leaves the factor alone, and a factor of 1 drops the dyno part from the correction
    // text.
    void dynoTypes()
    {
        DynoController dyno;
        QVERIFY(dyno.setSetting(QStringLiteral("dynoType"), QStringLiteral("Dynojet")));
        QCOMPARE(dyno.settingNumber(QStringLiteral("dynoFactor")), 1.09);
        QCOMPARE(dyno.correctionText(), QStringLiteral("SAE 0.973, Dynojet 1.09"));
        QVERIFY(dyno.setSetting(QStringLiteral("dynoFactor"), 1.2));
        QCOMPARE(dyno.settingsObject().value("dynoType").toString(), QStringLiteral("Custom"));
        QVERIFY(dyno.correctionText().endsWith(QStringLiteral("Dyno factor 1.20")));
        QVERIFY(dyno.setSetting(QStringLiteral("dynoType"), QStringLiteral("Custom")));
        QCOMPARE(dyno.settingNumber(QStringLiteral("dynoFactor")), 1.2);
        QVERIFY(dyno.setSetting(QStringLiteral("dynoFactor"), 0.95));
        QCOMPARE(dyno.settingsObject().value("dynoType").toString(), QStringLiteral("Mustang"));
        QVERIFY(dyno.setSetting(QStringLiteral("dynoFactor"), 1));
        QCOMPARE(dyno.correctionText(), QStringLiteral("SAE 0.973"));
        dyno.setSetting(QStringLiteral("sae"), false);
        QCOMPARE(dyno.correctionText(), QStringLiteral("Uncorrected, at the wheels"));
        dyno.setSetting(QStringLiteral("drivetrainLossPct"), 15);
        QCOMPARE(dyno.correctionText(), QStringLiteral("crank, 15.0% loss"));
    }

    // Setting the value that is already stored counts as accepted but emits no signal. A change of
    // units emits both signals once, since the run maps carry converted power, and it does so even
    // while there are no runs.
    void unchangedValueEmitsNothing()
    {
        DynoController dyno;
        QSignalSpy settings(&dyno, &DynoController::settingsChanged);
        QSignalSpy runs(&dyno, &DynoController::runsChanged);
        QVERIFY(dyno.setSetting(QStringLiteral("weightLb"), 3000));
        QVERIFY(dyno.setSetting(QStringLiteral("sae"), true));
        QCOMPARE(settings.count() + runs.count(), 0);
        QVERIFY(dyno.setSetting(QStringLiteral("metric"), true));
        QCOMPARE(settings.count(), 1);
        QCOMPARE(runs.count(), 1);
    }

    // Settings go into the bound project only; a stored smoothing of 1e9
    // is shown as stored but computed with 5 passes.
    void projectStorage()
    {
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Dyno"), fixture.projects.path(), QString(),
                                           demoDefinitionPath(), QVariantMap()));
        DynoController *dyno = fixture.app->dyno();
        QVERIFY(dyno->setSetting(QStringLiteral("weightLb"), 2500));
        const QString stored = fixture.app->projectManager().setting(QStringLiteral("DynoSettings"));
        // The settings are stored as one compact JSON text, hence no space anywhere in it.
        QVERIFY(stored.contains(QStringLiteral("\"weightLb\":2500")));
        QVERIFY(!stored.contains(QLatin1Char(' ')));

        // A controller built without a project manager has nowhere to store its settings, so the
        // project's text must be the same after this change.
        DynoController unbound;
        unbound.setSetting(QStringLiteral("weightLb"), 2000);
        QCOMPARE(fixture.app->projectManager().setting(QStringLiteral("DynoSettings")), stored);

        // The text is written past setSetting, so loadProject meets values that the range checks
        // would have refused. Gear 9 is taken over as it stands, a weight of the wrong type falls
        // back to 3000, and an unknown key is dropped.
        fixture.app->projectManager().setSetting(
            QStringLiteral("DynoSettings"),
            QStringLiteral("{\"smoothing\":1e9,\"gear\":9,\"weightLb\":\"heavy\",\"other\":1}"));
        dyno->loadProject();
        QCOMPARE(dyno->settings().value("smoothing").toDouble(), 1e9);
        QCOMPARE(dyno->vehicleParameters().smoothing, 5);
        QCOMPARE(dyno->vehicleParameters().gear, 9);
        QCOMPARE(dyno->settingNumber(QStringLiteral("weightLb")), 3000.0);
        QVERIFY(!dyno->settingsObject().contains(QStringLiteral("other")));
        // Text that does not parse gives the defaults for everything, and not the values that were
        // loaded before it.
        fixture.app->projectManager().setSetting(QStringLiteral("DynoSettings"), QStringLiteral("{broken"));
        dyno->loadProject();
        QCOMPARE(dyno->settingsObject(), DynoController::defaultSettings());
    }

    void channelPicking_data()
    {
        // With no configured name the candidates are tried and case does not matter. A configured
        // name must match exactly, wins over a candidate that comes earlier in the log, and gives
        // an empty result if it is missing; there is no fall back to the candidates.
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QString>("picked");
        QTest::newRow("candidate") << "" << QStringList{"Time", "RPMValue"} << "RPMValue";
        QTest::newRow("exact lower") << "" << QStringList{"Time", "rpm"} << "rpm";
        QTest::newRow("any case") << "" << QStringList{"ENGINE SPEED"} << "ENGINE SPEED";
        QTest::newRow("configured") << "Engine RPM" << QStringList{"RPMValue", "Engine RPM"} << "Engine RPM";
        QTest::newRow("configured missing") << "Engine RPM" << QStringList{"RPMValue"} << "";
        QTest::newRow("configured case") << "engine rpm" << QStringList{"Engine RPM"} << "";
    }
    void channelPicking()
    {
        QFETCH(QString, configured);
        QFETCH(QStringList, available);
        QFETCH(QString, picked);
        QCOMPARE(pickChannel(configured, rpmCandidates(), available), picked);
    }

    void speedUnits_data()
    {
        // Each factor turns one unit into mph. Case and surrounding spaces in the unit text are
        // ignored, and a channel without a unit is read as km/h.
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("factor");
        QTest::newRow("km/h") << "km/h" << 0.621371192237334;
        QTest::newRow("MPH") << "MPH" << 1.0;
        QTest::newRow("m/s") << " m/s " << 2.2369363;
        QTest::newRow("none") << "" << 0.621371192237334;
    }
    void speedUnits()
    {
        QFETCH(QString, units);
        QFETCH(double, factor);
        const QString path = dir.filePath(QStringLiteral("speed.mlg"));
        // The same numbers are written for every row and only the unit label differs, so the
        // factor applied on reading is the only thing that changes the speeds. The empty throttle
        // entry leaves that channel out of the log.
        writeDynoLog(path, pulls({180}), {QStringLiteral("RPM"), {}}, {}, {QStringLiteral("Speed"), units}, 1.0);
        const DynoLoadedLog loaded = loadDynoLog(path, {}, {}, {});
        QVERIFY(loaded.error.isEmpty());
        // A missing throttle channel reads as NaN, which keeps it apart from a closed throttle at
        // 0.
        QVERIFY(std::isnan(loaded.samples.at(5).throttle));
        // The log stores these values in single precision, so the expected speed takes the same
        // detour through float before the exact comparison.
        const float raw = float(pulls({180}).at(5).speedMph);
        QCOMPARE(loaded.samples.at(5).speedMph, factor * double(raw));
        QCOMPARE(channelDetail(loaded), QStringLiteral("RPM from RPM, no throttle channel, speed from Speed"));
    }

    void logErrors()
    {
        DynoController dyno;
        const QString path = dir.filePath(QStringLiteral("odd.mlg"));
        // This log names its rpm channel RPMValue and has no speed. A search by candidates would
        // find that channel, but the configured "Engine RPM" is asked for by name and is missing,
        // so opening fails.
        writeDynoLog(path, pulls({180}), {QStringLiteral("RPMValue"), {}}, {QStringLiteral("TPS"), {}}, {});
        dyno.setSetting(QStringLiteral("rpmChannel"), QStringLiteral("Engine RPM"));
        QString error;
        QVERIFY(!dyno.openLogSync(path, &error));
        QCOMPARE(error, QStringLiteral("The log has no Engine RPM channel"));
        QCOMPARE(dyno.status(), error);
        QVERIFY(!dyno.openLogSync(dir.filePath(QStringLiteral("missing.mlg")), &error));
        QVERIFY(error.startsWith(QStringLiteral("Cannot read the log: ")));
        // A header whose last field lies past the record: the log opens and
        // that field reads 0 in every record.
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray shortened = withShorterRecords(original.readAll(), 4); // room for Time and RPMValue only
        original.close();
        QFile odd(path);
        QVERIFY(odd.open(QIODevice::WriteOnly | QIODevice::Truncate) && odd.write(shortened) == shortened.size());
        odd.close();
        const DynoLoadedLog past = loadDynoLog(path, QStringLiteral("RPMValue"), QStringLiteral("TPS"), {});
        QCOMPARE(past.error, QString());
        QCOMPARE(past.samples.size(), pulls({180}).size());
        for (qsizetype i = 0; i < past.samples.size(); ++i) {
            // The channel is present in the header, so it reads 0 here and not NaN as a channel
            // that does not exist would.
            QCOMPARE(past.samples.at(i).throttle, 0.0);
            QCOMPARE(past.samples.at(i).rpm, double(float(pulls({180}).at(i).rpm)));
        }
        // A log without pulls.
        const QString flat = dir.filePath(QStringLiteral("flat.mlg"));
        QList<vl::dyno::Sample> idle;
        for (int i = 0; i < 50; ++i)
            idle.append({i * 0.1, 900, 0, 0});
        writeStandardLog(flat, idle);
        // The controller above is still set to "Engine RPM" and would stop at the missing channel,
        // so a new one with default settings is needed to get as far as looking for pulls.
        DynoController fresh;
        QVERIFY(!fresh.openLogSync(flat, &error));
        QCOMPARE(error, QStringLiteral("No pulls found in flat (RPM from RPM, throttle from TPS, speed from VSS). A "
                                       "pull needs 80% throttle or more from below 2450 rpm upward in one gear"));
        QVERIFY(fresh.runs().isEmpty());
    }

    // The model's pulls come back at their power in the detected third gear.
    void modelPulls()
    {
        DynoController dyno;
        plainPower(dyno);
        // With gear 0 the gear has to come from the ratio of rpm to speed in the log. The model
        // drives in the third gear of the default vehicle, so the result has to be 3 and marked as
        // detected.
        dyno.setSetting(QStringLiteral("gear"), 0);
        QVERIFY(dyno.openLogSync(log(QStringLiteral("model"), {180, 220})));
        const QVariantList runs = dyno.runs();
        QCOMPARE(runs.size(), 2);
        const double expected[] = {180, 220};
        for (int i = 0; i < 2; ++i) {
            const QVariantMap run = runs.at(i).toMap();
            QCOMPARE(run.value("gear").toInt(), 3);
            QVERIFY(run.value("gearDetected").toBool());
            // The margin of 3% leaves room for the rounded rpm and the smoothing: the 180 hp pull
            // may read from just above 174.6 to just below 185.4.
            QVERIFY2(within(run.value("peakPower").toDouble(), expected[i], 0.03),
                     qPrintable(run.value("peakPower").toString()));
        }
        QCOMPARE(dyno.detail(), QStringLiteral("RPM from RPM, throttle from TPS, speed from VSS"));
        dyno.setSetting(QStringLiteral("metric"), true);
        const QVariantMap metric = runAt(dyno, 0);
        // One hp is 0.7457 kW, so a peak of 180 hp is shown as about 134.2 kW. Rpm must stay
        // unchanged, which the last comparison checks.
        QVERIFY(std::abs(metric.value("peakPower").toDouble() - 0.7457 * runs.at(0).toMap().value("peakPower").toDouble())
                < 1e-9);
        QCOMPARE(metric.value("rpmMax"), runs.at(0).toMap().value("rpmMax"));
    }

    // The runs of two logs (33 Hz with gear detection and two graph
    // channels, 100 Hz thinned) after a row of setting changes are exactly
    // those recorded from the first version of the computation: faster
    // code must not change a digit. VL_RECORD_DYNO_RUNS=1 records anew.
    void runsAsRecorded()
    {
        DynoController dyno;
        dyno.setSetting(QStringLiteral("gear"), 0);
        dyno.setSetting(QStringLiteral("rpmStep"), 300);
        dyno.setSetting(QStringLiteral("graphChannelA"), QStringLiteral("TPS"));
        dyno.setSetting(QStringLiteral("graphChannelB"), QStringLiteral("vss"));
        QVERIFY(dyno.openLogSync(log(QStringLiteral("slow"), {180, 220})));
        const QString fast = dir.filePath(QStringLiteral("fast.mlg"));
        writeStandardLog(fast, pulls({200, 240}, 1.0, 0.01));
        QVERIFY(dyno.openLogSync(fast));
        // The changes add up: the snapshot taken after "gear" also has the new smoothing and rate.
        // Reordering the list therefore changes the runs and needs a new recording, even though
        // every setting keeps its value.
        const QList<QPair<QString, QVariant>> changes{{QStringLiteral("smoothing"), 4},
                                                      {QStringLiteral("maxRateHz"), 0},
                                                      {QStringLiteral("gear"), 3},
                                                      {QStringLiteral("rpmStep"), 150},
                                                      {QStringLiteral("metric"), true}};
        // Each snapshot is filed under the key of the setting just changed, so a key can occur
        // only once in the list and none may be called "start".
        QJsonObject actual{{QStringLiteral("start"), runsJson(dyno)}};
        for (const auto &[key, value] : changes) {
            QVERIFY(dyno.setSetting(key, value));
            actual.insert(key, runsJson(dyno));
        }
        // The file is closed at the end of this block, which writes out its contents before the
        // read below opens it. A recording run then goes on to compare with what it has just
        // written.
        if (qEnvironmentVariableIntValue("VL_RECORD_DYNO_RUNS") == 1) {
            QFile out(recordedRunsPath());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QJsonDocument(actual).toJson(QJsonDocument::Compact));
        }
        QFile in(recordedRunsPath());
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QJsonObject recorded = QJsonDocument::fromJson(in.readAll()).object();
        // The object returns its keys sorted, so this compares which snapshots exist and not the
        // order in which they were added.
        QCOMPARE(recorded.keys(), actual.keys());
        for (const QString &key : recorded.keys()) {
            // Two empty arrays would be equal, so a snapshot without runs has to be ruled out
            // separately.
            QVERIFY2(!actual.value(key).toArray().isEmpty(), qPrintable(key));
            QVERIFY2(recorded.value(key) == actual.value(key), qPrintable(key));
        }
    }

    void twoLogsAndRemoval()
    {
        DynoController dyno;
        QVERIFY(dyno.openLogSync(log(QStringLiteral("first"), {180, 200, 220})));
        QVERIFY(dyno.openLogSync(log(QStringLiteral("second"), {190, 210})));
        QCOMPARE(runNames(dyno), (QStringList{"Pull 1", "Pull 2", "Pull 3", "Pull 4", "Pull 5"}));
        QCOMPARE(dyno.status(), QStringLiteral("2 pulls from second, 5 runs in all"));
        // Names are numbered anew after a removal, so "Pull 2" is then another run. The start time
        // is what still identifies the removed one below.
        const double removedStart = runAt(dyno, 1).value("startTime").toDouble();
        dyno.removeRun(1);
        QCOMPARE(runNames(dyno), (QStringList{"Pull 1", "Pull 2", "Pull 3", "Pull 4"}));
        dyno.setRunVisible(0, false);
        // The log's samples still contain the removed pull, so computing the runs again could
        // bring it back. The removal and the hidden state of run 0 both have to outlast it.
        QVERIFY(dyno.setSetting(QStringLiteral("rpmStep"), 50)); // recomputes
        QCOMPARE(dyno.runs().size(), 4);
        QVERIFY(!runAt(dyno, 0).value("visible").toBool());
        QVERIFY(runAt(dyno, 1).value("visible").toBool());
        for (const QVariant &run : dyno.runs())
            QVERIFY(std::abs(run.toMap().value("startTime").toDouble() - removedStart) >= 0.5);
        // Out-of-range indices change nothing.
        QSignalSpy runs(&dyno, &DynoController::runsChanged);
        dyno.removeRun(-1);
        // Four runs are left, so 4 is the first index past the end.
        dyno.removeRun(4);
        dyno.setRunVisible(4, false);
        dyno.setRunRange(-1, 3000, 4000);
        QCOMPARE(runs.count(), 0);
        // The only run of a log takes the log with it.
        QVERIFY(dyno.channels().contains(QStringLiteral("VSS")));
        // The logs from before are cleared first, so that an empty channel list at the end shows
        // that the single log went with its only run.
        dyno.clearRuns();
        QVERIFY(dyno.openLogSync(log(QStringLiteral("single"), {200})));
        dyno.removeRun(0);
        QVERIFY(dyno.runs().isEmpty());
        QVERIFY(dyno.channels().isEmpty());
    }

    void trims()
    {
        DynoController dyno;
        QVERIFY(dyno.openLogSync(log(QStringLiteral("trim"), {200})));
        const QVariantMap whole = runAt(dyno, 0);
        // rpmMin and rpmMax describe the whole run and do not move when it is trimmed; rangeLo and
        // rangeHi hold the trim. The points and the peak are limited to the trimmed range.
        const double first = whole.value("rpmMin").toDouble();
        const double last = whole.value("rpmMax").toDouble();
        dyno.setRunRange(0, 4000, 5000);
        QVariantMap trimmed = runAt(dyno, 0);
        QCOMPARE(trimmed.value("rangeLo").toDouble(), 4000.0);
        QCOMPARE(trimmed.value("rpmMin").toDouble(), first);
        for (const QVariant &point : trimmed.value("points").toList()) {
            const double rpm = point.toMap().value("rpm").toDouble();
            QVERIFY(rpm >= 4000 && rpm <= 5000);
        }
        const double peakRpm = trimmed.value("peakPowerRpm").toDouble();
        QVERIFY(peakRpm >= 4000 && peakRpm <= 5000);
        QSignalSpy runs(&dyno, &DynoController::runsChanged);
        // A reversed range is refused and the old one stays, yet runsChanged is emitted once, so a
        // view that listens reads the valid range again.
        dyno.setRunRange(0, 5000, 4000);
        QCOMPARE(dyno.status(), QStringLiteral("The RPM range needs the upper end above the lower end"));
        QCOMPARE(runs.count(), 1);
        QCOMPARE(runAt(dyno, 0).value("rangeLo").toDouble(), 4000.0);
        // The ends are limited to the run itself: last + 10 becomes last, and the whole run with
        // its full number of points is back.
        dyno.setRunRange(0, first, last + 10);
        QCOMPARE(runAt(dyno, 0).value("rangeLo").toDouble(), first);
        QCOMPARE(runAt(dyno, 0).value("rangeHi").toDouble(), last);
        QCOMPARE(runAt(dyno, 0).value("points").toList().size(), whole.value("points").toList().size());
    }

    // The maps are built once per change and kept for every read. Few
    // points are built before runsChanged; many on the pool, runsChanged
    // following once they are in. Either way a read right after a change
    // gives that change's runs: those of a controller that had the settings
    // before it read the log.
    void readAfterChangeGivesItsRuns_data()
    {
        QTest::addColumn<int>("pullCount");
        QTest::addColumn<bool>("announcedAtOnce");

        // The two rows lie on either side of DynoController::kInlinePointMaps, which is checked
        // against the real number of points further down.
        QTest::newRow("few points: built at once") << 2 << true;
        QTest::newRow("many points: built on the pool") << 120 << false;
    }

    void readAfterChangeGivesItsRuns()
    {
        QFETCH(int, pullCount);
        QFETCH(bool, announcedAtOnce);

        const QString path = log(QStringLiteral("pulls-%1").arg(pullCount), QList<double>(pullCount, 200));
        const auto pointCount = [](const DynoController &dyno) {
            qsizetype points = 0;
            for (const QVariant &run : dyno.runs())
                points += run.toMap().value(QStringLiteral("points")).toList().size();
            return points;
        };
        DynoController dyno;
        QSignalSpy runs(&dyno, &DynoController::runsChanged);
        QVERIFY(dyno.openLogSync(path));
        // The first announcement may come only from the event loop if there are many points, so
        // the test waits for it before it clears the spy.
        QTRY_COMPARE(runs.count(), 1);
        const QJsonArray start = runsJson(dyno);

        const QList<QPair<QString, QVariant>> changes{{QStringLiteral("metric"), true},
                                                      {QStringLiteral("graphChannelA"), QStringLiteral("TPS")},
                                                      {QStringLiteral("smoothing"), 3}};
        for (qsizetype i = 0; i < changes.size(); ++i) {
            runs.clear();
            QVERIFY(dyno.setSetting(changes.at(i).first, changes.at(i).second));
            // No event loop has run since the change, so a build on the pool cannot have been
            // announced yet. The read that follows must give the new runs all the same.
            QCOMPARE(runs.count(), announcedAtOnce ? 1 : 0);
            const QJsonArray read = runsJson(dyno);
            QVERIFY2(read != start, qPrintable(changes.at(i).first));
            // The reference gets all changes up to this one before it opens the log, so its runs
            // are computed with these settings from the start and cannot hold anything left over.
            DynoController fresh;
            for (qsizetype j = 0; j <= i; ++j)
                QVERIFY(fresh.setSetting(changes.at(j).first, changes.at(j).second));
            QVERIFY(fresh.openLogSync(path));
            QVERIFY2(read == runsJson(fresh), qPrintable(changes.at(i).first));
            QCOMPARE(pointCount(dyno) > DynoController::kInlinePointMaps, !announcedAtOnce);
            // Reading early must not use up the announcement: exactly one still arrives, and the
            // runs after it equal those already read.
            QTRY_COMPARE(runs.count(), 1);
            QCOMPARE(runsJson(dyno), read);
        }

        // Two changes in a row: the maps of the second, and from the pool
        // one announcement; a visibility change while they are built
        // comes with it.
        runs.clear();
        QVERIFY(dyno.setSetting(QStringLiteral("metric"), false));
        QVERIFY(dyno.setSetting(QStringLiteral("graphChannelA"), QString()));
        dyno.setRunVisible(0, false);
        // Built at once, each of the three changes is announced separately. On the pool nothing
        // has been announced yet, and the three later arrive as one.
        QCOMPARE(runs.count(), announcedAtOnce ? 3 : 0);
        QTRY_COMPARE(runs.count(), announcedAtOnce ? 3 : 1);
        QVERIFY(!runAt(dyno, 0).value(QStringLiteral("visible")).toBool());
        DynoController fresh;
        // Metric off and no graph channel are the defaults again, so smoothing is the only setting
        // in which the reference differs from a new controller.
        QVERIFY(fresh.setSetting(QStringLiteral("smoothing"), 3));
        QVERIFY(fresh.openLogSync(path));
        fresh.setRunVisible(0, false);
        QCOMPARE(runsJson(dyno), runsJson(fresh));

        // A controller that goes away while a build runs leaves it behind.
        QVERIFY(dyno.setSetting(QStringLiteral("smoothing"), 1));
    }

    void asynchronousRead()
    {
        DynoController dyno;
        QSignalSpy runs(&dyno, &DynoController::runsChanged);
        QVERIFY(!dyno.openLog(QString()));
        // A file URL is accepted as well as a plain path. The call returns true once reading has
        // begun, while the result comes later with runsChanged.
        QVERIFY(dyno.openLog(QUrl::fromLocalFile(log(QStringLiteral("async"), {200})).toString()));
        QVERIFY(dyno.busy());
        QCOMPARE(dyno.status(), QStringLiteral("Reading async.mlg"));
        // While one log is being read a second one is refused and not queued, so only "async"
        // appears in the final status.
        QVERIFY(!dyno.openLog(log(QStringLiteral("other"), {200})));
        QVERIFY(runs.wait(10000));
        QVERIFY(!dyno.busy());
        QCOMPARE(dyno.status(), QStringLiteral("1 pull from async"));
    }

    void livePulls()
    {
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Live"), fixture.projects.path(), QString(),
                                           demoDefinitionPath(), QVariantMap()));
        DynoController dyno(&fixture.app->projectManager(), fixture.app.get());
        plainPower(dyno);
        // The demo names engine speed twice ("RPMValue" and "rpm"): feed the one named here.
        QVERIFY(dyno.setSetting(QStringLiteral("rpmChannel"), QStringLiteral("rpm")));
        // Throttle too ("TPSValue" and "tps").
        QVERIFY(dyno.setSetting(QStringLiteral("throttleChannel"), QStringLiteral("tps")));
        // The clock is advanced by hand, in milliseconds, apart from the sample times, which are
        // in seconds.
        qint64 now = 1000;
        dyno.setClock([&now] { return now; });
        dyno.setConnected(true);
        QVERIFY(dyno.live());
        QCOMPARE(dyno.status(), QStringLiteral("Live: waiting for 80% throttle above 2450 rpm"));
        QSignalSpy state(&dyno, &DynoController::stateChanged);
        dyno.setConnected(true);
        QCOMPARE(state.count(), 0);

        // Idle samples: about the last two seconds are kept.
        double t = 100;
        for (int i = 0; i < 50; ++i, t += 0.1)
            dyno.liveSample({{"rpm", 1500}, {"tps", 5}}, t);
        // The samples are 0.1 s apart and end at 104.9 s. Two seconds back is 102.9 s, and with
        // both ends counted that is 21 samples.
        QCOMPARE(dyno.liveBufferSize(), 21);
        dyno.liveSample({{"rpm", 1500}, {"tps", 5}}, t - 0.1); // no later than the last
        QCOMPARE(dyno.liveBufferSize(), 21);

        QSignalSpy preview(&dyno, &DynoController::liveChanged);
        const QList<vl::dyno::Sample> pull = constantPowerPull(200, t);
        for (const vl::dyno::Sample &sample : pull) {
            // The clock moves 30 ms per sample, and the preview may be announced at most once
            // every 100 ms. For 300 samples that allows 300 × 30 / 100 + 1, or 91 signals.
            now += 30;
            dyno.liveSample({{"rpm", sample.rpm}, {"tps", 100}}, sample.time);
        }
        QVERIFY(!dyno.livePoints().isEmpty());
        QVERIFY(preview.count() <= int(pull.size() * 30 / 100) + 1);
        // A single sample with the throttle at 10% ends the pull: the preview is emptied and the
        // run is there when the call returns.
        dyno.liveSample({{"rpm", 6000}, {"tps", 10}}, pull.constLast().time + 0.03);
        QVERIFY(dyno.livePoints().isEmpty());
        QCOMPARE(runNames(dyno), QStringList{"Live 1"});
        const QVariantMap run = runAt(dyno, 0);
        QVERIFY(run.value("live").toBool());
        QCOMPARE(run.value("source").toString(), QStringLiteral("Live 1"));
        QVERIFY2(within(run.value("peakPower").toDouble(), 200, 0.03), qPrintable(run.value("peakPower").toString()));
        QVERIFY(dyno.status().startsWith(QStringLiteral("Live: pull 1 added, ")));
        QVERIFY(dyno.status().endsWith(QStringLiteral(" hp peak")));
        QVERIFY(dyno.channels().contains(QStringLiteral("tps")));

        dyno.setSetting(QStringLiteral("liveCapture"), false);
        QCOMPARE(dyno.status(), QStringLiteral("Live pulls are off"));
        QVERIFY(!dyno.live());
    }

    // Without a throttle channel a pull ends three samples after its rpm
    // stops rising, and the buffer never holds more than two minutes.
    void livePullsWithoutThrottle()
    {
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Live"), fixture.projects.path(), QString(),
                                           demoDefinitionPath(), QVariantMap()));
        DynoController dyno(&fixture.app->projectManager(), fixture.app.get());
        plainPower(dyno);
        QVERIFY(dyno.setSetting(QStringLiteral("rpmChannel"), QStringLiteral("rpm")));
        // A configured name that no channel has switches the throttle off. Left empty, the search
        // by candidates could pick the demo's own throttle channel.
        dyno.setSetting(QStringLiteral("throttleChannel"), QStringLiteral("noSuchChannel"));
        dyno.setConnected(true);
        QVERIFY(dyno.status().startsWith(QStringLiteral("Live: waiting for a pull")));
        double t = 0;
        for (int i = 0; i < 300; ++i, t += 1)
            dyno.liveSample({{"rpm", 900}}, t);
        // At one sample per second two minutes are 121 samples with both ends counted, so 122
        // leaves room for one more although 300 were fed.
        QVERIFY(dyno.liveBufferSize() <= 122);
        QVERIFY(dyno.runs().isEmpty());
        const QList<vl::dyno::Sample> pull = constantPowerPull(200, t);
        for (const vl::dyno::Sample &sample : pull)
            dyno.liveSample({{"rpm", sample.rpm}}, sample.time);
        double last = pull.constLast().time;
        int after = 0;
        // Rpm falls by 200 with every sample, starting at 6600, until a run appears. The limit of
        // 10 ends the loop if none does, and the name check below then fails.
        while (dyno.runs().isEmpty() && after < 10) {
            last += 0.03;
            dyno.liveSample({{"rpm", 6800.0 - 200 * ++after}}, last);
        }
        QCOMPARE(runNames(dyno), QStringList{"Live 1"});
        QVERIFY2(after >= 1 && after <= 5, qPrintable(QString::number(after)));
    }

    // The pulls a live session yields, with a throttle channel and without:
    // the same pulls at the same samples however often the detection runs.
    void liveSessionFindsTheRecordedPulls_data()
    {
        // The lines have the form that liveSessionPulls writes: the index of the sample that
        // completed the pull, the samples kept with it, then the run's times and peak. They hold
        // for this exact stream and these settings, so a wanted change to either needs new lines.
        QTest::addColumn<bool>("throttle");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("throttle") << true
                                  << QStringList{
                                         "Live 1 at 502, 402 samples: 15.410-24.942 s 226.178815 hp",
                                         "Live 2 at 944, 374 samples: 29.234-38.105 s 235.011646 hp",
                                         "Live 3 at 5383, 306 samples: 164.436-171.204 s 290.791069 hp",
                                         "preview points 49305",
                                     };
        // Without a throttle the pull at the limiter ends while rpm holds,
        // before any fall; the two minutes of idle stay buffered.
        QTest::newRow("rpm alone") << false
                                   << QStringList{
                                          "Live 1 at 503, 501 samples: 15.431-24.910 s 217.570342 hp",
                                          "Live 2 at 946, 443 samples: 29.234-38.105 s 235.011646 hp",
                                          "Live 3 at 5384, 4005 samples: 164.413-171.179 s 286.620162 hp",
                                          "preview points 50991",
                                      };
    }

    void liveSessionFindsTheRecordedPulls()
    {
        QFETCH(bool, throttle);
        QFETCH(QStringList, expected);
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Live"), fixture.projects.path(), QString(),
                                           demoDefinitionPath(), QVariantMap()));
        DynoController dyno(&fixture.app->projectManager(), fixture.app.get());
        // As in the other live tests: plain power, the demo's "rpm" and "tps".
        plainPower(dyno);
        const QString throttleChannel = throttle ? QStringLiteral("tps") : QStringLiteral("noSuchChannel");
        // The channel names are set before the stream starts, and liveSessionPulls connects the
        // controller only after that, so the first sample already meets the final choice of
        // channels.
        QVERIFY(dyno.setSetting(QStringLiteral("rpmChannel"), QStringLiteral("rpm")));
        QVERIFY(dyno.setSetting(QStringLiteral("throttleChannel"), throttleChannel));
        const QStringList pulls = liveSessionPulls(dyno, recordedLiveSession(), throttle);
        QCOMPARE(pulls, expected);
    }

};

// Supplies main, which creates the application object and runs the slots. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(DynoControllerTest)
#include "tst_dynocontroller.moc"
