// The view data of the high-speed loggers page: the mode lists and the
// current frame's entries, intervals, rows and analyses, built on every read.

#include "toothlogger/ToothLoggerController.h"

#include "toothlog/CompositeEntries.h"
#include "toothlog/TriggerAnalysis.h"

#include <cmath>
#include <limits>

namespace {

// Colours handed out by position. columns() wraps its index with g % 8, so a ninth column gets
// "#50cfff" again. channels() indexes the array directly and so needs at most eight channel
// fields. Changing the number of colours means changing the 8 in columns() too.
const char *const kPalette[] = {"#50cfff", "#7be495", "#ffd761", "#ffa45b",
                                "#bcc5d6", "#ff727c", "#c89cff", "#72e0d4"};

// Turns a definition's field label into the text shown for a channel. The match is exact, and any
// other label, such as "Sync", passes through unchanged.
QString channelName(const QString &label)
{
    if (label == QLatin1String("PriLevel"))
        return QStringLiteral("Primary");
    if (label == QLatin1String("SecLevel"))
        return QStringLiteral("Secondary");
    if (label == QLatin1String("Cam1"))
        return QStringLiteral("Cam 1");
    if (label == QLatin1String("Cam2"))
        return QStringLiteral("Cam 2");
    return label;
}

QVariantList numberList(const QList<double> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (double value : values)
        list.append(value);
    return list;
}

QVariantList intList(const QList<int> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (int value : values)
        list.append(value);
    return list;
}

} // namespace

QVariantList ToothLoggerController::modes() const
{
    QVariantList list;
    for (const vl::ini::IniLoggerDefinition &logger : m_loggers)
        list.append(QVariantMap{{QStringLiteral("id"), logger.Name},
                                {QStringLiteral("label"), logger.DisplayName},
                                {QStringLiteral("type"), logger.Type}});
    return list;
}

// The type is compared with case, so a logger typed "Tooth" is not an interval logger. Without a
// current mode the answer is false.
bool ToothLoggerController::intervalMode() const
{
    const vl::ini::IniLoggerDefinition *logger = currentMode();
    return logger && (logger->Type == QLatin1String("tooth") || logger->Type == QLatin1String("trigger"));
}

bool ToothLoggerController::csvMode() const
{
    const vl::ini::IniLoggerDefinition *logger = currentMode();
    return logger && logger->Type == QLatin1String("csv");
}

// A logger with a data-ready condition is read when that condition holds, so the read rate matters
// only where the condition is empty.
bool ToothLoggerController::usesReadRate() const
{
    const vl::ini::IniLoggerDefinition *logger = currentMode();
    return logger && logger->DataReadyCondition.isEmpty();
}

// "bit" is the position within the list of channel fields, not the field's offset in the record.
// It is the number that pulseAt() takes as its channel.
QVariantList ToothLoggerController::channels() const
{
    const vl::ini::IniLoggerDefinition *logger = currentMode();
    if (!logger || logger->Type != QLatin1String("composite"))
        return {};
    QVariantList list;
    const QList<int> indices = vl::toothlog::channelFieldIndices(m_layout);
    for (qsizetype k = 0; k < indices.size(); ++k)
        list.append(QVariantMap{{QStringLiteral("name"), channelName(m_layout.recordFields.at(indices.at(k)).field.label)},
                                {QStringLiteral("color"), QString::fromLatin1(kPalette[k])},
                                {QStringLiteral("bit"), int(k)}});
    return list;
}

QVariantList ToothLoggerController::columns() const
{
    QVariantList list;
    const QList<vl::toothlog::ScaledField> fields = scaledFields();
    for (qsizetype g = 0; g < fields.size(); ++g)
        list.append(QVariantMap{{QStringLiteral("name"), fields.at(g).label},
                                {QStringLiteral("units"), fields.at(g).units},
                                {QStringLiteral("index"), int(g)},
                                {QStringLiteral("color"), QString::fromLatin1(kPalette[g % 8])}});
    return list;
}

// Both times become double before the subtraction, so an out-of-order pair would give a negative
// span rather than a huge wrapped one. A single entry gives 0.
double ToothLoggerController::spanUs() const
{
    const auto &entries = currentFrame().entries;
    return entries.isEmpty() ? 0.0 : double(entries.constLast().time) - double(entries.constFirst().time);
}

// Times are given relative to the first entry. The subtraction is done on the integers, so large
// clock values lose no precision: 1000000 and 1000278 become 0 and 278. It needs the first entry
// to be the earliest, as the unsigned difference would wrap otherwise.
QVariantList ToothLoggerController::entries() const
{
    const auto &entries = currentFrame().entries;
    QVariantList list;
    list.reserve(entries.size());
    const quint64 base = entries.isEmpty() ? 0 : entries.constFirst().time;
    for (const vl::toothlog::CompositeEntry &entry : entries)
        list.append(QVariantMap{{QStringLiteral("time"), double(entry.time - base)},
                                {QStringLiteral("flags"), int(entry.flags)}});
    return list;
}

QVariantMap ToothLoggerController::analysis() const
{
    const vl::toothlog::TriggerAnalysis result = vl::toothlog::analyzeComposite(currentFrame().entries);
    return {{QStringLiteral("rpm"), result.rpm},
            {QStringLiteral("primary"), result.primary},
            {QStringLiteral("secondary"), result.secondary},
            {QStringLiteral("primaryEdges"), result.primaryEdges},
            {QStringLiteral("secondaryEdges"), result.secondaryEdges},
            {QStringLiteral("gaps"), result.gaps},
            {QStringLiteral("periodUs"), result.periodUs},
            {QStringLiteral("spanMs"), result.spanMs},
            {QStringLiteral("reliable"), result.reliable},
            {QStringLiteral("gapTimes"), numberList(result.gapTimes)}};
}

QVariantList ToothLoggerController::intervals() const
{
    return numberList(currentFrame().intervals);
}

// Summarises the current frame in one pass and adds what analyzeIntervals() finds. Intervals 100,
// 200 and 300 give min 100, max 300 and mean 200; an empty frame gives 0 for all three.
QVariantMap ToothLoggerController::intervalStats() const
{
    const QList<double> &intervals = currentFrame().intervals;
    double sum = 0;
    double min = 0;
    double max = 0;
    for (qsizetype i = 0; i < intervals.size(); ++i) {
        const double value = intervals.at(i);
        sum += value;
        // The first value seeds the minimum, since starting from 0 would leave it at 0 for good.
        // The maximum may start from 0 as long as intervals are not negative.
        min = i == 0 ? value : std::min(min, value);
        max = std::max(max, value);
    }
    const qsizetype count = intervals.size();
    const vl::toothlog::TriggerAnalysis result = vl::toothlog::analyzeIntervals(intervals);
    return {{QStringLiteral("min"), min},
            {QStringLiteral("max"), max},
            {QStringLiteral("mean"), count > 0 ? sum / double(count) : 0.0},
            {QStringLiteral("count"), int(count)},
            {QStringLiteral("primary"), result.primary},
            {QStringLiteral("rpm"), result.rpm},
            {QStringLiteral("gaps"), result.gaps},
            {QStringLiteral("periodUs"), result.periodUs},
            {QStringLiteral("reliable"), result.reliable},
            {QStringLiteral("gapIndices"), intList(result.gapIndices)}};
}

QVariantList ToothLoggerController::rows() const
{
    QVariantList list;
    const auto &rows = currentFrame().rows;
    list.reserve(rows.size());
    // Each row is wrapped in a QVariant before it is appended. Appending the QVariantList itself
    // would pick the overload that joins lists and flatten all rows into one.
    for (const vl::toothlog::RowView row : rows)
        list.append(QVariant(numberList(row.toRow())));
    return list;
}

// Describes the high pulse at or nearest to a cursor position, given in microseconds from the
// frame's first entry. An empty string means there is no frame or the position is infinite or NaN.
QString ToothLoggerController::pulseAt(int channel, double relativeUs) const
{
    const auto &entries = currentFrame().entries;
    if (entries.isEmpty() || !std::isfinite(relativeUs))
        return {};
    const double base = double(entries.constFirst().time);
    const double target = base + relativeUs;
    // The range check comes before the cast to unsigned, so -1 never reaches highPulses() as a
    // huge channel number. A channel outside 0 to 7 is answered like one that is never high.
    const QList<vl::toothlog::HighPulse> pulses =
        channel < 0 || channel > 7 ? QList<vl::toothlog::HighPulse>{}
                                   : vl::toothlog::highPulses(entries, unsigned(channel));
    if (pulses.isEmpty())
        return QStringLiteral("No high pulses · %1 µs").arg(relativeUs, 0, 'f', 1);
    // Points into the local list of pulses. As that list is not empty and the distances are
    // finite, the first pulse already beats infinity, so the pointer is set when the loop ends.
    const vl::toothlog::HighPulse *best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const vl::toothlog::HighPulse &pulse : pulses) {
        const double start = double(pulse.start);
        const double end = double(pulse.end);
        // Zero inside a pulse, both edges included, otherwise the distance to the nearer edge. For
        // a pulse from 555 to 833, a target of 600 gives 0 and one of 900 gives 67. On a tie the
        // earlier pulse stays, because the comparison below is strict.
        const double distance =
            start <= target && target <= end ? 0.0 : std::min(std::abs(target - end), std::abs(target - start));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &pulse;
        }
    }
    // A pulse that is open at either end was already high at the first entry or still high at the
    // last, so its length is just the part inside the frame.
    const bool clipped = best->openStart || best->openEnd;
    return QStringLiteral("%1–%2 µs · high %3 µs%4")
        .arg(QString::number(double(best->start) - base, 'f', 0), QString::number(double(best->end) - base, 'f', 0),
             QString::number(best->end - best->start),
             clipped ? QStringLiteral(" (clipped at frame edge)") : QString());
}
