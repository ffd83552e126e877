/*
 * Runs the session lifecycle and keeps the correction statistics. start records the VE baseline
 * and the first history entry, without which processSample does nothing. Stopping drops the timing
 * buffers but keeps the cells, so a later start continues the learning; resetStatistics discards
 * it. recordCorrection notes a changed VE value, from which the totals are computed.
 */
#include "autotune/AutoTuneEngine.h"

#include <cmath>

namespace vl::autotune {

double AutoTuneCellStats::changePercent() const
{
    // Also avoids dividing by a zero baseline. A cell going from 50 to 55 gives 10 percent.
    if (correctionCount <= 0 || !std::isfinite(originalVeValue) || originalVeValue == 0)
        return 0.0;
    return (currentVeValue / originalVeValue - 1) * 100;
}

AutoTuneEngine::AutoTuneEngine() : config(defaultConfig()) {}

double AutoTuneEngine::configNumber(const char *key) const
{
    return config.value(QLatin1String(key)).toDouble();
}

bool AutoTuneEngine::configFlag(const char *key) const
{
    return config.value(QLatin1String(key)).toBool();
}

void AutoTuneEngine::start(const QList<double> &veValues, double time)
{
    if (state == Learning || state == Filtered)
        return;
    state = Learning;
    sessionStartTime = lastUpdateTime = time;
    delayBuffer.clear();
    veHistory.clear();
    veHistory.push_back({time, veValues});
    // The extremes start inverted, so the first plausible reading sets both.
    deadLambdaMin = std::numeric_limits<double>::max();
    deadLambdaMax = 0;
    deadLambdaHoldUntil = 0;
    reasons.clear();
    rejectionFlags = 0;
    correctionPercent = 0;
    const qsizetype count = std::min(cells.size(), veValues.size());
    for (qsizetype i = 0; i < count; ++i) {
        AutoTuneCellStats &cell = cells[i];
        // A cell with a baseline keeps it together with its learned weight; replacing it would
        // move the limits that updateCell measures from it.
        if (std::isfinite(cell.originalVeValue))
            continue;
        cell.totalWeight = 0;
        cell.originalVeValue = cell.suggestedVeValue = cell.currentVeValue = veValues[i];
    }
}

void AutoTuneEngine::stop()
{
    state = Stopped;
    reasons.clear();
    rejectionFlags = 0;
    correctionPercent = 0;
    delayBuffer.clear();
    veHistory.clear();
}

void AutoTuneEngine::pause()
{
    if (state != Learning && state != Filtered)
        return;
    state = Paused;
    correctionPercent = 0;
}

void AutoTuneEngine::resume(double time)
{
    if (state != Paused)
        return;
    state = Learning;
    // Without this the pause would count as a gap since the last sample. The buffer is emptied
    // because its entries predate the pause.
    lastUpdateTime = time;
    delayBuffer.clear();
}

void AutoTuneEngine::resetStatistics()
{
    stop();
    // The resistance table sets the cell count, so it must already match the grid. The new cells
    // get their baseline from the next start.
    cells = QList<AutoTuneCellStats>(resistance.size());
    resistance.fill(configNumber("BaseWeight"));
    afrDelay.fill(configNumber("DefaultAfrDelayMs"));
    totalCorrections = 0;
    totalRuntime = 0;
    activeTuningTime = 0;
}

void AutoTuneEngine::recordCorrection(int index, double oldValue, double newValue)
{
    if (index < 0 || index >= cells.size())
        return;
    AutoTuneCellStats &cell = cells[index];
    cell.currentVeValue = newValue;
    // An old value of 0 has no percentage change, so 0 is stored.
    cell.lastCorrectionPercent = oldValue != 0 ? 100 * (newValue / oldValue - 1) : 0.0;
    ++cell.correctionCount;
    ++totalCorrections;
}

int AutoTuneEngine::cellsModified() const
{
    int count = 0;
    for (const AutoTuneCellStats &cell : cells)
        count += cell.correctionCount > 0 ? 1 : 0;
    return count;
}

double AutoTuneEngine::totalVeChange() const
{
    double sum = 0;
    for (const AutoTuneCellStats &cell : cells) {
        if (cell.correctionCount > 0)
            sum += std::fabs(cell.changePercent());
    }
    return sum;
}

} // namespace vl::autotune
