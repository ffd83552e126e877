/*
 * Supplies the one real clock of the process: a running timer for durations, the system date for
 * wall time and a thread sleep that zero or negative times skip.
 */
#include "comms/CommsClock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

namespace vl::comms {
namespace {

class SystemClock final : public CommsClock
{
public:
    SystemClock() { m_timer.start(); }

    qint64 nowMs() const override { return m_timer.elapsed(); }
    qint64 wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    void sleepMs(int ms) override
    {
        if (ms > 0)
            QThread::msleep(ulong(ms));
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

CommsClock &CommsClock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace vl::comms
