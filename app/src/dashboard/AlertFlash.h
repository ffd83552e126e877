#pragma once

// A readout's alert flash: the element AlertFlash of Velmora.App 1.0. While
// running (its value past a warning or critical limit, the engine running)
// the alert look is lit at once and then turns off and on every phase
// (kPhaseMs); it is out at once when the flash stops.
//
// A value crossing its limit only sets a flag here: every flash of the
// program waits on the alarms' one queue (AlarmWaits) instead of each
// readout starting and stopping a timer of its own at every crossing.
// Lives on the GUI thread.

#include "dashboard/AlarmWaits.h"

#include <QObject>
#include <QtQml/qqml.h>

#include <cstdint>

class AlertFlash : public QObject, public AlarmWaiter
{
    Q_OBJECT
    QML_ELEMENT
    // The flash runs: its value is past a limit and the engine running.
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // The alert look shows now.
    Q_PROPERTY(bool lit READ lit NOTIFY litChanged)

public:
    static constexpr int kPhaseMs = 250;

    explicit AlertFlash(QObject *parent = nullptr);

    bool running() const { return m_running; }
    void setRunning(bool running);
    bool lit() const { return m_lit; }

    // Flashes whose next turn is queued, for the tests.
    static int waiting();

signals:
    void runningChanged();
    void litChanged();

private:
    void waitEnded(std::uint64_t turn, qint64 dueAt) override;
    void setLit(bool lit);

    bool m_running = false;
    bool m_lit = false;
    // Bumped at every start and stop: a wait queued before it is stale.
    std::uint64_t m_turn = 0;
};
