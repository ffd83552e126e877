// The rows of a tune comparison for the sync dialog, the expression host
// over the comms thread's tune snapshot and the live sample queue.

#include "session/CommsController.h"

#include <QVariantMap>

namespace {

QVariantList cellTexts(const vl::tune::TableDiffRow &row)
{
    QVariantList texts;
    for (const vl::tune::TableDiffCell &cell : row.cells)
        texts.append(cell.value);
    return texts;
}

QVariantList cellDirections(const vl::tune::TableDiffRow &row)
{
    QVariantList directions;
    // The direction is stored as a plain int, which QVariant holds without the enum being
    // registered.
    for (const vl::tune::TableDiffCell &cell : row.cells)
        directions.append(int(cell.changeDirection));
    return directions;
}

// The remote cell texts at the positions of the local row; a position the
// remote preview lacks gives an empty text, never a read beyond it.
QVariantList remoteTextsAt(const vl::tune::TableDiffRow &localRow, const QList<vl::tune::TableDiffRow> &remote,
                           qsizetype rowIndex)
{
    // If the remote table has no such row, all its texts are empty; if the local row has three
    // cells and the remote one two, only the third is empty.
    QVariantList texts;
    const vl::tune::TableDiffRow *remoteRow = rowIndex < remote.size() ? &remote.at(rowIndex) : nullptr;
    for (qsizetype c = 0; c < localRow.cells.size(); ++c)
        texts.append(remoteRow && c < remoteRow->cells.size() ? remoteRow->cells.at(c).value : QString());
    return texts;
}

QVariantMap syncRow(const vl::tune::TuneDifference &difference)
{
    QVariantMap row;
    row.insert(QStringLiteral("field"), difference.fieldName);
    row.insert(QStringLiteral("category"), difference.category);
    row.insert(QStringLiteral("local"), difference.localValue);
    row.insert(QStringLiteral("remote"), difference.remoteValue);
    row.insert(QStringLiteral("direction"), difference.scalarChangeDirection);
    // Scalar differences end here, so a reader of the map has to expect the table keys to be
    // absent. They are added only when both sides have table rows.
    if (!difference.localTableRows || !difference.remoteTableRows)
        return row;
    const QList<vl::tune::TableDiffRow> &local = *difference.localTableRows;
    const QList<vl::tune::TableDiffRow> &remote = *difference.remoteTableRows;
    QVariantList localRows;
    QVariantList remoteRows;
    QVariantList directions;
    // The local table sets the shape: all three lists get one entry per local row, and further
    // remote rows are not shown.
    for (qsizetype r = 0; r < local.size(); ++r) {
        // The QVariant wrapper keeps each row as one nested element. Appending the list directly
        // would join its cells to the outer list, turning two rows of three into six entries.
        localRows.append(QVariant(cellTexts(local.at(r))));
        remoteRows.append(QVariant(remoteTextsAt(local.at(r), remote, r)));
        directions.append(QVariant(cellDirections(local.at(r))));
    }
    row.insert(QStringLiteral("localRows"), localRows);
    row.insert(QStringLiteral("remoteRows"), remoteRows);
    row.insert(QStringLiteral("directions"), directions);
    row.insert(QStringLiteral("cellsDiffer"), difference.differentCellCount);
    return row;
}

} // namespace

QVariantList CommsController::buildSyncRows(const std::vector<vl::tune::TuneDifference> &differences, int limit)
{
    QVariantList rows;
    for (const vl::tune::TuneDifference &difference : differences) {
        // Rows beyond the limit are dropped without a marker; a limit of zero or less gives an
        // empty list.
        if (rows.size() >= limit)
            break;
        rows.append(syncRow(difference));
    }
    return rows;
}

// Yields 0 for a missing tune, an unknown name or a field without a number, so expressions cannot
// tell these from a real 0. A scalar value takes precedence over raw bits.
double CommsController::TuneSnapshotHost::value(const QString &name) const
{
    // The local shared pointer keeps the tune alive while the field pointer into it is in use.
    const std::shared_ptr<vl::tune::Tune> tune = m_owner->m_tune;
    if (!tune || tune->fields.isEmpty())
        return 0;
    const vl::tune::TuneValue *field = tune->fields.find(name);
    if (!field)
        return 0;
    if (field->scalarValue)
        return *field->scalarValue;
    if (field->bitsRawValue)
        return double(*field->bitsRawValue);
    return 0;
}

const vl::ini::IniFile *CommsController::TuneSnapshotHost::definition() const
{
    // May be null, as uploadLuaScript also allows for.
    return m_owner->m_ini;
}

bool CommsController::TuneSnapshotHost::isOnline() const
{
    return m_owner->m_active;
}

// When the queue is full the oldest sample gives way to the new one. The sequence number counts
// every push and is not reset by takeAll, so a reader that last saw 7 and next gets 9 knows that
// one was lost.
void LiveSampleQueue::push(const vl::comms::LiveDataService::ValueTable &snapshot, double timeSeconds)
{
    const QMutexLocker lock(&mutex);
    if (samples.size() >= size_t(kMaxSamples))
        samples.pop_front();
    ++sequence;
    samples.push_back({sequence, timeSeconds, snapshot, vl::comms::CommsClock::system().nowMs()});
}

std::vector<LiveSampleQueue::Sample> LiveSampleQueue::takeAll()
{
    const QMutexLocker lock(&mutex);
    // Samples are moved out under the lock, so the copying cost of their tables is avoided while
    // push may be waiting.
    std::vector<Sample> taken(std::make_move_iterator(samples.begin()), std::make_move_iterator(samples.end()));
    samples.clear();
    return taken;
}

void LiveSampleQueue::notePoll(double steadySeconds)
{
    const QMutexLocker lock(&mutex);
    // The first poll only sets the reference; polls at 10.00 s and 10.05 s then add 50 ms. Once
    // the list is full, new intervals are dropped, but the reference still advances.
    if (hasLastPoll && pollIntervalsMs.size() < kMaxPollIntervals)
        pollIntervalsMs.append((steadySeconds - lastPollSeconds) * 1000.0);
    lastPollSeconds = steadySeconds;
    hasLastPoll = true;
}

QList<double> LiveSampleQueue::takePollIntervals()
{
    const QMutexLocker lock(&mutex);
    QList<double> taken = std::move(pollIntervalsMs);
    pollIntervalsMs.clear();
    // Forgetting the last poll means the time spanning this call is not recorded as an interval;
    // the next poll starts afresh.
    lastPollSeconds = 0;
    hasLastPoll = false;
    return taken;
}
