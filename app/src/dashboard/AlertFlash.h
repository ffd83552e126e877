#pragma once

// A readout's alert flash: the element AlertFlash of Velmora.App 1.0. While
// running (its value past a warning or critical limit, the engine running)
// the alert look is lit at once and then turns off and on every phase
// (kPhaseMs); it is out at once when the flash stops.
//
// Every flash of the program turns at the same moments, on one clock's
// whole phases: the first turn comes at the first of them a phase or more
// after the start, so that readouts whose values crossed at different
// polls flash together, and a page of them turns in one frame.
//
// A value that comes back inside its limits keeps the flash running (the
// hold) until a turn at which it has been inside for a whole phase: a
// value crossing its limit on every other poll flashes the look in its
// phases instead of blinking it at the poll rate, and a spike of one poll
// still shows the alert look for a phase or more. The engine stopping or
// the readout hidden puts it out at once.
//
// A value crossing its limit only sets a flag here: every flash of the
// program waits on the alarms' one queue (AlarmWaits) instead of each
// readout starting and stopping a timer of its own at every crossing.
//
// It also picks the readout's two colours, its value box's and its value's,
// from the colours of each look, which are worked out as the settings
// change: a crossing or a turn then changes at most those two, each once,
// instead of a chain of colour bindings each looking again at the flash,
// the level and the alert colour.
//
// It holds the widget's live value and works out from it and the limits
// the levels and whether it runs, so that a value crossing a limit runs no
// script binding: the value written is compared here, and only what it
// changes is told. The look's colours are given only to the kinds that
// show them (a readout, and a bar its alert colour): on a dial a crossing
// changes the levels and picks nothing. Lives on the GUI thread.

#include "dashboard/AlarmWaits.h"

#include <QColor>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

#include <cstdint>
#include <limits>

// The limits a value is compared with, NaN where one is not set: no value
// reaches an unset limit.
struct AlertLimits {
    double lowCritical = std::numeric_limits<double>::quiet_NaN();
    double lowWarning = std::numeric_limits<double>::quiet_NaN();
    double highWarning = std::numeric_limits<double>::quiet_NaN();
    double highCritical = std::numeric_limits<double>::quiet_NaN();
};

// The level of a value: 2 at or past a critical limit, 1 at or past a
// warning limit, else 0. A value that is not finite has one too (infinity
// is past a high limit, NaN reaches none); its colour follows it.
int valueLevelOf(double value, const AlertLimits &limits);
// The alert level: the value's level for a finite value, else 0.
int alertLevelOf(double value, const AlertLimits &limits);

class AlertFlash : public QObject, public AlarmWaiter
{
    Q_OBJECT
    QML_ELEMENT
    // The widget's live value, and the limits it is compared with (NaN
    // where one is not set). Each write works out the levels and whether
    // the flash runs again; nothing is told of a write that changes none.
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double lowCritical READ lowCritical WRITE setLowCritical NOTIFY limitsChanged)
    Q_PROPERTY(double lowWarning READ lowWarning WRITE setLowWarning NOTIFY limitsChanged)
    Q_PROPERTY(double highWarning READ highWarning WRITE setHighWarning NOTIFY limitsChanged)
    Q_PROPERTY(double highCritical READ highCritical WRITE setHighCritical NOTIFY limitsChanged)
    // The widget flashes while its value is past a limit (a readout that
    // is shown), and the engine runs.
    Q_PROPERTY(bool flashes READ flashes WRITE setFlashes NOTIFY flashesChanged)
    Q_PROPERTY(bool engineRunning READ engineRunning WRITE setEngineRunning NOTIFY flashesChanged)
    // The flash runs: it flashes, the engine runs and its alert level is
    // above 0, or held since it came back to 0. Written, it runs or stops
    // until the value, the limits or the two flags above next change.
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // The alert look shows now.
    Q_PROPERTY(bool lit READ lit NOTIFY litChanged)
    // The alert level of the value (alertLevelOf). It picks the lit look
    // and the alert colour, critical at 2, else warning. Written, it holds
    // until the value or the limits next change.
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    // The value's level (valueLevelOf): it picks the value's colour while
    // the look is out. Written, as the alert level.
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

    double value() const { return m_number; }
    void setValue(double value);
    double lowCritical() const { return m_limits.lowCritical; }
    void setLowCritical(double limit) { setLimit(m_limits.lowCritical, limit); }
    double lowWarning() const { return m_limits.lowWarning; }
    void setLowWarning(double limit) { setLimit(m_limits.lowWarning, limit); }
    double highWarning() const { return m_limits.highWarning; }
    void setHighWarning(double limit) { setLimit(m_limits.highWarning, limit); }
    double highCritical() const { return m_limits.highCritical; }
    void setHighCritical(double limit) { setLimit(m_limits.highCritical, limit); }
    bool flashes() const { return m_flashes; }
    void setFlashes(bool flashes);
    bool engineRunning() const { return m_engineRunning; }
    void setEngineRunning(bool running);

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
    void valueChanged();
    void limitsChanged();
    void flashesChanged();
    void runningChanged();
    void litChanged();
    void levelChanged();
    void coloursChanged();
    void alertColorChanged();
    void backgroundChanged();
    void foregroundChanged();

private:
    void waitEnded(std::uint64_t turn, qint64 dueAt) override;
    void setLimit(double &kept, double limit);
    // The flash runs at that alert level, as the flags and the hold stand.
    bool runsAt(int level) const;
    // Works out the levels and whether the flash runs from the value, the
    // limits and the flags, and sets them.
    void follow();
    // Sets the levels and whether the flash runs, picks the look's colours
    // once, and tells what changed.
    void apply(int level, int valueLevel, bool running);
    void setLit(bool lit);
    void setColour(QColor &kept, const QColor &colour);
    // Picks the two colours the readout shows now from the looks' colours.
    void updateLook();

    // The live value compared with the limits.
    double m_number = 0;
    AlertLimits m_limits;
    bool m_flashes = false;
    bool m_engineRunning = false;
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
    // Held running since its value came back inside, at m_insideSince on
    // the alarms' clock.
    bool m_held = false;
    qint64 m_insideSince = 0;
};
