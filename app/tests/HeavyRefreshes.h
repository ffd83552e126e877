#pragma once

// A handler of the views' live refresh that takes a given time each time it
// runs, and the start and cost of every refresh it saw: for checking that
// refreshes leave the views their share of the GUI thread.

#include "appcontroller/AppController.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class HeavyRefreshes
{
public:
    HeavyRefreshes(AppController &app, qint64 costNs)
    {
        m_clock.start();
        QObject::connect(&app, &AppController::liveDataChanged, &m_context, [this, costNs] {
            const qint64 start = m_clock.nsecsElapsed();
            while (m_clock.nsecsElapsed() - start < costNs) {
            }
            m_refreshes.append({start, m_clock.nsecsElapsed() - start});
        });
    }

    qsizetype count() const { return m_refreshes.size(); }
    qint64 now() const { return m_clock.nsecsElapsed(); }
    qint64 lastStart() const { return m_refreshes.isEmpty() ? -1 : m_refreshes.last().start; }

    // The first refresh that began sooner than twice the cost of the one
    // before it after that one began, or nothing.
    QString firstTooSoon() const
    {
        for (qsizetype i = 1; i < m_refreshes.size(); ++i) {
            const qint64 gap = m_refreshes[i].start - m_refreshes[i - 1].start;
            if (gap < 2 * m_refreshes[i - 1].cost)
                return QStringLiteral("refresh %1 began %2 ms after one of %3 ms")
                    .arg(i)
                    .arg(double(gap) / 1e6)
                    .arg(double(m_refreshes[i - 1].cost) / 1e6);
        }
        return {};
    }

private:
    struct Refresh {
        qint64 start;
        qint64 cost;
    };
    QElapsedTimer m_clock;
    QObject m_context;
    QList<Refresh> m_refreshes;
};
