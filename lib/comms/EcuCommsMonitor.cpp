/*
 * Frames offered to log are dropped while disabled, folded into their direction's counter, or
 * stamped by the replaceable clock, appended to the shared list and announced through
 * logEntryAdded.
 */
#include "comms/EcuCommsMonitor.h"

#include "comms/ConnectionStatus.h"

namespace vl::comms {

EcuCommsMonitor::EcuCommsMonitor(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    registerCommsMetaTypes();
}

void EcuCommsMonitor::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void EcuCommsMonitor::log(int direction, const QByteArray &data, const QString &source)
{
    if (!m_enabled)
        return;
    const QDateTime now = m_clock();
    DirectionSlot &slot = direction == 0 ? m_transmit : m_receive;
    // The interval runs from the last kept entry: of frames at 0, 60 and 120 ms, the second is
    // only counted and the third is kept with "(+1 skipped)".
    if (slot.last.isValid() && slot.last.msecsTo(now) < kFoldIntervalMs) {
        ++slot.skipped;
        return;
    }
    slot.last = now;
    const int skipped = slot.skipped;
    slot.skipped = 0;

    CommsLogEntry entry{now, direction, data, source};
    if (skipped > 0)
        entry.source += QStringLiteral(" (+%1 skipped)").arg(skipped);
    m_entries.append(entry);
    // Trimming in bulk makes removals rare: the 501st entry leaves 401.
    if (m_entries.size() > kMaxEntries)
        m_entries.remove(0, kTrimCount);
    emit logEntryAdded(entry);
}

QList<CommsLogEntry> EcuCommsMonitor::recentEntries(int count) const
{
    if (count <= 0)
        return {};
    if (count >= m_entries.size())
        return m_entries;
    return m_entries.mid(m_entries.size() - count);
}

void EcuCommsMonitor::clear()
{
    m_entries.clear();
}

QString EcuCommsMonitor::toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace vl::comms
