/*
 * Lights a flag at once and puts it out late by numbering changes instead of cancelling waits:
 * each change of critical or holds bumps m_turn, and a queued wait acts only if its number is
 * still current.
 */
#include "dashboard/CriticalHold.h"

CriticalHold::CriticalHold(QObject *parent) : QObject(parent) {}

void CriticalHold::setCritical(bool critical)
{
    if (critical == m_critical)
        return;
    m_critical = critical;
    ++m_turn;
    if (critical)
        setShown(true);
    else if (m_shown && m_holds)
        alarmwaits::add(this, m_turn, alarmwaits::now() + kHoldMs);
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
    // Without holding, a face lit only by a hold goes out now; its queued wait is already stale.
    if (!holds)
        setShown(m_critical);
    emit holdsChanged();
}

// The hold goes out unless its value came back (or anything else changed)
// since the wait was queued.
void CriticalHold::waitEnded(std::uint64_t turn, qint64)
{
    if (turn == m_turn)
        setShown(false);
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
    return alarmwaits::count([](const AlarmWaiter *waiter, std::uint64_t turn) {
        const auto *hold = dynamic_cast<const CriticalHold *>(waiter);
        return hold && hold->m_turn == turn;
    });
}
