#include "dashboard/CriticalHold.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <deque>

// The waits of every hold. Each is queued when its value
// leaves the zone, a hold time from then, so the queue is in the order the
// waits end; the one timer is set for the first.
struct HoldQueue {
    struct Wait {
        CriticalHold *hold;
        std::uint64_t turn;
        qint64 outAt; // ms on the queue's clock
    };

    QElapsedTimer clock;
    QTimer timer;
    std::deque<Wait> waits;

    HoldQueue()
    {
        clock.start();
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { release(); });
    }

    void add(CriticalHold *hold)
    {
        waits.push_back({hold, hold->m_turn, clock.elapsed() + CriticalHold::kHoldMs});
        ++hold->m_queued;
        if (!timer.isActive())
            arm();
    }

    void arm()
    {
        if (waits.empty())
            return;
        timer.start(int(std::max<qint64>(1, waits.front().outAt - clock.elapsed())));
    }

    // The holds whose wait has ended go out, unless their value came back
    // (or anything else changed) since they were queued.
    void release()
    {
        const qint64 now = clock.elapsed();
        while (!waits.empty() && waits.front().outAt <= now) {
            const Wait wait = waits.front();
            waits.pop_front();
            if (!wait.hold)
                continue; // gone since
            --wait.hold->m_queued;
            if (wait.turn == wait.hold->m_turn)
                wait.hold->setShown(false);
        }
        arm();
    }

    void forget(CriticalHold *hold)
    {
        for (Wait &wait : waits) {
            if (wait.hold == hold)
                wait.hold = nullptr;
        }
    }
};

namespace {

// Made by the first dial and kept to the end of the process: its timer
// outlives every dial and is never torn down after the application.
HoldQueue &queue()
{
    static HoldQueue *holds = new HoldQueue;
    return *holds;
}

} // namespace

CriticalHold::CriticalHold(QObject *parent) : QObject(parent) {}

CriticalHold::~CriticalHold()
{
    if (m_queued > 0)
        queue().forget(this);
}

void CriticalHold::setCritical(bool critical)
{
    if (critical == m_critical)
        return;
    m_critical = critical;
    ++m_turn;
    if (critical)
        setShown(true);
    else if (m_shown && m_holds)
        queue().add(this);
    else
        setShown(false);
    emit criticalChanged();
}

void CriticalHold::setHolds(bool holds)
{
    if (holds == m_holds)
        return;
    m_holds = holds;
    ++m_turn;
    if (!holds)
        setShown(m_critical);
    emit holdsChanged();
}

void CriticalHold::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

int CriticalHold::waiting()
{
    int count = 0;
    for (const HoldQueue::Wait &wait : queue().waits) {
        if (wait.hold && wait.turn == wait.hold->m_turn)
            ++count;
    }
    return count;
}
