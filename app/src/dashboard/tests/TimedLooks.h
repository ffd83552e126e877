#pragma once

// What the tests of a widget's timed looks (an alert's flash, a dial's hold
// of its alarm face) share: steps on one look and what it shows after each,
// and the random steps of many looks on the same queue, with the steps taken
// printed on a failure.

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <functional>

namespace timedlooks {

// Steps on one look, a letter each: `act` takes each in lower case, and
// after it the look shows (`shown`) where the letter is upper case. It
// shows nothing before the first.
inline void showsAfterEachStep(const QString &steps, const std::function<void(QChar)> &act,
                               const std::function<bool()> &shown)
{
    QVERIFY(!shown());
    for (const QChar step : steps) {
        act(step.toLower());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(shown(), step.isUpper());
    }
}

// Random steps from a fixed seed, on a clock started with them; every step
// is noted, and a failure names the seed and the steps taken.
class SeededSteps
{
public:
    explicit SeededSteps(quint32 seed) : m_seed(seed), m_random(seed) { m_clock.start(); }

    // A number from 0 to below `bound`.
    int below(int bound) { return int(m_random.bounded(bound)); }
    bool coin() { return m_random.bounded(2) == 1; }
    // Milliseconds since the steps began.
    qint64 now() const { return m_clock.elapsed(); }
    void note(const QString &step) { m_done << step; }
    // A step that waits up to 120 ms while the queue runs.
    void waitAWhile()
    {
        const int ms = below(120);
        note(QStringLiteral("wait %1 ms").arg(ms));
        QTest::qWait(ms);
    }
    // What to print when `what` fails.
    QByteArray failure(const QString &what) const
    {
        return QStringLiteral("seed %1: %2 after:\n%3").arg(m_seed).arg(what, m_done.join(QLatin1Char('\n'))).toLocal8Bit();
    }

private:
    quint32 m_seed;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    QStringList m_done;
};

} // namespace timedlooks
