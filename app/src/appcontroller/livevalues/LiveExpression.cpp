/*
 * Keeps the last result of an expression and evaluates it again on refresh() only while something
 * is connected to valueChanged; otherwise the result is marked stale and value() evaluates it on
 * the next read.
 */
#include "appcontroller/livevalues/LiveExpression.h"

#include <QMetaMethod>

#include <cmath>

namespace {

// Two NaNs count as equal, or an expression that stays NaN would signal a change on every refresh.
bool differs(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return false;
    return !(a == b);
}

} // namespace

LiveExpression::LiveExpression(const QString &expression, Evaluator evaluator, QObject *parent)
    : QObject(parent), m_expression(expression), m_evaluator(std::move(evaluator))
{
    m_value = m_evaluator(m_expression);
}

double LiveExpression::value()
{
    if (m_stale) {
        m_stale = false;
        m_value = m_evaluator(m_expression);
    }
    return m_value;
}

bool LiveExpression::isWatched() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&LiveExpression::valueChanged);
    return isSignalConnected(signal);
}

void LiveExpression::refresh()
{
    if (!isWatched()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const double next = m_evaluator(m_expression);
    if (differs(next, m_value)) {
        m_value = next;
        emit valueChanged();
    }
}
