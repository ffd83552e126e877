/*
 * Turns each sample into a weighted VE suggestion for the cells around the operating point.
 * processSample checks spacing and state, stores the sample's target in the delay buffer, filters
 * it, then pairs the measured AFR with the target and VE table in force one delay earlier. The
 * resulting factor goes through updateCell into up to four cells. effectiveSuggestion and
 * pendingChanges turn the learned values into table changes, and recordVeSnapshot must be told of
 * each table written so that the pairing stays right. Sample times are in seconds, delays in
 * milliseconds.
 */
#include "autotune/AutoTuneEngine.h"

#include <algorithm>
#include <cmath>

namespace vl::autotune {

namespace {

constexpr double kMinSpacing = 0.039999;
constexpr double kMaxGap = 1.5;
constexpr double kShortDuration = 0.001;
constexpr double kDelayTolerance = 0.1;
constexpr double kDeadLambdaHold = 0.5;
constexpr double kPendingTolerance = 1e-9;

// Plausible AFR band of a live sensor; outside it a reading counts as
// railed or dead.
const double kDeadLambdaLow = 0.843 * kAfrPerLambda;
const double kDeadLambdaHigh = 1.156 * kAfrPerLambda;

double channelValue(const AutoTuneSample &sample, const QString &name, double fallback)
{
    const auto it = sample.values.constFind(name);
    return it == sample.values.constEnd() ? fallback : it.value();
}

} // namespace

// Values between 0 and 3 are taken as lambda and scaled; 14.7 is already AFR and stays. Zero,
// negative values and NaN pass unchanged for the callers to refuse.
double AutoTuneEngine::lambdaToAfr(double x)
{
    return x > 0 && x < 3 ? x * kAfrPerLambda : x;
}

double AutoTuneEngine::largestDelayMs() const
{
    double largest = 0;
    for (double d : afrDelay)
        largest = std::max(largest, d);
    return largest;
}

// Flags and texts accumulate, so one sample can carry several reasons. processSample clears both
// beforehand.
void AutoTuneEngine::reject(int bit, const QString &text)
{
    rejectionFlags |= quint32(1) << bit;
    reasons.append(text);
}

void AutoTuneEngine::processSample(const AutoTuneSample &s)
{
    if ((state != Learning && state != Filtered) || cells.isEmpty() || veHistory.empty())
        return;
    // After a sample at 10.00 s, one at 10.03 is skipped and one at 10.05 is taken. The last
    // condition lets the first sample after a start through at once. A time that runs backwards
    // also passes and is treated as a gap below.
    if (s.time >= lastUpdateTime && s.time - lastUpdateTime < kMinSpacing && lastUpdateTime > sessionStartTime)
        return;

    measuredAfr = lambdaToAfr(s.afr);
    targetAfr = lambdaToAfr(s.targetAfr);
    correctionPercent = 0;
    // 100 percent is the neutral correction, used when no finite value arrives.
    egoCorrection = std::isfinite(s.ego) ? s.ego : 100.0;
    reasons.clear();
    rejectionFlags = 0;

    // Comes before any timing state changes, so a bad time cannot reach lastUpdateTime or the
    // buffer.
    if (!std::isfinite(s.time) || !std::isfinite(s.rpm) || !std::isfinite(s.map) || !std::isfinite(s.tps)) {
        reject(BitAfrInvalid, QStringLiteral("Invalid operating channel"));
        state = Filtered;
        return;
    }

    const double gap = s.time - lastUpdateTime;
    double dt = kShortDuration;
    // dt is the time credited to the cell: a gap of 0.25 s counts in full, a zero gap as 0.001 s.
    // After a gap over 1.5 s or a backward step the buffered entries no longer join up with this
    // sample, so they are dropped and 0.001 s is credited.
    if (gap >= 0 && gap <= kMaxGap)
        dt = gap > 0 ? gap : kShortDuration;
    else
        delayBuffer.clear();
    lastUpdateTime = s.time;
    totalRuntime = s.time - sessionStartTime;

    // Stored before the filters run, because a later sample may need this target even if this one
    // is rejected.
    delayBuffer.push_back({s.time, egoCorrection, targetAfr});
    // One second more than the longest delay is kept: with 500 ms, entries up to 1.5 s old stay.
    const double keep = largestDelayMs() / 1000 + 1;
    while (delayBuffer.size() > 1 && s.time - delayBuffer.front().time > keep)
        delayBuffer.pop_front();
    while (delayBuffer.size() > size_t(kMaxDelayEntries))
        delayBuffer.pop_front();

    const AxisPosition rowPos = axisPosition(rowAxis, s.map);
    const AxisPosition colPos = axisPosition(columnAxis, s.rpm);
    // The fraction is cut off, not rounded: bin 3 with fraction 0.6 gives 3, with fraction 1 gives
    // 4. The minimum keeps the index inside the grid.
    currentRow = std::min(rows() - 1, int(rowPos.bin + rowPos.fraction));
    currentColumn = std::min(columns() - 1, int(colPos.bin + colPos.fraction));

    if (applyFilters(s)) {
        state = Filtered;
        return;
    }
    state = Learning;

    const double delayMs = interpolate(afrDelay, rowPos, colPos);
    // The gas measured now comes from earlier fuelling. At 12.0 s with a delay of 100 ms, the
    // entry nearest 11.9 s is wanted.
    const std::optional<AutoTuneDelayEntry> entry = findDelayEntry(s.time - delayMs / 1000);
    if (!entry) {
        reasons.append(QStringLiteral("Waiting for delayed data"));
        return;
    }
    // Keeps the division below away from a zero target and the factor positive.
    if (entry->targetAfr <= 0 || !std::isfinite(measuredAfr) || measuredAfr <= 0)
        return;

    double ego = entry->egoCorrection;
    // A correction below 50 is taken as an offset from 100: -3 becomes 97 and 5 becomes 105.
    if (ego < 50)
        ego += 100;
    // With neutral ego, 15.4 measured against a target of 14.0 gives 1.1, so a lean reading raises
    // VE by 10 percent.
    const double factor = (ego / 100) * measuredAfr / entry->targetAfr;

    // Uses the table in force at the entry's time; the current one may already hold corrections
    // that this reading does not reflect.
    QList<double> snapshot = veSnapshotAt(entry->time);
    // Cells beyond a short snapshot become NaN, and updateCell refuses a target that is not
    // finite.
    if (snapshot.size() < cells.size())
        snapshot.resize(cells.size(), std::numeric_limits<double>::quiet_NaN());
    const double veHere = interpolate(snapshot, rowPos, colPos);

    activeTuningTime += dt;
    // These statistics go to the one current cell, while the learning below spreads over its
    // neighbours.
    AutoTuneCellStats &current = cells[currentRow * columns() + currentColumn];
    current.timeInCell += dt;
    current.sampleCount += 1;
    current.lastMeasuredAfr = measuredAfr;
    current.lastTargetAfr = entry->targetAfr;
    afrError = measuredAfr - entry->targetAfr;
    if (configFlag("UseLambdaMode"))
        afrError /= kAfrPerLambda;
    // Running mean, which needs the count raised first: a mean of 0.2 after one sample and a new
    // error of 0.6 give 0.4.
    current.averageAfrError += (afrError - current.averageAfrError) / current.sampleCount;
    correctionPercent = (factor - 1) * 100;

    const double rowPoint = rowPos.bin + rowPos.fraction;
    const double colPoint = colPos.bin + colPos.fraction;
    // Bilinear weights over the surrounding cells. At row 3.25 and column 6.5, cells (3,6) and
    // (3,7) get 0.375 each, (4,6) and (4,7) 0.125 each. A neighbour a full step away gets nothing.
    for (int r = rowPos.bin; r <= std::min(rowPos.bin + 1, rows() - 1); ++r) {
        const double dr = std::fabs(rowPoint - r);
        if (dr >= 1)
            continue;
        for (int c = colPos.bin; c <= std::min(colPos.bin + 1, columns() - 1); ++c) {
            const double dc = std::fabs(colPoint - c);
            if (dc >= 1)
                continue;
            const int index = r * columns() + c;
            // The target blends the interpolated VE with the cell's own old value: 60 and 64 with
            // a factor of 1.1 give 68.2.
            updateCell(index, (veHere + snapshot[index]) * 0.5 * factor, (1 - dr) * (1 - dc));
        }
    }
}

// Readings inside the plausible band pass and widen the seen extremes. Outside it, a reading that
// reaches or exceeds an extreme is rejected and starts a hold. The extremes last until the next
// start.
bool AutoTuneEngine::deadLambdaRejects(double a, double time)
{
    if (kDeadLambdaLow < a && a < kDeadLambdaHigh) {
        deadLambdaMin = std::min(deadLambdaMin, a);
        deadLambdaMax = std::max(deadLambdaMax, a);
        return false;
    }
    bool hold = false;
    if (a < deadLambdaMin) {
        deadLambdaMin = a;
        hold = true;
    } else if (a >= deadLambdaMax) {
        deadLambdaMax = a;
        hold = true;
    } else if (a == deadLambdaMin) {
        hold = true;
    }
    if (hold) {
        deadLambdaHoldUntil = time + kDeadLambdaHold;
        return true;
    }
    // With a hold set at 20.0 s, another implausible reading between the extremes is rejected at
    // 20.3 s but passes at 20.6 s.
    return deadLambdaHoldUntil > time;
}

// Needs measuredAfr set and the flags cleared by processSample. The built-in rules are all tested
// so that each reason shows, while the dynamic filters stop at the first rejection.
bool AutoTuneEngine::applyFilters(const AutoTuneSample &s)
{
    if (!std::isfinite(measuredAfr) || configNumber("MinAfr") > measuredAfr || measuredAfr > configNumber("MaxAfr"))
        reject(BitAfrInvalid, QStringLiteral("AFR sensor invalid"));
    // An unknown coolant temperature (NaN) does not block learning.
    if (!std::isnan(s.clt) && configNumber("MinCoolantTemp") > s.clt)
        reject(BitCoolant, QStringLiteral("Coolant temperature low"));
    if (configNumber("MinTps") > s.tps)
        reject(BitTpsLow, QStringLiteral("TPS below minimum"));
    if (configNumber("MaxTps") > 0 && s.tps > configNumber("MaxTps"))
        reject(BitTpsHigh, QStringLiteral("TPS above maximum"));
    if (configNumber("MinRpm") > s.rpm)
        reject(BitRpmLow, QStringLiteral("RPM below minimum"));
    if (configNumber("MaxRpm") > 0 && s.rpm > configNumber("MaxRpm"))
        reject(BitRpmHigh, QStringLiteral("RPM above maximum"));
    if (configNumber("MinMap") > s.map)
        reject(BitMapLow, QStringLiteral("MAP below minimum"));
    if (configNumber("MaxMap") > 0 && s.map > configNumber("MaxMap"))
        reject(BitMapHigh, QStringLiteral("MAP above maximum"));
    // A missing battery channel reads as 0, which skips the check.
    const double battery = channelValue(s, config.value(QLatin1String("BatteryChannelName")).toString(), 0.0);
    const double minBattery = configNumber("MinBattery");
    if (minBattery > 0 && battery > 0 && minBattery > battery)
        reject(BitBattery, QStringLiteral("Battery low"));

    const QJsonArray filters = config.value(QLatin1String("Filters")).toArray();
    for (const QJsonValue &element : filters) {
        const QJsonObject filter = element.toObject();
        if (!filter.value(QLatin1String("IsEnabled")).toBool(true))
            continue;
        const QString displayName = filter.value(QLatin1String("DisplayName")).toString();
        const int op = filter.value(QLatin1String("Operator")).toInt(0);
        if (op == 8) {
            if (deadLambdaRejects(measuredAfr, s.time)) {
                reject(BitFilter, displayName);
                break;
            }
            continue;
        }
        if (op == 7) {
            if (filter.value(QLatin1String("Expression")).toString().trimmed().isEmpty())
                continue;
            // The expression result is expected in the sample under this prefixed name. If absent
            // it is NaN, which does not match, so the sample passes.
            const double value = channelValue(
                s, QStringLiteral("@filter:") + filter.value(QLatin1String("Name")).toString(),
                std::numeric_limits<double>::quiet_NaN());
            if (filterMatches(filter, value)) {
                reject(BitFilter, displayName);
                break;
            }
            continue;
        }
        const QString channel = filter.value(QLatin1String("ChannelName")).toString();
        const auto it = s.values.constFind(channel);
        // Unlike a missing expression result, a missing or non-finite channel rejects the sample,
        // since the filter cannot be judged.
        if (it == s.values.constEnd() || !std::isfinite(it.value())) {
            reject(BitFilter, QStringLiteral("Missing filter channel: ") + channel);
            break;
        }
        if (filterMatches(filter, it.value())) {
            reject(BitFilter, displayName);
            break;
        }
    }
    return rejectionFlags != 0;
}

// Picks the entry nearest in time, the earlier one on a tie, and gives none if it is over 0.1 s
// away. For 11.9 s, an entry at 11.84 serves but one at 11.75 does not.
std::optional<AutoTuneDelayEntry> AutoTuneEngine::findDelayEntry(double time) const
{
    const AutoTuneDelayEntry *best = nullptr;
    double bestDistance = 0;
    for (const AutoTuneDelayEntry &entry : delayBuffer) {
        const double distance = std::fabs(entry.time - time);
        if (!best || distance < bestDistance) {
            best = &entry;
            bestDistance = distance;
        }
    }
    if (!best || !(bestDistance <= kDelayTolerance))
        return std::nullopt;
    return *best;
}

// Returns the last table recorded at or before the time, or the oldest one if all are later. This
// relies on snapshots being appended in time order.
QList<double> AutoTuneEngine::veSnapshotAt(double time) const
{
    if (veHistory.empty())
        return {};
    const AutoTuneVeSnapshot *found = nullptr;
    for (const AutoTuneVeSnapshot &snapshot : veHistory) {
        if (snapshot.time <= time)
            found = &snapshot;
    }
    return found ? found->values : veHistory.front().values;
}

void AutoTuneEngine::updateCell(int index, double target, double weight)
{
    if (index < 0 || index >= cells.size() || index >= resistance.size())
        return;
    AutoTuneCellStats &cell = cells[index];
    // A weight equal to the threshold is dropped too, so a threshold of 0 still refuses zero
    // weights.
    if (weight <= configNumber("WeightThreshold") || !std::isfinite(target) || !std::isfinite(cell.originalVeValue))
        return;
    const double maxWeight = configNumber("MaxWeight");
    // Resistance acts as extra weight behind the old suggestion. With total weight 4.5, resistance
    // 5, suggestion 50, target 56 and weight 0.5, the result is (50 * 9.5 + 28) / 10 = 50.3. Once
    // the total reaches MaxWeight the prior stays there, so a long-learned cell can still move.
    const double prior =
        maxWeight > 0 && cell.totalWeight >= maxWeight ? maxWeight : cell.totalWeight + resistance[index];
    double updated = (cell.suggestedVeValue * prior + target * weight) / (prior + weight);

    // The tighter of the two limits applies, and 0 switches one off. With the defaults and a
    // baseline of 60, 50 and 30 leave 30.
    double limit = std::numeric_limits<double>::infinity();
    if (configNumber("MaxValueChange") > 0)
        limit = configNumber("MaxValueChange");
    if (configNumber("MaxPercentChange") > 0)
        limit = std::min(limit, configNumber("MaxPercentChange") * std::fabs(cell.originalVeValue));
    if (std::fabs(updated - cell.originalVeValue) > limit) {
        // Counts clamped updates as well as discarded ones. A discard leaves suggestion and weight
        // untouched; otherwise 95 against baseline 60 and limit 30 becomes 90.
        cell.rejectedCount += 1;
        if (configFlag("DiscardBeyondLimit"))
            return;
        updated = std::min(cell.originalVeValue + limit, std::max(cell.originalVeValue - limit, updated));
    }
    cell.recordCount += 1;
    cell.suggestedVeValue = updated;
    cell.totalWeight += weight;
}

std::optional<double> AutoTuneEngine::effectiveSuggestion(int index) const
{
    if (index < 0 || index >= cells.size())
        return std::nullopt;
    const AutoTuneCellStats &cell = cells[index];
    if (!std::isfinite(cell.suggestedVeValue) || !std::isfinite(cell.originalVeValue))
        return std::nullopt;
    // Tested before the weight: a change too small to matter gives back the baseline, which can
    // undo an earlier correction, whereas no value means leave the cell alone.
    if (configNumber("MinChangeThreshold") > std::fabs(cell.suggestedVeValue - cell.originalVeValue))
        return cell.originalVeValue;
    if (configNumber("MinTotalWeight") > cell.totalWeight || cell.recordCount == 0)
        return std::nullopt;
    return cell.suggestedVeValue;
}

QList<AutoTuneCellChange> AutoTuneEngine::pendingChanges(const QList<double> &veValues) const
{
    QList<AutoTuneCellChange> changes;
    for (int r = 0; r < rows(); ++r) {
        for (int c = 0; c < columns(); ++c) {
            const int index = r * columns() + c;
            const std::optional<double> x = effectiveSuggestion(index);
            // The tolerance keeps rounding noise from being listed as a change. Cells beyond the
            // end of the given table are passed over.
            if (x && index < veValues.size() && std::fabs(*x - veValues[index]) > kPendingTolerance)
                changes.append({r, c, *x});
        }
    }
    return changes;
}

void AutoTuneEngine::recordVeSnapshot(const QList<double> &veValues, double time)
{
    veHistory.push_back({time, veValues});
    const double oldest = time - largestDelayMs() / 1000 - 1;
    // The front snapshot covers the time until the second one, so it may go once the second is old
    // enough. At 100 s with a 500 ms delay the cutoff is 98.5: of snapshots at 90, 98 and 99, the
    // first is dropped and 98 stays.
    while (veHistory.size() > 1 && veHistory[1].time <= oldest)
        veHistory.pop_front();
    while (veHistory.size() > size_t(kMaxVeSnapshots))
        veHistory.pop_front();
}

} // namespace vl::autotune
