/*
 * Supplies the default AutoTune configuration, checks a candidate document against it and
 * evaluates single dynamic filters. The defaults double as the schema: the JSON type of each
 * default decides what the candidate must hold under that key. validateConfig checks key types
 * first, then ranges, then the filter list, and the first failure ends the check with its message.
 * filterMatches is the per-sample side, called by applyFilters with a channel or expression value.
 */
#include "autotune/AutoTuneEngine.h"

#include <QJsonValue>

#include <cmath>

namespace vl::autotune {

namespace {

// Whole JSON numbers read as integers; anything else (missing, text,
// fractions) reads as the fallback.
int wholeNumber(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The bound comes before the cast because converting a double beyond the range of int is
    // undefined. 7.0 gives 7, while 7.5 and 2e9 give the fallback.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 1e9)
        return fallback;
    return int(number);
}

// Walks the defaults, not the candidate: a missing key reads as undefined and fails its type test,
// while an extra key passes unnoticed.
bool checkDefaultKeys(const QJsonObject &config, QString &error)
{
    const QJsonObject defaults = AutoTuneEngine::defaultConfig();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const QString &key = it.key();
        // An array default fits none of the three kinds below and would be demanded as text, so
        // validateConfig checks this key itself.
        if (key == QLatin1String("Filters"))
            continue;
        const QJsonValue value = config.value(key);
        if (it.value().isDouble()) {
            if (!value.isDouble() || !std::isfinite(value.toDouble())) {
                error = key + QStringLiteral(": finite number required");
                return false;
            }
            // A coolant minimum may lie below zero because it is a temperature; the other numbers
            // may not.
            if (key != QLatin1String("MinCoolantTemp") && value.toDouble() < 0) {
                error = key + QStringLiteral(": must be nonnegative");
                return false;
            }
        } else if (it.value().isBool()) {
            if (!value.isBool()) {
                error = key + QStringLiteral(": boolean required");
                return false;
            }
        } else if (!value.isString()) {
            error = key + QStringLiteral(": channel/table name required");
            return false;
        }
    }
    return true;
}

bool checkRanges(const QJsonObject &config, QString &error)
{
    const double rate = config.value(QLatin1String("UpdateRateHz")).toDouble();
    if (!(rate > 0 && rate <= 100)) {
        error = QStringLiteral("Update rate must be > 0 and <= 100 Hz");
        return false;
    }
    const double minAfr = config.value(QLatin1String("MinAfr")).toDouble();
    if (!(minAfr > 0) || minAfr > config.value(QLatin1String("MaxAfr")).toDouble()) {
        error = QStringLiteral("Invalid AFR range");
        return false;
    }
    for (const char *name : {"Tps", "Rpm", "Map"}) {
        const double max = config.value(QStringLiteral("Max") + QLatin1String(name)).toDouble();
        const double min = config.value(QStringLiteral("Min") + QLatin1String(name)).toDouble();
        // A maximum of 0 means no upper limit, as in applyFilters. A minimum of 500 passes with a
        // maximum of 0 but fails with 400.
        if (max > 0 && min > max) {
            error = QStringLiteral("Invalid ") + QLatin1String(name) + QStringLiteral(" range");
            return false;
        }
    }
    return true;
}

// An element that is not an object becomes an empty one, gets operator -1 and is refused. The
// threshold is required for every operator, even 7 and 8, which do not compare against it.
bool filterIsValid(const QJsonValue &element)
{
    const QJsonObject filter = element.toObject();
    const int op = wholeNumber(filter.value(QLatin1String("Operator")), -1);
    if (op < 0 || op > 8)
        return false;
    const QJsonValue threshold = filter.value(QLatin1String("ThresholdValue"));
    if (!threshold.isDouble() || !std::isfinite(threshold.toDouble()))
        return false;
    // Operators 0 to 6 compare a named channel. 7 takes an expression result and 8 the measured
    // AFR, so neither needs a channel name.
    return op > 6 || !filter.value(QLatin1String("ChannelName")).toString().isEmpty();
}

// True when every bit of the threshold is also set in the value: 13 matches threshold 5 because 13
// & 5 is 5, but 9 does not because 9 & 5 is 1. Fractions are cut off, and a threshold of 0 matches
// any value in range.
bool bitsSet(double value, double threshold)
{
    constexpr double kMax = 4294967295.0;
    // Casting a negative, too large or non-finite double to quint32 is undefined, so such input
    // counts as no match.
    if (!std::isfinite(value) || !std::isfinite(threshold) || value < 0 || threshold < 0 || value > kMax
        || threshold > kMax)
        return false;
    const auto mask = quint32(threshold);
    return (quint32(value) & mask) == mask;
}

} // namespace

QJsonObject AutoTuneEngine::defaultConfig()
{
    // Built once and handed out as a copy. A key added here is at once required by validateConfig,
    // with the type of its default.
    static const QJsonObject defaults{
        {QStringLiteral("BaseWeight"), 5.0},
        {QStringLiteral("WeightThreshold"), 0.0},
        {QStringLiteral("MinChangeThreshold"), 0.0},
        {QStringLiteral("MinTotalWeight"), 0.0},
        {QStringLiteral("MaxWeight"), 0.0},
        {QStringLiteral("MaxValueChange"), 50.0},
        {QStringLiteral("MaxPercentChange"), 0.5},
        {QStringLiteral("DiscardBeyondLimit"), false},
        {QStringLiteral("UpdateRateHz"), 4.0},
        {QStringLiteral("UseLambdaMode"), false},
        {QStringLiteral("MinCoolantTemp"), 70.0},
        {QStringLiteral("DefaultAfrDelayMs"), 100.0},
        {QStringLiteral("VeTableName"), QStringLiteral("veTable")},
        {QStringLiteral("TargetAfrTableName"), QStringLiteral("afrTable")},
        {QStringLiteral("AfrChannelName"), QStringLiteral("AFRValue")},
        {QStringLiteral("TargetAfrChannelName"), QStringLiteral("AFRTarget")},
        {QStringLiteral("CltChannelName"), QStringLiteral("coolant")},
        {QStringLiteral("TpsChannelName"), QStringLiteral("TPS")},
        {QStringLiteral("MapChannelName"), QStringLiteral("MAPValue")},
        {QStringLiteral("RpmChannelName"), QStringLiteral("RPMValue")},
        {QStringLiteral("BatteryChannelName"), QStringLiteral("battery")},
        {QStringLiteral("EgoCorrectionChannelName"), QStringLiteral("egoCorrection")},
        {QStringLiteral("MinTps"), 0.0},
        {QStringLiteral("MaxTps"), 100.0},
        {QStringLiteral("MinRpm"), 500.0},
        {QStringLiteral("MaxRpm"), 8000.0},
        {QStringLiteral("MinBattery"), 12.0},
        {QStringLiteral("MinMap"), 0.0},
        {QStringLiteral("MaxMap"), 250.0},
        {QStringLiteral("MinAfr"), 10.0},
        {QStringLiteral("MaxAfr"), 20.0},
        {QStringLiteral("Filters"), QJsonArray()},
    };
    return defaults;
}

// The error text is written on failure alone, and the pointer may be null.
bool AutoTuneEngine::validateConfig(const QJsonObject &config, QString *error)
{
    QString message;
    bool valid = checkDefaultKeys(config, message) && checkRanges(config, message);
    if (valid && !config.value(QLatin1String("Filters")).isArray()) {
        message = QStringLiteral("Filters must be an array");
        valid = false;
    }
    if (valid) {
        const QJsonArray filters = config.value(QLatin1String("Filters")).toArray();
        for (const QJsonValue &element : filters) {
            if (!filterIsValid(element)) {
                message = QStringLiteral("Invalid dynamic filter");
                valid = false;
                break;
            }
        }
    }
    if (!valid && error)
        *error = message;
    return valid;
}

// A true result means that the sample is to be rejected. A filter without IsEnabled counts as
// enabled.
bool AutoTuneEngine::filterMatches(const QJsonObject &filter, double value)
{
    if (!filter.value(QLatin1String("IsEnabled")).toBool(true))
        return false;
    const double threshold = filter.value(QLatin1String("ThresholdValue")).toDouble(0.0);
    switch (wholeNumber(filter.value(QLatin1String("Operator")), 0)) {
    case 0:
        return value < threshold;
    case 1:
        return value > threshold;
    case 2:
        return value <= threshold;
    case 3:
        return value >= threshold;
    case 4:
        // Equality has a tolerance: 14.70005 equals 14.7. Operators 4 and 5 are opposites for
        // finite values, but NaN matches neither.
        return std::fabs(value - threshold) < 0.0001;
    case 5:
        return std::fabs(value - threshold) >= 0.0001;
    case 6:
        return bitsSet(value, threshold);
    case 7:
        // The expression result is read as a truth value, so the threshold plays no part.
        return std::isfinite(value) && value != 0;
    // Operator 8 ends here as no match; applyFilters decides it beforehand with deadLambdaRejects,
    // which needs engine state.
    default:
        return false;
    }
}

} // namespace vl::autotune
