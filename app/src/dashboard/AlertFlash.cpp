#include "dashboard/AlertFlash.h"

#include <cmath>

int valueLevelOf(double value, const AlertLimits &limits)
{
    // A comparison with an unset limit (NaN), or of a NaN value, is false.
    if (value >= limits.highCritical || value <= limits.lowCritical)
        return 2;
    if (value >= limits.highWarning || value <= limits.lowWarning)
        return 1;
    return 0;
}

int alertLevelOf(double value, const AlertLimits &limits)
{
    return std::isfinite(value) ? valueLevelOf(value, limits) : 0;
}

namespace {

// A number written again, NaN as NaN: nothing to tell.
bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The first whole phase of the alarms' clock at or after the moment.
qint64 wholePhaseFrom(qint64 at)
{
    return (at + AlertFlash::kPhaseMs - 1) / AlertFlash::kPhaseMs * AlertFlash::kPhaseMs;
}

} // namespace

AlertFlash::AlertFlash(QObject *parent) : QObject(parent) {}

void AlertFlash::setValue(double value)
{
    if (sameNumber(value, m_number))
        return;
    m_number = value;
    follow();
    emit valueChanged();
}

void AlertFlash::setLimit(double &kept, double limit)
{
    if (sameNumber(limit, kept))
        return;
    kept = limit;
    follow();
    emit limitsChanged();
}

void AlertFlash::setFlashes(bool flashes)
{
    if (flashes == m_flashes)
        return;
    m_flashes = flashes;
    m_held = false;
    apply(m_level, m_valueLevel, runsAt(m_level));
    emit flashesChanged();
}

void AlertFlash::setEngineRunning(bool running)
{
    if (running == m_engineRunning)
        return;
    m_engineRunning = running;
    m_held = false;
    apply(m_level, m_valueLevel, runsAt(m_level));
    emit flashesChanged();
}

bool AlertFlash::runsAt(int level) const
{
    return m_flashes && m_engineRunning && (level > 0 || m_held);
}

void AlertFlash::follow()
{
    const int level = alertLevelOf(m_number, m_limits);
    if (level > 0) {
        m_held = false;
    } else if (m_level > 0 && m_running) {
        m_held = true; // back inside: it runs on until a turn a phase from now
        m_insideSince = alarmwaits::now();
    }
    apply(level, valueLevelOf(m_number, m_limits), runsAt(level));
}

void AlertFlash::setRunning(bool running)
{
    m_held = false;
    apply(m_level, m_valueLevel, running);
}

void AlertFlash::setLevel(int level)
{
    m_held = false;
    apply(level, m_valueLevel, m_running);
}

void AlertFlash::setValueLevel(int level)
{
    m_held = false;
    apply(m_level, level, m_running);
}

// Everything a step changes is set first and the two colours picked once:
// a value crossing into the alert look changes the value box and the value
// each once, not once for the level and again for the look.
void AlertFlash::apply(int level, int valueLevel, bool running)
{
    const bool levels = level != m_level || valueLevel != m_valueLevel;
    const bool runs = running != m_running;
    if (!levels && !runs)
        return;
    const QColor alert = alertColor();
    const bool lit = m_lit;
    m_level = level;
    m_valueLevel = valueLevel;
    if (level > 0)
        m_litLevel = level >= 2 ? 2 : 1;
    if (runs) {
        m_running = running;
        ++m_turn;
        m_lit = running;
        if (running)
            alarmwaits::add(this, m_turn, wholePhaseFrom(alarmwaits::now() + kPhaseMs));
    }
    updateLook();
    if (levels)
        emit levelChanged();
    if (alertColor() != alert)
        emit alertColorChanged();
    if (m_lit != lit)
        emit litChanged();
    if (runs)
        emit runningChanged();
}

// A phase has passed: the look turns and the next phase is queued, or a
// held flash whose value has been inside for a phase stops. Phases the
// program was too busy to see are dropped, as a repeating timer drops
// them, rather than turned through at once.
void AlertFlash::waitEnded(std::uint64_t turn, qint64 dueAt)
{
    if (turn != m_turn)
        return;
    if (m_held && alarmwaits::now() - m_insideSince >= kPhaseMs) {
        m_held = false;
        apply(m_level, m_valueLevel, runsAt(m_level));
        return;
    }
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
    updateLook();
    emit litChanged();
}

void AlertFlash::setColour(QColor &kept, const QColor &colour)
{
    if (colour == kept)
        return;
    const QColor alert = alertColor();
    kept = colour;
    updateLook();
    emit coloursChanged();
    if (alertColor() != alert)
        emit alertColorChanged();
}

namespace {

// Sets the colour property of an item, if it is there.
void paint(QObject *item, const QMetaProperty &property, const QColor &colour)
{
    if (!item)
        return;
    if (property.isValid())
        property.write(item, colour);
    else
        item->setProperty("color", colour);
}

QMetaProperty colourPropertyOf(const QObject *item)
{
    return item ? item->metaObject()->property(item->metaObject()->indexOfProperty("color")) : QMetaProperty();
}

} // namespace

void AlertFlash::updateLook()
{
    const bool critical = m_litLevel == 2;
    const QColor background = !m_lit ? m_calm : critical ? m_critical : m_warning;
    const QColor foreground = !m_lit   ? m_textAt[m_valueLevel >= 2 ? 2 : m_valueLevel <= 0 ? 0 : 1]
                              : critical ? m_onCritical
                                         : m_onWarning;
    if (background != m_background) {
        m_background = background;
        paint(m_box, m_boxColour, m_background);
        emit backgroundChanged();
    }
    if (foreground != m_foreground) {
        m_foreground = foreground;
        paint(m_value, m_valueColour, m_foreground);
        emit foregroundChanged();
    }
}

void AlertFlash::showOn(QObject *box, QObject *value)
{
    m_box = box;
    m_value = value;
    m_boxColour = colourPropertyOf(box);
    m_valueColour = colourPropertyOf(value);
    paint(m_box, m_boxColour, m_background);
    paint(m_value, m_valueColour, m_foreground);
}

int AlertFlash::waiting()
{
    return alarmwaits::count([](const AlarmWaiter *waiter, std::uint64_t turn) {
        const auto *flash = dynamic_cast<const AlertFlash *>(waiter);
        return flash && flash->m_turn == turn;
    });
}
