#pragma once

// The time source of the session's command layer and fast link: the system
// clock, until another thread asks the running connection attempt to give
// up. From then on every sleep returns at once and time runs far ahead on
// every reading, so that each wait of the command layer ends at its next
// look at the clock. Time never runs backwards: the advance is kept when
// the request is cleared.
//
// Two requests end an attempt: a stop, which holds until it is cleared, and
// working offline, which holds only while an attempt runs, so that the
// waits of a live link that is being let go run out as usual.

#include "comms/CommsClock.h"

#include <atomic>

class AbortableClock : public vl::comms::CommsClock
{
public:
    qint64 nowMs() const override;
    qint64 wallMs() const override;
    void sleepMs(int ms) override;

    // Any thread.
    void requestAbort() { m_aborted.store(true); }
    void clearAbort() { m_aborted.store(false); }
    // Any thread: the project works offline (or no longer does).
    void setOffline(bool offline) { m_offline.store(offline); }
    bool offline() const { return m_offline.load(); }
    // Comms thread: a connection attempt starts or has ended.
    void setAttempting(bool attempting) { m_attempting.store(attempting); }
    bool aborted() const { return m_aborted.load() || (m_attempting.load() && m_offline.load()); }

private:
    static constexpr qint64 kLeapMs = qint64(1) << 32; // longer than any wait

    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_offline{false};
    std::atomic<bool> m_attempting{false};
    mutable std::atomic<qint64> m_advanceMs{0};
};
