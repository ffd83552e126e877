#include "session/AbortableClock.h"

#include <QThread>

namespace {

constexpr int kSliceMs = 10;

} // namespace

qint64 AbortableClock::nowMs() const
{
    if (aborted())
        m_advanceMs.fetch_add(kLeapMs);
    return vl::comms::CommsClock::system().nowMs() + m_advanceMs.load();
}

qint64 AbortableClock::wallMs() const
{
    return vl::comms::CommsClock::system().wallMs();
}

void AbortableClock::sleepMs(int ms)
{
    const qint64 end = vl::comms::CommsClock::system().nowMs() + ms;
    for (;;) {
        if (aborted())
            return;
        const qint64 left = end - vl::comms::CommsClock::system().nowMs();
        if (left <= 0)
            return;
        QThread::msleep(ulong(qMin<qint64>(left, kSliceMs)));
    }
}
