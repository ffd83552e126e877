/*
 * Turns a datalog into samples of time, rpm, throttle and speed in mph. loadDynoLog reads the
 * file, matches its field names against the configured names or the usual ones, and scales each
 * record's raw values; failures come back as text in the result instead of as an exception. The
 * candidate lists, pickChannel and speedFactorForUnits also serve live capture, so a change to
 * them affects both logs and live pulls.
 */
#include "dyno/DynoLogLoading.h"

#include <cmath>
#include <exception>
#include <limits>

const QStringList &rpmCandidates()
{
    // A function-local static is built once, even if the GUI thread and a pool thread get here at
    // the same time.
    static const QStringList names{"RPM", "RPMValue", "rpm", "Engine Speed", "Engine RPM"};
    return names;
}

const QStringList &throttleCandidates()
{
    static const QStringList names{"TPS",   "TPSValue", "tps", "Throttle", "Throttle pedal position",
                                   "throttlePedalPosition", "APP", "Pedal"};
    return names;
}

const QStringList &speedCandidates()
{
    static const QStringList names{"Vehicle Speed", "vehicleSpeedKph", "VSS", "vss", "Speed", "Vehicle speed"};
    return names;
}

// A configured name that is not available gives an empty result, with no fallback to the
// candidates, so a mistyped setting shows up instead of another channel being used quietly.
QString pickChannel(const QString &configured, const QStringList &candidates, const QStringList &available)
{
    const QString name = configured.trimmed();
    if (!name.isEmpty())
        return available.contains(name) ? name : QString();
    for (const QString &candidate : candidates) {
        if (available.contains(candidate))
            return candidate;
    }
    // Candidate order outranks field order here too: with "engine rpm" and "ENGINE SPEED"
    // available, "ENGINE SPEED" wins. The field's own spelling is returned, so it can be looked up
    // exactly.
    for (const QString &candidate : candidates) {
        for (const QString &field : available) {
            if (field.compare(candidate, Qt::CaseInsensitive) == 0)
                return field;
        }
    }
    return {};
}

double speedFactorForUnits(const QString &units)
{
    const QString unit = units.trimmed().toLower();
    if (unit.contains(QLatin1String("mph")))
        return 1.0;
    if (unit == QLatin1String("m/s"))
        return 2.2369363;
    // Empty and unknown units end up here as well: 100 becomes about 62.1 mph.
    return 0.621371192237334;
}

// The transform is added before scaling: raw 200 with transform -40 and scale 0.5 gives 80.
double fieldValue(const vl::mlg::MlgFile &log, qsizetype recordIndex, int field)
{
    const vl::mlg::MlgField &description = log.fields.at(field);
    const double raw = log.records.value(recordIndex, field);
    return (raw + double(description.transform)) * double(description.scale);
}

// Callers must look at error first: log can be set even when loading failed, as it is when no RPM
// channel is found.
DynoLoadedLog loadDynoLog(const QString &path, const QString &rpmChannel, const QString &throttleChannel,
                          const QString &speedChannel)
{
    DynoLoadedLog result;
    try {
        result.log = std::make_shared<vl::mlg::MlgFile>(vl::mlg::MlgFile::load(path));
        const vl::mlg::MlgFile &log = *result.log;
        QStringList names;
        for (const vl::mlg::MlgField &field : log.fields)
            names.append(field.name);
        result.rpmChannel = pickChannel(rpmChannel, rpmCandidates(), names);
        result.throttleChannel = pickChannel(throttleChannel, throttleCandidates(), names);
        result.speedChannel = pickChannel(speedChannel, speedCandidates(), names);
        if (result.rpmChannel.isEmpty()) {
            result.error = rpmChannel.trimmed().isEmpty()
                               ? QStringLiteral("The log has no RPM channel")
                               : QStringLiteral("The log has no %1 channel").arg(rpmChannel.trimmed());
            return result;
        }
        const int rpm = log.fieldIndex(result.rpmChannel);
        const int throttle = result.throttleChannel.isEmpty() ? -1 : log.fieldIndex(result.throttleChannel);
        const int speed = result.speedChannel.isEmpty() ? -1 : log.fieldIndex(result.speedChannel);
        const double speedFactor = speed < 0 ? 1.0 : speedFactorForUnits(log.fields.at(speed).units);
        // NaN marks a channel the log lacks; a 0 would look like a real reading of closed throttle
        // or standstill.
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        result.samples.reserve(log.records.size());
        // Each record gives one sample, so a sample's index is also its record's index in the log.
        for (qsizetype i = 0; i < log.records.size(); ++i) {
            result.samples.append({log.records.time(i), fieldValue(log, i, rpm),
                                   throttle < 0 ? nan : fieldValue(log, i, throttle),
                                   speed < 0 ? nan : speedFactor * fieldValue(log, i, speed)});
        }
    } catch (const std::exception &error) {
        result.error = QStringLiteral("Cannot read the log: ") + QString::fromUtf8(error.what());
    }
    return result;
}

// A missing throttle channel is mentioned, while a missing speed channel is simply left out: "RPM
// from RPM, no throttle channel".
QString channelDetail(const DynoLoadedLog &loaded)
{
    QString text = QStringLiteral("RPM from %1").arg(loaded.rpmChannel);
    text += loaded.throttleChannel.isEmpty() ? QStringLiteral(", no throttle channel")
                                             : QStringLiteral(", throttle from %1").arg(loaded.throttleChannel);
    if (!loaded.speedChannel.isEmpty())
        text += QStringLiteral(", speed from %1").arg(loaded.speedChannel);
    return text;
}
