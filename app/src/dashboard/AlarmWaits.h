#pragma once

// The waits of the widgets' alarms (a dial's face held lit, a readout's
// flash): one queue in the order the waits end, with one timer set for the
// first, so that a value crossing a limit only queues a wait instead of
// starting and stopping a timer of its own. The waits due end as the next
// live values arrive, so that what they turn is drawn in those values'
// frame, or by the timer a little later where none come. Lives on the GUI
// thread.

#include <QtGlobal>

#include <cstdint>
#include <functional>

// What waits on the queue. A waiter counts its turns: a wait queued at an
// earlier turn than the waiter's turn when it ends is stale and passed over.
class AlarmWaiter
{
public:
    // The wait queued at turn, due at dueAt on the queue's clock, has ended.
    virtual void waitEnded(std::uint64_t turn, qint64 dueAt) = 0;

protected:
    AlarmWaiter() = default;
    // A waiter gone while waiting is passed over.
    ~AlarmWaiter();
    AlarmWaiter(const AlarmWaiter &) = delete;
    AlarmWaiter &operator=(const AlarmWaiter &) = delete;

private:
    friend struct AlarmQueue;
    // Waits of this waiter still queued.
    int m_queued = 0;
};

namespace alarmwaits {

// Milliseconds on the queue's clock.
qint64 now();
// Queues a wait of waiter at turn, due at dueAt.
void add(AlarmWaiter *waiter, std::uint64_t turn, qint64 dueAt);
// Ends every wait due by now: called as live values arrive, before they
// are shown, so that what the waits turn is drawn in the same frame.
void endDue();
// Queued waits for which live says true, for the tests.
int count(const std::function<bool(const AlarmWaiter *, std::uint64_t)> &live);

} // namespace alarmwaits
