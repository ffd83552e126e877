#pragma once

// The clock behind monotonicSeconds() and sleepSeconds(). Tests, benchmarks and
// the scripted bootloader install a virtual clock whose sleeps advance it, so
// that waits of seconds run in no time.

#include <ctime>
#include <mutex>

namespace fenkflash::detail {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    virtual void sleep(double seconds) = 0;
};

// Installs the clock for the whole process; nullptr restores the system clock.
// The caller keeps the clock alive while it is installed.
void setClock(Clock *clock);

// The nanosleep request for a sleep of that many seconds (positive).
timespec sleepRequest(double seconds);

class VirtualClock : public Clock {
public:
    explicit VirtualClock(double start = 1000.0) : m_now(start) {}
    double now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleep(double seconds) override { advance(seconds); }
    void advance(double seconds)
    {
        std::lock_guard lock(m_mutex);
        if (seconds > 0)
            m_now += seconds;
    }

private:
    std::mutex m_mutex;
    double m_now;
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock &clock) { setClock(&clock); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace fenkflash::detail
