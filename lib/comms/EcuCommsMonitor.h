#pragma once

// Bounded, rate-limited log of the raw frames the transports exchange with
// the ECU. At most one entry per direction is kept every 100 ms (the frames in
// between are counted and named in the next entry's source), and the list
// never holds more than 500 entries.

#include "comms/CommsLogEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>

namespace vl::comms {

class EcuCommsMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxEntries = 500;
    static constexpr int kTrimCount = 100;
    static constexpr qint64 kFoldIntervalMs = 100;

    explicit EcuCommsMonitor(QObject *parent = nullptr);

    // Offers one frame: direction 0 for bytes sent, any other for bytes received.
    void log(int direction, const QByteArray &data, const QString &source);

    // Copies of the last count entries, oldest first.
    QList<CommsLogEntry> recentEntries(int count) const;
    // Removes every entry; the per-direction times and counters stay.
    void clear();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Time source of the entries and of the folding (current UTC time by default).
    void setClock(std::function<QDateTime()> clock);

    // Every byte as two upper-case hexadecimal digits, separated by spaces.
    static QString toHex(const QByteArray &bytes);

signals:
    void logEntryAdded(const vl::comms::CommsLogEntry &entry);

private:
    struct DirectionSlot {
        QDateTime last;
        int skipped = 0;
    };

    std::function<QDateTime()> m_clock;
    QList<CommsLogEntry> m_entries;
    DirectionSlot m_transmit;
    DirectionSlot m_receive;
    bool m_enabled = true;
};

} // namespace vl::comms
