#pragma once

// The time source of the session's command layer and fast link: the system
// clock, until another thread asks the running connection attempt to give
// up. From then on every sleep returns at once and time runs far ahead on
// every reading, so that each wait of the command layer ends at its next
// look at the clock. Time never runs backwards: the advance is kept when
// the request is cleared.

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
    bool aborted() const { return m_aborted.load(); }

private:
    static constexpr qint64 kLeapMs = qint64(1) << 32; // longer than any wait

    std::atomic<bool> m_aborted{false};
    mutable std::atomic<qint64> m_advanceMs{0};
};
