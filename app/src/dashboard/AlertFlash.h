#pragma once

// A readout's alert flash: the element AlertFlash of Velmora.App 1.0. While
// running (its value past a warning or critical limit, the engine running)
// the alert look is lit at once and then turns off and on every phase
// (kPhaseMs); it is out at once when the flash stops.
//
// A value crossing its limit only sets a flag here: every flash of the
// program waits on the alarms' one queue (AlarmWaits) instead of each
// readout starting and stopping a timer of its own at every crossing.
//
// It also picks the readout's two colours, its value box's and its value's,
// from the colours of each look, which are worked out as the settings
// change: a crossing or a turn then changes at most those two, each once,
// instead of a chain of colour bindings each looking again at the flash,
// the level and the alert colour. Lives on the GUI thread.

#include "dashboard/AlarmWaits.h"

#include <QColor>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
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
    // The alert level: 2 at or past a critical limit, 1 at or past a
    // warning limit, else 0 (and 0 for a value that is not finite). It
    // picks the lit look and the alert colour, critical at 2, else warning.
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    // The value's level, as the alert level but for every value (one that
    // is not finite has one too): it picks the value's colour while the
    // look is out.
    Q_PROPERTY(int valueLevel READ valueLevel WRITE setValueLevel NOTIFY levelChanged)
    // The critical colour at level 2, else the warning colour.
    Q_PROPERTY(QColor alertColor READ alertColor NOTIFY alertColorChanged)
    // The value box's colour while the look is out, and lit at each level.
    Q_PROPERTY(QColor calmColor READ calmColor WRITE setCalmColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor warningColor READ warningColor WRITE setWarningColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor criticalColor READ criticalColor WRITE setCriticalColor NOTIFY coloursChanged)
    // The value's colour at each level while the look is out, and on each
    // alert colour while it is lit.
    Q_PROPERTY(QColor textAtLevel0 READ textAtLevel0 WRITE setTextAtLevel0 NOTIFY coloursChanged)
    Q_PROPERTY(QColor textAtLevel1 READ textAtLevel1 WRITE setTextAtLevel1 NOTIFY coloursChanged)
    Q_PROPERTY(QColor textAtLevel2 READ textAtLevel2 WRITE setTextAtLevel2 NOTIFY coloursChanged)
    Q_PROPERTY(QColor textOnWarning READ textOnWarning WRITE setTextOnWarning NOTIFY coloursChanged)
    Q_PROPERTY(QColor textOnCritical READ textOnCritical WRITE setTextOnCritical NOTIFY coloursChanged)
    // What the readout shows now: its value box's colour and its value's.
    Q_PROPERTY(QColor background READ background NOTIFY backgroundChanged)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY foregroundChanged)

public:
    static constexpr int kPhaseMs = 250;

    explicit AlertFlash(QObject *parent = nullptr);

    bool running() const { return m_running; }
    void setRunning(bool running);
    bool lit() const { return m_lit; }
    int level() const { return m_level; }
    void setLevel(int level);
    int valueLevel() const { return m_valueLevel; }
    void setValueLevel(int level);
    QColor alertColor() const { return m_level >= 2 ? m_critical : m_warning; }

    QColor calmColor() const { return m_calm; }
    void setCalmColor(const QColor &colour) { setColour(m_calm, colour); }
    QColor warningColor() const { return m_warning; }
    void setWarningColor(const QColor &colour) { setColour(m_warning, colour); }
    QColor criticalColor() const { return m_critical; }
    void setCriticalColor(const QColor &colour) { setColour(m_critical, colour); }
    QColor textAtLevel0() const { return m_textAt[0]; }
    void setTextAtLevel0(const QColor &colour) { setColour(m_textAt[0], colour); }
    QColor textAtLevel1() const { return m_textAt[1]; }
    void setTextAtLevel1(const QColor &colour) { setColour(m_textAt[1], colour); }
    QColor textAtLevel2() const { return m_textAt[2]; }
    void setTextAtLevel2(const QColor &colour) { setColour(m_textAt[2], colour); }
    QColor textOnWarning() const { return m_onWarning; }
    void setTextOnWarning(const QColor &colour) { setColour(m_onWarning, colour); }
    QColor textOnCritical() const { return m_onCritical; }
    void setTextOnCritical(const QColor &colour) { setColour(m_onCritical, colour); }

    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

    // The items the two colours are shown on, as their "color": the value
    // box and the value text (either may be null). The flash sets them
    // itself where they change, so that a crossing or a turn evaluates no
    // colour binding at all.
    Q_INVOKABLE void showOn(QObject *box, QObject *value);

    // Flashes whose next turn is queued, for the tests.
    static int waiting();

signals:
    void runningChanged();
    void litChanged();
    void levelChanged();
    void coloursChanged();
    void alertColorChanged();
    void backgroundChanged();
    void foregroundChanged();

private:
    void waitEnded(std::uint64_t turn, qint64 dueAt) override;
    void setLit(bool lit);
    void setColour(QColor &kept, const QColor &colour);
    // Picks the two colours the readout shows now from the looks' colours.
    void updateLook();

    bool m_running = false;
    bool m_lit = false;
    int m_level = 0;
    int m_valueLevel = 0;
    // The level the lit look shows: the last one past a limit, kept while
    // the value comes back inside them, so that a value falling back from
    // the critical limit puts the look out without a passing warning look.
    int m_litLevel = 1;
    QColor m_calm;
    QColor m_warning;
    QColor m_critical;
    QColor m_textAt[3];
    QColor m_onWarning;
    QColor m_onCritical;
    QColor m_background;
    QColor m_foreground;
    QPointer<QObject> m_box;
    QPointer<QObject> m_value;
    // Their colour properties, looked up once.
    QMetaProperty m_boxColour;
    QMetaProperty m_valueColour;
    // Bumped at every start and stop: a wait queued before it is stale.
    std::uint64_t m_turn = 0;
};
