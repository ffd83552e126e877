#pragma once

// Time source of the blocking ECU exchanges: a monotonic millisecond count
// and a sleep. The command layer, the tune transfer and the simulated ECU
// take one so that tests can run their long waits on a clock of their own.

#include <QtGlobal>

namespace vl::comms {

class CommsClock
{
public:
    virtual ~CommsClock() = default;

    // Monotonic milliseconds.
    virtual qint64 nowMs() const = 0;
    // Milliseconds since the epoch (logger ready times of the simulated ECU).
    virtual qint64 wallMs() const = 0;
    virtual void sleepMs(int ms) = 0;

    // The real clock: a steady timer and a thread sleep.
    static CommsClock &system();
};

// A deadline on a comms clock.
class CommsDeadline
{
public:
    CommsDeadline(const CommsClock &clock, qint64 durationMs)
        : m_clock(&clock), m_end(clock.nowMs() + qMax<qint64>(0, durationMs)) {}

    bool hasExpired() const { return m_clock->nowMs() >= m_end; }
    qint64 remainingMs() const { return qMax<qint64>(0, m_end - m_clock->nowMs()); }

private:
    const CommsClock *m_clock;
    qint64 m_end;
};

} // namespace vl::comms
