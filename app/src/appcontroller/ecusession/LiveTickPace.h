#pragma once

// When the next live tick reaches the views. Ticks come at most every
// kIntervalNs however fast the ECU answers, and leave the views (input,
// layout, animations, frames) at least as much of the GUI thread as they
// take: a tick is matched by as much time left to the views, the time they
// had beyond what the earlier ticks were matched by first (up to kBankNs
// of it), the rest after the tick ends. However many widgets a page holds
// and however slow the machine, the views so keep half the thread over any
// stretch of ticks, less at most kBankNs; a page whose ticks take longer
// every time is refreshed less often, as long again as a tick took after
// it, while a page where only some ticks cost much (values that change on
// every other poll) is refreshed as often as the interval allows. A tick
// that took longer than a second (a handler that waited on something else)
// holds the next one a second after it ends, no more. Pure arithmetic on
// the times handed in; lives on the GUI thread.

#include <QtGlobal>

#include <algorithm>

class LiveTickPace
{
public:
    static constexpr qint64 kIntervalNs = 16'000'000;
    // Three intervals: a tick after a quiet moment takes what the views had
    // meanwhile, never more than a few frames' worth.
    static constexpr qint64 kBankNs = 48'000'000;
    static constexpr qint64 kLongestNs = 1'000'000'000;

    // A tick begins sinceLastStartNs after the last one began (the first
    // tick: none began before, and the views had all the time they needed).
    void started(qint64 sinceLastStartNs)
    {
        const qint64 left = sinceLastStartNs < 0 ? kBankNs : sinceLastStartNs - m_costNs;
        m_bankNs = std::clamp(m_bankNs - m_costNs + left, qint64(0), kBankNs);
        m_costNs = 0;
    }
    // The tick that began took costNs.
    void ended(qint64 costNs) { m_costNs = std::max<qint64>(0, costNs); }

    // How long from now the next tick waits, sinceLastStartNs after the
    // last one began; 0 or less: it goes at once.
    qint64 waitNs(qint64 sinceLastStartNs) const
    {
        const qint64 owed = std::min(std::max<qint64>(0, m_costNs - m_bankNs), kLongestNs);
        return std::max(kIntervalNs, m_costNs + owed) - sinceLastStartNs;
    }

private:
    // What the last tick took.
    qint64 m_costNs = 0;
    // The time left to the views before the last tick that no tick before
    // it was matched by.
    qint64 m_bankNs = 0;
};
