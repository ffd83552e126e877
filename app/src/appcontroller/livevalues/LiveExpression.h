#pragma once

// One live value that views bind to: a channel name or expression text, the
// function that computes its value, the last value and a stale mark. The
// application controller hands out one object per distinct text and
// re-evaluates it on every live tick only while something listens to its
// valueChanged; an unwatched object is only marked stale and computes its
// value on its next read. GUI thread only.

#include <QObject>
#include <QString>

#include <functional>

class LiveExpression : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(QString expression READ expression CONSTANT)

public:
    using Evaluator = std::function<double(const QString &)>;

    LiveExpression(const QString &expression, Evaluator evaluator, QObject *parent);

    // The stored value; a stale object first computes and stores it. A read
    // never emits valueChanged.
    double value();
    QString expression() const { return m_expression; }

    bool isWatched() const;
    bool isStale() const { return m_stale; }
    // One live tick: a watched object is computed and announces a real
    // change (NaN equals NaN); an unwatched one is only marked stale.
    void refresh();

signals:
    void valueChanged();

private:
    QString m_expression;
    Evaluator m_evaluator;
    double m_value = 0;
    bool m_stale = false;
};
