#pragma once

// A comms clock for tests: sleeping advances the time at once, so timeouts
// of seconds pass in microseconds.

#include "comms/CommsClock.h"

class FakeClock : public vl::comms::CommsClock
{
public:
    qint64 nowMs() const override { return now; }
    qint64 wallMs() const override { return wallBase + now; }
    void sleepMs(int ms) override
    {
        if (ms > 0) {
            now += ms;
            slept += ms;
        }
    }

    qint64 now = 0;
    qint64 slept = 0;
    qint64 wallBase = 1700000000000;
};
