#include "dashboard/AlertFlash.h"

AlertFlash::AlertFlash(QObject *parent) : QObject(parent) {}

void AlertFlash::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    ++m_turn;
    setLit(running);
    if (running)
        alarmwaits::add(this, m_turn, alarmwaits::now() + kPhaseMs);
    emit runningChanged();
}

// A phase has passed: the look turns and the next phase is queued. Phases
// the program was too busy to see are dropped, as a repeating timer drops
// them, rather than turned through at once.
void AlertFlash::waitEnded(std::uint64_t turn, qint64 dueAt)
{
    if (turn != m_turn)
        return;
    setLit(!m_lit);
    const qint64 now = alarmwaits::now();
    qint64 next = dueAt + kPhaseMs;
    if (next <= now)
        next += (now - next) / kPhaseMs * kPhaseMs + kPhaseMs;
    alarmwaits::add(this, m_turn, next);
}

void AlertFlash::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    emit litChanged();
}

int AlertFlash::waiting()
{
    return alarmwaits::count([](const AlarmWaiter *waiter, std::uint64_t turn) {
        const auto *flash = dynamic_cast<const AlertFlash *>(waiter);
        return flash && flash->m_turn == turn;
    });
}
