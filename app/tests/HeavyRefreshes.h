#pragma once

// A handler of the views' live refresh that takes a given time each time it
// runs, and the start and cost of every refresh it saw: for checking that
// refreshes leave the views their share of the GUI thread.

#include "appcontroller/AppController.h"
#include "appcontroller/ecusession/LiveTickPace.h"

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

    // The first refresh at which the views had had less of the GUI thread
    // since the first refresh than the refreshes before it took, less the
    // time the pace lets a refresh draw on from a quiet moment before it;
    // or nothing.
    QString firstTooSoon() const
    {
        qint64 taken = 0;
        for (qsizetype i = 1; i < m_refreshes.size(); ++i) {
            taken += m_refreshes[i - 1].cost;
            const qint64 left = m_refreshes[i].start - m_refreshes[0].start - taken;
            if (left < taken - LiveTickPace::kBankNs)
                return QStringLiteral("refresh %1: the views had %2 ms against %3 ms of refreshes")
                    .arg(i)
                    .arg(double(left) / 1e6)
                    .arg(double(taken) / 1e6);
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
