#include "dashboard/AlarmWaits.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <deque>

struct AlarmQueue {
    struct Wait {
        AlarmWaiter *waiter;
        std::uint64_t turn;
        qint64 dueAt;
    };

    QElapsedTimer clock;
    QTimer timer;
    std::deque<Wait> waits;

    AlarmQueue()
    {
        clock.start();
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { release(); });
    }

    // Most waits end after every wait queued before them: the place is
    // looked for from the back.
    void add(AlarmWaiter *waiter, std::uint64_t turn, qint64 dueAt)
    {
        auto place = waits.end();
        while (place != waits.begin() && std::prev(place)->dueAt > dueAt)
            --place;
        const bool first = place == waits.begin();
        waits.insert(place, {waiter, turn, dueAt});
        ++waiter->m_queued;
        if (first || !timer.isActive())
            arm();
    }

    // A wait that is due ends with the next live values, whose frame then
    // draws what it turns, or by the timer kLateMs after it was due where
    // none come first. The timer ends waits on a grid of a frame's length:
    // the waits of the widgets a live value turned at once, queued over
    // the time that value took to go through them all, end together and
    // are drawn in one frame, not in a frame each. None ends before it is
    // due.
    static constexpr qint64 kLateMs = 32;
    static constexpr qint64 kGridMs = 16;

    void arm()
    {
        if (waits.empty()) {
            timer.stop();
            return;
        }
        const qint64 due = waits.front().dueAt + kLateMs;
        const qint64 onGrid = (due + kGridMs - 1) / kGridMs * kGridMs;
        timer.start(int(std::max<qint64>(1, onGrid - clock.elapsed())));
    }

    // Every wait due by now ends, in order; a waiter may queue its next
    // wait meanwhile.
    void release()
    {
        const qint64 now = clock.elapsed();
        while (!waits.empty() && waits.front().dueAt <= now) {
            const Wait wait = waits.front();
            waits.pop_front();
            if (!wait.waiter)
                continue; // gone since
            --wait.waiter->m_queued;
            wait.waiter->waitEnded(wait.turn, wait.dueAt);
        }
        arm();
    }

    void forget(AlarmWaiter *waiter)
    {
        for (Wait &wait : waits) {
            if (wait.waiter == waiter)
                wait.waiter = nullptr;
        }
    }
};

namespace {

// Made by the first alarm and kept to the end of the process: its timer
// outlives every widget and is never torn down after the application.
AlarmQueue &queue()
{
    static AlarmQueue *waits = new AlarmQueue;
    return *waits;
}

} // namespace

AlarmWaiter::~AlarmWaiter()
{
    if (m_queued > 0)
        queue().forget(this);
}

namespace alarmwaits {

qint64 now() { return queue().clock.elapsed(); }

void add(AlarmWaiter *waiter, std::uint64_t turn, qint64 dueAt) { queue().add(waiter, turn, dueAt); }

void endDue()
{
    AlarmQueue &waits = queue();
    if (!waits.waits.empty() && waits.waits.front().dueAt <= waits.clock.elapsed())
        waits.release();
}

int count(const std::function<bool(const AlarmWaiter *, std::uint64_t)> &live)
{
    return int(std::count_if(queue().waits.cbegin(), queue().waits.cend(), [&live](const AlarmQueue::Wait &wait) {
        return wait.waiter && live(wait.waiter, wait.turn);
    }));
}

} // namespace alarmwaits
