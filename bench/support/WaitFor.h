#pragma once

// A wait on an event the benchmark cannot connect to directly: the event
// loop runs in short slices until the condition holds or the time is up.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace bench {

// Processes events, at most sliceMs at a time, until done() is true or
// timeoutMs have passed; true when done() held.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs, int sliceMs = 5)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace bench
