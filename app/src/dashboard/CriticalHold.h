#pragma once

// Whether a dial shows its alarm face: the element CriticalHold of
// Velmora.App 1.0. The face lights as soon as the value is critical and
// stays lit until the value has been out of the critical zone for a phase
// of the alert flash (kHoldMs), so that a value crossing its limit on every
// other poll keeps the face steadily lit; it goes out at once when holding
// ends (the engine stops, the critical face is switched off).
//
// A value crossing its limit only sets a flag here: every hold of the
// program waits on the alarms' one queue (AlarmWaits), in the order the
// values left their zones, instead of each dial running a script and a
// timer of its own at every crossing. Lives on the GUI thread.

#include "dashboard/AlarmWaits.h"

#include <QObject>
#include <QtQml/qqml.h>

#include <cstdint>

class CriticalHold : public QObject, public AlarmWaiter
{
    Q_OBJECT
    QML_ELEMENT
    // The value is critical now.
    Q_PROPERTY(bool critical READ critical WRITE setCritical NOTIFY criticalChanged)
    // The face is held lit after the value leaves the zone; when false, the
    // face shows exactly what critical says.
    Q_PROPERTY(bool holds READ holds WRITE setHolds NOTIFY holdsChanged)
    // What the face shows: lit while critical or held.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    static constexpr int kHoldMs = 250;

    explicit CriticalHold(QObject *parent = nullptr);

    bool critical() const { return m_critical; }
    void setCritical(bool critical);
    bool holds() const { return m_holds; }
    void setHolds(bool holds);
    bool shown() const { return m_shown; }

    // Holds waiting to go out, for the tests.
    static int waiting();

signals:
    void criticalChanged();
    void holdsChanged();
    void shownChanged();

private:
    void waitEnded(std::uint64_t turn, qint64 dueAt) override;
    void setShown(bool shown);

    bool m_critical = false;
    bool m_holds = true;
    bool m_shown = false;
    // Bumped at every change of critical or holds: a wait queued before it
    // is stale.
    std::uint64_t m_turn = 0;
};
