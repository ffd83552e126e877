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
    updateLook();
    emit litChanged();
}

void AlertFlash::setLevel(int level)
{
    if (level == m_level)
        return;
    const QColor alert = alertColor();
    m_level = level;
    if (level > 0)
        m_litLevel = level >= 2 ? 2 : 1;
    updateLook();
    emit levelChanged();
    if (alertColor() != alert)
        emit alertColorChanged();
}

void AlertFlash::setValueLevel(int level)
{
    if (level == m_valueLevel)
        return;
    m_valueLevel = level;
    updateLook();
    emit levelChanged();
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

QMetaProperty colourOf(const QObject *item)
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
    m_boxColour = colourOf(box);
    m_valueColour = colourOf(value);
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
